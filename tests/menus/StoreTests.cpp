// The store of the shipped menu: buying and choosing the two ball skins, the tabs, and the
// counters it shows.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "menus/SkinShop.h"
#include "menus/StoreScript.h"
#include "platform/core/Calendar.h"
#include "platform/ui/Text.h"
#include "tests/menus/MenuSceneFixture.h"

using engine::Color;
using engine::GameObject;
using engine::Log;
using engine::Text;

namespace {

constexpr const char* kStore = "BallGame/StorePanel";
const Color kWhite = Color::FromBytes(255, 255, 255, 255);
const Color kYellow = Color::FromBytes(255, 209, 92, 255);
constexpr std::chrono::year_month_day kToday{std::chrono::year{2026} / 12 / 24};

}  // namespace

class StoreTest : public MenuSceneTest {
 protected:
  // Today's gift is taken, so that the game starts on the main menu.
  StoreTest() { engine::Calendar::SetToday(kToday); }
  ~StoreTest() override { engine::Calendar::SetToday(std::nullopt); }

  // A record already on the device before the game starts.
  void StoreProgress(const std::function<void()>& change) {
    Settings::LoadProggress();
    Settings::SetDate(std::chrono::sys_days{kToday});
    change();
    Settings::SaveSettings();
    Settings::UseStore(store);
    Log::Clear();
  }
  void Start() {
    Load();
  }
  // The game closed and started again over the same device store.
  void Restart() {
    std::vector<engine::GameObjectPtr> roots = engine.GetScene().Roots();
    for (const auto& root : roots)
      if (root != camera) engine.GetScene().DestroyImmediate(root);
    Settings::UseStore(store);
    Start();
  }

  std::string Cost(const std::string& item) {
    return At(std::string(kStore) + "/Main/BallsPage/" + item + "/CostPanel/Text")->GetComponent<Text>()->text;
  }
  void ClickItem(const std::string& item) { ButtonAt(std::string(kStore) + "/Main/BallsPage/" + item)->Click(); }
  std::string Ball() { return Settings::GetBall()->path(); }
  nlohmann::json SavedRecord() const { return nlohmann::json::parse(Saved()); }
  std::string Shown(const std::string& path) { return At(std::string(kStore) + "/" + path)->GetComponent<Text>()->text; }
  // The main menu's store button.
  void OpenStore() {
    Tap(148, 1760);
    ASSERT_TRUE(At(kStore)->activeSelf());
  }
};

TEST_F(StoreTest, TheExactPriceBuysTheMoonSelectsItAndSavesTheRecord) {
  StoreProgress([] { Settings::AddCrystals(10000); });
  Start();
  OpenStore();
  EXPECT_EQ(Shown("Header/Balance/Amount"), "10000");
  // The moon's card: the left one of two under the tabs.
  Tap(282, 856);

  EXPECT_EQ(Settings::GetCrystals(), 0);
  EXPECT_EQ(Settings::CkeckBallSkin("moon"), "Icons/png/moon");
  EXPECT_EQ(Ball(), "Icons/png/moon");
  EXPECT_EQ(Cost("MoonSkin"), "Available");
  EXPECT_EQ(Cost("SunSkin"), "10000");
  EXPECT_FALSE(At(std::string(kStore) + "/Main/BallsPage/MoonSkin/CostPanel/Icon")->activeSelf());
  EXPECT_TRUE(At(std::string(kStore) + "/Main/BallsPage/SunSkin/CostPanel/Icon")->activeSelf());
  EXPECT_EQ(Shown("Header/Balance/Amount"), "0");
  EXPECT_EQ(At("BallGame/MainMenuPanel/Header/CrystalText")->GetComponent<Text>()->text, "0");

  const nlohmann::json saved = SavedRecord();
  EXPECT_EQ(saved.at("crystals"), 0);
  EXPECT_EQ(saved.at("ballSkins").at("keyData"), nlohmann::json::array({"moon"}));
  EXPECT_EQ(saved.at("ballSkins").at("valueData"), nlohmann::json::array({"Icons/png/moon"}));
  EXPECT_EQ(saved.at("userBallName"), "moon");
  EXPECT_FALSE(Log::HasErrors());
}

TEST_F(StoreTest, OneCrystalShortBuysNothingAndTheItemKeepsItsPrice) {
  StoreProgress([] { Settings::AddCrystals(9999); });
  Start();
  const std::string ball = Ball();

  ClickItem("SunSkin");
  ClickItem("MoonSkin");
  EXPECT_EQ(Settings::GetCrystals(), 9999);
  EXPECT_FALSE(Settings::CkeckBallSkin("sun"));
  EXPECT_FALSE(Settings::CkeckBallSkin("moon"));
  EXPECT_EQ(Ball(), ball);
  EXPECT_EQ(Cost("SunSkin"), "10000");
  EXPECT_EQ(Cost("MoonSkin"), "10000");
  EXPECT_EQ(SavedRecord().at("crystals"), 9999);
}

TEST_F(StoreTest, AnOwnedSkinIsChosenAgainForFree) {
  StoreProgress([] {
    Settings::AddCrystals(20500);
    Settings::AddBallSkin("sun", SkinShop::kSkinPrice);
    Settings::AddBallSkin("moon", SkinShop::kSkinPrice);
  });
  Start();
  ASSERT_EQ(Ball(), "Icons/png/moon");
  EXPECT_EQ(Cost("SunSkin"), "Available");
  EXPECT_EQ(Cost("MoonSkin"), "Available");

  ClickItem("SunSkin");
  EXPECT_EQ(Settings::GetCrystals(), 500);
  EXPECT_EQ(Ball(), "Icons/png/sun");
  EXPECT_EQ(SavedRecord().at("userBallName"), "sun");
}

TEST_F(StoreTest, ABoughtSkinStillSaysAvailableAfterARestart) {
  StoreProgress([] { Settings::AddCrystals(10000); });
  Start();
  ClickItem("MoonSkin");

  Restart();
  EXPECT_EQ(Cost("MoonSkin"), "Available");
  EXPECT_EQ(Cost("SunSkin"), "10000");
  EXPECT_EQ(Ball(), "Icons/png/moon");
  EXPECT_EQ(Settings::GetCrystals(), 0);
  EXPECT_FALSE(Log::HasErrors());
}

TEST_F(StoreTest, TheStoreShowsTheBalanceAndBoostersOfTheRecordAsTheyChange) {
  StoreProgress([] {
    Settings::AddCrystals(75);
    Settings::AddGift("damageAll", 2);
    Settings::AddGift("addBall", 1);
    Settings::AddGift("deleteLine", 3);
  });
  Start();
  OpenStore();
  EXPECT_EQ(Shown("Header/Balance/Amount"), "75");
  EXPECT_EQ(Shown("Main/BoostersPage/DamageAll/DamageAllCount"), "2");
  EXPECT_EQ(Shown("Main/BoostersPage/AddBalls/AddBallsCount"), "1");
  EXPECT_EQ(Shown("Main/BoostersPage/DeleteLine/DeleteLineCount"), "3");

  Settings::AddCrystals(50);
  Settings::AddGift("deleteLine", -1);
  Frames(1);
  EXPECT_EQ(Shown("Header/Balance/Amount"), "125");
  EXPECT_EQ(Shown("Main/BoostersPage/DeleteLine/DeleteLineCount"), "2");
}

// Each tab shows its page, underlines itself and turns its caption yellow, the others white.
struct StoreTab {
  const char* tab;
  const char* page;
};

constexpr StoreTab kTabs[] = {{"BallsTab", "BallsPage"}, {"BoostersTab", "BoostersPage"},
                              {"CrystalsTab", "CrystalsPage"}};

class StoreTabTest : public StoreTest, public ::testing::WithParamInterface<StoreTab> {
 protected:
  Color Caption(const char* tab) { return At(std::string(kStore) + "/Tabs/" + tab)->GetComponent<Text>()->color; }
};

TEST_P(StoreTabTest, ATabShowsItsOwnPageAndIsTheOnlyYellowCaption) {
  StoreProgress([] {});
  Start();
  OpenStore();
  // Another tab first, so that every tab is seen taking the highlight from one that had it.
  const StoreTab& other = GetParam().tab == std::string("BallsTab") ? kTabs[2] : kTabs[0];
  ButtonAt(std::string(kStore) + "/Tabs/" + other.tab)->Click();
  ButtonAt(std::string(kStore) + "/Tabs/" + GetParam().tab)->Click();

  for (const StoreTab& t : kTabs) {
    const bool chosen = t.tab == std::string(GetParam().tab);
    EXPECT_EQ(Caption(t.tab), chosen ? kYellow : kWhite) << t.tab;
    EXPECT_EQ(At(std::string(kStore) + "/Main/" + t.page)->activeSelf(), chosen) << t.page;
    EXPECT_EQ(At(std::string(kStore) + "/Tabs/" + t.tab + "/Selected")->activeSelf(), chosen) << t.tab;
  }
  EXPECT_FALSE(Log::HasErrors());
}

INSTANTIATE_TEST_SUITE_P(Tabs, StoreTabTest, ::testing::ValuesIn(kTabs),
                         [](const ::testing::TestParamInfo<StoreTab>& info) { return std::string(info.param.tab); });

TEST_F(StoreTest, SetColorGoesByTheTabsObjectNames) {
  Start();
  auto* script = At(kStore)->GetComponent<StoreScript>();
  ASSERT_EQ(script->bl->gameObject()->name, "BallsTab");
  script->SetColor(script->bl);
  EXPECT_EQ(script->bl->gameObject()->GetComponent<Text>()->color, kYellow);
  EXPECT_EQ(script->cr->gameObject()->GetComponent<Text>()->color, kWhite);
  EXPECT_EQ(script->kit->gameObject()->GetComponent<Text>()->color, kWhite);

  // A button of another name changes nothing; one that only shares a tab's name counts as it.
  engine::GameObjectPtr stranger = GameObject::Create("Stranger");
  auto* button = stranger->AddComponent<engine::Button>();
  script->SetColor(button);
  EXPECT_EQ(script->bl->gameObject()->GetComponent<Text>()->color, kYellow);
  EXPECT_EQ(script->cr->gameObject()->GetComponent<Text>()->color, kWhite);
  stranger->name = "CrystalsTab";
  script->SetColor(button);
  EXPECT_EQ(script->cr->gameObject()->GetComponent<Text>()->color, kYellow);
  EXPECT_EQ(script->bl->gameObject()->GetComponent<Text>()->color, kWhite);
}

// A store built wrong: preparing the skins fails on it.
class SkinShopBadSceneTest : public MenuSceneTest {
 protected:
  SkinShop* LoadShop(const std::string& moon) {
    Load(R"({"objects": [{"name": "Shop", "components": [{"type": "SkinShop",
      "moonItem": {"ref": "Shop/Moon"}, "sunItem": {"ref": "Shop/Sun"}}],
      "children": [)" + moon + R"(,
        {"name": "Sun", "components": [{"type": "Button"}],
         "children": [{"name": "CostPanel", "children": [{"name": "Text", "components": [{"type": "Text", "text": "10000"}]}]}]}
      ]}]})");
    return engine.GetScene().FindPath("Shop")->GetComponent<SkinShop>();
  }
};

TEST_F(SkinShopBadSceneTest, AnItemWithoutAButtonIsRefused) {
  Settings::LoadProggress();
  EXPECT_THROW(LoadShop(R"({"name": "Moon"})")->InitSkinButtons(), std::runtime_error);
}

TEST_F(SkinShopBadSceneTest, AnOwnedItemWithoutItsLabelIsRefused) {
  Settings::LoadProggress();
  Settings::GetProgress().ballSkins.Add("moon", "Icons/png/moon");
  EXPECT_THROW(LoadShop(R"({"name": "Moon", "components": [{"type": "Button"}]})")->InitSkinButtons(),
               std::runtime_error);
}

TEST_F(SkinShopBadSceneTest, AnUnownedItemNeedsNoLabelUntilItIsBought) {
  Settings::LoadProggress();
  SkinShop* shop = LoadShop(R"({"name": "Moon", "components": [{"type": "Button"}]})");
  EXPECT_NO_THROW(shop->InitSkinButtons());
  EXPECT_EQ(engine.GetScene().FindPath("Shop/Moon")->GetComponent<engine::Button>()->ListenerCount(), 1);
  EXPECT_EQ(engine.GetScene().FindPath("Shop/Sun")->GetComponent<engine::Button>()->ListenerCount(), 1);
}

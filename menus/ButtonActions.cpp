#include "menus/ButtonActions.h"

#include <array>
#include <exception>
#include <memory>
#include <stdexcept>

#include "board/Game.h"
#include "gameplay/TouchScript.h"
#include "menus/ButtonCreator.h"
#include "menus/DialogLook.h"
#include "menus/ShortDate.h"
#include "menus/SkinShop.h"
#include "menus/SoundClass.h"
#include "online/AdsScript.h"
#include "online/SuppliedSettings.h"
#include "platform/core/Log.h"
#include "platform/core/Screen.h"
#include "platform/render/Camera.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/FieldReader.h"
#include "platform/services/OpenLink.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/InputField.h"
#include "platform/ui/Text.h"
#include "progress/Settings.h"

using engine::Button;
using engine::GameObject;
using engine::GameObjectPtr;
using engine::Log;
using engine::Text;

REGISTER_COMPONENT(ButtonActions);

GameObjectPtr ButtonActions::gameArea;
GameObjectPtr ButtonActions::storePanel;
GameObjectPtr ButtonActions::mainPanel;
GameObjectPtr ButtonActions::ratingPanel;
GameObjectPtr ButtonActions::settingsPanel;
GameObjectPtr ButtonActions::userInfoPanel;
GameObjectPtr ButtonActions::simpleInfoPanel;
GameObjectPtr ButtonActions::dailyGiftsPanel;
GameObjectPtr ButtonActions::pausePanel;
GameObjectPtr ButtonActions::gameTypePanel;
// The panels that DiactivatePanels switches as a group. The main menu and the pause panel are not
// among them.
std::vector<GameObjectPtr> ButtonActions::panels;
GameObjectPtr ButtonActions::ratingContentTable;
// Plain pointers that own nothing: null until Start finds the counters, and null again after
// OnDestroy.
Text* ButtonActions::starsText = nullptr;
Text* ButtonActions::crystalsText = nullptr;
// Start reads this to decide whether the daily gifts stay open. OnDestroy does not reset it, so
// the value carries over to the next menu.
bool ButtonActions::activeGift = false;

namespace {

// Turns a missing object into an exception that names it, so Start can stop at the first gap and
// log which one it was.
GameObjectPtr Require(const char* name) {
  GameObjectPtr object = GameObject::Find(name);
  if (!object) throw std::runtime_error(std::string("no active scene object \"") + name + "\"");
  return object;
}

// Looks on the given object alone, not on its children. A null object is reported as "?" in the
// message.
template <class T>
T* RequireComponent(GameObject* object, const char* what) {
  T* component = object ? object->GetComponent<T>() : nullptr;
  if (!component) throw std::runtime_error(std::string("\"") + (object ? object->name : "?") + "\" has no " + what);
  return component;
}

template <class T>
T* RequireComponent(const char* name, const char* what) {
  return RequireComponent<T>(Require(name).get(), what);
}

// Unlike RequireComponent, this also accepts a Text on a child of the object.
Text* RequireLabel(GameObject* object) {
  Text* label = object ? object->GetComponentInChildren<Text>(true) : nullptr;
  if (!label) throw std::runtime_error(std::string("\"") + (object ? object->name : "?") + "\" has no Text");
  return label;
}

// The leaderboard's categories, one for each category button.
const std::array<const char*, 7> kRatingCategories = {"mainGame", "stars", "clasic", "survive",
                                                       "gravity", "forever", "h100"};

// A mode with no stored game counts as a record of 0.
int32_t RecordOf(const std::shared_ptr<Game>& game) { return game ? game->Record() : 0; }

}  // namespace

void ButtonActions::Awake() {
  UseGameDialogLook();
  Settings::LoadProggress();
  Settings::SetCountersRefresh(&ButtonActions::UpdateStarsAndCrystalsCount);
  // A scene without its camera's players stops here, before advertising.
  SoundClass::StartSound();
  if (adsScript) adsScript->Init();
}

void ButtonActions::Start() {
  try {
    gameArea = Require("GameArea");
    storePanel = Require("StorePanel");
    mainPanel = Require("MainMenuPanel");
    ratingPanel = Require("RatingPanel");
    settingsPanel = Require("SettingsPanel");
    userInfoPanel = Require("UserInfo");
    simpleInfoPanel = Require("SimpleInfoPanel");
    dailyGiftsPanel = Require("DailyGiftsPanel");
    pausePanel = Require("PausePanel");
    gameTypePanel = Require("GameTypePanel");

    panels = {ratingPanel,     userInfoPanel,   gameTypePanel, simpleInfoPanel,
              dailyGiftsPanel, settingsPanel,   storePanel,    gameArea};

    // The leaderboard's category buttons, in the order they stand in the scene.
    GameObject* categories = ratingPanel->FindChild("Main/Slider");
    if (!categories) throw std::runtime_error("no \"Main/Slider\" under \"RatingPanel\"");
    const std::vector<Button*> categoryButtons = categories->GetComponentsInChildren<Button>();
    if (categoryButtons.size() < kRatingCategories.size())
      throw std::runtime_error("\"RatingPanel/Main/Slider\" has " + std::to_string(categoryButtons.size()) +
                               " category buttons, not " + std::to_string(kRatingCategories.size()));
    for (size_t i = 0; i < kRatingCategories.size(); ++i)
      categoryButtons[i]->AddListener([this, type = kRatingCategories[i]] { ShowRating(type); });

    if (!gametype_ClasicButton || !gametype_SurviveButton)
      throw std::runtime_error("the scene sets no gametype_ClasicButton or gametype_SurviveButton");
    gametype_ClasicButton->AddListener([] { StartExtraMode(GameTypes::Classic); });
    gametype_SurviveButton->AddListener([] { StartExtraMode(GameTypes::Survive); });

    // The side walls stand just outside the screen's edges, whatever its width.
    engine::Camera* camera = engine::Camera::main();
    if (!camera) throw std::runtime_error("no main camera to fit the walls to the screen");
    const engine::Vector3 w = camera->ScreenToWorldPoint({static_cast<float>(engine::Screen::width()), 0, 0});
    const float s = gameArea->localScale.x;
    GameObjectPtr left = Require("Left"), right = Require("Right");
    left->localPosition = w / s + left->localScale / 2;
    right->localPosition = -(w / s + right->localScale / 2);

    ratingContentTable = Require("RatingContent");
    userLogo = RequireComponent<engine::Image>("UserLogo", "Image");
    inputName = RequireComponent<engine::InputField>("UsernameInputField", "InputField");
    crystalsText = RequireComponent<Text>("CrystalText", "Text");
    starsText = RequireComponent<Text>("StarText", "Text");
    main_IconButton = RequireComponent<Button>("IconButton", "Button");
    userInfo_SaveButton = RequireComponent<Button>("UserInfo.SaveButton", "Button");
    userNameLabel = mainPanel->FindChild("Header/UsernamePanel");
    if (!userNameLabel) throw std::runtime_error("no \"Header/UsernamePanel\" under \"MainMenuPanel\"");
    main_RatingButton = RequireComponent<Button>("RatingButton", "Button");
    main_RatingButton->AddListener([this] { ShowRating("mainGame"); });

    const engine::SpritePtr avatar = Settings::GetAvatar();
    RequireComponent<engine::Image>(main_IconButton->gameObject(), "Image")->sprite = avatar;
    userLogo->sprite = avatar;

    userInfo_SaveButton->AddListener([this] { SaveName(); });
    userInfo_SaveButton->AddListener(&Settings::SaveSettings);

    RequireLabel(userNameLabel)->text = Settings::GetName();

    if (!skinShop) throw std::runtime_error("the scene sets no skinShop");
    skinShop->InitSkinButtons();

    try {
      ButtonCreator::LoadAvatarButtons(avatarButton, main_IconButton, userLogo);
    } catch (const std::exception& e) {
      // The avatar stays as it is; the rest of the menu is still built.
      Log::Error(std::string("Avatar strip: ") + e.what());
    }
    ButtonCreator::LoadMainLevelButtons(levelButton, mainPanel.get());
    SetMainStyle();

    // Only the store's first page shows at first.
    if (storePanel->ChildCount() < 2) throw std::runtime_error("\"StorePanel\" has no pages");
    GameObject* pages = storePanel->GetChild(1);
    if (pages->ChildCount() < 3) throw std::runtime_error("\"StorePanel\" has fewer than three pages");
    pages->GetChild(1)->SetActive(false);
    pages->GetChild(2)->SetActive(false);

    DiactivatePanels(activeGift ? dailyGiftsPanel.get() : nullptr);
    Settings::SaveSettings();
    // An endless game the last run left in play is offered again.
    if (TouchScript* controller = Settings::GetTouchScript()) controller->OfferEndlessGame();
  } catch (const std::exception& e) {
    Log::Error(std::string("Menu start-up stopped: ") + e.what());
  }
}

void ButtonActions::ShowRating(const std::string& type) { StartRoutine("RatingCorutine", RatingCorutine(type)); }

// The static pointers would otherwise keep objects of the old scene alive. The refresh callback is
// withdrawn as well, because the counters it writes to are now null.
void ButtonActions::OnDestroy() {
  for (GameObjectPtr* shared : {&gameArea, &storePanel, &mainPanel, &ratingPanel, &settingsPanel, &userInfoPanel,
                                &simpleInfoPanel, &dailyGiftsPanel, &pausePanel, &gameTypePanel, &ratingContentTable})
    shared->reset();
  panels.clear();
  starsText = crystalsText = nullptr;
  ButtonCreator::levelButtons.clear();
  Settings::SetCountersRefresh(nullptr);
  SoundClass::Forget();
}

// Switches the skipped panel on, not merely leaves it alone; null closes the whole group. The game
// area belongs to the group and is closed with it.
void ButtonActions::DiactivatePanels(GameObject* skipped) {
  Require("PausePanel")->SetActive(false);
  for (const auto& panel : panels) panel->SetActive(panel.get() == skipped);
}

// An unknown name does not give null but the "BallGame" object, so a caller that needs one
// particular panel has to check the name of what it gets. The pause panel is answered separately
// because it is not in the list.
GameObjectPtr ButtonActions::GetPanel(const std::string& panelName) {
  for (const auto& panel : panels)
    if (panel && panel->name == panelName) return panel;
  if (panelName == "PausePanel") return pausePanel;
  return GameObject::Find("BallGame");
}

// The menu is taken as the first child of "BallGame", so the order of the children in the scene
// matters. The game area is only hidden; a running game is not cancelled here.
void ButtonActions::GoHome() {
  GameObjectPtr ballGame = Require("BallGame");
  if (ballGame->ChildCount() == 0) throw std::runtime_error("\"BallGame\" has no menu to go home to");
  ballGame->GetChild(0)->SetActive(true);
  if (gameArea) gameArea->SetActive(false);
}

// Throws instead of skipping when the counters are missing. TouchScript calls it while ending or
// restarting a game, so this menu's Start must have run by then.
void ButtonActions::UpdateStarsAndCrystalsCount() {
  if (!crystalsText || !starsText) throw std::logic_error("the star and crystal counters have not been found yet");
  crystalsText->text = std::to_string(Settings::GetCrystals());
  starsText->text = std::to_string(Settings::GetStars());
}

// Sets the flag, although the name reads like a question. It takes effect at the next Start.
void ButtonActions::isActiveGift(bool value) { activeGift = value; }

void ButtonActions::StartExtraMode(GameTypes mode) {
  TouchScript* controller = Settings::GetTouchScript();
  if (!controller) {
    Log::Error("The game cannot start: there is no play controller");
    return;
  }
  ShowPlayArea();
  controller->StartGame(std::make_shared<Game>(mode, 1, true));
}

void ButtonActions::ShowPlayArea() {
  // A game taken up at start comes before today's gift, which the menu's gift button still opens.
  dailyGiftsPanel->SetActive(false);
  gameTypePanel->SetActive(false);
  mainPanel->SetActive(false);
  gameArea->SetActive(true);
  GameObject* pause = gameArea->FindChild("PausePanel");
  if (!pause) throw std::runtime_error("\"GameArea\" has no \"PausePanel\"");
  pause->SetActive(false);
}

void ButtonActions::ShownHideSimpleInfo() {
  const bool wasActive = simpleInfoPanel->activeSelf();
  simpleInfoPanel->SetActive(!wasActive);
  if (wasActive) return;
  GameObject* first = simpleInfoPanel->ChildCount() > 0 ? simpleInfoPanel->GetChild(0) : nullptr;
  RequireComponent<Text>(first, "Text")->text = LastLoadText(Settings::GetLastDate());
}

void ButtonActions::OpenPPLink() { engine::OpenLink(SuppliedSettings::Get().privacyPolicyUrl); }

void ButtonActions::SetNametoInputF() { inputName->SetText(Settings::GetName()); }

void ButtonActions::SetRecordToLabel(const std::string& type) {
  RequireComponent<Text>("RecordValue", "Text")->text = std::to_string(RecordValue(type));
}

// The names are compared exactly, with "clasic" spelt as here. A name that matches nothing gives
// the star count, which is also how "stars" is answered, so a mistyped name shows stars and raises
// no error.
int32_t ButtonActions::RecordValue(const std::string& type) {
  const SavedProgress& progress = Settings::GetProgress();
  if (type == "mainGames") return progress.mainOpenedGamesCount;
  if (type == "h100") return RecordOf(progress.h100);
  if (type == "clasic") return RecordOf(progress.clasic);
  if (type == "survive") return RecordOf(progress.survive);
  if (type == "gravity") return RecordOf(progress.gravity);
  if (type == "forever") return RecordOf(progress.forever);
  return Settings::GetStars();
}

// An empty name or a single space is ignored and the old name stays. Leading spaces are cut but
// trailing ones are kept: "  Ann " becomes "Ann ".
void ButtonActions::SaveName() {
  std::string name = inputName->text;
  if (name.empty() || name == " ") return;
  while (!name.empty() && name.front() == ' ') name.erase(0, 1);
  RequireLabel(userNameLabel)->text = name;
  Settings::SetName(name);
}

// SetRecordToLabel needs a text argument; without one the message falls through the chain and is
// reported as not handled.
bool ButtonActions::HandleMessage(const std::string& method, const engine::MessageArgument& argument) {
  if (method == "SetRecordToLabel" && argument.IsText())
    SetRecordToLabel(argument.Text());
  else if (method == "GoHome")
    GoHome();
  else if (method == "SetNametoInputF")
    SetNametoInputF();
  else if (method == "ShownHideSimpleInfo")
    ShownHideSimpleInfo();
  else if (method == "ChangeStyle")
    ChangeStyle();
  else if (method == "OpenPPLink")
    OpenPPLink();
  else
    return false;
  return true;
}

// Start refuses to go on without the two mode buttons and the skin shop, while adsScript may be
// left unset because Awake tests it.
void ButtonActions::ReadFields(engine::FieldReader& fields) {
  fields.ReadComponent("gametype_ClasicButton", gametype_ClasicButton);
  fields.ReadComponent("gametype_SurviveButton", gametype_SurviveButton);
  fields.Read("levelButton", levelButton);
  fields.Read("avatarButton", avatarButton);
  fields.ReadComponent("skinShop", skinShop);
  fields.ReadComponent("adsScript", adsScript);
}

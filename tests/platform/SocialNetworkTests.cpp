#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/core/Log.h"
#include "platform/services/Clipboard.h"
#include "platform/social/LoginDialog.h"
#include "platform/ui/Dialog.h"
#include "platform/social/SocialNetwork.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "tests/platform/ServicesTempFolder.h"
#include "tests/support/HeadlessEngine.h"
#include "tests/support/RecordingOpener.h"

namespace fs = std::filesystem;
using engine::SocialNetwork;

namespace {

std::vector<std::string> Lines(const std::string& file) {
  std::ifstream in(file);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace

class SocialNetworkTest : public HeadlessEngineTest {
 protected:
  SocialNetworkTest() {
    SocialNetwork::Reset();
    SocialNetwork::SetDataFolder(folder.Path().string());
  }
  ~SocialNetworkTest() override { SocialNetwork::Reset(); }

  void Initialise(bool fails = false) {
    SocialNetwork::SetInitFails(fails);
    SocialNetwork::Init([this] { ++initCompletions; }, [this](bool shown) { coverReports.push_back(shown); });
    Frames(1);
  }

  // A stand-in for the desktop's handler that records what it was given.
  void InstallHandler() { SocialNetwork::SetShareHandler(handler.Program().string()); }
  std::string Opened() const { return handler.Opened(); }

  // A tap at a point of the screen, counted from its bottom left as input is.
  void Tap(engine::Vector2 at) {
    engine.Input().TouchDown(0, at);
    Frames(1);
    engine.Input().TouchUp(0, at);
    Frames(1);
  }

  engine_test::TempFolder folder;
  engine_test::RecordingOpener handler{folder.Path(), "share-handler"};
  int initCompletions = 0;
  std::vector<bool> coverReports;
};

TEST_F(SocialNetworkTest, InitialisationCompletesInALaterFrameAndCanBeMadeToFail) {
  SocialNetwork::Init([this] { ++initCompletions; }, nullptr);
  EXPECT_EQ(initCompletions, 0) << "the completion never runs inside Init";
  EXPECT_FALSE(SocialNetwork::IsInitialized());
  Frames(1);
  EXPECT_EQ(initCompletions, 1);
  EXPECT_TRUE(SocialNetwork::IsInitialized());

  SocialNetwork::Reset();
  Initialise(/*fails=*/true);
  EXPECT_EQ(initCompletions, 2) << "a failed initialisation still completes";
  EXPECT_FALSE(SocialNetwork::IsInitialized());
}

TEST_F(SocialNetworkTest, ActivationsAreAppendedToASmallLogInTheDataFolder) {
  SocialNetwork::ActivateApp();
  EXPECT_FALSE(fs::exists(SocialNetwork::EventLogPath())) << "nothing is recorded before initialisation";
  EXPECT_TRUE(engine::Log::HasErrors());

  Initialise();
  EXPECT_EQ(fs::path(SocialNetwork::EventLogPath()).parent_path(), folder.Path());
  SocialNetwork::ActivateApp();
  SocialNetwork::ActivateApp();
  auto lines = Lines(SocialNetwork::EventLogPath());
  ASSERT_EQ(lines.size(), 2u);
  for (const auto& line : lines) EXPECT_TRUE(line.ends_with(" activate_app")) << line;

  for (size_t i = 0; i < SocialNetwork::kEventLogLines + 5; ++i) SocialNetwork::ActivateApp();
  EXPECT_EQ(Lines(SocialNetwork::EventLogPath()).size(), SocialNetwork::kEventLogLines);
}

// A disk that takes no more than `bytes` of any file (the file size limit stands in for a full disk).
class FullDisk {
 public:
  explicit FullDisk(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved);
    previous = signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FullDisk() {
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, previous);
  }
  FullDisk(const FullDisk&) = delete;
  FullDisk& operator=(const FullDisk&) = delete;

 private:
  rlimit saved{};
  sighandler_t previous = SIG_DFL;
};

TEST_F(SocialNetworkTest, AnActivationOnAFullDiskKeepsTheLogAsItWas) {
  Initialise();
  for (int i = 0; i < 10; ++i) SocialNetwork::ActivateApp();
  const auto before = Lines(SocialNetwork::EventLogPath());
  {
    FullDisk full(64);
    SocialNetwork::ActivateApp();
  }
  EXPECT_EQ(Lines(SocialNetwork::EventLogPath()), before);
  EXPECT_TRUE(engine::Log::Contains("could not be written", engine::Log::Level::Error));
  SocialNetwork::ActivateApp();
  EXPECT_EQ(Lines(SocialNetwork::EventLogPath()).size(), before.size() + 1) << "the next activation is recorded";
}

TEST_F(SocialNetworkTest, TheLogInDialogCoversTheGameUntilAnsweredAndItsButtonsAnswerIt) {
  struct Case {
    const char* name;
    bool accept;
  };
  for (const Case c : {Case{"accept", true}, Case{"cancel", false}}) {
    SCOPED_TRACE(c.name);
    SocialNetwork::Reset();
    SocialNetwork::SetDataFolder(folder.Path().string());
    coverReports.clear();
    Initialise();
    std::vector<engine::LoginResult> results;
    SocialNetwork::LogInWithReadPermissions({"public_profile", "email"},
                                            [&](const engine::LoginResult& r) { results.push_back(r); });
    Frames(1);
    ASSERT_TRUE(SocialNetwork::IsLogInShown());
    EXPECT_EQ(coverReports, std::vector<bool>{false});
    auto* dialog = engine.GetScene().FindPath("SocialLoginDialog");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->GetComponent<engine::Canvas>()->sortingOrder, engine::Dialog::kSortingOrder);
    auto* button = dialog->FindChild(c.accept ? "Card/Accept" : "Card/Cancel");
    ASSERT_NE(button, nullptr);
    EXPECT_GE(button->GetComponent<engine::RectTransform>()->rect().height, 132.f);

    // The buttons lie at the foot of the card, centred on the screen: accept above cancel.
    const auto* card = dialog->FindChild("Card")->GetComponent<engine::RectTransform>();
    const float cardBottom = 960 - (card->offsetMax.y - card->offsetMin.y) / 2;
    const float cancelMiddle = cardBottom + 48 + engine::Dialog::kButtonHeight / 2;
    Tap({540, c.accept ? cancelMiddle + engine::Dialog::kButtonHeight + 24 : cancelMiddle});

    EXPECT_FALSE(SocialNetwork::IsLogInShown());
    EXPECT_EQ(coverReports, (std::vector<bool>{false, true}));
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].cancelled, !c.accept);
    EXPECT_EQ(SocialNetwork::IsLoggedIn(), c.accept);
  }
}

TEST_F(SocialNetworkTest, WhileTheDialogIsOpenTouchesDoNotReachTheGameUnderIt) {
  // A control of the game over the whole screen.
  auto game = engine.GetScene().CreateObject("GameCanvas");
  game->AddComponent<engine::Canvas>()->sortingOrder = 10;
  auto control = engine.GetScene().CreateObject("Control", game.get());
  control->AddComponent<engine::RectTransform>()->Stretch();
  control->AddComponent<engine::Image>();
  int clicks = 0;
  control->AddComponent<engine::Button>()->AddListener([&] { ++clicks; });
  Initialise();
  SocialNetwork::LogInWithReadPermissions({"email"}, nullptr);
  Frames(1);
  ASSERT_TRUE(SocialNetwork::IsLogInShown());

  Tap({540, 1800});  // on the shade, above the card
  Tap({540, 1230});  // on the card's title
  EXPECT_EQ(clicks, 0);
  EXPECT_TRUE(SocialNetwork::IsLogInShown());
  SocialNetwork::AnswerLogIn(false);
  Frames(1);
  Tap({540, 1800});
  EXPECT_EQ(clicks, 1);
}

TEST_F(SocialNetworkTest, AnAcceptedLogInGrantsTheAskedPermissionsToAMadeUpIdKeptOnTheDevice) {
  Initialise();
  SocialNetwork::LogInWithReadPermissions({"public_profile", "email"}, nullptr);
  Frames(1);
  ASSERT_TRUE(SocialNetwork::AnswerLogIn(true));
  const auto token = SocialNetwork::CurrentAccessToken();
  ASSERT_TRUE(token);
  EXPECT_EQ(token->permissions, (std::vector<std::string>{"public_profile", "email"}));
  EXPECT_EQ(token->userId.size(), 16u);
  EXPECT_EQ(token->userId.find_first_not_of("0123456789"), std::string::npos) << token->userId;

  // The next run of this device logs in as the same id; a fresh device gets another.
  SocialNetwork::Reset();
  SocialNetwork::SetDataFolder(folder.Path().string());
  Initialise();
  SocialNetwork::LogInWithReadPermissions({"email"}, nullptr);
  Frames(1);
  ASSERT_TRUE(SocialNetwork::AnswerLogIn(true));
  EXPECT_EQ(SocialNetwork::CurrentAccessToken()->userId, token->userId);
  EXPECT_EQ(SocialNetwork::CurrentAccessToken()->permissions, std::vector<std::string>{"email"});

  engine_test::TempFolder otherDevice;
  SocialNetwork::Reset();
  SocialNetwork::SetDataFolder(otherDevice.Path().string());
  Initialise();
  SocialNetwork::LogInWithReadPermissions({"email"}, nullptr);
  Frames(1);
  ASSERT_TRUE(SocialNetwork::AnswerLogIn(true));
  EXPECT_NE(SocialNetwork::CurrentAccessToken()->userId, token->userId);
}

TEST_F(SocialNetworkTest, ALogInWaitsForAPendingInitialisationAndFailsWithoutOne) {
  std::vector<engine::LoginResult> results;
  auto keep = [&](const engine::LoginResult& r) { results.push_back(r); };
  SocialNetwork::LogInWithReadPermissions({"email"}, keep);
  Frames(1);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_FALSE(results[0].error.empty());
  EXPECT_FALSE(SocialNetwork::IsLogInShown());

  SocialNetwork::Init(nullptr, nullptr);
  SocialNetwork::LogInWithReadPermissions({"email"}, keep);
  EXPECT_FALSE(SocialNetwork::IsLogInShown());
  Frames(1);
  EXPECT_TRUE(SocialNetwork::IsLogInShown());
  EXPECT_EQ(results.size(), 1u);

  // A second log-in while one is open is turned away; the open one still answers.
  SocialNetwork::LogInWithReadPermissions({"email"}, keep);
  Frames(1);
  ASSERT_EQ(results.size(), 2u);
  EXPECT_FALSE(results[1].error.empty());
  EXPECT_TRUE(SocialNetwork::AnswerLogIn(false));
  ASSERT_EQ(results.size(), 3u);
  EXPECT_TRUE(results[2].cancelled);
  EXPECT_FALSE(SocialNetwork::AnswerLogIn(true)) << "nothing is open any more";
}

TEST_F(SocialNetworkTest, TheShareAddressCarriesTheLinkPercentEncoded) {
  struct Case {
    std::string link, title, description, photo, expected;
  };
  EXPECT_EQ(SocialNetwork::ShareAddress("https://www.example.com/store"), "") << "no share page is set";
  const std::string page = "https://share.test/?u=";
  SocialNetwork::SetSharePage(page);
  const Case cases[] = {
      {"https://www.example.com/ballgame/store", "", "", "", page + "https%3A%2F%2Fwww.example.com%2Fballgame%2Fstore"},
      {"https://x.org/a?b=1&c=d e#f", "", "", "", page + "https%3A%2F%2Fx.org%2Fa%3Fb%3D1%26c%3Dd%20e%23f"},
      {"http://x.org/~a_b-c", "Ball & Game", "", "http://x.org/p.png",
       page + "http%3A%2F%2Fx.org%2F~a_b-c&title=Ball%20%26%20Game&picture=http%3A%2F%2Fx.org%2Fp.png"},
      {"https://x.org/\xC3\xA9", "", "d", "", page + "https%3A%2F%2Fx.org%2F%C3%A9&description=d"},
  };
  for (const auto& c : cases) EXPECT_EQ(SocialNetwork::ShareAddress(c.link, c.title, c.description, c.photo), c.expected);
}

// Without a share page the link goes to the clipboard only, with a notice that says so.
TEST_F(SocialNetworkTest, ASharedLinkIsCopiedWithAVisibleNotice) {
  Initialise();
  engine::Clipboard::SetText("something else");
  std::vector<engine::ShareResult> results;
  SocialNetwork::ShareLink("https://www.example.com/store", "", "", "",
                           [&](const engine::ShareResult& r) { results.push_back(r); });
  Frames(1);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].error, "");
  EXPECT_EQ(engine::Clipboard::GetText(), "https://www.example.com/store");
  auto* notice = engine.GetScene().FindPath("LinkCopiedDialog");
  ASSERT_NE(notice, nullptr);
  EXPECT_EQ(notice->FindChild("Card/Title")->GetComponent<engine::Text>()->text, "Link copied");
  bool addressShown = false;
  for (int i = 0; i < notice->FindChild("Card")->ChildCount(); ++i)
    if (auto* text = notice->FindChild("Card")->GetChild(i)->GetComponent<engine::Text>())
      addressShown = addressShown || text->text == "https://www.example.com/store";
  EXPECT_TRUE(addressShown);

  // Its button closes it.
  notice->FindChild("Card/Close")->GetComponent<engine::Button>()->Click();
  Frames(1);
  EXPECT_EQ(engine.GetScene().FindPath("LinkCopiedDialog"), nullptr);
}

TEST_F(SocialNetworkTest, ASharedLinkOpensTheSharePageWhenOneIsSet) {
  InstallHandler();
  Initialise();
  SocialNetwork::SetSharePage("https://share.test/?u=");
  std::vector<engine::ShareResult> results;
  SocialNetwork::ShareLink("https://www.example.com/store", "", "", "",
                           [&](const engine::ShareResult& r) { results.push_back(r); });
  EXPECT_TRUE(results.empty()) << "the result comes in a later frame";
  Frames(1);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_FALSE(results[0].cancelled);
  EXPECT_EQ(results[0].error, "");
  EXPECT_EQ(Opened(), "https://share.test/?u=https%3A%2F%2Fwww.example.com%2Fstore\n");
  EXPECT_EQ(engine::Clipboard::GetText(), "https://www.example.com/store") << "copied as well";
}

TEST_F(SocialNetworkTest, AShareThatCannotHappenReportsAnErrorAndTheOutcomeHookIsReported) {
  std::vector<engine::ShareResult> results;
  auto keep = [&](const engine::ShareResult& r) { results.push_back(r); };
  SocialNetwork::ShareLink("https://www.example.com/store", "", "", "", keep);
  Frames(1);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_FALSE(results[0].error.empty()) << "not initialised";

  Initialise();
  SocialNetwork::SetSharePage("https://share.test/?u=");
  SocialNetwork::SetShareHandler(folder / "no-such-handler");
  SocialNetwork::ShareLink("https://www.example.com/store", "", "", "", keep);
  SocialNetwork::ShareLink("file:///etc/passwd", "", "", "", keep);
  Frames(1);
  ASSERT_EQ(results.size(), 3u);
  EXPECT_EQ(results[1].error, "") << "no handler for the page: the link is still on the clipboard";
  EXPECT_EQ(engine::Clipboard::GetText(), "https://www.example.com/store");
  EXPECT_FALSE(results[2].error.empty()) << "not a web address";

  InstallHandler();
  SocialNetwork::SetShareOutcome(engine::ShareResult{false, "", "post-17"});
  SocialNetwork::ShareLink("https://www.example.com/store", "", "", "", keep);
  Frames(1);
  ASSERT_EQ(results.size(), 4u);
  EXPECT_EQ(results[3].postId, "post-17");
  EXPECT_FALSE(Opened().empty()) << "the page opens whatever the hook reports";
}

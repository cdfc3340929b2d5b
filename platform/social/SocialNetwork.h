#pragma once
// Our own social network layer, in place of a social SDK. It keeps the app's activation events in
// a small log file of the data folder, asks for log-in in a dialog of its own drawn over the
// whole game, and shares a link by putting it on the clipboard (with a visible "Link copied")
// and, when a share page is set, opening that page for it with the default handler. Every
// completion arrives on the game thread, in a later frame than the call.
//
// Nothing that identifies the person is kept or shown: the user id is made up on the device the
// first time a log-in is accepted.
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace engine {

class Scene;

struct AccessToken {
  std::string userId;
  std::vector<std::string> permissions;  // granted, in the order they were asked for
};

struct LoginResult {
  bool cancelled = false;
  std::string error;
};

struct ShareResult {
  bool cancelled = false;
  std::string error;
  std::string postId;
};

class SocialNetwork {
 public:
  using InitDelegate = std::function<void()>;
  // False while the network's own screens cover the game, true once it is shown again.
  using HideDelegate = std::function<void(bool isGameShown)>;
  using LoginDelegate = std::function<void(const LoginResult&)>;
  using ShareDelegate = std::function<void(const ShareResult&)>;

  // Lines kept in the activation log; older ones are dropped.
  static constexpr size_t kEventLogLines = 200;

  static bool IsInitialized();
  // `onInitComplete` runs in the next frame, whether or not initialisation succeeded.
  static void Init(InitDelegate onInitComplete, HideDelegate onGameShown);
  // Appends a launch to the activation log; refused (and logged) before initialisation.
  static void ActivateApp();

  static bool IsLoggedIn();
  // The token of the accepted log-in of this run; none before one.
  static std::optional<AccessToken> CurrentAccessToken();
  // Shows the log-in dialog over the current scene (once a pending initialisation has finished). The
  // callback runs when the player answers; without initialisation it reports an error at once.
  static void LogInWithReadPermissions(const std::vector<std::string>& permissions, LoginDelegate callback);
  // Puts `contentUrl` on the clipboard, says so, and opens the share page for it when one is set.
  // Title, description and photo are the page's to show; an empty one is left out.
  static void ShareLink(const std::string& contentUrl, const std::string& contentTitle,
                        const std::string& contentDescription, const std::string& photoUrl, ShareDelegate callback);
  // The page that takes the shared address appended to it, percent-encoded ("" for none).
  static void SetSharePage(const std::string& page);
  // The address ShareLink opens: "" while no share page is set.
  static std::string ShareAddress(const std::string& contentUrl, const std::string& contentTitle = "",
                                  const std::string& contentDescription = "", const std::string& photoUrl = "");

  // The folder of the activation log and the made-up user id; the device store's folder unless set.
  static void SetDataFolder(const std::string& folder);
  static std::string EventLogPath();

  // Hooks for tests.
  static void SetInitFails(bool fails);
  // The result the next shares report instead of what the handler gives (the page still opens).
  static void SetShareOutcome(std::optional<ShareResult> outcome);
  // The handler program (PATH lookup); xdg-open unless set.
  static void SetShareHandler(const std::string& program);
  // Answers the open log-in dialog as a tap on its button would; false when none is open.
  static bool AnswerLogIn(bool accept);
  static bool IsLogInShown();
  // A fresh run: not initialised, logged out, no hooks, the default folder and handler.
  static void Reset();
};

}  // namespace engine

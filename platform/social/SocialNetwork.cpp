#include "platform/social/SocialNetwork.h"

#include <chrono>
#include <ctime>
#include <deque>
#include <filesystem>
#include <fstream>
#include <random>

#include "platform/app/Engine.h"
#include "platform/core/Log.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Scene.h"
#include "platform/services/KeyValueStore.h"
#include "platform/services/OpenLink.h"
#include "platform/services/OpenUrl.h"
#include "platform/social/LoginDialog.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

struct State {
  bool initialized = false;
  bool initPending = false;
  bool initFails = false;
  SocialNetwork::HideDelegate onHide;
  std::optional<AccessToken> token;
  std::string folder;
  std::optional<ShareResult> shareOutcome;
  std::string handler = "xdg-open";
  std::string sharePage;
  // A log-in asked for while initialisation was still under way.
  bool loginWaiting = false;
  std::vector<std::string> waitingPermissions;
  SocialNetwork::LoginDelegate waitingCallback;
  // The open dialog.
  std::weak_ptr<GameObject> dialog;
  std::vector<std::string> dialogPermissions;
  SocialNetwork::LoginDelegate dialogCallback;
  // Bumped by Reset, so that completions queued before it do nothing.
  unsigned generation = 0;
};

State& S() {
  static State state;
  return state;
}

// Completions run on the game thread in the engine's queue, never inside the call that asks.
void Later(std::function<void()> job) {
  // The generation is taken when the job is queued and compared when it runs: a job queued at 3
  // does nothing once Reset has made it 4.
  const unsigned generation = S().generation;
  auto guarded = [generation, job = std::move(job)] {
    if (S().generation == generation) job();
  };
  // Without an engine there is no queue, so the job runs at once, inside the caller.
  if (Engine* engine = Engine::Current()) engine->Queue().Post(std::move(guarded));
  else guarded();
}

void Report(const SocialNetwork::LoginDelegate& callback, LoginResult result) {
  // Calling an empty std::function throws, so a missing callback ends here.
  if (callback) Later([callback, result] { callback(result); });
}

std::string Folder() {
  if (!S().folder.empty()) return S().folder;
  return fs::path(DefaultStorePath()).parent_path().string();
}

bool IsWebAddress(const std::string& address) {
  return address.rfind("http://", 0) == 0 || address.rfind("https://", 0) == 0;
}

std::string PercentEncoded(const std::string& text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  // As unsigned char a byte above 127 stays positive, so the shift below gives an index from 0 to
  // 15. A space (0x20) becomes "%20", and "é" in UTF-8 becomes "%C3%A9".
  for (unsigned char c : text) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
        c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

bool IsUserId(const std::string& text) {
  if (text.size() < 15 || text.size() > 20) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// A number of 16 digits made on this device, the same from run to run; it stands for nobody.
std::string LocalUserId() {
  const fs::path file = fs::path(Folder()) / "social-user";
  {
    std::ifstream in(file);
    std::string id;
    // A missing file or a first line that is not 15 to 20 digits falls through to a new id, which
    // overwrites the file.
    if (in && std::getline(in, id) && IsUserId(id)) return id;
  }
  std::random_device source;
  std::uniform_int_distribution<int> digit(0, 9);
  // The remainder keeps the first digit from 1 to 9, so the id has no leading zero; a drawn 9
  // gives 1.
  std::string id(1, static_cast<char>('1' + digit(source) % 9));
  while (id.size() < 16) id += static_cast<char>('0' + digit(source));
  // A failure here needs no report of its own: the file then cannot be opened, and that is logged
  // below.
  std::error_code ignored;
  fs::create_directories(file.parent_path(), ignored);
  std::ofstream out(file, std::ios::trunc);
  out << id << '\n';
  if (!out) Log::Error("Social network: the user id could not be kept");
  return id;
}

std::string UtcNow() {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

void ShowDialog(std::vector<std::string> permissions, SocialNetwork::LoginDelegate callback) {
  Scene* scene = Scene::Current();
  if (!scene) return Report(callback, {false, "There is no scene to show the log-in on"});
  // One dialog at a time: the refusal goes to the new caller, and the open dialog keeps its own
  // permissions and callback.
  if (Exists(S().dialog.lock())) return Report(callback, {false, "A log-in is already under way"});
  S().dialog = LoginDialog::Create(*scene, permissions);
  // Moved only now, since Create above still had to read them.
  S().dialogPermissions = std::move(permissions);
  S().dialogCallback = std::move(callback);
  // AnswerLogIn sends the matching true when the dialog closes.
  if (S().onHide) S().onHide(false);
}

}  // namespace

bool SocialNetwork::IsInitialized() { return S().initialized; }

void SocialNetwork::Init(InitDelegate onInitComplete, HideDelegate onGameShown) {
  S().onHide = std::move(onGameShown);
  if (S().initialized) {
    if (onInitComplete) Later(onInitComplete);
    return;
  }
  S().initPending = true;
  Later([onInitComplete = std::move(onInitComplete)] {
    State& s = S();
    s.initPending = false;
    s.initialized = !s.initFails;
    if (s.loginWaiting) {
      s.loginWaiting = false;
      auto callback = std::move(s.waitingCallback);
      if (s.initialized) ShowDialog(std::move(s.waitingPermissions), std::move(callback));
      else Report(callback, {false, "The social network is not initialised"});
    }
    if (onInitComplete) onInitComplete();
  });
}

void SocialNetwork::ActivateApp() {
  if (!S().initialized) {
    Log::Error("Social network: an activation before initialisation is not recorded");
    return;
  }
  const fs::path file = EventLogPath();
  std::deque<std::string> lines;
  {
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
      lines.push_back(line);
      if (lines.size() >= kEventLogLines) lines.pop_front();
    }
  }
  lines.push_back(UtcNow() + " activate_app");
  std::error_code ignored;
  fs::create_directories(file.parent_path(), ignored);
  // Written beside and moved over the log, so that a crash never leaves half of it.
  const fs::path fresh = file.string() + ".new";
  {
    std::ofstream out(fresh, std::ios::trunc);
    for (const auto& line : lines) out << line << '\n';
    // A full disk shows only once the buffer is written: closed first, checked then.
    out.close();
    if (!out) {
      Log::Error("Social network: the activation could not be written; the log is kept as it was");
      fs::remove(fresh, ignored);
      return;
    }
  }
  std::error_code error;
  fs::rename(fresh, file, error);
  if (error) Log::Error("Social network: the activation could not be written");
}

bool SocialNetwork::IsLoggedIn() { return S().token.has_value(); }

std::optional<AccessToken> SocialNetwork::CurrentAccessToken() { return S().token; }

void SocialNetwork::LogInWithReadPermissions(const std::vector<std::string>& permissions, LoginDelegate callback) {
  State& s = S();
  if (s.initPending) {
    // Only one log-in can wait; a second is refused and the first keeps its place.
    if (s.loginWaiting) return Report(callback, {false, "A log-in is already under way"});
    s.loginWaiting = true;
    s.waitingPermissions = permissions;
    s.waitingCallback = std::move(callback);
    return;
  }
  if (!s.initialized) return Report(callback, {false, "The social network is not initialised"});
  ShowDialog(permissions, std::move(callback));
}

bool SocialNetwork::AnswerLogIn(bool accept) {
  State& s = S();
  auto dialog = s.dialog.lock();
  if (!Exists(dialog)) return false;
  dialog->SetActive(false);
  Destroy(dialog);
  // Forgotten before the delegates run, so that a callback may ask for another log-in at once.
  s.dialog.reset();
  // Set before the callback, which can then already read the token. Declining leaves a token from
  // an earlier log-in in place.
  if (accept) s.token = AccessToken{LocalUserId(), s.dialogPermissions};
  auto callback = std::move(s.dialogCallback);
  // A moved-from std::function has an unspecified value, so it is emptied explicitly.
  s.dialogCallback = nullptr;
  if (s.onHide) s.onHide(true);
  // Called directly and not through Later: it has run by the time AnswerLogIn returns.
  if (callback) callback(LoginResult{!accept, ""});
  return true;
}

bool SocialNetwork::IsLogInShown() { return Exists(S().dialog.lock()); }

std::string SocialNetwork::ShareAddress(const std::string& contentUrl, const std::string& contentTitle,
                                        const std::string& contentDescription, const std::string& photoUrl) {
  if (S().sharePage.empty()) return "";
  std::string address = S().sharePage + PercentEncoded(contentUrl);
  if (!contentTitle.empty()) address += "&title=" + PercentEncoded(contentTitle);
  if (!contentDescription.empty()) address += "&description=" + PercentEncoded(contentDescription);
  if (!photoUrl.empty()) address += "&picture=" + PercentEncoded(photoUrl);
  return address;
}

void SocialNetwork::ShareLink(const std::string& contentUrl, const std::string& contentTitle,
                              const std::string& contentDescription, const std::string& photoUrl,
                              ShareDelegate callback) {
  ShareResult result;
  if (!S().initialized) {
    result.error = "The social network is not initialised";
  } else if (!IsWebAddress(contentUrl)) {
    result.error = "Only web addresses can be shared";
  } else {
    // The link on the clipboard is shared whatever the page does: what the person then posts
    // stays with them.
    ShowLinkCopied(contentUrl, "The game's address is on the clipboard, ready to paste:");
    const std::string page = ShareAddress(contentUrl, contentTitle, contentDescription, photoUrl);
    if (!page.empty() && !OpenUrl(page, S().handler)) Log::Info("Social network: the share page could not be opened");
    if (S().shareOutcome) result = *S().shareOutcome;
  }
  if (callback) Later([callback = std::move(callback), result] { callback(result); });
}

void SocialNetwork::SetSharePage(const std::string& page) { S().sharePage = page; }

void SocialNetwork::SetDataFolder(const std::string& folder) { S().folder = folder; }

std::string SocialNetwork::EventLogPath() { return (fs::path(Folder()) / "social-events.log").string(); }

void SocialNetwork::SetInitFails(bool fails) { S().initFails = fails; }

void SocialNetwork::SetShareOutcome(std::optional<ShareResult> outcome) { S().shareOutcome = std::move(outcome); }

void SocialNetwork::SetShareHandler(const std::string& program) { S().handler = program; }

void SocialNetwork::Reset() {
  if (auto dialog = S().dialog.lock(); Exists(dialog)) Destroy(dialog);
  // Worked out before the state is replaced, because State{} starts at 0 again and could match
  // jobs still in the queue.
  const unsigned generation = S().generation + 1;
  S() = State{};
  S().generation = generation;
}

}  // namespace engine

#include "platform/services/OpenLink.h"

#include <atomic>
#include <memory>

#include "platform/core/Log.h"
#include "platform/scene/Scene.h"
#include "platform/services/Clipboard.h"
#include "platform/services/OpenUrl.h"
#include "platform/ui/Dialog.h"

namespace engine {
namespace {

constexpr const char* kName = "LinkCopiedDialog";
constexpr const char* kNoBrowser = "No browser opened this address. Paste it into one:";

// Waits, frame by frame, for the handler's exit, and shows the dialog if it failed.
class HandlerWatch : public Behaviour<HandlerWatch> {
 public:
  std::string address;
  std::shared_ptr<HandlerExit> exit;

  void Update() override {
    if (!exit->done) return;
    if (exit->status != 0) {
      Log::Info("OpenUrl: the handler gave up on '" + address + "' (exit status " + std::to_string(exit->status.load()) +
                ")");
      ShowLinkCopied(address, kNoBrowser);
    }
    Destroy(gameObject()->shared_from_this());
  }
};

}  // namespace

GameObjectPtr ShowLinkCopied(const std::string& address, const std::string& why) {
  Clipboard::SetText(address);
  Scene* scene = Scene::Current();
  if (!scene) return nullptr;
  // One at a time: a second link replaces the first.
  if (GameObject* open = scene->FindPath(kName)) Destroy(open);
  return Dialog::Create(*scene, kName, "Link copied", {why, address}, {{"Close", "OK", [] {
                          if (Scene* now = Scene::Current())
                            if (GameObject* open = now->FindPath(kName)) Destroy(open);
                        }}});
}

void OpenLink(const std::string& address, const std::string& program) {
  auto exit = std::make_shared<HandlerExit>();
  if (!OpenUrl(address, program, exit)) {
    ShowLinkCopied(address, kNoBrowser);
    return;
  }
  Scene* scene = Scene::Current();
  if (!scene) return;
  auto watch = scene->CreateObject("LinkHandlerWatch")->AddComponent<HandlerWatch>();
  watch->address = address;
  watch->exit = std::move(exit);
}

}  // namespace engine

#include "menus/StoreRecoveryDialog.h"

#include "board/Game.h"
#include "board/GameColors.h"
#include "platform/core/Log.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/GameObject.h"
#include "platform/services/KeyValueStore.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "progress/SavedProgress.h"
#include "progress/Settings.h"

REGISTER_COMPONENT(StoreRecoveryDialog);

namespace {

std::string Counted(int32_t n, const char* one, const char* many) { return std::to_string(n) + " " + (n == 1 ? one : many); }

void SetText(engine::GameObject* root, const char* path, const std::string& text) {
  engine::GameObject* object = root->FindChild(path);
  auto* label = object ? object->GetComponent<engine::Text>() : nullptr;
  if (!label) {
    engine::Log::Error(std::string("StoreRecoveryDialog: no Text at \"") + path + "\"");
    return;
  }
  label->text = text;
}

}  // namespace

std::string StoreRecoveryDialog::Title(bool recordLoaded) {
  return recordLoaded ? "Progress recovered" : "Save file damaged";
}

std::string StoreRecoveryDialog::Body(const engine::StoreRecovery& news, bool recordLoaded,
                                      const SavedProgress& progress) {
  std::string body;
  if (recordLoaded) {
    int32_t won = 0;
    for (const auto& [level, game] : progress.mainGames)
      if (game && game->Finished()) ++won;
    body = "The save file was damaged. Your progress was read from it: " + Counted(won, "level", "levels") +
           " won, " + Counted(progress.stars, "star", "stars") + ", " +
           Counted(progress.crystals, "crystal", "crystals") + ".";
  } else {
    body = "The save file was damaged and your progress could not be read from it, so a new game begins.";
  }
  return body + "\n\nThe old file is kept as\n" + news.keptAs;
}

void StoreRecoveryDialog::Start() {
  const auto& news = Settings::GetStoreRecovery();
  if (!news) {
    gameObject()->SetActive(false);
    return;
  }
  const bool loaded = Settings::RecordWasLoaded();
  SetText(gameObject(), "Dialog/Title", Title(loaded));
  SetText(gameObject(), "Dialog/Body", Body(*news, loaded, Settings::GetProgress()));
  // The card takes the bars' colour of the theme, as the menu's own bars do.
  if (engine::GameObject* card = gameObject()->FindChild("Dialog"))
    if (auto* image = card->GetComponent<engine::Image>())
      image->color = Settings::isDark() ? Settings::GetColors().darkBlueDark : Settings::GetColors().darkBlue;
  gameObject()->SetActive(true);
}

bool StoreRecoveryDialog::HandleMessage(const std::string& method, const engine::MessageArgument&) {
  if (method != "CloseStoreRecovery") return false;
  Settings::ForgetStoreRecovery();
  gameObject()->SetActive(false);
  return true;
}

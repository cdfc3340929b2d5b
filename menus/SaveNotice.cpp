#include "menus/SaveNotice.h"

#include "board/GameColors.h"
#include "menus/ButtonActions.h"
#include "platform/ui/RectTransform.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/FieldReader.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Routine.h"
#include "platform/services/KeyValueStore.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "progress/Settings.h"

REGISTER_COMPONENT(SaveNotice);

using engine::StoreFault;

std::string SaveNotice::Message(StoreFault fault) {
  switch (fault) {
    case StoreFault::Full: return "Progress can't be saved: the disk is full";
    case StoreFault::ReadOnly: return "Progress can't be saved: the save folder is read-only";
    case StoreFault::Disk: return "Progress can't be saved: the disk reports an error";
    case StoreFault::Locked: return "Progress can't be saved: another program holds the save file";
    case StoreFault::Damaged: return "Progress can't be saved: the save file is damaged";
    case StoreFault::Other: break;
  }
  return "Progress can't be saved";
}

namespace {
const engine::Vector2 kPlayOffsetMin{48, 264}, kPlayOffsetMax{-48, 360};
}

void SaveNotice::Start() {
  if (auto* rect = gameObject()->GetComponent<engine::RectTransform>())
    inMenus = Placement{rect->anchorMin, rect->anchorMax, rect->offsetMin, rect->offsetMax};
  Show();
}

void SaveNotice::LateUpdate() {
  const bool playing = ButtonActions::gameArea && ButtonActions::gameArea->activeInHierarchy();
  if (placedForPlay == playing) return;
  placedForPlay = playing;
  auto* rect = gameObject()->GetComponent<engine::RectTransform>();
  if (!rect) return;
  const Placement place = playing ? Placement{{0, 0}, {1, 0}, kPlayOffsetMin, kPlayOffsetMax} : inMenus;
  rect->anchorMin = place.anchorMin;
  rect->anchorMax = place.anchorMax;
  rect->offsetMin = place.offsetMin;
  rect->offsetMax = place.offsetMax;
}

void SaveNotice::Awake() {
  Settings::SetSaveProblemChanged([this] { Show(); });
}

void SaveNotice::OnDestroy() { Settings::SetSaveProblemChanged(nullptr); }

void SaveNotice::Show() {
  const auto problem = Settings::GetSaveProblem();
  if (gameObject()->ChildCount() > 0) {
    engine::GameObject* pill = gameObject()->GetChild(0);
    pill->SetActive(problem.has_value());
    if (problem) {
      if (auto* label = pill->GetComponentInChildren<engine::Text>(true)) label->text = Message(*problem);
      if (auto* image = pill->GetComponent<engine::Image>())
        image->color = Settings::isDark() ? Settings::GetColors().darkBlueDark : Settings::GetColors().darkBlue;
    }
  }
  // The routine ends by itself once a save lands; Show runs inside it then, so it never stops it.
  if (problem && !retrying) {
    retrying = true;
    StartRoutine("RetrySave", Retry());
  }
}

engine::Routine SaveNotice::Retry() {
  // Game time: a paused game (time scale 0) makes no progress that waits to be saved.
  while (Settings::GetSaveProblem()) {
    co_await engine::WaitForSeconds{retrySeconds};
    Settings::RetrySave();
  }
  retrying = false;
}

void SaveNotice::ReadFields(engine::FieldReader& fields) { fields.Read("retrySeconds", retrySeconds); }

#pragma once
// The menu controller: the application's start-up, the panel switches, the two extra-mode
// starts and the menu's small displays (star and crystal counters, name, avatar).
#include <string>
#include <vector>

#include "board/GameTypes.h"
#include "platform/scene/Component.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/MessageArgument.h"
#include "platform/scene/Routine.h"

class AdsScript;
class SkinShop;
namespace engine {
class Button;
class Image;
class InputField;
class Text;
}  // namespace engine

class ButtonActions : public engine::Behaviour<ButtonActions> {
 public:
  // Shared by the whole menu, found by name at start-up.
  static engine::GameObjectPtr gameArea;
  static engine::GameObjectPtr storePanel;
  static engine::GameObjectPtr mainPanel;
  static engine::GameObjectPtr ratingPanel;
  static engine::GameObjectPtr settingsPanel;
  static engine::GameObjectPtr userInfoPanel;
  static engine::GameObjectPtr simpleInfoPanel;
  static engine::GameObjectPtr dailyGiftsPanel;
  static engine::GameObjectPtr pausePanel;
  static engine::GameObjectPtr gameTypePanel;
  // The panels shown one at a time over the main menu.
  static std::vector<engine::GameObjectPtr> panels;
  static engine::GameObjectPtr ratingContentTable;
  static engine::Text* starsText;
  static engine::Text* crystalsText;
  // Today's gift can be claimed: the start-up then opens the gift panel.
  static bool activeGift;

  engine::Button* main_IconButton = nullptr;
  engine::Button* main_RatingButton = nullptr;
  engine::Button* userInfo_SaveButton = nullptr;
  engine::Button* gametype_ClasicButton = nullptr;
  engine::Button* gametype_SurviveButton = nullptr;
  engine::GameObject* userNameLabel = nullptr;
  engine::InputField* inputName = nullptr;
  engine::Image* userLogo = nullptr;
  std::string levelButton = "Prefabs/LevelButton";
  std::string avatarButton = "Prefabs/AvatarButton";
  SkinShop* skinShop = nullptr;
  AdsScript* adsScript = nullptr;

  // The parent of the leaderboard rows.
  static const engine::GameObjectPtr& RatingContentTable() { return ratingContentTable; }

  // Loads the progress, hooks the counters to its saves and starts advertising.
  void Awake() override;
  // Finds the panels, wires the buttons, fits the walls, builds the avatar strip and the level
  // grid, opens the gift panel or closes every panel, and saves.
  void Start() override;
  // The shared fields must not outlive the scene they were found in.
  void OnDestroy() override;

  // Leaves only `skipped` open among the panels (none when null) and closes the pause panel.
  void DiactivatePanels(engine::GameObject* skipped);
  // The panel of that name; "PausePanel" is found though it is not switchable; any other
  // name gives the active object "BallGame" (null when it is not active).
  static engine::GameObjectPtr GetPanel(const std::string& panelName);
  // Shows the menu root and hides the play area.
  static void GoHome();
  // Writes the crystal and star counts into the menu's counters.
  static void UpdateStarsAndCrystalsCount();
  static void isActiveGift(bool value);
  // A new game of `Classic` or `Survive`, played at once.
  static void StartExtraMode(GameTypes mode);
  // The play area in place of the menus, as a game starts in it.
  static void ShowPlayArea();

  // Flips the stored theme and paints the menu in it.
  void ChangeStyle();
  // Paints the main menu and the switchable panels in the stored theme, then saves; the info
  // panel and the play area move to the end of `panels`.
  void SetMainStyle();
  // Opens the privacy policy with the platform's handler for web addresses.
  void OpenPPLink();
  // Opens or closes the info panel; opening shows the last gift date.
  void ShownHideSimpleInfo();
  // Puts the stored name into the name editor.
  void SetNametoInputF();
  // Shows on "RecordValue" the record that `type` names ("mainGames", "h100", "clasic",
  // "survive", "gravity", "forever"; the star count for any other key).
  void SetRecordToLabel(const std::string& type);
  // The value `SetRecordToLabel` shows for a category key.
  static int32_t RecordValue(const std::string& type);
  // Rebuilds the leaderboard table for a category ("mainGame", "stars", "clasic", "survive",
  // "gravity", "forever", "h100"); started by name, so that the first to finish stops the rest.
  engine::Routine RatingCorutine(std::string type);
  // Starts the rebuild under the routine's name.
  void ShowRating(const std::string& type);
  // Takes the edited name without its leading blanks; an empty or one-blank text is ignored.
  void SaveName();

  // "GoHome", "SetNametoInputF", "ShownHideSimpleInfo", "ChangeStyle", "OpenPPLink" and
  // "SetRecordToLabel" with its category key, from controls in the scene.
  bool HandleMessage(const std::string& method, const engine::MessageArgument& argument) override;
  void ReadFields(engine::FieldReader& fields) override;

 private:
  // The bars, bodies and background of the stored theme.
  void Paint();
};

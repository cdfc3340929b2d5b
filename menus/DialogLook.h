#pragma once
// The game's look for the dialogs the engine draws itself (the social log-in sheet, "Link
// copied"): the card, type and buttons of the menu's own info dialog, the same in both themes.
void UseGameDialogLook();

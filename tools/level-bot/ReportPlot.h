#pragma once
// The level set's curve as a picture: turns to win (bars, against the turns each board allows)
// above, the total block health at the start below, by level number.
#include <string>
#include <vector>

#include "tools/level-bot/AimingBot.h"

namespace bot {

// Writes a PNG; throws when it cannot.
void WritePlot(const std::vector<LevelReport>& reports, const std::string& path);

}  // namespace bot

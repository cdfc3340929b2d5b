#pragma once
// The number that a leaderboard category takes from a player's record.
#include <cstdint>
#include <string_view>

class SavedProgress;

// "clasic", "survive", "gravity", "forever" and "h100" take the best score of that mode (0
// while the record holds no game of it), `openedLevelsKey` the number of opened levels, and
// any other key the stars. The ranking and the comparer name the opened levels differently
// ("mainGame" and "mainGames"), so each passes its own.
int32_t CategoryValue(const SavedProgress& record, std::string_view type, std::string_view openedLevelsKey);

#pragma once
// A bot that plays a main level as a player with a steady hand would: before every volley it
// tries launch angles evenly across what a finger in the aim zone can reach, plays each of them
// out on a copy of the board, and fires the one that leaves the least health on the board
// (among equals, the one whose lowest block stands highest). The copy is a forked copy of the
// bot's own process, so it is the board to the last bit and the physics is deterministic: the
// volley the bot fires plays out exactly as it did on the copy.
#include <string>
#include <vector>

#include "bench/PlayField.h"

namespace bot {

struct Options {
  int angles = 64;    // launch angles tried before each volley
  int jobs = 1;       // copies played out at once
  int balls = 0;      // the player's balls; 0: what a player has on reaching the level
  int maxTurns = 60;  // a guard against a game that never ends
};

struct LevelReport {
  int level = 0;
  int balls = 0;         // the player's ball count at the start
  int blocks = 0;        // blocks at the start
  long startHealth = 0;  // their total health
  int turnsAllowed = 0;  // volleys before the lowest row would reach the bottom edge
  bool won = false;
  int turns = 0;
  int score = 0;
  int stars = 0;
  double seconds = 0;             // of play: every frame from the first release to the end
  int mispredicted = 0;           // volleys that did not leave the health their copy left
  std::vector<long> healthAfter;  // the board's total health after each volley
};

// Balls a player has on reaching `level`: the first run's count, plus one for every extra-ball
// item of the levels before it.
int BallsOnReaching(const std::vector<play::ShippedLevel>& levels, int level, int firstRunBalls);

// Volleys the board allows: the lowest filled row reaches the bottom edge (row 15) after that
// many advances; an empty level allows none.
int TurnsAllowed(const std::string& levelText);

// Plays the level from a first-run record. Throws when the level cannot be started.
LevelReport PlayLevel(const std::vector<play::ShippedLevel>& levels, int level, const Options& options);

// One line per level, tab-separated, as levels-report reads it; the header names the columns.
std::string ReportHeader();
std::string ReportLine(const LevelReport& report);
// The report of a line written by ReportLine; false when it is not one.
bool ParseReportLine(const std::string& line, LevelReport& report);

}  // namespace bot

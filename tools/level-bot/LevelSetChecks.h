#pragma once
// What the level set must show when the bot has played it, and the report of it in Markdown.
#include <string>
#include <vector>

#include "bench/PlayField.h"
#include "tools/level-bot/AimingBot.h"

namespace bot {

struct Check {
  std::string what;   // the rule
  std::string found;  // what the reports show
  bool pass = false;
};

struct SetChecks {
  std::vector<Check> checks;
  bool AllPass() const;
};

// Spearman's rank correlation (ties take their mean rank); 0 when either side is constant.
double Spearman(const std::vector<double>& x, const std::vector<double>& y);

// The levels' texts and the bot's reports (by level number, one per level played).
SetChecks CheckLevelSet(const std::vector<play::ShippedLevel>& levels, const std::vector<LevelReport>& reports);

std::string MarkdownReport(const std::vector<LevelReport>& reports, const SetChecks& checks, int angles);
std::string ChecksSummary(const SetChecks& checks);

}  // namespace bot

/*
 * Turns the levels' texts and the bot's reports into a list of pass-or-fail rules, then formats
 * that list as Markdown or plain lines. CheckLevelSet gathers the levels that break a rule and
 * stores the verdict beside the evidence; Ranks and Spearman serve its two rules about rising
 * curves. MarkdownReport and ChecksSummary judge nothing themselves, so the checks must be
 * computed first and handed to them. No state outlives a call.
 */
#include "tools/level-bot/LevelSetChecks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <numeric>

#include "board/LevelText.h"

namespace bot {
namespace {

// Levels whose turns rise along the set; the correlation the set must reach.
constexpr double kMinSpearman = 0.8;
// Every level before this one is won within kEarlyTurns.
constexpr int kEarlyLevels = 10;
// The check's wording spells out this 6 and the 10 above as plain text, so a changed value needs
// its sentence changed too.
constexpr int kEarlyTurns = 6;
// The first levels teach aiming, each in less than this many seconds of play.
constexpr int kTeachingLevels = 5;
// The limit itself is too slow: a game of exactly 60 seconds is listed.
constexpr double kTeachingSeconds = 60;
// Every block kind and item appears by this level.
constexpr int kAllKindsBy = 15;
// Each character is looked up among the first characters of the levels' filled cells.
constexpr const char* kKinds = "stThbld";
// A breather after every stretch of this many levels: lighter than the hardest of them.
constexpr int kStretch = 10;

// Sorts indices instead of values, so each rank can be written back to its value's own place. A
// run of equal values i..j shares the mean of its 1-based positions: {5, 3, 5} gives {2.5, 1,
// 2.5}.
std::vector<double> Ranks(const std::vector<double>& v) {
  std::vector<size_t> order(v.size());
  std::iota(order.begin(), order.end(), 0);
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return v[a] < v[b]; });
  std::vector<double> ranks(v.size());
  for (size_t i = 0; i < order.size();) {
    size_t j = i;
    while (j + 1 < order.size() && v[order[j + 1]] == v[order[i]]) ++j;
    for (size_t k = i; k <= j; ++k) ranks[order[k]] = (static_cast<double>(i + j) / 2) + 1;
    i = j + 1;
  }
  return ranks;
}

std::string Levels(const std::vector<int>& levels) {
  std::string s;
  for (int l : levels) s += (s.empty() ? "" : ", ") + std::to_string(l);
  return s.empty() ? "none" : s;
}

// For display; the checks compare the unrounded number, so a correlation of 0.7996 is shown as
// 0.800 and still fails.
std::string Fixed(double value, int digits) {
  char text[32];
  std::snprintf(text, sizeof text, "%.*f", digits, value);
  return text;
}

}  // namespace

// Also true for an empty list, so it says something about a set only once CheckLevelSet has filled
// it.
bool SetChecks::AllPass() const {
  return std::all_of(checks.begin(), checks.end(), [](const Check& c) { return c.pass; });
}

double Spearman(const std::vector<double>& x, const std::vector<double>& y) {
  if (x.size() != y.size() || x.size() < 2) return 0;
  const std::vector<double> rx = Ranks(x), ry = Ranks(y);
  // Sharing mean ranks among ties leaves the sum of the ranks unchanged, so their mean is (n + 1)
  // / 2 with or without ties.
  const double mean = (static_cast<double>(x.size()) + 1) / 2;
  double sxy = 0, sxx = 0, syy = 0;
  for (size_t i = 0; i < x.size(); ++i) {
    sxy += (rx[i] - mean) * (ry[i] - mean);
    sxx += (rx[i] - mean) * (rx[i] - mean);
    syy += (ry[i] - mean) * (ry[i] - mean);
  }
  return sxx == 0 || syy == 0 ? 0 : sxy / std::sqrt(sxx * syy);
}

// Every rule pushes its Check whether it passes or not, so the list has the same rules in the same
// order for any input.
SetChecks CheckLevelSet(const std::vector<play::ShippedLevel>& levels, const std::vector<LevelReport>& reports) {
  SetChecks set;
  std::map<int, const LevelReport*> byLevel;
  // The map points into `reports` and copies nothing; if a level number came twice, the later
  // report would stand for it.
  for (const auto& r : reports) byLevel[r.level] = &r;

  std::vector<int> unplayed, lost, overBudget, mispredicted;
  // The chain puts a level in at most one of the first three lists, so a lost level is not also
  // called over budget. Misprediction is tested apart, because it can happen in a won or a lost
  // game.
  for (const auto& l : levels) {
    auto it = byLevel.find(l.level);
    if (it == byLevel.end())
      unplayed.push_back(l.level);
    else if (!it->second->won)
      lost.push_back(l.level);
    else if (it->second->turns > it->second->turnsAllowed)
      overBudget.push_back(l.level);
    if (it != byLevel.end() && it->second->mispredicted > 0) mispredicted.push_back(l.level);
  }
  set.checks.push_back({"every level is played", "not played: " + Levels(unplayed), unplayed.empty()});
  set.checks.push_back({"every level is won by the bot with the balls a player has on reaching it", "lost: " + Levels(lost),
                        lost.empty()});
  set.checks.push_back({"every win within the turns its board allows", "over: " + Levels(overBudget), overBudget.empty()});
  set.checks.push_back({"every volley fired left the health it left on its copy of the board",
                        "otherwise in: " + Levels(mispredicted), mispredicted.empty()});

  // The curves are built from the reports, so an unplayed level is absent from them and a lost one
  // counts with the turns it lasted.
  std::vector<double> number, turns, health;
  for (const auto& r : reports) {
    number.push_back(r.level);
    turns.push_back(r.turns);
    health.push_back(static_cast<double>(r.startHealth));
  }
  // Fewer than two reports give a correlation of 0, which fails both rules.
  const double turnsRho = Spearman(number, turns), healthRho = Spearman(number, health);
  set.checks.push_back({"turns to win rise with the level number (Spearman at least 0.8)", Fixed(turnsRho, 3),
                        turnsRho >= kMinSpearman});
  set.checks.push_back({"total block health rises with the level number (Spearman at least 0.8)", Fixed(healthRho, 3),
                        healthRho >= kMinSpearman});

  int earlyMost = 0;
  std::vector<int> slowTeachers;
  for (const auto& r : reports) {
    // Lost games count here too, with the turns they lasted; without any early report the most
    // stays 0 and the rule passes.
    if (r.level < kEarlyLevels) earlyMost = std::max(earlyMost, r.turns);
    if (r.level <= kTeachingLevels && r.seconds >= kTeachingSeconds) slowTeachers.push_back(r.level);
  }
  set.checks.push_back({"no level before 10 needs more than 6 turns", "most: " + std::to_string(earlyMost),
                        earlyMost <= kEarlyTurns});
  set.checks.push_back({"levels 1 to 5 are won in under a minute of play", "slower: " + Levels(slowTeachers),
                        slowTeachers.empty()});

  std::map<char, int> firstSeen;
  std::map<std::string, int> seenText;
  std::vector<int> repeats;
  for (const auto& l : levels) {
    // A filled cell's first character is its kind. emplace leaves an existing entry alone, so a
    // kind keeps the first level that showed it, in the order of `levels`.
    for (auto row : LevelText::Split(l.text, '\n'))
      for (auto cell : LevelText::Split(row, ';'))
        if (LevelText::IsFilled(cell)) firstSeen.emplace(cell.front(), l.level);
    // emplace reports false when the text is already there, so of two equal levels 3 and 7, in
    // that order, only 7 is listed.
    if (!seenText.emplace(l.text, l.level).second) repeats.push_back(l.level);
  }
  std::string kinds;
  bool allKinds = true;
  for (const char* k = kKinds; *k; ++k) {
    auto it = firstSeen.find(*k);
    // The std::string around the separator matters: adding a char to a bare literal would move the
    // pointer instead of appending.
    kinds += std::string(kinds.empty() ? "" : ", ") + *k + " " + (it == firstSeen.end() ? "never" : std::to_string(it->second));
    allKinds &= it != firstSeen.end() && it->second <= kAllKindsBy;
  }
  set.checks.push_back({"every block kind and item appears by level 15", "first seen: " + kinds, allKinds});
  set.checks.push_back({"every level differs from the others", "repeats: " + Levels(repeats), repeats.empty()});

  // The last level of each full stretch is lighter than the hardest before it in the stretch.
  std::vector<int> breathers, missing;
  // A stretch counts only when the level after it was played too, so the end of the set needs no
  // breather: with 30 levels, 10 and 20 are judged and 30 is not. The loop stops at the first
  // stretch end that lacks either report.
  for (int end = kStretch; byLevel.count(end) && byLevel.count(end + 1); end += kStretch) {
    int hardest = 0;
    // For end = 10 this covers levels 1 to 9. The count test keeps operator[] from inserting a
    // null pointer for an unplayed level. A tie with the hardest is not lighter, so it goes to
    // `missing`.
    for (int l = end - kStretch + 1; l < end; ++l)
      if (byLevel.count(l)) hardest = std::max(hardest, byLevel[l]->turns);
    (byLevel[end]->turns < hardest ? breathers : missing).push_back(end);
  }
  set.checks.push_back({"a breather after every stretch of ten: level 10k needs fewer turns than the hardest of the nine before it",
                        "breathers: " + Levels(breathers) + "; not lighter: " + Levels(missing), missing.empty()});
  return set;
}

std::string MarkdownReport(const std::vector<LevelReport>& reports, const SetChecks& checks, int angles) {
  std::string md = "# The levels as the aiming bot plays them\n\n";
  md += "Each level is played from a first-run record with the balls a player has on reaching it; before every volley the bot tries " +
        std::to_string(angles) + " launch angles across the aim zone on a copy of the board and fires the one that leaves the least health.\n\n";
  md += "| Check | Found | |\n|---|---|---|\n";
  // The texts go into the cells unescaped, so a rule's wording must not contain a vertical bar.
  for (const auto& c : checks.checks) md += "| " + c.what + " | " + c.found + " | " + (c.pass ? "pass" : "**FAIL**") + " |\n";
  // The leading newline leaves a blank line, which ends the checks table; without it these rows
  // would continue that table.
  md += "\n| Level | Balls | Blocks | Health | Turns allowed | Result | Turns | Score | Stars | Seconds |\n";
  md += "|---:|---:|---:|---:|---:|---|---:|---:|---:|---:|\n";
  for (const auto& r : reports)
    md += "| " + std::to_string(r.level) + " | " + std::to_string(r.balls) + " | " + std::to_string(r.blocks) + " | " +
          std::to_string(r.startHealth) + " | " + std::to_string(r.turnsAllowed) + " | " + (r.won ? "won" : "**lost**") +
          " | " + std::to_string(r.turns) + " | " + std::to_string(r.score) + " | " + std::to_string(r.stars) + " | " +
          Fixed(r.seconds, 1) + " |\n";
  return md;
}

std::string ChecksSummary(const SetChecks& checks) {
  std::string s;
  // Both verdicts are padded to six characters so that the rules line up.
  for (const auto& c : checks.checks) s += std::string(c.pass ? "pass  " : "FAIL  ") + c.what + ": " + c.found + "\n";
  return s;
}

}  // namespace bot

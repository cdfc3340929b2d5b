#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/platform/ServicesTempFolder.h"
#include "tools/level-bot/AimingBot.h"
#include "tools/level-bot/LevelSetChecks.h"

namespace {

// The bot's program on shipped levels, its lines and exit status.
struct BotRun {
  std::vector<std::string> lines;
  int status = -1;
};
BotRun RunBot(const std::string& arguments) {
  BotRun run;
  const std::string command = std::string(LEVEL_BOT_PROGRAM) + " " + arguments;
  FILE* out = popen(command.c_str(), "r");
  if (!out) return run;
  char line[4096];
  while (std::fgets(line, sizeof line, out)) {
    std::string text = line;
    if (!text.empty() && text.back() == '\n') text.pop_back();
    run.lines.push_back(text);
  }
  run.status = pclose(out);
  return run;
}

// A rule change that leaves the first levels unwinnable shows here first.
TEST(LevelBotTest, WinsTheFirstTwoLevelsWithTheFirstRunsBalls) {
  const BotRun run = RunBot("1 2");
  ASSERT_EQ(run.status, 0) << "the bot lost a level or failed";
  ASSERT_EQ(run.lines.size(), 2u);
  for (size_t i = 0; i < run.lines.size(); ++i) {
    SCOPED_TRACE(run.lines[i]);
    bot::LevelReport r;
    ASSERT_TRUE(bot::ParseReportLine(run.lines[i], r));
    EXPECT_EQ(r.level, static_cast<int>(i) + 1);
    EXPECT_TRUE(r.won);
    EXPECT_GE(r.turns, 1);
    EXPECT_LE(r.turns, r.turnsAllowed);
    EXPECT_EQ(r.healthAfter.back(), 0) << "a won board is empty";
    EXPECT_GT(r.score, 0);
    EXPECT_GE(r.stars, 1);
    EXPECT_GT(r.seconds, 0);
    EXPECT_EQ(r.mispredicted, 0);
  }
  bot::LevelReport first;
  ASSERT_TRUE(bot::ParseReportLine(run.lines[0], first));
  EXPECT_EQ(first.balls, 20) << "level 1 is played with a first run's balls";
}

// The bot's premise: the volley it fires leaves exactly what it left on its copy of the board.
TEST(LevelBotTest, EveryVolleyFiredPlaysOutAsItDidOnItsCopy) {
  engine_test::TempFolder folder;
  const std::string draft = folder / "draft.txt";
  std::ofstream(draft) << "s12;;;;;;;;;;s12";  // two corners, five balls: a few volleys
  const BotRun run = RunBot("3 --balls 5 --text " + draft);
  ASSERT_EQ(run.status, 0);
  ASSERT_EQ(run.lines.size(), 1u);
  bot::LevelReport r;
  ASSERT_TRUE(bot::ParseReportLine(run.lines[0], r)) << run.lines[0];
  EXPECT_GE(r.turns, 2) << run.lines[0];
  EXPECT_EQ(r.mispredicted, 0) << run.lines[0];
  EXPECT_EQ(r.healthAfter.back(), 0);
}

TEST(LevelBotTest, APlayerReachesALevelWithOneBallMoreForEveryExtraBallItemBeforeIt) {
  const std::vector<play::ShippedLevel> levels = {
      {1, "b;s1\nb", 0}, {2, "s2;;b", 0}, {3, "snull;bnull;s1\n;x;5", 0}, {4, "b;b", 0}};
  const std::vector<std::pair<int, int>> cases = {{1, 20}, {2, 22}, {3, 23}, {4, 23}, {5, 25}};
  for (const auto& [level, balls] : cases) EXPECT_EQ(bot::BallsOnReaching(levels, level, 20), balls) << "level " << level;
}

TEST(LevelBotTest, TheBoardAllowsAVolleyForEveryRowItsLowestBlockIsAboveTheEdge) {
  const std::vector<std::pair<std::string, int>> cases = {
      {"s1", 15},           {"\n\ns1", 13},          {"s1\n\n\n;t4", 12}, {"h3\nb\nl", 15},
      {"b;d;l", 0},         {"", 0},                 {"\n\nT9;snull", 13}, {std::string(14, '\n') + "s1", 1},
  };
  for (const auto& [text, turns] : cases) EXPECT_EQ(bot::TurnsAllowed(text), turns) << "\"" << text << "\"";
}

TEST(LevelBotTest, ReportLinesReadBackAndBrokenOnesAreRefused) {
  bot::LevelReport r;
  r.level = 7, r.balls = 23, r.blocks = 9, r.startHealth = 140, r.turnsAllowed = 9, r.won = true, r.turns = 3;
  r.score = 5120, r.stars = 2, r.seconds = 31.5, r.mispredicted = 1, r.healthAfter = {90, 12, 0};
  bot::LevelReport back;
  ASSERT_TRUE(bot::ParseReportLine(bot::ReportLine(r), back));
  EXPECT_EQ(bot::ReportLine(back), bot::ReportLine(r));
  for (const std::string broken : {"", "7\t23\t9", "7\t23\t9\t140\t9\tmaybe\t3\t5120\t2\t31.5\t0\t90,12,0",
                                   "7\t23\t9\t140\t9\twon\t3\t5120\t2\t31.5\t0\t90,12",
                                   "7\t23\t9\t140\t9\twon\t3\t5120\t2\t31.5\t0\t90,,0",
                                   "7\t23\t9\t140\t9\twon\t3\t5120\t2\t31.5\t90,12,0"})
    EXPECT_FALSE(bot::ParseReportLine(broken, back)) << "\"" << broken << "\"";
}

TEST(LevelSetChecksTest, SpearmanRanksTiesByTheirMeanRank) {
  struct Case {
    std::vector<double> x, y;
    double rho;
  };
  const std::vector<Case> cases = {
      {{1, 2, 3, 4}, {10, 20, 25, 90}, 1.0},
      {{1, 2, 3, 4}, {4, 3, 2, 1}, -1.0},
      {{1, 2, 3, 4}, {1, 1, 2, 2}, 0.894427},  // ranks 1.5 1.5 3.5 3.5
      {{1, 2, 3}, {5, 5, 5}, 0.0},             // nothing to rank
      {{1, 2, 3, 4, 5}, {2, 1, 4, 3, 5}, 0.8},
  };
  for (const auto& c : cases) EXPECT_NEAR(bot::Spearman(c.x, c.y), c.rho, 1e-6);
}

// Twenty levels whose every kind appears early, turns and health rising, level 10 and 20 light.
class LevelSetFixture : public ::testing::Test {
 protected:
  LevelSetFixture() {
    const char* kinds[] = {"s1", "t1", "T1", "h1", "b", "l", "d"};
    for (int n = 1; n <= 20; ++n) {
      std::string text = "s" + std::to_string(n) + ";" + kinds[n % 7];
      levels.push_back({n, text, 2});
      bot::LevelReport r;
      r.level = n, r.balls = 20, r.won = true, r.turnsAllowed = 15, r.startHealth = 10 * n;
      r.turns = n % 10 == 0 ? 1 + n / 10 : 1 + n / 4;
      r.seconds = 20;
      reports.push_back(r);
    }
  }
  // The rules this set fails.
  std::vector<std::string> Failing() const {
    std::vector<std::string> failing;
    for (const auto& c : bot::CheckLevelSet(levels, reports).checks)
      if (!c.pass) failing.push_back(c.what);
    return failing;
  }
  static bool Mentions(const std::vector<std::string>& rules, const std::string& fragment) {
    for (const auto& r : rules)
      if (r.find(fragment) != std::string::npos) return true;
    return false;
  }
  std::vector<play::ShippedLevel> levels;
  std::vector<bot::LevelReport> reports;
};

TEST_F(LevelSetFixture, ASetThatKeepsEveryRulePasses) { EXPECT_EQ(Failing(), std::vector<std::string>{}); }

TEST_F(LevelSetFixture, EachBrokenRuleIsReportedAlone) {
  struct Case {
    const char* name;
    void (*breakIt)(std::vector<play::ShippedLevel>&, std::vector<bot::LevelReport>&);
    const char* rule;
  };
  const Case cases[] = {
      {"a lost level", [](auto&, auto& r) { r[11].won = false; }, "won by the bot"},
      {"a win past the board's turns", [](auto&, auto& r) { r[11].turnsAllowed = r[11].turns - 1; }, "turns its board allows"},
      {"a volley unlike its copy's", [](auto&, auto& r) { r[6].mispredicted = 1; }, "its copy"},
      {"a level not played", [](auto&, auto& r) { r.erase(r.begin() + 5); }, "is played"},
      {"an early level of 7 turns", [](auto&, auto& r) { r[8].turns = 7; }, "before 10"},
      {"a slow first lesson", [](auto&, auto& r) { r[2].seconds = 61; }, "under a minute"},
      {"no line item until 19", [](auto& l, auto&) { l[4].text = "s5;;s1", l[11].text = "s12;;s1"; }, "by level 15"},
      {"two equal levels", [](auto& l, auto&) { l[17].text = l[16].text; }, "differs"},
      {"no breather at 10", [](auto&, auto& r) { r[9].turns = 5; }, "breather"},
      {"turns falling along the set",
       [](auto&, auto& r) {
         for (auto& x : r) x.turns = x.level < 10 ? 6 : 1 + (x.level % 2);
       },
       "turns to win rise"},
      {"health falling along the set",
       [](auto&, auto& r) {
         for (auto& x : r) x.startHealth = 1000 - x.level;
       },
       "health rises"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto l = levels;
    auto r = reports;
    c.breakIt(l, r);
    std::swap(levels, l);
    std::swap(reports, r);
    const auto failing = Failing();
    std::swap(levels, l);
    std::swap(reports, r);
    EXPECT_TRUE(Mentions(failing, c.rule)) << "expected the rule about \"" << c.rule << "\" to fail";
    EXPECT_EQ(failing.size(), 1u) << (failing.empty() ? "" : failing.front());
  }
}

}  // namespace

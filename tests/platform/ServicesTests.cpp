#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/Log.h"
#include "platform/services/DeviceId.h"
#include "platform/services/Json.h"
#include "platform/services/KeyValueStore.h"
#include "platform/services/OpenUrl.h"
#include "tests/platform/ServicesTempFolder.h"
#include "tests/support/ScopedEnv.h"

namespace engine {
namespace {

using engine_test::ScopedEnv;
using engine_test::TempFolder;
namespace fs = std::filesystem;

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteText(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// ---- JSON

TEST(Json, KeepsKeyOrder) {
  const std::string text = R"({"name":"x","stars":3,"balls":20,"mainGames":{"keyData":[2,1],"valueData":[]}})";
  const auto parsed = ParseJson(text, nullptr);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->dump(), text);

  Json built;
  built["z"] = 1;
  built["a"] = true;
  built["m"] = "";
  EXPECT_EQ(built.dump(), R"({"z":1,"a":true,"m":""})");
}

TEST(Json, BadTextGivesNothingAndTheParsersMessage) {
  const std::string texts[] = {"", "   ", "{", R"({"a":})", "[1,2", "{} trailing", "{'a':1}",
                               "\"\xff\"", std::string("{\"a\":1}\0", 8)};
  for (const auto& text : texts) {
    SCOPED_TRACE(text);
    std::string error;
    EXPECT_EQ(ParseJson(text, &error), std::nullopt);
    EXPECT_NE(error.find("parse error"), std::string::npos) << error;
    EXPECT_EQ(ParseJson(text, nullptr), std::nullopt);
  }
}

TEST(Json, ScalarsAndWhiteSpaceParse) {
  std::string error = "untouched";
  EXPECT_EQ(ParseJson(" 3 ", &error), Json(3));
  EXPECT_EQ(ParseJson("\"ключ\"", &error), Json("ключ"));
  EXPECT_EQ(ParseJson("null", &error), Json(nullptr));
  EXPECT_EQ(error, "untouched");
}

std::string Nest(int levels, const std::string& open, const std::string& leaf, const std::string& close) {
  std::string text;
  for (int i = 0; i < levels; ++i) text += open;
  text += leaf;
  for (int i = 0; i < levels; ++i) text += close;
  return text;
}

TEST(Json, NestingPastTheLimitIsRefusedWithItsDepthNamed) {
  const struct {
    const char* label;
    std::string text;
    int maxDepth;
    bool parses;
  } cases[] = {
      {"lists at the limit", Nest(kMaxJsonDepth, "[", "", "]"), kMaxJsonDepth, true},
      {"lists one past it", Nest(kMaxJsonDepth + 1, "[", "", "]"), kMaxJsonDepth, false},
      {"objects at the limit", Nest(kMaxJsonDepth, R"({"a":)", "1", "}"), kMaxJsonDepth, true},
      {"objects one past it", Nest(kMaxJsonDepth + 1, R"({"a":)", "1", "}"), kMaxJsonDepth, false},
      {"objects and lists at the limit", Nest(kMaxJsonDepth / 2, R"({"a":[)", "", "]}"), kMaxJsonDepth, true},
      {"objects and lists one past it", Nest(kMaxJsonDepth / 2, R"({"a":[)", "[]", "]}"), kMaxJsonDepth, false},
      // Far deeper than a stack holds frames, and never closed: refused as it opens.
      {"a million open lists", std::string(1000000, '['), kMaxJsonDepth, false},
      {"brackets inside a text do not nest", "[\"" + std::string(1000, '[') + "\"]", kMaxJsonDepth, true},
      {"a smaller limit", Nest(3, "[", "", "]"), 2, false},
      {"within a smaller limit", Nest(2, "[", "", "]"), 2, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::string error;
    const auto parsed = ParseJson(c.text, &error, c.maxDepth);
    EXPECT_EQ(parsed.has_value(), c.parses) << error;
    if (!c.parses) {
      EXPECT_NE(error.find("nested deeper than " + std::to_string(c.maxDepth) + " levels"), std::string::npos) << error;
    }
  }
}

TEST(Json, NamesTheFirstMemberThatComesTwiceInOneObject) {
  const struct {
    const char* text;
    std::optional<std::string> repeated;
  } cases[] = {
      {R"({"a":1,"b":2})", std::nullopt},
      {R"({"a":1,"b":2,"a":3})", "a"},
      {R"({"x":{"a":1,"b":2,"b":3},"a":4})", "b"},
      // Equal names in different objects are not repeats, however the objects nest.
      {R"({"a":{"a":{"a":1}},"b":[{"a":1},{"a":2}]})", std::nullopt},
      // The outer object's names are still known after an inner one closes.
      {R"({"b":1,"c":{"b":2,"d":[{"b":3}]},"c":5})", "c"},
      {R"([{"a":1},{"a":2,"a":3}])", "a"},
      // The empty name is a name like any other.
      {R"({"":1,"b":2,"":3})", ""},
      {R"({"":1})", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::optional<std::string> repeated = "stale";
    std::string error;
    const auto parsed = ParseJson(c.text, &error, kMaxJsonDepth, &repeated);
    ASSERT_TRUE(parsed) << error;
    EXPECT_EQ(repeated, c.repeated);
  }
  std::optional<std::string> repeated;
  EXPECT_EQ(ParseJson(R"({"a":1,"a":2})", nullptr, kMaxJsonDepth, &repeated), Json::parse(R"({"a":2})"))
      << "the later value is kept";
  EXPECT_EQ(ParseJson(R"({"a":1,"a":2)", nullptr, kMaxJsonDepth, &repeated), std::nullopt);
  EXPECT_EQ(repeated, std::nullopt) << "bad text names no member";
}

// ---- Opening an address

// A stand-in handler: each run leaves a file "run.<pid>" with its argument count and then
// one argument per line (addresses with line breaks are refused before this).
class OpenUrlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Log::Clear();
    script = folder / "fake-open";
    WriteText(script,
              "#!/bin/sh\n"
              "out=\"" + folder.Path().string() + "/run.$$\"\n"
              "printf '%s\\n' \"$#\" \"$@\" > \"$out.tmp\" && mv \"$out.tmp\" \"$out\"\n");
    chmod(script.c_str(), 0755);
  }

  std::vector<fs::path> Runs() const {
    std::vector<fs::path> runs;
    for (const auto& entry : fs::directory_iterator(folder.Path())) {
      const std::string name = entry.path().filename().string();
      if (name.rfind("run.", 0) == 0 && name.find(".tmp") == std::string::npos) runs.push_back(entry.path());
    }
    return runs;
  }

  // The handler runs on its own; give it time to finish.
  std::vector<fs::path> WaitForRuns(size_t count) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    auto runs = Runs();
    while (runs.size() < count && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      runs = Runs();
    }
    return runs;
  }

  TempFolder folder;
  std::string script;
};

TEST_F(OpenUrlTest, AddressArrivesAsOneArgumentAndRunsNothingElse) {
  const std::string pwned = folder / "pwned";
  const std::string addresses[] = {
      "https://x.org/a b;touch " + pwned,
      "http://x.org/?q=$(touch " + pwned + ")&r=`touch " + pwned + "`",
      "https://x.org/'\"quoted\"' | touch " + pwned + " && touch " + pwned,
      "https://x.org/--help -v",
      "HTTPS://X.ORG/upper",
  };
  for (const auto& address : addresses) {
    SCOPED_TRACE(address);
    for (const auto& old : Runs()) fs::remove(old);
    ASSERT_TRUE(OpenUrl(address, script));
    const auto runs = WaitForRuns(1);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(ReadText(runs[0]), "1\n" + address + "\n");
    EXPECT_FALSE(fs::exists(pwned));
  }
  EXPECT_FALSE(Log::HasErrors());
}

TEST_F(OpenUrlTest, RefusesWhatIsNotAWebAddress) {
  const std::string refused[] = {
      "",
      "x.org",
      "ftp://x.org/file",
      "file:///etc/passwd",
      "javascript:alert(1)",
      "mailto:someone@x.org",
      "http:/x.org",
      "https://",
      " https://x.org",
      "-https://x.org",
      "https://x.org/\nsecond line",
      std::string("https://x.org/\0hidden", 21),
  };
  for (const auto& address : refused) {
    SCOPED_TRACE(address);
    Log::Clear();
    EXPECT_FALSE(OpenUrl(address, script));
    EXPECT_TRUE(Log::Contains("refused", Log::Level::Error));
  }
  // A later accepted call shows the handler had not been started by any of the refused ones.
  ASSERT_TRUE(OpenUrl("https://x.org/last", script));
  const auto runs = WaitForRuns(1);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(ReadText(runs[0]), "1\nhttps://x.org/last\n");
}

TEST_F(OpenUrlTest, DefaultHandlerIsXdgOpenFromThePath) {
  fs::copy_file(script, folder / "xdg-open");
  const char* path = getenv("PATH");
  ScopedEnv env("PATH", folder.Path().string() + ":" + (path ? path : ""));
  ASSERT_TRUE(OpenUrl("https://x.org/page"));
  const auto runs = WaitForRuns(1);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(ReadText(runs[0]), "1\nhttps://x.org/page\n");
}

TEST_F(OpenUrlTest, AMissingHandlerIsLoggedAndFails) {
  EXPECT_FALSE(OpenUrl("https://x.org", folder / "no-such-program"));
  EXPECT_TRUE(Log::Contains("no-such-program", Log::Level::Info));
}

// ---- Device identifier

bool IsIdentifier(const std::string& id) {
  return id.size() == 32 &&
         std::all_of(id.begin(), id.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

std::vector<std::string> FileNames(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  return names;
}

TEST(DeviceId, StaysTheSameAcrossCalls) {
  Log::Clear();
  TempFolder folder;
  const std::string id = DeviceIdentifier(folder.Path().string());
  EXPECT_TRUE(IsIdentifier(id)) << id;
  EXPECT_EQ(DeviceIdentifier(folder.Path().string()), id);
  EXPECT_EQ(ReadText(folder / "device-id"), id);
  EXPECT_EQ(FileNames(folder.Path()), std::vector<std::string>{"device-id"}) << "no temporary file is left";
  EXPECT_FALSE(Log::HasErrors());
}

TEST(DeviceId, DifferentFoldersGetDifferentIds) {
  TempFolder folder;
  std::set<std::string> ids;
  for (int i = 0; i < 20; ++i) ids.insert(DeviceIdentifier(folder / std::to_string(i)));
  EXPECT_EQ(ids.size(), 20u);
}

TEST(DeviceId, CreatesAMissingFolder) {
  TempFolder folder;
  const std::string nested = folder / "a/b";
  const std::string id = DeviceIdentifier(nested);
  EXPECT_EQ(ReadText(fs::path(nested) / "device-id"), id);
}

TEST(DeviceId, ThreadsAskingAtOnceGetOneId) {
  TempFolder folder;
  std::vector<std::string> ids(8);
  std::vector<std::thread> threads;
  for (auto& id : ids) threads.emplace_back([&] { id = DeviceIdentifier(folder.Path().string()); });
  for (auto& t : threads) t.join();
  EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), 1u);
  EXPECT_EQ(ReadText(folder / "device-id"), ids[0]);
}

TEST(DeviceId, DamagedFileIsReplacedAndLogged) {
  const std::string damaged[] = {
      "",
      "0123456789abcdef0123456789abcde",    // 31
      "0123456789abcdef0123456789abcdef0",  // 33
      "0123456789ABCDEF0123456789ABCDEF",
      "0123456789abcdef0123456789abcdeg",
      "0123456789abcdef0123456789abcdef\n",
      std::string("0123456789abcdef\0" "123456789abcdef", 32),
  };
  for (const auto& text : damaged) {
    SCOPED_TRACE(text);
    Log::Clear();
    TempFolder folder;
    WriteText(folder / "device-id", text);
    const std::string id = DeviceIdentifier(folder.Path().string());
    EXPECT_TRUE(IsIdentifier(id)) << id;
    EXPECT_TRUE(Log::Contains("damaged", Log::Level::Error));
    EXPECT_EQ(ReadText(folder / "device-id"), id);
    Log::Clear();
    EXPECT_EQ(DeviceIdentifier(folder.Path().string()), id);
    EXPECT_FALSE(Log::HasErrors());
  }
}

TEST(DeviceId, UnwritablePlaceStillGivesAnIdForThisRun) {
  Log::Clear();
  TempFolder folder;
  fs::create_directory(folder / "device-id");
  EXPECT_TRUE(IsIdentifier(DeviceIdentifier(folder.Path().string())));
  EXPECT_TRUE(Log::HasErrors());
  EXPECT_TRUE(fs::is_directory(folder / "device-id"));
}

// ---- Default places

TEST(DefaultStorePath, IsInThePerUserDataFolder) {
  TempFolder folder;
  ScopedEnv data("XDG_DATA_HOME", folder.Path().string());
  const fs::path expected = folder.Path() / "BallGame" / "BallGame" / "device.sqlite";
  EXPECT_EQ(DefaultStorePath(), expected.string());
  EXPECT_TRUE(fs::is_directory(expected.parent_path()));
  EXPECT_EQ(DeviceIdentifier(), DeviceIdentifier(expected.parent_path().string()));
}

TEST(DefaultStorePath, FallsBackToTheSameFolderUnderHome) {
  TempFolder folder;
  WriteText(folder / "not-a-folder", "x");
  // SDL cannot make its folder inside a file, so it answers nothing.
  ScopedEnv data("XDG_DATA_HOME", folder / "not-a-folder");
  ScopedEnv home("HOME", folder.Path().string());
  EXPECT_EQ(DefaultStorePath(), (folder.Path() / ".local/share/BallGame/BallGame/device.sqlite").string());
}

}  // namespace
}  // namespace engine

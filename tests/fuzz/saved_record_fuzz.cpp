// The saved record read from a device store that the player can change. For any stored text:
// load, save, start again on the same file, load, save. Then
//   - both saves are the same text, and the second load finds nothing damaged in the first;
//   - a text that was kept aside as damaged is kept exactly as it was;
//   - a text that was not kept aside lost nothing: every field of the record that it holds, in
//     the form the record holds it, is in the first save as it was.
// The last check reads the text with its own description of the record's keys, not with the
// game's reader, so that a fault in the reader is not mirrored here.
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <unordered_set>
#include <vector>

#include <nlohmann/json.hpp>

#include "gameplay/TouchScript.h"
#include "platform/app/Engine.h"
#include "platform/app/HeadlessBackend.h"
#include "platform/core/Log.h"
#include "platform/core/Random.h"
#include "platform/scene/GameObject.h"
#include "platform/services/KeyValueStore.h"
#include "platform/ui/Image.h"
#include "progress/Settings.h"
#include "tests/fuzz/FuzzFolder.h"

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// Larger texts teach nothing new and slow every run down.
constexpr size_t kMaxInput = 64 * 1024;

[[noreturn]] void Fail(const std::string& what, const std::string& input) {
  std::fprintf(stderr, "saved_record_fuzz: %s\n  input (%zu bytes): %.400s\n", what.c_str(), input.size(),
               input.c_str());
  std::abort();
}

constexpr const char* kFolderPrefix = "saved-record-fuzz-";

// One scene and one store folder per process.
struct World {
  World() {
    engine::Log::SetEcho(false);
    engine::Random::InitState(1234);
    folder = fuzz::MakeProcessFolder(kFolderPrefix);
    path = (folder / "device.sqlite").string();
    auto icon = engine::GameObject::Create("IconButton");
    icon->AddComponent<engine::Image>();
    auto background = engine::GameObject::Create("Background");
    background->AddComponent<TouchScript>();
    objects = {icon, background};
  }

  // A new store file, as on a device where nothing was ever saved.
  std::shared_ptr<engine::KeyValueStore> FreshStore() {
    Settings::UseStore(nullptr);
    std::error_code ec;
    for (const char* suffix : {"", "-journal"}) fs::remove(path + suffix, ec);
    return std::make_shared<engine::KeyValueStore>(path);
  }

  engine::Engine engine{std::make_unique<engine::HeadlessBackend>(1080, 1920)};
  std::vector<engine::GameObjectPtr> objects;
  fs::path folder;
  std::string path;
};

World& TheWorld() {
  // Never destroyed: the scene's objects outlive every input. The folder goes at exit (the
  // facade's store, a static made after this, is closed by then).
  static World* world = [] {
    auto* w = new World();
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(TheWorld().folder, ec);
    });
    return w;
  }();
  return *world;
}

// The damaged copies in the store, in key order: "Save.damaged", "Save.damaged.2", ...
std::vector<std::string> DamagedCopies(const engine::KeyValueStore& store) {
  std::vector<std::string> copies;
  for (int n = 1;; ++n) {
    auto copy = store.GetString(n == 1 ? "Save.damaged" : "Save.damaged." + std::to_string(n));
    if (!copy) return copies;
    copies.push_back(std::move(*copy));
  }
}

std::string StartAndSave(const std::shared_ptr<engine::KeyValueStore>& store, const std::string& input) {
  Settings::UseStore(store);
  engine::Log::Clear();
  Settings::LoadProggress();
  Settings::SaveSettings();
  auto saved = store->GetString("Save");
  if (!saved) Fail("nothing was saved", input);
  return *saved;
}

// ---- The record's keys, as the save format has them.

enum class Kind { Int, Bool, Text, Game, Mode, LevelMap, SkinMap };
struct Key {
  const char* name;
  Kind kind;
};
const Key kRecordKeys[] = {
    {"name", Kind::Text}, {"userAvatarName", Kind::Text}, {"userBallName", Kind::Text}, {"stars", Kind::Int},
    {"crystals", Kind::Int}, {"jsonDate", Kind::Text}, {"giftDay", Kind::Int}, {"userKey", Kind::Int},
    {"mainGames", Kind::LevelMap}, {"ballSkins", Kind::SkinMap}, {"mainOpenedGamesCount", Kind::Int},
    {"survive", Kind::Game}, {"h100", Kind::Game}, {"gravity", Kind::Game}, {"forever", Kind::Game},
    {"clasic", Kind::Game}, {"isMute", Kind::Bool}, {"themeIsDark", Kind::Bool}, {"damageAllBooster", Kind::Int},
    {"addBallsBooster", Kind::Int}, {"deleteLineBooster", Kind::Int}, {"balls", Kind::Int},
};
const Key kGameKeys[] = {
    {"isOpen", Kind::Bool}, {"finished", Kind::Bool}, {"type", Kind::Mode},  {"level", Kind::Int},
    {"stars", Kind::Int},   {"fileText", Kind::Text}, {"record", Kind::Int}, {"maxPoint", Kind::Int},
};

bool IsInt32(const Json& v) {
  if (v.is_number_unsigned()) return v.get<uint64_t>() <= static_cast<uint64_t>(std::numeric_limits<int32_t>::max());
  if (!v.is_number_integer()) return false;
  const int64_t i = v.get<int64_t>();
  return i >= std::numeric_limits<int32_t>::min() && i <= std::numeric_limits<int32_t>::max();
}

std::string Lost(const Json& read, const Json& saved, Kind kind, const std::string& at);

std::string LostFromObject(const Json& read, const Json& saved, const Key* keys, size_t count, const std::string& at) {
  if (!read.is_object()) return at + " is not an object";
  if (!saved.is_object()) return at + " is not saved as an object";
  for (size_t k = 0; k < count; ++k) {
    const auto it = read.find(keys[k].name);
    if (it == read.end()) continue;
    const auto out = saved.find(keys[k].name);
    if (out == saved.end()) return at + keys[k].name + " is not saved";
    if (auto lost = Lost(*it, *out, keys[k].kind, at + keys[k].name); !lost.empty()) return lost;
  }
  return "";
}

std::string LostFromList(const Json& map, const Json& saved, const char* list, Kind kind, const std::string& at) {
  static const Json empty = Json::array();
  const auto it = map.find(list);
  const Json& read = it == map.end() ? empty : *it;
  const auto out = saved.find(list);
  const std::string path = at + "." + list;
  if (!read.is_array()) return path + " is not a list";
  if (out == saved.end() || !out->is_array()) return path + " is not saved as a list";
  if (read.size() != out->size())
    return path + " has " + std::to_string(read.size()) + " elements, saved " + std::to_string(out->size());
  for (size_t i = 0; i < read.size(); ++i)
    if (auto lost = Lost(read[i], (*out)[i], kind, path + "[" + std::to_string(i) + "]"); !lost.empty()) return lost;
  return "";
}

std::string Lost(const Json& read, const Json& saved, Kind kind, const std::string& at) {
  const auto differs = [&] { return at + ": " + read.dump() + " is saved as " + saved.dump(); };
  switch (kind) {
    case Kind::Int:
      return IsInt32(read) && IsInt32(saved) && read.get<int64_t>() == saved.get<int64_t>() ? "" : differs();
    case Kind::Mode:
      return IsInt32(read) && read.get<int64_t>() >= 0 && read.get<int64_t>() <= 4 && IsInt32(saved) &&
                     read.get<int64_t>() == saved.get<int64_t>()
                 ? ""
                 : differs();
    case Kind::Bool:
      return read.is_boolean() && saved.is_boolean() && read == saved ? "" : differs();
    case Kind::Text:
      return read.is_string() && saved.is_string() && read == saved ? "" : differs();
    case Kind::Game:
      return LostFromObject(read, saved, kGameKeys, std::size(kGameKeys), at + ".");
    case Kind::LevelMap:
    case Kind::SkinMap: {
      if (!read.is_object()) return at + " is not an object";
      if (!saved.is_object()) return at + " is not saved as an object";
      const bool levels = kind == Kind::LevelMap;
      if (auto lost = LostFromList(read, saved, "keyData", levels ? Kind::Int : Kind::Text, at); !lost.empty())
        return lost;
      return LostFromList(read, saved, "valueData", levels ? Kind::Game : Kind::Text, at);
    }
  }
  return at + ": unknown kind";
}

// Notes a member name that occurs twice in one object, which a parser keeps only once.
class RepeatWatch : public nlohmann::json_sax<Json> {
 public:
  bool repeated = false;
  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override {
    open.emplace_back();
    return true;
  }
  bool key(string_t& name) override {
    if (!open.back().insert(name).second) repeated = true;
    return true;
  }
  bool end_object() override {
    open.pop_back();
    return true;
  }
  bool start_array(std::size_t) override { return true; }
  bool end_array() override { return true; }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  std::vector<std::unordered_set<std::string>> open;
};

// Why a text that was not kept aside has lost something in `saved`, or empty when it lost nothing.
std::string LostWithoutACopy(const std::string& input, const std::string& saved) {
  if (input.find('\0') != std::string::npos) return "a text with a NUL byte was read as a record";
  // Depth is not bounded here: the game's reader refuses deep text, and only a text it took
  // gets this far (nesting up to its limit is cheap to walk).
  const Json read = Json::parse(input, nullptr, false);
  if (read.is_discarded()) return "a text that is not JSON was read as a record";
  if (!read.is_object()) return "a text that is not an object was read as a record";
  RepeatWatch watch;
  Json::sax_parse(input, &watch);
  if (watch.repeated) return "a text with a member that occurs twice was read as it was";
  const Json out = Json::parse(saved, nullptr, false);
  if (out.is_discarded()) return "the save is not JSON";
  return LostFromObject(read, out, kRecordKeys, std::size(kRecordKeys), "");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxInput) return -1;
  World& world = TheWorld();
  const std::string input(reinterpret_cast<const char*>(data), size);

  auto store = world.FreshStore();
  store->SetString("Save", input);
  const std::string firstSave = StartAndSave(store, input);
  const auto copies = DamagedCopies(*store);
  if (copies.size() > 1) Fail("one damaged text was kept " + std::to_string(copies.size()) + " times", input);
  if (copies.size() == 1 && copies[0] != input) Fail("the damaged copy is not the stored text", input);
  if (copies.empty())
    if (auto lost = LostWithoutACopy(input, firstSave); !lost.empty())
      Fail("lost without a damaged copy: " + lost + "\n  first save: " + firstSave.substr(0, 400), input);

  // Start again on the same file.
  store = std::make_shared<engine::KeyValueStore>(world.path);
  const std::string secondSave = StartAndSave(store, input);
  if (DamagedCopies(*store) != copies) Fail("the game's own save was read back as damaged", input);
  if (secondSave != firstSave) Fail("the save changed over a restart:\n  " + firstSave + "\n  " + secondSave, input);
  return 0;
}

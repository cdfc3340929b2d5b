// Scene and template files as a modder may leave them. The first byte chooses what the rest is:
// even, a scene document; odd, a template description, copied into the scene as the game copies
// one. Whatever the text, loading it either builds it, a couple of frames then run and the scene
// is drawn off screen (no crash, no Box2D assertion), or refuses it with std::runtime_error and
// leaves the scene as it was: no new roots, no components left registered, no bodies, the same
// physics settings. What either way leaves unreachable in memory is reported by LeakSanitizer.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <random>
#include <vector>
#include <memory>
#include <string>
#include <string_view>

#include <SDL.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "platform/app/Engine.h"
#include "platform/app/HeadlessBackend.h"
#include "platform/core/Log.h"
#include "platform/core/Random.h"
#include "platform/render/Renderer.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/SceneLoader.h"
#include "platform/services/KeyValueStore.h"
#include "progress/Settings.h"
#include "tests/support/SceneContract.h"

namespace {

using namespace engine;

// Larger files are no harder to read, only slower.
constexpr size_t kMaxInput = 64 * 1024;

constexpr const char* kFolderPrefix = "scene-fuzz-";

// A worker that crashed or was stopped (fork mode stops its workers that way) leaves its folder.
void RemoveFoldersOfGoneRuns(const std::filesystem::path& base) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(base, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(kFolderPrefix, 0) != 0) continue;
    const std::string digits = name.substr(std::strlen(kFolderPrefix));
    if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) continue;
    if (kill(static_cast<pid_t>(std::stol(digits)), 0) != 0 && errno == ESRCH) std::filesystem::remove_all(entry.path(), ec);
  }
}

// One engine for every input: building it costs far more than a small load.
struct Harness {
  std::filesystem::path folder;
  std::unique_ptr<Engine> engine;
  std::unique_ptr<engine_test::SceneContract> contract;
  // Drawing runs on scene data too (sizes of sprites and text): a small off-screen target.
  SDL_Surface* surface = nullptr;
  SDL_Renderer* sdl = nullptr;
  std::unique_ptr<Renderer> renderer;

  Harness() {
    Log::SetEcho(false);
    // Components of the menu save the player's record: never into the player's own store.
    const auto base = std::filesystem::temp_directory_path();
    RemoveFoldersOfGoneRuns(base);
    folder = base / (kFolderPrefix + std::to_string(::getpid()));
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    std::filesystem::create_directories(folder);
    Settings::UseStore(std::make_shared<KeyValueStore>((folder / "device.sqlite").string()));
    engine = std::make_unique<Engine>(std::make_unique<HeadlessBackend>(1080, 1920));
    contract = std::make_unique<engine_test::SceneContract>(*engine);
    surface = SDL_CreateRGBSurfaceWithFormat(0, 180, 320, 32, SDL_PIXELFORMAT_RGBA32);
    sdl = surface ? SDL_CreateSoftwareRenderer(surface) : nullptr;
    if (!sdl) {
      std::fprintf(stderr, "scene fuzz: no off-screen renderer: %s\n", SDL_GetError());
      std::abort();
    }
    renderer = std::make_unique<Renderer>(sdl);
    contract->DrawWith([this](Scene& scene) { renderer->Draw(scene); });
  }
};

Harness& Get() {
  static Harness* harness = [] {
    auto* h = new Harness();  // lives to the end: the fuzzer exits without unwinding
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(Get().folder, ec);
    });
    return h;
  }();
  return *harness;
}

}  // namespace

// Byte flips rarely keep a JSON text valid. Half the mutations work on the parsed document
// instead: numbers at and past the engine's bounds, component types and field names the game
// knows, references to objects of the same file, includes, templates, deeper nesting.
namespace mutate {

using Json = nlohmann::ordered_json;
using Rng = std::minstd_rand;

const char* const kKeys[] = {
    "name", "tag", "active", "position", "scale", "rotation", "template", "include", "components", "children",
    "type", "enabled", "ref", "message", "argument", "physics", "metersPerUnit", "gravity", "objects",
    "additive", "adsScript", "aimGlow", "alignment", "anchor", "anchorMax", "anchorMin", "anchoredPosition",
    "angularDrag", "avatarButton", "backgroundColor", "ballCountLabel", "bodyType", "bold", "boosters",
    "bounciness", "bullet", "characterLimit", "characterSize", "classicPosition", "classicScale", "clip", "color",
    "contactLayers", "content", "controller", "count", "counts", "damping", "decelerationRate", "destroyWhenDone",
    "direction", "disabledColor", "earnedStars", "endColor", "endSize", "endWidth", "fillColor", "fixedRotation",
    "flipX", "flipY", "fontSize", "friction", "gametype_ClasicButton", "gametype_SurviveButton", "gravityScale",
    "handleColor", "horizontal", "inertia", "interactable", "isTrigger", "launchSound", "layer", "levelButton",
    "levelLabel", "lifetime", "linearDrag", "loop", "mass", "maxValue", "minValue", "mute", "nextButton",
    "normalColor", "offset", "offsetMax", "offsetMin", "onClick", "orthographicSize", "overlay", "padding", "pivot",
    "placeholder", "placeholderColor", "playOnAwake", "playOnStart", "points", "positionCount", "positions",
    "preserveAspect", "pressedColor", "publishingApp", "radius", "raycastTarget", "recall", "referenceResolution",
    "restartButton", "showHandle", "size", "sortingOrder", "speed", "spread", "sprite", "stars", "startColor",
    "startSize", "startWidth", "survivePosition", "surviveScale", "text", "textColor", "texture", "uvRect", "value",
    "vertical", "volume", "wholeNumbers", "wrap"};
const double kNumbers[] = {0, 1, -1, 2, 3, 0.5, 0.001, -0.001, 1e-30, 1e-45, 15, 16, 20, 21, 60, 100, 360, 1000,
                           1001, 1024, 1025, 10000, 100000, 1e6, -1e6, 1000001, 1e7, 3.4e38, 1e39, -1e39, 9e37,
                           1e300, 2147483647, 2147483648.0, -2147483649.0, 4294967296.0, 1e19};
const char* const kTexts[] = {"", "GameArea", "GameArea/Background", "BallGame", "IntegrationObject", "Main Camera",
                              "Prefabs/Ball", "Prefabs/Block", "Prefabs/Hexagon", "Prefabs/Particle System",
                              "Scenes/Menu", "Scenes/PlayField", "Scenes/Main", "dynamic", "kinematic", "static",
                              "center", "upper left", "#FF00FF", "#12345678", "Sound/pop", "Figures/particle",
                              "TakeDamage", "Block", "Ball", "MainCamera"};

template <class T, size_t N>
const T& Pick(Rng& rng, const T (&items)[N]) {
  return items[rng() % N];
}

void Collect(Json& node, std::vector<Json*>& out, int depth = 0) {
  out.push_back(&node);
  if (depth > 40 || out.size() > 4000) return;
  if (node.is_object())
    for (auto& [key, value] : node.items()) Collect(value, out, depth + 1);
  else if (node.is_array())
    for (auto& value : node) Collect(value, out, depth + 1);
}

void Names(const Json& node, const std::string& path, std::vector<std::string>& out, int depth = 0) {
  if (depth > 40 || out.size() > 200) return;
  if (node.is_object() && node.contains("name") && node["name"].is_string()) {
    const std::string here = path.empty() ? node["name"].get<std::string>() : path + "/" + node["name"].get<std::string>();
    out.push_back(here);
    if (node.contains("children") && node["children"].is_array())
      for (const auto& c : node["children"]) Names(c, here, out, depth + 1);
  }
}

Json Value(Rng& rng, const std::vector<std::string>& names) {
  switch (rng() % 8) {
    case 0: return Pick(rng, kNumbers);
    case 1: return Json::array({Pick(rng, kNumbers), Pick(rng, kNumbers)});
    case 2: return Json::array({Pick(rng, kNumbers), Pick(rng, kNumbers), Pick(rng, kNumbers), Pick(rng, kNumbers)});
    case 3: return Pick(rng, kTexts);
    case 4: return rng() % 2 == 0;
    case 5: return names.empty() ? Json(nullptr) : Json{{"ref", names[rng() % names.size()]}};
    case 6: return static_cast<int64_t>(rng() % 2000) - 1000;
    default: return Json::array({Pick(rng, kNumbers)});
  }
}

void Once(Json& document, Rng& rng) {
  std::vector<Json*> nodes;
  Collect(document, nodes);
  std::vector<std::string> names;
  if (document.contains("objects") && document["objects"].is_array())
    for (const auto& o : document["objects"]) Names(o, "", names);
  else
    Names(document, "", names);
  Json& node = *nodes[rng() % nodes.size()];
  switch (rng() % 10) {
    case 0:  // a number at or past a bound
      node = Pick(rng, kNumbers);
      break;
    case 1:  // a field the components know, with a value of any shape
      if (node.is_object()) node[Pick(rng, kKeys)] = Value(rng, names);
      break;
    case 2: {  // a component of another type, or one more
      static const std::vector<std::string> types = engine::ComponentRegistry::Names();
      if (types.empty()) break;
      Json component = {{"type", types[rng() % types.size()]}};
      if (node.is_object() && node.contains("type")) node["type"] = component["type"];
      else if (node.is_object()) node["components"].push_back(component);
      break;
    }
    case 3:  // nested one level deeper
      node = Json{{"name", "Wrap"}, {"children", Json::array({node})}};
      break;
    case 4:  // a copy of another part of the file
      if (Json copy = *nodes[rng() % nodes.size()]; node.is_array()) node.push_back(std::move(copy));
      else if (node.is_object()) node["children"].push_back(std::move(copy));
      break;
    case 5:  // an element less
      if (node.is_array() && !node.empty()) node.erase(rng() % node.size());
      else if (node.is_object() && !node.empty()) node.erase(std::next(node.begin(), static_cast<long>(rng() % node.size())));
      break;
    case 6:  // an object from another file
      if (node.is_object()) node[rng() % 2 ? "template" : "include"] = Pick(rng, kTexts);
      break;
    case 7:  // a text or a reference
      node = Value(rng, names);
      break;
    case 8:  // the value of a field swapped for another field's
      if (node.is_object() && node.size() >= 2) {
        auto a = std::next(node.begin(), static_cast<long>(rng() % node.size()));
        auto b = std::next(node.begin(), static_cast<long>(rng() % node.size()));
        std::swap(a.value(), b.value());
      }
      break;
    default:  // a number nudged
      if (node.is_number()) node = node.get<double>() * (rng() % 2 ? 10.0 : -1.0) + (rng() % 3);
      break;
  }
}

}  // namespace mutate

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize, unsigned int seed) {
  mutate::Rng rng(seed);
  if (size >= 2 && rng() % 2 == 0) {
    try {
      mutate::Json document = SceneLoader::Parse(std::string_view(reinterpret_cast<char*>(data) + 1, size - 1), "seed");
      for (unsigned n = 1 + rng() % 3; n > 0; --n) mutate::Once(document, rng);
      const std::string text = document.dump();
      if (text.size() + 1 <= maxSize) {
        std::memcpy(data + 1, text.data(), text.size());
        return text.size() + 1;
      }
    } catch (const std::exception&) {
      // Not JSON (yet): the byte-level mutations below may make it so.
    }
  }
  return LLVMFuzzerMutate(data, size, maxSize);
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  Get();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > kMaxInput) return -1;
  Harness& h = Get();
  Log::Clear();
  Random::InitState(1234);
  const auto mode = data[0] % 2 == 0 ? engine_test::SceneContract::Mode::Scene : engine_test::SceneContract::Mode::Template;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  const auto outcome = h.contract->Check(mode, text);
  // SCENE_FUZZ_VERBOSE=1 tells, for each input replayed, whether it loaded and why not.
  static const bool verbose = std::getenv("SCENE_FUZZ_VERBOSE") != nullptr;
  if (verbose) std::fprintf(stderr, "%s\n", outcome.loaded ? "loaded" : ("refused: " + outcome.error).c_str());
  if (!outcome.broken.empty()) {
    std::fprintf(stderr, "scene contract broken (%s): %s\n--- input (%zu bytes) ---\n%.*s\n---\n",
                 mode == engine_test::SceneContract::Mode::Scene ? "scene" : "template", outcome.broken.c_str(),
                 text.size(), static_cast<int>(std::min<size_t>(text.size(), 4000)), text.data());
    std::abort();
  }
  return 0;
}

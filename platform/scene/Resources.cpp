#include "platform/scene/Resources.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include "platform/core/Log.h"
#include "platform/scene/SceneLoader.h"

namespace engine {
namespace fs = std::filesystem;
namespace {
fs::path& RootPath() {
  // The environment is read once, on first use; after that only SetRoot changes the root.
  static fs::path root = [] {
    if (const char* env = std::getenv("BALLGAME_CONTENT")) return fs::path(env);
    return fs::path(CONTENT_DIR);
  }();
  return root;
}

std::map<std::string, GameObjectPtr, std::less<>>& TemplateCache() {
  static std::map<std::string, GameObjectPtr, std::less<>> cache;
  return cache;
}

// Judges the text alone: "a/../b" is refused although it stays inside, while "a..b" passes because
// whole parts are compared.
bool SafeRelative(std::string_view path) {
  if (path.empty() || path.front() == '/' || path.find('\\') != std::string_view::npos) return false;
  for (const auto& part : fs::path(path))
    if (part == "..") return false;
  return true;
}
}  // namespace

namespace {
// Starts at 1 because ResourceCache starts at 0, so its first Load takes up the current root.
unsigned rootGeneration = 1;
}

void Resources::SetRoot(fs::path root) {
  RootPath() = std::move(root);
  ++rootGeneration;
  ClearCache();
}

unsigned Resources::RootGeneration() { return rootGeneration; }

const fs::path& Resources::Root() { return RootPath(); }

std::optional<fs::path> Resources::Locate(std::string_view path, std::initializer_list<std::string_view> extensions) {
  if (!SafeRelative(path)) {
    Log::Error("Resource path refused: \"" + std::string(path) + "\"");
    return std::nullopt;
  }
  for (auto ext : extensions) {
    // Appended, not replaced, so a dot in the name survives: "v1.2" becomes "v1.2.txt".
    fs::path file = Root() / (std::string(path) + std::string(ext));
    std::error_code ec;
    if (fs::is_regular_file(file, ec)) return file;
  }
  return std::nullopt;
}

std::vector<std::string> Resources::List(std::string_view folder, std::initializer_list<std::string_view> extensions) {
  // The set sorts and merges: a.png and a.jpg give one "a". A folder that cannot be opened gives
  // an empty list.
  std::set<std::string> names;
  if (!folder.empty() && !SafeRelative(folder)) return {};
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(Root() / std::string(folder), ec)) {
    if (!entry.is_regular_file()) continue;
    auto ext = entry.path().extension().string();
    if (std::find(extensions.begin(), extensions.end(), ext) != extensions.end())
      names.insert(entry.path().stem().string());
  }
  return {names.begin(), names.end()};
}

std::optional<std::string> Resources::ReadFile(const fs::path& file) {
  std::error_code unknown;
  const auto size = fs::file_size(file, unknown);
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  // One read of the size the file has, then whatever lies beyond (a file that grew meanwhile,
  // or one whose size cannot be told).
  std::string text(unknown ? 0 : static_cast<size_t>(size), '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<size_t>(in.gcount()));
  std::ostringstream rest;
  rest << in.rdbuf();
  text += rest.str();
  return text;
}

std::optional<std::string> Resources::LoadText(std::string_view path) {
  auto file = Locate(path, {".txt"});
  auto text = file ? ReadFile(*file) : std::nullopt;
  if (!text) Log::Error("Text resource not found: \"" + std::string(path) + "\"");
  return text;
}

std::vector<Resources::NamedText> Resources::LoadAllTexts(std::string_view folder) {
  std::vector<NamedText> out;
  for (const auto& name : List(folder, {".txt"})) {
    std::string path = std::string(folder) + (folder.empty() || folder.back() == '/' ? "" : "/") + name;
    if (auto text = LoadText(path)) out.push_back({name, std::move(*text)});
  }
  return out;
}

GameObjectPtr Resources::LoadTemplate(std::string_view path) {
  auto& cache = TemplateCache();
  if (auto it = cache.find(path); it != cache.end()) return it->second;
  auto file = Locate(path, {".json"});
  if (!file) {
    Log::Error("Template not found: \"" + std::string(path) + "\"");
    return nullptr;
  }
  // A template built from itself, directly or through others, would never finish; a long chain
  // of templates each built from the next would exhaust the stack.
  static std::set<std::string, std::less<>> building;
  constexpr size_t kMaxTemplateChain = 16;
  // The set holds the builds now under way, one inside another: with 16 there, the next is
  // refused.
  if (building.size() >= kMaxTemplateChain) {
    Log::Error("Template \"" + std::string(path) + "\" is built from templates more than " +
               std::to_string(kMaxTemplateChain) + " deep");
    return nullptr;
  }
  if (!building.insert(std::string(path)).second) {
    Log::Error("Template \"" + std::string(path) + "\" is built from itself");
    return nullptr;
  }
  // Removes the entry on every way out, exceptions included; otherwise the next load would be
  // reported as built from itself. It is made only after the insert succeeds, so a refused inner
  // load leaves the outer entry alone.
  struct Done {
    std::string path;
    ~Done() { building.erase(path); }
  } done{std::string(path)};
  try {
    const std::string origin(path);
    GameObjectPtr prototype =
        SceneLoader::BuildTemplate(SceneLoader::Parse(SceneLoader::ReadFile(*file, origin), origin), origin);
    // Only a finished template is kept, so a broken one is read and logged again on the next call.
    cache.emplace(std::string(path), prototype);
    return prototype;
  } catch (const std::exception& e) {
    Log::Error("Template \"" + std::string(path) + "\" is broken: " + e.what());
    return nullptr;
  }
}

void Resources::ClearCache() { TemplateCache().clear(); }

}  // namespace engine

#include "platform/scene/SceneLoader.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <tuple>
#include <vector>
#include <optional>
#include <stdexcept>

#include "platform/physics/Physics2D.h"

#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/FieldReader.h"
#include "platform/scene/Resources.h"

namespace engine {
namespace {
using Json = nlohmann::ordered_json;
using Resolver = std::function<GameObject*(const std::string&)>;

// Nested includes deeper than this are taken for a file that includes itself.
constexpr int kMaxIncludeDepth = 8;

std::string Where(const GameObject* parent) { return parent ? parent->Path() + ": " : std::string(); }

std::string SceneOrigin(const std::filesystem::path& file) { return "scene file " + file.string(); }
std::string IncludeOrigin(const std::string& path) { return "included file \"" + path + "\""; }

// Files parsed ahead of their loading, each taken once by the load that asks for it.
struct ParsedAhead {
  std::mutex mutex;
  std::map<std::string, std::shared_future<Json>> files;
  std::thread worker;
  ~ParsedAhead() {
    if (worker.joinable()) worker.join();
  }

  // The parsed file, waited for, or nothing when it was not parsed ahead.
  std::optional<Json> Take(const std::filesystem::path& file) {
    std::shared_future<Json> parsed;
    {
      const std::lock_guard<std::mutex> lock(mutex);
      auto it = files.find(file.string());
      if (it == files.end()) return std::nullopt;
      parsed = std::move(it->second);
      files.erase(it);
    }
    return parsed.get();  // rethrows what parsing threw
  }
};
ParsedAhead& Ahead() {
  static ParsedAhead ahead;
  return ahead;
}

// The files a description includes, anywhere in it, located.
void IncludedFiles(const Json& d, std::vector<std::pair<std::filesystem::path, std::string>>& out) {
  if (d.is_array()) {
    for (const auto& item : d) IncludedFiles(item, out);
  } else if (d.is_object()) {
    if (auto it = d.find("include"); it != d.end() && it->is_string())
      if (auto file = Resources::Locate(it->get<std::string>(), {".json"})) out.emplace_back(*file, it->get<std::string>());
    for (const auto& [key, value] : d.items()) IncludedFiles(value, out);
  }
}

// A file's document: parsed ahead, or read and parsed now.
Json ParsedFile(const std::filesystem::path& file, const std::string& origin) {
  if (auto parsed = Ahead().Take(file)) return std::move(*parsed);
  return SceneLoader::Parse(SceneLoader::ReadFile(file, origin), origin);
}

void ReadTransform(const Json& d, GameObject& o) {
  std::vector<FieldReader::Fixup> none;
  FieldReader r(d, o, none, nullptr);
  r.Read("position", o.localPosition);
  r.Read("scale", o.localScale);
  r.Read("rotation", o.localRotation);
  r.Read("tag", o.tag);
  bool active = o.activeSelf();
  r.Read("active", active);
  o.SetActive(active);
}

int Height(const GameObject& o) {
  int below = 0;
  for (const auto& child : o.Children()) below = std::max(below, Height(*child));
  return 1 + below;
}

int Size(const GameObject& o) {
  int n = 1;
  for (const auto& child : o.Children()) n += Size(*child);
  return n;
}

// One load: the objects it built so far, the references to resolve once all exist, and its
// share of the limits.
class Builder {
 public:
  explicit Builder(Resolver resolve) : resolve_(std::move(resolve)) {}

  // The object `d` describes, under `parent` (already there, so that errors name the whole
  // path), `depth` objects deep counting itself.
  GameObjectPtr Build(const Json& d, GameObject* parent, int depth, int includeDepth) {
    if (!d.is_object()) throw std::runtime_error(Where(parent) + "an object description must be a JSON object");
    if (d.contains("include")) return BuildIncluded(d, parent, depth, includeDepth);
    if (depth > SceneLoader::kMaxObjectDepth) TooDeep(parent);

    GameObjectPtr object;
    if (d.contains("template")) {
      if (!d["template"].is_string()) throw std::runtime_error(Where(parent) + "\"template\" must be a resource path");
      const auto path = d["template"].get<std::string>();
      GameObjectPtr base = Resources::LoadTemplate(path);
      if (!base) throw std::runtime_error(Where(parent) + "template \"" + path + "\" could not be loaded");
      if (depth - 1 + Height(*base) > SceneLoader::kMaxObjectDepth) TooDeep(parent);
      Count(Size(*base));
      object = base->CloneTree();
    } else {
      Count(1);
      object = GameObject::CreateDetached("GameObject");
    }
    if (parent) object->SetParent(parent);
    else built_.push_back(object);
    if (d.contains("name")) {
      if (!d["name"].is_string()) throw std::runtime_error(Where(parent) + "\"name\" must be a text");
      object->name = d["name"].get<std::string>();
    }
    ReadTransform(d, *object);

    if (d.contains("components")) {
      if (!d["components"].is_array()) throw std::runtime_error(object->Path() + ": \"components\" must be a list");
      for (const auto& cd : d["components"]) {
        if (!cd.is_object() || !cd.contains("type") || !cd["type"].is_string())
          throw std::runtime_error(object->Path() + ": every component needs a \"type\"");
        const auto type = cd["type"].get<std::string>();
        auto component = ComponentRegistry::Create(type);
        if (!component) throw std::runtime_error(object->Path() + ": unknown component type \"" + type + "\"");
        FieldReader reader(cd, *object, fixups_, resolve_);
        component->ReadFields(reader);
        bool enabled = true;
        reader.Read("enabled", enabled);
        component->SetEnabled(enabled);  // before it joins the object: no hooks run yet
        object->AddComponent(std::move(component));
      }
    }
    if (d.contains("children")) {
      if (!d["children"].is_array()) throw std::runtime_error(object->Path() + ": \"children\" must be a list");
      for (const auto& cd : d["children"]) Build(cd, object.get(), depth + 1, includeDepth);
    }
    return object;
  }

  void RunFixups() {
    for (auto& f : fixups_) f();
  }

  // The objects at the top, in the order they were begun.
  const std::vector<GameObjectPtr>& Built() const { return built_; }

  // After a refusal: the references resolved so far may tie objects to one another (a child
  // holding its parent), which would keep the whole tree alive.
  void Discard() {
    fixups_.clear();  // they point into components about to go
    for (auto& object : built_) object->DiscardDetached();
    built_.clear();
  }

 private:
  // {"include": "Scenes/Menu"}: the object described by that file, built as if written in place,
  // so that its references reach the whole scene and the scene's reach it.
  GameObjectPtr BuildIncluded(const Json& d, GameObject* parent, int depth, int includeDepth) {
    if (!d["include"].is_string()) throw std::runtime_error(Where(parent) + "\"include\" must be a resource path");
    if (d.size() != 1) throw std::runtime_error(Where(parent) + "an \"include\" entry takes no other keys");
    const auto path = d["include"].get<std::string>();
    if (includeDepth >= kMaxIncludeDepth)
      throw std::runtime_error("\"" + path + "\" is included more than " + std::to_string(kMaxIncludeDepth) +
                               " levels deep (does it include itself?)");
    auto file = Resources::Locate(path, {".json"});
    if (!file) throw std::runtime_error("included file \"" + path + "\" not found");
    const std::string origin = IncludeOrigin(path);
    const Json included = ParsedFile(*file, origin);
    try {
      return Build(included, parent, depth, includeDepth + 1);
    } catch (const std::exception& e) {
      throw std::runtime_error(path + ": " + e.what());
    }
  }

  [[noreturn]] static void TooDeep(const GameObject* parent) {
    throw std::runtime_error(Where(parent) + "objects may be nested at most " +
                             std::to_string(SceneLoader::kMaxObjectDepth) + " deep");
  }

  void Count(int objects) {
    objects_ += objects;
    if (objects_ > SceneLoader::kMaxObjects)
      throw std::runtime_error("a file may build at most " + std::to_string(SceneLoader::kMaxObjects) +
                               " objects, template copies included");
  }

  Resolver resolve_;
  std::vector<FieldReader::Fixup> fixups_;
  std::vector<GameObjectPtr> built_;
  int objects_ = 0;
};

// {"physics": {"metersPerUnit": 5, "gravity": [0, -9.8]}}: read first, applied only once the
// whole scene is built, before any body exists.
struct PhysicsSettings {
  std::optional<float> metersPerUnit;
  std::optional<Vector2> gravity;

  static bool Within(const Json& v, double min, double max) {
    return v.is_number() && std::isfinite(v.get<double>()) && v.get<double>() >= min && v.get<double>() <= max;
  }

  static PhysicsSettings Read(const Json& document) {
    PhysicsSettings s;
    if (!document.contains("physics")) return s;
    const Json& p = document["physics"];
    if (!p.is_object()) throw std::runtime_error("\"physics\" must be an object");
    if (!Physics2D::Current()) throw std::runtime_error("\"physics\" settings need a physics world");
    if (p.contains("metersPerUnit")) {
      const Json& m = p["metersPerUnit"];
      if (!Within(m, SceneLoader::kMinMetersPerUnit, SceneLoader::kMaxMetersPerUnit))
        throw std::runtime_error("\"metersPerUnit\" must be a number from " +
                                 FieldReader::Format(SceneLoader::kMinMetersPerUnit) + " to " +
                                 FieldReader::Format(SceneLoader::kMaxMetersPerUnit));
      s.metersPerUnit = m.get<float>();
    }
    if (p.contains("gravity")) {
      const Json& g = p["gravity"];
      if (!g.is_array() || g.size() != 2 || !Within(g[0], -SceneLoader::kMaxGravity, SceneLoader::kMaxGravity) ||
          !Within(g[1], -SceneLoader::kMaxGravity, SceneLoader::kMaxGravity))
        throw std::runtime_error("\"gravity\" must be [x, y] with numbers from " +
                                 FieldReader::Format(-SceneLoader::kMaxGravity) + " to " +
                                 FieldReader::Format(SceneLoader::kMaxGravity));
      s.gravity = Vector2{g[0].get<float>(), g[1].get<float>()};
    }
    return s;
  }

  void Apply() const {
    Physics2D* world = Physics2D::Current();
    if (!world) return;
    // metersPerUnit is the one that can fail (once bodies exist): it goes first.
    if (metersPerUnit) world->SetMetersPerUnit(*metersPerUnit);
    if (gravity) world->SetGravity(*gravity);
  }
};
}  // namespace

namespace {
// Whether arrays and objects lie more than `most` inside one another anywhere in the text; a
// scan of its brackets outside strings, several times quicker than asking the parser at each.
bool NestedDeeperThan(std::string_view text, int most) {
  int depth = 0;
  bool inString = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\') ++i;
      else if (c == '"') inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > most) return true;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return false;
}
}  // namespace

SceneLoader::Json SceneLoader::Parse(std::string_view text, const std::string& origin) {
  // The parser itself does not recurse, but everything that walks the result (copies,
  // comparisons, the object builder) does.
  if (NestedDeeperThan(text, kMaxJsonDepth))
    throw std::runtime_error(origin + ": arrays and objects may be nested at most " + std::to_string(kMaxJsonDepth) +
                             " levels deep");
  try {
    return Json::parse(text.begin(), text.end());
  } catch (const Json::exception& e) {
    throw std::runtime_error(origin + " is not valid JSON: " + e.what());
  }
}

std::string SceneLoader::ReadFile(const std::filesystem::path& file, const std::string& origin) {
  std::error_code ec;
  const std::uintmax_t bytes = std::filesystem::file_size(file, ec);
  if (!ec && bytes > kMaxFileBytes)
    throw std::runtime_error(origin + " is larger than " + std::to_string(kMaxFileBytes >> 20) + " MB");
  auto text = Resources::ReadFile(file);
  if (!text) throw std::runtime_error(origin + " cannot be read");
  // Again, for a file whose size could not be told beforehand.
  if (text->size() > kMaxFileBytes)
    throw std::runtime_error(origin + " is larger than " + std::to_string(kMaxFileBytes >> 20) + " MB");
  return std::move(*text);
}

void SceneLoader::LoadScene(Scene& scene, const std::filesystem::path& file) {
  LoadScene(scene, ParsedFile(file, SceneOrigin(file)), file.string());
}

void SceneLoader::ParseAhead(const std::filesystem::path& file) {
  ParsedAhead& ahead = Ahead();
  if (ahead.worker.joinable()) ahead.worker.join();
  const std::lock_guard<std::mutex> lock(ahead.mutex);
  ahead.files.clear();
  // Each file's promise is made before the file that includes it is handed over, so that its
  // load finds it waiting rather than parsing it a second time.
  auto first = std::make_shared<std::promise<Json>>();
  ahead.files[file.string()] = first->get_future().share();
  try {
    ahead.worker = std::thread([&ahead, file, first] {
      std::vector<std::tuple<std::filesystem::path, std::string, std::shared_ptr<std::promise<Json>>>> queue{
          {file, SceneOrigin(file), first}};
      for (size_t i = 0; i < queue.size(); ++i) {
        auto [path, origin, promise] = queue[i];
        try {
          Json parsed = Parse(ReadFile(path, origin), origin);
          std::vector<std::pair<std::filesystem::path, std::string>> includes;
          IncludedFiles(parsed, includes);
          {
            const std::lock_guard<std::mutex> lock(ahead.mutex);
            for (const auto& [included, name] : includes)
              if (!ahead.files.count(included.string())) {
                auto next = std::make_shared<std::promise<Json>>();
                ahead.files[included.string()] = next->get_future().share();
                queue.emplace_back(included, IncludeOrigin(name), next);
              }
          }
          promise->set_value(std::move(parsed));
        } catch (...) {
          promise->set_exception(std::current_exception());
        }
      }
    });
  } catch (const std::system_error&) {
    ahead.files.clear();  // no thread: each is read as it is loaded
  }
}

void SceneLoader::LoadScene(Scene& scene, const Json& document, const std::string& origin) {
  std::vector<GameObjectPtr> roots;
  Builder builder([&roots](const std::string& path) -> GameObject* {
    size_t slash = path.find('/');
    std::string head = path.substr(0, slash);
    for (auto& r : roots)
      if (r->name == head) {
        if (slash == std::string::npos) return r.get();
        if (GameObject* found = r->FindChild(path.substr(slash + 1))) return found;
      }
    return nullptr;
  });
  try {
    if (!document.is_object() || !document.contains("objects") || !document["objects"].is_array())
      throw std::runtime_error("a scene is {\"objects\": [ … ]}");
    const PhysicsSettings physics = PhysicsSettings::Read(document);
    for (const auto& d : document["objects"]) builder.Build(d, nullptr, 1, 0);
    roots = builder.Built();
    builder.RunFixups();
    physics.Apply();
  } catch (const std::exception& e) {
    roots.clear();
    builder.Discard();
    throw std::runtime_error(origin + ": " + e.what());
  }
  // Nothing below throws: hooks that fail are logged where they run.
  scene.AdoptAll(roots);
}

GameObjectPtr SceneLoader::BuildTemplate(const Json& description, const std::string& origin) {
  Builder builder([](const std::string& path) -> GameObject* {
    throw std::runtime_error("templates cannot refer to other objects (\"" + path + "\")");
  });
  try {
    GameObjectPtr object = builder.Build(description, nullptr, 1, 0);
    builder.RunFixups();
    return object;
  } catch (const std::exception& e) {
    builder.Discard();
    throw std::runtime_error(origin + ": " + e.what());
  }
}

}  // namespace engine

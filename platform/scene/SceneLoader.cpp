#include "platform/scene/SceneLoader.h"

#include <cmath>
#include <stdexcept>

#include "platform/physics/Physics2D.h"

#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/FieldReader.h"
#include "platform/scene/Resources.h"

namespace engine {
namespace {
using Json = nlohmann::ordered_json;
using Resolver = std::function<GameObject*(const std::string&)>;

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

// Nested includes deeper than this are taken for a file that includes itself.
constexpr int kMaxIncludeDepth = 8;

GameObjectPtr Build(const Json& d, std::vector<FieldReader::Fixup>& fixups, const Resolver& resolve,
                    int includeDepth = 0);

// {"include": "Scenes/Menu"}: the object described by that file, built as if written in place,
// so that its references reach the whole scene and the scene's reach it.
GameObjectPtr BuildIncluded(const Json& d, std::vector<FieldReader::Fixup>& fixups, const Resolver& resolve,
                            int includeDepth) {
  if (!d["include"].is_string()) throw std::runtime_error("\"include\" must be a resource path");
  if (d.size() != 1) throw std::runtime_error("an \"include\" entry takes no other keys");
  const auto path = d["include"].get<std::string>();
  if (includeDepth >= kMaxIncludeDepth)
    throw std::runtime_error("\"" + path + "\" is included more than " + std::to_string(kMaxIncludeDepth) +
                             " levels deep (does it include itself?)");
  auto file = Resources::Locate(path, {".json"});
  if (!file) throw std::runtime_error("included file \"" + path + "\" not found");
  auto text = Resources::ReadFile(*file);
  if (!text) throw std::runtime_error("included file \"" + path + "\" cannot be read");
  Json included;
  try {
    included = Json::parse(*text);
  } catch (const std::exception& e) {
    throw std::runtime_error("included file \"" + path + "\" is not valid JSON: " + e.what());
  }
  try {
    return Build(included, fixups, resolve, includeDepth + 1);
  } catch (const std::exception& e) {
    throw std::runtime_error(path + ": " + e.what());
  }
}

GameObjectPtr Build(const Json& d, std::vector<FieldReader::Fixup>& fixups, const Resolver& resolve,
                    int includeDepth) {
  if (!d.is_object()) throw std::runtime_error("an object description must be a JSON object");
  if (d.contains("include")) return BuildIncluded(d, fixups, resolve, includeDepth);
  GameObjectPtr object;
  if (d.contains("template")) {
    const auto path = d["template"].get<std::string>();
    GameObjectPtr base = Resources::LoadTemplate(path);
    if (!base) throw std::runtime_error("template \"" + path + "\" could not be loaded");
    object = base->CloneTree();
  } else {
    object = GameObject::CreateDetached("GameObject");
  }
  if (d.contains("name")) object->name = d["name"].get<std::string>();
  ReadTransform(d, *object);

  if (d.contains("components")) {
    if (!d["components"].is_array()) throw std::runtime_error(object->name + ": \"components\" must be a list");
    for (const auto& cd : d["components"]) {
      if (!cd.is_object() || !cd.contains("type") || !cd["type"].is_string())
        throw std::runtime_error(object->name + ": every component needs a \"type\"");
      const auto type = cd["type"].get<std::string>();
      auto component = ComponentRegistry::Create(type);
      if (!component) throw std::runtime_error(object->name + ": unknown component type \"" + type + "\"");
      FieldReader reader(cd, *object, fixups, resolve);
      component->ReadFields(reader);
      bool enabled = true;
      reader.Read("enabled", enabled);
      component->SetEnabled(enabled);  // before it joins the object: no hooks run yet
      object->AddComponent(std::move(component));
    }
  }
  if (d.contains("children")) {
    if (!d["children"].is_array()) throw std::runtime_error(object->name + ": \"children\" must be a list");
    for (const auto& cd : d["children"]) {
      GameObjectPtr child = Build(cd, fixups, resolve, includeDepth);
      child->SetParent(object.get());
    }
  }
  return object;
}

// {"physics": {"metersPerUnit": 5, "gravity": [0, -9.8]}}, before any body exists.
void ApplyPhysicsSettings(const Json& document) {
  if (!document.contains("physics")) return;
  const Json& p = document["physics"];
  if (!p.is_object()) throw std::runtime_error("\"physics\" must be an object");
  Physics2D* world = Physics2D::Current();
  if (!world) throw std::runtime_error("\"physics\" settings need a physics world");
  if (p.contains("metersPerUnit")) {
    if (!p["metersPerUnit"].is_number()) throw std::runtime_error("\"metersPerUnit\" must be a number");
    world->SetMetersPerUnit(p["metersPerUnit"].get<float>());
  }
  if (p.contains("gravity")) {
    const Json& g = p["gravity"];
    if (!g.is_array() || g.size() != 2 || !g[0].is_number() || !g[1].is_number() ||
        !std::isfinite(g[0].get<float>()) || !std::isfinite(g[1].get<float>()))
      throw std::runtime_error("\"gravity\" must be [x, y]");
    world->SetGravity({g[0].get<float>(), g[1].get<float>()});
  }
}

void RunFixups(std::vector<FieldReader::Fixup>& fixups) {
  for (auto& f : fixups) f();
}
}  // namespace

void SceneLoader::LoadScene(Scene& scene, const std::filesystem::path& file) {
  auto text = Resources::ReadFile(file);
  if (!text) throw std::runtime_error("scene file " + file.string() + " cannot be read");
  Json document;
  try {
    document = Json::parse(*text);
  } catch (const std::exception& e) {
    throw std::runtime_error("scene file " + file.string() + " is not valid JSON: " + e.what());
  }
  LoadScene(scene, document, file.string());
}

void SceneLoader::LoadScene(Scene& scene, const Json& document, const std::string& origin) {
  try {
    if (!document.is_object() || !document.contains("objects") || !document["objects"].is_array())
      throw std::runtime_error("a scene is {\"objects\": [ … ]}");
    ApplyPhysicsSettings(document);
    std::vector<GameObjectPtr> roots;
    std::vector<FieldReader::Fixup> fixups;
    Resolver resolve = [&roots](const std::string& path) -> GameObject* {
      size_t slash = path.find('/');
      std::string head = path.substr(0, slash);
      for (auto& r : roots)
        if (r->name == head) {
          if (slash == std::string::npos) return r.get();
          if (GameObject* found = r->FindChild(path.substr(slash + 1))) return found;
        }
      return nullptr;
    };
    for (const auto& d : document["objects"]) roots.push_back(Build(d, fixups, resolve));
    RunFixups(fixups);
    scene.AdoptAll(roots);
  } catch (const std::exception& e) {
    throw std::runtime_error(origin + ": " + e.what());
  }
}

GameObjectPtr SceneLoader::BuildTemplate(const Json& description, const std::string& origin) {
  std::vector<FieldReader::Fixup> fixups;
  Resolver refuse = [&origin](const std::string& path) -> GameObject* {
    throw std::runtime_error(origin + ": templates cannot refer to other objects (\"" + path + "\")");
  };
  GameObjectPtr object = Build(description, fixups, refuse);
  RunFixups(fixups);
  return object;
}

}  // namespace engine

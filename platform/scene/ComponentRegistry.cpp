/*
 * Keeps a table from type name to factory, filled by static initialisers before scene data asks
 * for components by name.
 */
#include "platform/scene/ComponentRegistry.h"

#include <map>

namespace engine {
namespace {
std::map<std::string, ComponentRegistry::Factory>& Table() {
  // Built on first use, because registrations in other source files may run before this file's own
  // statics are initialised.
  static std::map<std::string, ComponentRegistry::Factory> table;
  return table;
}
}  // namespace

bool ComponentRegistry::Register(const std::string& name, Factory factory) {
  // A repeated name replaces the earlier factory.
  Table()[name] = std::move(factory);
  return true;
}

std::unique_ptr<Component> ComponentRegistry::Create(const std::string& name) {
  auto it = Table().find(name);
  return it == Table().end() ? nullptr : it->second();
}

std::vector<std::string> ComponentRegistry::Names() {
  std::vector<std::string> names;
  for (const auto& [name, factory] : Table()) names.push_back(name);
  return names;
}

}  // namespace engine

#pragma once
// Component types by the name the scene data uses for them.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/scene/Component.h"

namespace engine {

class ComponentRegistry {
 public:
  using Factory = std::function<std::unique_ptr<Component>()>;
  static bool Register(const std::string& typeName, Factory factory);
  // Null when no type has that name.
  static std::unique_ptr<Component> Create(const std::string& typeName);
  static std::vector<std::string> Names();
};

}  // namespace engine

// Put once in the component's .cpp file: makes the type available to scene data by its name.
#define REGISTER_COMPONENT(Type)                                                                   \
  static const bool registered_##Type [[maybe_unused]] = ::engine::ComponentRegistry::Register( \
      #Type, [] { return std::unique_ptr<::engine::Component>(new Type()); })

#pragma once
// Resources that are only located on load (sprites, audio clips), made once per path and
// forgotten when the content root changes.
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/core/Log.h"
#include "platform/scene/Resources.h"

namespace engine {

template <class T>
class ResourceCache {
 public:
  using Ptr = std::shared_ptr<const T>;

  // T is made from (resource path, file). Null, with an error naming `kind`, when missing.
  Ptr Load(std::string_view path, std::initializer_list<std::string_view> extensions, const char* kind) {
    if (root_ != Resources::RootGeneration()) {
      items_.clear();
      root_ = Resources::RootGeneration();
    }
    if (auto it = items_.find(path); it != items_.end()) return it->second;
    auto file = Resources::Locate(path, extensions);
    if (!file) {
      Log::Error(std::string(kind) + " not found: \"" + std::string(path) + "\"");
      return nullptr;
    }
    auto item = std::make_shared<const T>(std::string(path), *file);
    items_.emplace(std::string(path), item);
    return item;
  }

  template <class F>
  void ForEach(F&& visit) const {
    for (const auto& [path, item] : items_) visit(*item);
  }

 private:
  std::map<std::string, Ptr, std::less<>> items_;
  unsigned root_ = 0;
};

}  // namespace engine

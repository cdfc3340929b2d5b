#pragma once
// Reading the drawing-specific field shapes: sprites by resource path and text alignments.
#include <stdexcept>
#include <string>

#include "platform/render/Sprite.h"
#include "platform/render/TextAnchor.h"
#include "platform/scene/FieldReader.h"

namespace engine {

// A resource path, or null / "" for no sprite. A path that names no picture logs an error and
// leaves no sprite, so a missing file shows as a plain rectangle instead of stopping the load.
inline void ReadSprite(const FieldReader& f, const std::string& key, SpritePtr& out) {
  const auto* v = f.Raw(key);
  if (!v) return;
  if (v->is_null()) {
    out = nullptr;
    return;
  }
  if (!v->is_string()) f.Fail(key, "must be a resource path");
  const auto path = v->get<std::string>();
  out = path.empty() ? nullptr : Sprite::Load(path);
}

inline void ReadAnchor(const FieldReader& f, const std::string& key, TextAnchor& out) {
  std::string s;
  f.Read(key, s);
  if (!f.Has(key)) return;
  try {
    out = TextAnchor::Parse(s);
  } catch (const std::invalid_argument& e) {
    f.Fail(key, e.what());
  }
}

}  // namespace engine

#pragma once
// The local copy of a listened place, changed by the stream's puts and patches. Each child of
// the place is kept as its JSON text; a write re-serialises only the children it reaches, so
// that an event costs a copy of the texts, never a rewrite of the whole place.
//
// The place's children are the members of its value (or the elements of an array, keyed by
// index). A child whose value is null or an empty object or array does not exist; a write of
// one removes what was there, and a container that a removal leaves empty goes with it. Writing
// below a child that is not an object makes it one (an array's elements keep their indices as
// names).
#include <memory>
#include <string>

#include "platform/net/StreamWrite.h"
#include "platform/services/DataSnapshot.h"

namespace engine::net {

class ListenMirror {
 public:
  // False, with the reason, for a write that cannot be applied; the mirror is unchanged then.
  bool Apply(StreamWrite&& write, std::string* error);

  // The whole place as it is now, as one snapshot that never changes once handed out.
  const std::shared_ptr<const DataSnapshot>& Value() const { return value_; }

 private:
  std::shared_ptr<const DataSnapshot> value_ = std::make_shared<const DataSnapshot>();
};

}  // namespace engine::net

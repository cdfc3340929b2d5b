#pragma once
// The blocks of a game on the board, keyed by the block object's identity number. Values()
// returns a snapshot, so blocks may leave the map while a sweep over them runs.
#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

#include "platform/scene/GameObject.h"

class BlockMap {
 public:
  // An existing key keeps its first object; returns whether the object was added.
  bool TryAdd(int32_t key, engine::GameObjectPtr block);
  bool TryRemove(int32_t key);
  bool Contains(int32_t key) const;
  engine::GameObjectPtr Get(int32_t key) const;
  int Count() const;
  bool Empty() const { return Count() == 0; }
  std::vector<engine::GameObjectPtr> Values() const;
  void Clear();

 private:
  mutable std::mutex mutex_;
  std::map<int32_t, engine::GameObjectPtr> blocks_;
};

#include "board/BlockMap.h"

bool BlockMap::TryAdd(int32_t key, engine::GameObjectPtr block) {
  std::lock_guard lock(mutex_);
  return blocks_.emplace(key, std::move(block)).second;
}

bool BlockMap::TryRemove(int32_t key) {
  std::lock_guard lock(mutex_);
  return blocks_.erase(key) > 0;
}

bool BlockMap::Contains(int32_t key) const {
  std::lock_guard lock(mutex_);
  return blocks_.count(key) > 0;
}

engine::GameObjectPtr BlockMap::Get(int32_t key) const {
  std::lock_guard lock(mutex_);
  auto it = blocks_.find(key);
  return it == blocks_.end() ? nullptr : it->second;
}

int BlockMap::Count() const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(blocks_.size());
}

std::vector<engine::GameObjectPtr> BlockMap::Values() const {
  std::lock_guard lock(mutex_);
  std::vector<engine::GameObjectPtr> values;
  values.reserve(blocks_.size());
  for (const auto& [key, block] : blocks_) values.push_back(block);
  return values;
}

void BlockMap::Clear() {
  std::lock_guard lock(mutex_);
  blocks_.clear();
}

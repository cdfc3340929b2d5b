#pragma once
// A map that serialises as two parallel lists, keyData and valueData. Entries enumerate in the
// order they were first added; nothing removes entries, so that order is stable and is the
// order written to the save text.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class Game;

// Add on a key that is already there.
class DuplicateKeyError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

template <class TKey, class TValue>
class SerializedDictionary {
 public:
  using Entry = std::pair<TKey, TValue>;

  bool ContainsKey(const TKey& key) const { return index_.contains(key); }
  int Count() const { return static_cast<int>(entries_.size()); }

  // Null when the key is absent.
  const TValue* Find(const TKey& key) const {
    auto it = index_.find(key);
    return it == index_.end() ? nullptr : &entries_[it->second].second;
  }
  TValue* Find(const TKey& key) {
    auto it = index_.find(key);
    return it == index_.end() ? nullptr : &entries_[it->second].second;
  }

  // Throws DuplicateKeyError and leaves the map as it was when the key is taken.
  void Add(const TKey& key, TValue value) {
    if (ContainsKey(key)) {
      std::ostringstream message;
      message << "An item with the same key has already been added. Key: " << key;
      throw DuplicateKeyError(message.str());
    }
    index_.emplace(key, entries_.size());
    entries_.emplace_back(key, std::move(value));
  }
  // A key already present keeps its place in the order and takes the new value.
  void Set(const TKey& key, TValue value) {
    if (TValue* slot = Find(key)) {
      *slot = std::move(value);
      return;
    }
    index_.emplace(key, entries_.size());
    entries_.emplace_back(key, std::move(value));
  }
  void Clear() {
    entries_.clear();
    index_.clear();
  }

  auto begin() const { return entries_.cbegin(); }
  auto end() const { return entries_.cend(); }

  // The serialiser's hooks. Before writing, the lists mirror the map; after reading, the map is
  // rebuilt from the lists, pairing them up to the shorter one (a repeated key keeps its later
  // value). The lists themselves are left as read.
  void OnBeforeSerialize() {
    keyData.clear();
    valueData.clear();
    keyData.reserve(entries_.size());
    valueData.reserve(entries_.size());
    for (const auto& [key, value] : entries_) {
      keyData.push_back(key);
      valueData.push_back(value);
    }
  }
  void OnAfterDeserialize() {
    Clear();
    const size_t n = std::min(keyData.size(), valueData.size());
    for (size_t i = 0; i < n; ++i) Set(keyData[i], valueData[i]);
  }

  const std::vector<TKey>& KeyData() const { return keyData; }
  const std::vector<TValue>& ValueData() const { return valueData; }

 private:
  friend struct ProgressJson;

  std::vector<TKey> keyData;
  std::vector<TValue> valueData;
  std::vector<Entry> entries_;
  std::unordered_map<TKey, size_t> index_;
};

// Level number -> that level's stored game.
class SerializableLevelDictionary : public SerializedDictionary<int32_t, std::shared_ptr<Game>> {};
// Skin key -> its sprite path under "Icons/png/".
class SerializableBallSkinDictionary : public SerializedDictionary<std::string, std::string> {};

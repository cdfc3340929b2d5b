#pragma once
// The players of the database snapshot, each read once: a child's record is parsed when its
// text first arrives or changes, and a ranking sorts the numbers kept from it instead of
// reading every record again. Kept in the snapshot's child order.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "online/RecordNumbers.h"
#include "platform/services/DataSnapshot.h"

class RankedRecords {
 public:
  // The values are in the order of kCategories; any other key takes stars.
  using Player = RecordNumbers;
  static constexpr std::array<std::string_view, 7> kCategories = {"mainGame", "stars", "clasic", "survive",
                                                                  "gravity",  "forever", "h100"};

  // Takes the snapshot's children: unchanged texts are not read again, a child that is not a
  // record is logged once (when its text arrives) and left out, children gone are dropped.
  void Update(const engine::DataSnapshot& snapshot);
  void Clear();

  // The readable players, in the snapshot's child order.
  const std::vector<const Player*>& Players() const { return order_; }
  // Their keys, in the same order.
  const std::vector<const std::string*>& Keys() const { return keys_; }
  // Where a category's value sits in Player::values.
  static size_t CategoryIndex(std::string_view type);

 private:
  struct Entry {
    std::string rawJson;
    bool readable = false;
    Player player;
    uint64_t seen = 0;  // the update that last found it
  };
  void Read(Entry& entry, const engine::DataSnapshot::Child& child);

  std::unordered_map<std::string, Entry> entries_;
  std::vector<const Player*> order_;
  std::vector<const std::string*> keys_;
  uint64_t update_ = 0;
  RecordNumbersReader reader_;
};

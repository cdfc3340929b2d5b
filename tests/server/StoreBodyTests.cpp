// The whole root and its keys read from the store a page at a time: the text is the one the
// database's value has, its size is known before the first byte, and a reader sees one commit
// however long it takes.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "server/StoreBodies.h"
#include "server/Value.h"
#include "tests/platform/ServicesTempFolder.h"

namespace {

using dbserver::ChildChange;
using dbserver::ReplyBody;
using dbserver::Store;

// Read in small pieces, as a slow client takes it.
std::string ReadInPieces(ReplyBody& body) {
  std::string out;
  char piece[7];
  while (const size_t n = body.Read(piece, sizeof piece)) out.append(piece, n);
  return out;
}

std::string Child(int key) { return R"({"n":)" + std::to_string(key) + "}"; }

void Fill(Store& store, const std::vector<int>& keys) {
  std::vector<ChildChange> rows;
  for (const int key : keys) rows.push_back({std::to_string(key), Child(key), "", {}});
  store.Commit(rows);
}

std::vector<int> Range(int from, int to, int step = 1) {
  std::vector<int> keys;
  for (int key = from; key < to; key += step) keys.push_back(key);
  return keys;
}

TEST(ServerStoreBodies, TheRootAndItsKeysReadInPiecesAsTheValueWrites) {
  struct Case {
    const char* name;
    std::vector<int> keys;
  };
  const std::vector<Case> cases = {
      {"none", {}},
      {"the key 0 alone", {0}},
      {"pages of children, filled: an array", Range(0, 150)},
      {"gaps under half: still an array", Range(1, 300, 2)},
      {"sparse: an object", {3, 17, 400, 100000}},
      {"more keys than a page of keys", Range(5, 5000 * 3, 3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    engine_test::TempFolder folder;
    Store store(folder / "data.sqlite");
    store.UseIndexes({}, {});
    Fill(store, c.keys);
    // What the value's own text is, made from a tree of it.
    dbserver::Value root;
    std::string shallow;  // an object always, its keys in the database's order
    for (const int key : c.keys) {
      root[std::to_string(key)] = dbserver::Value::parse(Child(key));
      shallow += (shallow.empty() ? "{\"" : ",\"") + std::to_string(key) + "\":true";
    }
    shallow = shallow.empty() ? "null" : shallow + "}";
    const auto body = dbserver::StoredRootBody(store.Read());
    const size_t size = body->Size();
    const std::string text = ReadInPieces(*body);
    EXPECT_EQ(text, dbserver::Render(root));
    EXPECT_EQ(size, text.size());
    const auto keys = dbserver::StoredKeysBody(store.Read());
    const size_t keysSize = keys->Size();
    const std::string keysText = ReadInPieces(*keys);
    EXPECT_EQ(keysText, shallow);
    EXPECT_EQ(keysSize, keysText.size());
  }
}

TEST(ServerStoreBodies, AReaderKeepsTheCommitItStartedOn) {
  engine_test::TempFolder folder;
  Store store(folder / "data.sqlite");
  store.UseIndexes({}, {});
  Fill(store, Range(0, 200));
  auto body = dbserver::StoredRootBody(store.Read());
  const size_t size = body->Size();
  char first[10];
  ASSERT_EQ(body->Read(first, sizeof first), sizeof first);
  // Changed and removed children, and a new one, all after the reader began.
  std::vector<ChildChange> later = {{"150", R"({"n":"changed"})", "", {}}, {"199", std::nullopt, "", {}},
                                    {"500", Child(500), "", {}}};
  store.Commit(later);
  const std::string text = std::string(first, sizeof first) + ReadInPieces(*body);
  dbserver::Value root;
  for (const int key : Range(0, 200)) root[std::to_string(key)] = dbserver::Value::parse(Child(key));
  EXPECT_EQ(text, dbserver::Render(root));
  EXPECT_EQ(size, text.size());
}

}  // namespace

#pragma once
// Replies read from the store as the client takes them: the whole root, or its keys, from one
// snapshot, a few children at a time, never all of them in memory at once.
#include <memory>

#include "server/ReplyBody.h"
#include "server/Store.h"

namespace dbserver {

// The root as one JSON text: an array while its children fill more than half of their indexes,
// an object otherwise; "null" without children.
std::unique_ptr<ReplyBody> StoredRootBody(Store::Reader reader);
// The root's keys as a shallow read gives them: {"1":true,"2":true,...}; "null" without children.
std::unique_ptr<ReplyBody> StoredKeysBody(Store::Reader reader);

}  // namespace dbserver

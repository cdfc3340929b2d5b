// The leaderboard's quick reading of a record against the full reading: wherever the quick
// one answers, the full one reads a record with the same name, avatar and category values.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "online/CategoryValue.h"
#include "online/RecordNumbers.h"
#include "platform/core/Log.h"
#include "progress/SavedProgress.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = (engine::Log::SetEcho(false), true);
  (void)quiet;
  static RecordNumbersReader reader;
  const std::string json(reinterpret_cast<const char*>(data), size);
  auto quick = reader.Read(json);
  engine::Log::Clear();
  if (!quick) return 0;
  auto record = SavedProgress::FromJson(json);
  if (!record) std::abort();
  const char* const categories[] = {"mainGame", "stars", "clasic", "survive", "gravity", "forever", "h100"};
  if (record->name != quick->name || record->userAvatarName != quick->logo) std::abort();
  for (size_t i = 0; i < 7; ++i)
    if (CategoryValue(*record, categories[i], "mainGame") != quick->values[i]) std::abort();
  return 0;
}

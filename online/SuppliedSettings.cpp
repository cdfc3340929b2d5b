#include "online/SuppliedSettings.h"

#include <algorithm>
#include <cctype>
#include <mutex>
#include <optional>

#include "platform/core/Log.h"
#include "platform/scene/Resources.h"
#include "platform/services/AppSettings.h"

namespace {

bool IsHex(const std::string& id, size_t length) {
  return id.size() == length &&
         std::all_of(id.begin(), id.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

}  // namespace

SuppliedSettings SuppliedSettings::Read() {
  const engine::AppSettings file("Settings/app");
  SuppliedSettings s;
  s.databaseUrl = file.String("databaseUrl", s.databaseUrl);
  // Records are written to base + key + ".json": a base without its slash would run into the key.
  if (s.databaseUrl.empty() || s.databaseUrl.back() != '/') s.databaseUrl += '/';
  s.privacyPolicyUrl = file.String("privacyPolicyUrl", s.privacyPolicyUrl);
  s.storePageUrl = file.String("storePageUrl", s.storePageUrl);
  s.sharePageUrl = file.String("sharePageUrl", s.sharePageUrl);
  s.adApplicationId = file.String("adApplicationId", s.adApplicationId);
  s.adRewardedUnitId = file.String("adRewardedUnitId", s.adRewardedUnitId);
  s.adInterstitialUnitId = file.String("adInterstitialUnitId", s.adInterstitialUnitId);
  s.adBannerUnitId = file.String("adBannerUnitId", s.adBannerUnitId);
  s.adNativeUnitId = file.String("adNativeUnitId", s.adNativeUnitId);
  auto devices = file.Strings("adTestDevices", s.adTestDevices);
  if (devices.size() == 2 && IsHex(devices[0], 16) && IsHex(devices[1], 32)) {
    s.adTestDevices = std::move(devices);
  } else {
    engine::Log::Error("Application settings: \"adTestDevices\" (in \"" + file.File() + "\" or " +
                       engine::AppSettings::EnvironmentName("adTestDevices") +
                       ") must be two ids of 16 and 32 hexadecimal digits; the built-in value applies");
  }
  return s;
}

namespace {

struct Cache {
  std::mutex mutex;
  std::optional<SuppliedSettings> settings;
  unsigned generation = 0;
};

Cache& TheCache() {
  static Cache cache;
  return cache;
}

}  // namespace

SuppliedSettings SuppliedSettings::Get() {
  Cache& cache = TheCache();
  std::lock_guard lock(cache.mutex);
  if (!cache.settings || cache.generation != engine::Resources::RootGeneration()) {
    cache.settings = Read();
    cache.generation = engine::Resources::RootGeneration();
  }
  return *cache.settings;
}

void SuppliedSettings::Forget() {
  Cache& cache = TheCache();
  std::lock_guard lock(cache.mutex);
  cache.settings.reset();
}

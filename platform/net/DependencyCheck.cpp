// The configuration check: whether the database's base address can be used at all.
#include <exception>
#include <memory>
#include <string_view>
#include <thread>
#include <utility>

#include "platform/core/Log.h"
#include "platform/net/Curl.h"
#include "platform/net/RealtimeDatabase.h"

namespace engine::net {
namespace {

// Far longer than any database's address; an address this long is a mistake.
constexpr size_t kMaxBaseUrl = 2048;

struct UrlDeleter {
  void operator()(CURLU* url) const { Curl().url_cleanup(url); }
};

std::string Part(CURLU* url, CURLUPart part) {
  char* text = nullptr;
  if (Curl().url_get(url, part, &text, 0) != CURLUE_OK || !text) return {};
  std::string value(text);
  Curl().free(text);
  return value;
}

bool CurlSpeaks(std::string_view protocol) {
  const curl_version_info_data* info = Curl().version_info(CURLVERSION_NOW);
  for (const char* const* p = info ? info->protocols : nullptr; p && *p; ++p)
    if (protocol == *p) return true;
  return false;
}

DependencyStatus Check(const std::string& base) {
  if (base.empty()) return DependencyStatus::UnavailableMissing;
  if (base.size() > kMaxBaseUrl || base.back() != '/') return DependencyStatus::UnavailableInvalid;
  // The client appends "<key>.json": a query, a fragment, spaces or control characters in the
  // base would end up inside the address.
  for (const char c : base)
    if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f || c == '?' || c == '#')
      return DependencyStatus::UnavailableInvalid;
  std::unique_ptr<CURLU, UrlDeleter> url(Curl().url());
  if (!url || Curl().url_set(url.get(), CURLUPART_URL, base.c_str(), 0) != CURLUE_OK)
    return DependencyStatus::UnavailableInvalid;
  const std::string scheme = Part(url.get(), CURLUPART_SCHEME);
  if (scheme != "http" && scheme != "https") return DependencyStatus::UnavailableInvalid;
  // A name and password in the address would be sent to every redirect's target and logged by
  // whoever prints it.
  if (!Part(url.get(), CURLUPART_USER).empty() || !Part(url.get(), CURLUPART_PASSWORD).empty() ||
      base.find('@') != std::string::npos)
    return DependencyStatus::UnavailableInvalid;
  if (Part(url.get(), CURLUPART_HOST).empty()) return DependencyStatus::UnavailableInvalid;
  if (!CurlSpeaks(scheme)) return DependencyStatus::UnavailableMissing;
  return DependencyStatus::Available;
}

}  // namespace

const char* DependencyStatusName(DependencyStatus status) {
  switch (status) {
    case DependencyStatus::Available:
      return "Available";
    case DependencyStatus::UnavailableMissing:
      return "UnavailableMissing";
    case DependencyStatus::UnavailableInvalid:
      return "UnavailableInvalid";
  }
  return "UnavailableInvalid";
}

void CheckAndFixDependenciesAsync(std::string baseUrl, std::function<void(DependencyStatus)> done) {
  std::thread([base = std::move(baseUrl), done = std::move(done)] {
    const DependencyStatus status = UseCurl() ? Check(base) : DependencyStatus::UnavailableMissing;
    if (!done) return;
    // Nothing may leave a detached thread.
    try {
      done(status);
    } catch (const std::exception& e) {
      Log::Error(std::string("The database check's completion failed: ") + e.what());
    } catch (...) {
      Log::Error("The database check's completion failed");
    }
  }).detach();
}

}  // namespace engine::net

#include "platform/net/CurlLibrary.h"

#include <dlfcn.h>

#include <mutex>
#include <string>
#include <type_traits>

#include "platform/core/Log.h"

namespace engine::net {
namespace {

CurlLibrary library{};

// Each function by its name in the library; false when one is missing.
bool Bind(void* handle) {
  bool all = true;
  const auto bind = [&](auto& function, const char* name) {
    function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(handle, name));
    if (!function) {
      Log::Error(std::string("libcurl has no ") + name + ": the game plays offline");
      all = false;
    }
  };
  bind(library.global_init, "curl_global_init");
  bind(library.easy_init, "curl_easy_init");
  bind(library.easy_setopt, "curl_easy_setopt");
  bind(library.easy_getinfo, "curl_easy_getinfo");
  bind(library.easy_cleanup, "curl_easy_cleanup");
  bind(library.easy_strerror, "curl_easy_strerror");
  bind(library.multi_init, "curl_multi_init");
  bind(library.multi_setopt, "curl_multi_setopt");
  bind(library.multi_add_handle, "curl_multi_add_handle");
  bind(library.multi_remove_handle, "curl_multi_remove_handle");
  bind(library.multi_perform, "curl_multi_perform");
  bind(library.multi_poll, "curl_multi_poll");
  bind(library.multi_wakeup, "curl_multi_wakeup");
  bind(library.multi_info_read, "curl_multi_info_read");
  bind(library.multi_cleanup, "curl_multi_cleanup");
  bind(library.slist_append, "curl_slist_append");
  bind(library.slist_free_all, "curl_slist_free_all");
  bind(library.url, "curl_url");
  bind(library.url_set, "curl_url_set");
  bind(library.url_get, "curl_url_get");
  bind(library.url_cleanup, "curl_url_cleanup");
  bind(library.free, "curl_free");
  bind(library.version_info, "curl_version_info");
  return all;
}

}  // namespace

bool LoadCurl() {
  static std::once_flag once;
  static bool loaded = false;
  std::call_once(once, [] {
    // Kept loaded for the rest of the process.
    void* handle = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      const char* why = dlerror();
      Log::Error(std::string("libcurl cannot be loaded (") + (why ? why : "no reason given") + "): the game plays offline");
      return;
    }
    loaded = Bind(handle) && library.global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  });
  return loaded;
}

const CurlLibrary& Curl() { return library; }

}  // namespace engine::net

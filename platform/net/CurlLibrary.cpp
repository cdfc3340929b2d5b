#include "platform/net/CurlLibrary.h"

#include <mutex>

#include "platform/core/LoadedLibrary.h"

namespace engine::net {
namespace {

CurlLibrary library{};
std::mutex loading;
bool ending = false;

}  // namespace

void EndCurlLoading() {
  const std::lock_guard<std::mutex> lock(loading);
  ending = true;
}

bool LoadCurl() {
  static std::once_flag once;
  static bool loaded = false;
  const std::lock_guard<std::mutex> lock(loading);
  if (ending) return loaded;
  std::call_once(once, [] {
    LoadedLibrary lib("libcurl.so.4", "libcurl", "the game plays offline");
    bool all = lib.Loaded();
    all &= lib.Bind(library.global_init, "curl_global_init");
    all &= lib.Bind(library.easy_init, "curl_easy_init");
    all &= lib.Bind(library.easy_setopt, "curl_easy_setopt");
    all &= lib.Bind(library.easy_getinfo, "curl_easy_getinfo");
    all &= lib.Bind(library.easy_cleanup, "curl_easy_cleanup");
    all &= lib.Bind(library.easy_strerror, "curl_easy_strerror");
    all &= lib.Bind(library.multi_init, "curl_multi_init");
    all &= lib.Bind(library.multi_setopt, "curl_multi_setopt");
    all &= lib.Bind(library.multi_add_handle, "curl_multi_add_handle");
    all &= lib.Bind(library.multi_remove_handle, "curl_multi_remove_handle");
    all &= lib.Bind(library.multi_perform, "curl_multi_perform");
    all &= lib.Bind(library.multi_poll, "curl_multi_poll");
    all &= lib.Bind(library.multi_wakeup, "curl_multi_wakeup");
    all &= lib.Bind(library.multi_info_read, "curl_multi_info_read");
    all &= lib.Bind(library.multi_cleanup, "curl_multi_cleanup");
    all &= lib.Bind(library.slist_append, "curl_slist_append");
    all &= lib.Bind(library.slist_free_all, "curl_slist_free_all");
    all &= lib.Bind(library.url, "curl_url");
    all &= lib.Bind(library.url_set, "curl_url_set");
    all &= lib.Bind(library.url_get, "curl_url_get");
    all &= lib.Bind(library.url_cleanup, "curl_url_cleanup");
    all &= lib.Bind(library.free, "curl_free");
    all &= lib.Bind(library.version_info, "curl_version_info");
    loaded = all && library.global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  });
  return loaded;
}

const CurlLibrary& Curl() { return library; }

}  // namespace engine::net

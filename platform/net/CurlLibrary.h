#pragma once
// libcurl, loaded when the network is first used rather than with the program: it brings some
// thirty libraries of its own (TLS, Kerberos, LDAP, SSH …), which would all be mapped and linked
// before the first frame, though only the network threads use it, and only after the start.
#include <curl/curl.h>

namespace engine::net {

struct CurlLibrary {
  decltype(&::curl_global_init) global_init;
  decltype(&::curl_easy_init) easy_init;
  decltype(&::curl_easy_setopt) easy_setopt;
  decltype(&::curl_easy_getinfo) easy_getinfo;
  decltype(&::curl_easy_cleanup) easy_cleanup;
  decltype(&::curl_easy_strerror) easy_strerror;
  decltype(&::curl_multi_init) multi_init;
  decltype(&::curl_multi_setopt) multi_setopt;
  decltype(&::curl_multi_add_handle) multi_add_handle;
  decltype(&::curl_multi_remove_handle) multi_remove_handle;
  decltype(&::curl_multi_perform) multi_perform;
  decltype(&::curl_multi_poll) multi_poll;
  decltype(&::curl_multi_wakeup) multi_wakeup;
  decltype(&::curl_multi_info_read) multi_info_read;
  decltype(&::curl_multi_cleanup) multi_cleanup;
  decltype(&::curl_slist_append) slist_append;
  decltype(&::curl_slist_free_all) slist_free_all;
  decltype(&::curl_url) url;
  decltype(&::curl_url_set) url_set;
  decltype(&::curl_url_get) url_get;
  decltype(&::curl_url_cleanup) url_cleanup;
  decltype(&::curl_free) free;
  decltype(&::curl_version_info) version_info;
};

// Loads libcurl once per process, on any thread; false (told once in the log) when it cannot be.
bool LoadCurl();
// For a program about to end: waits for a loading under way to finish (a process that ends in
// the midst of libcurl's start-up crashes in it), and lets no loading begin after.
void EndCurlLoading();
// Its functions, once LoadCurl has returned true.
const CurlLibrary& Curl();

}  // namespace engine::net

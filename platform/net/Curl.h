#pragma once
// What every libcurl user here shares: the library's one-time set-up and owners of its handles.
#include "platform/net/CurlLibrary.h"

#include <memory>
#include <string>
#include <vector>

namespace engine::net {

// Loads libcurl and sets it up once per process, before the first handle; any thread. False (told
// in the log) when it cannot be loaded.
bool UseCurl();

struct EasyDeleter {
  void operator()(CURL* easy) const { Curl().easy_cleanup(easy); }
};
struct MultiDeleter {
  void operator()(CURLM* multi) const { Curl().multi_cleanup(multi); }
};
struct ListDeleter {
  void operator()(curl_slist* list) const { Curl().slist_free_all(list); }
};
using Easy = std::unique_ptr<CURL, EasyDeleter>;
using Multi = std::unique_ptr<CURLM, MultiDeleter>;
using HeaderList = std::unique_ptr<curl_slist, ListDeleter>;

// Header lines for a request; nullptr for none.
HeaderList MakeHeaderList(const std::vector<std::string>& lines);

// Options both kinds of request use: only http and https, also after a redirect; no signals (the
// game's threads own them); a redirect at most `maxRedirects` deep; no wait for a name lookup
// when a handle is dropped.
void SetCommonOptions(CURL* easy, long connectTimeoutMs, long maxRedirects);

// Why a transfer failed, from its code and libcurl's error text, fit for a log line.
std::string TransferError(CURLcode code, const char* errorBuffer);

}  // namespace engine::net

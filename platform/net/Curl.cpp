#include "platform/net/Curl.h"

#include <mutex>
#include <new>

#include "platform/net/UrlText.h"

namespace engine::net {

void UseCurl() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

HeaderList MakeHeaderList(const std::vector<std::string>& lines) {
  curl_slist* list = nullptr;
  for (const auto& line : lines) {
    curl_slist* longer = curl_slist_append(list, line.c_str());
    if (!longer) {
      curl_slist_free_all(list);
      throw std::bad_alloc();
    }
    list = longer;
  }
  return HeaderList(list);
}

void SetCommonOptions(CURL* easy, long connectTimeoutMs, long maxRedirects) {
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, maxRedirects > 0 ? 1L : 0L);
  curl_easy_setopt(easy, CURLOPT_MAXREDIRS, maxRedirects);
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, connectTimeoutMs);
  curl_easy_setopt(easy, CURLOPT_TCP_KEEPALIVE, 1L);
  // A handle removed while its name is still being looked up does not wait for the lookup's
  // thread: the client's destructor must not hang on a slow resolver.
  curl_easy_setopt(easy, CURLOPT_QUICK_EXIT, 1L);
}

std::string TransferError(CURLcode code, const char* errorBuffer) {
  std::string text = curl_easy_strerror(code);
  if (errorBuffer && *errorBuffer) text += std::string(": ") + errorBuffer;
  return ShownText(text);
}

}  // namespace engine::net

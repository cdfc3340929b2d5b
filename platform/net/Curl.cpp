#include "platform/net/Curl.h"

#include <new>

#include "platform/net/UrlText.h"

namespace engine::net {

bool UseCurl() { return LoadCurl(); }

HeaderList MakeHeaderList(const std::vector<std::string>& lines) {
  curl_slist* list = nullptr;
  for (const auto& line : lines) {
    curl_slist* longer = Curl().slist_append(list, line.c_str());
    if (!longer) {
      Curl().slist_free_all(list);
      throw std::bad_alloc();
    }
    list = longer;
  }
  return HeaderList(list);
}

void SetCommonOptions(CURL* easy, long connectTimeoutMs, long maxRedirects) {
  Curl().easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  Curl().easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  Curl().easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  Curl().easy_setopt(easy, CURLOPT_FOLLOWLOCATION, maxRedirects > 0 ? 1L : 0L);
  Curl().easy_setopt(easy, CURLOPT_MAXREDIRS, maxRedirects);
  Curl().easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, connectTimeoutMs);
  Curl().easy_setopt(easy, CURLOPT_TCP_KEEPALIVE, 1L);
  // A handle removed while its name is still being looked up does not wait for the lookup's
  // thread: the client's destructor must not hang on a slow resolver.
  Curl().easy_setopt(easy, CURLOPT_QUICK_EXIT, 1L);
}

std::string TransferError(CURLcode code, const char* errorBuffer) {
  std::string text = Curl().easy_strerror(code);
  if (errorBuffer && *errorBuffer) text += std::string(": ") + errorBuffer;
  return ShownText(text);
}

}  // namespace engine::net

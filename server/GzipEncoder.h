#pragma once
// Answers in gzip for the clients that accept it (Content-Encoding: gzip). A leaderboard's
// records are JSON of the same few names over and over, and shrink to a fraction on the wire.
#include <zlib.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace dbserver {

// Whether an Accept-Encoding header allows gzip: "gzip", "x-gzip" or "*" with a q above 0.
bool AcceptsGzip(std::string_view acceptEncoding);

class GzipEncoder {
 public:
  // An event stream's encoder keeps a smaller window: a server holds one per listener.
  enum class Use { Reply, Stream };
  explicit GzipEncoder(Use use = Use::Reply);
  ~GzipEncoder();
  GzipEncoder(const GzipEncoder&) = delete;
  GzipEncoder& operator=(const GzipEncoder&) = delete;

  // Compresses `in` and appends what is ready to `out`. Flushed: everything given so far can be
  // decoded from what was appended (an event reaches its listener now, not with the next one).
  // Throws std::runtime_error if zlib fails.
  void Add(std::string_view in, std::string& out, bool flushed = false);
  // The rest and the gzip trailer; nothing may be added afterwards.
  void Finish(std::string& out);

  // A whole body at once.
  static std::string Compress(std::string_view in);

 private:
  void Run(std::string_view in, std::string& out, int flush);
  z_stream zs_{};
};

}  // namespace dbserver

#include "server/GzipEncoder.h"

#include <cctype>
#include <cstdlib>
#include <stdexcept>

namespace dbserver {
namespace {

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

bool SameLetters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// The q of one coding's parameters ("q=0.5"); 1 without one.
double Quality(std::string_view parameters) {
  while (!parameters.empty()) {
    const size_t end = parameters.find(';');
    const std::string_view parameter = Trimmed(parameters.substr(0, end));
    if (parameter.size() >= 2 && (parameter[0] == 'q' || parameter[0] == 'Q') && parameter[1] == '=')
      return std::strtod(std::string(parameter.substr(2)).c_str(), nullptr);
    if (end == std::string_view::npos) break;
    parameters.remove_prefix(end + 1);
  }
  return 1;
}

}  // namespace

bool AcceptsGzip(std::string_view header) {
  bool accepted = false;
  while (true) {
    const size_t end = header.find(',');
    const std::string_view item = header.substr(0, end);
    const size_t semicolon = item.find(';');
    const std::string_view coding = Trimmed(item.substr(0, semicolon));
    const double q = semicolon == std::string_view::npos ? 1 : Quality(item.substr(semicolon + 1));
    // A named gzip decides; "*" stands for it only when it is not named.
    if (SameLetters(coding, "gzip") || SameLetters(coding, "x-gzip")) return q > 0;
    if (coding == "*") accepted = q > 0;
    if (end == std::string_view::npos) return accepted;
    header.remove_prefix(end + 1);
  }
}

GzipEncoder::GzipEncoder(Use use) {
  // 16 + window bits: the gzip wrapper. The whole 32 KB window, for both: the records of a top
  // repeat one another (the same level texts, the same names of members) only a record or two
  // apart, and a record of 45 played levels is 12 KB. A stream's hash table is smaller (its state
  // takes about 160 KB instead of 256 KB): it costs little on records this alike.
  const int memLevel = use == Use::Stream ? 6 : 8;
  if (deflateInit2(&zs_, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, memLevel, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("zlib cannot start a gzip encoder");
}

GzipEncoder::~GzipEncoder() { deflateEnd(&zs_); }

void GzipEncoder::Run(std::string_view in, std::string& out, int flush) {
  zs_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  zs_.avail_in = static_cast<uInt>(in.size());
  char buffer[16 * 1024];
  while (true) {
    zs_.next_out = reinterpret_cast<Bytef*>(buffer);
    zs_.avail_out = sizeof buffer;
    const int result = deflate(&zs_, flush);
    if (result == Z_STREAM_ERROR) throw std::runtime_error("zlib failed to compress an answer");
    out.append(buffer, sizeof buffer - zs_.avail_out);
    // Done once zlib had room to spare: all input taken, and what the flush asks for written.
    if (zs_.avail_out != 0 && zs_.avail_in == 0) break;
    if (result == Z_STREAM_END) break;
  }
}

void GzipEncoder::Add(std::string_view in, std::string& out, bool flushed) {
  // zlib takes at most 4 GB at a time.
  constexpr size_t kPart = size_t{1} << 30;
  while (in.size() > kPart) {
    Run(in.substr(0, kPart), out, Z_NO_FLUSH);
    in.remove_prefix(kPart);
  }
  Run(in, out, flushed ? Z_SYNC_FLUSH : Z_NO_FLUSH);
}

void GzipEncoder::Finish(std::string& out) { Run({}, out, Z_FINISH); }

std::string GzipEncoder::Compress(std::string_view in) {
  GzipEncoder encoder;
  std::string out;
  encoder.Add(in, out);
  encoder.Finish(out);
  return out;
}

}  // namespace dbserver

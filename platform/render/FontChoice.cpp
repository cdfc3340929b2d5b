#include "platform/render/FontChoice.h"

#include <fontconfig/fontconfig.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <utility>

#include "platform/core/Log.h"
#include "platform/scene/Resources.h"

namespace engine {
namespace {

constexpr const char* kRegular = "Fonts/DejaVuSans";
constexpr const char* kBold = "Fonts/DejaVuSans-Bold";

std::optional<std::string> Shipped(const char* path) {
  const auto file = Resources::Locate(path, {".ttf"});
  return file ? std::optional<std::string>(file->string()) : std::nullopt;
}

// The system's best match for the family in that style. A fresh configuration each time: this
// runs only when a shipped font fails, and it honours FONTCONFIG_FILE as it stands then.
std::optional<std::string> SystemFont(bool bold) {
  FcConfig* config = FcInitLoadConfigAndFonts();
  if (!config) return std::nullopt;
  std::optional<std::string> file;
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(bold ? "DejaVu Sans:bold" : "DejaVu Sans"));
  if (pattern) {
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    if (FcPattern* match = FcFontMatch(config, pattern, &result)) {
      FcChar8* path = nullptr;
      if (FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path)
        file = reinterpret_cast<const char*>(path);
      FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
  }
  FcConfigDestroy(config);
  return file;
}

std::string Choose(bool bold, const std::function<bool(const std::string&)>& opens) {
  const char* own = bold ? kBold : kRegular;
  const char* other = bold ? kRegular : kBold;
  const auto shipped = Shipped(own);
  if (shipped && opens(*shipped)) return *shipped;
  const std::string why = std::string("The UI font ") + own + ".ttf " + (shipped ? "cannot be opened" : "is missing");
  if (const auto second = Shipped(other); second && opens(*second)) {
    Log::Warning(why + "; its text is drawn with " + other + ".ttf");
    return *second;
  }
  if (const auto system = SystemFont(bold); system && opens(*system)) {
    Log::Warning(why + ", and so is " + other + ".ttf; its text is drawn with the system font " + *system);
    return *system;
  }
  Log::Error(why + "; no other shipped or system font opens, so its text is not drawn");
  return "";
}

}  // namespace

std::string ShippedUiFontIdentity(bool bold) {
  const auto file = Shipped(bold ? kBold : kRegular);
  std::error_code unknown;
  const auto size = file ? std::filesystem::file_size(*file, unknown) : 0;
  const auto changed = file && !unknown ? std::filesystem::last_write_time(*file, unknown) : std::filesystem::file_time_type{};
  if (!file || unknown) return "";
  return *file + " " + std::to_string(size) + " " + std::to_string(changed.time_since_epoch().count());
}

std::string ChooseUiFont(bool bold, const std::function<bool(const std::string&)>& opens) {
  static std::mutex mutex;
  static std::map<std::pair<std::string, bool>, std::string> chosen;
  const std::lock_guard<std::mutex> lock(mutex);
  const auto key = std::make_pair(Resources::Root().string(), bold);
  if (auto it = chosen.find(key); it != chosen.end()) return it->second;
  return chosen[key] = Choose(bold, opens);
}

}  // namespace engine

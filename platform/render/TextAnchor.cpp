/*
 * Turns a loosely written alignment into a horizontal and a vertical choice. The text is first cut
 * into one or two lower-case words, then each word claims one axis, and a second claim on the same
 * axis throws.
 */
#include "platform/render/TextAnchor.h"

#include <cctype>
#include <stdexcept>
#include <vector>

namespace engine {

TextAnchor TextAnchor::Parse(const std::string& text) {
  // Split "upperRight", "top-left" and "Middle Center" alike into lower-case words.
  std::vector<std::string> words(1);
  for (char ch : text) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (!std::isalpha(c)) {
      if (!words.back().empty()) words.emplace_back();
      continue;
    }
    // A capital opens a new word only if the current one has letters: "MiddleCenter" gives
    // "middle" and "center", but "TOP" gives three one-letter words and is refused.
    if (std::isupper(c) && !words.back().empty()) words.emplace_back();
    words.back() += static_cast<char>(std::tolower(c));
  }
  // A trailing separator leaves an empty last word. For an empty text it is the sole word, so
  // removing it empties the list and the next check throws.
  if (words.back().empty()) words.pop_back();
  if (words.empty() || words.size() > 2) throw std::invalid_argument("\"" + text + "\" is not a text alignment");

  TextAnchor a;
  bool hSet = false, vSet = false;
  for (const auto& w : words) {
    if (w == "top" || w == "upper") {
      if (vSet) throw std::invalid_argument("\"" + text + "\" names two vertical alignments");
      a.vertical = VAlign::Top, vSet = true;
    } else if (w == "bottom" || w == "lower") {
      if (vSet) throw std::invalid_argument("\"" + text + "\" names two vertical alignments");
      a.vertical = VAlign::Bottom, vSet = true;
    } else if (w == "left" || w == "right") {
      if (hSet) throw std::invalid_argument("\"" + text + "\" names two horizontal alignments");
      a.horizontal = w == "left" ? HAlign::Left : HAlign::Right, hSet = true;
    } else if (w == "middle") {
      if (vSet) throw std::invalid_argument("\"" + text + "\" names two vertical alignments");
      // The value is already Middle by default; only the claim is recorded, so that "middle top"
      // throws.
      vSet = true;
    } else if (w == "center" || w == "centre") {
      // "center" alone is both; after a vertical word it is the horizontal one.
      if (!hSet) hSet = true;
      else if (!vSet) vSet = true;
      else throw std::invalid_argument("\"" + text + "\" is not a text alignment");
    } else {
      throw std::invalid_argument("\"" + text + "\" is not a text alignment");
    }
  }
  return a;
}

}  // namespace engine

#pragma once
// Which font file draws the UI's text: the shipped one of the style ("Fonts/DejaVuSans",
// "Fonts/DejaVuSans-Bold"), else the other shipped one, else a system font of the same family
// found through fontconfig. A fallback is logged once per style and content folder.
#include <functional>
#include <string>

namespace engine {

// `opens` tells whether a file is a font that can be drawn with. Empty when nothing opens.
std::string ChooseUiFont(bool bold, const std::function<bool(const std::string& file)>& opens);

// What tells the shipped font of the style from another (its path, size and time of change),
// without opening it; empty when there is none. Text drawn from the same one is the same.
std::string ShippedUiFontIdentity(bool bold);

}  // namespace engine

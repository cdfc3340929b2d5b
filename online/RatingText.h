#pragma once
// Names and numbers of other players fitted to the columns of a leaderboard row. There is no
// text measuring outside the renderer, so widths are estimated from the shapes of the row's
// font (DejaVu Sans): generous enough that what is kept fits, close enough that a name that
// fits is kept whole.
#include <string>

// The name on one line (line breaks and other control characters become blanks), cut with an
// ellipsis when it would be wider than `ems` (the column's width over the font size).
std::string FitName(const std::string& name, float ems);
// The font size at which `digits` characters of a bold number fit `width`: `fontSize` when they
// do, smaller when not, never below half of it.
float FitNumberSize(size_t digits, float width, float fontSize);

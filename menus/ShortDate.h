#pragma once
// A date written the way the device's language writes it short ("Last Load: " labels).
#include <string>

#include "progress/Settings.h"

std::string ShortDate(Settings::DateTime date);
// "Last Load: " and the last gift claim, or "never" while the record holds the first-run date.
std::string LastLoadText(Settings::DateTime lastClaim);

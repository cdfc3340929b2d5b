#pragma once
// An identifier of this device that stays the same from run to run: 32 lowercase hex digits.
#include <string>

namespace engine {

// Kept in "<folder>/device-id", made on first use; a damaged file is replaced (and logged).
std::string DeviceIdentifier(const std::string& folder);

// The same, in the folder of DefaultStorePath().
std::string DeviceIdentifier();

}  // namespace engine

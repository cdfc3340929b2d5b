#pragma once
// SDL's own log and ALSA's error messages go to our log instead of straight to the terminal: on a
// machine without a sound card ALSA writes a screenful of lines while SDL looks for a device.
namespace engine {

// Before SDL starts its subsystems; once per process is enough, more is harmless.
void RouteLibraryMessagesToLog();

}  // namespace engine

#pragma once
// Opening SDL's audio output within a bounded time. A wedged sound server (one
// that takes the connection and never answers) keeps SDL's open waiting for
// ever; the start of the monitor must not wait with it. The open runs on a
// thread of its own; when it has not returned within the bound it is left to
// finish alone, counts as no output, and closes what it opened once it does
// return. Until then SDL's audio is not touched again: every later open fails
// at once.
#include <SDL.h>

#include <chrono>
#include <optional>

namespace nimbrel {

// How long a start waits for the sound output.
inline constexpr std::chrono::milliseconds kOutputOpenBound{2000};

struct OpenedOutput {
    SDL_AudioDeviceID device = 0; // paused; SDL_PauseAudioDevice starts it
    SDL_AudioSpec obtained{};
};

// Starts SDL's audio (a reference the caller drops with
// SDL_QuitSubSystem(SDL_INIT_AUDIO) after closing the device) and opens the
// default output for `wanted`, without format changes. Nothing when SDL's
// audio or the output cannot be had, or not within `bound`.
std::optional<OpenedOutput> OpenOutputWithin(const SDL_AudioSpec& wanted,
                                             std::chrono::milliseconds bound = kOutputOpenBound);

// An open given up on is still waiting inside SDL.
bool OutputOpenStillRunning();

} // namespace nimbrel

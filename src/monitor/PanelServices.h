#pragma once
// What the panel is built with: its timers and its sound device. Kept apart
// from the panel's header so the start-up can name it without the whole panel.
#include "platform/PanelTimers.h"

namespace nimbrel {

class IWaveAudioDevice;

struct PanelServices {
    PanelTimersFactory makeTimers;
    IWaveAudioDevice* sound = nullptr;
};

} // namespace nimbrel

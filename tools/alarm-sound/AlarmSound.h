#pragma once
// The default alarm sound, "alarm.wav": a high-priority alarm signal in the
// manner of IEC 60601-1-8, made the same way each time from the numbers in
// AlarmSound.cpp, so the shipped file can always be made again and checked.
#include "wave/WaveFile.h"

namespace nimbrel::alarm_sound {

// The whole file: 16-bit PCM, mono.
wave::Bytes MakeAlarmSound();

// The ward station's medium-priority alarm, "technical.wav": three lower,
// quieter pulses, so a lost bed or a lost link is told apart from a bed's alarm.
wave::Bytes MakeTechnicalSound();

// The ward station's low-priority alarm, "low.wav": a single short pulse.
wave::Bytes MakeLowSound();

} // namespace nimbrel::alarm_sound

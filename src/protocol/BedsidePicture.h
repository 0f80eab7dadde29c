#pragma once
// What a bed reports: the picture a state message carries, compared with the
// last one to tell what changed.
#include "protocol/WardProtocol.h"

#include <QString>

#include <cstdint>

namespace nimbrel::protocol {

struct BedsidePicture {
    Mode mode = Mode::Surface;
    Phase state = Phase::Idle;
    Method method = Method::Manual;
    std::int32_t input = 0;
    std::int32_t value = 0;
    std::int32_t level = 0;
    Direction direction = Direction::Above;
    std::int32_t delayS = 0;
    bool armed = false;
    bool alarm = false;
    std::int32_t flowMlH = 0;
    std::int32_t drops = 0;
    std::int32_t dropsPerMl = 0;
    bool attached = false;
    bool soundReady = false;
    bool led = false;
    std::int32_t manualLevel = 0;
    std::int32_t delta = 0;
    QString status1;
    QString status2;
    // Alarms raised in this run of the bedside, so a reader can tell one it
    // never saw; counted by the link, not kept in the record.
    std::int64_t alarmsRaised = 0;

    friend bool operator==(const BedsidePicture&, const BedsidePicture&) = default;
};

// Equal in every field a station shows except the value, which changes with
// every sample and travels in the trend.
bool SameApartFromValue(const BedsidePicture& a, const BedsidePicture& b);

// Equal in the values of the settings dialog.
bool SameSettings(const BedsidePicture& a, const BedsidePicture& b);

} // namespace nimbrel::protocol

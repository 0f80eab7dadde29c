#pragma once
// What the hospital's ADT feed says about a bed: A01 admit, A02 transfer,
// A03 discharge, A08 update of the patient's information. The bed is named
// by PV1-3 (point of care, room, bed); a transfer names the bed left in PV1-6.
#include "gateway/Hl7Text.h"
#include "gateway/PcdMessages.h"

#include <QString>

#include <optional>
#include <variant>

namespace nimbrel::gateway {

enum class AdtEvent { Admit, Transfer, Discharge, Update };

struct AdtUpdate {
    AdtEvent event = AdtEvent::Admit;
    BedPlace place;                // PV1-3
    std::optional<BedPlace> prior; // PV1-6, a transfer's
    Patient patient;               // PID-3 (the first identifier), PID-5
};

// The update, or why the message is not one the gateway takes (another
// message type, no PID-3, no PV1-3 bed).
std::variant<AdtUpdate, QString> ReadAdt(const ParsedMessage& message);

} // namespace nimbrel::gateway

#pragma once
// The messages of the two IHE PCD profiles the gateway speaks, HL7 v2.6:
//   PCD-01 Communicate PCD Data: ORU^R01^ORU_R01, a bed's rate and volume
//          infused in the device's containment tree;
//   PCD-04 Report Alert: ORU^R40^ORU_R40, one alert condition at its start,
//          while it lasts and at its end, under one alert identifier.
// Both carry the bed's place in PV1-3 and, when one is known, its patient in
// PID; a bed without a patient is sent with an empty PID-3 and PID-5.
// docs/hospital-gateway.md shows a message of each kind field by field.
#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

namespace nimbrel::gateway {

// MSH-21 of each profile.
inline constexpr char kPcd01Profile[] = "IHE_PCD_001^IHE PCD^1.3.6.1.4.1.19376.1.6.1.1.1^ISO";
inline constexpr char kPcd04Profile[] = "IHE_PCD_ACM_001^IHE PCD^1.3.6.1.4.1.19376.1.6.4.4^ISO";

struct MessageHeader {
    QString sendingApplication; // MSH-3: the gateway's name
    QString sendingFacility;    // MSH-4
    QString receivingApplication;
    QString receivingFacility;
    QString controlId;       // MSH-10: unique for every message sent
    std::int64_t timeMs = 0; // MSH-7
};

// PV1-3: point of care, room, bed, facility.
struct BedPlace {
    QString pointOfCare;
    QString room;
    QString bed;
    QString facility;
    bool operator==(const BedPlace&) const = default;
};

struct Patient {
    QString id;        // PID-3.1
    QString authority; // PID-3.4
    QString family;    // PID-5.1
    QString given;     // PID-5.2
    bool operator==(const Patient&) const = default;
};

struct BedReport {
    BedPlace place;
    std::optional<Patient> patient;
    QString deviceId; // OBX-18 of the device: nimbrel-<ward>-<bed>
};

struct InfusionObservation {
    std::int64_t timeMs = 0;         // OBX-14
    std::optional<int> rateMlH;      // the rate of the last full minute; none before the first
    std::optional<double> infusedMl; // since monitoring started
};

QByteArray BuildPcd01(const MessageHeader& header, const BedReport& bed, const InfusionObservation& o);

enum class AlertPhase { Start, Continue, End };
enum class AlertPriority { High, Medium, Low, None };

struct Alert {
    QString id; // OBR-3: the same in every message of one condition
    AlertPhase phase = AlertPhase::Start;
    AlertPriority priority = AlertPriority::High;
    bool technical = false;          // else physiological
    const char* eventCode = nullptr; // an MDC partition-3 term (MdcCodes.h)
    const char* eventName = nullptr;
    QString text;             // what the person paged reads
    std::int64_t startMs = 0; // OBR-7: when the condition began
    std::int64_t timeMs = 0;  // OBX-14: this report
};

QByteArray BuildPcd04(const MessageHeader& header, const BedReport& bed, const Alert& alert);

// The alert reporter's heartbeat: an ORU^R40 with no priority (PN), event
// phase "present", that tells the alert manager the gateway is alive and its
// link to it works. It names the gateway's ward as its place.
QByteArray BuildPcd04Heartbeat(const MessageHeader& header, const BedPlace& ward, std::int64_t timeMs);

} // namespace nimbrel::gateway

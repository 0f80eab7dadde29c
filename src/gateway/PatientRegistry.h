#pragma once
// Which patient lies in which bed of the gateway's ward, from the hospital's
// ADT feed or, where there is none, from a mapping file. A bed is known by
// its name in the ward; the ADT names it by PV1-3, whose point of care must
// be the ward's (a feed carries the whole hospital: other wards are ignored).
// A patient is in one bed at most: an admission or transfer to another bed
// takes them out of the one they were in.
//
// The mapping file (patients.conf) is INI, one group a bed:
//   [bed.12]
//   id = 000123456        PID-3.1 (required)
//   authority = HOSP      PID-3.4
//   family = Doe          PID-5.1
//   given = Jane          PID-5.2
//   room = 412            PV1-3.2
#include "gateway/AdtReading.h"
#include "gateway/PcdMessages.h"

#include <QString>

#include <map>
#include <optional>
#include <set>

namespace nimbrel::gateway {

class PatientRegistry {
public:
    explicit PatientRegistry(QString pointOfCare) : m_pointOfCare(std::move(pointOfCare)) {}

    // Applies an ADT update; returns the beds of this ward whose patient or room changed.
    std::set<QString> Apply(const AdtUpdate& update);

    // Reads the mapping file; an error names the file and line, and leaves the registry as it was.
    QString LoadMapping(const QString& path);

    std::optional<Patient> PatientAt(const QString& bed) const;
    QString RoomOf(const QString& bed) const;

private:
    struct Occupant {
        std::optional<Patient> patient;
        QString room;
    };
    bool Ours(const BedPlace& place) const { return place.pointOfCare == m_pointOfCare; }
    void RemovePatient(const QString& id, std::set<QString>& changed);

    QString m_pointOfCare;
    std::map<QString, Occupant> m_beds;
};

} // namespace nimbrel::gateway

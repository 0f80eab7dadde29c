/*
 * Keeps the map from bed to patient and room, filled by LoadMapping from a file and changed by
 * Apply for each ADT update. Apply takes the patient out of the beds they were in before it puts
 * them into the new one, which keeps a patient in one bed, and it returns the beds it touched.
 * PatientAt and RoomOf only read the map.
 */
#include "gateway/PatientRegistry.h"

#include "config/IniFile.h"
#include "config/RegularFile.h"
#include "protocol/WardProtocol.h"

#include <QFile>

namespace nimbrel::gateway {

// Goes through every bed and matches on the id alone. Only the patient is cleared; the entry and
// its room stay, so RoomOf still answers for an empty bed.
void PatientRegistry::RemovePatient(const QString& id, std::set<QString>& changed)
{
    for (auto& [bed, occupant] : m_beds) {
        if (occupant.patient && occupant.patient->id == id) {
            occupant.patient.reset();
            changed.insert(bed);
        }
    }
}

std::set<QString> PatientRegistry::Apply(const AdtUpdate& update)
{
    std::set<QString> changed;
    switch (update.event) {
    case AdtEvent::Discharge:
        // A discharge needs no place: the patient is found by id, whatever bed the message names.
        RemovePatient(update.patient.id, changed);
        return changed;
    case AdtEvent::Transfer:
    case AdtEvent::Admit:
        // Comes before the check of the ward, because a transfer to another ward must still empty
        // the bed here.
        RemovePatient(update.patient.id, changed);
        break;
    case AdtEvent::Update:
        break;
    }
    if (!Ours(update.place))
        return changed; // moved to (or updated in) another ward
    if (update.event == AdtEvent::Update) {
        // New details of the patient where they are; an update naming a bed
        // they are not in moves them there, as the feed knows best.
        RemovePatient(update.patient.id, changed);
    }
    // Makes the entry for a bed not seen before and replaces whoever was in a known one. A
    // transfer of a patient from bed 3 to bed 5 returns both; a bed emptied and filled again is
    // listed once, as changed is a set.
    Occupant& occupant = m_beds[update.place.bed];
    occupant.patient = update.patient;
    occupant.room = update.place.room;
    changed.insert(update.place.bed);
    return changed;
}

QString PatientRegistry::LoadMapping(const QString& path)
{
    // Read at start like the gateway's own file: a FIFO here would hold it.
    QFile file;
    if (const QString problem = config::OpenRegularFile(path, file); !problem.isEmpty())
        return QStringLiteral("%1: %2").arg(path, problem);
    const config::IniFile ini = config::IniFile::Parse(file.read(1024 * 1024));
    if (!ini.ok())
        return QStringLiteral("%1: %2").arg(path, ini.error);
    // Filled apart from m_beds, so that an error in a later group leaves the registry untouched.
    std::map<QString, Occupant> beds;
    for (auto it = ini.groups.cbegin(); it != ini.groups.cend(); ++it) {
        // [bed.12] gives 12; a group without the prefix gives an empty name, so IsValidName judges
        // both cases.
        const QString bed = it.key().startsWith(QStringLiteral("bed.")) ? it.key().mid(4) : QString();
        if (!protocol::IsValidName(bed))
            return QStringLiteral("%1: [%2]: a group is [bed.NAME], NAME a bed of the ward").arg(path, it.key());
        const config::IniGroup& g = it.value();
        for (auto k = g.cbegin(); k != g.cend(); ++k) {
            static const QStringList kKeys{QStringLiteral("id"), QStringLiteral("authority"), QStringLiteral("family"),
                                           QStringLiteral("given"), QStringLiteral("room")};
            if (!kKeys.contains(k.key()))
                return QStringLiteral("%1: %2: unknown key %3").arg(path).arg(k.value().line).arg(k.key());
        }
        if (g.value(QStringLiteral("id")).text.isEmpty())
            return QStringLiteral("%1: [%2]: id is required").arg(path, it.key());
        beds[bed] = Occupant{Patient{g.value(QStringLiteral("id")).text, g.value(QStringLiteral("authority")).text,
                                     g.value(QStringLiteral("family")).text, g.value(QStringLiteral("given")).text},
                             g.value(QStringLiteral("room")).text};
    }
    // Replaces the whole map, including what earlier calls of Apply put there.
    m_beds = std::move(beds);
    return {};
}

std::optional<Patient> PatientRegistry::PatientAt(const QString& bed) const
{
    // Uses find, not [], so that asking for an unknown bed adds no entry; an unknown bed and an
    // empty one both give nothing.
    const auto it = m_beds.find(bed);
    return it == m_beds.end() ? std::nullopt : it->second.patient;
}

QString PatientRegistry::RoomOf(const QString& bed) const
{
    const auto it = m_beds.find(bed);
    return it == m_beds.end() ? QString() : it->second.room;
}

} // namespace nimbrel::gateway

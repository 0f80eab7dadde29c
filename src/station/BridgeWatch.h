#pragma once
// The bridges that carry the ward's beds to a station on a central broker,
// as the bridges themselves tell it. A Mosquitto bridge with
// `notifications true` publishes, retained, "1" on its notification topic on
// the central broker when it connects, and leaves "0" there as its will, so
// the central broker says "0" once the ward's broker or the way to it is gone.
// The beds' own wills then never reach the station: without this watch every
// bed would stay "online" and fall silent one by one. The topics are listed
// in station.conf (`bridge`); the ward is cut off while any of them says "0"
// (bridges in series: ward, building, site). A bridge not yet heard counts as
// up: only its "0" is known to cut the ward off.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <map>

namespace nimbrel::station {

class BridgeWatch {
public:
    BridgeWatch() = default;
    explicit BridgeWatch(const QStringList& topics);

    bool Watches(const QString& topic) const { return m_down.count(topic) != 0; }

    enum class Took { Same, Changed, Refused };
    // A notification on a watched topic: "1" up, "0" down; an empty payload
    // (the retained notification removed) is a bridge no longer reporting,
    // taken as up. Anything else is refused and changes nothing.
    Took Take(const QString& topic, const QByteArray& payload);

    bool IsDown(const QString& topic) const;
    bool AnyDown() const;
    QStringList Down() const;

private:
    std::map<QString, bool> m_down;
};

} // namespace nimbrel::station

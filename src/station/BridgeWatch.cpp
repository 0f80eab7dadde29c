/*
 * Holds an up or down flag for each watched topic in a map whose keys are set at construction;
 * Take changes the flags and the other methods read them.
 */
#include "station/BridgeWatch.h"

#include <algorithm>

namespace nimbrel::station {

BridgeWatch::BridgeWatch(const QStringList& topics)
{
    for (const QString& t : topics)
        m_down.emplace(t, false);
}

BridgeWatch::Took BridgeWatch::Take(const QString& topic, const QByteArray& payload)
{
    const auto it = m_down.find(topic);
    if (it == m_down.end())
        return Took::Refused;
    bool down = false;
    if (payload == "0")
        down = true;
    else if (payload != "1" && !payload.isEmpty())
        return Took::Refused;
    // A topic starts as up, so a first "1" gives Same, while "0" and then "1" give Changed both
    // times.
    if (it->second == down)
        return Took::Same;
    it->second = down;
    return Took::Changed;
}

bool BridgeWatch::IsDown(const QString& topic) const
{
    const auto it = m_down.find(topic);
    return it != m_down.end() && it->second;
}

bool BridgeWatch::AnyDown() const
{
    return std::any_of(m_down.begin(), m_down.end(), [](const auto& b) { return b.second; });
}

QStringList BridgeWatch::Down() const
{
    QStringList down;
    for (const auto& [topic, isDown] : m_down)
        if (isDown)
            down << topic;
    return down;
}

} // namespace nimbrel::station

#include "platform/QtPanelTimers.h"

#include <QTimer>

namespace nimbrel {

QtPanelTimers::QtPanelTimers() = default;
QtPanelTimers::~QtPanelTimers() = default;

void QtPanelTimers::SetTimer(int id, int periodMs)
{
    auto& timer = m_timers[id];
    if (!timer) {
        timer = new QTimer(this);
        timer->setTimerType(Qt::PreciseTimer);
        connect(timer, &QTimer::timeout, this, [this, id] {
            if (m_handler)
                m_handler(id);
        });
    }
    timer->start(periodMs < 0 ? 0 : periodMs); // start() on a running timer restarts it
}

void QtPanelTimers::KillTimer(int id)
{
    if (auto it = m_timers.find(id); it != m_timers.end())
        it->second->stop();
}

int QtPanelTimers::RunningPeriod(int id) const
{
    auto it = m_timers.find(id);
    if (it == m_timers.end() || !it->second->isActive())
        return -1;
    return it->second->interval();
}

} // namespace nimbrel

#pragma once
#include "platform/PanelTimers.h"

#include <QObject>
#include <map>

class QTimer;

namespace nimbrel {

// One QTimer per id. Precise timers: a coarse timer may drift by 5 %, which is
// 15 s on a 300 s alarm delay.
class QtPanelTimers final : public QObject, public IPanelTimers {
    Q_OBJECT
public:
    QtPanelTimers();
    ~QtPanelTimers() override;

    void SetHandler(Handler handler) override { m_handler = std::move(handler); }
    void SetTimer(int id, int periodMs) override;
    void KillTimer(int id) override;
    int RunningPeriod(int id) const override;

private:
    Handler m_handler;
    std::map<int, QTimer*> m_timers; // children of this object
};

} // namespace nimbrel

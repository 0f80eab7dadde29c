#pragma once
// Brings the program up and down inside the scenario runner, with the
// runner's virtual timers and recording sound device in place of the real ones.
#include "monitor/nimbrelView.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

namespace nimbrel::scenario {

class ProgramHost {
public:
    explicit ProgramHost(PanelServices services) : m_services(std::move(services)) {}
    ~ProgramHost();

    // Runs the start-up; false when it ended the program (its exit status is then set).
    bool Start();
    // Closes the main window as its close box does; the program then ends.
    void End();

    bool Running() const { return m_running; }
    int ExitStatus() const { return m_exitStatus; }
    CnimbrelView* Panel() const { return m_panel; }
    QWidget* MainWindow() const { return m_window.get(); }

private:
    PanelServices m_services;
    std::unique_ptr<QWidget> m_window;
    QPointer<CnimbrelView> m_panel;
    bool m_running = false;
    int m_exitStatus = 0;
};

} // namespace nimbrel::scenario

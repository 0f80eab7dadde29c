#include "ProgramHost.h"

#include "platform/OperatorMessages.h"
#include "res/Texts.h"

#include <QVBoxLayout>

namespace nimbrel::scenario {

ProgramHost::~ProgramHost()
{
    if (m_running)
        End();
}

bool ProgramHost::Start()
{
    auto window = std::make_unique<QWidget>();
    CnimbrelView* panel = nullptr;
    try {
        panel = new CnimbrelView(m_services, window.get());
    } catch (const SettingsReadError&) {
        ShowOperatorMessage(text::FailedToCreateDocument());
        m_exitStatus = 1;
        return false;
    }
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(panel);
    m_window = std::move(window);
    m_panel = panel;
    m_window->show();
    m_running = true;
    return true;
}

void ProgramHost::End()
{
    if (!m_running)
        return;
    m_window.reset(); // destroys the panel with its window
    m_running = false;
    m_exitStatus = 0;
}

} // namespace nimbrel::scenario

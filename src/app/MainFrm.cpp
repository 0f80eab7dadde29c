#include "app/MainFrm.h"

#include "app/MainMenu.h"
#include "app/nimbrelDoc.h"
#include "platform/SystemFont.h"
#include "res/Texts.h"

#include <QCloseEvent>
#include <QFrame>
#include <QLayout>
#include <QMenuBar>
#include <QVBoxLayout>

namespace nimbrel {

CMainFrame::CMainFrame(CnimbrelDoc& document, const PanelServices& services) : m_document(document)
{
    // Caption, system menu, minimise and close; no maximise box.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    // The panel's texts and its buttons are in the device context's font.
    setFont(SystemFont());
    menuBar(); // the bar exists from the start, empty until menus are added

    // The panel sits in a sunken edge, as a view in a frame does; its own
    // client area stays exactly the panel's size.
    auto* edge = new QFrame(this);
    edge->setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
    auto* layout = new QVBoxLayout(edge);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_panel = new CnimbrelView(services, edge); // may throw: the frame then unwinds whole
    layout->addWidget(m_panel);
    setCentralWidget(edge);

    // Menu 128, accelerators 128 and icon 128, loaded with the frame.
    LoadFrameResources(*this);

    // Not resizable: the window keeps the size its contents ask for, also when
    // menus are added later.
    this->layout()->setSizeConstraint(QLayout::SetFixedSize);

    connect(&m_document, &CnimbrelDoc::titleChanged, this, &CMainFrame::ShowTitle);
    ShowTitle(m_document.GetTitle());
}

CMainFrame::~CMainFrame() = default; // the panel goes with its window, closing the board, then the sound

void CMainFrame::ShowTitle(const QString& documentTitle)
{
    setWindowTitle(text::WindowTitle() + text::CaptionSeparator() + documentTitle);
}

void CMainFrame::closeEvent(QCloseEvent* event)
{
    event->accept();
    emit closed();
}

} // namespace nimbrel

#pragma once
// The main window: a menu bar and, filling the rest, the panel inside a sunken
// edge. No toolbar, no status bar. It can be moved, minimised and closed, but
// neither resized nor maximised; its size follows from the panel's client
// area of 301 x 301 pixels and the menu bar.
//
// Menus: the menus room adds its menus to MenuBar() (QMenuBar::addMenu) and
// its accelerators as actions of this window (addAction), once the frame is
// built; commands reach the panel through Panel() and the document through
// Document(). The exit command closes the window with close(), as the close
// box does.
#include "monitor/nimbrelView.h"

#include <QMainWindow>

class QMenuBar;

namespace nimbrel {

class CnimbrelDoc;

class CMainFrame final : public QMainWindow {
    Q_OBJECT
public:
    // Builds the frame and, inside it, the panel, whose construction reads the
    // settings and opens the board and the sound; throws SettingsReadError as
    // that construction does, and then nothing of the frame remains.
    CMainFrame(CnimbrelDoc& document, const PanelServices& services);
    ~CMainFrame() override;

    CnimbrelView* Panel() const { return m_panel; }
    CnimbrelDoc& Document() const { return m_document; }
    QMenuBar* MenuBar() { return menuBar(); }

signals:
    // The window was closed (close box, exit command, a signal): the message loop ends.
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void ShowTitle(const QString& documentTitle);

    CnimbrelDoc& m_document;
    CnimbrelView* m_panel = nullptr;
};

} // namespace nimbrel

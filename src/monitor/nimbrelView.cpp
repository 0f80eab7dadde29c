// The panel's construction and destruction, its buttons, its timers and its
// repaint requests.
#include "monitor/nimbrelView.h"

#include "platform/BorderedButton.h"
#include "platform/PainterDrawingContext.h"
#include "platform/QtPanelTimers.h"
#include "res/Texts.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>

#include <algorithm>

namespace nimbrel {

namespace {
constexpr int kButtonsTop = 201; // the record's table above, the two buttons below
}

CnimbrelView::CnimbrelView(const PanelServices& services, QWidget* parent)
    : QWidget(parent), m_services(services), m_handOver(this, [this](const BoardEvent& event) { OnBoardEvent(event); })
{
    setFixedSize(PANEL_WIDTH, PANEL_HEIGHT);
    setAutoFillBackground(true); // the background is erased before every paint
    setBackgroundRole(QPalette::Base);

    m_repaintPacer.setSingleShot(true);
    connect(&m_repaintPacer, &QTimer::timeout, this, &CnimbrelView::FlushPendingRepaint);

    m_timers = m_services.makeTimers ? m_services.makeTimers() : std::make_unique<QtPanelTimers>();
    m_timers->SetHandler([this](int id) { OnTimer(id); });

    // The record's initial values are its member initialisers; line 2 tells the phase.
    m_strStatus2 = text::Waiting();

    LoadSettings(); // may throw: nothing below has happened then

    m_strStatus1 = m_nCalibMethod != CALIB_MANUAL ? text::NotCalibrated() : QString();

    OpenInterfaceKit();
    OpenAlarmSound();

    OnCreate();
}

CnimbrelView::~CnimbrelView()
{
    CloseInterfaceKit(); // from here on no board event reaches the panel
    CloseAlarmSound();
}

void CnimbrelView::OnCreate()
{
    m_btnCalibrate = new BorderedButton(text::CalibrateCaption(), this);
    m_btnCalibrate->setObjectName(QStringLiteral("button101"));
    m_btnCalibrate->setGeometry(0, kButtonsTop, 300, 40);
    m_btnCalibrate->setEnabled(m_nCalibMethod != CALIB_MANUAL);
    connect(m_btnCalibrate, &QPushButton::clicked, this, &CnimbrelView::OnCalibrate);

    m_btnMonitor = new BorderedButton(text::MonitorCaption(), this);
    m_btnMonitor->setObjectName(QStringLiteral("button102"));
    m_btnMonitor->setGeometry(0, 241, 300, 59);
    connect(m_btnMonitor, &QPushButton::clicked, this, &CnimbrelView::OnMonitor);
}

void CnimbrelView::SetButtonEnabled(QPushButton* button, bool enabled)
{
    if (button)
        button->setEnabled(enabled);
}

void CnimbrelView::SetTimer(int id, int periodMs) { m_timers->SetTimer(id, periodMs); }

void CnimbrelView::KillTimer(int id) { m_timers->KillTimer(id); }

int CnimbrelView::TimerPeriod(int id) const { return m_timers->RunningPeriod(id); }

namespace {
constexpr qint64 kFrameMs = 33; // 30 frames a second: smooth to the eye, half the cost of 60
}

void CnimbrelView::RequestRepaint()
{
    ++m_nRepaintRequests;
    if (m_repaintPending)
        return;
    m_repaintPending = true;
    // A sample stream of thousands a second must not become thousands of
    // paints: at most one frame per display refresh.
    const qint64 since = m_sinceLastFrame.isValid() ? m_sinceLastFrame.elapsed() : kFrameMs;
    m_repaintPacer.start(static_cast<int>(std::max<qint64>(0, kFrameMs - since)));
}

void CnimbrelView::FlushPendingRepaint()
{
    m_repaintPacer.stop();
    if (!m_repaintPending)
        return;
    m_repaintPending = false;
    m_sinceLastFrame.start();
    // What OnDraw draws lies above the buttons; they repaint themselves when
    // they change, so a frame of the record leaves them out.
    update(0, 0, PANEL_WIDTH, kButtonsTop);
}

void CnimbrelView::paintEvent(QPaintEvent*)
{
    ++m_nPaints;
    QPainter painter(this);
    PainterDrawingContext dc(painter);
    OnDraw(dc);
}

void CnimbrelView::OnTimer(int id)
{
    switch (id) {
    case IDT_ALARM_DELAY:
        RaiseAlarm(); // requests its repaint itself
        break;
    case IDT_CALIBRATION:
        EndCalibrationWindow();
        break;
    case IDT_SOUND_REPEAT:
        PlayAlarmSound(); // runs only while the alarm is on with a sound
        break;
    case IDT_FLOW_MINUTE:
        FlowRateMinute();
        break;
    default:
        break;
    }
    Handled(PanelHandler::Timer);
}

} // namespace nimbrel

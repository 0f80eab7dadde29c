// The program's whole contact with the board library: opening the board, its
// four handlers, the LED on digital output 0, and the close.
#include "monitor/nimbrelView.h"

namespace nimbrel {

using namespace phidget;

void CnimbrelView::OpenInterfaceKit()
{
    m_nValue = 0;
    m_hIfKit = nullptr;
    FollowWatchedInput();
    CPhidgetInterfaceKit_create(&m_hIfKit);
    CPhidget_set_OnAttach_Handler(AsPhidget(m_hIfKit), &CnimbrelView::AttachHandler, this);
    CPhidget_set_OnDetach_Handler(AsPhidget(m_hIfKit), &CnimbrelView::DetachHandler, this);
    CPhidget_set_OnError_Handler(AsPhidget(m_hIfKit), &CnimbrelView::ErrorHandler, this);
    CPhidgetInterfaceKit_set_OnSensorChange_Handler(m_hIfKit, &CnimbrelView::SensorChangeHandler, this);
    CPhidget_open(AsPhidget(m_hIfKit), -1);

    // Events that come during the wait are handed over and applied after it,
    // so they have the last word on the flag; the wait's result only clears it.
    m_bAttached = 1;
    if (CPhidget_waitForAttachment(AsPhidget(m_hIfKit), 500) != 0)
        m_bAttached = 0;

    if (m_bLed == 1)
        SetLedOutput(true);
}

void CnimbrelView::CloseInterfaceKit()
{
    if (m_bLed == 1)
        SetLedOutput(false);
    CPhidget_close(AsPhidget(m_hIfKit)); // returns only when no handler will run again
    CPhidget_delete(AsPhidget(m_hIfKit));
}

void CnimbrelView::SetLedOutput(bool on) { CPhidgetInterfaceKit_setOutputState(m_hIfKit, 0, on ? 1 : 0); }

// The handlers run on the library's thread: they touch nothing of the panel
// but its hand-over queue.
int CnimbrelView::AttachHandler(CPhidgetHandle, void* userPtr)
{
    FromUser(userPtr)->m_handOver.Post({BoardEvent::Kind::Attach});
    return 0;
}

int CnimbrelView::DetachHandler(CPhidgetHandle, void* userPtr)
{
    FromUser(userPtr)->m_handOver.Post({BoardEvent::Kind::Detach});
    return 0;
}

int CnimbrelView::ErrorHandler(CPhidgetHandle, void*, int, const char*) { return 0; }

int CnimbrelView::SensorChangeHandler(CPhidgetInterfaceKitHandle, void* userPtr, int index, int value)
{
    // The hand-over drops the inputs the panel does not watch; the input is
    // compared with m_nPort again on the panel's thread, where the settings
    // dialog changes it.
    FromUser(userPtr)->m_handOver.Post({BoardEvent::Kind::Sensor, index, value});
    return 0;
}

void CnimbrelView::FollowWatchedInput() { m_handOver.WatchInput(m_nPort); }

void CnimbrelView::OnBoardEvent(const BoardEvent& event)
{
    switch (event.kind) {
    case BoardEvent::Kind::Attach:
    case BoardEvent::Kind::Detach:
        m_bAttached = event.kind == BoardEvent::Kind::Attach ? 1 : 0;
        if (m_bPainted == 1)
            RequestRepaint();
        Handled(PanelHandler::Board);
        break;
    case BoardEvent::Kind::Sensor:
        if (event.index == m_nPort)
            OnSample(event.value);
        break;
    }
}

} // namespace nimbrel

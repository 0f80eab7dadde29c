#pragma once
// The panel: the monitor record and every handler that acts on it. Every read
// and write of the record happens on the panel's thread; the board's handlers
// hand their events over (see backends/board/BoardEventHandOver.h).
#include "backends/audio/WaveAudioDevice.h"
#include "backends/board/BoardEventHandOver.h"
#include "backends/board/BoardLibrary.h"
#include "monitor/MonitorRecord.h"
#include "monitor/PanelServices.h"
#include "platform/PanelTimers.h"

#include <QElapsedTimer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>

class QPushButton;

namespace nimbrel {

class IDrawingContext;
class SettingsArchive;

// The settings file opened but could not be read whole: the panel is not built.
class SettingsReadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Which handler has just run, for an observer of the record.
enum class PanelHandler { Sample, Timer, Calibrate, Monitor, Settings, SettingsSaved, Board };

class CnimbrelView : public QWidget {
    Q_OBJECT
public:
    // Runs the construction in its fixed order: record, settings, status line 1,
    // board, sound, then the buttons. Throws SettingsReadError, before the board
    // and the sound are opened, when the settings file is too short or unreadable.
    explicit CnimbrelView(const PanelServices& services, QWidget* parent = nullptr);
    // Closes the board first, then the sound.
    ~CnimbrelView() override;

    // ---- The monitor record, in declaration order ----
    phidget::CPhidgetInterfaceKitHandle m_hIfKit = nullptr;
    std::int32_t m_nPort = 0;
    std::int32_t m_nValue = 0;
    std::int32_t m_bAttached = 0;
    std::int32_t m_bPainted = 0;
    QPushButton* m_btnCalibrate = nullptr;
    QPushButton* m_btnMonitor = nullptr;
    std::int32_t m_nState = STATE_IDLE;
    std::int32_t m_nAlarmLevel = 0;
    std::int32_t m_nReference = 0;
    std::int32_t m_nMode = MODE_SURFACE;
    std::int32_t m_nCalibMethod = CALIB_MANUAL;
    std::int32_t m_nManualLevel = 0;
    std::int32_t m_nDelta = 0;
    std::int32_t m_nAlarmDelay = 0;
    QString m_strStatus1;
    QString m_strStatus2;
    std::int32_t m_nDirection = ALARM_ABOVE;
    std::int32_t m_bAlarmArmed = 0;
    std::int32_t m_bAlarmOn = 0;
    std::int32_t m_nPeak = 0;
    std::uint32_t m_wDeviceID = 0;
    std::int32_t m_bSoundReady = 0;
    std::int32_t m_bLed = 0;
    std::int32_t m_nDropCount = 0;
    std::int32_t m_nDropsPerMl = 0;
    std::int32_t m_nFlowRate = 0;

    // ---- Handlers ----
    void OnSample(std::int32_t value);
    void OnTimer(int id);
    void OnCalibrate();
    void OnMonitor();
    void OnSettings();
    void OnSaveSettings();
    bool OnUpdateIdleOnly() const { return m_nState == STATE_IDLE; }
    void OnDraw(IDrawingContext& dc);
    long OnMciNotify();

    // ---- Settings file ----
    void Serialize(SettingsArchive& ar);
    void LoadSettings();

    // ---- InterfaceKit link ----
    void OpenInterfaceKit();
    void CloseInterfaceKit();
    void SetLedOutput(bool on);
    static int AttachHandler(phidget::CPhidgetHandle phid, void* userPtr);
    static int DetachHandler(phidget::CPhidgetHandle phid, void* userPtr);
    static int ErrorHandler(phidget::CPhidgetHandle phid, void* userPtr, int errorCode, const char* errorText);
    static int SensorChangeHandler(phidget::CPhidgetInterfaceKitHandle ifKit, void* userPtr, int index, int value);

    // ---- Alarm sound player ----
    void OpenAlarmSound();
    void PlayAlarmSound();
    void StopAlarmSound();
    void CloseAlarmSound();

    // ---- Panel services ----
    void SetTimer(int id, int periodMs);
    void KillTimer(int id);
    int TimerPeriod(int id) const; // -1 when not running
    // Invalidate the whole panel with background erase. Requests that come
    // faster than the display's pace are folded into the next frame.
    void RequestRepaint();
    bool RepaintPending() const { return m_repaintPending; }
    // Paints a folded request now rather than at the next frame.
    void FlushPendingRepaint();
    long RepaintRequests() const { return m_nRepaintRequests; }
    void ResetRepaintRequests() { m_nRepaintRequests = 0; }
    long Paints() const { return m_nPaints; }
    const BoardEventHandOver& HandOver() const { return m_handOver; }
    // Delivers every board event handed over so far (the event loop does this by itself).
    void DeliverBoardEvents() { m_handOver.Drain(); }
    // Tells the hand-over which input to pass on; call it whenever m_nPort changes.
    void FollowWatchedInput();

    // Called on the panel's thread at the end of each handler (a nested one
    // too), once the record holds its new values. The observer reads the
    // record and changes nothing. Unset: nothing is called.
    using HandlerObserver = std::function<void(PanelHandler)>;
    void SetHandlerObserver(HandlerObserver observer) { m_observer = std::move(observer); }

    // The panel's client area is fixed.
    QSize sizeHint() const override { return {PANEL_WIDTH, PANEL_HEIGHT}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void OnCreate();
    void OnBoardEvent(const BoardEvent& event);
    // The steps of OnSample, in the order it takes them.
    void TrackCalibrationExtremes(std::int32_t value);
    bool OnAlarmSide(std::int32_t value) const;
    void SuperviseAlarm(std::int32_t value);
    void ArmAlarm();
    void DisarmAlarm();
    void ClearAlarm();
    void RaiseAlarm();
    void EndCalibrationWindow();
    void FlowRateMinute();
    void SetButtonEnabled(QPushButton* button, bool enabled);
    std::int32_t DeltaRule(std::int32_t base) const;
    static std::int32_t Midpoint(std::int32_t a, std::int32_t b);
    static CnimbrelView* FromUser(void* userPtr) { return static_cast<CnimbrelView*>(userPtr); }
    void Handled(PanelHandler handler) const
    {
        if (m_observer)
            m_observer(handler);
    }

    PanelServices m_services;
    std::unique_ptr<IPanelTimers> m_timers;
    BoardEventHandOver m_handOver;
    long m_nRepaintRequests = 0;
    long m_nPaints = 0;
    QTimer m_repaintPacer;
    QElapsedTimer m_sinceLastFrame;
    bool m_repaintPending = false;
    HandlerObserver m_observer;
};

} // namespace nimbrel

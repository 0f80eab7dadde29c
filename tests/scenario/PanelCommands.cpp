// The scenario commands and keys that act on the panel and its record.
#include "ScenarioRun.h"

#include "support/RecordingDrawingContext.h"
#include "support/ScriptedBoard.h"

#include <QPushButton>
#include <QTest>

namespace nimbrel::scenario {

namespace {

// Marked as not a string, so it is shown bare and an expect must write it without quotes, as in
// m_nPort=3.
std::optional<KeyValue> Number(long long v) { return KeyValue{QString::number(v), false}; }
std::optional<KeyValue> String(const QString& s) { return KeyValue{s, true}; }

} // namespace

// Runs from the ScenarioRun constructor, before any program has been started. That is why each
// command and key below asks for the panel when it is used and not here.
void RegisterPanelCommands(ScenarioRun& run)
{
    // The lambdas capture by copy. Naming the reference in them would copy the ScenarioRun itself,
    // which its unique_ptr member forbids, so they copy this pointer.
    ScenarioRun* const r = &run;
    // Malformed throws, so a returned panel is never null. Commands that drop the result use the
    // call just to refuse the line while the program is down.
    auto panelOf = [r](const ScriptLine& line) {
        CnimbrelView* panel = r->Panel();
        if (!panel)
            r->Malformed(line, QStringLiteral("the program is not running"));
        return panel;
    };
    auto intArg = [r](const ScriptLine& line, size_t i) {
        bool ok = false;
        // A missing token leaves ok false and ends in the same message as text that is no number.
        // The range is checked in 64 bits before the cast, so 2147483648 is refused and does not
        // wrap to a negative int.
        const qlonglong v = i < line.tokens.size() ? line.tokens[i].raw.toLongLong(&ok) : 0;
        if (!ok || v < INT32_MIN || v > INT32_MAX)
            r->Malformed(line, QStringLiteral("bad number"));
        return static_cast<int>(v);
    };

    run.AddCommand(QStringLiteral("sample"), [=](const ScriptLine& line) {
        panelOf(line);
        if (line.tokens.size() != 3)
            r->Malformed(line, QStringLiteral("sample I V"));
        ScriptedBoard::Instance().ReportSensor(intArg(line, 1), intArg(line, 2));
    });
    run.AddCommand(QStringLiteral("attach"), [=](const ScriptLine& line) {
        panelOf(line);
        ScriptedBoard::Instance().ReportAttach();
    });
    run.AddCommand(QStringLiteral("detach"), [=](const ScriptLine& line) {
        panelOf(line);
        ScriptedBoard::Instance().ReportDetach();
    });
    // Takes a pointer to the member, not the button, because the button is looked up on the panel
    // of the moment. A null or blocked button makes the line do nothing; it does not fail the
    // scenario.
    auto click = [=](QPushButton* CnimbrelView::*button) {
        return [=](const ScriptLine& line) {
            CnimbrelView* panel = panelOf(line);
            // A disabled button takes no click, nor does one under a modal dialog.
            if (QPushButton* b = panel->*button; b && !r->InputBlocked(b))
                QTest::mouseClick(b, Qt::LeftButton);
        };
    };
    run.AddCommand(QStringLiteral("click calibrate"), click(&CnimbrelView::m_btnCalibrate));
    run.AddCommand(QStringLiteral("click monitor"), click(&CnimbrelView::m_btnMonitor));
    run.AddCommand(QStringLiteral("paint"), [=](const ScriptLine& line) {
        CnimbrelView* panel = panelOf(line);
        RecordingDrawingContext dc;
        // Draws straight into a fresh recorder, without a repaint request, so the lines printed
        // are the calls of this one drawing.
        panel->OnDraw(dc);
        for (const auto& call : dc.calls)
            r->Print(call);
    });

    // The record, by field name.
    struct IntField {
        const char* name;
        // The members listed below must be exactly std::int32_t, flags included, since a pointer
        // to a bool or short member does not convert to this type.
        std::int32_t CnimbrelView::*field;
    };
    static const IntField kFields[] = {
        {"m_nPort", &CnimbrelView::m_nPort},
        {"m_nValue", &CnimbrelView::m_nValue},
        {"m_bAttached", &CnimbrelView::m_bAttached},
        {"m_bPainted", &CnimbrelView::m_bPainted},
        {"m_nState", &CnimbrelView::m_nState},
        {"m_nAlarmLevel", &CnimbrelView::m_nAlarmLevel},
        {"m_nReference", &CnimbrelView::m_nReference},
        {"m_nMode", &CnimbrelView::m_nMode},
        {"m_nCalibMethod", &CnimbrelView::m_nCalibMethod},
        {"m_nManualLevel", &CnimbrelView::m_nManualLevel},
        {"m_nDelta", &CnimbrelView::m_nDelta},
        {"m_nAlarmDelay", &CnimbrelView::m_nAlarmDelay},
        {"m_nDirection", &CnimbrelView::m_nDirection},
        {"m_bAlarmArmed", &CnimbrelView::m_bAlarmArmed},
        {"m_bAlarmOn", &CnimbrelView::m_bAlarmOn},
        {"m_nPeak", &CnimbrelView::m_nPeak},
        {"m_bSoundReady", &CnimbrelView::m_bSoundReady},
        {"m_bLed", &CnimbrelView::m_bLed},
        {"m_nDropCount", &CnimbrelView::m_nDropCount},
        {"m_nDropsPerMl", &CnimbrelView::m_nDropsPerMl},
        {"m_nFlowRate", &CnimbrelView::m_nFlowRate},
    };
    for (const auto& f : kFields) {
        auto field = f.field;
        // The key holds the member pointer and reads the field at each use, so show and expect see
        // the current value.
        run.AddKey(QString::fromLatin1(f.name), [r, field]() -> std::optional<KeyValue> {
            if (CnimbrelView* p = r->Panel())
                return Number(p->*field);
            // Without a panel the key has no value: show leaves it out, and an expect on it fails
            // but does not stop the file.
            return std::nullopt;
        });
    }
    // Wraps a reader so that it can take the panel by reference and need no null check of its own.
    auto panelKey = [r](std::function<std::optional<KeyValue>(CnimbrelView&)> read) {
        return [r, read]() -> std::optional<KeyValue> {
            if (CnimbrelView* p = r->Panel())
                return read(*p);
            return std::nullopt;
        };
    };
    run.AddKey(QStringLiteral("m_strStatus1"), panelKey([](CnimbrelView& p) { return String(p.m_strStatus1); }));
    run.AddKey(QStringLiteral("m_strStatus2"), panelKey([](CnimbrelView& p) { return String(p.m_strStatus2); }));
    // A missing button reads as 0, the same as a disabled one.
    run.AddKey(QStringLiteral("calibrate.enabled"),
               panelKey([](CnimbrelView& p) { return Number(p.m_btnCalibrate && p.m_btnCalibrate->isEnabled()); }));
    run.AddKey(QStringLiteral("monitor.enabled"),
               panelKey([](CnimbrelView& p) { return Number(p.m_btnMonitor && p.m_btnMonitor->isEnabled()); }));
    // A missing button reads as the empty string, the same as a button without text.
    run.AddKey(QStringLiteral("calibrate.caption"), panelKey([](CnimbrelView& p) {
                   return String(p.m_btnCalibrate ? p.m_btnCalibrate->text() : QString());
               }));
    run.AddKey(QStringLiteral("monitor.caption"),
               panelKey([](CnimbrelView& p) { return String(p.m_btnMonitor ? p.m_btnMonitor->text() : QString()); }));
    for (int id = 1; id <= 4; ++id) {
        run.AddKey(QStringLiteral("timer%1").arg(id), panelKey([id](CnimbrelView& p) -> std::optional<KeyValue> {
                       const int period = p.TimerPeriod(id);
                       // A negative period is shown as the bare word off, so a script writes
                       // timer1=off without quotes. Zero is still shown as a number.
                       return KeyValue{period < 0 ? QStringLiteral("off") : QString::number(period), false};
                   }));
    }
    run.AddKey(QStringLiteral("repaints"), panelKey([](CnimbrelView& p) { return Number(p.RepaintRequests()); }));
}

} // namespace nimbrel::scenario

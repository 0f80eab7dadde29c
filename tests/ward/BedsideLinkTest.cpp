// The bedside link on virtual time with a recording publisher: the exact
// messages of each transition, what is kept while the broker is away and
// what is dropped first when that is too much.
#include "ward/BedsideLink.h"
#include "support/PanelFixture.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace nimbrel;
using namespace nimbrel::testing;
using namespace nimbrel::ward;

namespace {
constexpr std::int64_t kEpoch = 1'766'000'000'000; // the virtual clock's 0, in UTC ms
constexpr std::int64_t kSession = 1'765'999'999'000;

struct Recorder final : IWardPublisher {
    bool Publish(const mqtt::MqttMessage& m) override
    {
        if (!connected)
            return false;
        sent.push_back(m);
        return true;
    }
    // "kind" of each message: the topic's last level, and for events the event kind.
    QStringList Kinds() const
    {
        QStringList out;
        for (const auto& m : sent) {
            const QString topic = QString::fromUtf8(m.topic).section(u'/', -1);
            out << (topic == "event" ? "event:" + Json(m).value("kind").toString() : topic);
        }
        return out;
    }
    static QJsonObject Json(const mqtt::MqttMessage& m) { return QJsonDocument::fromJson(m.payload).object(); }
    QList<QJsonObject> Of(const QString& kind) const
    {
        QList<QJsonObject> out;
        for (const auto& m : sent)
            if (m.topic.endsWith("/" + kind.toUtf8()))
                out << Json(m);
        return out;
    }
    bool connected = true;
    std::vector<mqtt::MqttMessage> sent;
};

struct LinkedPanel {
    explicit LinkedPanel(std::initializer_list<std::int32_t> settings)
    {
        f.WriteSettings(SettingsBytes(settings));
        f.WriteSound();
        CnimbrelView& panel = f.Build();
        link = std::make_unique<BedsideLink>(
            panel, out, BedsideLink::Identity{"4west", "12", kSession}, f.clock.MakeTimers(),
            BedsideLink::Clocks{[this] { return kEpoch + wallStepMs + f.clock.NowMs(); },
                                [this] { return f.clock.NowMs(); }});
        panel.SetHandlerObserver([this](PanelHandler h) { link->OnHandled(h); });
    }
    void Sample(int value)
    {
        ScriptedBoard::Instance().ReportSensor(0, value);
        f.panel->DeliverBoardEvents();
    }
    PanelFixture f;
    Recorder out;
    std::int64_t wallStepMs = 0; // how far the wall clock was set from the virtual time
    std::unique_ptr<BedsideLink> link;
};

// port, level, mode, method, manual level, delta, delay, direction, LED, drops per ml
const std::initializer_list<std::int32_t> kSurface{0, 640, 0, 0, 640, 50, 10, 0, 1, 15};
const std::initializer_list<std::int32_t> kDrip{0, 500, 1, 0, 500, 50, 3, 0, 1, 20};
} // namespace

class BedsideLinkTest : public QObject {
    Q_OBJECT
private slots:
    void surfaceAlarmRaisedAndCleared()
    {
        LinkedPanel p(kSurface);
        p.Sample(600);
        p.link->OnConnected();
        QCOMPARE(p.out.Kinds(), (QStringList{"status", "state"}));
        const QJsonObject birth = Recorder::Json(p.out.sent[0]);
        QCOMPARE(birth,
                 QJsonDocument::fromJson(R"({"schema":1,"session":1765999999000,"online":true,"ts":1766000000000})")
                     .object());
        QVERIFY(p.out.sent[0].retain);
        QCOMPARE(p.out.sent[0].topic, QByteArray("nimbrel/v1/4west/bed/12/status"));
        const QJsonObject state = p.out.Of("state").first();
        QCOMPARE(state["mode"].toString(), "surface");
        QCOMPARE(state["state"].toString(), "idle");
        QCOMPARE(state["value"].toInt(), 600);
        QCOMPARE(state["level"].toInt(), 640);
        QCOMPARE(state["attached"].toBool(), true);
        QCOMPARE(state["sound_ready"].toBool(), true);
        QCOMPARE(state["seq"].toInt(), 1);

        p.out.sent.clear();
        p.f.panel->OnMonitor();
        p.f.clock.Advance(100);
        p.Sample(700);             // arms
        p.f.clock.Advance(10'000); // the delay
        QCOMPARE(p.f.panel->m_bAlarmOn, 1);
        p.Sample(650);
        p.Sample(600); // clears
        p.f.clock.Advance(200);
        p.f.panel->OnMonitor();
        p.f.clock.Advance(200);

        const QList<QJsonObject> events = p.out.Of("event");
        QStringList kinds;
        for (const auto& e : events)
            kinds << e["kind"].toString();
        QCOMPARE(kinds, (QStringList{"monitoring_started", "alarm_raised", "alarm_cleared", "monitoring_stopped"}));
        for (int i = 0; i < events.size(); ++i)
            QCOMPARE(events[i]["seq"].toInt(), i + 1);
        QCOMPARE(events[1], QJsonDocument::fromJson(
                                R"({"schema":1,"session":1765999999000,"seq":2,"ts":1766000010100,"kind":"alarm_raised",
                                    "value":700,"level":640,"direction":"above","delay_s":10,"mode":"surface"})")
                                .object());
        QCOMPARE(events[2]["cause"].toString(), "value_returned");
        QCOMPARE(events[2]["value"].toInt(), 600);
        QCOMPARE(events[3]["ts"].toInteger(), kEpoch + 10'300);

        // The state followed each change within a tick; the last one is idle again.
        const QList<QJsonObject> states = p.out.Of("state");
        QVERIFY(std::any_of(states.begin(), states.end(), [](const QJsonObject& s) { return s["alarm"].toBool(); }));
        QCOMPARE(states.last()["state"].toString(), "idle");
        QCOMPARE(states.last()["alarm"].toBool(), false);
        // Each state tells how many alarms this run raised, so a reader can count those it never saw.
        QCOMPARE(state["alarms"].toInteger(-1), 0);
        QCOMPARE(states.last()["alarms"].toInteger(-1), 1);

        // One trend a second while monitoring, and the part of the last one.
        const QList<QJsonObject> trends = p.out.Of("trend");
        QCOMPARE(trends.size(), 11);
        QCOMPARE(trends[0]["ts"].toInteger(), kEpoch + 1000);
        QCOMPARE(trends[0]["samples"].toInt(), 2); // the start's own look at the value, then 700
        QCOMPARE(trends[0]["max"].toInt(), 700);
        QCOMPARE(trends[5]["samples"].toInt(), 0);
        QCOMPARE(trends[5]["last"].toInt(), 700);
        QCOMPARE(trends[10]["period_ms"].toInt(), 300);
        QCOMPARE(trends[10]["min"].toInt(), 600);
        QVERIFY(!trends[0].contains("drops"));
    }

    void heartbeatWhenNothingChanges()
    {
        LinkedPanel p(kSurface);
        p.link->OnConnected();
        p.out.sent.clear();
        p.f.clock.Advance(4'900);
        QVERIFY(p.out.sent.empty());
        p.f.clock.Advance(200);
        QCOMPARE(p.out.Kinds(), (QStringList{"state"}));
        p.Sample(10); // the value alone is no change
        p.f.clock.Advance(1000);
        QCOMPARE(p.out.Kinds().size(), 1);
    }

    // The wall clock set back or forward while the bed runs (NTP, a hand-set
    // clock): the heartbeat and the trend keep their pace, and each message
    // says the time the wall clock reads.
    void wallClockStepKeepsThePace_data()
    {
        QTest::addColumn<qint64>("stepMs");
        QTest::newRow("back an hour") << qint64{-3'600'000};
        QTest::newRow("back half a second") << qint64{-500};
        QTest::newRow("forward an hour") << qint64{3'600'000};
    }
    void wallClockStepKeepsThePace()
    {
        QFETCH(qint64, stepMs);
        LinkedPanel p(kSurface);
        p.link->OnConnected();
        p.f.panel->OnMonitor();
        p.f.clock.Advance(2'500); // the start's state went out at 100
        p.out.sent.clear();
        p.wallStepMs = stepMs;
        p.f.clock.Advance(20'000);

        const QList<QJsonObject> states = p.out.Of("state");
        QCOMPARE(states.size(), 4);
        for (int i = 0; i < states.size(); ++i)
            QCOMPARE(states[i]["ts"].toInteger(), kEpoch + stepMs + 5'100 + i * 5'000);
        const QList<QJsonObject> trends = p.out.Of("trend");
        QCOMPARE(trends.size(), 20);
        for (int i = 0; i < trends.size(); ++i) {
            QCOMPARE(trends[i]["ts"].toInteger(), kEpoch + stepMs + 3'000 + i * 1'000);
            QCOMPARE(trends[i]["period_ms"].toInt(), 1000);
        }

        p.f.panel->OnMonitor();
        p.f.clock.Advance(100);
        const QList<QJsonObject> events = p.out.Of("event");
        QCOMPARE(events.size(), 1);
        QCOMPARE(events[0]["ts"].toInteger(), kEpoch + stepMs + 22'500);
        QCOMPARE(p.out.Of("trend").last()["period_ms"].toInt(), 500);
        QCOMPARE(p.out.Of("state").last()["state"].toString(), "idle");
    }

    void dripTrendCountsDrops()
    {
        LinkedPanel p(kDrip);
        p.link->OnConnected();
        p.f.panel->OnMonitor();
        for (int drop = 0; drop < 3; ++drop) {
            p.Sample(600);
            p.Sample(100);
            p.f.clock.Advance(300);
        }
        p.f.clock.Advance(100);
        const QJsonObject trend = p.out.Of("trend").first();
        QCOMPARE(trend["drops"].toInt(), 3);
        QCOMPARE(trend["samples"].toInt(), 7);
        QCOMPARE(trend["min"].toInt(), 0); // the value before any sample, looked at by the start
        QCOMPARE(trend["max"].toInt(), 600);
        QCOMPARE(p.out.Of("state").last()["drops"].toInt(), 3);
    }

    void keptWhileAwayAndDeliveredInOrder()
    {
        LinkedPanel p(kSurface);
        p.out.connected = false;
        p.f.panel->OnMonitor();
        p.Sample(700);
        p.f.clock.Advance(10'000);
        p.Sample(100);
        QVERIFY(p.out.sent.empty());
        QCOMPARE(p.link->Queued(), 13u); // 3 events and 10 trend seconds

        p.f.clock.Advance(5'000);
        p.out.connected = true;
        p.link->OnConnected();
        QStringList kinds = p.out.Kinds();
        QCOMPARE(kinds.first(), "status");
        QCOMPARE(kinds.last(), "state");
        kinds = kinds.mid(1, kinds.size() - 2);
        QCOMPARE(kinds.filter("event:"),
                 (QStringList{"event:monitoring_started", "event:alarm_raised", "event:alarm_cleared"}));
        const QList<QJsonObject> events = p.out.Of("event");
        QCOMPARE(events[1]["ts"].toInteger(), kEpoch + 10'000); // when it happened, not when it was sent
        QCOMPARE(p.link->Queued(), 0u);
    }

    void queueDropsTrendsFirstAndAlarmsLast()
    {
        OutboundQueue q(3);
        auto item = [](const char* name, Weight w) { return QueuedMessage{{name, {}, 1, false}, w}; };
        QVERIFY(q.Push(item("alarm1", Weight::Alarm)));
        QVERIFY(q.Push(item("trend1", Weight::Trend)));
        QVERIFY(q.Push(item("event1", Weight::Event)));
        QVERIFY(!q.Push(item("alarm2", Weight::Alarm))); // trend1 goes
        QVERIFY(!q.Push(item("trend2", Weight::Trend))); // the new trend itself goes: an older event stays
        QVERIFY(!q.Push(item("alarm3", Weight::Alarm))); // event1 goes
        QVERIFY(!q.Push(item("alarm4", Weight::Alarm))); // only alarms: the oldest goes
        QStringList left;
        while (!q.Empty()) {
            left << QString::fromUtf8(q.Front().message.topic);
            q.PopFront();
        }
        QCOMPARE(left, (QStringList{"alarm2", "alarm3", "alarm4"}));
        QCOMPARE(q.Dropped(), 4u);
    }

    void settingsChangedSavedAndCalibrated()
    {
        // reference method on a surface: one press measures and sets the level
        LinkedPanel p({0, 640, 0, 1, 640, 50, 10, 0, 1, 15});
        p.link->OnConnected();
        p.Sample(300);
        p.f.panel->OnCalibrate();
        p.f.panel->OnSaveSettings();
        const QList<QJsonObject> events = p.out.Of("event");
        QCOMPARE(events.size(), 2);
        QCOMPARE(events[0]["kind"].toString(), "calibrated");
        QCOMPARE(events[0]["level"].toInt(), 350);
        QCOMPARE(events[0]["method"].toString(), "reference");
        QCOMPARE(events[1]["kind"].toString(), "settings_saved");
        QCOMPARE(events[1]["delay_s"].toInt(), 10);
        QCOMPARE(events[1]["drops_per_ml"].toInt(), 15);
    }

    void boardDetachedAndAttached()
    {
        LinkedPanel p(kSurface);
        p.link->OnConnected();
        ScriptedBoard::Instance().ReportDetach();
        p.f.panel->DeliverBoardEvents();
        ScriptedBoard::Instance().ReportAttach();
        p.f.panel->DeliverBoardEvents();
        QCOMPARE(p.out.Kinds().filter("event:"), (QStringList{"event:board_detached", "event:board_attached"}));
        QCOMPARE(p.out.Of("event").first()["input"].toInt(), 0);
    }
};

QTEST_MAIN(BedsideLinkTest)
#include "BedsideLinkTest.moc"

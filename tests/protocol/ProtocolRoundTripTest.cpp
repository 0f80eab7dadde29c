// Every kind of message and every field of it, written by the bedside's
// encoder and read back by the station's decoder: what is read is what was written.
#include "Taken.h"
#include "protocol/Decoder.h"
#include "protocol/Encoder.h"
#include "protocol/PictureFields.h"

#include <QTest>

#include <string_view>

using namespace nimbrel::protocol;

Q_DECLARE_METATYPE(nimbrel::protocol::BedsidePicture)
Q_DECLARE_METATYPE(nimbrel::protocol::TrendSecond)

namespace {

constexpr std::int64_t kSession = 1766079000123;
constexpr std::int64_t kTs = 1766079042311;

// A picture with no field at its default, so a field the reader drops shows.
BedsidePicture Busy()
{
    BedsidePicture p;
    p.mode = Mode::Drip;
    p.state = Phase::Monitoring;
    p.method = Method::Measured;
    p.input = 7;
    p.value = 1000;
    p.level = 640;
    p.direction = Direction::Below;
    p.delayS = 300;
    p.armed = true;
    p.alarm = true;
    p.flowMlH = 120;
    p.drops = 41;
    p.dropsPerMl = 1000;
    p.attached = true;
    p.soundReady = true;
    p.led = true;
    p.manualLevel = 500;
    p.delta = 1000;
    p.status1 = QStringLiteral("滴下速度(ml/h) 120");
    p.status2 = QStringLiteral("監視中 \"quoted\" \\ 🙂");
    return p;
}

BedsidePicture Calibrating()
{
    BedsidePicture p;
    p.state = Phase::Calibrating;
    p.method = Method::Reference;
    p.input = 3;
    p.value = 1;
    p.level = 1;
    p.dropsPerMl = 1;
    p.status2 = QStringLiteral("校正中");
    return p;
}

// The members named by `names`, copied from `from`: what an event of a shape carries.
BedsidePicture Only(std::span<const char* const> names, const BedsidePicture& from)
{
    BedsidePicture to;
    to.status1.clear();
    for (const char* name : names) {
        if (const PictureField* f = PictureFieldOf(name))
            std::visit([&](auto member) { to.*member = from.*member; }, f->member);
    }
    return to;
}

// The state as read, as a picture (the two settings a state does not carry left at their defaults).
BedsidePicture PictureOf(const BedState& s)
{
    BedsidePicture p;
    p.mode = s.mode;
    p.state = s.phase;
    p.method = s.method;
    p.input = s.input;
    p.value = static_cast<std::int32_t>(s.value);
    p.level = static_cast<std::int32_t>(s.level);
    p.direction = s.alarmAbove ? Direction::Above : Direction::Below;
    p.delayS = s.delayS;
    p.armed = s.armed;
    p.alarm = s.alarm;
    p.flowMlH = static_cast<std::int32_t>(s.flowMlH);
    p.drops = static_cast<std::int32_t>(s.drops);
    p.dropsPerMl = static_cast<std::int32_t>(s.dropsPerMl);
    p.attached = s.attached;
    p.soundReady = s.soundReady;
    p.led = s.led;
    p.status1 = s.status1;
    p.status2 = s.status2;
    return p;
}

} // namespace

class ProtocolRoundTripTest : public QObject {
    Q_OBJECT

private slots:
    void Status_data()
    {
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<bool>("online");
        QTest::addColumn<bool>("shutdown");
        QTest::addColumn<bool>("hasTs");
        QTest::newRow("birth") << StatusOnline(kSession, kTs) << true << false << true;
        QTest::newRow("will") << StatusWill(kSession) << false << false << false;
        QTest::newRow("shutdown") << StatusShutdown(kSession, kTs) << false << true << true;
    }
    void Status()
    {
        QFETCH(QByteArray, payload);
        const BedStatus s = Taken(ReadStatus(payload));
        QCOMPARE(s.session, kSession);
        QTEST(s.online, "online");
        QTEST(s.shutdown, "shutdown");
        QFETCH(bool, hasTs);
        QCOMPARE(s.ts, hasTs ? std::optional<std::int64_t>(kTs) : std::nullopt);
    }

    void State_data()
    {
        QTest::addColumn<BedsidePicture>("picture");
        QTest::newRow("at start") << BedsidePicture{};
        QTest::newRow("drip, monitoring, in alarm, every field away from its default") << Busy();
        QTest::newRow("calibrating a surface") << Calibrating();
    }
    void State()
    {
        QFETCH(BedsidePicture, picture);
        const BedState s = Taken(ReadState(StateMessage(kSession, 12, kTs, picture)));
        QCOMPARE(s.session, kSession);
        QCOMPARE(s.seq, 12);
        QCOMPARE(s.ts, kTs);
        BedsidePicture expected = picture;
        expected.manualLevel = 0;
        expected.delta = 0;
        QVERIFY(PictureOf(s) == expected);
    }

    // Every kind of event with every field of its shape; the members it does not carry stay unset.
    void Event_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<BedsidePicture>("picture");
        QTest::addColumn<int>("cause");
        for (const EventShape& shape : event::kShapes) {
            QTest::addRow("%s, busy", shape.kind) << QString::fromLatin1(shape.kind) << Busy() << 0;
            QTest::addRow("%s, calibrating", shape.kind) << QString::fromLatin1(shape.kind) << Calibrating() << 1;
        }
    }
    void Event()
    {
        QFETCH(QString, kind);
        QFETCH(BedsidePicture, picture);
        QFETCH(int, cause);
        const QByteArray k = kind.toLatin1();
        const EventShape* shape = ShapeOf(kind);
        QVERIFY(shape);
        const BedEvent e = Taken(ReadEvent(EventMessage(
            kSession, 7, kTs, k.constData(), EventFields(k.constData(), picture, static_cast<Cause>(cause)))));
        QCOMPARE(e.session, kSession);
        QCOMPARE(e.seq, 7);
        QCOMPARE(e.ts, kTs);
        QCOMPARE(e.kind, kind);
        QVERIFY(e.fields == Only(shape->fields, picture));
        const bool carriesCause = kind == QLatin1String(event::kAlarmCleared);
        QCOMPARE(e.cause, carriesCause ? std::optional<Cause>(static_cast<Cause>(cause)) : std::nullopt);
    }

    void Trend_data()
    {
        QTest::addColumn<TrendSecond>("second");
        QTest::newRow("surface: no drops") << TrendSecond{kTs, 1000, 997, 0, 1000, 512, 640, std::nullopt};
        QTest::newRow("drip: drops") << TrendSecond{kTs, 1000, 1000, 12, 980, 13, 500, 4};
        QTest::newRow("the part of a second left at the stop, no sample in it")
            << TrendSecond{kTs, 1, 0, 300, 300, 300, 0, 0};
    }
    void Trend()
    {
        QFETCH(TrendSecond, second);
        const TrendPoint t = Taken(ReadTrend(TrendMessage(kSession, second)));
        QCOMPARE(t.ts, second.end);
        QCOMPARE(t.periodMs, second.periodMs);
        QCOMPARE(t.samples, second.samples);
        QCOMPARE(t.min, second.min);
        QCOMPARE(t.max, second.max);
        QCOMPARE(t.last, second.last);
        QCOMPARE(t.level, second.level);
        QCOMPARE(t.drops, second.drops ? std::optional<std::int64_t>(*second.drops) : std::nullopt);
    }

    // A damaged settings file reaches the record unchecked: the writer still
    // writes a message the reader takes, each number at its nearest meaning.
    void DamagedNumbersWrittenReadably()
    {
        BedsidePicture p = Busy();
        p.input = 9;
        p.level = 5000;
        p.delayS = -4;
        p.dropsPerMl = 0;
        p.flowMlH = -300;
        p.drops = 2'000'000;
        p.manualLevel = -1;
        p.delta = 1'000'000;
        p.mode = static_cast<Mode>(7);
        const BedState s = Taken(ReadState(StateMessage(kSession, 1, kTs, p)));
        QCOMPARE(s.input, 7);
        QCOMPARE(s.level, 1000.0);
        QCOMPARE(s.delayS, 0);
        QCOMPARE(s.flowMlH, 0.0);
        QCOMPARE(s.drops, 100000);
        QCOMPARE(s.mode, Mode::Surface);
        const BedEvent e = Taken(ReadEvent(
            EventMessage(kSession, 1, kTs, event::kSettingsChanged, EventFields(event::kSettingsChanged, p))));
        QCOMPARE(e.fields.manualLevel, 0);
        QCOMPARE(e.fields.delta, 1000);
        // A drip set of more than 1000 drops per ml is no set: none known, not a wrong figure.
        for (const std::int32_t damaged : {0, -3, 1001, 5000}) {
            p.dropsPerMl = damaged;
            QCOMPARE(Taken(ReadState(StateMessage(kSession, 1, kTs, p))).dropsPerMl, 0.0);
        }
    }

    // Every name a shape or the state lists is one the writer and the reader both know.
    void EveryListedFieldKnown()
    {
        for (const char* name : kStateFields)
            QVERIFY2(PictureFieldOf(name), name);
        for (const EventShape& shape : event::kShapes)
            for (const char* name : shape.fields)
                QVERIFY2(PictureFieldOf(name) || std::string_view(name) == field::kCause, name);
    }
};

QTEST_GUILESS_MAIN(ProtocolRoundTripTest)
#include "ProtocolRoundTripTest.moc"

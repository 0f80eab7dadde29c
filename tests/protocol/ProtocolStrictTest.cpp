// What a reader refuses: a message with a required field missing, of a wrong
// type, a number outside its range or with a fraction where an integer
// belongs, a name not in its table. Each case starts from a message the
// bedside's encoder writes and changes one field, so that only that change
// can be what is refused.
#include "protocol/Decoder.h"
#include "protocol/Encoder.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <limits>

using namespace nimbrel::protocol;

namespace {

// Both numbers lie far below 2^53 (9007199254740992), so they pass unchanged through With even
// where JSON numbers are held as doubles.
constexpr std::int64_t kSession = 1766079000123;
constexpr std::int64_t kTs = 1766079042311;

// Fields not set here keep the defaults of BedsidePicture. The value 420 is also spelled out as
// text in the row "an integer written with a point": with another value here, the replacement
// there would find nothing and that row would only repeat "state as written".
BedsidePicture Monitoring()
{
    BedsidePicture p;
    p.mode = Mode::Drip;
    p.state = Phase::Monitoring;
    p.value = 420;
    p.level = 500;
    p.delayS = 10;
    p.flowMlH = 120;
    p.drops = 3;
    p.dropsPerMl = 20;
    p.attached = true;
    p.soundReady = true;
    return p;
}

QByteArray State() { return StateMessage(kSession, 3, kTs, Monitoring()); }
// The kind is passed twice, as the message's name and to choose its fields, so name and fields
// agree until a row changes one of them.
QByteArray Event(const char* kind) { return EventMessage(kSession, 2, kTs, kind, EventFields(kind, Monitoring())); }
// The numbers are matched to TrendSecond by position. The period is 1000, the largest whole one
// not refused below, where 1001 is.
QByteArray Trend() { return TrendMessage(kSession, TrendSecond{kTs, 1000, 40, 400, 430, 420, 500, 2}); }

// `payload` with the field `name` set to `v`, or left out when `v` is undefined.
QByteArray With(const QByteArray& payload, const char* name, const QJsonValue& v)
{
    // The result is a payload again, so calls can be nested to change two fields. Going through
    // QJsonObject may reorder the fields; no row depends on their order.
    QJsonObject o = QJsonDocument::fromJson(payload).object();
    // Only an undefined value takes the field out. A JSON null is a value and stays in the
    // message, which is what the row "status1 null" needs.
    if (v.isUndefined())
        o.remove(QLatin1String(name));
    else
        o[QLatin1String(name)] = v;
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// Whether the payload on a topic of `kind` is read, and the reason when it is not.
std::optional<QString> Refusal(const QString& kind, const QByteArray& payload)
{
    // The readers return variants of different types that share QString as the refusal, hence the
    // generic lambda. No value in the result means that the message was read.
    auto why = [](const auto& read) -> std::optional<QString> {
        if (const QString* w = std::get_if<QString>(&read))
            return *w;
        return std::nullopt;
    };
    if (kind == QLatin1String(kStatus))
        return why(ReadStatus(payload));
    if (kind == QLatin1String(kState))
        return why(ReadState(payload));
    if (kind == QLatin1String(kEvent))
        return why(ReadEvent(payload));
    // A kind that matches none of the three above also ends here, so a new kind needs its own
    // branch before it gets rows.
    return why(ReadTrend(payload));
}

// The type has to be given, since a default QJsonValue is null and With would then write a null
// instead of removing the field.
const QJsonValue kMissing = QJsonValue(QJsonValue::Undefined);

} // namespace

class ProtocolStrictTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test finds this function by its name, Read with _data added, and then runs Read once for
    // each row. A row is the topic's kind, the payload and whether the reader must accept it.
    void Read_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<bool>("read");
        const QString state = QLatin1String(kState);
        const QString event = QLatin1String(kEvent);
        const QString trend = QLatin1String(kTrend);
        const QString status = QLatin1String(kStatus);
        // The values are streamed in the order of the columns above; a wrong type or number of
        // them stops the test program at run time.
        auto refused = [&](const char* row, const QString& kind, const QByteArray& payload) {
            QTest::newRow(row) << kind << payload << false;
        };
        auto read = [&](const char* row, const QString& kind, const QByteArray& payload) {
            QTest::newRow(row) << kind << payload << true;
        };

        // This row carries the refusals below: if the unchanged message were refused, they would
        // pass whatever field they change.
        read("state as written", state, State());
        read("a field this version does not name", state, With(State(), "oxygen", 97));
        // Both limits belong to the range: 0 and 1000 are read here, while -1 and 1001 are refused
        // below. The next row does the same for input (7 read, 8 refused) and delay (300 read, 301
        // refused).
        read("value at 0 and level at 1000", state, With(With(State(), field::kValue, 0), field::kLevel, 1000));
        read("input 7, delay 300 s", state, With(With(State(), field::kInput, 7), field::kDelayS, 300));
        // Zero is accepted here as a value of its own, while 0.5, 1001 and -20 are refused below.
        read("no drip set known", state, With(State(), field::kDropsPerMl, 0));
        // The bytes are edited directly because With would write the number back as 420. What
        // counts is the value, not the spelling: 420.0 is whole and is read, 420.5 is refused.
        read("an integer written with a point", state, QByteArray(State()).replace("\"value\":420", "\"value\":420.0"));

        // Numbers that ran off the tile or raised a false "bag nearly empty".
        refused("value 1e308", state, With(State(), field::kValue, 1e308));
        refused("value -1", state, With(State(), field::kValue, -1));
        refused("value 1001", state, With(State(), field::kValue, 1001));
        refused("value 420.5", state, With(State(), field::kValue, 420.5));
        refused("level 1e308", state, With(State(), field::kLevel, 1e308));
        refused("level 0.5", state, With(State(), field::kLevel, 0.5));
        // Cut to an integer, 1e-300 would be a plausible 0. It is refused only if the fraction is
        // looked for before the number is converted.
        refused("flow 1e-300", state, With(State(), field::kFlowMlH, 1e-300));
        refused("flow 1e308", state, With(State(), field::kFlowMlH, 1e308));
        refused("flow -1", state, With(State(), field::kFlowMlH, -1));
        refused("flow 120.25", state, With(State(), field::kFlowMlH, 120.25));
        refused("flow 100001", state, With(State(), field::kFlowMlH, 100001));
        refused("drops 2.5", state, With(State(), field::kDrops, 2.5));
        refused("drops -3", state, With(State(), field::kDrops, -3));
        refused("drops per ml 0.5", state, With(State(), field::kDropsPerMl, 0.5));
        refused("drops per ml 1001", state, With(State(), field::kDropsPerMl, 1001));
        refused("drops per ml -20", state, With(State(), field::kDropsPerMl, -20));
        refused("input 8", state, With(State(), field::kInput, 8));
        refused("input -1", state, With(State(), field::kInput, -1));
        refused("delay 301 s", state, With(State(), field::kDelayS, 301));
        refused("delay 1.5 s", state, With(State(), field::kDelayS, 1.5));
        refused("seq 0", state, With(State(), field::kSeq, 0));
        // 9e15 is whole and still below 2^53, so a double holds it exactly; the refusal has to
        // come from a limit on seq itself.
        refused("seq 9e15", state, With(State(), field::kSeq, 9e15));
        // Converting 1e300 to a 64-bit integer is undefined in C++, so the range has to be judged
        // while the number is still a double.
        refused("seq 1e300", state, With(State(), field::kSeq, 1e300));
        refused("seq 2.5", state, With(State(), field::kSeq, 2.5));
        refused("session 0", state, With(State(), field::kSession, 0));
        // 9.1e15 is above 2^53, where doubles no longer hold every integer and neighbouring
        // sessions could become equal.
        refused("session 9.1e15", state, With(State(), field::kSession, 9.1e15));
        refused("ts -1", state, With(State(), field::kTs, -1));
        refused("ts 1e300", state, With(State(), field::kTs, 1e300));
        refused("schema 2", state, With(State(), field::kSchema, 2));
        // The right digits in a string are still the wrong type. The rows for input, led, alarm
        // and value below hold the reader to the same rule: nothing is converted.
        refused("schema \"1\"", state, With(State(), field::kSchema, QStringLiteral("1")));

        // Wrong types, in every field that cleared an alarm when it was applied.
        refused("method 1", state, With(State(), field::kMethod, 1));
        refused("method \"auto\"", state, With(State(), field::kMethod, QStringLiteral("auto")));
        refused("input \"3\"", state, With(State(), field::kInput, QStringLiteral("3")));
        refused("input true", state, With(State(), field::kInput, true));
        refused("led 1", state, With(State(), field::kLed, 1));
        refused("led \"true\"", state, With(State(), field::kLed, QStringLiteral("true")));
        refused("status1 null", state, With(State(), field::kStatus1, QJsonValue::Null));
        refused("status2 []", state, With(State(), field::kStatus2, QJsonArray{}));
        refused("alarm 0", state, With(State(), field::kAlarm, 0));
        refused("alarm \"false\"", state, With(State(), field::kAlarm, QStringLiteral("false")));
        refused("value \"420\"", state, With(State(), field::kValue, QStringLiteral("420")));
        refused("value {}", state, With(State(), field::kValue, QJsonObject{}));
        refused("mode \"DRIP\"", state, With(State(), field::kMode, QStringLiteral("DRIP")));
        refused("direction \"sideways\"", state, With(State(), field::kDirection, QStringLiteral("sideways")));
        refused("state \"\"", state, With(State(), field::kState, QString()));

        // Every field of a state is required.
        for (const char* name : {field::kSchema, field::kSession, field::kSeq, field::kTs})
            QTest::addRow("state without %s", name) << state << With(State(), name, kMissing) << false;
        // The names come from the protocol's own table, so a field added there gets its row here.
        // If the encoder did not write it, removing it would change nothing and the row would
        // fail.
        for (const char* name : kStateFields)
            QTest::addRow("state without %s", name) << state << With(State(), name, kMissing) << false;

        // Every event kind with the fields of its shape, each required and checked.
        for (const EventShape& shape : event::kShapes) {
            // A kind added to kShapes is tested without a change here, provided EventFields fills
            // the fields its shape lists.
            QTest::addRow("%s as written", shape.kind) << event << Event(shape.kind) << true;
            for (const char* name : shape.fields) {
                QTest::addRow("%s without %s", shape.kind, name)
                    << event << With(Event(shape.kind), name, kMissing) << false;
                // An empty array is neither number, text nor truth value, so one wrong value
                // serves for every field whatever its type.
                QTest::addRow("%s with %s []", shape.kind, name)
                    << event << With(Event(shape.kind), name, QJsonArray{}) << false;
            }
        }
        refused("alarm_raised value 1e308", event, With(Event(event::kAlarmRaised), field::kValue, 1e308));
        refused("alarm_raised level 640.5", event, With(Event(event::kAlarmRaised), field::kLevel, 640.5));
        refused("alarm_cleared cause \"boredom\"", event,
                With(Event(event::kAlarmCleared), field::kCause, QStringLiteral("boredom")));
        refused("settings_changed manual level 1001", event,
                With(Event(event::kSettingsChanged), field::kManualLevel, 1001));
        refused("settings_changed delta -1", event, With(Event(event::kSettingsChanged), field::kDelta, -1));
        refused("board_attached input 8", event, With(Event(event::kBoardAttached), field::kInput, 8));
        // The rows for seq and kind all start from the same event, as these fields are not
        // particular to one kind.
        refused("event seq 0", event, With(Event(event::kCalibrated), field::kSeq, 0));
        refused("event seq 9e15", event, With(Event(event::kCalibrated), field::kSeq, 9e15));
        // A kind has to be formed like a name even when it is not known: "a/b" is refused here,
        // "nurse_called" is read below.
        refused("event kind not a name", event, With(Event(event::kCalibrated), field::kKind, QStringLiteral("a/b")));
        refused("event kind 3", event, With(Event(event::kCalibrated), field::kKind, 3));
        refused("event without kind", event, With(Event(event::kCalibrated), field::kKind, kMissing));
        // The level of 1e308 shows that the fields of an unknown kind are not checked; in a kind
        // with a shape, such a number is refused.
        read("a kind this version does not name, its fields unread", event,
             With(With(Event(event::kCalibrated), field::kKind, QStringLiteral("nurse_called")), field::kLevel, 1e308));

        read("trend as written", trend, Trend());
        // Of the trend's fields tested here, drops alone may be absent. When it is present it is
        // checked, as the rows with 1e-300 and -1 show.
        read("trend without drops (surface)", trend, With(Trend(), field::kDrops, kMissing));
        for (const char* name :
             {field::kTs, field::kPeriodMs, field::kSamples, field::kMin, field::kMax, field::kLast, field::kLevel}) {
            QTest::addRow("trend without %s", name) << trend << With(Trend(), name, kMissing) << false;
            QTest::addRow("trend with %s 0.5", name) << trend << With(Trend(), name, 0.5) << false;
            QTest::addRow("trend with %s \"1\"", name) << trend << With(Trend(), name, QStringLiteral("1")) << false;
        }
        refused("trend max 1e308", trend, With(Trend(), field::kMax, 1e308));
        refused("trend min -1", trend, With(Trend(), field::kMin, -1));
        refused("trend drops 1e-300", trend, With(Trend(), field::kDrops, 1e-300));
        refused("trend drops -1", trend, With(Trend(), field::kDrops, -1));
        refused("trend period 0 ms", trend, With(Trend(), field::kPeriodMs, 0));
        refused("trend period 1001 ms", trend, With(Trend(), field::kPeriodMs, 1001));

        read("birth", status, StatusOnline(kSession, kTs));
        // StatusWill is given no time, and its message is read without one. The birth and the
        // shutdown are refused below when ts is taken out.
        read("will", status, StatusWill(kSession));
        read("shutdown", status, StatusShutdown(kSession, kTs));
        refused("birth without ts", status, With(StatusOnline(kSession, kTs), field::kTs, kMissing));
        refused("shutdown without ts", status, With(StatusShutdown(kSession, kTs), field::kTs, kMissing));
        // The will may leave ts out, but a ts that is there must still be a whole number.
        refused("will with ts 0.5", status, With(StatusWill(kSession), field::kTs, 0.5));
        refused("offline without reason", status, With(StatusWill(kSession), field::kReason, kMissing));
        refused("offline for a reason not named", status,
                With(StatusWill(kSession), field::kReason, QStringLiteral("tired")));
        refused("online \"true\"", status, With(StatusOnline(kSession, kTs), field::kOnline, QStringLiteral("true")));
        refused("status session 1e308", status, With(StatusOnline(kSession, kTs), field::kSession, 1e308));
        refused("status session -5", status, With(StatusOnline(kSession, kTs), field::kSession, -5));

        for (const QString& kind : {status, state, event, trend}) {
            // Held in a variable so that the pointer given to each %s stays valid for all the rows
            // of this kind.
            const QByteArray k = kind.toLatin1();
            QTest::addRow("%s: not JSON", k.constData()) << kind << QByteArray("{\"schema\":1,") << false;
            QTest::addRow("%s: an array", k.constData()) << kind << QByteArray("[1]") << false;
            QTest::addRow("%s: a number", k.constData()) << kind << QByteArray("1e308") << false;
            QTest::addRow("%s: empty", k.constData()) << kind << QByteArray() << false;
            // The frame around the padding adds 10 bytes (8 before, 2 after), so this well-formed
            // JSON is 10 bytes over the limit.
            QTest::addRow("%s: too large", k.constData())
                << kind << QByteArray("{\"pad\":\"") + QByteArray(kLargestPayloadBytes, 'x') + "\"}" << false;
        }
    }
    void Read()
    {
        // The names and types must match the columns of Read_data exactly, or Qt Test stops the
        // program.
        QFETCH(QString, kind);
        QFETCH(QByteArray, payload);
        QFETCH(bool, read);
        const std::optional<QString> why = Refusal(kind, payload);
        // A reason must be there exactly when the row expects a refusal: for "value 1001", true !=
        // false passes. On failure the message is the unexpected reason, or "read" when a bad
        // payload got through.
        QVERIFY2(why.has_value() != read, why ? qPrintable(*why) : "read");
        // Taken prints this reason when it ends a test, so an empty one would leave that failure
        // unexplained.
        if (why)
            QVERIFY2(!why->isEmpty(), "a refusal says why");
    }
};

// The readers need no window, so the test runs without a GUI application. The moc file is included
// below because the class with Q_OBJECT is declared in this source file.
QTEST_GUILESS_MAIN(ProtocolStrictTest)
#include "ProtocolStrictTest.moc"

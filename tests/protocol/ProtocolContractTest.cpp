// The contract: docs/ward-protocol.md names every field and value the bedside
// writes, and version-1 messages as that document shows them are read. A
// field renamed in the protocol's table without a new version fails here.
#include "Taken.h"
#include "protocol/Decoder.h"
#include "protocol/Encoder.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

using namespace nimbrel::protocol;

namespace {

// Holds the protocol document, searched as plain text, against the encoder and the decoder.
// initTestCase loads it first, along with the names common to the payloads; tests then cut out a
// heading's section, collect the names from its tables and compare them with the top-level keys of
// messages the encoder makes. Enum names are looked for in the whole text, and handwritten
// messages go through the decoder. A document that cannot be opened ends the program through
// qFatal.
QString Doc()
{
    QFile file(QStringLiteral(NIMBREL_PROTOCOL_DOC));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", NIMBREL_PROTOCOL_DOC);
    return QString::fromUtf8(file.readAll());
}

// The text under the heading `heading` up to the next heading of its level or above.
QString Section(const QString& doc, const QString& heading)
{
    // The line breaks on both sides make the heading match as a whole line. A heading that is not
    // found gives an empty section, and so an empty set from TableNames.
    const qsizetype start = doc.indexOf(QStringLiteral("\n") + heading + QStringLiteral("\n"));
    if (start < 0)
        return {};
    // The search starts on the line break that ends the heading, so a heading directly below still
    // counts. One to three hashes end the section whatever the level of `heading`: "## Payloads"
    // stops at its first "###".
    const qsizetype end = doc.indexOf(QRegularExpression(QStringLiteral("\n#{1,3} ")), start + heading.size() + 1);
    return doc.mid(start, end < 0 ? -1 : end - start);
}

// The names in the first column of the section's tables: "| `min`, `max` | ..." gives min and max.
QSet<QString> TableNames(const QString& section)
{
    QSet<QString> names;
    static const QRegularExpression name(QStringLiteral("`([a-z0-9_]+)`"));
    for (const QString& line : section.split(QLatin1Char('\n'))) {
        // Header and separator rows do not open with a backtick and are passed over.
        if (!line.startsWith(QLatin1String("| `")))
            continue;
        // Part 0 is the empty text before the leading bar, so part 1 is the first column.
        const QString first = line.section(QLatin1Char('|'), 1, 1);
        for (const QRegularExpressionMatch& m : name.globalMatch(first))
            names.insert(m.captured(1));
    }
    return names;
}

// Top-level names only; a payload that is not a JSON object gives an empty set.
QSet<QString> Keys(const QByteArray& payload)
{
    const QStringList keys = QJsonDocument::fromJson(payload).object().keys();
    return {keys.begin(), keys.end()};
}

// Each use goes through Keys, which drops the values, so these numbers are never compared.
BedsidePicture Busy()
{
    BedsidePicture p;
    p.mode = Mode::Drip;
    p.state = Phase::Monitoring;
    p.drops = 2;
    p.dropsPerMl = 20;
    return p;
}

// The name must stand in quotes inside backticks, as `"drip"`, so the bare word in running text
// does not count. E{} only picks the overload of NamesOf.
template <typename E>
void ExpectNamesIn(const QString& doc)
{
    for (const Named<E>& n : NamesOf(E{}))
        QVERIFY2(doc.contains(QStringLiteral("`\"%1\"`").arg(QLatin1String(n.name))), n.name);
}

} // namespace

class ProtocolContractTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        m_doc = Doc();
        m_common = TableNames(Section(m_doc, QStringLiteral("## Payloads")).section(QStringLiteral("\n### "), 0, 0));
        // Should the section be renamed or lose its table, this fails, and Qt Test then runs none
        // of the tests.
        QVERIFY(m_common.contains(QLatin1String(field::kSchema)));
    }

    // Every field the writer puts in a message is in the document's table for that message.
    void FieldsDocumented_data()
    {
        QTest::addColumn<QString>("heading");
        QTest::addColumn<QByteArray>("payload");
        QTest::newRow("birth") << "### `status`" << StatusOnline(1, 2);
        QTest::newRow("will") << "### `status`" << StatusWill(1);
        QTest::newRow("shutdown") << "### `status`" << StatusShutdown(1, 2);
        QTest::newRow("state") << "### `state`" << StateMessage(1, 1, 2, Busy());
        QTest::newRow("trend") << "### `trend`" << TrendMessage(1, TrendSecond{2, 1000, 3, 4, 5, 6, 7, 8});
    }
    void FieldsDocumented()
    {
        QFETCH(QString, heading);
        QFETCH(QByteArray, payload);
        // The check goes one way: a documented name may be absent from a message, since birth,
        // will and shutdown share one table and the will has no ts.
        const QSet<QString> documented = TableNames(Section(m_doc, heading)) + m_common;
        for (const QString& key : Keys(payload))
            QVERIFY2(documented.contains(key), qPrintable(key + QStringLiteral(" is not in ") + heading));
    }

    // The state the document tables is the state the writer writes, field for field.
    void StateAsDocumented()
    {
        // Equal sets, so a table row the writer never fills fails as well as an undocumented
        // field.
        QCOMPARE(Keys(StateMessage(1, 1, 2, Busy())),
                 TableNames(Section(m_doc, QStringLiteral("### `state`"))) + m_common);
    }

    // Each kind of event carries the fields its row of the document names.
    void EventsAsDocumented()
    {
        const QString section = Section(m_doc, QStringLiteral("### `event`"));
        static const QRegularExpression name(QStringLiteral("`([a-z0-9_]+)`"));
        for (const EventShape& shape : event::kShapes) {
            // Takes what follows the kind's own cell, up to the line's end: "| `alarm_raised` |
            // `value`, `level` |" leaves " `value`, `level` |". A kind without a row gives an
            // empty string and fails below.
            const QString row = section.section(QStringLiteral("\n| `%1` |").arg(QLatin1String(shape.kind)), 1, 1)
                                    .section(QLatin1Char('\n'), 0, 0);
            QVERIFY2(!row.isEmpty(), shape.kind);
            // A cell with a single name that is itself a kind of event stands for that kind's
            // fields, which are then taken from its shape in the code.
            QSet<QString> documented;
            for (const QRegularExpressionMatch& m : name.globalMatch(row.section(QLatin1Char('|'), 0, 0)))
                documented.insert(m.captured(1));
            // "the same as `settings_changed`"
            if (documented.size() == 1 && ShapeOf(*documented.begin()))
                documented = {ShapeOf(*documented.begin())->fields.begin(), ShapeOf(*documented.begin())->fields.end()};
            // The fields that frame an event are taken off, because its row lists just what is
            // particular to the kind.
            const QSet<QString> written =
                Keys(EventMessage(1, 1, 2, shape.kind, EventFields(shape.kind, Busy()))) -
                QSet<QString>{field::kSchema, field::kSession, field::kSeq, field::kTs, field::kKind};
            QCOMPARE(written, documented);
        }
    }

    // A failure inside ExpectNamesIn returns from that helper alone, so the remaining enums are
    // still checked. An enum added to the protocol needs its own line here.
    void ValuesDocumented()
    {
        ExpectNamesIn<Mode>(m_doc);
        ExpectNamesIn<Phase>(m_doc);
        ExpectNamesIn<Method>(m_doc);
        ExpectNamesIn<Direction>(m_doc);
        ExpectNamesIn<Reason>(m_doc);
        ExpectNamesIn<Cause>(m_doc);
    }

    // Version 1 as a reader of it sees it, written out by hand: these stay readable.
    void VersionOneRead()
    {
        // These literals do not come from the encoder, so a rename made in writer and reader alike
        // still fails here.
        const BedStatus birth =
            Taken(ReadStatus(R"({"schema":1,"session":1766079000123,"online":true,"ts":1766079000180})"));
        QVERIFY(birth.online);
        QCOMPARE(birth.ts, 1766079000180);
        const BedStatus will =
            Taken(ReadStatus(R"({"schema":1,"session":1766079000123,"online":false,"reason":"lost"})"));
        // The reason "lost" must leave the bed offline without counting as a shutdown.
        QVERIFY(!will.online && !will.shutdown);
        const BedEvent raised = Taken(ReadEvent(
            R"({"schema":1,"session":1766079000123,"seq":7,"ts":1766079042311,"kind":"alarm_raised","value":712,"level":640,"direction":"above","delay_s":10,"mode":"surface"})"));
        QCOMPARE(raised.fields.value, 712);
        QCOMPARE(raised.fields.delayS, 10);
        const BedState state = Taken(ReadState(
            R"({"schema":1,"session":1766079000123,"seq":4,"ts":1766079042400,"mode":"drip","state":"monitoring",)"
            R"("method":"measured","input":2,"value":712,"level":640,"direction":"below","delay_s":10,"armed":true,)"
            R"("alarm":true,"flow_ml_h":120,"drops":7,"drops_per_ml":20,"attached":true,"sound_ready":true,"led":true,)"
            R"("status1":"s1","status2":"s2"})"));
        QCOMPARE(state.flowMlH, 120.0);
        QCOMPARE(state.dropsPerMl, 20.0);
        QCOMPARE(state.method, Method::Measured);
        QCOMPARE(state.input, 2);
        // The direction "below" in the message is read as alarmAbove being false.
        QVERIFY(state.led && state.alarm && !state.alarmAbove);
        QCOMPARE(state.status2, QStringLiteral("s2"));
        const TrendPoint trend = Taken(ReadTrend(
            R"({"schema":1,"session":1766079000123,"ts":1766079043000,"period_ms":1000,"samples":40,"min":700,"max":730,"last":712,"level":640,"drops":1})"));
        QCOMPARE(trend.drops, std::optional<std::int64_t>(1));
        QCOMPARE(trend.samples, 40);
    }

private:
    // Both members are filled in initTestCase and only read afterwards, so the tests do not depend
    // on each other's order.
    QString m_doc;
    QSet<QString> m_common;
};

QTEST_GUILESS_MAIN(ProtocolContractTest)
#include "ProtocolContractTest.moc"

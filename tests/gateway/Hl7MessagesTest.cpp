// The gateway's HL7 text, its MLLP framing, the PCD-01 and PCD-04 messages
// it builds, the acknowledgements and ADT messages it reads, and the patients
// the ADT feed puts into the ward's beds.
#include "gateway/AdtReading.h"
#include "gateway/Hl7Ack.h"
#include "gateway/Hl7Text.h"
#include "gateway/Mllp.h"
#include "gateway/PatientRegistry.h"
#include "gateway/PcdMessages.h"

#include <QTemporaryDir>
#include <QTest>

using namespace nimbrel::gateway;

namespace {

// Names and time are fixed so tests can compare whole fields: 1766079000000 ms since the epoch is
// 2025-12-18 17:30:00 UTC, which MSH-7 must show as 20251218173000+0000.
MessageHeader Header(const QString& id = QStringLiteral("gw-4west-17"))
{
    return MessageHeader{QStringLiteral("NIMBREL"),
                         QStringLiteral("NORTH"),
                         QStringLiteral("EMR"),
                         QStringLiteral("HOSP"),
                         id,
                         1766079000000};
}

// Leaving the patient out gives an unoccupied bed. The place comes out in PV1-3 as
// 4WEST^412^12^NORTH, and the last string is the device id looked for in OBX-18.
BedReport Bed12(std::optional<Patient> patient = std::nullopt)
{
    return BedReport{
        BedPlace{QStringLiteral("4WEST"), QStringLiteral("412"), QStringLiteral("12"), QStringLiteral("NORTH")},
        std::move(patient), QStringLiteral("nimbrel-4west-12")};
}

// Parses what a builder made, or ends the whole run. QVERIFY cannot be used here: on failure it
// does a bare return, which a function returning a value does not allow.
ParsedMessage Parsed(const QByteArray& bytes)
{
    const std::optional<ParsedMessage> m = Parse(bytes);
    if (!m)
        qFatal("not an HL7 message: %s", bytes.constData());
    return *m;
}

// The OBX whose OBX-3 names the term, or nothing.
const ParsedSegment* Obx(const ParsedMessage& m, const char* termName)
{
    // OBX-3 reads code^name^system, as in 157784^MDC_FLOW_FLUID_PUMP^MDC, so component 2 is the
    // name. The pointer leads into the message's own segments: keep the message in a local for as
    // long as the result is used.
    for (const ParsedSegment& s : m.segments)
        if (s.name == u"OBX" && s.Component(3, 2) == QLatin1String(termName))
            return &s;
    // Null is an answer the tests use too: pcd01WithoutRateOrPatient asks for the rate and expects
    // none.
    return nullptr;
}

// Builds an ADT message for one patient, Doe^Jane with id 000123456; only the trigger and the PV1
// line vary. MSH-9 keeps ADT_A01 as its third component whatever the trigger, so the event can
// only be learnt from the second.
QByteArray AdtText(const char* trigger, const QString& pv1)
{
    return QStringLiteral("MSH|^~\\&|ADT|HOSP|NIMBREL|NORTH|20260101120000||ADT^%1^ADT_A01|MSG0001|P|2.6\r"
                          "PID|||000123456^^^HOSP^MR||Doe^Jane\r%2\r")
        .arg(QLatin1String(trigger), pv1)
        .toUtf8();
}

} // namespace

// Qt Test runs each private slot as a test, except that a slot ending in _data fills the table for
// the slot of the same name, which then runs once per row. Column names and types must match the
// QFETCH lines of the partner.
class Hl7MessagesTest : public QObject {
    Q_OBJECT
private slots:
    // A message fed to the reader in pieces of every size comes back whole,
    // once, with what lies between blocks ignored.
    void mllpFramesSurviveAnySplit()
    {
        // Two messages, so that order and the gap between blocks are tested as well. Only FS
        // followed by CR ends a block; in b the FS is followed by y, and a reader that stopped at
        // FS alone would cut the message short.
        const QByteArray a = "MSH|^~\\&|A\rPID|||1\r";
        const QByteArray b = QByteArray("MSH|^~\\&|B\rNTE|||x") + kMllpEnd + "y\r"; // a lone FS is data
        const QByteArray stream = "noise" + MllpFrame(a) + "\r\n" + MllpFrame(b);
        // Piece 1 feeds single bytes, so FS and CR arrive in different calls and the reader must
        // remember where it was. The last size hands over the whole stream at once. A fresh reader
        // for each size keeps the runs independent.
        for (int piece = 1; piece <= stream.size(); ++piece) {
            MllpReader reader;
            for (int at = 0; at < stream.size(); at += piece)
                reader.Feed(stream.mid(at, piece));
            // Nothing is taken until the entire stream is fed, so the reader has to hold both
            // finished messages and hand them out oldest first.
            QVERIFY(reader.HasMessage());
            QCOMPARE(reader.TakeMessage(), a);
            QVERIFY(reader.HasMessage());
            QCOMPARE(reader.TakeMessage(), b);
            QVERIFY(!reader.HasMessage());
            // Bytes outside a block, here the leading noise and the CR LF, are skipped and do not
            // count as a broken stream.
            QVERIFY(!reader.Broken());
        }
    }

    void mllpBlockTooLargeBreaksTheStream()
    {
        MllpReader reader;
        // One byte over the limit and no end mark: the reader must give up on size alone, without
        // waiting for the block to finish.
        reader.Feed(QByteArray(1, kMllpStart) + QByteArray(kLargestMllpMessage + 1, 'x'));
        QVERIFY(reader.Broken());
        // Broken is lasting: even a well-formed block fed afterwards yields no message from this
        // reader.
        reader.Feed(MllpFrame("MSH|^~\\&|A\r"));
        QVERIFY(!reader.HasMessage());
    }

    // Text from outside (a bed's status line, a patient's name) cannot add a
    // field, a component or a segment.
    void outsideTextStaysInItsField()
    {
        // Holds each HL7 delimiter (| ^ ~ & and the backslash) and a CR followed by what would
        // read as an OBX segment of its own.
        const QString hostile = QStringLiteral("a|b^c~d&e\\f\rOBX|99|ST|evil");
        QCOMPARE(Unescape(Escape(hostile)), hostile);
        Patient p{QStringLiteral("1^2"), QStringLiteral("H|X"), hostile, QStringLiteral("J")};
        // The event code and name are null here, so the alert is described by its text alone,
        // which is the hostile string.
        Alert alert{
            QStringLiteral("a1"), AlertPhase::Start, AlertPriority::High, false, nullptr, nullptr, hostile, 0, 0};
        const ParsedMessage m = Parsed(BuildPcd04(Header(), Bed12(p), alert));
        // The sum is 12. Had the CR in the text gone out unescaped, the rest of the text would
        // have begun further segments and the count would be higher.
        QCOMPARE(m.segments.size(), size_t(3 + 1 + 3 + 5)); // MSH PID PV1, OBR, device tree, five facets
        // Component gives the text back unescaped, so it can be compared with the string that went
        // in.
        QCOMPARE(m.Find(QStringLiteral("PID"))->Component(5, 1), hostile);
        QCOMPARE(m.Find(QStringLiteral("PID"))->Component(3, 1), QStringLiteral("1^2"));
        QCOMPARE(Obx(m, "MDC_EVT_ALARM")->Component(5, 9), hostile);
    }

    void pcd01CarriesRateVolumeBedAndProfile()
    {
        const Patient jane{QStringLiteral("000123456"), QStringLiteral("HOSP"), QStringLiteral("Doe"),
                           QStringLiteral("Jane")};
        // The reading is time, rate, volume. Its time is one minute after the header's, so OBX-14
        // must show 17:31 while MSH-7 shows 17:30; a builder that mixed up the two would be
        // caught.
        const ParsedMessage m = Parsed(BuildPcd01(Header(), Bed12(jane), {1766079060000, 120, 23.5}));
        const ParsedSegment* msh = m.Find(QStringLiteral("MSH"));
        QCOMPARE(msh->Field(9), QStringLiteral("ORU^R01^ORU_R01"));
        QCOMPARE(msh->Field(10), QStringLiteral("gw-4west-17"));
        QCOMPARE(msh->Field(12), QStringLiteral("2.6"));
        // Compared with the shared constant. GatewayProcessTest spells the profile out as text, so
        // a change of profile has to be made there too.
        QCOMPARE(msh->Field(21), QLatin1String(kPcd01Profile));
        QCOMPARE(msh->Field(7), QStringLiteral("20251218173000+0000"));
        QCOMPARE(m.Find(QStringLiteral("PV1"))->Field(3), QStringLiteral("4WEST^412^12^NORTH"));
        QCOMPARE(m.Find(QStringLiteral("PID"))->Field(3), QStringLiteral("000123456^^^HOSP^MR"));
        QCOMPARE(m.Find(QStringLiteral("PID"))->Field(5), QStringLiteral("Doe^Jane^^^^^L"));

        const ParsedSegment* mds = Obx(m, "MDC_DEV_PUMP_INFUS_MDS");
        QCOMPARE(mds->Field(4), QStringLiteral("1.0.0.0"));
        QCOMPARE(mds->Component(18, 1), QStringLiteral("nimbrel-4west-12"));
        QCOMPARE(Obx(m, "MDC_DEV_PUMP_INFUS_VMD")->Field(4), QStringLiteral("1.1.0.0"));
        QCOMPARE(Obx(m, "MDC_DEV_PUMP_INFUS_CHAN_DELIVERY")->Field(4), QStringLiteral("1.1.1.0"));
        const ParsedSegment* rate = Obx(m, "MDC_FLOW_FLUID_PUMP");
        QCOMPARE(rate->Field(3), QStringLiteral("157784^MDC_FLOW_FLUID_PUMP^MDC"));
        QCOMPARE(rate->Field(4), QStringLiteral("1.1.1.1"));
        QCOMPARE(rate->Field(5), QStringLiteral("120"));
        QCOMPARE(rate->Field(6), QStringLiteral("265266^MDC_DIM_MILLI_L_PER_HR^MDC"));
        QCOMPARE(rate->Field(14), QStringLiteral("20251218173100+0000"));
        const ParsedSegment* volume = Obx(m, "MDC_VOL_FLUID_DELIV");
        QCOMPARE(volume->Field(5), QStringLiteral("23.5"));
        QCOMPARE(volume->Field(6), QStringLiteral("263762^MDC_DIM_MILLI_L^MDC"));
    }

    // Before the first full minute there is no rate to chart, and a bed
    // without a patient goes with its place alone.
    void pcd01WithoutRateOrPatient()
    {
        // An unknown rate leaves its OBX out; it is not sent as 0. GatewayProcessTest relies on
        // this, recognising the message for a stopped bed by its missing rate.
        const ParsedMessage m = Parsed(BuildPcd01(Header(), Bed12(), {1766079060000, std::nullopt, 0.0}));
        QVERIFY(!Obx(m, "MDC_FLOW_FLUID_PUMP"));
        // Volume is sent even when zero, and keeps its decimal: 0.0, as 23.5 above.
        QCOMPARE(Obx(m, "MDC_VOL_FLUID_DELIV")->Field(5), QStringLiteral("0.0"));
        // The PID segment is still present without a patient, with its id and name fields empty.
        QVERIFY(m.Find(QStringLiteral("PID"))->Field(3).isEmpty());
        QVERIFY(m.Find(QStringLiteral("PID"))->Field(5).isEmpty());
        QCOMPARE(m.Find(QStringLiteral("PV1"))->Component(3, 3), QStringLiteral("12"));
    }

    // Between them the rows cover three phases and both alert types; only the end turns the alarm
    // state to inactive.
    void pcd04PhasesKeepTheAlertId_data()
    {
        QTest::addColumn<int>("phase");
        QTest::addColumn<bool>("technical");
        QTest::addColumn<QString>("phaseName");
        QTest::addColumn<QString>("state");
        QTest::newRow("start, physiological") << int(AlertPhase::Start) << false << "start"
                                              << "active";
        QTest::newRow("continue, technical") << int(AlertPhase::Continue) << true << "continue"
                                             << "active";
        QTest::newRow("end") << int(AlertPhase::End) << false << "end"
                             << "inactive";
    }
    void pcd04PhasesKeepTheAlertId()
    {
        QFETCH(int, phase);
        QFETCH(bool, technical);
        QFETCH(QString, phaseName);
        QFETCH(QString, state);
        // The two times are 30 s apart. OBR-7 must carry the first, 17:30:00, in every phase, so a
        // continue or an end still says when the alarm began.
        Alert alert{QStringLiteral("nimbrel-4west-12-alarm-7"),
                    AlertPhase(phase),
                    AlertPriority::High,
                    technical,
                    "196648",
                    "MDC_EVT_HI",
                    QStringLiteral("bed 12: drip alarm"),
                    1766079000000,
                    1766079030000};
        const ParsedMessage m = Parsed(BuildPcd04(Header(), Bed12(), alert));
        QCOMPARE(m.Find(QStringLiteral("MSH"))->Field(9), QStringLiteral("ORU^R40^ORU_R40"));
        QCOMPARE(m.Find(QStringLiteral("MSH"))->Field(21), QLatin1String(kPcd04Profile));
        const ParsedSegment* obr = m.Find(QStringLiteral("OBR"));
        // The id goes out unchanged whatever the phase; it is what ties an end to its start.
        QCOMPARE(obr->Component(3, 1), alert.id);
        QCOMPARE(obr->Field(4), QStringLiteral("196616^MDC_EVT_ALARM^MDC"));
        QCOMPARE(obr->Field(7), QStringLiteral("20251218173000+0000"));
        const ParsedSegment* identity = Obx(m, "MDC_EVT_ALARM");
        QCOMPARE(identity->Field(4), QStringLiteral("1.1.1.0.1"));
        QCOMPARE(identity->Component(5, 2), QStringLiteral("MDC_EVT_HI"));
        QCOMPARE(identity->Component(5, 9), QStringLiteral("bed 12: drip alarm"));
        const QString type = technical ? QStringLiteral("ST") : QStringLiteral("SP");
        // OBX-8 repeats with ~, priority first and type second: PH~SP for a physiological alert,
        // PH~ST for a technical one. The same two values must also appear in OBX lines of their
        // own, checked below.
        QCOMPARE(identity->Field(8), QStringLiteral("PH~") + type);
        QCOMPARE(Obx(m, "MDC_ATTR_EVENT_PHASE")->Field(5), phaseName);
        QCOMPARE(Obx(m, "MDC_ATTR_ALARM_STATE")->Field(5), state);
        QCOMPARE(Obx(m, "MDC_ATTR_ALARM_PRIORITY")->Field(5), QStringLiteral("PH"));
        QCOMPARE(Obx(m, "MDC_ATTR_ALERT_TYPE")->Field(5), type);
    }

    void heartbeatHasNoPriority()
    {
        const ParsedMessage m = Parsed(BuildPcd04Heartbeat(
            Header(), BedPlace{QStringLiteral("4WEST"), {}, {}, QStringLiteral("NORTH")}, 1766079000000));
        // PN in place of PH is how GatewayProcessTest tells a heartbeat from an alarm.
        QCOMPARE(Obx(m, "MDC_ATTR_ALARM_PRIORITY")->Field(5), QStringLiteral("PN"));
        QCOMPARE(Obx(m, "MDC_ATTR_EVENT_PHASE")->Field(5), QStringLiteral("present"));
        // With no room or bed the empty components keep their separators, so NORTH stays the
        // fourth.
        QCOMPARE(m.Find(QStringLiteral("PV1"))->Field(3), QStringLiteral("4WEST^^^NORTH"));
    }

    void acknowledgementsRead_data()
    {
        QTest::addColumn<QByteArray>("ack");
        QTest::addColumn<int>("code"); // -1: not an acknowledgement
        QTest::addColumn<QString>("text");
        // A valid header for the rows to build on; what varies is the MSA after it, and the ERR
        // where there is one.
        const QByteArray msh = "MSH|^~\\&|EMR|HOSP|NIMBREL|NORTH|20260101||ACK^R01^ACK|A1|P|2.6\r";
        QTest::newRow("AA") << msh + "MSA|AA|gw-1\r" << int(AckCode::Accept) << "";
        // The enhanced-mode codes fold into the same results as the original ones: CA reads as AA,
        // and CR further down as AR.
        QTest::newRow("CA, enhanced mode") << msh + "MSA|CA|gw-1\r" << int(AckCode::Accept) << "";
        QTest::newRow("AE with text") << msh + "MSA|AE|gw-1|bad OBX\r" << int(AckCode::Error) << "bad OBX";
        // MSA-3 is absent here, so the reason is taken from the eighth field of ERR.
        QTest::newRow("AE, text in ERR-8")
            << msh + "MSA|AE|gw-1\rERR||||E||||unknown bed\r" << int(AckCode::Error) << "unknown bed";
        QTest::newRow("AR") << msh + "MSA|AR|gw-1\r" << int(AckCode::Reject) << "";
        QTest::newRow("CR") << msh + "MSA|CR|gw-1\r" << int(AckCode::Reject) << "";
        // A code outside the known set makes the whole answer unreadable; it is not taken as an
        // acceptance or as an error.
        QTest::newRow("unknown code") << msh + "MSA|ZZ|gw-1\r" << -1 << "";
        QTest::newRow("no MSA") << msh << -1 << "";
        QTest::newRow("not HL7") << QByteArray("hello") << -1 << "";
    }
    void acknowledgementsRead()
    {
        QFETCH(QByteArray, ack);
        QFETCH(int, code);
        QFETCH(QString, text);
        const std::optional<AckRead> read = ReadAck(ack);
        // The row's -1 stands for no result, so having a value and a code of zero or more must
        // agree. Refused rows have nothing further to compare.
        QCOMPARE(read.has_value(), code >= 0);
        if (!read)
            return;
        QCOMPARE(int(read->code), code);
        QCOMPARE(read->controlId, QStringLiteral("gw-1"));
        QCOMPARE(read->text, text);
    }

    void ackAnswersTheMessage()
    {
        const ParsedMessage adt = Parsed(AdtText("A01", QStringLiteral("PV1|1|I|4WEST^412^12")));
        // The arguments after the message are the code, an empty text, our application name, the
        // acknowledgement's own control id and its time.
        const ParsedMessage ack = Parsed(BuildAck(adt, "AA", {}, QStringLiteral("NIMBREL"), QStringLiteral("gw-9"), 0));
        QCOMPARE(ack.Find(QStringLiteral("MSH"))->Field(9), QStringLiteral("ACK^A01^ACK"));
        // Sender and receiver swap: the ADT in MSH-3 of the message becomes MSH-5 of the answer.
        QCOMPARE(ack.Find(QStringLiteral("MSH"))->Field(5), QStringLiteral("ADT"));
        QCOMPARE(ack.Find(QStringLiteral("MSA"))->Field(1), QStringLiteral("AA"));
        // MSA-2 repeats the control id of the message answered, MSG0001, not the answer's own
        // gw-9; the sender matches the two by it.
        QCOMPARE(ack.Find(QStringLiteral("MSA"))->Field(2), QStringLiteral("MSG0001"));
    }

    void adtRead_data()
    {
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<int>("event"); // -1: refused
        QTest::addColumn<QString>("bed");
        QTest::addColumn<QString>("prior");
        QTest::newRow("A01") << AdtText("A01", QStringLiteral("PV1|1|I|4WEST^412^12")) << int(AdtEvent::Admit) << "12"
                             << "";
        // PV1-3 is the new place and PV1-6 the one left, so the bed is 14 and the prior bed 12.
        QTest::newRow("A02 names the bed left")
            << AdtText("A02", QStringLiteral("PV1|1|I|4WEST^414^14|||4WEST^412^12")) << int(AdtEvent::Transfer) << "14"
            << "12";
        QTest::newRow("A03") << AdtText("A03", QStringLiteral("PV1|1|I|4WEST^412^12")) << int(AdtEvent::Discharge)
                             << "12"
                             << "";
        QTest::newRow("A08") << AdtText("A08", QStringLiteral("PV1|1|I|4WEST^412^12")) << int(AdtEvent::Update) << "12"
                             << "";
        QTest::newRow("A04 not taken") << AdtText("A04", QStringLiteral("PV1|1|I|4WEST^412^12")) << -1 << ""
                                       << "";
        // A ward without a bed is refused, since there would be no bed to put the patient in.
        QTest::newRow("no bed") << AdtText("A01", QStringLiteral("PV1|1|I|4WEST")) << -1 << ""
                                << "";
        // Written out in full because AdtText always supplies an id; here PID-3 is empty.
        QTest::newRow("no patient id") << QByteArray(
                                              "MSH|^~\\&|ADT|H|N|N|2026||ADT^A01|1|P|2.6\rPID|||\rPV1|1|I|4WEST^1^12\r")
                                       << -1 << ""
                                       << "";
    }
    void adtRead()
    {
        QFETCH(QByteArray, message);
        QFETCH(int, event);
        QFETCH(QString, bed);
        QFETCH(QString, prior);
        // The result is a variant: an AdtUpdate, or another alternative when the message is
        // refused.
        const auto read = ReadAdt(Parsed(message));
        QCOMPARE(std::holds_alternative<AdtUpdate>(read), event >= 0);
        if (event < 0)
            return;
        const AdtUpdate& u = std::get<AdtUpdate>(read);
        QCOMPARE(int(u.event), event);
        QCOMPARE(u.place.bed, bed);
        // No prior place compares as an empty string, which is what the rows other than A02
        // expect.
        QCOMPARE(u.prior ? u.prior->bed : QString(), prior);
        QCOMPARE(u.patient.id, QStringLiteral("000123456"));
        QCOMPARE(u.patient.family, QStringLiteral("Doe"));
    }

    // Admitted to 12, moved to 14, discharged: one bed at a time holds her;
    // another ward's beds are not ours.
    void registryFollowsTheFeed()
    {
        PatientRegistry registry(QStringLiteral("4WEST"));
        // Runs one message through the same steps as a feed: parse, read, apply. It returns the
        // beds whose patient changed. std::get throws if the message was refused, so use it only
        // with triggers ReadAdt accepts.
        const auto apply = [&](const char* trigger, const QString& pv1) {
            return registry.Apply(std::get<AdtUpdate>(ReadAdt(Parsed(AdtText(trigger, pv1)))));
        };
        QCOMPARE(apply("A01", QStringLiteral("PV1|1|I|4WEST^412^12")), std::set<QString>{QStringLiteral("12")});
        QCOMPARE(registry.PatientAt(QStringLiteral("12"))->id, QStringLiteral("000123456"));
        QCOMPARE(registry.RoomOf(QStringLiteral("12")), QStringLiteral("412"));
        // A move within the ward changes two beds, the one emptied and the one filled, and both
        // must be reported.
        QCOMPARE(apply("A02", QStringLiteral("PV1|1|I|4WEST^414^14|||4WEST^412^12")),
                 (std::set<QString>{QStringLiteral("12"), QStringLiteral("14")}));
        QVERIFY(!registry.PatientAt(QStringLiteral("12")));
        QCOMPARE(registry.PatientAt(QStringLiteral("14"))->given, QStringLiteral("Jane"));
        // Moving to 5EAST empties our bed 14 and reports that bed alone.
        QCOMPARE(apply("A02", QStringLiteral("PV1|1|I|5EAST^501^1|||4WEST^414^14")),
                 std::set<QString>{QStringLiteral("14")});
        QVERIFY(!registry.PatientAt(QStringLiteral("14")));
        // Beds are known by name only, so 5EAST's bed 1 must not turn up as a bed 1 of this ward.
        QVERIFY(!registry.PatientAt(QStringLiteral("1")));
        // The patient has left the ward by now, so she is admitted again to give the discharge
        // something to empty.
        apply("A01", QStringLiteral("PV1|1|I|4WEST^412^12"));
        QCOMPARE(apply("A03", QStringLiteral("PV1|1|I|4WEST^412^12")), std::set<QString>{QStringLiteral("12")});
        QVERIFY(!registry.PatientAt(QStringLiteral("12")));
    }

    void mappingFile_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("error"); // a part of it; empty: read
        QTest::newRow("two beds") << QByteArray("[bed.12]\nid = 1\nfamily = Doe\nroom = 412\n[bed.14]\nid = 2\n") << "";
        QTest::newRow("no id") << QByteArray("[bed.12]\nfamily = Doe\n") << "id is required";
        QTest::newRow("not a bed") << QByteArray("[patients]\nid = 1\n") << "[bed.NAME]";
        // An unknown key is an error and is not skipped, so a misspelt key cannot pass unnoticed.
        QTest::newRow("unknown key") << QByteArray("[bed.12]\nid = 1\nward = x\n") << "unknown key ward";
    }
    void mappingFile()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, error);
        QTemporaryDir dir;
        QFile f(dir.filePath(QStringLiteral("patients.conf")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(text);
        // Closing writes out the buffered text; the registry opens the file by name and might
        // otherwise find it empty.
        f.close();
        PatientRegistry registry(QStringLiteral("4WEST"));
        const QString problem = registry.LoadMapping(f.fileName());
        if (!error.isEmpty()) {
            QVERIFY2(problem.contains(error), qPrintable(problem));
            // A refused file leaves nothing behind. This matters most in the unknown key row,
            // where bed 12 already had a valid id before the bad line.
            QVERIFY(!registry.PatientAt(QStringLiteral("12")));
            return;
        }
        // An empty string from LoadMapping means success; anything else is the message describing
        // the problem.
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        QCOMPARE(registry.PatientAt(QStringLiteral("12"))->family, QStringLiteral("Doe"));
        QCOMPARE(registry.RoomOf(QStringLiteral("12")), QStringLiteral("412"));
        // Bed 14 gives only an id, which is enough; family and room are optional.
        QCOMPARE(registry.PatientAt(QStringLiteral("14"))->id, QStringLiteral("2"));
    }
};

// Runs the tests under QCoreApplication, so no display is needed. The .moc include after it is
// required because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(Hl7MessagesTest)
#include "Hl7MessagesTest.moc"

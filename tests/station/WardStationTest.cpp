// The station's alarm rules on virtual time, each case a ward played to it
// line by line (StationScript.h has the steps).
#include "StationScript.h"

#include <QTest>

#include <algorithm>
#include <set>

using namespace nimbrel::station;

Q_DECLARE_METATYPE(QString)

class WardStationTest : public QObject {
    Q_OBJECT
private slots:
    // Each row is a ward in script form. A line starts with the virtual time in milliseconds and
    // then names a step: a message or link event to play, or a check such as expect, sound or
    // records. Lines that share a time are taken in their order, which matters: an event before a
    // state can mean something other than the same event after it. An exclamation mark asks that a
    // flag is off.
    void rules_data()
    {
        QTest::addColumn<QString>("script");
        QTest::newRow("beds appear from their retained status and state, nothing else") << R"(
            0 up
            0 status A online
            0 state B
            0 trend C 1
            0 event D monitoring_started 1
            0 beds 3
            0 nobed C
            0 expect A !alarm !lost
            0 sound none
        )";
        // records counts the records of that kind since the start of the row, so the 1 at 4000
        // shows that a repeated alarm=true is no second alarm.
        QTest::newRow("a bed's alarm from its state is high at once and ends with the state") << R"(
            0 up
            0 state A
            10 state A alarm=true
            10 expect A alarm
            10 sound high
            10 records alarm 1
            4000 state A alarm=true
            4000 records alarm 1
            4100 state A alarm=false
            4100 expect A !alarm
            4100 sound none
            4100 records alarm_end 1
        )";
        // The raised event at 100 makes no sound and the cleared event at 300 stops none; the
        // states at 200 and 350 do both. The events are still recorded, hence event 2.
        QTest::newRow("only a state raises or ends a bed's alarm; its events are history") << R"(
            0 up
            0 state A
            100 event A alarm_raised 1
            100 expect A !alarm
            100 sound none
            200 state A alarm=true
            200 expect A alarm
            200 sound high
            300 event A alarm_cleared 2
            300 expect A alarm
            350 state A alarm=false
            350 expect A !alarm
            350 records alarm 1
            350 records alarm_end 1
            350 records event 2
        )";
        // The raise and the clear come with no state between them, so no picture showed the alarm.
        // It is recorded as missed, at the time of the raise. The next state counts alarms=1,
        // which is that same alarm, and must not record it again.
        QTest::newRow(
            "events after the state, whatever their ts, change no alarm; one over between two states is missed")
            << R"(
            0 up
            0 status A online
            5000 state A alarms=0
            5000 event A alarm_raised 1 1700000001000
            5000 event A alarm_cleared 2 1700000002000
            5000 expect A !alarm
            5000 sound none
            5000 records event 2
            5000 records alarm 0
            5000 records missed_alarm 1
            5000 last missed_alarm ended between two states
            5000 when missed_alarm 1700000001000
            5100 state A alarms=1
            5100 records missed_alarm 1
        )";
        // A bed cut off from its broker for a minute delivers what it held, then its state.
        QString held;
        // Pair i raises with number 2i - 1 and clears with 2i. The last, i = 17, is raised as 33
        // at 1700000035000 and cleared as 34; the row then adds 35, a raise without its clear.
        for (int i = 1; i <= 17; ++i)
            held += QStringLiteral("60000 event A alarm_raised %1 %2\n60000 event A alarm_cleared %3 %4\n")
                        .arg(2 * i - 1)
                        .arg(1700000001000 + i * 2000)
                        .arg(2 * i)
                        .arg(1700000002000 + i * 2000);
        // After the return events are late until the bed's first state: 34 + 1 = 35 of them, with
        // 17 pairs missed. Number 35 has no clear, so it is not missed but is the 18th alarm,
        // which the state shows and sounds. The two sound changes are the loss at 1000 and the
        // return at 60000. Event 36 follows the state and is an ordinary one.
        QTest::newRow(
            "late: events a bed held while its broker was away are recorded at its time, missed, and never sound")
            << R"(
            0 up
            0 status A online
            0 state A alarms=0
            1000 status A lost
            60000 status A online
        )" + held + R"(
            60000 event A alarm_raised 35 1700000058000
            60000 records event_late 35
            60000 records event 0
            60000 when event_late 1700000058000
            60000 records missed_alarm 17
            60000 when missed_alarm 1700000035000
            60000 last missed_alarm delivered late
            60000 expect A !alarm
            60000 soundchanges 2
            60000 sound none
            60000 state A alarms=18 alarm=true
            60000 expect A alarm !lost
            60000 sound high
            60000 records alarm 1
            60000 records missed_alarm 17
            60100 event A alarm_cleared 36
            60100 records event 1
        )";
        // Here the station was away, not the bed, and the rule is the same: from the link's return
        // to the bed's next state, events are late. The missed pair is already recorded when
        // alarms=1 arrives, so the count adds nothing.
        QTest::newRow("late: what the station's own queue held while it was away comes before the state") << R"(
            0 up
            0 status A online
            0 state A alarms=0
            1000 down
            9000 up
            9000 event A alarm_raised 1 1700000002000
            9000 event A alarm_cleared 2 1700000003000
            9000 records event_late 2
            9000 records missed_alarm 1
            9000 sound none
            9000 state A alarms=1
            9000 records missed_alarm 1
            9100 event A monitoring_stopped 3
            9100 records event 1
        )";
        // The state's count rises from 0 to 3 with no events, so one record tells of three alarms.
        // Event numbers go from 1 to 8, and 2 to 7 are the 6 missing. The fourth alarm is counted
        // by a state that is in alarm, so it was shown and is not missed.
        QTest::newRow("missed: alarms a state counts that never arrived, and a gap in the events, are told") << R"(
            0 up
            0 status A online
            0 state A alarms=0
            0 event A monitoring_started 1
            1000 down
            9000 up
            9000 state A alarms=3
            9000 records missed_alarm 1
            9000 last missed_alarm 3: raised at the bed, never delivered (3 in this run)
            9000 sound none
            9100 event A monitoring_stopped 8
            9100 records events_missed 1
            9100 last events_missed 6 before seq 8
            9200 state A alarms=4 alarm=true
            9200 records missed_alarm 1
            9300 state A alarms=4
            9300 records missed_alarm 1
        )";
        // The first count, 5, is a starting point and not five missed alarms, and the first event
        // number, 12, leaves no gap before it. The count going from 6 to 7 while the alarm is on
        // is no miss either: the bed was shown in alarm throughout.
        QTest::newRow("missed: nothing is missed of alarms shown, nor of a run joined on its way") << R"(
            0 up
            0 retained status A online
            0 retained state A alarms=5 alarm=true
            0 event A alarm_cleared 12
            0 records events_missed 0
            100 state A alarms=5
            1000 event A alarm_raised 13
            1050 state A alarms=6 alarm=true
            1100 state A alarms=7 alarm=true
            2000 event A alarm_cleared 15
            2050 state A alarms=7
            2050 records missed_alarm 0
            2050 records alarm 2
            # A bedside from before the count: nothing counted, nothing refused.
            3000 state A alarms=-
            3000 state A alarms=- alarm=true
            3000 refused 0
            3000 records missed_alarm 0
        )";
        // A state is known by its number within the session, not by its content: at 8100 number 1
        // comes again with alarm=false and is ignored, so the alarm stays.
        QTest::newRow("a repeated event or state, as after a reconnect, is taken once") << R"(
            0 up
            0 state A alarm=true
            0 event A alarm_raised 2
            1000 down
            8000 up
            8000 state A alarm=true seq=1
            8000 event A alarm_raised 2
            8000 records alarm 1
            8000 records event 1
            8000 expect A alarm
            8100 state A alarm=false seq=1
            8100 expect A alarm
        )";
        // With session 6 begun, the will and the state of session 5 change nothing, and the old
        // event is recorded as late. None of them counts as hearing the bed: its last own message
        // is the state at 1000, and 1000 + 15000 = 16000 is when it is lost.
        QTest::newRow("a new session of the bed starts its numbers again; an older one is not applied") << R"(
            0 up
            0 status A online 5
            0 state A session=5 seq=40 alarm=true
            1000 status A online 6
            1000 state A session=6 seq=1
            1000 expect A !alarm
            1100 status A lost 5
            1100 state A session=5 seq=41 alarm=true
            1100 expect A !alarm !lost
            1200 event A alarm_raised 9 1700000000100 5
            1200 expect A !alarm
            1200 records event_late 1
            # The stale will stopped nothing: the bed is still listened for.
            16000 expect A lost:silence
        )";
        // What the trials did to a running station; none of it may hide a bed's alarm.
        QTest::newRow("runs: a bedside restarted with its clock set back an hour is its new run") << R"(
            0 up
            0 status A online 1700003600000
            0 state A session=1700003600000
            1000 status A shutdown 1700003600000
            2000 status A online 1700000000000
            2000 state A session=1700000000000 seq=1
            2000 expect A !closed
            3000 state A session=1700000000000 alarm=true
            3000 expect A alarm
            3000 sound high
            4000 state A session=1700000000000 alarm=false
            5000 state A session=1700000000000 alarm=true
            6000 state A session=1700000000000 alarm=false
            7000 state A session=1700000000000 alarm=true
            7000 records alarm 3
            7000 sound high
        )";
        // The new session's number is smaller than the old one's, so size cannot rank sessions;
        // the birth decides. Event numbers start again with it: number 1 is taken although 40 was
        // seen before.
        QTest::newRow("runs: a clock five years ahead, then put right, loses nothing") << R"(
            0 up
            0 status A online 1857000000000
            0 state A session=1857000000000 seq=900
            0 event A monitoring_started 40 1857000000000 1857000000000
            1000 status A lost 1857000000000
            2000 status A online 1700000002000
            2000 state A session=1700000002000 seq=1 alarm=true
            2000 expect A alarm !lost
            2000 sound high
            2100 event A alarm_raised 1 1700000002100 1700000002000
            2100 records event 2
        )";
        // The refused messages must leave no trace in what the station remembers of the bed. Were
        // the event's session taken up, session 7 would no longer be the current one and its later
        // states would be ignored.
        QTest::newRow("runs: a retained event of session 9e15 is refused and hides nothing") << R"(
            0 up
            0 retained status A online 7
            0 retained state A session=7 alarm=true
            0 retained event A alarm_cleared 1 9000000000000000 9000000000000000
            0 retained trend A 5
            0 refused 2
            0 records event 0
            0 expect A alarm
            1000 state A session=7 alarm=false
            1000 expect A !alarm
            2000 state A session=7 alarm=true
            2000 expect A alarm
            2000 sound high
        )";
        // Beyond any run's count (2^40): refused as a number out of range.
        QTest::newRow("runs: a seq of 9e15 blocks nothing after it") << R"(
            0 up
            0 status A online
            0 state A seq=9000000000000000
            0 event A calibrated 9000000000000000
            0 refused 2
            1000 state A seq=2 alarm=true
            1000 expect A alarm
            1000 event A alarm_raised 3
            1000 records event 1
            2000 state A seq=3 alarm=false
            2000 expect A !alarm
            2000 event A alarm_cleared 4
            2000 event A alarm_cleared 4
            2000 records event 2
        )";
        // The clear carries a time eight seconds before the raise. It is applied all the same, so
        // a bedside clock that was set back cannot hold an alarm on.
        QTest::newRow("runs: an alarm cleared with an older ts ends the alarm") << R"(
            0 up
            0 state A
            1000 event A alarm_raised 1 1700000009000
            1000 state A alarm=true ts=1700000009000
            1000 expect A alarm
            2000 event A alarm_cleared 2 1700000001000
            2000 state A alarm=false ts=1700000001000
            2000 expect A !alarm
            2000 sound none
        )";
        // After the will a birth is believed even with session 20 following 50. From then on 50 is
        // the old session, and its will, coming again at 3000, does not touch the bed.
        QTest::newRow("runs: a birth after a will starts the run it tells of, whatever its session") << R"(
            0 up
            0 status A online 50
            0 state A session=50 seq=7
            1000 status A lost 50
            1000 expect A lost:will
            2000 status A online 20
            2000 expect A !lost
            2000 state A session=20 seq=1 alarm=true
            2000 expect A alarm
            3000 status A lost 50
            3000 expect A !lost alarm
        )";
        // A birth with the session already known does not reset the numbers. State 7 was taken
        // before the will, so its alarm=false counts as a repeat, and it takes number 8 to end the
        // alarm.
        QTest::newRow("runs: the same session reconnected after a will goes on with its numbers") << R"(
            0 up
            0 status A online 5
            0 state A session=5 seq=7 alarm=true
            1000 status A lost 5
            2000 status A online 5
            2000 state A session=5 seq=7 alarm=false
            2000 expect A alarm
            2000 state A session=5 seq=8 alarm=false
            2000 expect A !alarm !lost
        )";
        // The retained state after the shutdown is an old picture handed out again and must not
        // reopen the bed or sound its alarm. The birth and live state of session 2 do both.
        QTest::newRow("a bed closed in alarm ends its alarms with the close, and its last picture raises none") << R"(
            0 up
            0 status A online
            0 state A alarm=true sound_ready=false
            0 sound high
            1000 status A shutdown
            1000 expect A closed !alarm !silent
            1000 sound none
            1000 records alarm_end 1
            1000 last alarm_end closed
            1000 retained state A alarm=true
            1000 expect A closed !alarm
            1000 sound none
            2000 status A online 2
            2000 state A session=2 alarm=true
            2000 expect A alarm !closed
        )";
        // Silence runs from the state at 3000, so the bed is lost at 18000. A will is sent by the
        // broker on the bed's behalf and proves nothing about the bed: it adds no second lost, no
        // found, and leaves the time last heard at 3000.
        QTest::newRow("a will after the silence is no return: lost once, never found, last heard the bed's own") << R"(
            0 up
            0 status A online
            3000 state A
            18000 expect A lost:silence
            300000 status A lost
            300000 expect A lost
            300000 records lost 1
            300000 records found 0
            300000 heard A 3000
            301000 status A online
            301000 records found 1
            301000 heard A 301000
        )";
        // 1000 drops at 10 drops per ml would be 100 ml, the whole bag. The 100 ml still left show
        // that the trend of a retired bed is not counted.
        QTest::newRow("a bed out of service never sounds, whatever it still sends") << R"(
            0 up
            0 state A drops_per_ml=10
            0 bag A 100
            1000 clear A
            2000 trend A 1000
            2000 expect A retired !baglow
            2000 sound none
            2000 left A 100
        )";
        QTest::newRow("a bed's will makes it lost at once; only its next birth brings it back") << R"(
            0 up
            0 status A online
            0 state A
            1000 status A lost
            1000 expect A lost:will
            1000 sound medium
            1000 records lost 1
            1500 retained state A
            1500 expect A lost:will
            3000 status A online
            3000 expect A !lost
            3000 sound none
            3000 records found 1
        )";
        // The bed's new birth at 1000 comes before the will of its former connection, so it may
        // send no further birth. A live state therefore has to be enough to find it. Silence then
        // runs from that state: 5000 + 15000 = 20000.
        QTest::newRow(
            "a will sent late by a cluster, after the bed moved to another node: its next live state finds it")
            << R"(
            0 up
            0 status A online
            0 state A
            1000 status A online
            4000 status A lost
            4000 expect A lost:will
            4000 records lost 1
            5000 state A
            5000 expect A !lost
            5000 records found 1
            5000 sound none
            20000 expect A lost:silence
        )";
        // The retained state does not end the late stretch, so the events behind it are still
        // late. The live state at 5000 ends it, and the next event is an ordinary one.
        QTest::newRow("the retained state a subscription hands out first does not close what the station's queue held")
            << R"(
            0 up
            0 retained state A
            0 event A alarm_raised 1 1700000001000
            0 event A alarm_cleared 2 1700000002000
            0 records event_late 2
            0 records event 0
            0 sound none
            5000 state A
            5000 event A monitoring_started 3
            5000 records event 1
        )";
        QTest::newRow("a bed closed by its nurse is shown closed, not lost, and is not listened for") << R"(
            0 up
            0 status A online
            0 state A state=idle
            1000 status A shutdown
            1000 expect A closed !lost
            1000 sound none
            60000 expect A closed !lost
            60000 records closed 1
        )";
        // clear counts as no refusal. No deadline runs for a retired bed, so it is not lost at
        // 60000; the birth and state at 61000 start the silence rule again, and 61000 + 15000 =
        // 76000. Clearing a name the station does not know makes no bed.
        QTest::newRow("a bed taken out of service is retired with its alarms, and returns when it speaks") << R"(
            0 up
            0 state A alarm=true
            0 status A lost
            0 sound high
            0 pause A
            1000 clear A
            1000 expect A retired !alarm !lost !paused
            1000 sound none
            1000 refused 0
            1000 records retired 1
            60000 expect A retired !lost
            61000 status A online 2
            61000 state A session=2
            61000 expect A !retired !lost
            76000 expect A lost:silence
            76000 clear B
            76000 nobed B
        )";
        // The deadline falls exactly 15000 ms after the last state: 5000 + 15000 = 20000, so the
        // bed is lost at 20000 but not at 19999. The state at 20500 moves it to 35500.
        QTest::newRow("no state for three heartbeats makes a bed lost, not a moment before") << R"(
            0 up
            0 state A
            5000 state A
            19999 expect A !lost
            20000 expect A lost:silence
            20000 sound medium
            20500 state A
            20500 expect A !lost
            35499 expect A !lost
            35500 expect A lost:silence
        )";
        // Without this a bed that says it is online and then sends no state would stay unwatched:
        // the birth alone sets a deadline.
        QTest::newRow("a status alone starts the silence rule too") << R"(
            0 up
            0 status A online
            14999 expect A !lost
            15000 expect A lost:silence
        )";
        // Losing a bed is medium and its alarm high, and the higher one goes on sounding: losing
        // sight of a bed is no proof that its alarm ended. The state at 210 ends it.
        QTest::newRow("a bed lost keeps its alarm shown and heard until it is heard from again") << R"(
            0 up
            0 state A alarm=true
            100 status A lost
            100 expect A alarm lost
            100 sound high
            200 status A online
            210 state A
            210 expect A !alarm !lost
            210 sound none
        )";
        // While the link is down no bed can be heard, so 60000 brings no loss. The return gives
        // both beds a whole new wait: 61000 + 15000 = 76000. link_back is 2 because the first
        // connection at 0 is recorded too.
        QTest::newRow("the station's own link lost is technical and loses no bed") << R"(
            0 up
            0 state A
            0 state B alarm=true
            1000 down
            1000 sound high
            1000 records link_lost 1
            60000 expect A !lost
            60000 expect B alarm !lost
            60000 state B alarm=false
            60000 sound medium
            61000 up
            61000 sound none
            61000 records link_back 2
            75999 expect A !lost
            76000 expect A lost:silence
            76000 expect B lost:silence
        )";
        QTest::newRow("a link not made in ten seconds from the start is technical; one made is not") << R"(
            0 sound none
            9999 sound none
            10000 sound medium
            10000 records link_lost 1
            11000 up
            11000 sound none
            11000 records link_back 1
        )";
        // The ten seconds are for the first connection alone. Once it was made, a loss has no
        // grace and sounds at the same time, 20000.
        QTest::newRow("a link made at once and lost later is technical at once") << R"(
            100 up
            10000 sound none
            10000 records link_lost 0
            20000 down
            20000 sound medium
        )";
        // sound_ready is false in both of the first states; going from idle to monitoring at 1000
        // is what turns it into a condition.
        QTest::newRow("a silent bedside while monitoring is technical; not while idle") << R"(
            0 up
            0 state A state=idle sound_ready=false
            0 expect A !silent
            0 sound none
            1000 state A sound_ready=false
            1000 expect A silent
            1000 sound medium
            2000 state A
            2000 expect A !silent
            2000 sound none
            2000 records silent_bedside_end 1
        )";
        // A bed heard every heartbeat through the pause, so that only the pause's own end counts.
        QString heartbeats;
        // Last heard at 115000, the bed would be lost at 130000, after the pause has ended at
        // 120000. Without these states it would be lost at 15000, and that would end the pause.
        for (int t = 5000; t < 120000; t += 5000)
            heartbeats += QStringLiteral("%1 state A alarm=true\n").arg(t);
        // The pause runs its full 120000 ms through repeated alarm=true states: they are the same
        // alarm, not new ones. When it ends that alarm sounds again, and alarm is still recorded
        // once.
        QTest::newRow("a pause silences one bed for two minutes; the alarm stays shown") << R"(
            0 up
            0 state A alarm=true
            0 pause A
            0 expect A alarm paused
            0 sound none
        )" + heartbeats + R"(
            119999 expect A paused
            119999 sound none
            120000 expect A alarm !paused
            120000 sound high
            120000 records pause 1
            120000 records pause_end 1
            120000 records alarm 1
        )";
        // Being lost is a new condition, not there when the pause was asked for, so the old pause
        // does not silence it. The alarm from before sounds again with it, high.
        QTest::newRow("a bed lost during a pause ends the pause") << R"(
            0 up
            0 state A alarm=true
            0 pause A
            15000 expect A lost:silence !paused
            15000 sound high
        )";
        QTest::newRow("a new alarm of another bed sounds at once during a pause") << R"(
            0 up
            0 state A alarm=true
            0 state B
            0 pause A
            0 sound none
            5000 state B alarm=true
            5000 sound high
            5000 expect A paused
        )";
        // The pause covers what stood when it was asked for. A further condition of the same bed,
        // here the alarm on top of the silent bedside, ends it.
        QTest::newRow("a paused bed's technical alarm is silent; its new alarm ends the pause") << R"(
            0 up
            0 state A sound_ready=false
            0 pause A
            0 sound none
            30000 state A sound_ready=false alarm=true
            30000 expect A !paused
            30000 sound high
        )";
        // If the pause outlived the alarm it was given for, it would run to 120000 and the alarm
        // at 2000 would make no sound.
        QTest::newRow("a pause ends with the bed's last alarm, so its next one is heard") << R"(
            0 up
            0 state A alarm=true
            0 pause A
            1000 state A alarm=false
            1000 expect A !paused
            2000 state A alarm=true
            2000 sound high
        )";
        QTest::newRow("a bed without an alarm cannot be paused") << R"(
            0 up
            0 state A
            0 pause A
            0 expect A !paused
            0 records pause 0
        )";
        // 40 drops at 20 per ml are 2 ml, run in before the bag was hung, so the bag starts at its
        // full 500: 250 minutes at 120 ml/h. 2000 more drops take 100 ml, leaving 400, or 200
        // minutes, and 102 infused. Monitoring begun again after idle sets the infused volume to 0
        // but leaves the bag as it was.
        QTest::newRow("volume infused and the bag's remaining volume and time to empty from the drops") << R"(
            0 up
            0 state A drops_per_ml=20 flow_ml_h=120
            0 trend A 40
            0 infused A 2
            0 bag A 500
            0 left A 500
            0 empty-in A 250
            1000 trend A 2000
            1000 left A 400
            1000 infused A 102
            1000 empty-in A 200
            1000 expect A !baglow
            2000 state A state=idle
            3000 state A
            3000 infused A 0
            3000 left A 400
        )";
        // 899 drops at 10 per ml leave 10.1 ml of 100, one more leaves 10.0, and exactly 10
        // percent already warns. A flow of 1 ml/h puts the bag 10 hours from empty, so the time
        // rule plays no part.
        QTest::newRow("bag: warned at 10 percent left") << R"(
            0 up
            0 state A drops_per_ml=10 flow_ml_h=1
            0 bag A 100
            10 trend A 899
            10 expect A !baglow
            20 trend A 1
            20 expect A baglow
            20 sound low
            20 records bag_low 1
            30 bag A 1000
            30 expect A !baglow
            30 sound none
        )";
        // 500 ml last exactly 15 minutes at 2000 ml/h and a little longer at 1999. The bag is
        // full, so the 10 percent rule plays no part. A bag of 0 takes the bag away, and 100000
        // drops then raise nothing.
        QTest::newRow("bag: warned at 15 minutes to empty at the current rate, not while idle") << R"(
            0 up
            0 state A drops_per_ml=20 flow_ml_h=400
            0 bag A 500
            10 state A flow_ml_h=1999
            10 expect A !baglow
            20 state A flow_ml_h=2000
            20 expect A baglow
            30 state A flow_ml_h=2000 state=idle
            30 expect A !baglow
            40 bag A 0
            40 trend A 100000
            40 expect A !baglow
        )";
        // 40 / 20 is 2 ml a minute, 120 ml/h, and 52 / 20 x 60 is 156 ml/h. After 60 s at 52 the
        // longer window holds nothing of the old drip and agrees with the shorter one.
        QTest::newRow("rate: 40 drops a minute at 20 drops/ml is 40/min and 120 ml/h, over 15 s and 60 s") << R"(
            0 up
            0 state A
            0 rate A 60 none
            0 drip A 40 600
            600000 rate A 15 40/min 5
            600000 rate A 60 40/min 2
            600000 rate A 60 120ml/h 2
            600000 drip A 52 60
            660000 rate A 15 52/min 5
            660000 rate A 60 156ml/h 2
        )";
        // Seconds that did not arrive are gaps, not seconds without drops; counted as zeros they
        // would pull the rate below 40.
        QTest::newRow("rate: drops unevenly spaced, and seconds lost on the way, still give the drip's rate") << R"(
            0 up
            0 state A
            0 drip A 40 600 jitter=20
            600000 rate A 60 40/min 5
            600000 drip A 40 600 lose=7
            1200000 rate A 60 40/min 5
            1200000 drip A 40 300 jitter=20 lose=10
            1500000 rate A 60 40/min 8
        )";
        // Rates outlive the last trend for a while: at 127000 that of 60 s stands, at 128000 that
        // of 15 s is gone, and at 151000 that of 60 s too. Beginning to monitor again clears the
        // history at once. A drip of 0 gives 0/min, a measured standstill, which is something
        // other than none.
        QTest::newRow("rate: none once the trend stops, and none of a drip before monitoring began again") << R"(
            0 up
            0 state A
            0 drip A 40 120
            120000 rate A 60 40/min 2
            127000 rate A 60 40/min 2
            128000 rate A 15 none
            151000 rate A 60 none
            160000 drip A 40 60
            220000 rate A 60 40/min 2
            220000 state A state=idle
            220000 state A
            220000 rate A 60 none
            220000 drip A 0 60
            280000 rate A 60 0/min 0
        )";
        // The record shows the limits used when the order names none: 25 percent and 2 minutes.
        // The drip step keeps the bed heard too, so ten minutes of it end without the bed being
        // lost.
        QTest::newRow("order: 40 a minute for ten minutes against 120 ml/h at 20 drops/ml raises nothing") << R"(
            0 up
            0 state A
            0 order A 120ml/h
            0 records order 1
            0 last order 120.0 ml/h, ±25 % 2 min
            0 drip A 40 600 jitter=10
            600000 expect A !deviation !freeflow !volume !lost
            600000 sound none
            600000 rate A 60 120ml/h 5
        )";
        // 52 is 30 percent over 40, beyond the 25 percent that allow up to 50. The two minutes do
        // not run from the change of the drip at 60000, or the deviation would be there at 210000.
        // Back at 40 it ends, and the pause with it.
        QTest::newRow("order: 52 a minute against 40 is a deviation within the set minutes, medium; it ends") << R"(
            0 up
            0 state A
            0 order A 40/min
            0 drip A 40 60
            60000 drip A 52 150
            210000 expect A !deviation
            210000 drip A 52 30
            240000 expect A deviation !freeflow
            240000 sound medium
            240000 priority A medium
            240000 records rate_deviation 1
            240000 pause A
            240000 sound none
            240000 drip A 40 60
            300000 expect A !deviation !paused
            300000 records rate_deviation_end 1
            300000 sound none
        )";
        // 40 percent around 40 drops a minute allow 24 to 56, so 52 raises nothing although it
        // would break the usual 25 percent. 20 is below 24, and with minutes=1 it is raised
        // between 100 s and 120 s after the change.
        QTest::newRow("order: the bed's own tolerance, and the station's, set how far and how long") << R"(
            0 up
            0 state A
            0 order A 120ml/h deviation=40 minutes=1
            0 drip A 52 600
            600000 expect A !deviation
            600000 drip A 20 100
            700000 expect A !deviation
            700000 drip A 20 20
            720000 expect A deviation
        )";
        // At 100 a minute there is nothing after 35 s and free flow after 45 s; the 400 of a
        // stream is caught within 15 s. The end at 125000 and the second record at 140000 show
        // that the condition can come and go under one order.
        QTest::newRow("order: 100 a minute against 40 is free flow in 30 s, high; a stream at once") << R"(
            0 up
            0 state A
            0 order A 120ml/h
            0 drip A 40 60
            60000 drip A 100 35
            95000 expect A !freeflow
            95000 drip A 100 10
            105000 expect A freeflow
            105000 sound high
            105000 priority A high
            105000 last free_flow 100 drops/min, ordered 120.0 ml/h, ±25 % 2 min
            105000 drip A 40 20
            125000 expect A !freeflow
            125000 records free_flow_end 1
            125000 drip A 400 15
            140000 expect A freeflow
            140000 records free_flow 2
        )";
        // 2999 s at 40 a minute are 1999 whole drops, 99.95 ml; the last second brings the 2000th
        // and with it 100 ml. Reached means equal, not beyond. A new order ends the old one first,
        // and the alarm goes with it.
        QTest::newRow("order: 100 ml to be infused is reached at 100 ml to the drop; a new order ends it") << R"(
            0 up
            0 state A
            0 order A 120ml/h volume=100
            0 drip A 40 2999
            2999000 given A 99.95
            2999000 expect A !volume
            2999000 drip A 40 1
            3000000 given A 100
            3000000 expect A volume !deviation
            3000000 sound medium
            3000000 last volume_reached 100.0 ml run in
            3000000 order A 120ml/h
            3000000 expect A !volume
            3000000 records volume_reached_end 1
            3000000 last order_end new order
            3000000 sound none
        )";
        // After the new bag the same 100 drops a minute for the same 45 s raise nothing, because
        // no order is left to judge them by, and given starts again from 0.
        QTest::newRow("order: ended with a new bag or by hand, and its alarms with it") << R"(
            0 up
            0 state A
            0 order A 40/min
            0 drip A 100 45
            45000 expect A freeflow
            45000 bag A 500
            45000 expect A !freeflow
            45000 last order_end new bag
            45000 records free_flow_end 1
            45000 given A 0
            45000 drip A 100 45
            90000 expect A !freeflow
            90000 order A 40/min
            90000 drip A 100 45
            135000 expect A freeflow
            135000 order A end
            135000 expect A !freeflow
            135000 last order_end by hand
        )";
        // Without a trend there is no rate, and none is not a rate of 0: it breaks no limit, so
        // neither condition is recorded. The lost bed is what sounds, at medium.
        QTest::newRow("order: a bed whose trend stops raises no rate alarm, only its own") << R"(
            0 up
            0 state A
            0 order A 120ml/h
            0 drip A 40 60
            360000 expect A lost !deviation !freeflow
            360000 sound medium
            360000 records rate_deviation 0
            360000 records free_flow 0
        )";
        // The sixteen bad messages at 10 share one refused record, and the two at 1010 share the
        // next, so a flood of them does not flood the records; the refused count still takes in
        // each one, 16 + 2 = 18. Bed A keeps its alarm through them, and bed F shows that a prefix
        // before the topic is accepted.
        QTest::newRow("hostile or broken messages are counted, refused whole, and blank no bed") << R"(
            0 up
            0 state A alarm=true seq=2 value=433
            0 state B
            10 raw w3/bed/A/state {"mode":
            10 raw w3/bed/A/state [1,2]
            10 state A alarm=1
            10 state A value=high
            10 state A alarm=-
            10 state A mode=vertical
            10 state A seq=3.5
            10 state A schema=2
            10 state A schema=-
            10 big A
            10 raw w3/bed/../state {}
            10 raw w3/bed/A%2F..%2Fb/state {}
            10 raw w3/bed/A/tone {}
            10 raw w4/bed/A/state {}
            10 raw w3/bed/A/event {"schema":1,"session":1,"kind":"../x","seq":9,"ts":1}
            10 raw w3/bed/E/state nonsense
            10 refused 16
            10 expect A alarm
            10 expect B !alarm !lost
            10 nobed E
            10 beds 2
            10 records refused 1
            1010 raw w3/bed/A/status {"schema":1,"online":"yes","session":1}
            1010 raw bridged/site/nimbrel/v1/w3/bed/A/state nonsense
            1010 records refused 2
            1010 refused 18
            1010 expect A alarm !lost
            1020 raw site/nimbrel/v1/w3/bed/F/status {"schema":1,"online":true,"session":1,"ts":1}
            1020 beds 3
        )";
        // While the bridge is down the silence rule rests. It starts afresh for both beds at
        // 61000: A speaks at 70000 and stays, B says nothing and is lost at 61000 + 15000 = 76000.
        QTest::newRow("a ward whose bridge is down is one alarm; its beds are not lost one by one") << R"(
            0 bridges site/w3/bridge
            0 up
            0 status A online
            0 state A
            0 state B
            0 bridge site/w3/bridge 1
            0 sound none
            2000 bridge site/w3/bridge 0
            2000 cutoff yes
            2000 sound medium
            2000 records bridge_down 1
            60000 expect A !lost !alarm
            60000 expect B !lost
            60000 records lost 0
            61000 bridge site/w3/bridge 1
            61000 cutoff no
            61000 sound none
            61000 records bridge_up 1
            70000 state A
            76000 expect A !lost
            76000 expect B lost:silence
            76000 records lost 1
        )";
        QTest::newRow("a bed in alarm when its ward is cut off stays in alarm") << R"(
            0 bridges b1
            0 up
            0 state A alarm=true
            10 bridge b1 0
            10 expect A alarm
            10 sound high
        )";
        // b1 coming back at 20 is not enough while b2 is down. A repeated 0 adds no record, and
        // yes is refused without changing the state. The dash ends b2's outage as a 1 would:
        // bridge_up is 2.
        QTest::newRow("bridges in series: cut off while any is down; a repeat changes nothing, garbage is refused")
            << R"(
            0 bridges b1 b2
            0 up
            0 state A
            10 bridge b1 0
            10 bridge b2 0
            10 records bridge_down 2
            20 bridge b1 1
            20 cutoff yes
            20 bridge b2 0
            20 records bridge_down 2
            30 bridge b2 yes
            30 refused 1
            30 cutoff yes
            40 bridge b2 -
            40 cutoff no
            40 records bridge_up 2
            40 sound none
        )";
        // With the station's own link down cutoff is no, and the link's alarm stands alone. After
        // its return the bridge counts as down again, so the bed is not lost at 30000 + 15000 =
        // 45000, as the 0 records at 50000 show.
        QTest::newRow(
            "the station's own link lost while its ward is cut off: the link's alarm, then the bridge's again")
            << R"(
            0 bridges b1
            0 up
            0 state A
            10 bridge b1 0
            20 down
            20 cutoff no
            20 sound medium
            30000 up
            30000 cutoff yes
            50000 records lost 0
            50000 sound medium
        )";
    }

    // Each bed's highest condition, after IEC 60601-1-8: what its tile shows and the station sounds.
    void priorities_data()
    {
        QTest::addColumn<QString>("script");
        QTest::newRow("heard and well, or idle: none") << R"(
            0 up
            0 state A
            0 state B state=idle
            0 priority A none
            0 priority B none
            0 sound none
        )";
        // 950 drops at 10 per ml leave 5 ml of 100, a bag low. All three conditions are on and
        // expect sees each; priority and sound take the highest alone.
        QTest::newRow("a bed's alarm: high, over every other condition of the bed") << R"(
            0 up
            0 state A alarm=true sound_ready=false drops_per_ml=10 flow_ml_h=1
            0 bag A 100
            10 trend A 950
            10 expect A alarm silent baglow
            10 priority A high
            10 sound high
        )";
        // The same loss counts differently by the bed's last known state: medium for A and B, low
        // for C, which was idle. D is not lost; its silent bedside makes it medium.
        QTest::newRow("lost while monitoring or calibrating, a bedside that cannot sound: medium; lost idle: low")
            << R"(
            0 up
            0 state A
            0 state B state=calibrating
            0 state C state=idle
            0 state D sound_ready=false
            0 status A lost
            0 status B lost
            0 status C lost
            0 priority A medium
            0 priority B medium
            0 priority C low
            0 priority D medium
            0 sound medium
        )";
        // Closing ends A's alarm, so by 20000 only C counts. It was last heard at 0 and is lost at
        // 15000.
        QTest::newRow("closed: none; lost by silence while idle: low, and its sound") << R"(
            0 up
            0 state A alarm=true
            0 state C state=idle
            1000 status A shutdown
            1000 expect A closed
            1000 priority A none
            20000 expect C lost:silence
            20000 priority C low
            20000 sound low
        )";
        // The link's alarm belongs to the station and not to a bed: the sound goes to medium while
        // the priority of A stays low.
        QTest::newRow("a bag near its end: low; the station's own link lost then: medium") << R"(
            0 up
            0 state A drops_per_ml=10 flow_ml_h=1
            0 bag A 100
            10 trend A 950
            10 priority A low
            10 sound low
            10 down
            20000 sound medium
            20000 priority A low
        )";
    }

    // QFETCH reads from the data of the test that is running, so rules() called from here plays
    // the rows of priorities_data().
    void priorities() { rules(); }

    void rules()
    {
        QFETCH(QString, script);
        StationScript run;
        // Run() gives back what went wrong in the script, joined below into one message. An empty
        // list is the only pass.
        const QStringList faults = run.Run(script);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    }

    void aRecordIsHandedOverBeforeTheChangeIsShown()
    {
        struct Order final : StationListener {
            QStringList seen;
            void OnRecord(const Record& r) override { seen << r.kind; }
            void OnTrend(const QString&, const TrendPoint&) override { seen << QStringLiteral("trend"); }
            void OnBag(const QString&, const Bag&) override {}
            void OnChanged() override { seen << QStringLiteral("changed"); }
        } order;
        nimbrel::VirtualClock clock;
        // The station's timers and its notion of now come from one clock, so that advancing it
        // moves both; with two, a deadline and the time it is checked against could part.
        WardStation station(
            QStringLiteral("w3"), clock.MakeTimers(), [&] { return clock.NowMs(); }, order);
        station.OnLinkUp();
        station.OnMessage(QStringLiteral("nimbrel/v1/w3/bed/A/state"), StatePayload({"alarm=true"}));
        clock.Advance(kSilenceMs);
        // Each record stands directly before its changed. A listener that stores on the one and
        // shows on the other has therefore stored first.
        QCOMPARE(order.seen, (QStringList{"link_back", "changed", "alarm", "changed", "lost", "changed"}));
    }

    void eachChangeNamesTheBedsItChanged()
    {
        // A window of thousands of tiles repaints the beds it is told of, and only those.
        StationScript run;
        const struct {
            const char* step;
            QStringList beds;
        } steps[] = {
            {"0 up", {}},
            {"0 state A", {"A"}},
            {"0 state B alarm=true", {"B"}},
            {"0 trend A 40", {"A"}},
            {"0 event B alarm_cleared 1", {"B"}},
            {"0 pause A", {}}, // A has no alarm: nothing happens
            {"0 state A alarm=true\n0 pause A", {"A", "A"}},
            {"0 bag B 500", {"B"}},
            {"0 raw w3/bed/C/state {}", {}}, // refused, and a name alone is no bed
            {"0 clear B", {"B", "B"}},       // its status and its state cleared
            {"0 down", {}},
            {"0 up", {}},
            {"16000 expect A lost", {"A"}}, // fell silent: its timer, not a message
        };
        for (const auto& s : steps) {
            const QStringList faults = run.Run(QString::fromUtf8(s.step));
            QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
            // Taking the names empties the list, so the comparison is with this step's changes
            // alone. The steps share one run and build on each other; B is not lost at the end
            // because it was cleared.
            QCOMPARE(run.TakeChangedBeds(), s.beds);
        }
    }

    void oneTimerServesEveryBedsDeadlines()
    {
        // The ids the station sets, so that a timer per bed shows.
        struct Counting final : nimbrel::IPanelTimers {
            std::unique_ptr<nimbrel::IPanelTimers> real;
            // Points at a set of the test, because the object itself is moved into the station and
            // cannot be asked afterwards.
            std::set<int>* ids;
            void SetHandler(Handler h) override { real->SetHandler(std::move(h)); }
            void SetTimer(int id, int ms) override
            {
                ids->insert(id);
                real->SetTimer(id, ms);
            }
            void KillTimer(int id) override { real->KillTimer(id); }
            int RunningPeriod(int id) const override { return real->RunningPeriod(id); }
        };
        // Declared before the station that uses it through the timers, so it is still there when
        // the station is destroyed.
        std::set<int> ids;
        auto timers = std::make_unique<Counting>();
        nimbrel::VirtualClock clock;
        timers->real = clock.MakeTimers();
        timers->ids = &ids;
        struct Quiet final : StationListener {
            void OnRecord(const Record&) override {}
            void OnTrend(const QString&, const TrendPoint&) override {}
            void OnBag(const QString&, const Bag&) override {}
            void OnChanged() override {}
        } quiet;
        WardStation station(
            QStringLiteral("w3"), std::move(timers), [&] { return clock.NowMs(); }, quiet);
        station.OnLinkUp();
        // 1,100 beds, each heard at a time of its own; half of them paused in alarm.
        constexpr int kBeds = 1100;
        // Bed i is heard at 10 i ms. The loop ends at 1100 x 10 = 11000, before the first deadline
        // at 15000, so no bed is lost while others are still being added. The odd ones are in
        // alarm and paused, which gives the timer deadlines of both kinds.
        for (int i = 0; i < kBeds; ++i) {
            const QString bed = QStringLiteral("b%1").arg(i);
            station.OnMessage(QStringLiteral("nimbrel/v1/w3/bed/%1/state").arg(bed),
                              StatePayload({QStringLiteral("alarm=%1").arg(i % 2 ? "true" : "false")}));
            if (i % 2)
                station.PauseSound(bed);
            clock.Advance(10);
        }
        QVERIFY2(ids.size() <= 2, qPrintable(QStringLiteral("%1 timer ids").arg(ids.size())));
        // Each bed is lost at its own deadline, none early.
        clock.Advance(kSilenceMs - kBeds * 10); // bed 0's deadline
        auto lost = [&] {
            return std::count_if(station.Beds().begin(), station.Beds().end(),
                                 [](const auto& b) { return b.second.IsLost(); });
        };
        // The clock is at 11000 + 4000 = 15000, the deadline of bed 0; bed 1 has ten more
        // milliseconds.
        QCOMPARE(lost(), 1);
        // Adds 5490 ms, to 20490. The beds with 10 i + 15000 up to that are 0 to 549, which is
        // 550, half of them.
        clock.Advance(10 * (kBeds / 2) - 10);
        QCOMPARE(lost(), kBeds / 2);
        clock.Advance(kBeds * 10);
        // The clock is now at 31490, past the last deadline, 10990 + 15000 = 25990. Pauses of two
        // minutes would still be running, so the zeros below come from the loss.
        QCOMPARE(lost(), kBeds);
        // A bed lost ends its pause ("a new alarm"): nothing is left waiting.
        QVERIFY(std::none_of(station.Beds().begin(), station.Beds().end(),
                             [](const auto& b) { return b.second.pausedUntilMs != 0; }));
    }

    void theCapFreesThePlacesOfBedsOutOfServiceOrSilentForADay()
    {
        StationScript run;
        QString ward = QStringLiteral("0 up\n");
        for (std::size_t i = 0; i < kMostBeds; ++i)
            ward += QStringLiteral("0 state b%1\n").arg(i);
        // A day is 86400000 ms. At 86400009 the beds heard at 0 are past it, but new1, heard at
        // 10, is one millisecond short and keeps its place, though lost. b0 goes first, and b1
        // next, when b0 itself comes back as a new name. A retired bed such as b7 gives its place
        // without the day.
        const QStringList faults = run.Run(ward + QStringLiteral(R"(
            0 beds 4000
            # Full, and every bed heard: a new name is refused, no bed dropped.
            0 state new1
            0 nobed new1
            0 refused 1
            10 clear b7
            10 state new1
            10 beds 4000
            10 nobed b7
            10 records forgotten 1
            10 last forgotten retired
            # Silent for a day: the bed silent longest gives its place, a bed heard since keeps its own.
            86400009 state new2
            86400009 beds 4000
            86400009 nobed b0
            86400009 expect new1 lost
            86400009 expect new2 !lost
            86400009 records forgotten 2
            86400009 last forgotten silent for 24 h
            # A bed forgotten that speaks again is a bed like any new one.
            86400010 state b0
            86400010 expect b0 !lost
            86400010 nobed b1
            86400010 records forgotten 3
        )"));
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    }

    void aBagKeptFromAnEarlierRunGoesOnCounting()
    {
        StationScript run;
        // Restored before the bed has been heard of. 500 ml with 100 already run in leave 400, and
        // 200 drops at 20 per ml take 10 more: 390.
        run.Station().RestoreBag(QStringLiteral("A"), Bag{500, 100, {}});
        const QStringList faults = run.Run("0 up\n0 state A drops_per_ml=20\n0 trend A 200\n0 left A 390");
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
        // A path-like name is turned away here too, as it is in a topic: the count of beds stays
        // at one.
        run.Station().RestoreBag(QStringLiteral("../x"), Bag{500, 0, {}});
        QCOMPARE(run.Station().Beds().size(), std::size_t{1});
    }
};

// No widgets here, so a QCoreApplication is enough and the tests need no display.
QTEST_GUILESS_MAIN(WardStationTest)
#include "WardStationTest.moc"

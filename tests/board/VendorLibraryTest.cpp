// The vendor's library loaded at run time, end to end: the program finds the
// fake library the tests built under the vendor's soname, calls it in the
// order and with the arguments the link promises, and gets its events on the
// panel's thread. Each group runs in a process of its own, with the
// LD_LIBRARY_PATH that ctest gives it:
//   loaded      the fake library by an absolute path
//   incomplete  a fake library that lacks CPhidget_delete
//   refused     a search path that could reach the working directory, where a
//               library has been planted
#include "support/LoadedFakeLibrary.h"
#include "support/PanelFixture.h"
#include "support/StderrCapture.h"
#include "support/TestGroups.h"

#include "app/BoardSelection.h"
#include "backends/board/phidget21/VendorBoardLibrary.h"
#include "res/Texts.h"

#include <QTest>

#include <cstdio>
#include <dlfcn.h>
#include <string>
#include <vector>

using namespace nimbrel;
using namespace nimbrel::testing;

namespace {

// The fake library's own controls, found in the copy the program loaded.
struct FakeBoard {
    void (*reset)(int attachAfterMs);
    void (*order)(const char* what);
    void (*stream)(int on);
    const char* (*log)();
    int (*lastValue)(int index);
    long (*sensorCalls)();
    long (*callsAfterClose)();

    static FakeBoard Find()
    {
        const LoadedFakeLibrary lib("libphidget21.so.0");
        FakeBoard f{};
        lib.Find("fakeboard_reset", f.reset);
        lib.Find("fakeboard_order", f.order);
        lib.Find("fakeboard_stream", f.stream);
        lib.Find("fakeboard_log", f.log);
        lib.Find("fakeboard_last_value", f.lastValue);
        lib.Find("fakeboard_sensor_calls", f.sensorCalls);
        lib.Find("fakeboard_calls_after_close", f.callsAfterClose);
        return f;
    }

    // The calls made of the library (the lines its own thread wrote left out).
    std::vector<std::string> Calls() const
    {
        std::vector<std::string> calls;
        for (const std::string& line : LinesOf(log())) {
            if (line.rfind("CPhidget", 0) == 0)
                calls.push_back(line);
        }
        return calls;
    }
};

std::string Ptr(const void* p)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%p", p);
    return buf;
}

template <typename Fn>
std::string FnPtr(Fn fn)
{
    return Ptr(reinterpret_cast<const void*>(fn));
}

bool SelectedBoardLibrary(BoardSelection& selection)
{
    qputenv("NIMBREL_BOARD", "phidget21");
    selection = SelectBoardBackend();
    return selection.ok && selection.backendName == QLatin1String("phidget21");
}

} // namespace

class VendorLoadedTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        BoardSelection s;
        QVERIFY2(SelectedBoardLibrary(s), qPrintable(s.notice));
        QVERIFY(s.notice.isEmpty());
        QCOMPARE(QString::fromLatin1(phidget::CurrentBackend().name), QStringLiteral("phidget21"));
        QVERIFY(VendorLibrary().path.startsWith(QLatin1Char('/')));
        QVERIFY(VendorLibrary().path.endsWith(QStringLiteral("/fakevendor/libphidget21.so.0")));
    }

    void runFromOpenToClose()
    {
        const FakeBoard fake = FakeBoard::Find();
        fake.reset(30); // plugged in during the wait
        PanelFixture f;
        phidget::UseBackend(VendorLibrary().entries);
        CnimbrelView& panel = f.Build();

        const auto calls = fake.Calls();
        QCOMPARE(calls.size(), std::size_t{8});
        const std::string kit = calls[0].substr(calls[0].rfind(' ') + 1);
        QCOMPARE(Ptr(panel.m_hIfKit), kit);
        const std::string self = Ptr(&panel);
        const std::vector<std::string> expected = {
            "CPhidgetInterfaceKit_create " + kit,
            "CPhidget_set_OnAttach_Handler " + kit + " " + FnPtr(&CnimbrelView::AttachHandler) + " " + self,
            "CPhidget_set_OnDetach_Handler " + kit + " " + FnPtr(&CnimbrelView::DetachHandler) + " " + self,
            "CPhidget_set_OnError_Handler " + kit + " " + FnPtr(&CnimbrelView::ErrorHandler) + " " + self,
            "CPhidgetInterfaceKit_set_OnSensorChange_Handler " + kit + " " + FnPtr(&CnimbrelView::SensorChangeHandler) +
                " " + self,
            "CPhidget_open " + kit + " -1",
            "CPhidget_waitForAttachment " + kit + " 500",
            "CPhidgetInterfaceKit_setOutputState " + kit + " 0 1",
        };
        QCOMPARE(calls, expected);
        QCOMPARE(panel.m_bAttached, 1);

        // The fake's own thread streams changes of all eight inputs.
        QVERIFY(QTest::qWaitFor([&] { return fake.sensorCalls() >= 64; }, 5000));
        fake.stream(0);
        panel.DeliverBoardEvents();
        QCOMPARE(panel.m_nValue, fake.lastValue(panel.m_nPort));
        QCOMPARE(panel.RepaintRequests(), 0L); // not painted yet: no repaint asked for

        fake.order("detach");
        panel.DeliverBoardEvents();
        QCOMPARE(panel.m_bAttached, 0);
        const std::int32_t value = panel.m_nValue;
        fake.order("error"); // ignored
        panel.DeliverBoardEvents();
        QCOMPARE(panel.m_bAttached, 0);
        QCOMPARE(panel.m_nValue, value);
        fake.order("attach");
        panel.DeliverBoardEvents();
        QCOMPARE(panel.m_bAttached, 1);

        // Closed while events pour in: the close returns only when none will come.
        fake.stream(1);
        const long before = fake.sensorCalls();
        QVERIFY(QTest::qWaitFor([&] { return fake.sensorCalls() >= before + 32; }, 5000));
        f.panel.reset();
        QCoreApplication::processEvents(); // what was handed over dies with the panel
        const auto all = fake.Calls();
        const std::vector<std::string> end = {
            "CPhidgetInterfaceKit_setOutputState " + kit + " 0 0",
            "CPhidget_close " + kit,
            "CPhidget_delete " + kit,
        };
        QCOMPARE(all.size(), std::size_t{11});
        QCOMPARE(std::vector<std::string>(all.end() - 3, all.end()), end);
        const std::string log = fake.log();
        QVERIFY(log.find("close returned\nCPhidget_delete") != std::string::npos);
        QCOMPARE(fake.callsAfterClose(), 0L);
    }

    void ledSettingOffSendsNoOutputRequest()
    {
        const FakeBoard fake = FakeBoard::Find();
        fake.reset(0);
        PanelFixture f;
        phidget::UseBackend(VendorLibrary().entries);
        f.WriteSettings(SettingsBytes({0, 0, 0, 0, 0, 0, 0, 0, /*LED*/ 0, 15}));
        f.Build();
        f.panel.reset();
        for (const std::string& call : fake.Calls())
            QVERIFY2(call.rfind("CPhidgetInterfaceKit_setOutputState", 0) != 0, call.c_str());
        QCOMPARE(fake.Calls().back().rfind("CPhidget_delete", 0), std::size_t{0});
    }

    void pinnedSerialNumberIsTheBoardOpened()
    {
        const FakeBoard fake = FakeBoard::Find();
        fake.reset(0);
        PanelFixture f;
        qputenv("NIMBREL_BOARD_SERIAL", "4242");
        BoardSelection s;
        const bool chosen = SelectedBoardLibrary(s);
        qunsetenv("NIMBREL_BOARD_SERIAL");
        QVERIFY(chosen);
        CnimbrelView& panel = f.Build(); // the link asks for any board, -1
        const auto calls = fake.Calls();
        QCOMPARE(calls.at(5), "CPhidget_open " + Ptr(panel.m_hIfKit) + " 4242");
        QCOMPARE(panel.m_bAttached, 1);
    }

    void boardPluggedInLaterIsFoundWithoutAnotherLedRequest()
    {
        const FakeBoard fake = FakeBoard::Find();
        fake.reset(-1); // no board at the start
        PanelFixture f;
        phidget::UseBackend(VendorLibrary().entries);
        CnimbrelView& panel = f.Build();
        QCOMPARE(panel.m_bAttached, 0);
        const std::size_t callsAtStart = fake.Calls().size();

        fake.order("attach");
        QVERIFY(QTest::qWaitFor([&] { return fake.sensorCalls() >= 16; }, 5000));
        QCoreApplication::processEvents();
        QCOMPARE(panel.m_bAttached, 1);
        QCOMPARE(fake.Calls().size(), callsAtStart); // the LED is not asked for again
    }
};

class VendorIncompleteTest : public QObject {
    Q_OBJECT
private slots:
    void libraryLackingAFunctionMeansNoBoard()
    {
        BoardSelection s;
        const QString err = CaptureStderr([&] { SelectedBoardLibrary(s); });
        QVERIFY(s.ok);
        QCOMPARE(s.backendName, QStringLiteral("none"));
        QCOMPARE(QString::fromLatin1(phidget::CurrentBackend().name), QStringLiteral("none"));
        QCOMPARE(s.notice,
                 text::BoardLibraryLacks().arg(QStringLiteral("libphidget21.so.0"), QStringLiteral("CPhidget_delete")));
        QCOMPARE(err, text::BoardLibraryNotUsed().arg(s.notice) + QLatin1Char('\n'));

        PanelFixture f;
        phidget::UseBackend(nullptr);
        CnimbrelView& panel = f.Build();
        QCOMPARE(panel.m_bAttached, 0); // "disconnect", and the program runs on
    }

    void missingLibraryIsNamed()
    {
        const VendorBoardLibrary lib =
            LoadBoardLibrary({"libnimbrel-no-such-board.so.0", "libnimbrel-no-such-board.so"});
        QCOMPARE(lib.entries, nullptr);
        QVERIFY2(lib.problem.startsWith(QStringLiteral("libnimbrel-no-such-board.so.0 not found: ")),
                 qPrintable(lib.problem));
    }
};

// A search path that could reach the working directory, as ctest gives it
// (NIMBREL_TEST_REFUSED_ENTRY names the entry to be refused, and
// NIMBREL_TEST_REFUSED_WHY which reason: empty, relative or inside).
class VendorRefusedTest : public QObject {
    Q_OBJECT
private slots:
    void plantedLibraryIsNeverLoaded()
    {
        const QString why = qEnvironmentVariable("NIMBREL_TEST_REFUSED_WHY");
        const QString reason = why == QLatin1String("empty")      ? text::SearchEntryEmpty()
                               : why == QLatin1String("relative") ? text::SearchEntryRelative()
                                                                  : text::SearchEntryInWorkDir();
        qunsetenv("NIMBREL_BOARD"); // the default: phidget22, else phidget21
        BoardSelection s;
        const QString err = CaptureStderr([&] { s = SelectBoardBackend(); });
        QVERIFY(s.ok);
        QCOMPARE(s.backendName, QStringLiteral("none"));
        QCOMPARE(s.notice, text::BoardLibraryRefused().arg(QStringLiteral("libphidget22.so.0"),
                                                           qEnvironmentVariable("NIMBREL_TEST_REFUSED_ENTRY"), reason));
        QCOMPARE(err, text::BoardLibraryNotUsed().arg(s.notice) + QLatin1Char('\n'));
        // Refused before the load: no code of a library in the working directory ever ran.
        QCOMPARE(dlopen("libphidget21.so.0", RTLD_NOW | RTLD_NOLOAD), nullptr);
        QCOMPARE(dlopen("libphidget22.so.0", RTLD_NOW | RTLD_NOLOAD), nullptr);
        QCOMPARE(dlopen("libnimbrel-fakeusb.so.0", RTLD_NOW | RTLD_NOLOAD), nullptr); // nor what it needs

        // Asked for by name, each library is refused the same way.
        qputenv("NIMBREL_BOARD", "phidget21");
        s = SelectBoardBackend();
        QCOMPARE(s.backendName, QStringLiteral("none"));
        QVERIFY(s.notice.startsWith(QStringLiteral("libphidget21.so.0 is not looked for")));
        QCOMPARE(LoadBoardLibrary({"libphidget21.so.0"}).entries, nullptr);
        QCOMPARE(dlopen("libphidget21.so.0", RTLD_NOW | RTLD_NOLOAD), nullptr);
    }
};

int main(int argc, char** argv)
{
    return RunTestGroup(argc, argv,
                        {{QStringLiteral("loaded"), Group<VendorLoadedTest>()},
                         {QStringLiteral("incomplete"), Group<VendorIncompleteTest>()},
                         {QStringLiteral("refused"), Group<VendorRefusedTest>(true)}});
}

#include "VendorLibraryTest.moc"

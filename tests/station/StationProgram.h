#pragma once
// A station or a bedside as a real process for the station's process tests:
// a folder of its own (runtime, guard, config, data, sound file), ended by
// its process id, and its stderr read for what it reports.
#include "protocol/BedsidePicture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QTest>

#include <csignal>
#include <functional>
#include <memory>

namespace nimbrel::testing {

inline constexpr int kBoundMs = 30000; // a bound, left as soon as what is awaited is there

inline void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

class Program {
public:
    Program(const QString& program, const QString& folder, const QMap<QString, QString>& extra) : m_folder(folder)
    {
        QDir().mkpath(folder + "/runtime");
        QFile::setPermissions(folder + "/runtime", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_RUNTIME_DIR", folder + "/runtime");
        env.insert("NIMBREL_TEST_GUARD_DIR", folder + "/runtime");
        env.insert("XDG_CONFIG_HOME", folder + "/config");
        env.insert("XDG_DATA_HOME", folder + "/data");
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("SDL_AUDIODRIVER", "dummy");
        for (auto it = extra.begin(); it != extra.end(); ++it)
            env.insert(it.key(), it.value());
        m_process.setProcessEnvironment(env);
        m_process.setWorkingDirectory(folder);
        m_process.setReadChannel(QProcess::StandardError);
        m_process.start(program, {});
    }
    ~Program()
    {
        if (m_process.state() != QProcess::NotRunning) {
            Signal(SIGCONT);
            Signal(SIGKILL);
            m_process.waitForFinished(5000);
        }
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    void Signal(int sig) { ::kill(static_cast<pid_t>(m_process.processId()), sig); }
    // SIGTERM, as a window closed: true once it ended by itself, within the bound.
    bool Terminate()
    {
        Signal(SIGTERM);
        return m_process.waitForFinished(kBoundMs) && m_process.exitStatus() == QProcess::NormalExit;
    }
    QByteArray Stderr()
    {
        m_err += m_process.readAllStandardError();
        return m_err;
    }
    // Waits until stderr holds `part` at least `times` times; the ms it took, or -1.
    qint64 WaitFor(const QByteArray& part, int times = 1, int boundMs = kBoundMs)
    {
        QElapsedTimer t;
        t.start();
        const bool ok = QTest::qWaitFor([&] { return Stderr().count(part) >= times; }, boundMs);
        return ok ? t.elapsed() : -1;
    }
    bool Running() const { return m_process.state() == QProcess::Running; }
    QString Folder() const { return m_folder; }

private:
    QString m_folder;
    QProcess m_process;
    QByteArray m_err;
};

// A station (build/nimbrel-station) in `folder` with its station.conf and its report on stderr.
inline std::unique_ptr<Program> StartStation(const QString& program, const QString& folder, const QByteArray& conf,
                                             const QMap<QString, QString>& extra = {})
{
    QDir().mkpath(folder);
    WriteFile(folder + "/station.conf", conf);
    QFile::setPermissions(folder + "/station.conf", QFile::ReadOwner | QFile::WriteOwner);
    QMap<QString, QString> env = extra;
    env.insert("NIMBREL_STATION_CONF", folder + "/station.conf");
    env.insert("NIMBREL_STATION_REPORT", "1");
    return std::make_unique<Program>(program, folder, env);
}

// A bedside (the program's test build) in `folder` on a simulated board
// playing `trace`, reporting to the broker of `wardConf`.
inline std::unique_ptr<Program> StartBedside(const QString& program, const QString& folder, const QByteArray& wardConf,
                                             const QByteArray& trace)
{
    QDir().mkpath(folder);
    WriteFile(folder + "/ward.conf", wardConf);
    WriteFile(folder + "/trace.txt", trace);
    return std::make_unique<Program>(program, folder,
                                     QMap<QString, QString>{{"NIMBREL_WARD_CONF", folder + "/ward.conf"},
                                                            {"NIMBREL_BOARD", "sim"},
                                                            {"NIMBREL_SIM_TRACE", folder + "/trace.txt"},
                                                            {"NIMBREL_MESSAGES", "stderr"}});
}

// A bed monitoring a surface, in alarm or not: what the process tests' played beds report.
inline protocol::BedsidePicture MonitoringPicture(bool alarm)
{
    protocol::BedsidePicture p;
    p.state = protocol::Phase::Monitoring;
    p.value = alarm ? 700 : 400;
    p.level = 500;
    p.delayS = 5;
    p.alarm = p.armed = alarm;
    p.dropsPerMl = 20;
    p.attached = p.soundReady = true;
    return p;
}

inline QString StationHistoryFile(const QString& folder) { return folder + "/data/nimbrel-station/history.sqlite"; }

// Runs `read` on the station's history, opened on a connection of its own.
inline void ReadHistory(const QString& folder, const std::function<void(QSqlQuery&)>& read)
{
    const QString file = StationHistoryFile(folder);
    QVERIFY2(QFile::exists(file), qPrintable(file));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "check");
        db.setDatabaseName(file);
        QVERIFY(db.open());
        QSqlQuery q(db);
        read(q);
        q.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase("check");
}

} // namespace nimbrel::testing

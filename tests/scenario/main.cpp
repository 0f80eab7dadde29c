// nimbrel-scenario FILE...: runs each scenario against the real program on
// virtual time, each in a fresh empty working directory.
#include "ScenarioRun.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

using namespace nimbrel::scenario;

int main(int argc, char** argv)
{
    // Set before QApplication is constructed, since it picks its platform plugin then; a value the
    // caller has set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    QTextStream out(stdout);
    const QStringList files = app.arguments().mid(1);
    if (files.isEmpty()) {
        out << "usage: nimbrel-scenario FILE...\n";
        return 2;
    }

    int passed = 0, failed = 0, status = 0;
    const QString startDir = QDir::currentPath();
    for (const QString& file : files) {
        // Taken from the start directory, because the current one changes for each scenario.
        const QString path = QFileInfo(QDir(startDir), file).absoluteFilePath();
        out << "== " << file << '\n';
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) {
            out << file << ": cannot be read\n";
            status = 2;
            ++failed;
            continue;
        }
        int result;
        try {
            const auto lines = ParseScript(QString::fromUtf8(f.readAll()));
            QTemporaryDir workDir;
            QDir::setCurrent(workDir.path());
            {
                // The inner block destroys the run while its working directory is still current
                // and still there; workDir is removed only at the end of the try block.
                ScenarioRun run(out, file);
                result = run.Run(lines);
            }
            QDir::setCurrent(startDir);
        } catch (const ScriptError& e) {
            out << file << ":" << e.what() << '\n';
            result = 2;
        }
        out.flush();
        if (result == 0) {
            ++passed;
        } else {
            ++failed;
            // The exit status is the largest result of the scenarios, so 0 means that none failed,
            // and a file that can't be read or parsed gives at least 2.
            status = std::max(status, result);
        }
    }
    out << passed << " passed, " << failed << " failed\n";
    return status;
}

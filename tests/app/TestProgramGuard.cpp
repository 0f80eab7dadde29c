// The guard of the test build of the program (nimbrel-test-program): the lock
// file NIMBREL_TEST_GUARD_DIR/nimbrel.lock, in the folder of the test that
// starts it. Without the variable the test build takes no guard at all and
// says so, as a start without a usable lock file does.
#include "app/ProgramGuard.h"

#include <QDir>

namespace nimbrel {

std::function<InstanceGuard()> ProgramGuard()
{
    const QString folder = qEnvironmentVariable("NIMBREL_TEST_GUARD_DIR");
    const QString path = folder.isEmpty() ? QString() : QDir(folder).filePath(QStringLiteral("nimbrel.lock"));
    return [path] { return InstanceGuard::AcquireFile(path); };
}

} // namespace nimbrel

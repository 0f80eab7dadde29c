#pragma once
// What the process writes on its stderr channel while a piece of code runs.
#include <QString>
#include <QTemporaryFile>

#include <cstdio>
#include <unistd.h>

namespace nimbrel::testing {

template <typename Run>
QString CaptureStderr(Run run)
{
    QTemporaryFile file;
    if (!file.open())
        qFatal("no temporary file");
    std::fflush(stderr);
    const int saved = dup(2);
    dup2(file.handle(), 2);
    run();
    std::fflush(stderr);
    dup2(saved, 2);
    ::close(saved);
    file.seek(0);
    return QString::fromLocal8Bit(file.readAll());
}

} // namespace nimbrel::testing

#pragma once
// A configuration and the files it names, one of them a FIFO, and its read
// given 5 s: what a configuration's reader must refuse at once rather than
// wait in open() for a writer that never comes.
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <chrono>
#include <future>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace nimbrel::testing {

// In `dir`: each of `files` empty and private, and at `conf` the configuration
// `text`. `fifo` names the one made a FIFO instead ("conf": the configuration
// itself), or is empty; `linked` makes `conf` a symbolic link to the file.
// The FIFO's path (empty for none), or nothing when the folder could not be laid out.
inline std::optional<QString> LayOutWithFifo(const QTemporaryDir& dir, const QString& conf, const QByteArray& text,
                                             const QStringList& files, const QString& fifo, bool linked)
{
    const QString real = dir.filePath(QStringLiteral("real.conf"));
    for (const QString& name : files + QStringList{QStringLiteral("real.conf")}) {
        QFile f(dir.filePath(name));
        if (!f.open(QIODevice::WriteOnly))
            return std::nullopt;
        if (f.fileName() == real)
            f.write(text);
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    }
    const QString fifoPath = fifo == u"conf" ? dir.filePath(QStringLiteral("fifo.conf")) : dir.filePath(fifo);
    if (!fifo.isEmpty()) {
        QFile::remove(fifoPath);
        if (::mkfifo(QFile::encodeName(fifoPath).constData(), 0600) != 0)
            return std::nullopt;
    }
    const QString target = fifo == u"conf" ? fifoPath : real;
    if (!(linked ? QFile::link(target, conf) : QFile::rename(target, conf)))
        return std::nullopt;
    return fifoPath;
}

// The read, given 5 s: one still blocked then is released by a writer on
// `fifo` so that the test ends, and counts as blocked (nothing is returned).
template <typename Read>
auto ReadWithin5s(Read read, const QString& fifo) -> std::optional<decltype(read())>
{
    auto pending = std::async(std::launch::async, read);
    if (pending.wait_for(std::chrono::seconds(5)) == std::future_status::ready)
        return pending.get();
    const int writer = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
    pending.wait();
    if (writer >= 0)
        ::close(writer);
    return std::nullopt;
}

} // namespace nimbrel::testing

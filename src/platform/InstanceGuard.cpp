#include "platform/InstanceGuard.h"

#include "res/Texts.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

namespace nimbrel {

namespace {

QString RuntimeDirectory()
{
    QString dir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (dir.isEmpty() || !QDir::isAbsolutePath(dir) || !QFileInfo(dir).isDir())
        return {};
    return dir;
}

QString SystemError(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

} // namespace

QString InstanceGuard::LockPath(const QString& name)
{
    const QString runtime = RuntimeDirectory();
    if (!runtime.isEmpty())
        return QDir(runtime).filePath(name + QStringLiteral(".lock"));
    return QDir(QDir::tempPath()).filePath(QStringLiteral("%1-%2.lock").arg(name).arg(::geteuid()));
}

InstanceGuard InstanceGuard::Acquire(const QString& name) { return AcquireFile(LockPath(name)); }

InstanceGuard InstanceGuard::AcquireFile(const QString& path)
{
    InstanceGuard guard;
    guard.m_path = path;
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0600);
    if (fd < 0) {
        guard.m_problem = text::GuardCannotOpen().arg(SystemError(errno));
        return guard;
    }
    guard.m_fd = fd;

    // A file that someone else owns or may write to could be locked by them
    // to keep the monitor from starting: such a file is not used.
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        guard.m_problem = text::GuardNotAFile();
        guard.Release();
        return guard;
    }
    if (st.st_uid != ::geteuid() || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        guard.m_problem = text::GuardNotOurs();
        guard.Release();
        return guard;
    }

    int result;
    do {
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result == 0) {
        guard.m_state = State::First;
    } else if (errno == EWOULDBLOCK) {
        guard.m_state = State::AlreadyRunning;
    } else {
        guard.m_problem = text::GuardCannotLock().arg(SystemError(errno));
        guard.Release();
    }
    return guard;
}

InstanceGuard::InstanceGuard(InstanceGuard&& other) noexcept { *this = std::move(other); }

InstanceGuard& InstanceGuard::operator=(InstanceGuard&& other) noexcept
{
    if (this != &other) {
        Release();
        m_state = other.m_state;
        m_fd = std::exchange(other.m_fd, -1);
        m_path = std::move(other.m_path);
        m_problem = std::move(other.m_problem);
        other.m_state = State::Unavailable;
    }
    return *this;
}

InstanceGuard::~InstanceGuard() { Release(); }

void InstanceGuard::Release()
{
    // Closing the only descriptor of the open file drops its lock; the file
    // itself stays, so a start racing this end finds the same file.
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

} // namespace nimbrel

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

// The per-user runtime folder the system makes at login (/run/user/UID), used
// only when it is a real folder of this user that nobody else may enter or
// write to, and this process may write to it. The environment is not asked:
// a session with XDG_RUNTIME_DIR set and one without must find the same file.
bool IsPrivateFolderOfUser(const QString& folder, uid_t uid)
{
    const QByteArray native = QFile::encodeName(folder);
    struct stat st {};
    return ::lstat(native.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == uid &&
           (st.st_mode & (S_IRWXG | S_IRWXO)) == 0 && ::access(native.constData(), W_OK | X_OK) == 0;
}

QString SystemError(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

} // namespace

QString InstanceGuard::UserRuntimeFolder() { return QStringLiteral("/run/user/%1").arg(::geteuid()); }

QString InstanceGuard::FallbackFolder() { return QStringLiteral("/tmp"); }

QString InstanceGuard::LockPathFor(const QString& name, const QString& runtimeFolder)
{
    if (IsPrivateFolderOfUser(runtimeFolder, ::geteuid()))
        return QDir(runtimeFolder).filePath(name + QStringLiteral(".lock"));
    return QDir(FallbackFolder()).filePath(QStringLiteral("%1-%2.lock").arg(name).arg(::geteuid()));
}

QString InstanceGuard::LockPath(const QString& name) { return LockPathFor(name, UserRuntimeFolder()); }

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

#include "settings/AtomicFileWrite.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace nimbrel {

namespace {

constexpr char kTempSuffix[] = ".XXXXXX"; // mkstemp's six characters

// A write past the file-size limit (ulimit -f) raises SIGXFSZ, whose default
// action ends the process. While this lives the signal is held back on this
// thread, so the write fails with EFBIG instead, and a signal it raised is
// taken away before the mask is put back: the save fails like any other.
class FileSizeSignalHeld {
public:
    FileSizeSignalHeld()
    {
        sigemptyset(&m_set);
        sigaddset(&m_set, SIGXFSZ);
        ::pthread_sigmask(SIG_BLOCK, &m_set, &m_previous);
    }
    ~FileSizeSignalHeld()
    {
        const struct timespec now {};
        while (::sigtimedwait(&m_set, nullptr, &now) == SIGXFSZ) {
        }
        ::pthread_sigmask(SIG_SETMASK, &m_previous, nullptr);
    }
    FileSizeSignalHeld(const FileSizeSignalHeld&) = delete;
    FileSizeSignalHeld& operator=(const FileSizeSignalHeld&) = delete;

private:
    sigset_t m_set;
    sigset_t m_previous;
};

// Writes every byte or reports failure: a short write (a full disk, a file
// size limit) is a failure, not a success.
bool WriteAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

mode_t NewFileMode()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

std::string DirectoryOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseNameOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The rename is on the disk only once the directory that holds the name is:
// without this a power cut right after a save could bring the old file back.
// A file system that cannot sync a directory (EINVAL) has nothing to sync.
bool SyncDirectory(const std::string& dir)
{
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0 || errno == EINVAL;
    ::close(fd);
    return ok;
}

bool IsTempName(const char* entry, const std::string& base)
{
    const size_t randomPart = sizeof kTempSuffix - 2; // without the dot and the terminator
    if (std::strlen(entry) != base.size() + 1 + randomPart || base.compare(0, base.size(), entry, base.size()) != 0 ||
        entry[base.size()] != '.')
        return false;
    for (const char* c = entry + base.size() + 1; *c; ++c) {
        if (!((*c >= 'A' && *c <= 'Z') || (*c >= 'a' && *c <= 'z') || (*c >= '0' && *c <= '9')))
            return false;
    }
    return true;
}

// Temporary files of this target left by a save that was killed before its
// rename. Only regular files of ours are removed, never what a link names.
void RemoveStaleTempFiles(const std::string& dir, const std::string& base)
{
    DIR* d = ::opendir(dir.c_str());
    if (!d)
        return;
    const int dirFd = ::dirfd(d);
    while (const dirent* entry = ::readdir(d)) {
        if (!IsTempName(entry->d_name, base))
            continue;
        struct stat st {};
        if (::fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
            st.st_uid == ::geteuid())
            ::unlinkat(dirFd, entry->d_name, 0);
    }
    ::closedir(d);
}

} // namespace

bool ReplaceFileContents(const QString& name, const QByteArray& bytes)
{
    std::string target = name.toStdString();
    mode_t mode = NewFileMode();
    struct stat st {};
    if (::lstat(target.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        char resolved[PATH_MAX];
        if (::realpath(target.c_str(), resolved))
            target = resolved;
    }
    if (::stat(target.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode))
            return false;
        // The permissions the old file had, but always readable by its owner:
        // a file the next start could not read would silently give it the
        // defaults instead of what was saved.
        mode = (st.st_mode & 07777) | S_IRUSR;
    }

    const FileSizeSignalHeld held;
    std::string temp = target + kTempSuffix;
    const int fd = ::mkstemp(temp.data());
    if (fd < 0)
        return false;
    bool ok = WriteAll(fd, bytes.constData(), static_cast<size_t>(bytes.size()));
    ok = ok && ::fchmod(fd, mode) == 0;
    ok = ok && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    ok = ok && ::rename(temp.c_str(), target.c_str()) == 0;
    if (!ok) {
        ::unlink(temp.c_str());
        return false;
    }
    const std::string dir = DirectoryOf(target);
    RemoveStaleTempFiles(dir, BaseNameOf(target));
    return SyncDirectory(dir);
}

} // namespace nimbrel

#include "config/RegularFile.h"

#include "res/Texts.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace nimbrel::config {

namespace {
QString ErrnoText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// A descriptor of `path` open for reading, or -1 with `problem` set. Looked at
// before it is opened, so that not even a device's open is tried, and again
// once open, in case the name was changed in between.
int OpenRegular(const QString& path, QString& problem)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    if (::stat(name.constData(), &st) != 0) {
        problem = ErrnoText(errno);
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        problem = text::ConfigFileNotRegular();
        return -1;
    }
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        problem = ErrnoText(errno);
        return -1;
    }
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        problem = text::ConfigFileNotRegular();
        return -1;
    }
    return fd;
}
} // namespace

QString OpenRegularFile(const QString& path, QFile& file)
{
    QString problem;
    const int fd = OpenRegular(path, problem);
    if (fd < 0)
        return problem;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return file.errorString();
    }
    return {};
}

QString RegularFileProblem(const QString& path)
{
    QString problem;
    const int fd = OpenRegular(path, problem);
    if (fd >= 0)
        ::close(fd);
    return problem;
}

} // namespace nimbrel::config

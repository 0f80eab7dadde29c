/*
 * Steers SDL's output into a file through environment variables and reads that file back, possibly
 * while it is still being written. Construct the object before the audio device is opened, as the
 * variables are read then. Each query looks at the file afresh, and both waits repeat such a query
 * through Poll.
 */
#include "DiskOutput.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <cstring>
#include <sys/stat.h>

namespace nimbrel::sound_test {

DiskOutput::DiskOutput(const QString& dir, int bufferDelayMs)
    : m_path(QDir(dir).absoluteFilePath(QStringLiteral("played.raw")))
{
    qputenv("SDL_AUDIODRIVER", "disk");
    qputenv("SDL_DISKAUDIOFILE", QFile::encodeName(m_path));
    qputenv("SDL_DISKAUDIODELAY", QByteArray::number(bufferDelayMs));
}

DiskOutput::~DiskOutput()
{
    // The variables are removed, not put back to earlier values, so of two objects alive together
    // the first destroyed ends the choice for both.
    qunsetenv("SDL_AUDIODRIVER");
    qunsetenv("SDL_DISKAUDIOFILE");
    qunsetenv("SDL_DISKAUDIODELAY");
}

bool DiskOutput::Exists() const { return QFile::exists(m_path); }

QByteArray DiskOutput::Raw() const
{
    QFile file(m_path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

std::vector<std::int32_t> DiskOutput::Samples() const
{
    const QByteArray bytes = Raw();
    // The division leaves out a sample written only in part: 4098 bytes give 1024 samples.
    std::vector<std::int32_t> samples(static_cast<std::size_t>(bytes.size()) / 4);
    if (!samples.empty())
        std::memcpy(samples.data(), bytes.constData(), samples.size() * 4);
    return samples;
}

std::size_t DiskOutput::Written() const { return static_cast<std::size_t>(QFileInfo(m_path).size()) / 4; }

namespace {
// Long enough for a loaded machine under the sanitizers, short enough that a
// sound that never comes fails the test soon.
constexpr int kLongestWaitMs = 5000;

bool Poll(const std::function<bool()>& done)
{
    QElapsedTimer timer;
    timer.start();
    // The condition is tested before the clock, so one that already holds returns without a sleep.
    while (!done()) {
        if (timer.elapsed() > kLongestWaitMs)
            return false;
        QThread::msleep(1);
    }
    return true;
}
} // namespace

bool DiskOutput::WaitUntil(const std::function<bool(const std::vector<std::int32_t>&)>& ready) const
{
    return Poll([&] { return ready(Samples()); });
}

bool DiskOutput::WaitForWritten(std::size_t samples) const
{
    return Poll([&] { return Written() >= samples; });
}

std::size_t DiskOutput::StopSlack(std::size_t bufferFrames) const
{
    struct stat st {};
    // The block size stands for the buffer of the driver's file; 4096 bytes add 1024 samples to
    // the slack.
    const std::size_t fileBuffer = ::stat(QFile::encodeName(m_path).constData(), &st) == 0 ? st.st_blksize : 65536;
    return bufferFrames + fileBuffer / 4;
}

} // namespace nimbrel::sound_test

#pragma once
// SDL's "disk" audio driver, which writes what the output really plays, in
// the format the device was opened with, to a file. The driver is chosen for
// every device opened while this object lives.
#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace nimbrel::sound_test {

class DiskOutput {
public:
    // Writes to `dir`/played.raw. The driver waits `bufferDelayMs` after each
    // buffer: 6 ms runs a 16 kHz sound's 32 ms buffers about 5 times faster
    // than real time, so the tests hear seconds of sound in a fraction of that.
    explicit DiskOutput(const QString& dir, int bufferDelayMs = 6);
    ~DiskOutput();

    bool Exists() const;
    // What has been written so far: as bytes, as 32-bit samples, and how
    // many 32-bit samples.
    QByteArray Raw() const;
    std::vector<std::int32_t> Samples() const;
    std::size_t Written() const;
    // Wait, polling, until `ready` holds for what has been written, or until
    // that many samples have been written; false when that does not come
    // within a few seconds of real time.
    bool WaitUntil(const std::function<bool(const std::vector<std::int32_t>&)>& ready) const;
    bool WaitForWritten(std::size_t samples) const;
    // What can still come from a play after a stop has returned and the
    // stream was then read: the buffer the driver had filled and not yet
    // written, and what its file still held unwritten.
    std::size_t StopSlack(std::size_t bufferFrames) const;

private:
    QString m_path;
};

} // namespace nimbrel::sound_test

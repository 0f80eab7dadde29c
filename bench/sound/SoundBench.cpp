// bench-sound: what the alarm sound costs the panel's thread on the SDL
// device. A play request (seek and play) over 1,000 restarts of a 10-second
// sound, the heap in use before and after them, and the open of a 10-second
// file, and the open and close of files at sample rates from 1 Hz to
// 2,147,483,647 Hz. SDL's "dummy" driver stands in for the sound card unless
// SDL_AUDIODRIVER names another.
#include "backends/audio/SdlWaveAudioDevice.h"
#include "monitor/nimbrelView.h"
#include "support/VirtualTime.h"
#include "wave/WaveFile.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <malloc.h>
#include <numbers>
#include <vector>

using namespace nimbrel;

namespace {

constexpr int kRestarts = 1000;
constexpr int kOpens = 20;

// 10 s of a 440 Hz tone, 16-bit stereo at 44.1 kHz: a long recording's format.
void WriteTenSecondSound(const QString& path)
{
    wave::Format format;
    format.channels = 2;
    wave::Bytes data;
    for (int i = 0; i < 10 * 44100; ++i) {
        const auto s = static_cast<std::int16_t>(std::lround(8000 * std::sin(2 * std::numbers::pi * 440 * i / 44100)));
        wave::PutLittleEndian(data, static_cast<std::uint16_t>(s), 2);
        wave::PutLittleEndian(data, static_cast<std::uint16_t>(s), 2);
    }
    const wave::Bytes file = wave::MakeWaveFile(format, data);
    QFile out(path);
    out.open(QIODevice::WriteOnly);
    out.write(reinterpret_cast<const char*>(file.data()), static_cast<qint64>(file.size()));
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double Percentile99(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() * 99 / 100];
}

template <class F>
double MicrosecondsOf(F&& f)
{
    QElapsedTimer timer;
    timer.start();
    f();
    return static_cast<double>(timer.nsecsElapsed()) / 1000;
}

std::size_t HeapInUse() { return mallinfo2().uordblks; }

void MeasureOpens()
{
    SdlWaveAudioDevice device;
    std::vector<double> opens;
    opens.reserve(kOpens);
    double first = 0;
    std::size_t heapAfterFirst = 0;
    for (int i = 0; i <= kOpens; ++i) {
        std::uint32_t id = 0;
        const double us = MicrosecondsOf([&] { id = device.Open(QStringLiteral("alarm.wav")); });
        if (id == 0) {
            std::printf("  the 10 s sound did not open: no audio device?\n");
            return;
        }
        (i == 0 ? first : opens.emplace_back()) = us;
        device.Close(id);
        if (i == 0)
            heapAfterFirst = HeapInUse();
    }
    std::printf("  open of a 10 s file (1.7 MB): first %.2f ms (with SDL's audio start), then median %.2f ms, "
                "max %.2f ms over %d  [target < 100 ms]\n",
                first / 1000, Median(opens) / 1000, *std::max_element(opens.begin(), opens.end()) / 1000, kOpens);
    std::printf("  heap in use across %d more opens and closes: %+lld bytes\n", kOpens,
                static_cast<long long>(HeapInUse()) - static_cast<long long>(heapAfterFirst));
}

// 16-bit mono, 1,000 frames of a square wave (one frame at most for 1 Hz,
// 2 Hz and 10 Hz would still be 100 s of sound: their length does not matter).
void WriteSoundAtRate(const QString& path, std::uint32_t rate)
{
    wave::Format format;
    format.channels = 1;
    format.rate = rate;
    wave::Bytes data;
    for (int i = 0; i < 1000; ++i)
        wave::PutLittleEndian(data, static_cast<std::uint16_t>(i % 20 < 10 ? 8000 : -8000), 2);
    const wave::Bytes file = wave::MakeWaveFile(format, data);
    QFile out(path);
    out.open(QIODevice::WriteOnly);
    out.write(reinterpret_cast<const char*>(file.data()), static_cast<qint64>(file.size()));
}

void MeasureRates()
{
    std::printf("  open and close by the file's sample rate  [target close < 100 ms]:\n");
    for (std::uint32_t rate : {1u, 2u, 10u, 7999u, 8000u, 44100u, 192000u, 192001u, 2147483647u}) {
        WriteSoundAtRate(QStringLiteral("rate.wav"), rate);
        SdlWaveAudioDevice device;
        std::uint32_t id = 0;
        const double open = MicrosecondsOf([&] { id = device.Open(QStringLiteral("rate.wav")); });
        if (id == 0) {
            std::printf("    %10u Hz: refused, open %.2f ms\n", rate, open / 1000);
            continue;
        }
        QThread::msleep(50); // the output runs for a while, as between alarms
        const double close = MicrosecondsOf([&] { device.Close(id); });
        std::printf("    %10u Hz: open %.2f ms, close %.2f ms\n", rate, open / 1000, close / 1000);
    }
}

void MeasurePlays()
{
    VirtualClock clock;
    SdlWaveAudioDevice device;
    PanelServices services;
    services.makeTimers = clock.Factory();
    services.sound = &device;
    CnimbrelView panel(services);
    if (panel.m_bSoundReady != 1) {
        std::printf("  the 10 s sound did not open: no audio device?\n");
        return;
    }
    panel.OnMonitor();
    panel.OnSample(1); // the alarm side of the default level 0
    clock.Advance(0);  // delay 0: the alarm is raised and its sound plays

    auto restart = [&] {
        const double us = MicrosecondsOf([&] { panel.PlayAlarmSound(); });
        QThread::usleep(500);              // let the audio thread take its turns between restarts
        QCoreApplication::processEvents(); // the notices of the plays cut short
        return us;
    };
    for (int i = 0; i < 50; ++i)
        restart(); // warm-up
    std::vector<double> plays;
    plays.reserve(kRestarts);
    const std::size_t heapBefore = HeapInUse();
    for (int i = 0; i < kRestarts; ++i)
        plays.push_back(restart());
    const std::size_t heapAfter = HeapInUse();
    const double stop = MicrosecondsOf([&] { panel.StopAlarmSound(); });

    std::printf("  play request on the panel's thread over %d restarts of a 10 s sound: median %.1f us, "
                "99th percentile %.1f us, max %.1f us  [target median < 1 ms]\n",
                kRestarts, Median(plays), Percentile99(plays), *std::max_element(plays.begin(), plays.end()));
    std::printf("  heap in use across the %d restarts: %+lld bytes (%zu before, %zu after)\n", kRestarts,
                static_cast<long long>(heapAfter) - static_cast<long long>(heapBefore), heapBefore, heapAfter);
    std::printf("  stop: %.1f us\n", stop);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("SDL_AUDIODRIVER"))
        qputenv("SDL_AUDIODRIVER", "dummy");
    QApplication app(argc, argv);
    phidget::UseBackend(nullptr);

    QTemporaryDir dir;
    const QString startDir = QDir::currentPath();
    QDir::setCurrent(dir.path());
    WriteTenSecondSound(QStringLiteral("alarm.wav"));

    std::printf("bench-sound (SDL audio driver \"%s\")\n", qgetenv("SDL_AUDIODRIVER").constData());
    MeasureOpens();
    MeasureRates();
    MeasurePlays();
    QDir::setCurrent(startDir);
    return 0;
}

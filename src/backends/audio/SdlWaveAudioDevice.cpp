#include "backends/audio/SdlWaveAudioDevice.h"

#include "backends/audio/BoundedOutputOpen.h"

#include <QCoreApplication>
#include <QFile>

#include <SDL.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace nimbrel {

namespace {

// The sound server's mixer lists the stream under the program's name (not
// "SDL Application"), as an alarm, with the role of a notice to the user:
// PipeWire's list of roles has no closer one. Set before the device opens; a
// variable of the same name in the environment still wins.
void NameTheStream()
{
    const QByteArray name = QCoreApplication::applicationName().toUtf8();
    if (!name.isEmpty()) {
        SDL_SetHint(SDL_HINT_APP_NAME, name.constData());
        SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, name.constData());
    }
    SDL_SetHint(SDL_HINT_AUDIO_DEVICE_STREAM_NAME, "alarm");
    SDL_SetHint(SDL_HINT_AUDIO_DEVICE_STREAM_ROLE, "Notification");
}

// The name may be a directory, a FIFO with no writer or a device: it is opened
// without blocking and handed on only when it is a regular file of a size
// worth reading, so the open never waits on it.
std::FILE* OpenRegularFile(const QString& name)
{
    const int fd = ::open(QFile::encodeName(name).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return nullptr;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > SdlWaveAudioDevice::kLargestFileBytes) {
        ::close(fd);
        return nullptr;
    }
    std::FILE* file = ::fdopen(fd, "rb");
    if (!file)
        ::close(fd);
    return file;
}

void Deliver(IWaveAudioDevice::Notice& notice)
{
    if (notice)
        std::exchange(notice, nullptr)();
}

} // namespace

class SdlWaveAudioDevice::Sound {
public:
    static std::unique_ptr<Sound> Open(const QString& fileName);
    ~Sound();

    std::uint32_t Id() const { return m_device; }
    void SeekToStart();
    void Play(Notice done);
    void Stop();

private:
    Sound() = default;
    static void SDLCALL Feed(void* self, Uint8* stream, int length);
    void FeedLocked(Uint8* stream, Uint32 length);
    Notice CutShortLocked();
    Notice TakeEnded();
    void RunNotifier();

    bool m_audioStarted = false; // this sound holds a reference on SDL's audio
    SDL_AudioDeviceID m_device = 0;
    Uint8 m_silence = 0;
    Uint8* m_samples = nullptr; // the decoded sound, in the output's format
    Uint32 m_length = 0;        // bytes, whole frames only

    // Shared with the audio thread under SDL's audio lock.
    Uint32 m_position = 0;
    bool m_playing = false;
    Notice m_playNotice;

    // The notice of a play that ran to its end waits here for the notifier
    // thread, so no notice runs on the audio thread or under its lock. The slot
    // is emptied before each play begins, so it never holds two.
    std::mutex m_noticeMutex;
    std::condition_variable m_noticeWake;
    Notice m_ended;
    bool m_quit = false;
    std::thread m_notifier;
};

std::unique_ptr<SdlWaveAudioDevice::Sound> SdlWaveAudioDevice::Sound::Open(const QString& fileName)
{
    if (OutputOpenStillRunning())
        return nullptr; // SDL is still inside an open given up on
    std::FILE* file = OpenRegularFile(fileName);
    if (!file)
        return nullptr;
    SDL_RWops* source = SDL_RWFromFP(file, SDL_TRUE);
    if (!source) {
        std::fclose(file);
        return nullptr;
    }
    // A file cut short is refused rather than played in part.
    SDL_SetHint(SDL_HINT_WAVE_TRUNCATION, "strict");

    std::unique_ptr<Sound> sound(new Sound);
    SDL_AudioSpec spec{};
    if (!SDL_LoadWAV_RW(source, 1, &spec, &sound->m_samples, &sound->m_length))
        return nullptr;
    if (spec.freq < kLowestRate || spec.freq > kHighestRate)
        return nullptr;
    const Uint32 frameBytes = SDL_AUDIO_BITSIZE(spec.format) / 8 * spec.channels;
    sound->m_length -= sound->m_length % std::max<Uint32>(frameBytes, 1);
    if (sound->m_length == 0)
        return nullptr; // nothing to be heard

    NameTheStream(); // as the sound server lists the stream
    spec.samples = static_cast<Uint16>(BufferFrames(spec.freq));
    spec.callback = &Sound::Feed;
    spec.userdata = sound.get();
    const std::optional<OpenedOutput> output = OpenOutputWithin(spec);
    if (!output)
        return nullptr;
    sound->m_audioStarted = true;
    sound->m_device = output->device;
    sound->m_silence = output->obtained.silence;
    sound->m_notifier = std::thread([s = sound.get()] { s->RunNotifier(); });
    // The output runs until the close, playing silence between plays.
    SDL_PauseAudioDevice(sound->m_device, 0);
    return sound;
}

SdlWaveAudioDevice::Sound::~Sound()
{
    Notice cut;
    if (m_device != 0) {
        SDL_LockAudioDevice(m_device);
        cut = CutShortLocked();
        SDL_UnlockAudioDevice(m_device);
        SDL_CloseAudioDevice(m_device); // SDL's audio thread has ended when this returns
    }
    if (m_notifier.joinable()) {
        {
            std::lock_guard<std::mutex> lock(m_noticeMutex);
            m_quit = true;
        }
        m_noticeWake.notify_one();
        m_notifier.join();
    }
    Notice ended = std::exchange(m_ended, nullptr);
    Deliver(ended);
    Deliver(cut);
    SDL_FreeWAV(m_samples);
    if (m_audioStarted)
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void SDLCALL SdlWaveAudioDevice::Sound::Feed(void* self, Uint8* stream, int length)
{
    static_cast<Sound*>(self)->FeedLocked(stream, static_cast<Uint32>(length));
}

void SdlWaveAudioDevice::Sound::FeedLocked(Uint8* stream, Uint32 length)
{
    Uint32 copied = 0;
    if (m_playing) {
        copied = std::min(length, m_length - m_position);
        std::memcpy(stream, m_samples + m_position, copied);
        m_position += copied;
        if (m_position == m_length) {
            m_playing = false;
            {
                std::lock_guard<std::mutex> lock(m_noticeMutex);
                m_ended = std::exchange(m_playNotice, nullptr);
            }
            m_noticeWake.notify_one();
        }
    }
    std::memset(stream + copied, m_silence, length - copied);
}

SdlWaveAudioDevice::Notice SdlWaveAudioDevice::Sound::CutShortLocked()
{
    m_playing = false;
    return std::exchange(m_playNotice, nullptr);
}

SdlWaveAudioDevice::Notice SdlWaveAudioDevice::Sound::TakeEnded()
{
    std::lock_guard<std::mutex> lock(m_noticeMutex);
    return std::exchange(m_ended, nullptr);
}

void SdlWaveAudioDevice::Sound::RunNotifier()
{
    for (;;) {
        Notice notice;
        {
            std::unique_lock<std::mutex> lock(m_noticeMutex);
            m_noticeWake.wait(lock, [this] { return m_ended || m_quit; });
            if (!m_ended)
                return;
            notice = std::exchange(m_ended, nullptr);
        }
        notice();
    }
}

void SdlWaveAudioDevice::Sound::SeekToStart()
{
    SDL_LockAudioDevice(m_device);
    Notice cut = CutShortLocked();
    m_position = 0;
    SDL_UnlockAudioDevice(m_device);
    Deliver(cut);
}

void SdlWaveAudioDevice::Sound::Play(Notice done)
{
    SDL_LockAudioDevice(m_device);
    Notice cut = CutShortLocked();
    Notice ended = TakeEnded();
    m_playNotice = std::move(done);
    m_playing = true; // from the position where the last seek, stop or play left it
    SDL_UnlockAudioDevice(m_device);
    Deliver(ended);
    Deliver(cut);
}

void SdlWaveAudioDevice::Sound::Stop()
{
    // Under the lock no buffer is being filled, and every later one is silent.
    SDL_LockAudioDevice(m_device);
    Notice cut = CutShortLocked();
    SDL_UnlockAudioDevice(m_device);
    Deliver(cut);
}

int SdlWaveAudioDevice::BufferFrames(int frequency)
{
    int frames = 64;
    while (frames < frequency / 50 && frames < 8192)
        frames *= 2;
    return frames;
}

SdlWaveAudioDevice::SdlWaveAudioDevice() = default;

SdlWaveAudioDevice::~SdlWaveAudioDevice() = default;

std::uint32_t SdlWaveAudioDevice::Open(const QString& fileName)
{
    std::unique_ptr<Sound> sound = Sound::Open(fileName);
    if (!sound)
        return 0;
    const std::uint32_t id = sound->Id();
    m_sounds[id] = std::move(sound);
    return id;
}

SdlWaveAudioDevice::Sound* SdlWaveAudioDevice::Find(std::uint32_t deviceId) const
{
    const auto it = m_sounds.find(deviceId);
    return it == m_sounds.end() ? nullptr : it->second.get();
}

void SdlWaveAudioDevice::SeekToStart(std::uint32_t deviceId)
{
    if (Sound* sound = Find(deviceId))
        sound->SeekToStart();
}

void SdlWaveAudioDevice::Play(std::uint32_t deviceId, Notice done)
{
    if (Sound* sound = Find(deviceId))
        sound->Play(std::move(done));
}

void SdlWaveAudioDevice::Stop(std::uint32_t deviceId)
{
    if (Sound* sound = Find(deviceId))
        sound->Stop();
}

void SdlWaveAudioDevice::Close(std::uint32_t deviceId)
{
    m_sounds.erase(deviceId); // the sound stops and releases its output as it goes
}

} // namespace nimbrel

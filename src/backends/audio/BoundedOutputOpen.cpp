#include "backends/audio/BoundedOutputOpen.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace nimbrel {

namespace {

std::atomic<bool> g_abandonedOpenRuns{false};

// What the opening thread and the waiting one share.
struct Attempt {
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    bool abandoned = false;
    SDL_AudioSpec wanted{};
    std::optional<OpenedOutput> result;
};

std::optional<OpenedOutput> OpenNow(const SDL_AudioSpec& wanted)
{
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1"); // the signals are the program's
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return std::nullopt;
    OpenedOutput out;
    // No changes allowed: SDL converts from the file's format to the hardware's.
    out.device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &out.obtained, 0);
    if (out.device == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return std::nullopt;
    }
    return out;
}

int SDLCALL RunAttempt(void* handed)
{
    const std::shared_ptr<Attempt> attempt = *static_cast<std::shared_ptr<Attempt>*>(handed);
    delete static_cast<std::shared_ptr<Attempt>*>(handed);
    std::optional<OpenedOutput> out = OpenNow(attempt->wanted);
    std::unique_lock<std::mutex> lock(attempt->mutex);
    if (attempt->abandoned) {
        lock.unlock();
        // Nobody waits for it any more. The device was never unpaused, so
        // its callback never ran.
        if (out) {
            SDL_CloseAudioDevice(out->device);
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
        }
        g_abandonedOpenRuns = false;
        return 0;
    }
    attempt->result = out;
    attempt->done = true;
    attempt->finished.notify_one();
    return 0;
}

} // namespace

bool OutputOpenStillRunning() { return g_abandonedOpenRuns; }

std::optional<OpenedOutput> OpenOutputWithin(const SDL_AudioSpec& wanted, std::chrono::milliseconds bound)
{
    if (g_abandonedOpenRuns)
        return std::nullopt;
    auto attempt = std::make_shared<Attempt>();
    attempt->wanted = wanted;
    // An SDL thread, so that SDL frees what it keeps per thread when it ends.
    auto* handed = new std::shared_ptr<Attempt>(attempt);
    SDL_Thread* thread = SDL_CreateThread(&RunAttempt, "nimbrel-audio-open", handed);
    if (!thread) {
        delete handed;
        return std::nullopt;
    }
    SDL_DetachThread(thread);

    std::unique_lock<std::mutex> lock(attempt->mutex);
    if (!attempt->finished.wait_for(lock, bound, [&] { return attempt->done; })) {
        attempt->abandoned = true;
        g_abandonedOpenRuns = true; // before the thread can see `abandoned` and clear it
        return std::nullopt;
    }
    return attempt->result;
}

} // namespace nimbrel

/*
 * Takes over getaddrinfo for the whole process: names with one of two test suffixes are answered
 * here, and other calls go on to the next definition in the linker's search order. Hanging calls
 * wait on one condition variable, and one mutex guards both the release flag and the count of
 * waiters.
 */
#include "support/ScriptedResolver.h"

#include <dlfcn.h>
#include <netdb.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>

namespace nimbrel::testing {

namespace {
constexpr auto kLongestHang = std::chrono::seconds(60);

std::mutex g_mutex;
std::condition_variable g_released;
bool g_release = false;
int g_hanging = 0;

bool EndsWith(const char* name, const char* suffix)
{
    const std::size_t n = std::strlen(name);
    const std::size_t s = std::strlen(suffix);
    // The length test must come first, or name + n - s would point before the string.
    return n >= s && std::strcmp(name + n - s, suffix) == 0;
}

int Hang()
{
    std::unique_lock lock(g_mutex);
    ++g_hanging;
    // The flag is tested before sleeping, so a look-up begun after the release returns at once.
    g_released.wait_for(lock, kLongestHang, [] { return g_release; });
    --g_hanging;
    return EAI_AGAIN;
}
} // namespace

void ReleaseHangingLookups()
{
    {
        std::lock_guard lock(g_mutex);
        g_release = true;
    }
    g_released.notify_all();
}

int HangingLookups()
{
    std::lock_guard lock(g_mutex);
    return g_hanging;
}

} // namespace nimbrel::testing

// The program's own definition comes first in the dynamic linker's search,
// so libmosquitto's calls land here too.
extern "C" int getaddrinfo(const char* node, const char* service, const struct addrinfo* hints, struct addrinfo** res)
{
    if (node && nimbrel::testing::EndsWith(node, ".hang.nimbrel-test"))
        return nimbrel::testing::Hang();
    if (node && nimbrel::testing::EndsWith(node, ".nx.nimbrel-test"))
        return EAI_NONAME;
    using Real = int (*)(const char*, const char*, const struct addrinfo*, struct addrinfo**);
    // RTLD_NEXT skips this definition, which would otherwise call itself.
    static const auto real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "getaddrinfo"));
    return real(node, service, hints, res);
}

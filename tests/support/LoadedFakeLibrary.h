#pragma once
// A fake vendor library the program has loaded, and what the tests read of it:
// its own controls, found by name in the loaded copy, and its call log.
#include <QtGlobal>

#include <dlfcn.h>

#include <string>
#include <vector>

namespace nimbrel::testing {

class LoadedFakeLibrary {
public:
    // Ends the test process when the program has not loaded `soname`.
    explicit LoadedFakeLibrary(const char* soname) : m_handle(dlopen(soname, RTLD_NOW | RTLD_NOLOAD))
    {
        if (!m_handle)
            qFatal("the fake library %s is not loaded", soname);
    }

    template <typename Fn>
    void Find(const char* name, Fn& fn) const
    {
        fn = reinterpret_cast<Fn>(dlsym(m_handle, name));
        if (!fn)
            qFatal("the fake library lacks %s", name);
    }

private:
    void* m_handle;
};

// The lines of a log, without their line ends.
inline std::vector<std::string> LinesOf(const std::string& all)
{
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < all.size();) {
        const std::size_t end = all.find('\n', at);
        lines.push_back(all.substr(at, end - at));
        if (end == std::string::npos)
            break;
        at = end + 1;
    }
    return lines;
}

} // namespace nimbrel::testing

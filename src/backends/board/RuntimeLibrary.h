#pragma once
// A vendor library loaded at run time by its soname, the one way both board
// libraries are loaded: the dynamic loader's search path judged first, then
// the load, then the entry points looked up by name.
//
// A name without a slash is looked for where the loader looks for any
// library: the program's own run paths, LD_LIBRARY_PATH, the system's cache
// and its library folders. LD_LIBRARY_PATH is the one part of that search
// that the environment controls, and the loader uses it for the library and
// for every library it pulls in. A library's initialisers run as soon as it is
// loaded, so a search path that could reach the working directory (where the
// program's own files live and where anybody who can drop a file there can
// plant one) is refused before anything is loaded.
#include <QString>

#include <dlfcn.h>

#include <memory>
#include <optional>
#include <vector>

namespace nimbrel {

// The first entry of a LD_LIBRARY_PATH value that the loader could take to
// the working directory `workDir`, with the reason; nothing when every entry
// is safe. Entries are split as the loader splits them, on ':' and on ';'. An
// entry is unsafe when it is empty (the loader reads it as the working
// directory), relative, holds a loader token ($ORIGIN, $LIB, $PLATFORM, which
// the loader expands), or resolves (symbolic links and /proc/self/cwd
// followed) to the working directory or a folder below it. When the working
// directory is the root, only the root itself counts as it.
struct UnsafeSearchEntry {
    QString entry;
    QString reason;
};
std::optional<UnsafeSearchEntry> FindUnsafeSearchEntry(const QString& searchPath, const QString& workDir);

class RuntimeLibrary {
public:
    // Why a library named `soname` may not be looked for under the current
    // LD_LIBRARY_PATH and working directory, in one line; empty when it may.
    static QString SearchPathRefusal(const QString& soname);

    // Tries each soname in turn by the loader's own search, after the check
    // of LD_LIBRARY_PATH against the current working directory. Never a path.
    static RuntimeLibrary Open(const std::vector<const char*>& sonames);

    bool Loaded() const { return m_handle != nullptr; }
    const QString& Problem() const { return m_problem; } // why it is not loaded, in one line
    const QString& Path() const { return m_path; }       // where the loader found it
    const char* Soname() const { return m_soname; }      // the name it was loaded by

    // Looks up one entry point; the first that is missing is kept in Missing().
    template <typename Fn>
    void Resolve(const char* name, Fn& entry)
    {
        entry = reinterpret_cast<Fn>(m_handle ? dlsym(m_handle, name) : nullptr);
        if (!entry && m_missing.isEmpty())
            m_missing = QString::fromLatin1(name);
    }
    const QString& Missing() const { return m_missing; }
    QString MissingProblem() const; // "SONAME lacks NAME"

private:
    void* m_handle = nullptr;
    const char* m_soname = nullptr;
    QString m_problem, m_path, m_missing;
};

// A table of entry points found in a library opened by soname: `entries`
// when the library loaded and has them all, else why not in `problem`.
template <typename Table>
struct EntryPoints {
    const Table* entries = nullptr;
    QString problem;
    QString path; // where the loader found the library
};

// Opens the library and has `fill(library, table)` resolve each entry of a
// new table, which lives as long as the library: the whole process.
template <typename Table, typename Fill>
EntryPoints<Table> LoadEntryPoints(const std::vector<const char*>& sonames, Fill fill)
{
    EntryPoints<Table> result;
    RuntimeLibrary library = RuntimeLibrary::Open(sonames);
    if (!library.Loaded()) {
        result.problem = library.Problem();
        return result;
    }
    auto table = std::make_unique<Table>();
    fill(library, *table);
    if (!library.Missing().isEmpty()) {
        result.problem = library.MissingProblem();
        return result;
    }
    result.path = library.Path();
    result.entries = table.release();
    return result;
}

} // namespace nimbrel

// Resolves the entry of `table` that bears the library's own name `name`.
#define NIMBREL_RESOLVE(library, table, name) (library).Resolve(#name, (table).name)

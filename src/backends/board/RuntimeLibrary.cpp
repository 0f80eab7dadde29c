/*
 * Judges the library search path, then loads the first soname that opens and records the outcome.
 * Open asks SearchPathRefusal first, and a non-empty answer ends it before any dlopen. After that
 * the result holds either a handle with its soname and path, or a one-line problem.
 */
#include "backends/board/RuntimeLibrary.h"

#include "res/Texts.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <link.h>

namespace nimbrel {

namespace {

// The added slash makes the prefix end at a folder boundary: for /srv/app, /srv/app/lib matches
// but /srv/app2 does not. Both paths must already be canonical.
bool IsSameOrBelow(const QString& folder, const QString& workDir)
{
    if (folder == workDir)
        return true;
    if (workDir == QLatin1String("/"))
        return false;
    return folder.startsWith(workDir + QLatin1Char('/'));
}

QString LoadedPath(void* library)
{
    link_map* map = nullptr;
    if (dlinfo(library, RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_name)
        return {};
    return QString::fromLocal8Bit(map->l_name);
}

} // namespace

std::optional<UnsafeSearchEntry> FindUnsafeSearchEntry(const QString& searchPath, const QString& workDir)
{
    if (searchPath.isEmpty()) // the loader ignores a set but empty variable
        return std::nullopt;
    const QString work = QFileInfo(workDir).canonicalFilePath();
    // The split keeps empty parts, so "/usr/lib:" yields "/usr/lib" and "", and the second is
    // refused.
    for (const QString& entry : searchPath.split(QRegularExpression(QStringLiteral("[:;]")))) {
        if (entry.isEmpty())
            return UnsafeSearchEntry{entry, text::SearchEntryEmpty()};
        // Tested before the relative check, so that $ORIGIN/lib is reported as a token.
        if (entry.contains(QLatin1Char('$')))
            return UnsafeSearchEntry{entry, text::SearchEntryToken()};
        if (!entry.startsWith(QLatin1Char('/')))
            return UnsafeSearchEntry{entry, text::SearchEntryRelative()};
        // Empty when the entry does not exist, in which case the comparison is skipped.
        const QString resolved = QFileInfo(entry).canonicalFilePath();
        if (!resolved.isEmpty() && !work.isEmpty() && IsSameOrBelow(resolved, work))
            return UnsafeSearchEntry{entry, text::SearchEntryInWorkDir()};
    }
    return std::nullopt;
}

QString RuntimeLibrary::SearchPathRefusal(const QString& soname)
{
    const auto unsafe = FindUnsafeSearchEntry(qEnvironmentVariable("LD_LIBRARY_PATH"), QDir::currentPath());
    return unsafe ? text::BoardLibraryRefused().arg(soname, unsafe->entry, unsafe->reason) : QString();
}

QString RuntimeLibrary::MissingProblem() const
{
    return text::BoardLibraryLacks().arg(QString::fromLatin1(m_soname), m_missing);
}

RuntimeLibrary RuntimeLibrary::Open(const std::vector<const char*>& sonames)
{
    RuntimeLibrary result;
    // front() below needs at least one name; an empty list returns with neither handle nor
    // problem.
    if (sonames.empty())
        return result;
    const QString first = QString::fromLatin1(sonames.front());

    result.m_problem = SearchPathRefusal(first);
    if (!result.m_problem.isEmpty())
        return result;

    QString firstError;
    for (const char* name : sonames) {
        // RTLD_NOW binds every function now, so an unresolved symbol fails here and not in a later
        // call.
        result.m_handle = dlopen(name, RTLD_NOW | RTLD_LOCAL);
        if (result.m_handle) {
            // The pointer is borrowed, so the caller's string must outlive the result.
            result.m_soname = name;
            result.m_path = LoadedPath(result.m_handle);
            return result;
        }
        // Keeps the error of the first name, the one the message quotes.
        if (firstError.isEmpty())
            firstError = QString::fromLocal8Bit(dlerror());
    }
    result.m_problem = text::BoardLibraryNotFound().arg(first, firstError);
    return result;
}

} // namespace nimbrel

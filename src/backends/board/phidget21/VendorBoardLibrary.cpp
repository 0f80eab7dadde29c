#include "backends/board/phidget21/VendorBoardLibrary.h"

#include "res/Texts.h"

#include <QStringList>

#include <dlfcn.h>
#include <link.h>

namespace nimbrel {

using namespace phidget;

namespace {

// Looks up one entry point; on failure `missing` names it.
template <typename Fn>
void Resolve(void* library, const char* name, Fn& entry, QString& missing)
{
    entry = reinterpret_cast<Fn>(dlsym(library, name));
    if (!entry && missing.isEmpty())
        missing = QString::fromLatin1(name);
}

QString LoadedPath(void* library)
{
    link_map* map = nullptr;
    if (dlinfo(library, RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_name)
        return {};
    return QString::fromLocal8Bit(map->l_name);
}

} // namespace

VendorBoardLibrary LoadBoardLibrary(const std::vector<const char*>& sonames)
{
    VendorBoardLibrary result;
    if (sonames.empty())
        return result;

    // A name without a slash is looked for where the dynamic loader looks for
    // any library: the program's own run paths, LD_LIBRARY_PATH, the system's
    // cache and its library folders. A relative or empty entry of
    // LD_LIBRARY_PATH is the one way that search can reach the working
    // directory, and a library's initialisers run as soon as it is loaded, so
    // such a search path is refused before anything is loaded.
    const QString searchPath = qEnvironmentVariable("LD_LIBRARY_PATH");
    if (!searchPath.isEmpty()) {
        for (const QString& entry : searchPath.split(QLatin1Char(':'))) {
            if (!entry.startsWith(QLatin1Char('/'))) {
                result.problem = text::BoardLibraryRelative().arg(QString::fromLatin1(sonames.front()), entry);
                return result;
            }
        }
    }

    void* library = nullptr;
    const char* soname = nullptr;
    QString firstError;
    for (const char* name : sonames) {
        library = dlopen(name, RTLD_NOW | RTLD_LOCAL);
        if (library) {
            soname = name;
            break;
        }
        if (firstError.isEmpty())
            firstError = QString::fromLocal8Bit(dlerror());
    }
    if (!library) {
        result.problem = text::BoardLibraryNotFound().arg(QString::fromLatin1(sonames.front()), firstError);
        return result;
    }

    result.path = LoadedPath(library);

    auto* backend = new BoardBackend{}; // lives as long as the library: the whole process
    backend->name = "phidget21";
    QString missing;
    Resolve(library, "CPhidgetInterfaceKit_create", backend->CPhidgetInterfaceKit_create, missing);
    Resolve(library, "CPhidget_set_OnAttach_Handler", backend->CPhidget_set_OnAttach_Handler, missing);
    Resolve(library, "CPhidget_set_OnDetach_Handler", backend->CPhidget_set_OnDetach_Handler, missing);
    Resolve(library, "CPhidget_set_OnError_Handler", backend->CPhidget_set_OnError_Handler, missing);
    Resolve(library, "CPhidgetInterfaceKit_set_OnSensorChange_Handler",
            backend->CPhidgetInterfaceKit_set_OnSensorChange_Handler, missing);
    Resolve(library, "CPhidget_open", backend->CPhidget_open, missing);
    Resolve(library, "CPhidget_waitForAttachment", backend->CPhidget_waitForAttachment, missing);
    Resolve(library, "CPhidgetInterfaceKit_setOutputState", backend->CPhidgetInterfaceKit_setOutputState, missing);
    Resolve(library, "CPhidget_close", backend->CPhidget_close, missing);
    Resolve(library, "CPhidget_delete", backend->CPhidget_delete, missing);
    if (!missing.isEmpty()) {
        delete backend;
        result.problem = text::BoardLibraryLacks().arg(QString::fromLatin1(soname), missing);
        return result;
    }
    result.backend = backend;
    return result;
}

const VendorBoardLibrary& VendorLibrary()
{
    static const VendorBoardLibrary library = LoadBoardLibrary({"libphidget21.so.0", "libphidget21.so"});
    return library;
}

} // namespace nimbrel

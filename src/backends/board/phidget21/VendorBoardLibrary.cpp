/*
 * Fills a back-end table from the loaded library once, and hands it out either as it is or as a
 * copy whose open asks for a fixed serial number.
 */
#include "backends/board/phidget21/VendorBoardLibrary.h"

#include <atomic>

namespace nimbrel {

using namespace phidget;

VendorBoardLibrary LoadBoardLibrary(const std::vector<const char*>& sonames)
{
    return LoadEntryPoints<BoardBackend>(sonames, [](RuntimeLibrary& library, BoardBackend& backend) {
        backend.name = "phidget21";
// One token gives both the symbol looked up and the field filled. A field without a line here
// would stay null and not be reported missing.
#define RESOLVE(name) NIMBREL_RESOLVE(library, backend, name)
        RESOLVE(CPhidgetInterfaceKit_create), RESOLVE(CPhidget_set_OnAttach_Handler);
        RESOLVE(CPhidget_set_OnDetach_Handler), RESOLVE(CPhidget_set_OnError_Handler);
        RESOLVE(CPhidgetInterfaceKit_set_OnSensorChange_Handler), RESOLVE(CPhidget_open);
        RESOLVE(CPhidget_waitForAttachment), RESOLVE(CPhidgetInterfaceKit_setOutputState);
        RESOLVE(CPhidget_close), RESOLVE(CPhidget_delete);
#undef RESOLVE
    });
}

const VendorBoardLibrary& VendorLibrary()
{
    // A failed load is kept too: later calls return the same problem and do not try again.
    static const VendorBoardLibrary library = LoadBoardLibrary({"libphidget21.so.0", "libphidget21.so"});
    return library;
}

namespace {

std::atomic<int> g_pinnedSerial{-1};

int OpenPinned(CPhidgetHandle phid, int) { return VendorLibrary().entries->CPhidget_open(phid, g_pinnedSerial.load()); }

} // namespace

const BoardBackend* VendorBackendPinnedTo(int serial)
{
    const BoardBackend* own = VendorLibrary().entries;
    if (!own || serial < 0)
        return own;
    g_pinnedSerial.store(serial);
    // The copy is built once, but OpenPinned reads the serial at each open: after calls with 111
    // and then 222, both callers hold the same table and open 222.
    static const BoardBackend pinned = [own] {
        BoardBackend b = *own;
        b.CPhidget_open = &OpenPinned;
        return b;
    }();
    return &pinned;
}

} // namespace nimbrel

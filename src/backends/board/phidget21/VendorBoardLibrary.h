#pragma once
// The vendor's legacy InterfaceKit library, loaded at run time. Its functions
// are resolved by the names the program calls, with the handler signatures of
// BoardLibrary.h: the library hands the handles and handlers through as plain
// C pointers, so the back end is the library's own entry points, called
// directly, with nothing of ours in between (but the open, when a board's
// serial number is pinned).
#include "backends/board/BoardLibrary.h"
#include "backends/board/RuntimeLibrary.h"

#include <vector>

namespace nimbrel {

// `entries` is the back end, null when the library cannot be used.
using VendorBoardLibrary = EntryPoints<phidget::BoardBackend>;

// Tries each soname in turn by the dynamic loader's own search; never a path.
VendorBoardLibrary LoadBoardLibrary(const std::vector<const char*>& sonames);

// libphidget21.so.0, then libphidget21.so; loaded once for the whole process.
const VendorBoardLibrary& VendorLibrary();

// The library's back end with every open asking for the board of `serial`
// whatever the program passes (-1: any board, the library's own open).
const phidget::BoardBackend* VendorBackendPinnedTo(int serial);

} // namespace nimbrel

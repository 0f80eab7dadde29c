#pragma once
// The vendor's InterfaceKit library, loaded at run time. Its functions are
// resolved by the names the program calls, with the handler signatures of
// BoardLibrary.h: the library hands the handles and handlers through as plain
// C pointers, so the back end is the library's own entry points, called
// directly, with nothing of ours in between.
#include "backends/board/BoardLibrary.h"

#include <QString>

#include <vector>

namespace nimbrel {

struct VendorBoardLibrary {
    const phidget::BoardBackend* backend = nullptr; // null when the library cannot be used
    QString problem;                                // then why, in one line
    QString path;                                   // where the dynamic loader found it
};

// Tries each soname in turn by the dynamic loader's own search; never a path.
VendorBoardLibrary LoadBoardLibrary(const std::vector<const char*>& sonames);

// libphidget21.so.0, then libphidget21.so; loaded once for the whole process.
const VendorBoardLibrary& VendorLibrary();

} // namespace nimbrel

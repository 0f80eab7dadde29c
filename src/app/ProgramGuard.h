#pragma once
// Which single-instance guard a build of the program takes. The program
// (ProgramGuard.cpp) takes the user's own guard, which nothing in its
// environment can move. The test build of the same program links another
// definition that puts the guard in the test's folder, so that tests running
// at the same time do not meet each other's instances; the product never
// links that one.
#include "platform/InstanceGuard.h"

#include <functional>

namespace nimbrel {

// For AppServices::acquireGuard: empty means the user's own guard.
std::function<InstanceGuard()> ProgramGuard();

} // namespace nimbrel

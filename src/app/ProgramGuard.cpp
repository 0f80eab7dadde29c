/*
 * Supplies an empty function, so CnimbrelApp::InitInstance acquires the guard by application
 * title.
 */
#include "app/ProgramGuard.h"

namespace nimbrel {

std::function<InstanceGuard()> ProgramGuard() { return {}; }

} // namespace nimbrel

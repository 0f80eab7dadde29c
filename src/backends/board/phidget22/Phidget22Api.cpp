/*
 * Fills one table of phidget22 entry points from the shared library when it is first asked for.
 * Each name is handed, with the library and the table, to the resolving macro.
 */
#include "backends/board/phidget22/Phidget22Api.h"

namespace nimbrel::phidget22 {

const LoadedApi& Phidget22Api()
{
    // A function-local static is initialised by the first call, and concurrent first callers wait
    // for it. A failed load is therefore kept too: later calls do not try again.
    static const LoadedApi loaded =
        LoadEntryPoints<Api>({"libphidget22.so.0", "libphidget22.so"}, [](RuntimeLibrary& library, Api& api) {
#define RESOLVE(name) NIMBREL_RESOLVE(library, api, name)
            RESOLVE(PhidgetVoltageRatioInput_create), RESOLVE(PhidgetVoltageRatioInput_delete);
            RESOLVE(PhidgetDigitalOutput_create), RESOLVE(PhidgetDigitalOutput_delete);
            RESOLVE(Phidget_setDeviceSerialNumber), RESOLVE(Phidget_setChannel), RESOLVE(Phidget_setHubPort);
            RESOLVE(Phidget_setIsHubPortDevice), RESOLVE(Phidget_setOnAttachHandler);
            RESOLVE(Phidget_setOnDetachHandler), RESOLVE(Phidget_setOnErrorHandler);
            RESOLVE(PhidgetVoltageRatioInput_setOnVoltageRatioChangeHandler);
            RESOLVE(Phidget_open), RESOLVE(Phidget_close), RESOLVE(Phidget_getMinDataInterval);
            RESOLVE(Phidget_setDataInterval), RESOLVE(PhidgetVoltageRatioInput_setVoltageRatioChangeTrigger);
            RESOLVE(PhidgetDigitalOutput_setState);
#undef RESOLVE
        });
    return loaded;
}

} // namespace nimbrel::phidget22

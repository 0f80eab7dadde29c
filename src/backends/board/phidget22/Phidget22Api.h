#pragma once
// The part of the vendor's current library, phidget22, that the board back
// end calls, declared from the library's public documentation in our own
// words. The library has no InterfaceKit handle: every analog input and every
// digital output is a channel of its own, created, addressed, given handlers,
// opened, and at the end closed and deleted. Its handlers run on the
// library's dispatch threads, one queue per channel, so handlers of different
// channels may run at the same time.
#include "backends/board/RuntimeLibrary.h"

#include <cstdint>

namespace nimbrel::phidget22 {

struct Channel; // opaque, owned by the library; a typed channel is passed as a generic one unchanged
using ChannelHandle = Channel*;

using AttachFn = void (*)(ChannelHandle ch, void* ctx);
using ErrorFn = void (*)(ChannelHandle ch, void* ctx, int code, const char* description);
using RatioChangeFn = void (*)(ChannelHandle ch, void* ctx, double voltageRatio);

constexpr int kOk = 0; // every function returns 0 on success
constexpr int kAnySerial = -1;

// The entry points, named as the library names them.
struct Api {
    int (*PhidgetVoltageRatioInput_create)(ChannelHandle* ch);
    int (*PhidgetVoltageRatioInput_delete)(ChannelHandle* ch); // and sets *ch to null
    int (*PhidgetDigitalOutput_create)(ChannelHandle* ch);
    int (*PhidgetDigitalOutput_delete)(ChannelHandle* ch);
    // Addressing, before the open: which device (-1 any), which channel of
    // it, and on a VINT hub which port, with the port itself as the device.
    int (*Phidget_setDeviceSerialNumber)(ChannelHandle ch, std::int32_t serial);
    int (*Phidget_setChannel)(ChannelHandle ch, int channel);
    int (*Phidget_setHubPort)(ChannelHandle ch, int hubPort);
    int (*Phidget_setIsHubPortDevice)(ChannelHandle ch, int isHubPortDevice);
    int (*Phidget_setOnAttachHandler)(ChannelHandle ch, AttachFn fn, void* ctx);
    int (*Phidget_setOnDetachHandler)(ChannelHandle ch, AttachFn fn, void* ctx);
    int (*Phidget_setOnErrorHandler)(ChannelHandle ch, ErrorFn fn, void* ctx);
    int (*PhidgetVoltageRatioInput_setOnVoltageRatioChangeHandler)(ChannelHandle ch, RatioChangeFn fn, void* ctx);
    int (*Phidget_open)(ChannelHandle ch); // returns at once; the channel attaches when found
    int (*Phidget_close)(ChannelHandle ch);
    // Only while attached: the channel takes them with its attach.
    int (*Phidget_getMinDataInterval)(ChannelHandle ch, std::uint32_t* milliseconds);
    int (*Phidget_setDataInterval)(ChannelHandle ch, std::uint32_t milliseconds);
    int (*PhidgetVoltageRatioInput_setVoltageRatioChangeTrigger)(ChannelHandle ch, double ratioChange);
    int (*PhidgetDigitalOutput_setState)(ChannelHandle ch, int state);
};

// `entries` is null when the library cannot be used.
using LoadedApi = EntryPoints<Api>;

// libphidget22.so.0, then libphidget22.so, by the loader's own search; loaded
// once for the whole process.
const LoadedApi& Phidget22Api();

} // namespace nimbrel::phidget22

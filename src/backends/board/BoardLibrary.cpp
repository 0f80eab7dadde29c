/*
 * Forwards each board call to the table of function pointers that g_backend holds at that moment,
 * passing arguments and result through unchanged, and supplies the table used when there is no
 * board. UseBackend swaps the pointer, and CurrentBackend reads it again for every call. Handles
 * carry no mark of their table, so a switch while one is open would hand it to functions that did
 * not create it.
 */
#include "backends/board/BoardLibrary.h"

#include <atomic>

namespace nimbrel::phidget {
namespace {

// The board-less back end hands out one dummy handle and never calls a handler.
CPhidgetInterfaceKit* DummyHandle()
{
    // Only the address is used: every create yields this same non-null handle, and nothing reads
    // the byte or frees it.
    static char storage;
    return reinterpret_cast<CPhidgetInterfaceKit*>(&storage);
}

int NoneCreate(CPhidgetInterfaceKitHandle* phid)
{
    *phid = DummyHandle();
    return 0;
}
int NoneSetAttach(CPhidgetHandle, AttachHandlerFn, void*) { return 0; }
int NoneSetError(CPhidgetHandle, ErrorHandlerFn, void*) { return 0; }
int NoneSetSensor(CPhidgetInterfaceKitHandle, SensorChangeHandlerFn, void*) { return 0; }
int NoneOpen(CPhidgetHandle, int) { return 0; }
// Fails at once, without sitting out the timeout.
int NoneWait(CPhidgetHandle, int) { return 1; } // nothing ever attaches
int NoneOutput(CPhidgetInterfaceKitHandle, int, int) { return 0; }
int NoneClose(CPhidgetHandle) { return 0; }
int NoneDelete(CPhidgetHandle) { return 0; }

// The initialisers are positional, so their order must match the fields of BoardBackend.
// NoneSetAttach fills both the attach and the detach slot, whose handler types are identical. No
// slot may be null, since the forwarding functions call without a check.
const BoardBackend kNone = {"none",   NoneCreate, NoneSetAttach, NoneSetAttach, NoneSetError, NoneSetSensor,
                            NoneOpen, NoneWait,   NoneOutput,    NoneClose,     NoneDelete};

std::atomic<const BoardBackend*> g_backend{&kNone};

} // namespace

const BoardBackend& NoBoardBackend() { return kNone; }

// Keeps the pointer, not a copy, so the table must outlive every call made through it.
void UseBackend(const BoardBackend* backend) { g_backend.store(backend ? backend : &kNone); }

const BoardBackend& CurrentBackend() { return *g_backend.load(); }

int CPhidgetInterfaceKit_create(CPhidgetInterfaceKitHandle* phid)
{
    return CurrentBackend().CPhidgetInterfaceKit_create(phid);
}
int CPhidget_set_OnAttach_Handler(CPhidgetHandle phid, AttachHandlerFn fptr, void* userPtr)
{
    return CurrentBackend().CPhidget_set_OnAttach_Handler(phid, fptr, userPtr);
}
int CPhidget_set_OnDetach_Handler(CPhidgetHandle phid, DetachHandlerFn fptr, void* userPtr)
{
    return CurrentBackend().CPhidget_set_OnDetach_Handler(phid, fptr, userPtr);
}
int CPhidget_set_OnError_Handler(CPhidgetHandle phid, ErrorHandlerFn fptr, void* userPtr)
{
    return CurrentBackend().CPhidget_set_OnError_Handler(phid, fptr, userPtr);
}
int CPhidgetInterfaceKit_set_OnSensorChange_Handler(CPhidgetInterfaceKitHandle phid, SensorChangeHandlerFn fptr,
                                                    void* userPtr)
{
    return CurrentBackend().CPhidgetInterfaceKit_set_OnSensorChange_Handler(phid, fptr, userPtr);
}
int CPhidget_open(CPhidgetHandle phid, int serialNumber) { return CurrentBackend().CPhidget_open(phid, serialNumber); }
int CPhidget_waitForAttachment(CPhidgetHandle phid, int milliseconds)
{
    return CurrentBackend().CPhidget_waitForAttachment(phid, milliseconds);
}
int CPhidgetInterfaceKit_setOutputState(CPhidgetInterfaceKitHandle phid, int index, int state)
{
    return CurrentBackend().CPhidgetInterfaceKit_setOutputState(phid, index, state);
}
int CPhidget_close(CPhidgetHandle phid) { return CurrentBackend().CPhidget_close(phid); }
int CPhidget_delete(CPhidgetHandle phid) { return CurrentBackend().CPhidget_delete(phid); }

} // namespace nimbrel::phidget

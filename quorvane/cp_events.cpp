// Event registration: the internal add/remove/call functions of the eight kinds and
// their exported CP_Port_* / CP_Printer_* entries.
#include "quorvane/cp_events.h"
#include "quorvane/Boundary.h"
#include "quorvane/cp_globals.h"

// Each thread has its own counter, starting at 0 on that thread's first call; callers change it
// through the returned reference, and no other thread ever sees the change.
int &NZEventCallDepth()
{
    thread_local int depth = 0;
    return depth;
}

// Expands to four functions per event kind, all working on the kind's struct list. For example,
// (PortClosed, Port, CP_OnPortClosedEvent) gives AddPortClosedEventToStructList,
// RemovePortClosedEventFromStructList, CP_Port_AddOnPortClosedEvent and
// CP_Port_RemoveOnPortClosedEvent. The exported pair runs the internal call through AtBoundary
// with DeferCancel and turns its bool into 1 or 0. Remove matches on the callback alone, not on
// the user pointer.
#define QUORVANE_EVENT_FUNCTIONS(Kind, Family, Fn)                                                 \
    bool Add##Kind##EventToStructList(Fn callback, void *user)                                    \
    {                                                                                             \
        return m_##Kind##EventStructList.Add(callback, user);                                     \
    }                                                                                             \
    bool Remove##Kind##EventFromStructList(Fn callback)                                           \
    {                                                                                             \
        return m_##Kind##EventStructList.Remove(callback);                                        \
    }                                                                                             \
    extern "C" CP_API int CP_##Family##_AddOn##Kind##Event(Fn event, void *private_data)          \
    {                                                                                             \
        return AtBoundary(DeferCancel, 0, [&] { return Add##Kind##EventToStructList(event, private_data) ? 1 : 0; }); \
    }                                                                                             \
    extern "C" CP_API int CP_##Family##_RemoveOn##Kind##Event(Fn event)                           \
    {                                                                                             \
        return AtBoundary(DeferCancel, 0, [&] { return Remove##Kind##EventFromStructList(event) ? 1 : 0; });   \
    }

// Family sets only the exported prefix: five kinds are CP_Port_*, three are CP_Printer_*.
QUORVANE_EVENT_FUNCTIONS(PortOpened, Port, CP_OnPortOpenedEvent)
QUORVANE_EVENT_FUNCTIONS(PortOpenFailed, Port, CP_OnPortOpenFailedEvent)
QUORVANE_EVENT_FUNCTIONS(PortClosed, Port, CP_OnPortClosedEvent)
QUORVANE_EVENT_FUNCTIONS(PortWritten, Port, CP_OnPortWrittenEvent)
QUORVANE_EVENT_FUNCTIONS(PortReceived, Port, CP_OnPortReceivedEvent)
QUORVANE_EVENT_FUNCTIONS(PrinterStatus, Printer, CP_OnPrinterStatusEvent)
QUORVANE_EVENT_FUNCTIONS(PrinterReceived, Printer, CP_OnPrinterReceivedEvent)
QUORVANE_EVENT_FUNCTIONS(PrinterPrinted, Printer, CP_OnPrinterPrintedEvent)
#undef QUORVANE_EVENT_FUNCTIONS

// PortOpened is counted in the gate for its whole run (it runs even after a close began),
// and PortOpenFailed and PortClosed come outside any connection's gate.
void CallPortOpenedEventForStructList(void *handle, const char *name)
{
    // No gate is passed here. The open-event thread's OpenFinishedEvent entered the gate with
    // EnterAlways and leaves it only when destroyed, so PortClosed's ShutAndWait still waits for
    // this call.
    m_PortOpenedEventStructList.Call(nullptr, handle, name);
}

void CallPortOpenFailedEventForStructList(void *handle, const char *name)
{
    // The handle is null when OpenFinishedEventThread reports a failed open.
    m_PortOpenFailedEventStructList.Call(nullptr, handle, name);
}

// ClosedEventThread calls this only after ShutAndWait, so no other callback of the connection is
// still running when PortClosed starts.
void CallPortClosedEventForStructList(void *handle) { m_PortClosedEventStructList.Call(nullptr, handle); }

void CallPortWrittenEventForStructList(void *handle, const unsigned char *data, unsigned int length,
                                       NZEventGate *gate)
{
    // The caller's gate is passed on, so once Port_BeginClose has shut it, written callbacks of
    // this connection no longer start.
    m_PortWrittenEventStructList.Call(gate, handle, data, length);
}

void CallPortReceivedEventForStructList(void *handle, const unsigned char *data, unsigned int length,
                                        NZEventGate *gate)
{
    // The same gate rule applies to received data as to written data.
    m_PortReceivedEventStructList.Call(gate, handle, data, length);
}

void CallPrinterStatusEventForStructList(void *handle, long long errorStatus, long long infoStatus, NZEventGate *gate)
{
    // The status callbacks follow the same gate rule as the port data callbacks.
    m_PrinterStatusEventStructList.Call(gate, handle, errorStatus, infoStatus);
}

void CallPrinterReceivedEventForStructList(void *handle, unsigned int count, NZEventGate *gate)
{
    m_PrinterReceivedEventStructList.Call(gate, handle, count);
}

void CallPrinterPrintedEventForStructList(void *handle, unsigned int count, NZEventGate *gate)
{
    m_PrinterPrintedEventStructList.Call(gate, handle, count);
}

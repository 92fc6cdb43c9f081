// The CP_Port_* calls besides the opens, the close and the event registration: device
// lists and searches, raw writes and reads on a connection, its state, and the calls that
// serve one transport only.
#include <cstring>
#include <mutex>

#include "ports/NZEnumerator.h"
#include "ports/NZEnumerator_linux.h"
#include "ports/NZIOUdpDiscover.h"
#include "ports/NZUtils.h"
#include "ports/NZWiFiP2PDeviceManager.h"
#include "quorvane/Boundary.h"
#include "quorvane/HandleGuard.h"
#include "quorvane/cp_connection.h"
#include "quorvane/cp_port_calls.h"

namespace {

// Runs one enumerator on the part of the caller's buffer from `position` on, then counts
// the names it stored there (never past the buffer's end) and moves `position` past them.
int EnumerateInto(NZEnumerator &e, char *buffer, unsigned int size, unsigned int &position, unsigned int &total)
{
    // With no buffer, out is null and room is 0, so the enumerator only reports through n how much
    // it needs.
    char *out = buffer ? buffer + position : nullptr;
    // Room is 0 once an earlier enumerator filled the buffer (size 100 and position 100 give 0).
    // The later enumerators then get a null pointer and only add to total.
    const unsigned int room = buffer && size > position ? size - position : 0;
    unsigned int n = 0;
    // A null pointer is passed when room is 0, so nothing is written at buffer + size. stored is
    // the enumerator's own count of the names it stored.
    const int stored = e.Enumerate(room ? out : nullptr, room, &n);
    total += n;
    int count = 0;
    // The names are counted again here instead of trusting stored, so that position lands exactly
    // past the last whole NUL-ended name inside room.
    if (stored > 0 && room) {
        const char *p = out;
        const char *end = out + room;
        // An empty string (a NUL at p) ends the walk, as does reaching stored names or the end of
        // room.
        while (count < stored && p < end && *p) {
            // The search is bounded by end, so it never reads past the caller's buffer. A name
            // with no NUL inside room is not counted and does not move position.
            const void *nul = memchr(p, 0, static_cast<size_t>(end - p));
            if (!nul)
                break;
            const unsigned int len = static_cast<unsigned int>(static_cast<const char *>(nul) - p);
            ++count;
            // Example: "A\0BC\0" stored from position 0 moves position by 2, then by 3, to 5. The
            // next enumerator writes from offset 5.
            position += len + 1;
            p += len + 1;
        }
    }
    return count;
}

// The raw read loop: while the port is open and the buffer has room, takes every byte
// that waits in the receive buffer at once; only when none is left does it look at the
// clock and, with time left, sleep 1 ms before looking again. Bytes that already wait are
// therefore always taken, however short the time-out. With `untilByte`, stops right after
// storing `endByte`.
int PollReceiveRing(CP_Handle handle, unsigned char *buffer, int length, unsigned int timeoutMs, bool untilByte,
                    unsigned char endByte)
{
    // The guard keeps the connection alive for the whole loop; a handle it does not resolve gives
    // -1.
    HandleGuard h(handle);
    if (!h)
        return -1;
    // A null buffer is accepted only with a length of 0 or less; the loop then never runs and 0 is
    // returned.
    if (!buffer && length > 0)
        return -1;
    // The port pointer is read once. The loop also ends when the port is null or no longer open,
    // and returns what it gathered so far.
    NZIO *port = h->m_currentPort;
    int count = 0;
    // A monotonic clock measures the time-out, so changes to the wall clock do not shorten or
    // lengthen it.
    const int64_t start = NZUtils_MonotonicMs();
    while (count < length && port && port->IsOpened()) {
        bool ended = false;
        {
            // m_rxMutex is held only while the ring is drained and never during the sleep, so the
            // port's reader can keep filling the ring between looks.
            std::lock_guard<std::mutex> lock(h->m_rxMutex);
            while (count < length && !h->m_rxBuffer.IsEmpty()) {
                const unsigned char byte = h->m_rxBuffer.PopFront();
                buffer[count++] = byte;
                // The end byte itself is stored and counted before the loop stops.
                if (untilByte && byte == endByte) {
                    ended = true;
                    break;
                }
            }
        }
        // The elapsed time must exceed the time-out. With timeout 5 and a start at 1000, a check
        // at 1005 still sleeps once more; the loop breaks at 1006 or later.
        if (ended || count >= length || NZUtils_MonotonicMs() - start > static_cast<int64_t>(timeoutMs))
            break;
        NZIOSleep::SleepMs(1);
    }
    // The result may be below length after a time-out or a close; -1 comes only from a bad handle
    // or a null buffer.
    return count;
}

} // namespace

// Lays the name lists of several enumerators one after the other in one buffer and returns how
// many names were stored. needed gets the sum of every enumerator's reported need, even when the
// buffer was too small for them.
int Port_EnumJoined(NZEnumerator *const *enumerators, unsigned int count, char *buffer, unsigned int size,
                    unsigned int *needed)
{
    unsigned int position = 0, total = 0;
    int stored = 0;
    // A null array ends the loop at once, and null entries are skipped.
    for (unsigned int i = 0; enumerators && i < count; ++i)
        if (enumerators[i])
            stored += EnumerateInto(*enumerators[i], buffer, size, position, total);
    if (needed)
        *needed = total;
    return stored;
}

// ---- Device lists and searches ---------------------------------------------------------

extern "C" CP_API int CP_Port_EnumCom(char *buffer, unsigned int size, unsigned int *needed)
{
    return AtBoundary(DeferCancel, 0, [&]() -> int {
        NZComIOEnumerator_linux e;
        // Size is passed as 0 with a null buffer, so only needed is filled.
        return e.Enumerate(buffer, buffer ? size : 0, needed);
    });
}

extern "C" CP_API int CP_Port_EnumLpt(char *buffer, unsigned int size, unsigned int *needed)
{
    return AtBoundary(DeferCancel, 0, [&]() -> int {
        NZLptIOEnumerator_linux e;
        return e.Enumerate(buffer, buffer ? size : 0, needed);
    });
}

extern "C" CP_API int CP_Port_EnumUsb(char *buffer, unsigned int size, unsigned int *needed)
{
    return AtBoundary(DeferCancel, 0, [&]() -> int {
        NZUsbVidPidEnumerator_linux byIds; // empty filter: every printer
        NZUsbIOEnumerator_linux nodes;
        NZUsbProductSerialNumberEnumerator bySerial;
        // The names follow each other in this order: the vendor/product list, the device nodes,
        // then the product/serial list.
        NZEnumerator *const lists[] = {&byIds, &nodes, &bySerial};
        return Port_EnumJoined(lists, 3, buffer, size, needed);
    });
}

extern "C" CP_API void CP_Port_EnumNetPrinter(unsigned int timeout, int *cancel,
                                              CP_OnNetPrinterDiscovered on_discovered, const void *private_data)
{
    AtBoundary(DeferCancel, [&] {
        NZIOUdpDiscover discover;
        discover.NZIOUdpDiscover_StartDiscover(timeout, cancel, on_discovered, private_data);
    });
}

extern "C" CP_API void CP_Port_EnumBtDevice(unsigned int timeout, int *cancel,
                                            CP_OnBluetoothDeviceDiscovered on_discovered, const void *private_data)
{
    AtBoundary(DeferCancel, [&] {
        NZBtDeviceEnumerator e;
        e.EnumBtDeviceA(timeout, cancel, on_discovered, private_data);
    });
}

extern "C" CP_API void CP_Port_EnumBleDevice(unsigned int timeout, int *cancel,
                                             CP_OnBluetoothDeviceDiscovered on_discovered, const void *private_data)
{
    AtBoundary(DeferCancel, [&] {
        NZBleDeviceEnumerator e;
        e.EnumBtDeviceA(timeout, cancel, on_discovered, private_data);
    });
}

extern "C" CP_API void CP_Port_EnumWiFiP2PDevice(unsigned int timeout, int *cancel,
                                                 CP_OnWiFiP2PDeviceDiscovered on_discovered, const void *private_data)
{
    AtBoundary(DeferCancel, [&] {
        NZWiFiP2PDeviceEnumerator e;
        e.EnumWiFiP2PDeviceA(timeout, cancel, on_discovered, private_data);
    });
}

extern "C" CP_API int CP_Port_WiFiP2P_Connect(const char *device_address, unsigned int timeout)
{
    // Unlike the searches, this call passes no DeferCancel to AtBoundary. The manager's boolean
    // result becomes 1 or 0.
    return AtBoundary(0, [&]() -> int {
        NZWiFiP2PDeviceManager manager;
        return manager.Connect(device_address, timeout) ? 1 : 0;
    });
}

extern "C" CP_API void CP_Port_WiFiP2P_Disconnect(void)
{
    AtBoundary([&] {
        NZWiFiP2PDeviceManager manager;
        manager.Disconnect();
    });
}

extern "C" CP_API int CP_Port_WiFiP2P_IsConnected(void)
{
    return AtBoundary(0, [&]() -> int {
        NZWiFiP2PDeviceManager manager;
        return manager.IsConnected() ? 1 : 0;
    });
}

// ---- Raw writes and reads ----------------------------------------------------------------

extern "C" CP_API int CP_Port_Write(CP_Handle handle, const unsigned char *buffer, unsigned int count,
                                    unsigned int timeout)
{
    // The result is -1 for an unresolved handle, no current port, or a null buffer with a nonzero
    // count. Otherwise the port's Write result is returned unchanged.
    return AtBoundary(-1, [&]() -> int {
        HandleGuard h(handle);
        if (!h || !h->m_currentPort)
            return -1;
        // A null buffer with count 0 still goes on to Write.
        if (!buffer && count != 0)
            return -1;
        return h->m_currentPort->Write(buffer, count, timeout);
    });
}

extern "C" CP_API int CP_Port_Read(CP_Handle handle, unsigned char *buffer, int count, unsigned int timeout)
{
    return AtBoundary(-1, [&]() -> int {
        // Reads up to count bytes within timeout milliseconds, but always takes the bytes already
        // waiting.
        return PollReceiveRing(handle, buffer, count, timeout, false, 0);
    });
}

extern "C" CP_API int CP_Port_ReadUntilByte(CP_Handle handle, unsigned char *buffer, int count, unsigned int timeout,
                                            unsigned char breakbyte)
{
    return AtBoundary(-1, [&]() -> int {
        // Stops after storing breakbyte, after count bytes, or at the time-out.
        return PollReceiveRing(handle, buffer, count, timeout, true, breakbyte);
    });
}

extern "C" CP_API int CP_Port_Available(CP_Handle handle)
{
    return AtBoundary(-1, [&]() -> int {
        HandleGuard h(handle);
        if (!h)
            return -1;
        // The waiting bytes are counted under the same lock that the read loop drains the ring
        // with.
        std::lock_guard<std::mutex> lock(h->m_rxMutex);
        return static_cast<int>(h->m_rxBuffer.Available());
    });
}

extern "C" CP_API int CP_Port_SkipAvailable(CP_Handle handle)
{
    return AtBoundary(0, [&]() -> int {
        HandleGuard h(handle);
        if (!h)
            return 0;
        // Any resolved handle gives 1, whether or not bytes were waiting.
        h->DropWaitingBytes();
        return 1;
    });
}

// ---- Connection state ----------------------------------------------------------------------

extern "C" CP_API int CP_Port_IsOpened(CP_Handle handle)
{
    return AtBoundary(0, [&]() -> int {
        return Port_IsOpened(handle) ? 1 : 0;
    });
}

extern "C" CP_API int CP_Port_IsConnectionValid(CP_Handle handle)
{
    return AtBoundary(0, [&]() -> int {
        HandleGuard h(handle);
        // Without auto-reply, an open port is enough for the connection to be valid.
        if (!h || !h->m_currentPort || !h->m_currentPort->IsOpened())
            return 0;
        if (!h->m_autoReplyRequested)
            return 1;
        long long statusTime;
        {
            std::lock_guard<std::mutex> lock(h->m_statusMutex);
            // The status time is copied under m_statusMutex, so the value read is never half
            // updated.
            statusTime = h->m_status.time;
        }
        // Example: with the status at 10000, validity 3000 and now 12500, the age is 2500 and the
        // result is 1. At 13000 the age is 3000, and since the test is strict, the result is 0.
        const long long age = NZIOTimeStamp::GetSysTimeMs() - statusTime;
        return age < static_cast<long long>(h->m_statusValidityMs) ? 1 : 0;
    });
}

extern "C" CP_API int CP_Port_SetDefaultWriteTimeout(CP_Handle handle, unsigned int timeout)
{
    return AtBoundary(0, [&]() -> int {
        HandleGuard h(handle);
        if (!h)
            return 0;
        // Both printer objects get the timeout, whichever one the connection uses.
        h->m_posPrinter.SetIODefaultTimeout(timeout);
        h->m_labelPrinter.SetIODefaultTimeout(timeout);
        return 1;
    });
}

// ---- Calls for one transport ---------------------------------------------------------------

extern "C" CP_API int CP_Port_SetComBaudrate(CP_Handle handle, int baudrate)
{
    return AtBoundary(0, [&]() -> int {
        HandleGuard h(handle);
        // Any port type other than COM gives 0 without touching m_comIO.
        if (!h || h->m_openParams.portType != CP_PORT_TYPE_COM)
            return 0;
        return h->m_comIO.SetBaudrate(baudrate) ? 1 : 0;
    });
}

extern "C" CP_API const void *CP_Port_GetMemoryBufferDataPointer(CP_Handle handle)
{
    return AtBoundary(nullptr, [&]() -> const void * {
        HandleGuard h(handle);
        // A connection that is not a memory buffer gives null here, and 0 from the two memory
        // calls below.
        if (!h || h->m_openParams.portType != CP_PORT_TYPE_MEMORY)
            return nullptr;
        return h->m_memoryIO.GetBufferData();
    });
}

extern "C" CP_API unsigned int CP_Port_GetMemoryBufferDataLength(CP_Handle handle)
{
    return AtBoundary(0, [&]() -> unsigned int {
        HandleGuard h(handle);
        if (!h || h->m_openParams.portType != CP_PORT_TYPE_MEMORY)
            return 0;
        return h->m_memoryIO.GetBufferLength();
    });
}

extern "C" CP_API int CP_Port_ClearMemoryBufferData(CP_Handle handle)
{
    return AtBoundary(0, [&]() -> int {
        HandleGuard h(handle);
        if (!h || h->m_openParams.portType != CP_PORT_TYPE_MEMORY)
            return 0;
        // Returns 1 after clearing; an empty buffer also gives 1.
        h->m_memoryIO.ClearBufferData();
        return 1;
    });
}

extern "C" CP_API int CP_Port_ClearBtBleProtoV2PacketSendTimesList(CP_Handle handle)
{
    return AtBoundary(0, [&]() -> int {
        HandleGuard h(handle);
        if (!h || h->m_openParams.portType != CP_PORT_TYPE_BTBLE_PROTOV2)
            return 0;
        h->m_bleProtoV2IO.ClearPacketSendTimesList();
        return 1;
    });
}

extern "C" CP_API int CP_Port_GetBtBleProtoV2PacketSendTimesListLength(CP_Handle handle)
{
    return AtBoundary(0, [&]() -> int {
        HandleGuard h(handle);
        if (!h || h->m_openParams.portType != CP_PORT_TYPE_BTBLE_PROTOV2)
            return 0;
        // The length comes straight from the BLE protocol-2 port; other port types give 0.
        return h->m_bleProtoV2IO.GetPacketSendTimesListLength();
    });
}

extern "C" CP_API int CP_Port_GetBtBleProtoV2PacketSendTimesListValue(CP_Handle handle, int *values, int count)
{
    return AtBoundary(0, [&]() -> int {
        HandleGuard h(handle);
        if (!h || h->m_openParams.portType != CP_PORT_TYPE_BTBLE_PROTOV2)
            return 0;
        // values may be null only with a count of 0 or less; the port then gets the null pointer.
        if (!values && count > 0)
            return 0;
        return h->m_bleProtoV2IO.GetPacketSendTimesListValue(values, count);
    });
}

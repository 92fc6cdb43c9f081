// The CP_Proto_* family: device configuration over the protocol package, through the
// request engine (proto_requests.h).
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "ports/NZUtils.h"
#include "quorvane/Boundary.h"
#include "quorvane/HandleGuard.h"
#include "quorvane/cp_connection.h"
#include "quorvane/proto_requests.h"

namespace {

// Write time-out for every package this file sends without waiting for a reply: the two-text
// settings, the PTP parameters and each byte written while stopping at boot.
const unsigned int kSettingWriteTimeoutMs = 10000;
// Cap on the data of a two-text setting, both terminators included, and the size of the stack
// buffer the two texts are put together in.
const unsigned int kSettingMaxDataLength = 256;
// Only this many bytes of the battery reply are copied out; a longer reply is cut, and the number
// is parsed from what was kept.
const unsigned int kBatteryKeptBytes = 300;
const unsigned int kBatteryNumberOffset = 4;
// Pause between two writes of the stop byte, so the printer is offered it about every 10 ms plus
// the time the write takes.
const unsigned int kStopAtBootPauseMs = 10;

const unsigned short kQueryBatteryPara = 86;
const unsigned short kQuerySerialPara = 78;
const unsigned char kProbeData[] = {'D', 'E', 'V', 'I', 'C', 'E', '?', '?'};

// Request and reply with retries, the reply's data copied into the caller's buffer.
int RequestIntoBuffer(IOHandle *h, unsigned char type, unsigned short cmd, unsigned int para, unsigned int dataLen,
                      const unsigned char *data, unsigned int writeTimeoutMs, unsigned int replyTimeoutMs,
                      unsigned int bufferSize, unsigned char *buffer, unsigned int *receivedLength,
                      unsigned int tries)
{
    // Checked before any retry starts, so a call with bad data sends nothing and leaves the
    // received-package queue as it was.
    if (dataLen > NZProtoHandler::MaxDataLength || (!data && dataLen != 0))
        return 0;
    NZReceivedProtoPackage reply;
    const bool ok =
        ProtoRequest_WithRetry(h, type, cmd, para, dataLen, data, writeTimeoutMs, replyTimeoutMs, reply, tries);
    if (!ok)
        return 0;
    // Success does not depend on the copy: a reply longer than the buffer is cut. A 10-byte reply
    // into a 4-byte buffer copies 4 bytes and reports 4, and without a buffer the length reported
    // is 0.
    unsigned int copied = 0;
    // Copies only when the buffer, its size and the length pointer are all given and the reply
    // carried data.
    if (bufferSize != 0 && buffer && receivedLength && reply.data) {
        copied = reply.length < bufferSize ? reply.length : bufferSize;
        memcpy(buffer, reply.data, copied);
    }
    if (receivedLength)
        *receivedLength = copied;
    return 1;
}

// One setting package of two zero-terminated texts, written without waiting for a reply.
int SendTwoTexts(IOHandle *h, unsigned short cmd, const char *first, const char *second)
{
    if (!first || !second)
        return 0;
    // Both strings go out with their terminators: "abc" and "de" give 7 bytes, abc, a zero, de, a
    // zero. That is why the sum plus 2 must fit the cap.
    const size_t firstLen = strlen(first), secondLen = strlen(second);
    if (firstLen > kSettingMaxDataLength || secondLen > kSettingMaxDataLength ||
        firstLen + secondLen + 2 > kSettingMaxDataLength)
        return 0;
    unsigned char data[kSettingMaxDataLength];
    // firstLen + 1 copies the terminator too, so the second text starts right after it.
    memcpy(data, first, firstLen + 1);
    memcpy(data + firstLen + 1, second, secondLen + 1);
    const unsigned int dataLen = static_cast<unsigned int>(firstLen + secondLen + 2);
    const bool sent =
        ProtoRequest_SendPackage(h, NZProtoHandler::SystemType, cmd, 0, dataLen, data, kSettingWriteTimeoutMs);
    return sent ? 1 : 0;
}

// Decimal number in the way of atoi, never reading past `len` bytes; values beyond the
// range of int are clamped.
bool ParseDecimal(const unsigned char *p, unsigned int len, int *out)
{
    // Leading white space is space and the characters tab through carriage return, the same set
    // isspace takes in the C locale.
    unsigned int i = 0;
    while (i < len && (p[i] == ' ' || (p[i] >= '\t' && p[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < len && (p[i] == '+' || p[i] == '-')) {
        negative = p[i] == '-';
        ++i;
    }
    const unsigned int first = i;
    long long value = 0;
    for (; i < len && p[i] >= '0' && p[i] <= '9'; ++i) {
        value = value * 10 + (p[i] - '0');
        // The value stops growing at INT_MAX + 1. This keeps the long long from overflowing on
        // long runs of digits and still lets "-2147483648" reach INT_MIN. A positive value that
        // large is clamped to INT_MAX below.
        if (value > static_cast<long long>(INT_MAX) + 1)
            value = static_cast<long long>(INT_MAX) + 1;
    }
    // No digit: no number (0 is a valid level, so it cannot stand for "none").
    if (i == first)
        return false;
    if (negative)
        *out = static_cast<int>(-value);
    else
        *out = value > INT_MAX ? INT_MAX : static_cast<int>(value);
    return true;
}

// Takes one byte waiting in the connection's receive buffer.
bool TakeReceivedByte(IOHandle *h, unsigned char &b)
{
    // The receive buffer is only read while m_rxMutex is held; one byte is taken per call.
    std::lock_guard<std::mutex> lock(h->m_rxMutex);
    if (h->m_rxBuffer.IsEmpty())
        return false;
    b = h->m_rxBuffer.PopFront();
    return true;
}

} // namespace

// ---- C interface -----------------------------------------------------------------------

extern "C" CP_API CP_Handle CP_Proto_OpenCom(const char *name, int baudrate, CP_ComDataBits databits,
                                             CP_ComParity parity, CP_ComStopBits stopbits)
{
    // The settings go on as numbers, as in CP_Port_OpenCom.
    return AtBoundary(DeferCancel, nullptr, [&, bits = static_cast<int>(databits), par = static_cast<int>(parity),
                                             stop = static_cast<int>(stopbits)]() -> CP_Handle {
        // Flow control is always none here; the settings come back out of the integers captured
        // above.
        return Port_OpenCom(name, static_cast<unsigned int>(baudrate), static_cast<CP_ComDataBits>(bits),
                            static_cast<CP_ComParity>(par), static_cast<CP_ComStopBits>(stop), CP_ComFlowControl_None,
                            0);
    });
}

extern "C" CP_API CP_Handle CP_Proto_OpenUsb(const char *name)
{
    return AtBoundary(DeferCancel, nullptr, [&]() -> CP_Handle {
        return Port_OpenUsb(name, 0);
    });
}

extern "C" CP_API CP_Handle CP_Proto_OpenUdp(const char *local_ip, unsigned short local_port, const char *dest_ip,
                                             unsigned short dest_port)
{
    return AtBoundary(DeferCancel, nullptr, [&]() -> CP_Handle {
        return Port_OpenUdp(local_ip, local_port, dest_ip, dest_port);
    });
}

extern "C" CP_API int CP_Proto_SetComBaudrate(CP_Handle handle, int baudrate)
{
    return AtBoundary(0, [&]() -> int {
        HandleGuard h(handle);
        // Only a COM connection has a baud rate to change; any other port type returns 0 without
        // touching the port.
        if (!h || h->m_openParams.portType != CP_PORT_TYPE_COM)
            return 0;
        return h->m_comIO.SetBaudrate(baudrate) ? 1 : 0;
    });
}

extern "C" CP_API int CP_Proto_SetWorkEnabled(CP_Handle handle, int enabled)
{
    return AtBoundary(0, [&]() -> int {
        HandleGuard h(handle);
        if (!h)
            return 0;
        // Any nonzero value enables. While the switch is off, CanLoop is false, so retried
        // requests, chunked transfers and the stop-at-boot loop fail or end without writing.
        h->m_workEnabled = enabled != 0;
        return 1;
    });
}

extern "C" CP_API int CP_Proto_IsWorkEnabled(CP_Handle handle)
{
    return AtBoundary(0, [&]() -> int {
        HandleGuard h(handle);
        // An unknown handle also reads as 0.
        return h && h->m_workEnabled.load() ? 1 : 0;
    });
}

extern "C" CP_API int CP_Proto_SendPackageAndRecvResponseWithRetry(
    CP_Handle handle, unsigned char type, unsigned short command, unsigned int parameter, unsigned int data_length,
    const unsigned char *data, unsigned int write_timeout, unsigned int reply_timeout, unsigned int buffer_size,
    unsigned char *buffer, unsigned int *received_length, unsigned int tries)
{
    return AtBoundary(0, [&]() -> int {
        HandleGuard h(handle);
        if (!h)
            return 0;
        return RequestIntoBuffer(h.get(), type, command, parameter, data_length, data, write_timeout, reply_timeout,
                                 buffer_size, buffer, received_length, tries);
    });
}

extern "C" CP_API int CP_Proto_SendDataWithRetry(CP_Handle handle, unsigned char type, unsigned short command,
                                                 unsigned int parameter_base, unsigned int total_length,
                                                 const unsigned char *data, unsigned short chunk_size,
                                                 unsigned int write_timeout, unsigned int reply_timeout,
                                                 unsigned int tries)
{
    return AtBoundary(0, [&]() -> int {
        HandleGuard h(handle);
        // A chunk size of 0 with data to send is refused here; a total of 0 needs no data and
        // sends nothing.
        if (!h || (total_length != 0 && (!data || chunk_size == 0)))
            return 0;
        std::list<NZReceivedProtoPackage> replies;
        // The replies are only counted: none of their data is kept.
        return ProtoRequest_SendDataWithRetry(h.get(), type, command, parameter_base, total_length, data, chunk_size,
                                              write_timeout, reply_timeout, KeepReplyData::None, replies, tries)
                   ? 1
                   : 0;
    });
}

extern "C" CP_API int CP_Proto_RecvDataWithRetry(CP_Handle handle, unsigned char type, unsigned short command,
                                                 unsigned int parameter_base, unsigned int write_timeout,
                                                 unsigned int reply_timeout, unsigned int total_length,
                                                 unsigned char *buffer, unsigned int *received_length,
                                                 unsigned int tries)
{
    return AtBoundary(0, [&]() -> int {
        HandleGuard h(handle);
        if (!h)
            return 0;
        std::list<NZReceivedProtoPackage> replies;
        const bool ok = ProtoRequest_RecvDataWithRetry(h.get(), type, command, parameter_base, total_length,
                                                       write_timeout, reply_timeout, replies, tries);
        if (!ok)
            return 0;
        // The replies come in chunk order, each copied after the previous one and only up to the
        // room left. With a total of 300 and replies of 256 and 100 bytes, 256 and then 44 bytes
        // are stored, and *received_length is 300.
        unsigned int stored = 0;
        if (total_length != 0 && buffer && received_length) {
            // The printer decides the reply lengths: never store more than was asked for.
            for (const NZReceivedProtoPackage &reply : replies) {
                const unsigned int room = total_length - stored;
                const unsigned int n = reply.length < room ? reply.length : room;
                if (n != 0)
                    memcpy(buffer + stored, reply.data, n);
                stored += n;
            }
        }
        if (received_length)
            *received_length = stored;
        return 1;
    });
}

extern "C" CP_API int CP_Proto_CommunicationTest(CP_Handle handle, unsigned char type, unsigned int write_timeout,
                                                 unsigned int reply_timeout, unsigned int buffer_size,
                                                 unsigned char *buffer, unsigned int *received_length,
                                                 unsigned int tries)
{
    return AtBoundary(0, [&]() -> int {
        // Forwards to the generic request with the fixed probe data and parameter 0, so the reply
        // reaches the caller's buffer the same way.
        return CP_Proto_SendPackageAndRecvResponseWithRetry(handle, type, NZPROTO_CMD_DEVICE_PROBE, 0,
                                                            sizeof(kProbeData), kProbeData, write_timeout, reply_timeout,
                                                            buffer_size, buffer, received_length, tries);
    });
}

extern "C" CP_API int CP_Proto_ClearParameters(CP_Handle handle, unsigned char type, unsigned int write_timeout,
                                               unsigned int reply_timeout, unsigned int tries)
{
    return AtBoundary(0, [&]() -> int {
        // No data goes out and no reply data is kept: only whether a reply came is returned.
        return CP_Proto_SendPackageAndRecvResponseWithRetry(handle, type, NZPROTO_CMD_CLEAR_PARAMS, 0, 0, nullptr,
                                                            write_timeout, reply_timeout, 0, nullptr, nullptr, tries);
    });
}

extern "C" CP_API int CP_Proto_StopAtBootBySenda(CP_Handle handle)
{
    return AtBoundary(0, [&]() -> int {
        HandleGuard h(handle);
        // With the work switch off (or the port closed) nothing is touched.
        if (!h || !ProtoRequest_CanLoop(h.get()))
            return 0;
        // Bytes already waiting are dropped first, so only a byte that comes after this point can
        // end the loop.
        h->DropWaitingBytes();
        static const unsigned char a = 'a';
        // Each pass looks for one received byte before writing again, and any byte other than 'a'
        // is consumed and dropped. The loop has no time limit of its own: it runs until the echo
        // comes or CanLoop turns false because the work switch is off or the port is closed.
        while (ProtoRequest_CanLoop(h.get())) {
            unsigned char b = 0;
            if (TakeReceivedByte(h.get(), b) && b == a)
                return 1;
            h->m_currentPort->Write(&a, 1, kSettingWriteTimeoutMs);
            NZIOSleep::SleepMs(kStopAtBootPauseMs);
        }
        return 0;
    });
}

extern "C" CP_API int CP_Proto_QueryBatteryLevel(CP_Handle handle, unsigned int timeout)
{
    // -1, not 0, marks failure, since 0 is a valid level.
    return AtBoundary(-1, [&]() -> int {
        HandleGuard h(handle);
        if (!h)
            return -1;
        // The work switch is turned on here, because the request's retry does nothing while it is
        // off; it stays on after the call.
        h->m_workEnabled = true;
        unsigned char kept[kBatteryKeptBytes];
        memset(kept, 0, sizeof(kept));
        unsigned int length = 0;
        if (!RequestIntoBuffer(h.get(), NZProtoHandler::SystemType, NZPROTO_CMD_QUERY, kQueryBatteryPara, 0, nullptr,
                               timeout, timeout, sizeof(kept), kept, &length, 1))
            return -1;
        // A reply too short to hold the number is no battery level.
        if (length <= kBatteryNumberOffset)
            return -1;
        // The number is parsed from the bytes after offset 4. If those bytes are " 87", the result
        // is 87. Bytes with no digit after optional white space and sign give -1.
        int level = -1;
        if (!ParseDecimal(kept + kBatteryNumberOffset, length - kBatteryNumberOffset, &level))
            return -1;
        return level;
    });
}

extern "C" CP_API int CP_Proto_QuerySerialNumber(CP_Handle handle, char *buffer, unsigned int size,
                                                 unsigned int timeout)
{
    return AtBoundary(-1, [&]() -> int {
        HandleGuard h(handle);
        // A null buffer is refused, but a size of 0 is not: the request still goes out, nothing is
        // copied, no terminator is written and 0 is returned.
        if (!h || !buffer)
            return -1;
        h->m_workEnabled = true;
        unsigned int length = 0;
        if (!RequestIntoBuffer(h.get(), NZProtoHandler::SystemType, NZPROTO_CMD_QUERY, kQuerySerialPara, 0, nullptr,
                               timeout, timeout, size, reinterpret_cast<unsigned char *>(buffer), &length, 1))
            return -1;
        // Terminated when there is room; a reply that fills the buffer stays unterminated.
        if (length < size)
            buffer[length] = '\0';
        // The count of bytes copied, not counting the terminator.
        return length > INT_MAX ? INT_MAX : static_cast<int>(length);
    });
}

extern "C" CP_API int CP_Proto_SetSystemNameAndSerialNumber(CP_Handle handle, const char *name,
                                                            const char *serial_number)
{
    return AtBoundary(0, [&]() -> int {
        HandleGuard h(handle);
        if (!h)
            return 0;
        return SendTwoTexts(h.get(), NZPROTO_CMD_SET_SYSTEM_NAME_SN, name, serial_number);
    });
}

extern "C" CP_API int CP_Proto_SetBluetoothNameAndPassword(CP_Handle handle, const char *name, const char *password)
{
    return AtBoundary(0, [&]() -> int {
        HandleGuard h(handle);
        if (!h)
            return 0;
        return SendTwoTexts(h.get(), NZPROTO_CMD_SET_BT_NAME_PASSWORD, name, password);
    });
}

extern "C" CP_API int CP_Proto_SetPTPBasicParameters(CP_Handle handle, unsigned int value1, unsigned char value2,
                                                     unsigned char value3, unsigned char value4, unsigned char value5,
                                                     unsigned short value6, unsigned short value7,
                                                     unsigned short value8, unsigned short value9)
{
    return AtBoundary(0, [&]() -> int {
        HandleGuard h(handle);
        if (!h)
            return 0;
        // Bytes 0 to 3 hold value1 most significant first; bytes 8 to 15 hold value6 to value9
        // least significant first. Value1 0x01020304 gives 01 02 03 04, and value6 0x0506 gives 06
        // 05.
        unsigned char data[16] = {
            static_cast<unsigned char>(value1 >> 24), static_cast<unsigned char>(value1 >> 16),
            static_cast<unsigned char>(value1 >> 8),  static_cast<unsigned char>(value1),
            value2, value3, value4, value5,
        };
        const unsigned short tail[] = {value6, value7, value8, value9};
        for (unsigned int i = 0; i < 4; ++i) {
            data[8 + 2 * i] = static_cast<unsigned char>(tail[i]);
            data[9 + 2 * i] = static_cast<unsigned char>(tail[i] >> 8);
        }
        // Sent once, without waiting for or checking a reply.
        return ProtoRequest_SendPackage(h.get(), NZProtoHandler::SystemType, NZPROTO_CMD_SET_PTP_PARAMS, 0, sizeof(data), data,
                           kSettingWriteTimeoutMs)
                   ? 1
                   : 0;
    });
}

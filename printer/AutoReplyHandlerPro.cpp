/*
 * Splits the bytes a printer sends into 8-byte auto-reply frames and plain data, and decodes
 * frames into their records. HandleReceivedData keeps up to 8 bytes from a 0x53 head in buf; a
 * full window that passes IsFrame leaves as one frame. Otherwise ResetHead keeps the tail that
 * could still start a frame, and the bytes before it leave as data. dropCount counts leading held
 * bytes that DropHeld marked, which are removed from released data. ApplyFrame, together with
 * FrameUpdatesRecord, turns a frame into a record update and an event.
 */
#include "printer/AutoReplyHandlerPro.h"

#include <cstring>

namespace {

// A valid frame gives 0, because its check byte cancels the other seven; for 53 01 00 00 00 00 00
// the check is 0x52.
unsigned char XorBytes(const unsigned char* p, unsigned int n)
{
    unsigned char x = 0;
    for (unsigned int i = 0; i < n; ++i)
        x ^= p[i];
    return x;
}

// Replaces the bits selected by mask with value, in unsigned arithmetic.
long long SetBits(long long bits, unsigned long long mask, unsigned long long value)
{
    // Example: bits 0x1234, mask 0xFF and value 0x56 give 0x1256.
    unsigned long long u = (unsigned long long)bits;
    u = (u & ~mask) | (value & mask);
    return (long long)u;
}

}  // namespace

AutoReplyHandlerPro::AutoReplyHandlerPro() : count(0), dropCount(0)
{
    memset(buf, 0, sizeof(buf));
    ResetReceived();
}

void AutoReplyHandlerPro::ResetReceived()
{
    count = 0;
    dropCount = 0;
}

bool AutoReplyHandlerPro::CheckHead(const unsigned char* p, unsigned int length)
{
    // Under 8 bytes only the head byte is checked; at 8 bytes the XOR must also be zero, though
    // the type is not checked as IsFrame does.
    if (length == 0)
        return true;
    if (!p || p[0] != HeadByte)
        return false;
    if (length < FrameSize)
        return true;
    return XorBytes(p, FrameSize) == 0;
}

void AutoReplyHandlerPro::ResetHead(const unsigned char* src, unsigned int srcLength,
                                    unsigned char* dst, unsigned int* outLength)
{
    unsigned int kept = 0;
    if (src && dst && srcLength >= 2) {
        // Starting at 1 always drops the front byte, which is known not to lead a frame; if no
        // suffix qualifies, i reaches srcLength and nothing is kept.
        unsigned int i = 1;
        while (i < srcLength && !CheckHead(src + i, srcLength - i))
            ++i;
        kept = srcLength - i;
        if (kept)
            memmove(dst, src + i, kept);
    }
    if (outLength)
        *outLength = kept;
}

bool AutoReplyHandlerPro::IsFrame(const unsigned char* p)
{
    return p && p[0] == HeadByte && p[6] <= MaxType && XorBytes(p, FrameSize) == 0;
}

bool AutoReplyHandlerPro::HandleReceivedData(unsigned char b, unsigned char* frame,
                                             unsigned int frameSize, unsigned int* frameLen,
                                             unsigned char* pass, unsigned int passSize,
                                             unsigned int* passLen)
{
    // The outputs are cleared first, so every false return reports no bytes.
    if (frameLen)
        *frameLen = 0;
    if (passLen)
        *passLen = 0;
    if (!frame || !frameLen || !pass || !passLen)
        return false;

    // Work on a copy of the state so that a byte whose output does not fit is
    // refused without changing anything.
    unsigned char next[FrameSize];
    unsigned int nextCount = count;
    memcpy(next, buf, count);
    unsigned int nextDrop = dropCount;
    unsigned char out[FrameSize];
    unsigned int outLen = 0;
    unsigned int outSkip = 0;   // dropped bytes at the front of out
    bool isFrame = false;

    // With nothing held, only 0x53 starts a window; any other byte passes straight through as one
    // data byte.
    if (nextCount == 0) {
        if (b == HeadByte)
            next[nextCount++] = b;
        else
            out[outLen++] = b;
    } else {
        next[nextCount++] = b;
        if (nextCount == FrameSize) {
            if (IsFrame(next)) {
                memcpy(out, next, FrameSize);
                outLen = FrameSize;
                isFrame = true;
                nextCount = 0;
                nextDrop = 0;
            } else {
                // Not a frame: release the bytes before the next 0x53 as data and
                // keep the rest as the start of a new frame. Dropped bytes lead the
                // window and leave without being released.
                memcpy(out, next, FrameSize);
                unsigned int kept = 0;
                // Example: a window 53 10 20 53 x x x x that is no frame keeps the 5 bytes from
                // the second 0x53, and releases 53 10 20 as data.
                ResetHead(next, FrameSize, next, &kept);
                outLen = FrameSize - kept;
                nextCount = kept;
                // Example: with 5 dropped bytes and 3 released, all 3 are skipped and the 2
                // dropped bytes still held stay counted.
                outSkip = nextDrop < outLen ? nextDrop : outLen;
                nextDrop -= outSkip;
            }
        }
    }

    // For data, only the bytes actually passed on count against passSize, so a byte whose released
    // bytes were all dropped fits even into room for 0.
    if (isFrame ? outLen > frameSize : outLen - outSkip > passSize)
        return false;

    // The state is committed only after the size check, so a refused byte can be fed again
    // unchanged.
    memcpy(buf, next, nextCount);
    count = nextCount;
    dropCount = nextDrop;
    if (isFrame) {
        memcpy(frame, out, outLen);
        *frameLen = outLen;
    } else if (outLen > outSkip) {
        memcpy(pass, out + outSkip, outLen - outSkip);
        *passLen = outLen - outSkip;
    }
    return true;
}

bool AutoReplyHandlerPro::FrameUpdatesRecord(unsigned char type)
{
    // Types 5, 7, 8 and 9 pass IsFrame but change no record.
    switch (type) {
    case AUTOREPLY_FRAME_STATUS:
    case AUTOREPLY_FRAME_RESOLUTION:
    case AUTOREPLY_FRAME_PRINTED:
    case AUTOREPLY_FRAME_RECEIVED:
    case AUTOREPLY_FRAME_POSITION_ADJUSTMENT:
    case AUTOREPLY_FRAME_EXTENDED_ERROR:
        return true;
    default:
        return false;
    }
}

AutoReplyFrameEvent AutoReplyHandlerPro::ApplyFrame(const unsigned char* f, long long timeMs,
                                                    AutoReplyModePrinterStatus* status,
                                                    AutoReplyModePrinterInfo* info,
                                                    AutoReplyModePrinterPositionAdjustment* adjustment,
                                                    AutoReplyModePrinterReceived* received,
                                                    AutoReplyModePrinterPrinted* printed)
{
    if (!IsFrame(f))
        return AUTOREPLY_EVENT_NONE;
    const unsigned int d1 = f[1], d2 = f[2], d3 = f[3], d4 = f[4], d5 = f[5];

    switch (f[6]) {
    case AUTOREPLY_FRAME_STATUS:
        if (!status)
            break;
        status->status = (unsigned char)d1;
        // Only the low byte is replaced; bits 8 to 23 that extended-error frames set are kept.
        status->infoStatus = SetBits(status->infoStatus, 0xFFull, d2);
        status->errorStatus = SetBits(status->errorStatus, 0xFFull, d3);
        // Big-endian: d4 0x01 and d5 0x02 give 0x0102.
        status->statusWord = (unsigned short)(d4 * 256u + d5);
        status->time = timeMs;
        return AUTOREPLY_EVENT_STATUS;
    case AUTOREPLY_FRAME_RESOLUTION:
        if (!info)
            break;
        info->firstResolution = (unsigned char)d4;
        info->secondResolution = (unsigned char)d5;
        info->dotsPerMm = (unsigned char)d3;
        info->time = timeMs;
        return AUTOREPLY_EVENT_NONE;
    case AUTOREPLY_FRAME_PRINTED:
        if (!printed)
            break;
        // Little-endian over d1 to d4: 01 00 00 00 gives 1.
        printed->count = d1 | (d2 << 8) | (d3 << 16) | (d4 << 24);
        printed->time = timeMs;
        return AUTOREPLY_EVENT_PRINTED;
    case AUTOREPLY_FRAME_RECEIVED:
        if (!received)
            break;
        // Big-endian over d1 to d4, with d5 unused: 00 00 01 00 gives 256.
        received->count = (d1 << 24) | (d2 << 16) | (d3 << 8) | d4;
        received->time = timeMs;
        return AUTOREPLY_EVENT_RECEIVED;
    case AUTOREPLY_FRAME_POSITION_ADJUSTMENT:
        if (!adjustment)
            break;
        // The bytes are read as signed, so 0xFF is -1 dot; d2 goes to the first adjustment and d1
        // to the second.
        adjustment->firstAdjustment = (signed char)(unsigned char)d2;
        adjustment->secondAdjustment = (signed char)(unsigned char)d1;
        adjustment->time = timeMs;
        return AUTOREPLY_EVENT_NONE;
    case AUTOREPLY_FRAME_EXTENDED_ERROR:
        if (!status)
            break;
        status->errorStatus =
            SetBits(status->errorStatus, 0xFFFF00ull, ((unsigned long long)d1 << 16) | (d2 << 8));
        status->time = timeMs;
        return AUTOREPLY_EVENT_STATUS;
    default:
        break;
    }
    return AUTOREPLY_EVENT_NONE;
}

/*
 * Tests the auto-reply splitter and the record updater. HandleReceivedData takes one byte per call
 * and gives either a complete 8-byte frame that begins with 53 or pass-through bytes, holding back
 * bytes that might still start a frame; GetHeldCount reports them and DropHeld discards them. The
 * static CheckHead and ResetHead judge and trim a partial frame. ApplyFrame copies a checked frame
 * into one of five records and reports an event, and FrameUpdatesRecord says which frame types
 * update a record.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "printer/AutoReplyHandlerPro.h"
#include "support/AutoReplyFrame.h"

namespace {

using Bytes = std::vector<unsigned char>;

// The splitter accepts this frame, and ApplyFrame reads it as a status frame; changing its last
// byte to 50 or 00 makes it fail the check.
const Bytes kStatusFrame = {0x53, 0x01, 0x02, 0x03, 0x00, 0x02, 0x00, 0x51};

using quorvane_test::Frame;

// Splitter output as text: "P:41" for pass-through bytes, "F:53..." for a frame,
// one token per call that produced output.
std::string Hex(const unsigned char* p, unsigned int n)
{
    // Each byte becomes two uppercase hex digits with no separator.
    static const char* digits = "0123456789ABCDEF";
    std::string s;
    for (unsigned int i = 0; i < n; ++i) {
        s += digits[p[i] >> 4];
        s += digits[p[i] & 15];
    }
    return s;
}

std::vector<std::string> Split(AutoReplyHandlerPro& h, const Bytes& in)
{
    std::vector<std::string> out;
    for (unsigned char b : in) {
        // Eight bytes is enough, since a frame is eight bytes and pass-through output never
        // exceeds that in these tests.
        unsigned char frame[8], pass[8];
        // Both lengths start at 99, so a call that leaves either one unset shows up as a bad
        // token.
        unsigned int fl = 99, pl = 99;
        EXPECT_TRUE(h.HandleReceivedData(b, frame, sizeof(frame), &fl, pass, sizeof(pass), &pl));
        // A single byte never yields a frame and pass-through bytes together.
        EXPECT_TRUE(fl == 0 || pl == 0);
        if (fl)
            out.push_back("F:" + Hex(frame, fl));
        if (pl)
            out.push_back("P:" + Hex(pass, pl));
    }
    return out;
}

}  // namespace

TEST(AutoReplySplitter, StreamTable)
{
    // Type 10 with a valid check still goes out as data, not as a frame.
    const Bytes type10 = Frame(1, 2, 3, 0, 2, 10);
    struct Row {
        const char* name;
        Bytes in;
        std::vector<std::string> out;
        // Bytes still held back after the last input byte.
        unsigned int held;
    } rows[] = {
        {"status frame", kStatusFrame, {"F:5301020300020051"}, 0},
        {"plain byte", {0x41}, {"P:41"}, 0},
        {"frame between data", {0x41, 0x53, 0x53, 0x01, 0x02, 0x03, 0x00, 0x02, 0x00, 0x51, 0x42},
         {"P:41", "P:53", "F:5301020300020051", "P:42"}, 0},
        {"bad check, no further 53", {0x53, 1, 2, 3, 4, 5, 6, 7},
         {"P:5301020304050607"}, 0},
        {"type 10 with a good check is data", type10, {"P:" + Hex(type10.data(), 8)}, 0},
        {"looks like a frame then data",
         {0x53, 0x01, 0x02, 0x03, 0x00, 0x02, 0x00, 0x50, 0x41, 0x42},
         {"P:5301020300020050", "P:41", "P:42"}, 0},
        {"held back after 53", {0x41, 0x53, 0x42, 0x43}, {"P:41"}, 3},
        {"held bytes released by five more",
         {0x41, 0x53, 0x42, 0x43, 1, 2, 3, 4, 5},
         {"P:41", "P:5342430102030405"}, 0},
        {"second 53 inside a bad candidate",
         {0x53, 0x11, 0x22, 0x53, 0x01, 0x02, 0x03, 0x00, 0x02, 0x00, 0x51},
         {"P:531122", "F:5301020300020051"}, 0},
        {"two frames back to back", {0x53, 1, 2, 3, 0, 2, 0, 0x51, 0x53, 1, 2, 3, 0, 2, 0, 0x51},
         {"F:5301020300020051", "F:5301020300020051"}, 0},
    };
    // Each row gets a new handler, so no held bytes carry over from the previous row.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        AutoReplyHandlerPro h;
        EXPECT_EQ(row.out, Split(h, row.in));
        EXPECT_EQ(row.held, h.GetHeldCount());
    }
}

// Bytes held when DropHeld is called never come out as data; a frame they start is
// still taken, and bytes after the drop pass as usual.
TEST(AutoReplySplitter, DropHeldTable)
{
    struct Row {
        const char* name;
        Bytes before, after;
        std::vector<std::string> out;  // of the bytes after the drop
        unsigned int held;
    } rows[] = {
        {"nothing held", {0x41}, {0x42}, {"P:42"}, 0},
        {"53 LF, then four", {0x50, 0x53, 0x0A}, {0x16, 0x12, 0x12, 0x12}, {}, 6},
        {"53 LF, then six", {0x53, 0x0A}, {0x16, 0x12, 0x12, 0x12, 0x16, 0x12}, {"P:161212121612"}, 0},
        {"released up to a later 53", {0x53, 0x0A}, {0x16, 0x53, 0x01, 0x02, 0x03, 0x00},
         {"P:16"}, 5},
        {"a frame started before", {0x53, 0x01, 0x02}, {0x03, 0x00, 0x02, 0x00, 0x51, 0x41},
         {"F:5301020300020051", "P:41"}, 0},
        {"held but never a frame, then a frame", {0x53, 0x11, 0x22},
         {0x53, 0x01, 0x02, 0x03, 0x00, 0x02, 0x00, 0x51}, {"F:5301020300020051"}, 0},
    };
    // Dropped bytes still count toward the eight-byte candidate: in "53 LF, then four", 2 dropped
    // plus 4 new bytes leave 6 held, and two more bytes release only the new ones.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        AutoReplyHandlerPro h;
        // Output from the bytes before the drop is not checked.
        Split(h, row.before);
        h.DropHeld();
        EXPECT_EQ(row.out, Split(h, row.after));
        EXPECT_EQ(row.held, h.GetHeldCount());
    }
}

TEST(AutoReplySplitter, FrameOnlyOnEighthByte)
{
    AutoReplyHandlerPro h;
    for (size_t i = 0; i < kStatusFrame.size(); ++i) {
        // The frame bytes go in one per call; the first seven give nothing, and the eighth gives
        // the whole frame.
        std::vector<std::string> out = Split(h, {kStatusFrame[i]});
        if (i < 7)
            EXPECT_TRUE(out.empty()) << i;
        else
            EXPECT_EQ(std::vector<std::string>{"F:5301020300020051"}, out);
    }
}

TEST(AutoReplySplitter, HonoursOutputSizes)
{
    AutoReplyHandlerPro h;
    unsigned char frame[8], pass[8];
    // Both lengths start at 5, so the refused call below has to set them to zero.
    unsigned int fl = 5, pl = 5;
    // No room for the pass-through byte: refused, nothing consumed.
    EXPECT_FALSE(h.HandleReceivedData(0x41, frame, 8, &fl, pass, 0, &pl));
    EXPECT_EQ(0u, fl);
    EXPECT_EQ(0u, pl);
    EXPECT_TRUE(h.HandleReceivedData(0x41, frame, 8, &fl, pass, 1, &pl));
    EXPECT_EQ(1u, pl);
    EXPECT_EQ(0x41, pass[0]);

    // A held 53 needs no room.
    EXPECT_TRUE(h.HandleReceivedData(0x53, frame, 0, &fl, pass, 0, &pl));
    for (int i = 1; i < 7; ++i)
        EXPECT_TRUE(h.HandleReceivedData(kStatusFrame[i], frame, 0, &fl, pass, 0, &pl));
    // The completing byte with a 7-byte frame output is refused; the state stays.
    EXPECT_FALSE(h.HandleReceivedData(0x51, frame, 7, &fl, pass, 8, &pl));
    EXPECT_EQ(7u, h.GetHeldCount());
    EXPECT_TRUE(h.HandleReceivedData(0x51, frame, 8, &fl, pass, 0, &pl));
    EXPECT_EQ(8u, fl);
    EXPECT_EQ(kStatusFrame, Bytes(frame, frame + 8));

    // Missing outputs.
    EXPECT_FALSE(h.HandleReceivedData(0x41, nullptr, 8, &fl, pass, 8, &pl));
    EXPECT_FALSE(h.HandleReceivedData(0x41, frame, 8, nullptr, pass, 8, &pl));
    EXPECT_FALSE(h.HandleReceivedData(0x41, frame, 8, &fl, nullptr, 8, &pl));
    EXPECT_FALSE(h.HandleReceivedData(0x41, frame, 8, &fl, pass, 8, nullptr));
    // Missing outputs are refused before any byte is taken, so nothing is held.
    EXPECT_EQ(0u, h.GetHeldCount());
}

TEST(AutoReplySplitter, CheckHeadAndResetHead)
{
    // An empty head counts as a possible frame start, but a null pointer with a nonzero length
    // does not.
    EXPECT_TRUE(AutoReplyHandlerPro::CheckHead(nullptr, 0));
    EXPECT_FALSE(AutoReplyHandlerPro::CheckHead(nullptr, 3));
    EXPECT_FALSE(AutoReplyHandlerPro::CheckHead((const unsigned char*)"\x41", 1));
    // A head shorter than eight bytes needs only the leading 53; a full eight bytes must also pass
    // the check.
    EXPECT_TRUE(AutoReplyHandlerPro::CheckHead((const unsigned char*)"\x53\x00", 2));
    EXPECT_TRUE(AutoReplyHandlerPro::CheckHead(kStatusFrame.data(), 8));
    Bytes bad = kStatusFrame;
    bad[7] = 0;
    EXPECT_FALSE(AutoReplyHandlerPro::CheckHead(bad.data(), 8));

    // ResetHead drops the leading byte and keeps everything from the next 53 onward, or nothing if
    // there is none. For example, 53 01 02 53 04 05 06 07 keeps 53 04 05 06 07.
    struct Row {
        Bytes in;
        Bytes kept;
    } rows[] = {
        {{}, {}},
        {{0x53}, {}},
        {{0x53, 0x53}, {0x53}},
        {{0x53, 1, 2, 0x53, 4, 5, 6, 7}, {0x53, 4, 5, 6, 7}},
        {{0x53, 1, 2, 3, 4, 5, 6, 7}, {}},
    };
    for (const Row& row : rows) {
        unsigned char buf[8] = {0};
        if (!row.in.empty())
            memcpy(buf, row.in.data(), row.in.size());
        unsigned int n = 99;
        // The same buffer is passed as input and output, so the trim is done in place.
        AutoReplyHandlerPro::ResetHead(buf, (unsigned int)row.in.size(), buf, &n);
        EXPECT_EQ(row.kept, Bytes(buf, buf + n));
    }
}

TEST(AutoReplyRecords, ZeroAfterConstruction)
{
    // Construction zeroes every field of all five records, including the time stamps.
    AutoReplyModePrinterStatus s;
    AutoReplyModePrinterInfo i;
    AutoReplyModePrinterPositionAdjustment a;
    AutoReplyModePrinterReceived r;
    AutoReplyModePrinterPrinted p;
    EXPECT_EQ(0, s.status + s.errorStatus + s.infoStatus + s.statusWord + s.time);
    EXPECT_EQ(0, i.firstResolution + i.secondResolution + i.dotsPerMm + i.time);
    EXPECT_EQ(0, a.firstAdjustment + a.secondAdjustment + a.time);
    EXPECT_EQ(0u, r.count + p.count);
    EXPECT_EQ(0, r.time + p.time);
}

TEST(AutoReplyRecords, ApplyFrameTable)
{
    struct Row {
        const char* name;
        Bytes frame;
        AutoReplyFrameEvent event;
        unsigned int received, printed;
    } counts[] = {
        {"received 256", Frame(0, 0, 1, 0, 0, 3), AUTOREPLY_EVENT_RECEIVED, 256, 0},
        {"printed 65536", Frame(0, 0, 1, 0, 0, 2), AUTOREPLY_EVENT_PRINTED, 0, 65536},
        {"received all ones", Frame(0xFF, 0xFF, 0xFF, 0xFE, 0, 3), AUTOREPLY_EVENT_RECEIVED, 0xFFFFFFFEu, 0},
        {"printed all ones", Frame(0xFE, 0xFF, 0xFF, 0xFF, 0, 2), AUTOREPLY_EVENT_PRINTED, 0, 0xFFFFFFFEu},
        {"type 5 changes nothing", Frame(9, 9, 9, 9, 9, 5), AUTOREPLY_EVENT_NONE, 0, 0},
        {"type 9 changes nothing", Frame(9, 9, 9, 9, 9, 9), AUTOREPLY_EVENT_NONE, 0, 0},
        {"type 10 is no frame", Frame(0, 0, 1, 0, 0, 10), AUTOREPLY_EVENT_NONE, 0, 0},
    };
    for (const Row& row : counts) {
        SCOPED_TRACE(row.name);
        AutoReplyModePrinterStatus s;
        AutoReplyModePrinterInfo i;
        AutoReplyModePrinterPositionAdjustment a;
        AutoReplyModePrinterReceived r;
        AutoReplyModePrinterPrinted p;
        // The time 77 goes only into the record named by the returned event.
        EXPECT_EQ(row.event, AutoReplyHandlerPro::ApplyFrame(row.frame.data(), 77, &s, &i, &a, &r, &p));
        EXPECT_EQ(row.received, r.count);
        EXPECT_EQ(row.printed, p.count);
        EXPECT_EQ(row.event == AUTOREPLY_EVENT_RECEIVED ? 77 : 0, r.time);
        EXPECT_EQ(row.event == AUTOREPLY_EVENT_PRINTED ? 77 : 0, p.time);
        // Count frames leave the status, info and adjustment records untouched.
        EXPECT_EQ(0, s.time + i.time + a.time);
    }
}

TEST(AutoReplyRecords, StatusInfoAndAdjustment)
{
    AutoReplyModePrinterStatus s;
    AutoReplyModePrinterInfo i;
    AutoReplyModePrinterPositionAdjustment a;
    AutoReplyModePrinterReceived r;
    AutoReplyModePrinterPrinted p;

    s.infoStatus = 0x1234500;  // bits above 7 survive a status frame
    EXPECT_EQ(AUTOREPLY_EVENT_STATUS, AutoReplyHandlerPro::ApplyFrame(kStatusFrame.data(), 1, &s, &i, &a, &r, &p));
    EXPECT_EQ(1, s.status);
    EXPECT_EQ(0x1234502, s.infoStatus);
    EXPECT_EQ(0x03, s.errorStatus);
    EXPECT_EQ(2, s.statusWord);
    EXPECT_EQ(1, s.time);

    Bytes ext = Frame(0xAB, 0xCD, 0, 0, 0, 6);
    // The type 6 frame fills the two upper bytes of errorStatus (AB CD) and keeps its low byte 03
    // from the status frame, giving 0xABCD03.
    EXPECT_EQ(AUTOREPLY_EVENT_STATUS, AutoReplyHandlerPro::ApplyFrame(ext.data(), 2, &s, &i, &a, &r, &p));
    EXPECT_EQ(0xABCD03, s.errorStatus);
    EXPECT_EQ(0x1234502, s.infoStatus);
    EXPECT_EQ(2, s.time);

    Bytes word = Frame(0, 0, 0, 0x12, 0x34, 0);
    AutoReplyHandlerPro::ApplyFrame(word.data(), 3, &s, &i, &a, &r, &p);
    EXPECT_EQ(0x1234, s.statusWord);
    // A status frame replaces errorStatus's low byte with its own, here 00, and keeps the AB CD
    // set by the type 6 frame.
    EXPECT_EQ(0xABCD00, s.errorStatus);

    Bytes res = Frame(1, 2, 8, 0xC8, 0xC9, 1);
    // Resolution frames fill the info record but report no event.
    EXPECT_EQ(AUTOREPLY_EVENT_NONE, AutoReplyHandlerPro::ApplyFrame(res.data(), 4, &s, &i, &a, &r, &p));
    EXPECT_EQ(0xC8, i.firstResolution);
    EXPECT_EQ(0xC9, i.secondResolution);
    EXPECT_EQ(8, i.dotsPerMm);
    EXPECT_EQ(4, i.time);

    Bytes adj = Frame(0xFE, 0x05, 0, 0, 0, 4);
    EXPECT_EQ(AUTOREPLY_EVENT_NONE, AutoReplyHandlerPro::ApplyFrame(adj.data(), 5, &s, &i, &a, &r, &p));
    EXPECT_EQ(5, a.firstAdjustment);
    // The second adjustment comes from the first byte, read as signed: FE gives -2.
    EXPECT_EQ(-2, a.secondAdjustment);
    EXPECT_EQ(5, a.time);

    // Bad check: nothing changes.
    Bytes broken = Frame(9, 9, 9, 9, 9, 0);
    broken[7] ^= 1;
    EXPECT_EQ(AUTOREPLY_EVENT_NONE, AutoReplyHandlerPro::ApplyFrame(broken.data(), 6, &s, &i, &a, &r, &p));
    // The time stays at 3, the last status frame that was applied, because the frame with the bad
    // check changed nothing.
    EXPECT_EQ(3, s.time);
    // Missing record: nothing changes.
    EXPECT_EQ(AUTOREPLY_EVENT_NONE, AutoReplyHandlerPro::ApplyFrame(kStatusFrame.data(), 7, nullptr, &i, &a, &r, &p));
    EXPECT_EQ(AUTOREPLY_EVENT_NONE, AutoReplyHandlerPro::ApplyFrame(nullptr, 7, &s, &i, &a, &r, &p));

    // Types 0 to 4 and type 6 update a record; every other type up to 12 does not.
    for (unsigned char t = 0; t <= 12; ++t)
        EXPECT_EQ(t <= 4 || t == 6, AutoReplyHandlerPro::FrameUpdatesRecord(t)) << int(t);
}

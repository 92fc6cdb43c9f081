// Real-time status and print-result queries against the scripted fake printer on
// 127.0.0.1: request bytes, answer decoding, id matching, stop conditions and time-outs.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <thread>

#include "ports/NZUtils.h"
#include "quorvane/HandleGuard.h"
#include "quorvane/cp_pos_query.h"
#include "quorvane/quorvane.h"
#include "support/FakePrinter.h"
#include "support/PrinterAnswers.h"
#include "support/TestUtil.h"

namespace {

using quorvane_test::PrintResultAnswer;
using quorvane_test::PrintResultRequest;

const char *kRTQuery1234 = "10 04 01 10 04 02 10 04 03 10 04 04";
const char *kPrintResultPrefix = "1D 28 48 06 00 30 30";
// Status frame: status word 2, no error.
const char *kStatusFrameOk = "53 01 02 00 00 02 00 52";
// Status frame: error status bits 0-7 = 04.
const char *kStatusFrameError = "53 01 02 04 00 02 00 56";
// An answer that nothing received before held back comes well before the first repeat
// of the request (300 ms).
const int64_t kPromptMs = 200;

// Waits until the connection has taken n bytes: in its receive buffer or held back as
// the possible start of a status frame.
bool WaitForTaken(CP_Handle handle, size_t n)
{
    return quorvane_test::WaitFor(
        [handle, n] {
            HandleGuard h(handle);
            std::lock_guard<std::mutex> lock(h->m_rxMutex);
            return h->m_rxBuffer.Available() + h->m_autoReplyHandler.GetHeldCount() >= n;
        },
        2000);
}

size_t CountOf(const std::string &haystack, const std::string &needle)
{
    size_t n = 0;
    for (size_t at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1))
        ++n;
    return n;
}

class PosQuery : public ::testing::Test {
protected:
    void TearDown() override
    {
        if (handle)
            CP_Port_Close(handle);
        printer.Stop();
    }

    // Starts the fake printer and connects to it.
    void Connect(int autoReply = 0)
    {
        ASSERT_TRUE(printer.Start());
        handle = CP_Port_OpenTcp(nullptr, "127.0.0.1", printer.Port(), 2000, autoReply);
        ASSERT_NE(handle, nullptr);
        printer.ClearReceived();
    }

    FakePrinter printer;
    CP_Handle handle = nullptr;
};

TEST_F(PosQuery, RTStatusPacksTheFourAnswers)
{
    printer.AddRule(FakePrinter::Hex(kRTQuery1234), FakePrinter::Hex("12 16 12 12"));
    Connect();
    EXPECT_EQ(CP_Pos_QueryRTStatus(handle, 2000), 0x12121612);
    EXPECT_EQ(printer.Received(), FakePrinter::Hex(kRTQuery1234));
}

// Bytes the printer sent before the query, of which the application read what it could,
// then the query. Everything that came before is dropped, the bytes held back as the
// possible start of a status frame too, and never delays the answer; a frame they do start
// is still taken, also when its rest comes only once the query has begun (`after`, sent
// 1 ms into the call): its bytes never lead the answer.
TEST_F(PosQuery, RTStatusDropsBytesThatArrivedBefore)
{
    struct Row {
        const char *what;
        const char *before;
        const char *readable; // what CP_Port_Read gives before the query
        int idleMs;           // between the bytes' arrival and the query
        const char *after;
        const char *answer;
        unsigned int timeout;
        int expected;
        bool frame; // a status frame (info status 02) taken
    } rows[] = {
        {"plain bytes", "01 02 03 04 05", "01 02 03 04 05", 0, "", "16 12 12 12", 2000, 0x12121216, false},
        {"held back from 53: POS LF well before", "50 4F 53 0A", "50 4F", 100, "", "16 12 12 12", 200,
         0x12121216, false},
        {"held back from 53: POS LF just before", "50 4F 53 0A", "50 4F", 0, "", "16 12 12 12", 200, 0x12121216,
         false},
        {"held back: 53 and six more", "53 31 32 33 34 35 36", "", 0, "", "16 12 12 12", 2000, 0x12121216, false},
        {"a status frame cut by the query", "53 01 02", "", 0, "00 00 02 00 52", "16 12 12 12", 200, 0x12121216,
         true},
    };
    ASSERT_TRUE(printer.Start());
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        printer.ClearRules();
        printer.AddRule(FakePrinter::Hex(kRTQuery1234), FakePrinter::Hex(r.answer));
        handle = CP_Port_OpenTcp(nullptr, "127.0.0.1", printer.Port(), 2000, 0);
        ASSERT_NE(handle, nullptr);
        ASSERT_TRUE(printer.WaitForLive(1, 2000)); // Send reaches only connections accepted by then
        const std::string before = FakePrinter::Hex(r.before);
        printer.Send(before);
        ASSERT_TRUE(WaitForTaken(handle, before.size()));
        unsigned char buf[16];
        const int n = CP_Port_Read(handle, buf, sizeof(buf), 0);
        EXPECT_EQ(std::string(reinterpret_cast<const char *>(buf), n > 0 ? n : 0), FakePrinter::Hex(r.readable));
        NZUtils_SleepMs(r.idleMs);
        std::thread rest([this, &r] {
            if (*r.after) {
                NZUtils_SleepMs(1);
                printer.Send(FakePrinter::Hex(r.after));
            }
        });
        const int64_t start = NZUtils_MonotonicMs();
        EXPECT_EQ(CP_Pos_QueryRTStatus(handle, r.timeout), r.expected);
        const int64_t took = NZUtils_MonotonicMs() - start;
        rest.join();
        EXPECT_LT(took, kPromptMs);
        long long info = 0, stamp = 0;
        ASSERT_TRUE(CP_Printer_GetPrinterStatusInfo(handle, nullptr, &info, &stamp));
        EXPECT_EQ(stamp != 0 && info == 2, r.frame);
        CP_Port_Close(handle);
        handle = nullptr;
        ASSERT_TRUE(printer.WaitForLive(0, 2000));
    }
}

TEST_F(PosQuery, RTStatusSilenceResendsEvery300MsThenFails)
{
    printer.SetSilent(true);
    Connect();
    const int64_t start = NZUtils_MonotonicMs();
    EXPECT_EQ(CP_Pos_QueryRTStatus(handle, 750), 0);
    const int64_t took = NZUtils_MonotonicMs() - start;
    EXPECT_GE(took, 750);
    EXPECT_LT(took, 1500);
    // Sent at 0, 300 and 600 ms.
    ASSERT_TRUE(printer.WaitForReceivedCount(36, 1000));
    EXPECT_EQ(CountOf(printer.Received(), FakePrinter::Hex(kRTQuery1234)), 3u);
}

TEST_F(PosQuery, RTStatusOneRequestSkipsNonStatusBytes)
{
    // 0x41 and 0x13 are not status bytes; 0x16 is.
    printer.AddRule(FakePrinter::Hex("10 04 02"), FakePrinter::Hex("41 13 16"));
    Connect();
    EXPECT_EQ(Pos_QueryRTStatus(handle, 2, 2000), 0x16);
    EXPECT_EQ(printer.Received(), FakePrinter::Hex("10 04 02"));
}

TEST_F(PosQuery, RTStatusZeroTimeoutFailsWithoutSending)
{
    Connect();
    EXPECT_EQ(CP_Pos_QueryRTStatus(handle, 0), 0);
    EXPECT_EQ(Pos_QueryRTStatus(handle, 1, 0), 0);
    NZUtils_SleepMs(50);
    EXPECT_EQ(printer.ReceivedCount(), 0u);
}

TEST_F(PosQuery, PrintResultIdsCycleZeroToNine)
{
    printer.AddRule(FakePrinter::Hex("10 04 01"), FakePrinter::Hex("12"));
    for (uint32_t id = 0; id < 10; ++id)
        printer.AddRule(PrintResultRequest(id), PrintResultAnswer(id));
    Connect();
    for (int call = 0; call < 11; ++call)
        EXPECT_EQ(CP_Pos_QueryPrintResult(handle, 2000), 1) << "call " << call;
    const std::string got = printer.Received();
    EXPECT_EQ(got.substr(0, 14), FakePrinter::Hex("10 04 01 1D 28 48 06 00 30 30 00 00 00 00"));
    EXPECT_EQ(CountOf(got, PrintResultRequest(0)), 2u);
    EXPECT_EQ(CountOf(got, PrintResultRequest(9)), 1u);
}

// One print-result wait, with auto-reply or without, against a printer that replies to
// every print-result request with `reply`. Only an answer with the id sent (taken modulo
// 10, compared in all four bytes) confirms; answers with another id, such as the late
// answer to an earlier query that timed out, are skipped and the wait goes on, so a
// printer that sends only those gives false once the time-out has passed. The stale
// answer's last byte 1A would read as a stop status were it not consumed with the answer.
struct AnswerRow {
    const char *what;
    int autoReply;
    unsigned int id;
    std::string reply;
    bool expected;
    std::string before; // sent by the printer before the query (after its open)
    int idleMs = 0;     // between their arrival and the query
};

TEST_F(PosQuery, PrintResultTakesOnlyItsOwnAnswer)
{
    const unsigned int kTimeout = 100;
    const AnswerRow rows[] = {
        {"same id", 0, 3, PrintResultAnswer(3), true, ""},
        {"id modulo 10", 0, 13, PrintResultAnswer(3), true, ""},
        {"another id", 0, 4, PrintResultAnswer(3), false, ""},
        {"another id in a high byte", 0, 0, PrintResultAnswer(0x100), false, ""},
        {"a stale answer before its own", 0, 0, PrintResultAnswer(9, 0x1A) + PrintResultAnswer(0), true, ""},
        {"same id", 1, 3, PrintResultAnswer(3), true, ""},
        {"another id", 1, 4, PrintResultAnswer(3), false, ""},
        {"a stale answer before its own", 1, 0, PrintResultAnswer(9) + PrintResultAnswer(0), true, ""},
        {"an answer cut after its 37", 0, 2, std::string(1, '\x37'), false, ""},
        {"an answer cut after its 37", 1, 2, std::string(1, '\x37'), false, ""},
        {"two stale answers before its own", 1, 5,
         PrintResultAnswer(4) + PrintResultAnswer(0x05000000) + PrintResultAnswer(5), true, ""},
        // A late answer for id 3 held back behind a 53 when the request goes: the byte that
        // comes after the request must not release it as the answer.
        {"a stale answer held back before the request", 1, 3, FakePrinter::Hex("41"), false,
         FakePrinter::Hex("53 37 22 03 00 00 00")},
        // A stray 53 held back before the status check: its answer 12 must come at once.
        {"a stray 53 well before", 0, 3, PrintResultAnswer(3), true, FakePrinter::Hex("53"), 100},
        {"a stray 53 just before", 0, 3, PrintResultAnswer(3), true, FakePrinter::Hex("53"), 0},
    };
    ASSERT_TRUE(printer.Start());
    for (const AnswerRow &r : rows) {
        SCOPED_TRACE(std::string(r.what) + (r.autoReply ? ", auto-reply" : ", status polling"));
        printer.ClearRules();
        printer.AddRule(FakePrinter::Hex("10 04 01"), FakePrinter::Hex("12"));
        printer.AddRule(FakePrinter::Hex("1D 61 FF"), FakePrinter::Hex(kStatusFrameOk));
        printer.AddRule(FakePrinter::Hex(kPrintResultPrefix), r.reply);
        handle = CP_Port_OpenTcp(nullptr, "127.0.0.1", printer.Port(), 2000, r.autoReply);
        ASSERT_NE(handle, nullptr);
        if (!r.before.empty()) {
            ASSERT_TRUE(printer.WaitForLive(1, 2000));
            printer.Send(r.before);
            ASSERT_TRUE(WaitForTaken(handle, r.before.size()));
            NZUtils_SleepMs(r.idleMs);
        }
        const int64_t start = NZUtils_MonotonicMs();
        EXPECT_EQ(r.autoReply ? Pos_QueryPrintResult_WithAutoReplyStatus(handle, r.id, kTimeout)
                              : Pos_QueryPrintResult_WithQueryRTStatus(handle, r.id, kTimeout),
                  r.expected);
        const int64_t took = NZUtils_MonotonicMs() - start;
        if (r.expected) {
            EXPECT_LT(took, kPromptMs);
        } else {
            EXPECT_GE(took, static_cast<int64_t>(kTimeout));
        }
        CP_Port_Close(handle);
        handle = nullptr;
    }
}

TEST_F(PosQuery, PrintResultSkipsOtherBytesWhileWaiting)
{
    printer.AddRule(FakePrinter::Hex("10 04 01"), FakePrinter::Hex("12"));
    // Noise, a status byte without the stop bit, then the answer.
    printer.AddRule(FakePrinter::Hex(kPrintResultPrefix), FakePrinter::Hex("41 42 12 37 22 00 00 00 00 00"));
    Connect();
    EXPECT_TRUE(Pos_QueryPrintResult_WithQueryRTStatus(handle, 0, 2000));
}

TEST_F(PosQuery, PrintResultMalformedAnswerFails)
{
    printer.AddRule(FakePrinter::Hex("10 04 01"), FakePrinter::Hex("12"));
    printer.AddRule(FakePrinter::Hex(kPrintResultPrefix), FakePrinter::Hex("37 23 00 00 00 00 00"));
    Connect();
    EXPECT_FALSE(Pos_QueryPrintResult_WithQueryRTStatus(handle, 0, 2000));
}

TEST_F(PosQuery, PrintResultStopStatusBeforeRequestSendsNoRequest)
{
    printer.AddRule(FakePrinter::Hex("10 04 01"), FakePrinter::Hex("1A"));
    Connect();
    EXPECT_EQ(CP_Pos_QueryPrintResult(handle, 2000), 0);
    NZUtils_SleepMs(50);
    EXPECT_EQ(printer.Received(), FakePrinter::Hex("10 04 01"));
}

TEST_F(PosQuery, PrintResultStopStatusWhileWaitingEndsTheWait)
{
    // The first status poll says all is well, the one 300 ms into the wait says stopped.
    printer.AddRule(FakePrinter::Hex("10 04 01"), FakePrinter::Hex("12"));
    printer.AddRule(FakePrinter::Hex("1D 28 48 06 00 30 30 00 00 00 00 10 04 01"), FakePrinter::Hex("1A"));
    Connect();
    const int64_t start = NZUtils_MonotonicMs();
    EXPECT_EQ(CP_Pos_QueryPrintResult(handle, 3000), 0);
    EXPECT_LT(NZUtils_MonotonicMs() - start, 2000);
}

TEST_F(PosQuery, PrintResultSilenceFailsWithinTwiceTheTimeout)
{
    // Status answers, the print result never comes: status wait plus result wait.
    printer.AddRule(FakePrinter::Hex("10 04 01"), FakePrinter::Hex("12"));
    Connect();
    const int64_t start = NZUtils_MonotonicMs();
    EXPECT_EQ(CP_Pos_QueryPrintResult(handle, 400), 0);
    const int64_t took = NZUtils_MonotonicMs() - start;
    EXPECT_GE(took, 400);
    EXPECT_LT(took, 2 * 400 + 500);
}

TEST_F(PosQuery, PrintResultSilentPrinterFails)
{
    printer.SetSilent(true);
    Connect();
    const int64_t start = NZUtils_MonotonicMs();
    EXPECT_EQ(CP_Pos_QueryPrintResult(handle, 400), 0);
    EXPECT_LT(NZUtils_MonotonicMs() - start, 2 * 400 + 500);
}

TEST_F(PosQuery, AutoReplyPrintResultConfirmed)
{
    printer.AddRule(FakePrinter::Hex("1D 61 FF"), FakePrinter::Hex(kStatusFrameOk));
    printer.AddRule(PrintResultRequest(0), FakePrinter::Hex("37 22 00 00 00 00 00"));
    Connect(1);
    EXPECT_EQ(CP_Pos_QueryPrintResult(handle, 2000), 1);
    // No status polling in auto-reply mode: only the request went out.
    EXPECT_EQ(printer.Received(), PrintResultRequest(0));
}

TEST_F(PosQuery, AutoReplyErrorStatusEndsTheWait)
{
    printer.AddRule(FakePrinter::Hex("1D 61 FF"), FakePrinter::Hex(kStatusFrameOk));
    // The error frame comes before an answer that would match.
    printer.AddRule(FakePrinter::Hex(kPrintResultPrefix),
                    FakePrinter::Hex(std::string(kStatusFrameError).append(" 37 22 00 00 00 00 00").c_str()));
    Connect(1);
    EXPECT_EQ(CP_Pos_QueryPrintResult(handle, 2000), 0);
}

TEST_F(PosQuery, AutoReplySilenceTimesOut)
{
    printer.AddRule(FakePrinter::Hex("1D 61 FF"), FakePrinter::Hex(kStatusFrameOk));
    Connect(1);
    const int64_t start = NZUtils_MonotonicMs();
    EXPECT_FALSE(Pos_QueryPrintResult_WithAutoReplyStatus(handle, 0, 300));
    const int64_t took = NZUtils_MonotonicMs() - start;
    EXPECT_GE(took, 300);
    EXPECT_LT(took, 1000);
}

TEST_F(PosQuery, ClosedOrUnknownHandleFailsAtOnce)
{
    Connect();
    CP_Handle gone = handle;
    CP_Port_Close(handle);
    handle = nullptr;
    int local = 0;
    for (CP_Handle h : {static_cast<CP_Handle>(nullptr), gone, static_cast<CP_Handle>(&local)}) {
        const int64_t start = NZUtils_MonotonicMs();
        EXPECT_EQ(CP_Pos_QueryRTStatus(h, 1000), 0);
        EXPECT_EQ(CP_Pos_QueryPrintResult(h, 1000), 0);
        EXPECT_EQ(Pos_QueryRTStatus(h, 1, 1000), 0);
        EXPECT_FALSE(Pos_QueryPrintResult_WithAutoReplyStatus(h, 0, 1000));
        EXPECT_FALSE(Pos_QueryPrintResult_WithQueryRTStatus(h, 0, 1000));
        EXPECT_LT(NZUtils_MonotonicMs() - start, 500); // a wait would take 1 s per call
    }
}

TEST_F(PosQuery, PeerCloseEndsTheWait)
{
    printer.SetSilent(true);
    Connect();
    // The printer hangs up 200 ms into a long wait.
    std::thread closer([this] {
        NZUtils_SleepMs(200);
        printer.CloseAll();
    });
    const int64_t start = NZUtils_MonotonicMs();
    EXPECT_EQ(CP_Pos_QueryRTStatus(handle, 5000), 0);
    closer.join();
    EXPECT_LT(NZUtils_MonotonicMs() - start, 3000);
}

} // namespace

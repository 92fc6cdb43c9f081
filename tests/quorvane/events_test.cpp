// Callback registration: refusal of duplicates and nulls, order of calls, removal; the
// order of one connection's events (PortClosed last) whatever closes it.
#include <gtest/gtest.h>

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ports/NZUtils.h"
#include "quorvane/HandleGuard.h"
#include "quorvane/IOHandle.h"
#include "quorvane/cp_events.h"
#include "quorvane/quorvane.h"
#include "support/DeviceFixtures.h"
#include "support/FakePrinter.h"
#include "support/TestUtil.h"
#include "support/Watchdog.h"

using quorvane_test::WaitFor;
using quorvane_test::Watchdog;

namespace {

std::vector<std::string> g_calls;

void ClosedA(void *, void *user) { g_calls.push_back(std::string("A:") + static_cast<const char *>(user)); }
void ClosedB(void *, void *user) { g_calls.push_back(std::string("B:") + static_cast<const char *>(user)); }

TEST(Events, DuplicateIsRefusedAndFirstUserPointerStays)
{
    g_calls.clear();
    EXPECT_EQ(CP_Port_AddOnPortClosedEvent(ClosedA, (void *)"one"), 1);
    EXPECT_EQ(CP_Port_AddOnPortClosedEvent(ClosedA, (void *)"two"), 0);
    CallPortClosedEventForStructList(nullptr);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"A:one"}));
    EXPECT_EQ(CP_Port_RemoveOnPortClosedEvent(ClosedA), 1);
    EXPECT_EQ(CP_Port_RemoveOnPortClosedEvent(ClosedA), 0);
}

TEST(Events, CallbacksRunInOrderAdded)
{
    g_calls.clear();
    ASSERT_EQ(CP_Port_AddOnPortClosedEvent(ClosedB, (void *)"b"), 1);
    ASSERT_EQ(CP_Port_AddOnPortClosedEvent(ClosedA, (void *)"a"), 1);
    CallPortClosedEventForStructList(nullptr);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"B:b", "A:a"}));
    EXPECT_EQ(CP_Port_RemoveOnPortClosedEvent(ClosedB), 1);
    g_calls.clear();
    CallPortClosedEventForStructList(nullptr);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"A:a"}));
    EXPECT_EQ(CP_Port_RemoveOnPortClosedEvent(ClosedA), 1);
    g_calls.clear();
    CallPortClosedEventForStructList(nullptr); // empty list: no effect
    EXPECT_TRUE(g_calls.empty());
}

// Every kind's add/remove pair, with a null callback and an unregistered removal.
void Opened(void *, const char *, void *) {}
void Failed(void *, const char *, void *) {}
void Written(void *, const unsigned char *, unsigned int, void *) {}
void Received(void *, const unsigned char *, unsigned int, void *) {}
void Status(void *, long long, long long, void *) {}
void RxCount(void *, unsigned int, void *) {}
void Printed(void *, unsigned int, void *) {}

struct KindRow {
    const char *kind;
    int (*addNull)();
    int (*add)();
    int (*remove)();
};

const KindRow kKinds[] = {
    {"PortOpened", [] { return CP_Port_AddOnPortOpenedEvent(nullptr, nullptr); },
     [] { return CP_Port_AddOnPortOpenedEvent(Opened, nullptr); }, [] { return CP_Port_RemoveOnPortOpenedEvent(Opened); }},
    {"PortOpenFailed", [] { return CP_Port_AddOnPortOpenFailedEvent(nullptr, nullptr); },
     [] { return CP_Port_AddOnPortOpenFailedEvent(Failed, nullptr); },
     [] { return CP_Port_RemoveOnPortOpenFailedEvent(Failed); }},
    {"PortClosed", [] { return CP_Port_AddOnPortClosedEvent(nullptr, nullptr); },
     [] { return CP_Port_AddOnPortClosedEvent(ClosedA, nullptr); }, [] { return CP_Port_RemoveOnPortClosedEvent(ClosedA); }},
    {"PortWritten", [] { return CP_Port_AddOnPortWrittenEvent(nullptr, nullptr); },
     [] { return CP_Port_AddOnPortWrittenEvent(Written, nullptr); }, [] { return CP_Port_RemoveOnPortWrittenEvent(Written); }},
    {"PortReceived", [] { return CP_Port_AddOnPortReceivedEvent(nullptr, nullptr); },
     [] { return CP_Port_AddOnPortReceivedEvent(Received, nullptr); },
     [] { return CP_Port_RemoveOnPortReceivedEvent(Received); }},
    {"PrinterStatus", [] { return CP_Printer_AddOnPrinterStatusEvent(nullptr, nullptr); },
     [] { return CP_Printer_AddOnPrinterStatusEvent(Status, nullptr); },
     [] { return CP_Printer_RemoveOnPrinterStatusEvent(Status); }},
    {"PrinterReceived", [] { return CP_Printer_AddOnPrinterReceivedEvent(nullptr, nullptr); },
     [] { return CP_Printer_AddOnPrinterReceivedEvent(RxCount, nullptr); },
     [] { return CP_Printer_RemoveOnPrinterReceivedEvent(RxCount); }},
    {"PrinterPrinted", [] { return CP_Printer_AddOnPrinterPrintedEvent(nullptr, nullptr); },
     [] { return CP_Printer_AddOnPrinterPrintedEvent(Printed, nullptr); },
     [] { return CP_Printer_RemoveOnPrinterPrintedEvent(Printed); }},
};

TEST(Events, EveryKindAddRemoveTable)
{
    for (const KindRow &row : kKinds) {
        SCOPED_TRACE(row.kind);
        EXPECT_EQ(row.addNull(), 0);
        EXPECT_EQ(row.remove(), 0);
        EXPECT_EQ(row.add(), 1);
        EXPECT_EQ(row.add(), 0);
        EXPECT_EQ(row.remove(), 1);
        EXPECT_EQ(row.remove(), 0);
    }
}

// ---- Callbacks that call back --------------------------------------------------------

// Callbacks that change the list while it is being walked. The walk calls the callbacks
// registered when the event came, in order; a removal takes effect at once.
void Adder(void *, void *);
void Late(void *, void *) { g_calls.push_back("late"); }
void SelfRemover(void *, void *)
{
    g_calls.push_back(std::string("self:") + std::to_string(CP_Port_RemoveOnPortClosedEvent(SelfRemover)));
}
void Adder(void *, void *) { g_calls.push_back(std::string("add:") + std::to_string(CP_Port_AddOnPortClosedEvent(Late, nullptr))); }
void RemovesNext(void *, void *) { g_calls.push_back(std::string("rm:") + std::to_string(CP_Port_RemoveOnPortClosedEvent(ClosedB))); }

TEST(EventsReentry, CallbacksChangingTheirOwnListTable)
{
    typedef void (*Fn)(void *, void *);
    struct Row {
        const char *what;
        std::vector<Fn> registered;
        std::vector<std::string> first, second;
    } rows[] = {
        {"a callback removes itself", {SelfRemover, ClosedA}, {"self:1", "A:x"}, {"A:x"}},
        {"a callback adds one: it runs from the next event on, last",
         {Adder, ClosedA},
         {"add:1", "A:x"},
         {"add:0", "A:x", "late"}},
        {"a callback removes one further on: it is not called", {RemovesNext, ClosedB}, {"rm:1"}, {"rm:0"}},
    };
    Watchdog dog;
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        for (Fn f : r.registered)
            ASSERT_EQ(1, CP_Port_AddOnPortClosedEvent(f, (void *)"x"));
        for (const std::vector<std::string> *expected : {&r.first, &r.second}) {
            g_calls.clear();
            Watchdog::Scope call(dog, r.what, 5000);
            CallPortClosedEventForStructList(nullptr);
            EXPECT_EQ(*expected, g_calls);
        }
        for (Fn f : {SelfRemover, ClosedA, ClosedB, Adder, Late, RemovesNext})
            CP_Port_RemoveOnPortClosedEvent(f);
    }
}

// Callbacks of one kind on two threads run at the same time (each waits for the other).
std::atomic<int> g_inside{0};
void MeetsTheOther(void *, const unsigned char *, unsigned int, void *user)
{
    ++g_inside;
    if (WaitFor([] { return g_inside.load() >= 2; }, 3000))
        ++*static_cast<std::atomic<int> *>(user);
}

TEST(EventsReentry, OneKindRunsOnSeveralThreadsAtOnce)
{
    g_inside = 0;
    std::atomic<int> met{0};
    ASSERT_EQ(1, CP_Port_AddOnPortReceivedEvent(MeetsTheOther, &met));
    std::thread other([] { CallPortReceivedEventForStructList(nullptr, nullptr, 0); });
    CallPortReceivedEventForStructList(nullptr, nullptr, 0);
    other.join();
    EXPECT_EQ(2, met.load()); // each saw the other inside
    EXPECT_EQ(1, CP_Port_RemoveOnPortReceivedEvent(MeetsTheOther));
}

// A removal outside any callback returns only once the calls of that callback running
// elsewhere have ended, so the caller may free the user data right after it.
std::atomic<int> g_running{0};
std::atomic<bool> g_release{false};
void Blocks(void *, unsigned int, void *user)
{
    ++g_running;
    WaitFor([] { return g_release.load(); }, 5000);
    ++*static_cast<int *>(user);
    --g_running;
}

TEST(EventsReentry, RemovalWaitsForRunningCallsAndNoneStartsAfter)
{
    Watchdog dog;
    g_running = 0;
    g_release = false;
    int *user = new int(0);
    ASSERT_EQ(1, CP_Printer_AddOnPrinterPrintedEvent(Blocks, user));
    std::thread event([] { CallPrinterPrintedEventForStructList(nullptr, 1); });
    ASSERT_TRUE(WaitFor([] { return g_running.load() == 1; }, 3000));
    std::atomic<bool> removed{false};
    std::thread remover([&] {
        Watchdog::Scope call(dog, "removal of a running callback", 8000);
        EXPECT_EQ(1, CP_Printer_RemoveOnPrinterPrintedEvent(Blocks));
        removed = true;
    });
    EXPECT_FALSE(WaitFor([&] { return removed.load(); }, 200)); // still running
    g_release = true;
    remover.join();
    EXPECT_EQ(0, g_running.load());
    EXPECT_EQ(1, *user);
    delete user; // no call may touch it any more
    CallPrinterPrintedEventForStructList(nullptr, 2);
    event.join();
    EXPECT_EQ(0, g_running.load());
}

// ---- PortClosed is a connection's last event ------------------------------------------

// What one connection's callbacks did: PortOpened begun and returned, PortClosed begun,
// the PortWritten callbacks running, and every callback that began after PortClosed had
// begun or that PortClosed found still running.
struct ConnLog {
    int openedBegun = 0, openedDone = 0, closed = 0, writtenRunning = 0;
    int late = 0;     // callbacks begun once PortClosed had begun
    int overtook = 0; // PortClosed began while PortOpened or PortWritten had not returned
    int held = 0;       // the first callback of the event held until the close (Hold rows)
    int afterClose = 0; // the event's second callback began once the close had begun
    bool closeReturned = false;
};

// Two callbacks of one kind; the first, on its first call for the connection, holds until
// the test thread's close has returned (PortWritten, on the writing thread) or has begun
// (PortReceived: the close waits for the read thread, so it cannot return first). Or one
// PrinterStatus callback for a chunk of two status frames, holding in the first frame's
// call until the close has begun.
enum class Hold { None, WrittenUntilCloseReturned, ReceivedUntilCloseBegun, StatusUntilCloseBegun };

// Whether the connection's close has begun: its value resolves to nothing any more.
bool CloseBegun(CP_Handle h)
{
    HandleGuard g(h);
    return !g;
}

struct OrderRow {
    const char *name;
    int rounds;
    // Opens one connection; null when the open failed (the round is skipped).
    std::function<CP_Handle()> open;
    // Another thread writes the connection in a loop while the test thread closes it.
    bool writeWhileClosing;
    // Inside PortOpened: close the connection there, and sleep this long each third round.
    bool closeInOpened;
    int openedSleepMs;
    int writtenSleepMaxMs; // PortWritten sleeps 0..this long
    // The close is made by a PortReceived callback on another connection's read thread.
    bool closeFromOtherReadThread = false;
    Hold hold = Hold::None;
};

class EventOrder {
public:
    explicit EventOrder(const OrderRow &row) : m_row(row)
    {
        s_log = this;
        CP_Port_AddOnPortOpenedEvent(Opened, nullptr);
        CP_Port_AddOnPortClosedEvent(Closed, nullptr);
        CP_Port_AddOnPortWrittenEvent(Written, nullptr);
        CP_Port_AddOnPortReceivedEvent(Received, nullptr);
        if (row.hold == Hold::WrittenUntilCloseReturned)
            CP_Port_AddOnPortWrittenEvent(SecondWritten, nullptr);
        if (row.hold == Hold::ReceivedUntilCloseBegun)
            CP_Port_AddOnPortReceivedEvent(SecondReceived, nullptr);
        if (row.hold == Hold::StatusUntilCloseBegun)
            CP_Printer_AddOnPrinterStatusEvent(Status, nullptr);
    }
    ~EventOrder()
    {
        CP_Port_RemoveOnPortOpenedEvent(Opened);
        CP_Port_RemoveOnPortClosedEvent(Closed);
        CP_Port_RemoveOnPortWrittenEvent(Written);
        CP_Port_RemoveOnPortReceivedEvent(Received);
        CP_Port_RemoveOnPortWrittenEvent(SecondWritten);
        CP_Port_RemoveOnPortReceivedEvent(SecondReceived);
        CP_Printer_RemoveOnPrinterStatusEvent(Status);
        s_log = nullptr;
    }
    ConnLog Of(CP_Handle h)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_conns[h];
    }
    int closeResultInOpened = 1;
    // Has the next PortReceived callback of `closer` close `target`; true once it did.
    bool CloseFromReadThreadOf(CP_Handle closer, CP_Handle target, FakePrinter &talker)
    {
        const int before = m_closesFromReadThread.load();
        m_closer = closer;
        m_closeTarget = target;
        talker.Send("x");
        return WaitFor([&] { return m_closesFromReadThread.load() == before + 1; }, 10000);
    }
    int closeResultFromReadThread = 1;
    void MarkCloseReturned(CP_Handle h)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_conns[h].closeReturned = true;
    }

private:
    static void Opened(CP_Handle h, const char *, void *)
    {
        EventOrder *self = s_log;
        const int round = self->Begin(h, [](ConnLog &c) { ++c.openedBegun; });
        if (self->m_row.closeInOpened && CP_Port_Close(h) != 1)
            self->closeResultInOpened = 0;
        if (round % 3 == 0)
            usleep(self->m_row.openedSleepMs * 1000);
        std::lock_guard<std::mutex> lock(self->m_mutex);
        ++self->m_conns[h].openedDone;
    }
    static void Closed(CP_Handle h, void *)
    {
        EventOrder *self = s_log;
        std::lock_guard<std::mutex> lock(self->m_mutex);
        ConnLog &c = self->m_conns[h];
        if (c.openedDone != c.openedBegun || c.openedBegun != 1 || c.writtenRunning != 0)
            ++c.overtook;
        ++c.closed;
    }
    static void Written(CP_Handle h, const unsigned char *, unsigned int, void *)
    {
        EventOrder *self = s_log;
        const int n = self->Begin(h, [](ConnLog &c) { ++c.writtenRunning; });
        if (self->m_row.hold == Hold::WrittenUntilCloseReturned)
            self->HoldFirst(h, [self, h] { return self->Of(h).closeReturned; });
        if (self->m_row.writtenSleepMaxMs > 0)
            usleep(n % (self->m_row.writtenSleepMaxMs + 1) * 1000);
        std::lock_guard<std::mutex> lock(self->m_mutex);
        --self->m_conns[h].writtenRunning;
    }
    static void Received(CP_Handle h, const unsigned char *, unsigned int, void *)
    {
        EventOrder *self = s_log;
        self->Begin(h, [](ConnLog &) {});
        if (self->m_row.hold == Hold::ReceivedUntilCloseBegun)
            self->HoldFirst(h, [h] { return CloseBegun(h); });
        if (h != self->m_closer.load())
            return;
        if (CP_Handle target = self->m_closeTarget.exchange(nullptr)) {
            if (CP_Port_Close(target) != 1)
                self->closeResultFromReadThread = 0;
            ++self->m_closesFromReadThread;
        }
    }
    static void SecondWritten(CP_Handle h, const unsigned char *, unsigned int, void *) { s_log->Second(h); }
    static void SecondReceived(CP_Handle h, const unsigned char *, unsigned int, void *) { s_log->Second(h); }
    // The second frame's call counts as a second callback.
    static void Status(CP_Handle h, long long, long long, void *)
    {
        s_log->Second(h);
        s_log->HoldFirst(h, [h] { return CloseBegun(h); });
    }
    void Second(CP_Handle h)
    {
        const bool afterClose = CloseBegun(h);
        Begin(h, [afterClose](ConnLog &c) { c.afterClose += afterClose; });
    }
    // On the connection's first call: holds until `until` (bounded), looking without a
    // pause, so the event's next callback comes as soon as the close can be seen.
    template <typename F>
    void HoldFirst(CP_Handle h, F until)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_conns[h].held++)
                return;
        }
        const NZMsTimer timer(10000);
        while (!until() && !timer.IsUp()) {
        }
    }
    // Counts a callback's start; returns a running number for varying the sleeps.
    template <typename F>
    int Begin(CP_Handle h, F f)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ConnLog &c = m_conns[h];
        if (c.closed)
            ++c.late;
        f(c);
        return ++m_calls;
    }

    static EventOrder *s_log;
    const OrderRow &m_row;
    std::mutex m_mutex;
    std::map<CP_Handle, ConnLog> m_conns;
    int m_calls = 0;
    std::atomic<CP_Handle> m_closer{nullptr}, m_closeTarget{nullptr};
    std::atomic<int> m_closesFromReadThread{0};
};
EventOrder *EventOrder::s_log = nullptr;

// Writes the connection in a loop on another thread until it is closed under it.
void WriteUntilClosed(CP_Handle h, std::thread &writer)
{
    writer = std::thread([h] {
        const unsigned char bytes[64] = {0x1B, 0x40};
        while (CP_Port_Write(h, bytes, sizeof(bytes), 1000) > 0) {
        }
    });
    usleep(500);
}

TEST(EventOrder, PortClosedIsTheLastEventTable)
{
    Watchdog dog;
    quorvane_test::TempDir dir;
    ASSERT_TRUE(dir.WriteFile("out.bin", ""));
    const std::string path = dir.Sub("out.bin");
    FakePrinter sink, refusing, talker, greeter, reporter;
    refusing.SetRefuse(true);
    greeter.SetGreeting("hello");
    reporter.SetGreeting(FakePrinter::Hex("53 01 02 03 00 02 00 51 53 01 02 03 00 02 00 51"));
    ASSERT_TRUE(sink.Start());
    ASSERT_TRUE(refusing.Start());
    ASSERT_TRUE(talker.Start());
    ASSERT_TRUE(greeter.Start());
    ASSERT_TRUE(reporter.Start());
    const auto file = [&path] { return CP_Port_OpenFile(path.c_str()); };
    const auto tcp = [&sink] { return CP_Port_OpenTcp(nullptr, "127.0.0.1", sink.Port(), 3000, 0); };
#ifdef QUORVANE_TEST_SANITIZED
    const int scale = 4;
#else
    const int scale = 1;
#endif
    const OrderRow rows[] = {
        {"file port closed at once", 120 / scale, file, false, false, 1, 0},
        {"closed inside its PortOpened", 20 / scale, file, false, true, 2, 0},
        {"printer resets at accept (device loss)", 20 / scale,
         [&refusing] { return CP_Port_OpenTcp(nullptr, "127.0.0.1", refusing.Port(), 3000, 0); }, false, false, 2,
         0},
        {"file writes racing the close", 200 / scale, file, true, false, 0, 0},
        {"TCP writes racing the close", 40 / scale, tcp, true, false, 0, 3},
        {"closed from another connection's read thread", 40 / scale, file, false, false, 2, 0, true},
        {"second PortWritten callback after the close returned", 20 / scale, file, true, false, 0, 0, false,
         Hold::WrittenUntilCloseReturned},
        {"second PortReceived callback after the close began", 300 / scale,
         [&greeter] { return CP_Port_OpenTcp(nullptr, "127.0.0.1", greeter.Port(), 3000, 0); }, false, false, 0, 0,
         false, Hold::ReceivedUntilCloseBegun},
        {"second status frame of a chunk after the close began", 10 / scale,
         [&reporter] { return CP_Port_OpenTcp(nullptr, "127.0.0.1", reporter.Port(), 3000, 0); }, false, false, 0, 0,
         false, Hold::StatusUntilCloseBegun},
    };
    for (const OrderRow &row : rows) {
        SCOPED_TRACE(row.name);
        Watchdog::Scope scope(dog, row.name, 60000);
        EventOrder order(row);
        std::vector<CP_Handle> opened;
        CP_Handle closer = nullptr;
        if (row.closeFromOtherReadThread) {
            closer = CP_Port_OpenTcp(nullptr, "127.0.0.1", talker.Port(), 3000, 0);
            ASSERT_NE(nullptr, closer);
            ASSERT_TRUE(talker.WaitForLive(1, 5000));
        }
        // An open the device loss beats fails (often on a loaded machine): try again, up to
        // ten times the rounds, until the rounds have opened.
        for (int round = 0, tries = 0; round < row.rounds && tries < 10 * row.rounds; ++tries) {
            CP_Handle h = row.open();
            if (!h)
                continue;
            ++round;
            opened.push_back(h);
            std::thread writer;
            if (row.writeWhileClosing)
                WriteUntilClosed(h, writer);
            if (row.hold != Hold::None) {
                ASSERT_TRUE(WaitFor([&] { return order.Of(h).held == 1; }, 10000));
                EXPECT_EQ(1, CP_Port_Close(h));
                order.MarkCloseReturned(h);
            } else if (row.closeFromOtherReadThread) {
                ASSERT_TRUE(order.CloseFromReadThreadOf(closer, h, talker));
            } else if (!row.closeInOpened) {
                CP_Port_Close(h); // 0 when the device loss closed it first
            }
            if (writer.joinable())
                writer.join();
            ASSERT_TRUE(WaitFor([&] { return order.Of(h).closed == 1 && order.Of(h).openedDone == 1; }, 5000));
            const ConnLog c = order.Of(h);
            EXPECT_EQ(0, c.overtook) << "round " << round;
            EXPECT_EQ(0, c.late) << "round " << round;
            EXPECT_EQ(0, c.afterClose) << "round " << round;
            if (row.hold != Hold::None) {
                EXPECT_EQ(1, c.held) << "round " << round;
            }
        }
        EXPECT_FALSE(opened.empty());
        EXPECT_EQ(1, order.closeResultInOpened);
        EXPECT_EQ(1, order.closeResultFromReadThread);
        if (closer) {
            EXPECT_EQ(1, CP_Port_Close(closer));
            EXPECT_TRUE(WaitFor([&] { return !ptrs.Contains(closer); }, 10000));
        }
        usleep(20000); // nothing starts after a PortClosed, not even later
        for (CP_Handle h : opened) {
            EXPECT_EQ(0, order.Of(h).late);
            EXPECT_EQ(1, order.Of(h).closed);
        }
    }
}

// A callback that ends the library thread it runs on (pthread_exit, or a cancel of that
// thread, which acts once the callback has returned) ends only that thread: the
// connection still closes at once and once, gives its slot back, writes until then, and
// later connections work. A read thread so ended takes nothing more from the printer.
std::atomic<int> g_exitClosed{0}, g_exitReceived{0};
void ExitsThread(CP_Handle, const char *, void *) { pthread_exit(nullptr); }
void ExitsClosedThread(CP_Handle, void *)
{
    ++g_exitClosed;
    pthread_exit(nullptr);
}
void ReceivedExitsThread(CP_Handle, const unsigned char *, unsigned int, void *)
{
    ++g_exitReceived;
    pthread_exit(nullptr);
}
void ReceivedCancelsThread(CP_Handle, const unsigned char *, unsigned int, void *)
{
    ++g_exitReceived;
    pthread_cancel(pthread_self());
}
void CountClosed(CP_Handle, void *) { ++g_exitClosed; }

struct ThreadEndRow {
    const char *name;
    CP_OnPortOpenedEvent opened;
    CP_OnPortClosedEvent closed;
    CP_OnPortReceivedEvent received;
};

TEST(EventOrder, CallbackEndingItsThreadLeavesTheConnectionWhole)
{
    Watchdog dog;
    quorvane_test::TempDir dir;
    ASSERT_TRUE(dir.WriteFile("out.bin", ""));
    const std::string path = dir.Sub("out.bin");
    FakePrinter printer;
    printer.SetGreeting("hello");
    ASSERT_TRUE(printer.Start());
    const ThreadEndRow rows[] = {
        {"PortOpened and PortClosed call pthread_exit", ExitsThread, ExitsClosedThread, nullptr},
        {"PortReceived calls pthread_exit", nullptr, CountClosed, ReceivedExitsThread},
        {"PortReceived cancels its thread", nullptr, CountClosed, ReceivedCancelsThread},
    };
    const unsigned int before = ptrs.Count();
    for (const ThreadEndRow &row : rows) {
        SCOPED_TRACE(row.name);
        Watchdog::Scope scope(dog, row.name, 60000);
        g_exitClosed = 0;
        g_exitReceived = 0;
        if (row.opened) {
            ASSERT_EQ(1, CP_Port_AddOnPortOpenedEvent(row.opened, nullptr));
        }
        ASSERT_EQ(1, CP_Port_AddOnPortClosedEvent(row.closed, nullptr));
        if (row.received) {
            ASSERT_EQ(1, CP_Port_AddOnPortReceivedEvent(row.received, nullptr));
        }
        for (int round = 0; round < 3; ++round) {
            CP_Handle h = row.received ? CP_Port_OpenTcp(nullptr, "127.0.0.1", printer.Port(), 3000, 0)
                                       : CP_Port_OpenFile(path.c_str());
            ASSERT_NE(nullptr, h);
            if (row.received) { // the greeting reaches the callback, which ends the read thread
                ASSERT_TRUE(WaitFor([&] { return g_exitReceived.load() == round + 1; }, 10000));
            }
            const unsigned char b[2] = {0x1B, 0x40};
            EXPECT_EQ(2, CP_Port_Write(h, b, 2, 5000));
            const int64_t start = NZUtils_MonotonicMs();
            EXPECT_EQ(1, CP_Port_Close(h));
            EXPECT_LT(NZUtils_MonotonicMs() - start, 6000); // at once, or the TCP close's 3 s
            ASSERT_TRUE(WaitFor([&] { return g_exitClosed.load() == round + 1 && !ptrs.Contains(h); }, 10000));
        }
        if (row.opened) {
            EXPECT_EQ(1, CP_Port_RemoveOnPortOpenedEvent(row.opened));
        }
        EXPECT_EQ(1, CP_Port_RemoveOnPortClosedEvent(row.closed));
        if (row.received) {
            EXPECT_EQ(1, CP_Port_RemoveOnPortReceivedEvent(row.received));
        }
        EXPECT_EQ(before, ptrs.Count());
        usleep(20000);
        EXPECT_EQ(3, g_exitClosed.load()); // PortClosed once a connection
    }
}

} // namespace

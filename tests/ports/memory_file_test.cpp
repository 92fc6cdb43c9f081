#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "ports/NZFileIO.h"
#include "ports/NZFilter.h"
#include "ports/NZMemoryIO.h"
#include "ports/NZUtils.h"
#include "support/ChildCases.h"
#include "support/DeviceFixtures.h"
#include "support/TestUtil.h"

namespace {

// Written-event record: how many times the event ran and the bytes of the latest run only, since
// each run replaces the previous copy.
struct Counter {
    int writes = 0;
    std::vector<unsigned char> last;
};

void onWritten(const unsigned char *data, unsigned int len, void *user)
{
    Counter *c = static_cast<Counter *>(user);
    c->writes++;
    c->last.assign(data, data + len);
}

// The process id in the name keeps test binaries running at the same time from sharing a file.
std::string tempPath(const char *name)
{
    return std::string(::testing::TempDir()) + "quorvane_" + std::to_string(getpid()) + "_" + name;
}

// -1 when stat fails, so a missing file never compares equal to an expected size.
long fileSize(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

} // namespace

// Exercises the memory and file ports: NZMemoryIO keeps a fixed-capacity buffer that takes each
// write whole or refuses it, can pad stored bytes through a write filter, and is opened by size or
// by a decimal name, while NZFileIO writes to new or appended files and devices. Each write that
// lands is reported through the written event, which the Counter and onWritten pair below record
// for the checks. The two tests that race a close against writers or write to a device that stops
// taking bytes run each row in a child process through RunChildCases, so a crash or a hang comes
// back as a failed outcome with its output instead of stopping the test binary.
TEST(MemoryPort, WritesAreTakenWholeOrNotAtAll)
{
    NZMemoryIO io;
    Counter c;
    io.SetWritedEvent(onWritten, &c);
    ASSERT_TRUE(io.Open(16u));
    std::vector<unsigned char> d(10, 0x55);
    struct Step {
        unsigned int len;
        int result;
        unsigned int length;
        int events;
    } steps[] = {{10, 10, 10, 1}, {7, -1, 10, 1}, {6, 6, 16, 2}, {1, -1, 16, 2}, {0, 0, 16, 2}};
    for (const Step &s : steps) {
        EXPECT_EQ(s.result, io.Write(d.data(), s.len, 0)) << s.len;
        EXPECT_EQ(s.length, io.GetBufferLength());
        EXPECT_EQ(s.events, c.writes);
    }
    io.ClearBufferData();
    EXPECT_EQ(0u, io.GetBufferLength());
    const unsigned char x = 0x7E;
    EXPECT_EQ(1, io.Write(&x, 1, 0));
    EXPECT_EQ(0x7E, static_cast<const unsigned char *>(io.GetBufferData())[0]);
    unsigned char buf[4];
    EXPECT_EQ(-1, io.Read(buf, 4, 10));
    io.Close();
    EXPECT_EQ(nullptr, io.GetBufferData());
    EXPECT_EQ(0u, io.GetBufferLength());
    EXPECT_EQ(-1, io.Write(&x, 1, 0));
}

// With alignment 64 and fill byte 0 the 10 written bytes are stored padded to 64, the padding
// being the fill byte, yet Write returns 10 and the event carries the caller's 10 bytes, not the
// padded block. The capacity of 100 leaves room for the padded size.
TEST(MemoryPort, AlignmentFilterPadsStoredBytes)
{
    NZMemoryIO io;
    NZFilter_ByteAlignment f;
    f.alignment = 64;
    f.fillByte = 0;
    io.SetWriteFilter(&f);
    Counter c;
    io.SetWritedEvent(onWritten, &c);
    ASSERT_TRUE(io.Open(100u));
    std::vector<unsigned char> d(10, 0xFF);
    EXPECT_EQ(10, io.Write(d.data(), 10, 0));
    ASSERT_EQ(64u, io.GetBufferLength());
    const unsigned char *buf = static_cast<const unsigned char *>(io.GetBufferData());
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(i < 10 ? 0xFF : 0x00, buf[i]) << i;
    ASSERT_EQ(1, c.writes);
    EXPECT_EQ(d, c.last);
    io.Close();
}

// The name is read as a positive decimal capacity: zero, a negative number, non-digits and a null
// name are all refused. Each row uses a fresh object so one failure cannot affect the next.
TEST(MemoryPort, OpenByNameAndBadNames)
{
    struct Row {
        const char *name;
        bool ok;
    } rows[] = {{"1024", true}, {"0", false}, {"-5", false}, {"abc", false}, {nullptr, false}};
    for (const Row &r : rows) {
        NZMemoryIO io;
        EXPECT_EQ(r.ok, io.Open(r.name)) << (r.name ? r.name : "null");
        io.Close();
    }
    NZMemoryIO io;
    ASSERT_TRUE(io.Open(8u));
    const void *first = io.GetBufferData();
    // A second Open on an open buffer fails and keeps the first buffer, as the pointer comparison
    // shows.
    EXPECT_FALSE(io.Open(32u)); // already open: refused, buffer kept
    EXPECT_EQ(first, io.GetBufferData());
    io.Close();
}

// Seeds the file with 100 bytes through stdio; appending 5 must show 105 bytes through stat before
// Close, so Write gets its bytes to the file at once. OpenNew then truncates, leaving only the 5
// new bytes, and Read is refused on a file port.
TEST(FilePort, AppendKeepsContentNewTruncates)
{
    const std::string path = tempPath("append.bin");
    {
        FILE *f = fopen(path.c_str(), "wb");
        ASSERT_NE(nullptr, f);
        std::vector<unsigned char> hundred(100, 1);
        fwrite(hundred.data(), 1, hundred.size(), f);
        fclose(f);
    }
    const unsigned char five[5] = {1, 2, 3, 4, 5};
    NZFileIO io;
    ASSERT_TRUE(io.OpenAppend(path.c_str()));
    EXPECT_EQ(5, io.Write(five, 5, 0));
    EXPECT_EQ(105, fileSize(path)); // flushed at once
    io.Close();
    EXPECT_EQ(105, fileSize(path));
    ASSERT_TRUE(io.OpenNew(path.c_str()));
    EXPECT_EQ(5, io.Write(five, 5, 0));
    unsigned char b[2];
    EXPECT_EQ(-1, io.Read(b, 2, 10));
    io.Close();
    EXPECT_EQ(5, fileSize(path));
    // The wide path is widened byte by byte, which carries the ASCII temp path over unchanged.
    ASSERT_TRUE(io.OpenAppendW(std::wstring(path.begin(), path.end()).c_str()));
    io.Close();
    // Null paths and a path under a missing directory fail to open.
    EXPECT_FALSE(io.OpenNew(nullptr));
    EXPECT_FALSE(io.OpenNewW(nullptr));
    EXPECT_FALSE(io.OpenNew("/nonexistent-dir/x/y"));
    unlink(path.c_str());
}

TEST(FilePort, FailedWriteReportsMinusOne)
{
    NZFileIO io;
    // /dev/full opens normally but every write to it fails with ENOSPC, so the port must report -1
    // rather than a partial count.
    ASSERT_TRUE(io.OpenNew("/dev/full"));
    const unsigned char d[4] = {1, 2, 3, 4};
    EXPECT_EQ(-1, io.Write(d, 4, 0));
    io.Close();
}

// Four writers keep writing while another thread closes the port: each write lands whole
// or is refused with -1, nothing crashes or hangs, and every write that reported its bytes
// is in the file (after what an append found there). Each row runs in a child process, so
// a crash or a hang is reported as such.
TEST(FilePort, CloseRacingWritersKeepsWholeWrites)
{
    struct Row {
        const char *name;
        bool append;
    } rows[] = {{"new file", false}, {"append", true}};
#ifdef QUORVANE_TEST_SANITIZED
    // Fewer rounds when sanitizers slow every write down.
    const int rounds = 40;
#else
    const int rounds = 150;
#endif
    const unsigned int kRecord = 48;
    const int kWriters = 4, kMaxWrites = 400;
    const std::string kPrefix = "kept";
    const std::vector<quorvane_test::ChildOutcome> out = quorvane_test::RunChildCases(
        sizeof rows / sizeof rows[0],
        [&](size_t r) {
            const Row &row = rows[r];
            const std::string path = tempPath(row.append ? "race_append.bin" : "race_new.bin");
            int failedRounds = 0;
            for (int round = 0; round < rounds; ++round) {
                // The append row rewrites the prefix each round, so the check knows exactly what
                // the append found.
                if (row.append) {
                    FILE *f = fopen(path.c_str(), "wb");
                    if (!f || fwrite(kPrefix.data(), 1, kPrefix.size(), f) != kPrefix.size())
                        return 100;
                    fclose(f);
                }
                NZFileIO io;
                if (!(row.append ? io.OpenAppend(path.c_str()) : io.OpenNew(path.c_str())))
                    return 101;
                std::atomic<int> landed{0}, odd{0};
                std::vector<std::thread> writers;
                for (int t = 0; t < kWriters; ++t)
                    writers.emplace_back([&, t] {
                        // A record names its writer and number in every byte.
                        unsigned char rec[kRecord];
                        for (int i = 0; i < kMaxWrites; ++i) {
                            for (unsigned int k = 0; k < kRecord; ++k)
                                rec[k] = static_cast<unsigned char>(t << 6 | ((i + k) & 63));
                            // A writer stops at the first write that is not whole: -1 is the
                            // expected refusal after Close, and any other count is tallied as odd.
                            const int n = io.Write(rec, kRecord, 1000);
                            if (n == static_cast<int>(kRecord)) {
                                ++landed;
                                continue;
                            }
                            if (n != -1)
                                ++odd;
                            break;
                        }
                    });
                // Close while the writers are at it, after a few rounds' worth of writes.
                const int wait = 2 + round % 8;
                quorvane_test::WaitFor([&] { return landed.load() >= wait; }, 1000);
                io.Close();
                for (std::thread &w : writers)
                    w.join();
                std::string content;
                quorvane_test::ReadWholeFile(path, content);
                const size_t head = row.append ? kPrefix.size() : 0;
                // The size must equal the prefix plus 48 bytes per reported write, so every write
                // that reported its length is in the file and nothing else is; for the new-file
                // row head is 0 and the prefix check compares empty strings.
                bool whole = content.size() == head + static_cast<size_t>(landed.load()) * kRecord &&
                             content.compare(0, head, kPrefix.substr(0, head)) == 0;
                // Checks each record from its first byte: the writer bits stay fixed while the low
                // six bits count up mod 64.
                for (size_t at = head; whole && at < content.size(); at += kRecord) {
                    const unsigned char first = static_cast<unsigned char>(content[at]);
                    for (unsigned int k = 1; whole && k < kRecord; ++k)
                        whole = static_cast<unsigned char>(content[at + k]) ==
                                ((first & 0xC0) | (((first & 63) + k) & 63));
                }
                if (!whole || odd.load() != 0) {
                    // Only the first failing round prints its detail, keeping the child's output
                    // short.
                    if (failedRounds++ == 0)
                        printf("round %d: %d writes reported, file holds %zu bytes%s\n", round, landed.load(),
                               content.size(), odd.load() ? ", a write returned neither its length nor -1" : "");
                }
            }
            unlink(path.c_str());
            if (failedRounds)
                printf("%d of %d rounds wrong\n", failedRounds, rounds);
            return failedRounds ? 1 : 0;
        },
        20000, 2);
    for (size_t r = 0; r < out.size(); ++r) {
        const quorvane_test::ChildOutcome &o = out[r];
        // A row passes only when its child exited with code 0; the message tells a time-out, a
        // signal or a non-zero exit apart and attaches the child's output.
        EXPECT_TRUE(o.exited && o.code == 0)
            << rows[r].name << ": " << (o.timedOut ? "timed out" : o.exited ? "exit " : "signal ")
            << (o.timedOut ? "" : std::to_string(o.code)) << " after " << o.ms << " ms\n" << o.output;
    }
}

// A file that is not a regular file may stop taking bytes (a FIFO whose reader stopped, a
// printer's device node): a write waits at most its time-out and returns the bytes that
// went, 0 when none went, and a close on another thread ends a write that waits (it then
// returns the bytes that went). What the write reported is what the reader gets. A regular
// file takes every write whole, whatever the time-out. Each row runs in a child process,
// so a write that hangs is reported as such.
TEST(FilePort, WritesWaitAtMostTheirTimeOut)
{
    // Fifo reads through a pipe, Regular through the file, and DevNull keeps nothing to read back.
    enum Node { Fifo, Regular, DevNull };
    // UpToLimit expects exactly sizeLimit bytes; Some expects more than 0 and fewer than all.
    enum Took { All, Some, UpToLimit };
    struct Row {
        const char *name;
        Node node;
        bool readerReads;  // FIFO: the reader takes everything (else it reads nothing)
        unsigned int timeoutMs;
        int closeAfterMs;  // >= 0: another thread closes the port this long after the write began
        Took took;         // what the write returns: the whole buffer, or some of it
        int fromMs, toMs;  // how long the write takes
        int then;          // a 100-byte write with time-out 50 afterwards
        long sizeLimit;    // > 0: the process may write files up to this size (a full disk acts alike)
    } rows[] = {
        {"FIFO, reader stopped, time-out 300", Fifo, false, 300, -1, Some, 280, 3000, 0, 0},
        {"FIFO, reader stopped, time-out 0", Fifo, false, 0, -1, Some, 0, 1000, 0, 0},
        {"FIFO, reader stopped, closed during the write", Fifo, false, 600000, 200, Some, 180, 3000, -1, 0},
        {"FIFO, reader reads", Fifo, true, 10000, -1, All, 0, 10000, 100, 0},
        {"regular file, time-out 0", Regular, false, 0, -1, All, 0, 10000, 100, 0},
        {"regular file cut short by the file-size limit", Regular, false, 1000, -1, UpToLimit, 0, 10000, -1, 1000},
        {"character device /dev/null, time-out 0", DevNull, false, 0, -1, All, 0, 10000, 100, 0},
    };
    const size_t kSize = 1u << 20;
    std::string data(kSize, '\0');
    for (size_t i = 0; i < kSize; ++i)
        data[i] = static_cast<char>(i * 7 + i / 251);
    const unsigned char *bytes = reinterpret_cast<const unsigned char *>(data.data());
    const size_t count = sizeof rows / sizeof rows[0];
    const std::vector<quorvane_test::ChildOutcome> out = quorvane_test::RunChildCases(
        count,
        [&](size_t r) {
            const Row &row = rows[r];
            quorvane_test::TempDir dir;
            // The /dev/null row writes to the device itself; the others use a file in a fresh
            // temporary directory.
            std::string path = row.node == DevNull ? "/dev/null" : dir.Sub("out");
            if (row.node == Fifo && mkfifo(path.c_str(), 0600) != 0)
                return 100;
            // The far end of the FIFO: opened first, as a printer's driver would be.
            const int reader = row.node == Fifo ? open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC) : -1;
            if (row.node == Fifo && reader < 0)
                return 101;
            std::string got;
            std::atomic<bool> stop{false};
            std::thread drain;
            if (row.readerReads)
                drain = std::thread([&] {
                    char buf[65536];
                    for (;;) {
                        // The stop flag is read before the read, so once it is seen one more read
                        // still drains what the last write left; the loop ends only on an empty
                        // read after that.
                        const bool last = stop.load(); // every write has returned: read what is left
                        const ssize_t n = read(reader, buf, sizeof buf);
                        if (n > 0)
                            got.append(buf, static_cast<size_t>(n));
                        else if (last)
                            break;
                        else
                            usleep(200);
                    }
                });
            if (row.sizeLimit > 0) {
                // Over RLIMIT_FSIZE a write would raise SIGXFSZ, which kills the process by
                // default; ignored, the write fails with EFBIG instead.
                signal(SIGXFSZ, SIG_IGN);
                const struct rlimit limit = {static_cast<rlim_t>(row.sizeLimit), static_cast<rlim_t>(row.sizeLimit)};
                if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
                    return 103;
            }
            NZFileIO io;
            if (!io.OpenNew(path.c_str()))
                return 102;
            Counter written;
            io.SetWritedEvent(onWritten, &written);
            std::thread closer;
            const int64_t start = NZUtils_MonotonicMs();
            if (row.closeAfterMs >= 0)
                closer = std::thread([&] {
                    NZIOSleep::SleepMs(row.closeAfterMs);
                    // Closes from another thread while the main thread's write may still be
                    // waiting.
                    io.Close();
                });
            const int n = io.Write(bytes, static_cast<unsigned int>(kSize), row.timeoutMs);
            const int64_t ms = NZUtils_MonotonicMs() - start;
            // Copied before the second write, so its event is not counted in the check on the
            // first.
            const Counter afterFirst = written;
            if (closer.joinable())
                closer.join();
            const int64_t thenStart = NZUtils_MonotonicMs();
            // The follow-up 100-byte write expects 0 on a stalled FIFO after waiting about its 50
            // ms (40 to 2000 ms is accepted), 100 where bytes are taken, and -1 after a close or
            // at the file-size limit.
            const int then = io.Write(bytes, 100, 50);
            const int64_t thenMs = NZUtils_MonotonicMs() - thenStart;
            io.Close();
            stop = true;
            if (drain.joinable())
                drain.join();
            // With nobody draining, the pipe's contents are read after every write has returned;
            // the non-blocking reader stops at the first empty or failed read.
            if (row.node == Fifo && !row.readerReads) {
                char buf[65536];
                for (ssize_t k; (k = read(reader, buf, sizeof buf)) > 0;)
                    got.append(buf, static_cast<size_t>(k));
            } else if (row.node == Regular) {
                quorvane_test::ReadWholeFile(path, got);
            }
            if (reader >= 0)
                close(reader);
            int wrong = 0;
            // The first write's count is judged against the row's kind; its duration must fall
            // between fromMs and toMs.
            const bool tookRight = row.took == All         ? n == static_cast<int>(kSize)
                                   : row.took == UpToLimit ? n == row.sizeLimit
                                                           : n > 0 && n < static_cast<int>(kSize);
            if (!tookRight || ms < row.fromMs || ms > row.toMs) {
                printf("the write returned %d after %lld ms\n", n, static_cast<long long>(ms));
                wrong |= 1;
            }
            if (then != row.then || (row.then == 0 && (thenMs < 40 || thenMs > 2000))) {
                printf("the write after it returned %d after %lld ms\n", then, static_cast<long long>(thenMs));
                wrong |= 2;
            }
            // The reader gets what the writes reported, in order (/dev/null keeps nothing).
            if (row.node != DevNull && n > 0) {
                // Both writes send from the start of the data, so the reader should get the first
                // n bytes followed by the first then bytes.
                const std::string want = data.substr(0, static_cast<size_t>(n)) +
                                         (then > 0 ? data.substr(0, static_cast<size_t>(then)) : "");
                if (got != want) {
                    printf("the reader got %zu bytes, not the %zu reported\n", got.size(), want.size());
                    wrong |= 4;
                }
            }
            // The written event reports exactly the bytes that went, once.
            if (n > 0 ? afterFirst.writes != 1 || afterFirst.last.size() != static_cast<size_t>(n)
                      : afterFirst.writes != 0) {
                printf("the written event ran %d times, last with %zu bytes\n", afterFirst.writes,
                       afterFirst.last.size());
                wrong |= 8;
            }
            // Each failed check sets its own bit (1, 2, 4, 8), so the exit code shows which checks
            // failed.
            return wrong;
        },
        20000, 3);
    for (size_t r = 0; r < out.size(); ++r) {
        const quorvane_test::ChildOutcome &o = out[r];
        EXPECT_TRUE(o.exited && o.code == 0)
            << rows[r].name << ": " << (o.timedOut ? "timed out" : o.exited ? "exit " : "signal ")
            << (o.timedOut ? "" : std::to_string(o.code)) << " after " << o.ms << " ms\n" << o.output;
    }
}

TEST(MemoryPort, ConcurrentWritersLoseNothing)
{
    NZMemoryIO io;
    // 8 writers of 1000 four-byte writes need exactly 32000 bytes, so no write should be refused
    // and the buffer should end exactly full.
    ASSERT_TRUE(io.Open(8u * 4000u));
    std::vector<std::thread> writers;
    for (int t = 0; t < 8; ++t) {
        writers.emplace_back([&io, t] {
            const unsigned char b[4] = {static_cast<unsigned char>(t), 1, 2, 3};
            for (int i = 0; i < 1000; ++i)
                io.Write(b, 4, 0);
        });
    }
    for (std::thread &w : writers)
        w.join();
    EXPECT_EQ(8u * 4000u, io.GetBufferLength());
    // Every write landed whole: each 4-byte block is one writer's block.
    const unsigned char *buf = static_cast<const unsigned char *>(io.GetBufferData());
    // Each four-byte block must be one writer's whole block, so bytes from two writes never
    // interleave.
    for (unsigned int i = 0; i < io.GetBufferLength(); i += 4)
        EXPECT_TRUE(buf[i] < 8 && buf[i + 1] == 1 && buf[i + 2] == 2 && buf[i + 3] == 3) << i;
    io.Close();
}

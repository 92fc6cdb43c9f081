/*
 * Tests the portable helpers: the wall clock in microseconds and milliseconds, sleeps that ignore
 * zero and negative lengths, a whole-second timer, detached threads, copies of narrow and wide
 * strings, and conversions between wide and narrow text through the environment's locale. Each
 * locale case runs in its own process with LC_ALL set, and one table drives the conversions for
 * all locales.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ports/NZUtils.h"
#include "support/FreshProcess.h"
#include "support/TestUtil.h"

using quorvane_test::WaitFor;

TEST(Utils, ClockMillisecondsFollowMicroseconds)
{
    const int64_t us = NZIOTimeStamp::GetSysTimeMicros();
    const int64_t ms = NZIOTimeStamp::GetSysTimeMs();
    // The millisecond reading is taken after the microsecond one, so it may not be smaller and may
    // be at most one second later.
    EXPECT_GE(ms, us / 1000);
    EXPECT_LE(ms - us / 1000, 1000);
    EXPECT_GT(ms, 1600000000000LL);
}

TEST(Utils, SleepOfZeroOrLessReturnsAtOnce)
{
    const int64_t start = NZUtils_MonotonicMs();
    NZIOSleep::SleepMs(0);
    NZIOSleep::SleepMs(-5);
    // The smallest int is written as -2147483647 - 1 because 2147483648 does not fit an int
    // literal; the call must not wait even when the length cannot be negated.
    NZUtils_SleepMs(-2147483647 - 1);
    // All three calls together finish well under 200 ms, while the 5 ms sleep below must really
    // wait.
    EXPECT_LT(NZUtils_MonotonicMs() - start, 200);
    NZIOSleep::SleepMs(5);
    EXPECT_GE(NZUtils_MonotonicMs() - start, 5);
}

TEST(Utils, SecondsTimerRoundsUpToWholeSeconds)
{
    NZSecondsTimer zero(0);
    // A zero-second timer must be up within 100 ms.
    EXPECT_TRUE(WaitFor([&] { return zero.IsUp(); }, 100));
    NZSecondsTimer one(1);
    NZIOSleep::SleepMs(100);
    // After 100 ms a one-second timer is still running, so a fraction of a second is not rounded
    // down to zero.
    EXPECT_FALSE(one.IsUp());
    NZSecondsTimer huge(4294967295u); // no 32-bit wrap to a tiny limit
    EXPECT_FALSE(huge.IsUp());
}

static void bump(void *arg)
{
    static_cast<std::atomic<int> *>(arg)->fetch_add(1);
}

TEST(Utils, StartThreadRunsDetachedFunction)
{
    std::atomic<int> counter(0);
    ASSERT_TRUE(NZIOThread::StartThread(bump, &counter));
    EXPECT_TRUE(WaitFor([&] { return counter.load() == 1; }, 2000));
    // A null function is refused instead of starting a thread.
    EXPECT_FALSE(NZIOThread::StartThread(nullptr, &counter));
}

TEST(Utils, CopiesOfNullAndEmptyStrings)
{
    // Each of the four copies gives null for null input.
    EXPECT_EQ(nullptr, NZStringUtils::nzutils_strdup_local(nullptr));
    EXPECT_EQ(nullptr, NZStringUtils::nzutils_wcsdup_local(nullptr));
    EXPECT_EQ(nullptr, NZStringUtils::nzutils_wcstombs_local(nullptr));
    EXPECT_EQ(nullptr, NZStringUtils::nzutils_mbstowcs_local(nullptr));
    char *a = NZStringUtils::nzutils_strdup_local("abc");
    EXPECT_STREQ("abc", a);
    free(a);
    wchar_t *w = NZStringUtils::nzutils_wcsdup_local(L"x\u4e2d");
    EXPECT_EQ(0, wcscmp(L"x\u4e2d", w));
    free(w);
}

// The locale conversions in each environment, LC_ALL naming the locale, in a new process (the
// environment's locale is read once): a character that does not convert ends the text.
struct LocaleRow {
    const char *locale;
    const wchar_t *wide;
    const char *narrow;
    bool toNarrow; // the wide text to narrow, else the narrow text to wide
};

TEST(Utils, LocaleConversionsEndAtWhatDoesNotConvert)
{
    // For the missing locale the expected narrow text keeps each character's low byte: U+00E9
    // gives E9, and U+4E2D gives 2D.
    const LocaleRow rows[] = {
        {"no_such_locale.XYZ", L"A\u00e9\u4e2d", "A\xe9\x2d", true},
        {"no_such_locale.XYZ", L"a\u00e9", "a\xe9", false},
        {"C.UTF-8", L"", "", true},
        {"C.UTF-8", L"abc\u00e9", "abc\xc3\xa9", true},
        // A character above U+10FFFF ends the text like any the locale cannot hold.
        {"C.UTF-8", L"a\x110000" L"b", "a", true},
        {"C.UTF-8", L"abc", "abc", false},
        {"C.UTF-8", L"a", "a\xF4\x90\x80\x80" "b", false},
        {"C", L"ab\u00e9c", "ab", true},
        {"C", L"a\U000E0001\U000E007F" L"b", "ab", true}, // tag characters convert to nothing
        {"C", L"ab", "ab\xC3\xA9" "c", false},
    };
    // Every locale runs in turn; only C.UTF-8 is skipped, and only when it is not installed.
    for (const char *locale : {"no_such_locale.XYZ", "C", "C.UTF-8"}) {
        if (strcmp(locale, "C.UTF-8") == 0 && !quorvane_test::LocaleInstalled(locale)) {
            printf("skipped: no %s locale on this machine\n", locale);
            continue;
        }
        SCOPED_TRACE(locale);
        quorvane_test::ExpectInFreshProcess({{"LC_ALL", locale}}, [&rows, locale] {
            std::string err;
            for (const LocaleRow &row : rows) {
                // Only the rows for the locale set in this process are checked.
                if (strcmp(row.locale, locale) != 0)
                    continue;
                bool ok;
                if (row.toNarrow) {
                    char *out = NZStringUtils::nzutils_wcstombs_local(row.wide);
                    // A null result counts as a mismatch.
                    ok = out && strcmp(out, row.narrow) == 0;
                    free(out);
                } else {
                    wchar_t *out = NZStringUtils::nzutils_mbstowcs_local(row.narrow);
                    ok = out && wcscmp(out, row.wide) == 0;
                    free(out);
                }
                // The failure line shows the row's narrow text in hex for both directions, since
                // every row has one.
                if (!ok)
                    err += std::string(row.toNarrow ? "to narrow: " : "to wide: ") + quorvane_test::ToHex(
                        reinterpret_cast<const unsigned char *>(row.narrow), strlen(row.narrow)) + "\n";
            }
            return err;
        });
    }
}

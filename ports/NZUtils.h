// Clocks, sleeps, detached threads and string copies shared by every layer.
#ifndef QUORVANE_PORTS_NZUTILS_H
#define QUORVANE_PORTS_NZUTILS_H

#include <cstdint>
#include <cstdlib>
#include <cwchar>

// Wall clock from the time of day (follows changes of the system time): for timestamps.
class NZIOTimeStamp {
public:
    static int64_t GetSysTimeMicros();
    static int64_t GetSysTimeMs();
};

int64_t NZUtils_GetSysTimeMicros();
int64_t NZUtils_GetSysTimeMs();

// Monotonic milliseconds: the one clock every wait and time-out measures with.
int64_t NZUtils_MonotonicMs();

// A time limit counted in whole seconds: a limit of N ms becomes ceil(N / 1000) seconds,
// and the time is up once more than that many seconds have passed since construction.
class NZSecondsTimer {
public:
    explicit NZSecondsTimer(unsigned int timeoutMs);
    bool IsUp() const;

private:
    int64_t m_startMs;
    int64_t m_limitMs;
};

// A time limit in exact milliseconds on the monotonic clock.
class NZMsTimer {
public:
    explicit NZMsTimer(uint64_t timeoutMs);
    bool IsUp() const;
    // Milliseconds left (0 when up) for one poll(): clipped to the longest single wait
    // (INT_MAX), so a longer time-out is waited out in several polls until IsUp().
    int RemainingMs() const;

private:
    int64_t m_deadlineMs;
};

// Sets the longest single wait RemainingMs hands out (0: back to INT_MAX). Tests lower it
// to see that time-outs longer than one poll are waited out whole.
void NZUtils_SetLongestWaitMs(int ms);

class NZIOSleep {
public:
    // Sleeps ms milliseconds; 0 or less returns at once.
    static void SleepMs(int ms);
};

void NZUtils_SleepMs(int ms);

// Marks a function that catches abi::__forced_unwind (the unwinding of a thread that ends
// by pthread_exit or a cancel) to let it go on: that catch binds a reference to no C++
// object, which the undefined-behaviour sanitizer's null check would report.
#define NZ_LETS_THREAD_END_THROUGH __attribute__((no_sanitize("null")))

// Holds off pthread_cancel for its lifetime and puts the thread's own setting back at its
// end: a cancel that arrives meanwhile takes effect at the thread's next cancellation
// point after the scope. Work that changes what the process holds (descriptors, threads,
// registrations) or shares the caller's stack with helper threads runs inside one, so a
// cancel never leaves it half done.
class NZCancelDeferral {
public:
    NZCancelDeferral();
    ~NZCancelDeferral();
    NZCancelDeferral(const NZCancelDeferral &) = delete;
    NZCancelDeferral &operator=(const NZCancelDeferral &) = delete;

private:
    int m_state; // the caller's cancel state
};

class NZIOThread {
public:
    // Starts fn(arg) on a detached thread; false when the thread could not be created
    // (then fn never runs).
    static bool StartThread(void (*fn)(void *), void *arg);
    static void *ThreadRoutine(void *record);
};

// A Unicode scalar value: at most U+10FFFF and no surrogate. The C library and iconv would
// turn larger values into 5- and 6-byte sequences that no printer reads.
bool NZUnicode_IsScalarValue(wchar_t c);

// Text conversion in the environment's locale, the one every locale conversion of the
// library uses: the locale that setlocale(LC_ALL, "") would choose from LC_ALL, LC_CTYPE and
// LANG, read at the first conversion and kept. The converting thread takes it on only while
// it converts, so the program's locale and its threads' own are left alone. Characters
// convert one at a time; one that the locale cannot hold, or above U+10FFFF, fails, and so
// does a byte sequence it cannot read. The C library drops the Unicode tag characters
// (U+E0000 to U+E007F) that the locale's encoding lacks: they convert to nothing. With no
// usable locale in the environment each character keeps its low 8 bits, up to the first
// zero (each byte becomes the character of its value). Results are malloc'ed, null for null
// text or no memory.
enum class NZLocaleFailure {
    EndsText, // a character that fails ends the text; what came before it is returned
    FailsAll, // a character that fails, or a surrogate, gives null
};
char *NZLocale_WideToNarrow(const wchar_t *s, NZLocaleFailure onFailure);
wchar_t *NZLocale_NarrowToWide(const char *s, NZLocaleFailure onFailure);

// Heap copies and locale conversions; every result is malloc'ed, null for null input.
// The locale conversions are NZLocale_* with NZLocaleFailure::EndsText.
class NZStringUtils {
public:
    static char *nzutils_strdup_local(const char *s);
    static wchar_t *nzutils_wcsdup_local(const wchar_t *s);
    static char *nzutils_wcstombs_local(const wchar_t *s);
    static wchar_t *nzutils_mbstowcs_local(const char *s);
};

// Deleter for malloc'ed blocks held by std::unique_ptr: the block is freed when its owner
// goes out of scope, also when a cancelled thread unwinds past it.
struct NZFree {
    void operator()(void *p) const { free(p); }
};

#endif

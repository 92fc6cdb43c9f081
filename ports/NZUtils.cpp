#include "ports/NZUtils.h"

#include <cxxabi.h>
#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <locale.h>
#include <sys/time.h>

int64_t NZIOTimeStamp::GetSysTimeMicros()
{
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    return static_cast<int64_t>(tv.tv_sec) * 1000000 + static_cast<int64_t>(tv.tv_usec);
}

int64_t NZIOTimeStamp::GetSysTimeMs()
{
    return GetSysTimeMicros() / 1000;
}

int64_t NZUtils_GetSysTimeMicros() { return NZIOTimeStamp::GetSysTimeMicros(); }
int64_t NZUtils_GetSysTimeMs() { return NZIOTimeStamp::GetSysTimeMs(); }

int64_t NZUtils_MonotonicMs()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

NZSecondsTimer::NZSecondsTimer(unsigned int timeoutMs)
    : m_startMs(NZUtils_MonotonicMs()),
      m_limitMs(static_cast<int64_t>((static_cast<uint64_t>(timeoutMs) + 999) / 1000) * 1000)
{
}

bool NZSecondsTimer::IsUp() const
{
    return NZUtils_MonotonicMs() - m_startMs > m_limitMs;
}

NZMsTimer::NZMsTimer(uint64_t timeoutMs)
{
    const int64_t now = NZUtils_MonotonicMs();
    const uint64_t room = static_cast<uint64_t>(INT64_MAX - now);
    m_deadlineMs = timeoutMs >= room ? INT64_MAX : now + static_cast<int64_t>(timeoutMs);
}

bool NZMsTimer::IsUp() const
{
    return NZUtils_MonotonicMs() >= m_deadlineMs;
}

namespace {
std::atomic<int> g_longestWaitMs{INT_MAX};
}

void NZUtils_SetLongestWaitMs(int ms) { g_longestWaitMs.store(ms > 0 ? ms : INT_MAX, std::memory_order_relaxed); }

int NZMsTimer::RemainingMs() const
{
    const int64_t left = m_deadlineMs - NZUtils_MonotonicMs();
    if (left <= 0)
        return 0;
    const int longest = g_longestWaitMs.load(std::memory_order_relaxed);
    return left > longest ? longest : static_cast<int>(left);
}

void NZIOSleep::SleepMs(int ms)
{
    if (ms <= 0)
        return;
    struct timespec ts;
    ts.tv_sec = ms / 1000;
    ts.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

void NZUtils_SleepMs(int ms) { NZIOSleep::SleepMs(ms); }

NZCancelDeferral::NZCancelDeferral() : m_state(PTHREAD_CANCEL_ENABLE)
{
    pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &m_state);
}

NZCancelDeferral::~NZCancelDeferral() { pthread_setcancelstate(m_state, nullptr); }

namespace {
struct ThreadStartRecord {
    void (*fn)(void *);
    void *arg;
};
}

NZ_LETS_THREAD_END_THROUGH void *NZIOThread::ThreadRoutine(void *record)
{
    ThreadStartRecord *r = static_cast<ThreadStartRecord *>(record);
    // Nothing a thread body throws may end the process: the rest of its work is dropped.
    // The unwinding of a cancelled thread goes on.
    try {
        r->fn(r->arg);
    } catch (abi::__forced_unwind &) {
        free(r);
        throw;
    } catch (...) {
    }
    free(r);
    return nullptr;
}

static void *nzThreadEntry(void *record)
{
    return NZIOThread::ThreadRoutine(record);
}

bool NZIOThread::StartThread(void (*fn)(void *), void *arg)
{
    if (!fn)
        return false;
    ThreadStartRecord *r = static_cast<ThreadStartRecord *>(malloc(sizeof(ThreadStartRecord)));
    if (!r)
        return false;
    r->fn = fn;
    r->arg = arg;
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) {
        free(r);
        return false;
    }
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_t tid;
    const int rc = pthread_create(&tid, &attr, nzThreadEntry, r);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        free(r);
        return false;
    }
    return true;
}

char *NZStringUtils::nzutils_strdup_local(const char *s)
{
    if (!s)
        return nullptr;
    const size_t n = strlen(s);
    char *copy = static_cast<char *>(calloc(n + 1, 1));
    if (!copy)
        return nullptr;
    memcpy(copy, s, n);
    return copy;
}

wchar_t *NZStringUtils::nzutils_wcsdup_local(const wchar_t *s)
{
    if (!s)
        return nullptr;
    const size_t n = wcslen(s);
    wchar_t *copy = static_cast<wchar_t *>(calloc(n + 1, sizeof(wchar_t)));
    if (!copy)
        return nullptr;
    memcpy(copy, s, n * sizeof(wchar_t));
    return copy;
}

namespace {

// The environment's locale: what setlocale(LC_ALL, "") would choose from LC_ALL, the
// category variables and LANG, loaded once into an object of the library's own. Every
// category is loaded, so it is missing (null) exactly when setlocale would fail.
locale_t EnvironmentLocale()
{
    static const locale_t loc = [] {
        NZCancelDeferral noCancel; // the C library's locale loading is not left half done
        return newlocale(LC_ALL_MASK, "", static_cast<locale_t>(0));
    }();
    return loc;
}

// Makes loc the calling thread's locale for its lifetime, then puts back the thread's own.
class ThreadLocaleScope {
public:
    explicit ThreadLocaleScope(locale_t loc) : m_previous(uselocale(loc)) {}
    ~ThreadLocaleScope() { uselocale(m_previous); }
    ThreadLocaleScope(const ThreadLocaleScope &) = delete;
    ThreadLocaleScope &operator=(const ThreadLocaleScope &) = delete;

private:
    locale_t m_previous;
};

} // namespace

bool NZUnicode_IsScalarValue(wchar_t c)
{
    const uint32_t v = static_cast<uint32_t>(c);
    return v <= 0x10FFFF && (v < 0xD800 || v > 0xDFFF);
}

char *NZLocale_WideToNarrow(const wchar_t *s, NZLocaleFailure onFailure)
{
    if (!s)
        return nullptr;
    const size_t n = wcslen(s);
    const locale_t loc = EnvironmentLocale();
    if (!loc) {
        // No usable locale: each character keeps its low 8 bits, up to the first zero.
        char *out = static_cast<char *>(calloc(n + 1, 1));
        if (!out)
            return nullptr;
        for (size_t i = 0; i < n; ++i) {
            out[i] = static_cast<char>(s[i] & 0xFF);
            if (out[i] == '\0')
                break;
        }
        return out;
    }
    const bool failsAll = onFailure == NZLocaleFailure::FailsAll;
    if (failsAll) {
        for (size_t i = 0; i < n; ++i)
            if (!NZUnicode_IsScalarValue(s[i]))
                return nullptr;
    }
    if (n > SIZE_MAX / 2)
        return nullptr;
    size_t cap = n + MB_LEN_MAX + 1; // grows for characters of more than one byte
    char *out = static_cast<char *>(malloc(cap));
    if (!out)
        return nullptr;
    size_t used = 0;
    bool whole = true;
    {
        ThreadLocaleScope inEnvironment(loc);
        mbstate_t st;
        memset(&st, 0, sizeof st);
        // One character at a time, the terminator last (it also ends a shift state).
        for (size_t i = 0; i <= n; ++i) {
            if (cap - used < MB_LEN_MAX + 1) {
                if (cap > SIZE_MAX / 2) {
                    free(out);
                    return nullptr;
                }
                char *grown = static_cast<char *>(realloc(out, cap * 2));
                if (!grown) {
                    free(out);
                    return nullptr;
                }
                out = grown;
                cap *= 2;
            }
            // Above U+10FFFF the C library would still write 5- and 6-byte sequences.
            const size_t k = static_cast<uint32_t>(s[i]) > 0x10FFFF ? static_cast<size_t>(-1)
                                                                     : wcrtomb(out + used, s[i], &st);
            if (k == static_cast<size_t>(-1)) {
                whole = false;
                break;
            }
            used += k;
        }
    }
    if (!whole) {
        if (failsAll) {
            free(out);
            return nullptr;
        }
        out[used++] = '\0';
    }
    char *fitted = static_cast<char *>(realloc(out, used));
    return fitted ? fitted : out;
}

wchar_t *NZLocale_NarrowToWide(const char *s, NZLocaleFailure onFailure)
{
    if (!s)
        return nullptr;
    const size_t n = strlen(s);
    if (n > SIZE_MAX / sizeof(wchar_t) - 1)
        return nullptr;
    wchar_t *out = static_cast<wchar_t *>(calloc(n + 1, sizeof(wchar_t))); // room for any result
    if (!out)
        return nullptr;
    const locale_t loc = EnvironmentLocale();
    if (!loc) {
        // No usable locale: each byte becomes the character of its value (0 to 255).
        for (size_t i = 0; i < n; ++i)
            out[i] = static_cast<wchar_t>(static_cast<unsigned char>(s[i]));
        return out;
    }
    size_t count = 0;
    bool whole = true;
    {
        ThreadLocaleScope inEnvironment(loc);
        mbstate_t st;
        memset(&st, 0, sizeof st);
        // The terminator is part of the input, as for the C library's whole-string
        // converter: a sequence that the terminator shows to be wrong fails (-1), one that
        // would need bytes beyond it ends the text there (-2). A sequence of two characters
        // gives the second from the shift state, with 0 bytes read and the character nonzero.
        for (size_t i = 0; i <= n;) {
            wchar_t wc = 0;
            const size_t k = mbrtowc(&wc, s + i, n + 1 - i, &st);
            if (k == static_cast<size_t>(-2) || (k == 0 && wc == 0))
                break;
            if (k == static_cast<size_t>(-1) || static_cast<uint32_t>(wc) > 0x10FFFF || count == n ||
                (onFailure == NZLocaleFailure::FailsAll && !NZUnicode_IsScalarValue(wc))) {
                whole = false;
                break;
            }
            out[count++] = wc;
            i += k;
        }
    }
    if (!whole && onFailure == NZLocaleFailure::FailsAll) {
        free(out);
        return nullptr;
    }
    out[count] = 0;
    if (count == n)
        return out;
    wchar_t *fitted = static_cast<wchar_t *>(realloc(out, (count + 1) * sizeof(wchar_t)));
    return fitted ? fitted : out;
}

char *NZStringUtils::nzutils_wcstombs_local(const wchar_t *s)
{
    return NZLocale_WideToNarrow(s, NZLocaleFailure::EndsText);
}

wchar_t *NZStringUtils::nzutils_mbstowcs_local(const char *s)
{
    return NZLocale_NarrowToWide(s, NZLocaleFailure::EndsText);
}

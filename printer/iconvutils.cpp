// Text encoding conversion through iconv (explicit encodings) and through the
// environment's locale (NZLocale_*). Every result is a new malloc'ed, zero-terminated buffer.
#include "printer/iconvutils.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <iconv.h>
#include <memory>

#include "ports/NZUtils.h"

namespace {

const char kWideName[] = "WCHAR_T";

// True when every wide character of the count at text is a Unicode scalar value.
bool WideTextIsUnicode(const wchar_t *text, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        if (!NZUnicode_IsScalarValue(text[i]))
            return false;
    return true;
}

// Runs one conversion from inBytes bytes at in. The output starts with room for
// `room` bytes and grows whenever the converter needs more, so encodings whose
// output is longer than the estimate (escape sequences of stateful encodings)
// still convert completely. Wide text on either side must be Unicode scalar values. The shift state is
// flushed at the end. On success returns a buffer holding the converted bytes
// followed by `unit` zero bytes and stores the converted byte count; on failure
// prints the diagnostic and returns null.
char *ConvertWhole(const char *from, const char *to, const char *in, size_t inBytes,
                   size_t room, size_t unit, size_t *outBytes)
{
    iconv_t cd = iconv_open(to, from);
    if (cd == (iconv_t)-1)
        return nullptr;
    const bool wideIn = strcmp(from, kWideName) == 0;
    const bool wideOut = strcmp(to, kWideName) == 0;
    if (wideIn && !WideTextIsUnicode(reinterpret_cast<const wchar_t *>(in), inBytes / sizeof(wchar_t))) {
        iconv_close(cd);
        printf("iconv failed to convert str from %s to %s. errno %d\r\n", from, to, EILSEQ);
        return nullptr;
    }

    size_t cap = room;
    // Owned, so the diagnostics below (printf may be a cancellation point) cannot leak it.
    std::unique_ptr<char, NZFree> buf(static_cast<char *>(calloc(cap + unit, 1)));
    if (!buf) {
        iconv_close(cd);
        return nullptr;
    }

    char *inPtr = const_cast<char *>(in);
    size_t inLeft = inBytes;
    size_t used = 0;
    bool flushing = false;
    bool failed = false;
    int err = 0;
    for (;;) {
        char *outPtr = buf.get() + used;
        size_t outLeft = cap - used;
        size_t rc = flushing ? iconv(cd, nullptr, nullptr, &outPtr, &outLeft)
                             : iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
        int callErr = errno;
        used = static_cast<size_t>(outPtr - buf.get());
        if (rc != (size_t)-1) {
            if (flushing || inLeft != 0)
                break;
            flushing = true;
            continue;
        }
        if (callErr != E2BIG) {
            failed = true;
            err = callErr;
            break;
        }
        // Out of room: double the buffer and carry on where the converter stopped.
        if (cap > (SIZE_MAX - unit) / 2) {
            failed = true;
            err = callErr;
            break;
        }
        size_t newCap = cap * 2 + 16;
        char *grown = static_cast<char *>(realloc(buf.get(), newCap + unit));
        if (!grown) {
            iconv_close(cd);
            return nullptr;
        }
        (void)buf.release(); // moved by realloc
        buf.reset(grown);
        cap = newCap;
    }
    iconv_close(cd);

    if (failed) {
        printf("iconv failed to convert str from %s to %s. errno %d\r\n", from, to, err);
        return nullptr;
    }
    if (inLeft != 0) {
        printf("iconv incomplete convert str from %s to %s. srcbyteslen:%d inbytesleft: %d",
               from, to, static_cast<int>(inBytes), static_cast<int>(inLeft));
        return nullptr;
    }
    if (wideOut && !WideTextIsUnicode(reinterpret_cast<const wchar_t *>(buf.get()), used / sizeof(wchar_t))) {
        printf("iconv failed to convert str from %s to %s. errno %d\r\n", from, to, EILSEQ);
        return nullptr;
    }
    memset(buf.get() + used, 0, unit);
    *outBytes = used;
    return buf.release();
}

} // namespace

char *NZIconv_WideToEncoding(const wchar_t *text, const char *encoding)
{
    if (!text || !encoding)
        return nullptr;
    size_t n = wcslen(text);
    if (n > SIZE_MAX / sizeof(wchar_t) - 1)
        return nullptr;
    size_t converted = 0;
    return ConvertWhole(kWideName, encoding, reinterpret_cast<const char *>(text),
                        n * sizeof(wchar_t), (n + 1) * sizeof(wchar_t), 1, &converted);
}

wchar_t *NZIconv_EncodingToWide(const char *text, const char *encoding)
{
    if (!text || !encoding)
        return nullptr;
    size_t n = strlen(text);
    if (n > SIZE_MAX / sizeof(wchar_t) - 1)
        return nullptr;
    size_t converted = 0;
    char *out = ConvertWhole(encoding, kWideName, text, n, (n + 1) * sizeof(wchar_t),
                             sizeof(wchar_t), &converted);
    return reinterpret_cast<wchar_t *>(out);
}

char *NZIconv_WideToLocale(const wchar_t *text)
{
    return NZLocale_WideToNarrow(text, NZLocaleFailure::FailsAll);
}

wchar_t *NZIconv_LocaleToWide(const char *text)
{
    return NZLocale_NarrowToWide(text, NZLocaleFailure::FailsAll);
}

char *NZIconv_Utf8ToLocale(const char *text)
{
    wchar_t *wide = NZIconv_EncodingToWide(text, "UTF-8");
    if (!wide)
        return nullptr;
    char *result = NZIconv_WideToLocale(wide);
    free(wide);
    return result;
}

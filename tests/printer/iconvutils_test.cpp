// Text encoding conversion: explicit encodings through iconv, and the locale forms (each
// environment in a new process, as the library reads the environment's locale once).
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iconv.h>
#include <string>
#include <thread>
#include <vector>

#include "printer/iconvutils.h"
#include "support/FreshProcess.h"
#include "support/TestUtil.h"

namespace {

using quorvane_test::Bytes;
using quorvane_test::Hex;
using quorvane_test::ToHex;

Bytes BytesOf(const char *s)
{
    return s ? Bytes(s, s + strlen(s)) : Bytes();
}

// Captures what fn prints to standard output.
std::string StdoutOf(const std::function<void()> &fn)
{
    fflush(stdout);
    testing::internal::CaptureStdout();
    fn();
    fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

struct EncodeRow {
    const char *encoding;
    Bytes expected;
};

const EncodeRow kChineseRows[] = {
    {"UTF-8", Hex("E4 B8 AD E6 96 87")},
    {"GBK", Hex("D6 D0 CE C4")},
    {"BIG5", Hex("A4 A4 A4 E5")},
    {"SHIFT-JIS", Hex("92 86 95 B6")},
    {"EUC-KR", Hex("F1 E9 D9 FE")},
};

TEST(IconvUtils, WideChineseToEveryEncodingAndBack)
{
    for (const EncodeRow &row : kChineseRows) {
        SCOPED_TRACE(row.encoding);
        char *out = NZIconv_WideToEncoding(L"中文", row.encoding);
        ASSERT_NE(nullptr, out);
        EXPECT_EQ(ToHex(row.expected), ToHex(BytesOf(out)));
        wchar_t *back = NZIconv_EncodingToWide(out, row.encoding);
        ASSERT_NE(nullptr, back);
        EXPECT_STREQ(L"中文", back);
        free(back);
        free(out);
    }
}

TEST(IconvUtils, MixedTextRoundTripsThroughGbk)
{
    const wchar_t *text = L"Total 合计: 12.50 元\n";
    char *gbk = NZIconv_WideToEncoding(text, "GBK");
    ASSERT_NE(nullptr, gbk);
    wchar_t *back = NZIconv_EncodingToWide(gbk, "GBK");
    ASSERT_NE(nullptr, back);
    EXPECT_STREQ(text, back);
    free(back);
    free(gbk);
}

TEST(IconvUtils, EmptyTextGivesAllocatedEmptyString)
{
    char *out = NZIconv_WideToEncoding(L"", "GBK");
    ASSERT_NE(nullptr, out);
    EXPECT_STREQ("", out);
    free(out);
    wchar_t *wide = NZIconv_EncodingToWide("", "UTF-8");
    ASSERT_NE(nullptr, wide);
    EXPECT_STREQ(L"", wide);
    free(wide);
}

TEST(IconvUtils, NullArgumentsGiveNull)
{
    EXPECT_EQ(nullptr, NZIconv_WideToEncoding(nullptr, "UTF-8"));
    EXPECT_EQ(nullptr, NZIconv_WideToEncoding(L"a", nullptr));
    EXPECT_EQ(nullptr, NZIconv_EncodingToWide(nullptr, "UTF-8"));
    EXPECT_EQ(nullptr, NZIconv_EncodingToWide("a", nullptr));
    EXPECT_EQ(nullptr, NZIconv_Utf8ToLocale(nullptr));
}

TEST(IconvUtils, UnknownEncodingGivesNullSilently)
{
    char *out = reinterpret_cast<char *>(1);
    wchar_t *wide = reinterpret_cast<wchar_t *>(1);
    std::string printed = StdoutOf([&] {
        out = NZIconv_WideToEncoding(L"abc", "NO-SUCH-ENCODING");
        wide = NZIconv_EncodingToWide("abc", "NO-SUCH-ENCODING");
    });
    EXPECT_EQ(nullptr, out);
    EXPECT_EQ(nullptr, wide);
    EXPECT_EQ("", printed);
}

// Rows: text, source or target encoding, expected diagnostic.
TEST(IconvUtils, UnconvertibleInputPrintsFailureAndGivesNull)
{
    char expectWide[128], expectUtf[128], expectCut[128];
    snprintf(expectWide, sizeof expectWide,
             "iconv failed to convert str from WCHAR_T to GBK. errno %d\r\n", EILSEQ);
    snprintf(expectUtf, sizeof expectUtf,
             "iconv failed to convert str from UTF-8 to WCHAR_T. errno %d\r\n", EILSEQ);
    snprintf(expectCut, sizeof expectCut,
             "iconv failed to convert str from UTF-8 to WCHAR_T. errno %d\r\n", EINVAL);

    char *out = reinterpret_cast<char *>(1);
    EXPECT_EQ(expectWide, StdoutOf([&] { out = NZIconv_WideToEncoding(L"한", "GBK"); }));
    EXPECT_EQ(nullptr, out);

    struct Row {
        const char *utf8;
        const char *message;
    } rows[] = {
        {"ab\xFF", expectUtf},    // byte never valid in UTF-8
        {"ab\xE4\xB8", expectCut}, // sequence cut off at the end
    };
    for (const Row &row : rows) {
        wchar_t *wide = reinterpret_cast<wchar_t *>(1);
        EXPECT_EQ(row.message, StdoutOf([&] { wide = NZIconv_EncodingToWide(row.utf8, "UTF-8"); }));
        EXPECT_EQ(nullptr, wide);
        char *local = reinterpret_cast<char *>(1);
        EXPECT_EQ(row.message, StdoutOf([&] { local = NZIconv_Utf8ToLocale(row.utf8); }));
        EXPECT_EQ(nullptr, local);
    }
}

// Output longer than four bytes per character (a shift sequence around every character):
// the buffer grows to fit.
TEST(IconvUtils, LongOutputIsKeptWhole)
{
    std::wstring text;
    Bytes expected;
    const Bytes pair = Hex("1B 24 42 46 7C 1B 28 42 61"); // shift in, 日, shift out, a
    for (int i = 0; i < 8; ++i) {
        text += L"\u65e5a";
        expected.insert(expected.end(), pair.begin(), pair.end());
    }
    char *out = NZIconv_WideToEncoding(text.c_str(), "ISO-2022-JP");
    ASSERT_NE(nullptr, out);
    EXPECT_EQ(ToHex(expected), ToHex(BytesOf(out)));
    free(out);
}

// Only Unicode scalar values cross: a wide character above U+10FFFF or a surrogate is
// refused on the way out, and a sequence decoding above U+10FFFF on the way in, instead
// of 5- and 6-byte sequences or values no encoding has.
TEST(IconvUtils, TextOutsideUnicodeIsRefused)
{
    char wideToUtf[128], utfToWide[128];
    snprintf(wideToUtf, sizeof wideToUtf, "iconv failed to convert str from WCHAR_T to UTF-8. errno %d\r\n", EILSEQ);
    snprintf(utfToWide, sizeof utfToWide, "iconv failed to convert str from UTF-8 to WCHAR_T. errno %d\r\n", EILSEQ);
    const wchar_t above[] = {L'a', 0x110000, L'b', 0};
    const wchar_t largest[] = {0x7FFFFFFF, 0};
    const wchar_t surrogate[] = {L'a', 0xD800, 0};
    for (const wchar_t *text : {above, largest, surrogate}) {
        char *out = reinterpret_cast<char *>(1);
        EXPECT_EQ(wideToUtf, StdoutOf([&] { out = NZIconv_WideToEncoding(text, "UTF-8"); }));
        EXPECT_EQ(nullptr, out);
    }
    for (const char *utf8 : {"a\xF4\x90\x80\x80" "b", "\xFD\xBF\xBF\xBF\xBF\xBF"}) {
        wchar_t *wide = reinterpret_cast<wchar_t *>(1);
        EXPECT_EQ(utfToWide, StdoutOf([&] { wide = NZIconv_EncodingToWide(utf8, "UTF-8"); }));
        EXPECT_EQ(nullptr, wide);
    }
    // U+10FFFF itself is the last one that goes through, both ways.
    const wchar_t last[] = {0x10FFFF, 0};
    char *out = NZIconv_WideToEncoding(last, "UTF-8");
    ASSERT_NE(nullptr, out);
    EXPECT_EQ("F4 8F BF BF", ToHex(BytesOf(out)));
    wchar_t *back = NZIconv_EncodingToWide(out, "UTF-8");
    ASSERT_NE(nullptr, back);
    EXPECT_EQ(0, wcscmp(last, back));
    free(back);
    free(out);
}

// A stateful encoding gets its closing shift sequence.
TEST(IconvUtils, StatefulEncodingIsClosed)
{
    char *out = NZIconv_WideToEncoding(L"日本", "ISO-2022-JP");
    ASSERT_NE(nullptr, out);
    Bytes expected = Hex("1B 24 42 46 7C 4B 5C 1B 28 42");
    EXPECT_EQ(ToHex(expected), ToHex(BytesOf(out)));
    wchar_t *back = NZIconv_EncodingToWide(out, "ISO-2022-JP");
    ASSERT_NE(nullptr, back);
    EXPECT_STREQ(L"日本", back);
    free(back);
    free(out);
}

TEST(IconvUtils, LongTextConverts)
{
    std::wstring text;
    for (int i = 0; i < 5000; ++i)
        text += (i % 2) ? L'文' : L'a';
    char *out = NZIconv_WideToEncoding(text.c_str(), "UTF-8");
    ASSERT_NE(nullptr, out);
    EXPECT_EQ(2500u + 2500u * 3u, strlen(out));
    wchar_t *back = NZIconv_EncodingToWide(out, "UTF-8");
    ASSERT_NE(nullptr, back);
    EXPECT_EQ(text, std::wstring(back));
    free(back);
    free(out);
}

// Each call opens its own converter, so threads convert side by side.
TEST(IconvUtils, ConcurrentConversionsAgree)
{
    // Keep the converter modules loaded for the whole test: the C library loads and
    // unloads them under its own loader lock, which ThreadSanitizer cannot see.
    std::vector<iconv_t> pinned;
    for (const EncodeRow &row : kChineseRows) {
        pinned.push_back(iconv_open(row.encoding, "WCHAR_T"));
        pinned.push_back(iconv_open("WCHAR_T", row.encoding));
    }
    std::vector<std::thread> threads;
    std::vector<int> mismatches(sizeof kChineseRows / sizeof kChineseRows[0], 0);
    for (size_t t = 0; t < mismatches.size(); ++t) {
        threads.emplace_back([t, &mismatches] {
            const EncodeRow &row = kChineseRows[t];
            for (int i = 0; i < 200; ++i) {
                char *out = NZIconv_WideToEncoding(L"中文", row.encoding);
                wchar_t *back = out ? NZIconv_EncodingToWide(out, row.encoding) : nullptr;
                if (!out || BytesOf(out) != row.expected || !back || wcscmp(back, L"中文") != 0)
                    ++mismatches[t];
                free(back);
                free(out);
            }
        });
    }
    for (std::thread &th : threads)
        th.join();
    for (iconv_t cd : pinned)
        if (cd != (iconv_t)-1)
            iconv_close(cd);
    for (size_t t = 0; t < mismatches.size(); ++t)
        EXPECT_EQ(0, mismatches[t]) << kChineseRows[t].encoding;
}

// ---- Locale forms: each environment in a new process ----

// Conversions through the environment's locale, LC_ALL in the environment naming it. A null
// expectation is a null result.
struct ToLocaleRow {
    std::wstring wide;
    const char *narrow;
};
struct FromLocaleRow {
    const char *narrow;
    const wchar_t *wide;
};
struct Utf8ToLocaleRow {
    const char *utf8;
    const char *narrow;
};
struct LocaleTable {
    const char *locale;
    std::vector<ToLocaleRow> toLocale;
    std::vector<FromLocaleRow> fromLocale;
    std::vector<Utf8ToLocaleRow> utf8ToLocale;
};

std::string Shown(const char *s)
{
    return s ? "\"" + ToHex(BytesOf(s)) + "\"" : "null";
}

std::string Shown(const wchar_t *s)
{
    if (!s)
        return "null";
    std::string out = "L\"";
    char buf[16];
    for (const wchar_t *p = s; *p; ++p) {
        snprintf(buf, sizeof buf, "%s%X", p == s ? "" : " ", static_cast<unsigned>(*p));
        out += buf;
    }
    return out + "\"";
}

template <typename Char>
std::string Compare(const std::string &what, const Char *expected, Char *got)
{
    const bool same = expected ? got && std::basic_string<Char>(expected) == got : !got;
    std::string err = same ? "" : what + ": expected " + Shown(expected) + ", got " + Shown(got) + "\n";
    free(got);
    return err;
}

std::string RunLocaleTable(const LocaleTable &t)
{
    std::string err;
    for (size_t i = 0; i < t.toLocale.size(); ++i)
        err += Compare("to locale, row " + std::to_string(i), t.toLocale[i].narrow,
                       NZIconv_WideToLocale(t.toLocale[i].wide.c_str()));
    for (size_t i = 0; i < t.fromLocale.size(); ++i)
        err += Compare("from locale, row " + std::to_string(i), t.fromLocale[i].wide,
                       NZIconv_LocaleToWide(t.fromLocale[i].narrow));
    for (size_t i = 0; i < t.utf8ToLocale.size(); ++i)
        err += Compare("UTF-8 to locale, row " + std::to_string(i), t.utf8ToLocale[i].narrow,
                       NZIconv_Utf8ToLocale(t.utf8ToLocale[i].utf8));
    if (NZIconv_WideToLocale(nullptr) || NZIconv_LocaleToWide(nullptr) || NZIconv_Utf8ToLocale(nullptr))
        err += "null text gave a result\n";
    return err;
}

const wchar_t kAboveUnicode[] = {L'a', 0x110000, L'b', 0};
const wchar_t kSurrogate[] = {L'a', 0xD800, 0};
const wchar_t kLastScalar[] = {0x10FFFF, 0};
const wchar_t kLowByteZero[] = {L'a', 0x100, L'b', 0};
// Tag characters: U+E0001 (language tag) and U+E007F (cancel tag), wide and in UTF-8.
const wchar_t kTwoTags[] = L"\U000E0001\U000E007F";
const char kTwoTagsUtf8[] = "\xF3\xA0\x80\x81\xF3\xA0\x81\xBF";
// A flag: a black flag, then the tag characters that name the region.
const wchar_t kFlag[] = L"\U0001F3F4\U000E0067\U000E0062\U000E0073\U000E0063\U000E0074\U000E007F";

// The C and POSIX locales hold ASCII only; the C library drops the tag characters, which
// they have no bytes for, in place of failing.
LocaleTable AsciiLocaleTable(const char *locale)
{
    return {locale,
            {
                {L"plain", "plain"},
                {L"", ""},
                {L"ab\u00e9", nullptr},
                {kTwoTags, ""},
                {L"\U000E0001", ""},
                {L"a\U000E0001\U000E0002\U000E0003b", "ab"},
                {kFlag, nullptr},
                {kAboveUnicode, nullptr},
            },
            {
                {"abc", L"abc"},
                {"", L""},
                {"ab\xC3\xA9", nullptr},
            },
            {
                {"abc", "abc"},
                {"\xE4\xB8\xAD", nullptr},
                {kTwoTagsUtf8, ""},
                {"a\xF3\xA0\x80\x81z", "az"},
            }};
}

const LocaleTable kUtf8Table = {
    "C.UTF-8",
    {
        {L"中文", "\xE4\xB8\xAD\xE6\x96\x87"},
        {L"abc\u00e9", "abc\xC3\xA9"},
        {kTwoTags, kTwoTagsUtf8},
        // Text outside Unicode is refused (no 5- and 6-byte sequences); U+10FFFF converts.
        {kAboveUnicode, nullptr},
        {kSurrogate, nullptr},
        {kLastScalar, "\xF4\x8F\xBF\xBF"},
    },
    {
        {"\xE4\xB8\xAD\xE6\x96\x87", L"中文"},
        {kTwoTagsUtf8, kTwoTags},
        {"a\xF4\x90\x80\x80", nullptr},
        {"ab\xFF", nullptr},
        {"ab\xE4\xB8", nullptr}, // cut off by the terminator
    },
    {
        {"\xE4\xB8\xAD\xE6\x96\x87", "\xE4\xB8\xAD\xE6\x96\x87"},
        {kTwoTagsUtf8, kTwoTagsUtf8},
    },
};

// With no usable locale each character keeps its low 8 bits, up to the first zero, and each
// byte becomes the character of its value.
const LocaleTable kNoLocaleTable = {
    "xx_XX.no-such-locale",
    {
        {L"\u00e9", "\xE9"},
        {L"\u4e2d", "\x2D"},
        {L"abc", "abc"},
        {L"", ""},
        {kLowByteZero, "a"},
        {kTwoTags, "\x01\x7F"},
    },
    {
        {"\xE9" "A", L"\u00e9A"},
    },
    {
        {"\xC3\xA9", "\xE9"},
    },
};

void ExpectTable(const LocaleTable &t)
{
    quorvane_test::ExpectInFreshProcess({{"LC_ALL", t.locale}}, [&t] { return RunLocaleTable(t); });
}

TEST(IconvUtilsLocale, CLocale) { ExpectTable(AsciiLocaleTable("C")); }
TEST(IconvUtilsLocale, PosixLocale) { ExpectTable(AsciiLocaleTable("POSIX")); }
TEST(IconvUtilsLocale, WithoutUsableLocaleLowBytesAreUsed) { ExpectTable(kNoLocaleTable); }

TEST(IconvUtilsLocale, Utf8Locale)
{
    if (!quorvane_test::LocaleInstalled(kUtf8Table.locale))
        GTEST_SKIP() << "no " << kUtf8Table.locale << " locale on this machine";
    ExpectTable(kUtf8Table);
}

} // namespace

// Gray conversion and binarization: the vectors of each method, the dither matrix, the
// nine pixel formats, refusals, and bit-for-bit agreement of the fast paths with plain
// whole-image implementations of the same formulas.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "imgtest_util.h"
#include "nzcommon/imgprocess/binarize.h"
#include "nzcommon/imgprocess/grayconv.h"
#include "nzcommon/imgprocess/monoformat.h"

using imgtest::Bytes;
using imgtest::Hex;
using imgtest::Owned;

namespace {

// ---- plain reference implementations ---------------------------------------------------

std::vector<unsigned char> PackBits(const std::vector<int> &black, int w, int h)
{
    // Bytes per packed row, rounded up, so a partial byte holds the row's last pixels. For
    // example, w = 10 gives 2 bytes, and the last 6 bits of each row stay 0.
    int bpl = (w + 7) / 8;
    // The buffer starts zeroed, so padding bits past the width are always 0 and only black pixels
    // set bits.
    std::vector<unsigned char> r(static_cast<size_t>(bpl) * h, 0);
    // Pixels are packed most significant bit first: pixel x sets mask 0x80 >> (x % 8) in byte x /
    // 8. For example, x = 9 sets 0x40 in byte 1.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (black[static_cast<size_t>(y) * w + x])
                r[static_cast<size_t>(y) * bpl + x / 8] |= static_cast<unsigned char>(0x80 >> (x % 8));
    return r;
}

// Reference for the V2 diffusion. It does a serpentine scan with a 3-row by 5-column kernel whose
// weights sum to 44 (10 + 22 + 12). The whole error is spread, except the shares that fall outside
// the image.
std::vector<unsigned char> ReferenceDiffusionV2(const std::vector<unsigned char> &gray, int w, int h)
{
    // The work copy is kept in double, so spread error is neither rounded nor clamped. Values may
    // leave 0..255 until their pixel is quantized.
    std::vector<double> work(gray.begin(), gray.end());
    // Rows are dy = 0..2 and columns k = 0..4, standing for offsets -2..+2 along the scan. Row 0
    // has weights only at k = 3 and 4, so the current row gets error only ahead of the pixel.
    static const int kRight[3][5] = {{0, 0, 0, 6, 4}, {3, 5, 6, 5, 3}, {1, 3, 4, 3, 1}};
    for (int y = 0; y < h; ++y) {
        // Even rows run left to right and odd rows right to left.
        bool ltr = (y % 2) == 0;
        for (int i = 0; i < w; ++i) {
            int x = ltr ? i : w - 1 - i;
            double &v = work[static_cast<size_t>(y) * w + x];
            double e;
            // Threshold at 128. Below it, the pixel becomes 0 and its whole value is the error.
            // Otherwise it becomes 255 and the error is negative. For example, 200 becomes 255
            // with e = -55.
            if (v < 128) {
                e = v;
                v = 0;
            } else {
                e = v - 255;
                v = 255;
            }
            for (int dy = 0; dy < 3; ++dy) {
                for (int k = 0; k < 5; ++k) {
                    int weight = kRight[dy][k];
                    // The column offsets are mirrored on right-to-left rows, so the row-0 weights
                    // always land on pixels not yet scanned.
                    int dx = ltr ? k - 2 : 2 - k;
                    int tx = x + dx, ty = y + dy;
                    // Zero weights and targets off either side or below the last row are skipped.
                    // dy is never negative, so no top check is needed.
                    if (weight == 0 || tx < 0 || tx >= w || ty >= h)
                        continue;
                    work[static_cast<size_t>(ty) * w + tx] += e * weight / 44;
                }
            }
        }
    }
    // Each pixel is final once quantized, since error only goes ahead or downward. Every value
    // here is therefore 0 or 255, and <= 127 picks the zeros.
    std::vector<int> black(work.size());
    for (size_t i = 0; i < work.size(); ++i)
        black[i] = work[i] <= 127;
    return PackBits(black, w, h);
}

// Reference for Floyd-Steinberg. It scans every row left to right, spreads 7, 3, 5 and 1
// sixteenths of the error, and clamps the byte work buffer to 0..255 after each addition.
std::vector<unsigned char> ReferenceFloydSteinberg(const std::vector<unsigned char> &gray, int w, int h)
{
    std::vector<unsigned char> work = gray;
    std::vector<int> black(work.size());
    // Adds a share to one neighbour. Targets outside the image are ignored, and the sum is clamped
    // to a byte.
    auto add = [&](int x, int y, int d) {
        if (x < 0 || x >= w || y >= h)
            return;
        int v = work[static_cast<size_t>(y) * w + x] + d;
        work[static_cast<size_t>(y) * w + x] = static_cast<unsigned char>(v < 0 ? 0 : (v > 255 ? 255 : v));
    };
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            int v = work[static_cast<size_t>(y) * w + x];
            // The error is v when the pixel goes black and v - 255 when it goes white. Integer
            // division truncates toward zero, so e = -55 gives -385 / 16 = -24 to the right.
            int e = v < 128 ? v : v - 255;
            // Black is decided on the value before this pixel's error is spread.
            black[static_cast<size_t>(y) * w + x] = v < 128;
            add(x + 1, y, e * 7 / 16);
            add(x - 1, y + 1, e * 3 / 16);
            add(x, y + 1, e * 5 / 16);
            add(x + 1, y + 1, e * 1 / 16);
        }
    }
    return PackBits(black, w, h);
}

// Reference gray: integer luma truncated. When an alpha is given, the gray is composited over
// white.
unsigned char ReferenceGray(int r, int g, int b, int a)
{
    // 0.299 R + 0.587 G + 0.114 B truncated, exactly.
    unsigned char gray = static_cast<unsigned char>((299 * r + 587 * g + 114 * b) / 1000);
    // A negative alpha means the format has no alpha channel; callers pass -1.
    if (a < 0)
        return gray;
    // t is the transparency. a = 0 gives t = 1 and pure white 255; a = 255 gives t = 0 and the
    // luma unchanged.
    double t = 1 - a / 255.0;
    // Adding 0.5 before the cast rounds to the nearest value.
    return static_cast<unsigned char>(t * 255 + gray * (1 - t) + 0.5);
}

// A gray image with smooth areas, sharp edges and noise.
std::vector<unsigned char> TestGray(int w, int h, uint32_t seed)
{
    imgtest::Lcg r(seed);
    std::vector<unsigned char> g(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // A sine wave around 128 with amplitude 100, plus integer noise from -20 to +20.
            double v = 128 + 100 * sin(x * 0.07 + y * 0.03) + static_cast<int>(r.Next() % 41) - 20;
            // Blocks of 13 by 7 pixels on every fifth diagonal band become a 0/255 checkerboard,
            // giving hard edges.
            if ((x / 13 + y / 7) % 5 == 0)
                v = (x + y) % 2 ? 0 : 255;
            // The value is clamped to a byte before truncation.
            g[static_cast<size_t>(y) * w + x] = static_cast<unsigned char>(v < 0 ? 0 : (v > 255 ? 255 : v));
        }
    }
    return g;
}

// Drives any of the four binarizer entry points that share this signature. A stride of 0 means the
// rows are packed at width w.
std::vector<unsigned char> Binarized(unsigned char *(*f)(const unsigned char *, int, int, int, int *, int *),
                               const std::vector<unsigned char> &gray, int w, int h, int stride = 0)
{
    // The -1 sentinels make an untouched output fail the checks below.
    int size = -1, bpl = -1;
    Owned r(f(gray.data(), w, h, stride ? stride : w, &size, &bpl));
    // Checks the packed layout: (w + 7) / 8 bytes per row and bpl * h bytes in all.
    EXPECT_EQ((w + 7) / 8, bpl);
    EXPECT_EQ(bpl * h, size);
    return Bytes(r.get(), size);
}

// ---- tests -----------------------------------------------------------------------------

TEST(Binarize, DitherMatrixIsTheRecursiveBayerMatrix)
{
    // The first row is checked byte for byte before the whole matrix is rebuilt.
    const unsigned char row0[16] = {0, 128, 32, 160, 8, 136, 40, 168, 2, 130, 34, 162, 10, 138, 42, 170};
    EXPECT_EQ(0, memcmp(row0, Floyd16x16[0], 16));
    int m[16][16] = {{0}};
    // n doubles through 1, 2, 4 and 8, growing m to 2x2, 4x4, 8x8 and 16x16.
    for (int n = 1; n < 16; n *= 2) {
        int next[16][16];
        static const int d[2][2] = {{0, 2}, {3, 1}};
        // Each new cell is 4 times the entry of the previous matrix plus the 2x2 offset of its
        // quadrant. At n = 1, m is all 0, so the result is d itself: 0 2 / 3 1.
        for (int y = 0; y < 2 * n; ++y)
            for (int x = 0; x < 2 * n; ++x)
                next[y][x] = 4 * m[y % n][x % n] + d[y / n][x / n];
        memcpy(m, next, sizeof(m));
    }
    // The recursion yields each value 0..255 once. The tested matrix differs in one cell, 254 in
    // place of the 255, so 254 appears twice and 255 never.
    m[15][0] = 254;
    int count[256] = {0};
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            EXPECT_EQ(m[y][x], Floyd16x16[y][x]) << y << "," << x;
            ++count[Floyd16x16[y][x]];
        }
    EXPECT_EQ(2, count[254]);
    EXPECT_EQ(0, count[255]);
}

TEST(Binarize, FlatImages)
{
    using Fn = unsigned char *(*)(const unsigned char *, int, int, int, int *, int *);
    struct {
        const char *name;
        Fn fn;
    } methods[] = {
        {"dither", Quorvane_ImgUtils_ConvertGrayImageToMonoFormatUseDithering},
        {"threshold", Quorvane_ImgUtils_ConvertGrayImageToMonoFormatUseThresholding},
        {"diffusion", Quorvane_ImgUtils_ConvertGrayImageToMonoFormatUseErrorDiffusionV2},
        {"floyd-steinberg", Quorvane_ImgUtils_ConvertGrayImageToMonoFormatUseErrorDiffusion},
    };
    // Width 20 packs into 3 bytes per row, the last 4 bits of which are padding.
    const int w = 20, h = 5;
    for (const auto &m : methods) {
        std::vector<unsigned char> white(w * h, 255), black(w * h, 0);
        EXPECT_EQ(std::vector<unsigned char>(3 * h, 0), Binarized(m.fn, white, w, h)) << m.name;
        std::vector<unsigned char> ones;
        // Black rows are 20 set bits followed by 4 zero padding bits. White rows are all zero
        // bytes.
        for (int y = 0; y < h; ++y)
            ones.insert(ones.end(), {0xFF, 0xFF, 0xF0});
        EXPECT_EQ(ones, Binarized(m.fn, black, w, h)) << m.name;
    }
}

// Thresholding: black below the picture's mean gray. A picture of one gray level has
// nothing below its mean and prints black when that gray is below 128 (darker than
// middle gray), white otherwise. Rows of pixels alternate between gray a and gray b
// (b on odd x + y); large pictures are split into blocks over the threads.
TEST(Binarize, ThresholdOfOneAndTwoGrayLevels)
{
    const struct {
        const char *name;
        int w, h;
        unsigned char a, b;
        int blackBelow; // a pixel is black when its gray is below this
    } rows[] = {
        {"all 0", 20, 5, 0, 0, 128},
        {"all 127", 20, 5, 127, 127, 128},
        {"all 128", 20, 5, 128, 128, 128},
        {"all 255", 20, 5, 255, 255, 128},
        {"1x1 of 0", 1, 1, 0, 0, 128},
        {"1x1 of 127", 1, 1, 127, 127, 128},
        {"1x1 of 128", 1, 1, 128, 128, 128},
        {"1x1 of 200", 1, 1, 200, 200, 128},
        {"all 40, in blocks over the threads", 1024, 1024, 40, 40, 128},
        {"all 200, in blocks over the threads", 1024, 1024, 200, 200, 128},
        {"two levels 0 and 255", 20, 5, 0, 255, 128},
        {"two levels 200 and 210: mean 205", 20, 6, 200, 210, 205},
        {"two levels 10 and 11: mean 10.5", 9, 9, 10, 11, 11},
        {"two levels in blocks over the threads", 1024, 1024, 90, 100, 95},
    };
    // Each picture is a checkerboard of a and b. The expected raster is built from the row's
    // blackBelow cut. For example, the 9x9 picture of 10 and 11 has mean 850 / 81, just under
    // 10.5, so only the 10s are black.
    for (const auto &r : rows) {
        std::vector<unsigned char> gray(static_cast<size_t>(r.w) * r.h);
        std::vector<int> black(gray.size());
        for (int y = 0; y < r.h; ++y)
            for (int x = 0; x < r.w; ++x) {
                const size_t i = static_cast<size_t>(y) * r.w + x;
                gray[i] = (x + y) % 2 ? r.b : r.a;
                black[i] = gray[i] < r.blackBelow;
            }
        const std::vector<unsigned char> expected = PackBits(black, r.w, r.h);
        EXPECT_EQ(expected, Binarized(Quorvane_ImgUtils_ConvertGrayImageToMonoFormatUseThresholding, gray, r.w, r.h))
            << r.name;
        // The same picture as neutral RGB pixels: each keeps its gray, so the rule holds on
        // the gray after conversion.
        std::vector<unsigned char> rgb(gray.size() * 3);
        // Each gray becomes an RGB pixel with three equal channels. Since the luma weights sum to
        // 1000/1000, the converted gray equals the original.
        for (size_t i = 0; i < rgb.size(); ++i)
            rgb[i] = gray[i / 3];
        int size = -1, bpl = -1;
        // Takes the RGB path with the threshold method, with a stride of three bytes per pixel.
        Owned out(NZImg_BinarizePixels(rgb.data(), r.w, r.h, r.w * 3, NZIMG_FORMAT_RGB, NZIMG_METHOD_THRESHOLD, &size,
                                       &bpl));
        ASSERT_NE(out.get(), nullptr) << r.name;
        EXPECT_EQ(expected, Bytes(out.get(), size)) << r.name << ", RGB";
    }
}

TEST(Binarize, DitherOfMidGrayBlackensHalfTheMatrix)
{
    // 32x32 covers the 16x16 dither matrix four times.
    std::vector<unsigned char> gray(32 * 32, 128);
    std::vector<unsigned char> r = Binarized(Quorvane_ImgUtils_ConvertGrayImageToMonoFormatUseDithering, gray, 32, 32);
    int blacks = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            // Reads pixel x of row y, most significant bit first, from 4 bytes per row.
            bool bit = (r[y * 4 + x / 8] >> (7 - x % 8)) & 1;
            // A gray of 128 is black exactly where the matrix entry is at least 128.
            EXPECT_EQ(Floyd16x16[y % 16][x % 16] >= 128, bit);
            blacks += bit;
        }
    // Each 16x16 tile has 128 entries of at least 128: the 127 values 128..254 plus the second
    // 254. Four tiles give 512.
    EXPECT_EQ(512, blacks);
}

TEST(Binarize, ThresholdAtTheMean)
{
    // Mean of 10, 20, 30, 40 is 25: values below are black, the mean itself white.
    std::vector<unsigned char> gray = {10, 20, 30, 40, 25, 25, 24, 26};
    // All 8 pixels, 25 and 26 included, average 200 / 8 = 25. Row 0 blackens 10 and 20, giving C0;
    // row 1 blackens only 24 at x = 2, giving 20.
    std::vector<unsigned char> r = Binarized(Quorvane_ImgUtils_ConvertGrayImageToMonoFormatUseThresholding, gray, 4, 2);
    EXPECT_EQ(Hex("C0 20"), r);
}

// Both diffusion paths (the processor's blend and the plain one) against the whole-image
// reference, over widths odd and even, down to one pixel.
TEST(Binarize, DiffusionMatchesWholeImageReference)
{
    // Widths of 1, 2, odd and even, and several bytes wide, so the edge and padding handling is
    // covered on both scan directions.
    const struct {
        int w, h;
    } sizes[] = {{1, 1}, {1, 7}, {2, 3}, {3, 9}, {5, 4}, {17, 11}, {64, 40}, {333, 97}};
    // Pure noise over the whole range exercises every branch of the share computation.
    const std::vector<unsigned char> noise = imgtest::RandomBytes(257 * 63, 99);
    // First with the processor's blend (false), then with the generic diffusion. The switch is
    // global.
    for (bool generic : {false, true}) {
        NZImg_UseGenericDiffusion(generic);
        for (const auto &s : sizes) {
            // The seed depends on the size, so each image differs.
            std::vector<unsigned char> gray = TestGray(s.w, s.h, static_cast<uint32_t>(s.w * 131 + s.h));
            EXPECT_EQ(ReferenceDiffusionV2(gray, s.w, s.h),
                      Binarized(Quorvane_ImgUtils_ConvertGrayImageToMonoFormatUseErrorDiffusionV2, gray, s.w, s.h))
                << s.w << "x" << s.h << " generic " << generic;
        }
        EXPECT_EQ(ReferenceDiffusionV2(noise, 257, 63),
                  Binarized(Quorvane_ImgUtils_ConvertGrayImageToMonoFormatUseErrorDiffusionV2, noise, 257, 63));
    }
    // Restores the blend for the Floyd-Steinberg checks and for the tests that follow.
    NZImg_UseGenericDiffusion(false);
    for (const auto &s : sizes) {
        std::vector<unsigned char> gray = TestGray(s.w, s.h, static_cast<uint32_t>(s.w * 131 + s.h));
        EXPECT_EQ(ReferenceFloydSteinberg(gray, s.w, s.h),
                  Binarized(Quorvane_ImgUtils_ConvertGrayImageToMonoFormatUseErrorDiffusion, gray, s.w, s.h))
            << s.w << "x" << s.h;
    }
}

TEST(Binarize, StrideAndRefusals)
{
    // The stride skips padding bytes that must not be read as pixels.
    std::vector<unsigned char> padded = {0, 255, 9, 9, 255, 0, 9, 9};
    // Two rows of two pixels, with two padding bytes each at stride 4. Row 0 has black at x = 0
    // (80); row 1 has black at x = 1 (40).
    std::vector<unsigned char> r = Binarized(Quorvane_ImgUtils_ConvertGrayImageToMonoFormatUseDithering, padded, 2, 2, 4);
    EXPECT_EQ(Hex("80 40"), r);
    // The -5 sentinels confirm that refused calls leave both outputs unwritten.
    int size = -5, bpl = -5;
    // Refused in turn: a stride shorter than the width, width 0, height -1, a fifth argument of 3
    // where the other calls pass 0, and null pixels.
    EXPECT_EQ(nullptr, Quorvane_ImgUtils_ConvertGrayImageToMonoFormat(padded.data(), 2, 2, 1, 0, &size, &bpl));
    EXPECT_EQ(nullptr, Quorvane_ImgUtils_ConvertGrayImageToMonoFormat(padded.data(), 0, 2, 2, 0, &size, &bpl));
    EXPECT_EQ(nullptr, Quorvane_ImgUtils_ConvertGrayImageToMonoFormat(padded.data(), 2, -1, 2, 0, &size, &bpl));
    EXPECT_EQ(nullptr, Quorvane_ImgUtils_ConvertGrayImageToMonoFormat(padded.data(), 2, 2, 2, 3, &size, &bpl));
    EXPECT_EQ(nullptr, Quorvane_ImgUtils_ConvertGrayImageToMonoFormat(nullptr, 2, 2, 2, 0, &size, &bpl));
    EXPECT_EQ(-5, size);
    EXPECT_EQ(-5, bpl);
}

TEST(GrayConv, PixelFormatsAgreeWithTheFormula)
{
    imgtest::Lcg rnd(5);
    const int n = 2000;
    std::vector<unsigned char> r(n), g(n), b(n), a(n);
    for (int i = 0; i < n; ++i) {
        r[i] = rnd.Byte();
        g[i] = rnd.Byte();
        b[i] = rnd.Byte();
        // The first 256 pixels carry every alpha value from 0 to 255 in turn. The rest get random
        // alpha.
        a[i] = i < 256 ? static_cast<unsigned char>(i) : rnd.Byte();
    }
    // Pixels 256 to 511: every neutral gray, opaque. Each keeps its value in every format
    // (the luma is exact: 0.299 + 0.587 + 0.114 = 1).
    const int kNeutral = 256;
    // Pixels 256..511 hold every neutral gray, fully opaque.
    for (int v = 0; v < 256; ++v) {
        r[kNeutral + v] = g[kNeutral + v] = b[kNeutral + v] = static_cast<unsigned char>(v);
        a[kNeutral + v] = 255;
    }
    // Byte offsets of R, G, B and A within one pixel, with -1 for no alpha. In table order: 4 is
    // R,G,B; 5 is B,G,R; 6 is A,R,G,B; 7 is R,G,B,A; 8 is A,B,G,R; 9 is B,G,R,A.
    struct {
        int format;
        int size;
        int ri, gi, bi, ai;
    } formats[] = {{4, 3, 0, 1, 2, -1}, {5, 3, 2, 1, 0, -1}, {6, 4, 1, 2, 3, 0},
                   {7, 4, 0, 1, 2, 3},  {8, 4, 3, 2, 1, 0},  {9, 4, 2, 1, 0, 3}};
    for (const auto &f : formats) {
        std::vector<unsigned char> px(static_cast<size_t>(n) * f.size);
        for (int i = 0; i < n; ++i) {
            px[i * f.size + f.ri] = r[i];
            px[i * f.size + f.gi] = g[i];
            px[i * f.size + f.bi] = b[i];
            if (f.ai >= 0)
                px[i * f.size + f.ai] = a[i];
        }
        // One row of n pixels and, through the stride, 2 rows of n / 2.
        Owned gray(Quorvane_ImgUtils_ConvertImageToGrayFormat(px.data(), n, 1, n * f.size, f.format));
        ASSERT_NE(nullptr, gray.get()) << f.format;
        // Every pixel must match the integer formula exactly, including the alpha composite for
        // formats with alpha.
        for (int i = 0; i < n; ++i)
            ASSERT_EQ(ReferenceGray(r[i], g[i], b[i], f.ai >= 0 ? a[i] : -1), gray.get()[i])
                << "format " << f.format << " pixel " << i;
        for (int v = 0; v < 256; ++v)
            ASSERT_EQ(v, gray.get()[kNeutral + v]) << "format " << f.format << " neutral gray " << v;
        // 500 pixels wide with a stride of 1000 pixels. Row 1 therefore starts at source pixel
        // 1000, which is n / 2, and lands at output index 500, which is n / 4. Source pixels
        // 500..999 are skipped.
        Owned rows(Quorvane_ImgUtils_ConvertImageToGrayFormat(px.data(), n / 4, 2, n / 2 * f.size, f.format));
        ASSERT_NE(nullptr, rows.get());
        EXPECT_EQ(gray.get()[n / 2], rows.get()[n / 4]);
    }
}

TEST(GrayConv, AlphaCompositesOverWhite)
{
    // RGBA (0, 0, 0, 0) is white, (0, 0, 0, 255) black.
    std::vector<unsigned char> rgba = {0, 0, 0, 0, 0, 0, 0, 255};
    // Format 7 with stride 8: two RGBA pixels in one row.
    Owned gray(Quorvane_ImgUtils_ConvertImageToGrayFormat(rgba.data(), 2, 1, 8, 7));
    EXPECT_EQ(Hex("FF 00"), Bytes(gray.get(), 2));
    // The three methods each turn the white pixel white and the black one black. The packed byte
    // is 0x40: only x = 1 is set.
    for (int method = 0; method < 3; ++method) {
        int size = 0, bpl = 0;
        Owned raster(Quorvane_ImgUtils_ConvertImagePixelsToMonoFormat(rgba.data(), 2, 1, 8, 7, method, &size, &bpl));
        EXPECT_EQ(Hex("40"), Bytes(raster.get(), size)) << method;
    }
}

TEST(GrayConv, UnknownFormatsAndBadStridesAreRefused)
{
    std::vector<unsigned char> px(64, 0x80);
    // Formats outside 3..9 are refused. 0, 1, 2, 10 and -1 are tried.
    for (int format : {0, 1, 2, 10, -1})
        EXPECT_EQ(nullptr, Quorvane_ImgUtils_ConvertImageToGrayFormat(px.data(), 4, 4, 16, format)) << format;
    // A stride of 11 is short of 4 RGB pixels, which need 12 bytes. Height 0 is refused as well.
    EXPECT_EQ(nullptr, Quorvane_ImgUtils_ConvertImageToGrayFormat(px.data(), 4, 4, 11, 4));
    EXPECT_EQ(nullptr, Quorvane_ImgUtils_ConvertImageToGrayFormat(px.data(), 4, 0, 16, 4));
    // A stride exactly equal to the row bytes is accepted.
    Owned ok(Quorvane_ImgUtils_ConvertImageToGrayFormat(px.data(), 4, 4, 12, 4));
    EXPECT_NE(nullptr, ok.get());
}

TEST(MonoFormat, OneBitFormats)
{
    // Format 1, width 10, stride 2: the six low bits of every second byte are cleared.
    std::vector<unsigned char> mono = Hex("FF FF AB CD");
    int size = 0, bpl = 0;
    // Format 1 with a method of 77 still gives a raster. Width 10 keeps 10 bits per row, so the
    // second byte of each row is masked to C0.
    Owned r1(Quorvane_ImgUtils_ConvertImagePixelsToMonoFormat(mono.data(), 10, 2, 2, 1, 77, &size, &bpl));
    EXPECT_EQ(2, bpl);
    EXPECT_EQ(4, size);
    EXPECT_EQ(Hex("FF C0 AB C0"), Bytes(r1.get(), size));
    // Format 2: bit-reversed bytes, bits beyond the width left as they are.
    std::vector<unsigned char> lsb = Hex("01 F0 80 0F");
    // Each byte is bit-reversed: 01 becomes 80 and F0 becomes 0F. Bits past the width, such as
    // those from 0F, stay set.
    Owned r2(Quorvane_ImgUtils_ConvertImagePixelsToMonoFormat(lsb.data(), 10, 2, 2, 2, 0, &size, &bpl));
    EXPECT_EQ(Hex("80 0F 01 F0"), Bytes(r2.get(), size));
    // Checks the whole table against a bit-by-bit reversal.
    for (int i = 0; i < 256; ++i) {
        int rev = 0;
        for (int bit = 0; bit < 8; ++bit)
            rev |= ((i >> bit) & 1) << (7 - bit);
        EXPECT_EQ(rev, BitReverseTable256[i]);
    }
    // A stride shorter than the row of dots is refused.
    EXPECT_EQ(nullptr, Quorvane_ImgUtils_ConvertImagePixelsToMonoFormat(mono.data(), 10, 2, 1, 1, 0, &size, &bpl));
}

TEST(MonoFormat, DispatchAndRefusals)
{
    // The gray is rebuilt from the random RGB with the reference formula, so the gray and RGB
    // paths must agree byte for byte.
    std::vector<unsigned char> gray = TestGray(40, 12, 3);
    std::vector<unsigned char> rgb = imgtest::RandomBytes(gray.size() * 3, 11);
    for (size_t i = 0; i < gray.size(); ++i)
        gray[i] = ReferenceGray(rgb[i * 3], rgb[i * 3 + 1], rgb[i * 3 + 2], -1);
    for (int method = 0; method < 3; ++method) {
        int size = 0, bpl = 0, size2 = 0, bpl2 = 0;
        // Format 3 is one byte per pixel, at stride 40. Format 4 is RGB, at stride 120.
        Owned a(Quorvane_ImgUtils_ConvertImagePixelsToMonoFormat(gray.data(), 40, 12, 40, 3, method, &size, &bpl));
        Owned b(Quorvane_ImgUtils_ConvertImagePixelsToMonoFormat(rgb.data(), 40, 12, 120, 4, method, &size2, &bpl2));
        // 40 pixels pack into 5 bytes per row; 12 rows give 60 bytes.
        EXPECT_EQ(5, bpl);
        EXPECT_EQ(60, size);
        // RGB goes through the gray of the formula, then the same binarizer.
        EXPECT_EQ(Bytes(a.get(), size), Bytes(b.get(), size2)) << method;
    }
    int size = -1, bpl = -1;
    // Refused: method 3, format 0, a stride of 119 for 120 bytes of RGB, and a 65536 x 65536
    // picture.
    EXPECT_EQ(nullptr, Quorvane_ImgUtils_ConvertImagePixelsToMonoFormat(rgb.data(), 40, 12, 120, 4, 3, &size, &bpl));
    EXPECT_EQ(nullptr, Quorvane_ImgUtils_ConvertImagePixelsToMonoFormat(rgb.data(), 40, 12, 120, 0, 0, &size, &bpl));
    EXPECT_EQ(nullptr, Quorvane_ImgUtils_ConvertImagePixelsToMonoFormat(rgb.data(), 40, 12, 119, 4, 0, &size, &bpl));
    EXPECT_EQ(nullptr,
              Quorvane_ImgUtils_ConvertImagePixelsToMonoFormat(rgb.data(), 0x10000, 0x10000, 0x30000, 4, 0, &size,
                                                               &bpl));
    // No refused call touched the size or bytes-per-line outputs.
    EXPECT_EQ(-1, size);
    EXPECT_EQ(-1, bpl);
}

} // namespace

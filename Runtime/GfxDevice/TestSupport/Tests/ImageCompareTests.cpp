/*
 * Checks the PNG reader and writer, the in-memory and file comparisons and the command-line
 * program against small generated images. The fixture gives each test its own scratch folder, a
 * known gradient image, a helper that writes images as PNG files and a runner for the program. A
 * typical test changes a few chosen pixels in a copy of the gradient, compares it with the
 * original and checks the status, the counts and the message. Many expected numbers follow from
 * the gradient's formula, so changing that formula means working them out again.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <utility>
#include <vector>
#include <unistd.h>

#include "Runtime/GfxDevice/TestSupport/Tests/ImageCompare/ImageCompare.h"
#include "Tests/TestPaths.h"

namespace
{
// Every image is written by the test itself into a scratch folder, then compared through the
// files, in process and through the program.
class ImageCompareTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp overwrites the six X characters in place, so this has to be a writable array and
        // not a pointer to a literal. The unique name lets tests reuse file names such as
        // "reference.png" without meeting each other's files, even when run in parallel.
        char folder[] = "/tmp/quelt-imagecompare-XXXXXX";
        // A fatal failure in SetUp makes gtest skip the test body, so no test writes files without
        // a folder.
        ASSERT_NE(mkdtemp(folder), nullptr);
        m_Root = folder;
    }

    void TearDown() override { std::filesystem::remove_all(m_Root); }

    std::string Path(const std::string& name) const { return m_Root + "/" + name; }

    // A 6x4 image whose pixels all differ, so a flip or a shift cannot compare equal.
    static ComparedImage Gradient()
    {
        ComparedImage image = ComparedImage::Filled(6, 4, 0, 0, 0);
        for (uint32_t y = 0; y < image.height; ++y)
        {
            for (uint32_t x = 0; x < image.width; ++x)
            {
                uint8_t* p = image.Pixel(x, y);
                // Red encodes the column and green the row: x * 40 reaches 200 and y * 60 reaches
                // 180, so nothing wraps in 8 bits and tests can add small offsets to a channel.
                p[0] = uint8_t(x * 40);
                p[1] = uint8_t(y * 60);
                // Blue and alpha also vary, so a swapped or dropped channel shows up. Alpha runs
                // from 255 on row 0 down to 252 on row 3.
                p[2] = uint8_t(100 + x + y);
                p[3] = uint8_t(255 - y);
            }
        }
        return image;
    }

    // Returns the full path so that a call can stand directly as an argument of a read or compare.
    // An existing name is meant to be replaced, which the loops below rely on when they write the
    // same name again.
    std::string Write(const std::string& name, const ComparedImage& image, bool withAlpha = true)
    {
        std::string error;
        // The ASSERT macros return without a value and cannot be used in a function returning a
        // string, so a failed write is recorded and the test goes on.
        EXPECT_TRUE(WritePngImage(Path(name), image, error, withAlpha)) << error;
        return Path(name);
    }

    struct ProgramRun
    {
        // Stays -1 when the program could not be started or did not exit normally, which equals
        // none of the program's statuses 0, 1 and 2.
        int status = -1;
        std::string output;
    };

    // Runs the program through the shell and collects its exit status and text. The arguments are
    // pasted in unquoted, so paths in them must hold no spaces or shell characters; the scratch
    // folder's name and the file names used here meet that.
    static ProgramRun RunProgram(const std::string& arguments)
    {
        ProgramRun run;
        // The program prints errors to stderr and other results to stdout; popen captures stdout
        // only, so the two are merged.
        const std::string command = "'" + TestProgramPath("QueltImageCompare") + "' " + arguments + " 2>&1";
        FILE* pipe = popen(command.c_str(), "r");
        if (pipe == nullptr)
            return run;
        char buffer[1024];
        size_t count;
        // Reads until end of file before pclose, so the program can finish writing its output.
        // fread adds no terminator, hence the append with an explicit count.
        while ((count = std::fread(buffer, 1, sizeof(buffer), pipe)) != 0)
            run.output.append(buffer, count);
        const int status = pclose(pipe);
        // pclose returns a wait status, not the exit code, so the code has to be extracted and is
        // valid only after a normal exit.
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return run;
    }

    std::string m_Root;
};

TEST_F(ImageCompareTest, WrittenImagesReadBackTopRowFirstWithTheirChannels)
{
    const ComparedImage gradient = Gradient();
    ComparedImage read;
    std::string error;
    ASSERT_TRUE(ReadPngImage(Write("rgba.png", gradient), read, error)) << error;
    EXPECT_EQ(read.width, 6u);
    EXPECT_EQ(read.height, 4u);
    EXPECT_EQ(read.rgba, gradient.rgba);

    // An RGB file reads with opaque alpha.
    ASSERT_TRUE(ReadPngImage(Write("rgb.png", gradient, false), read, error)) << error;
    // The last pixel of the last row is 5 * 40 = 200 red and 3 * 60 = 180 green, so a wrong row
    // stride for three-byte pixels would show here.
    EXPECT_EQ(read.Pixel(5, 3)[0], 200);
    EXPECT_EQ(read.Pixel(5, 3)[1], 180);
    // Row 3 has alpha 252 in the gradient, so 255 proves the channel was dropped from the file; on
    // row 0 both would be 255.
    EXPECT_EQ(read.Pixel(0, 3)[3], 255);
}

struct ChannelCase
{
    const char* name;
    int32_t offBy;     // how far one channel of pixel (4, 2) is moved
    int32_t tolerance;
    uint64_t maxDiffering;
    ImageCompareStatus status;
    // Counted apart from the status: the last case below has one differing pixel and still
    // matches, because one is allowed.
    uint64_t differing;
};

TEST_F(ImageCompareTest, OneChannelOffCountsOnlyBeyondTheTolerance)
{
    const ChannelCase cases[] = {
        {"equal", 0, 0, 0, kImagesMatch, 0},
        {"off by the tolerance", 3, 3, 0, kImagesMatch, 0},
        {"off by one more than the tolerance", 4, 3, 0, kImagesDiffer, 1},
        {"off by one with no tolerance", 1, 0, 0, kImagesDiffer, 1},
        {"one differing pixel allowed", 50, 3, 1, kImagesMatch, 1},
    };
    const ComparedImage reference = Gradient();
    const std::string referencePath = Write("reference.png", reference);
    for (const ChannelCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        ComparedImage changed = reference;
        // Green of pixel (4, 2) is 2 * 60 = 120, so even the largest offset gives 170 and the
        // difference equals offBy exactly.
        changed.Pixel(4, 2)[1] = uint8_t(changed.Pixel(4, 2)[1] + c.offBy);
        ImageCompareOptions options;
        options.tolerance = c.tolerance;
        options.maxDifferingPixels = c.maxDiffering;
        const ImageCompareResult result = CompareImageFiles(referencePath, Write("changed.png", changed), options);
        EXPECT_EQ(result.status, c.status) << result.message;
        EXPECT_EQ(result.differingPixels, c.differing);
        // The largest difference is reported even within the tolerance: an offset of 3 with
        // tolerance 3 counts no pixel but still gives 3 here.
        EXPECT_EQ(result.largestDifference, c.offBy);
        if (c.differing != 0)
        {
            EXPECT_EQ(result.firstX, 4u);
            EXPECT_EQ(result.firstY, 2u);
        }
    }
}

TEST_F(ImageCompareTest, TheFirstDifferingPixelIsTheTopmostInRowOrder)
{
    const ComparedImage reference = Gradient();
    ComparedImage changed = reference;
    // The changes are made in an order unlike the scan order. Row 1 comes before row 3, and within
    // row 1 column 2 comes before column 5, so (2, 1) must be reported first.
    changed.Pixel(1, 3)[0] = 0xEE;
    changed.Pixel(5, 1)[2] = 0;
    changed.Pixel(2, 1)[3] = 0;
    const ImageCompareResult result = CompareImages(reference, changed, ImageCompareOptions());
    EXPECT_EQ(result.status, kImagesDiffer);
    EXPECT_EQ(result.differingPixels, 3u);
    EXPECT_EQ(result.firstX, 2u);
    EXPECT_EQ(result.firstY, 1u);
    EXPECT_EQ(result.largestDifference, 254 - 0); // alpha 254 on row 1 set to 0
}

TEST_F(ImageCompareTest, AnImageFlippedUpsideDownDiffers)
{
    const ComparedImage reference = Gradient();
    ComparedImage flipped = reference;
    for (uint32_t y = 0; y < reference.height; ++y)
    {
        for (uint32_t x = 0; x < reference.width; ++x)
            std::copy_n(reference.Pixel(x, reference.height - 1 - y), 4, flipped.Pixel(x, y));
    }
    const ImageCompareResult result = CompareImages(reference, flipped, ImageCompareOptions());
    EXPECT_EQ(result.status, kImagesDiffer);
    // With four rows no row is mirrored onto itself, and green differs between any two rows, so
    // all 6 * 4 pixels differ.
    EXPECT_EQ(result.differingPixels, 24u);
}

TEST_F(ImageCompareTest, FilesThatCannotBeComparedGiveStatusTwoWithAMessage)
{
    const std::string good = Write("good.png", Gradient());
    std::ifstream in(good, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto writeBytes = [&](const std::string& name, const std::string& content) {
        std::ofstream(Path(name), std::ios::binary) << content;
        return Path(name);
    };
    std::string corrupt = bytes;
    // XOR with a nonzero value is sure to change the byte, whatever the encoder put there, and
    // leaves the file length as it was.
    corrupt[bytes.size() / 2] = char(corrupt[bytes.size() / 2] ^ 0x5A);

    struct BadFileCase
    {
        const char* name;
        std::string path;
        const char* messagePart;
    };
    // Building the table also writes the files, so they all exist before the first comparison
    // runs.
    const BadFileCase cases[] = {
        {"a missing file", Path("missing.png"), "cannot open"},
        {"a truncated file", writeBytes("truncated.png", bytes.substr(0, bytes.size() / 2)), "cannot read"},
        {"a file cut inside its header", writeBytes("header.png", bytes.substr(0, 20)), "cannot read"},
        {"a file with a corrupt block", writeBytes("corrupt.png", corrupt), "cannot read"},
        {"an empty file", writeBytes("empty.png", ""), "not a PNG"},
        {"a text file", writeBytes("text.png", "hello, this is no image at all"), "not a PNG"},
        {"a larger image", Write("larger.png", ComparedImage::Filled(6, 5, 1, 2, 3)), "size mismatch"},
    };
    for (const BadFileCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The bad file is tried in both positions, since an error in the second file must be
        // reported just like one in the first.
        for (const auto& [first, second] : {std::pair(good, c.path), std::pair(c.path, good)})
        {
            const ImageCompareResult result = CompareImageFiles(first, second, ImageCompareOptions());
            EXPECT_EQ(result.status, kImageCompareError);
            EXPECT_NE(result.message.find(c.messagePart), std::string::npos) << result.message;
        }
    }
}

TEST_F(ImageCompareTest, TheDifferenceImageMarksDifferingPixelsRed)
{
    const ComparedImage reference = Gradient();
    ComparedImage changed = reference;
    changed.Pixel(3, 0)[2] = 0;
    ImageCompareOptions options;
    options.diffPath = Path("diff.png");
    const ImageCompareResult result =
        CompareImageFiles(Write("reference.png", reference), Write("changed.png", changed), options);
    EXPECT_EQ(result.status, kImagesDiffer);
    ComparedImage diff;
    std::string error;
    ASSERT_TRUE(ReadPngImage(options.diffPath, diff, error)) << error;
    // Pixel does no bounds check, so a wrong width has to stop the test before the lookups below.
    ASSERT_EQ(diff.width, 6u);
    EXPECT_EQ(diff.Pixel(3, 0)[0], 255);
    EXPECT_EQ(diff.Pixel(3, 0)[1], 0);
    // Pixel (2, 0) is unchanged and has green 0 in the reference, so a nonzero green here shows
    // that the grey mixes the channels instead of copying them.
    EXPECT_NE(diff.Pixel(2, 0)[1], 0);
}

TEST_F(ImageCompareTest, PixelsSetInTheMaskAreNotCompared)
{
    const ComparedImage reference = Gradient();
    ComparedImage changed = reference;
    // Red goes from 40 to 120 here and blue from 107 to 109 on the next line. The two sizes, 80
    // and 2, let the largest difference tell which pixel was left out.
    changed.Pixel(1, 2)[0] = uint8_t(changed.Pixel(1, 2)[0] + 80);
    changed.Pixel(4, 3)[2] = uint8_t(changed.Pixel(4, 3)[2] + 2);
    const std::string referencePath = Write("reference.png", reference);
    const std::string changedPath = Write("changed.png", changed);

    // Any of red, green or blue sets a mask pixel; alpha alone does not.
    struct MaskCase
    {
        const char* name;
        std::vector<std::pair<uint32_t, uint32_t>> set;
        uint8_t r, g, b, a;
        ImageCompareStatus status;
        uint64_t differing;
        int32_t largest;
    };
    const MaskCase cases[] = {
        {"both differing pixels masked", {{1, 2}, {4, 3}}, 255, 255, 255, 255, kImagesMatch, 0, 0},
        {"the larger difference masked, blue only", {{1, 2}}, 0, 0, 1, 255, kImagesDiffer, 1, 2},
        {"equal pixels masked", {{0, 0}, {5, 0}}, 0, 200, 0, 255, kImagesDiffer, 2, 80},
        {"alpha is no mask", {{1, 2}, {4, 3}}, 0, 0, 0, 255, kImagesDiffer, 2, 80},
    };
    for (const MaskCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The background has alpha 0, so in the last case the listed pixels stand out from it by
        // alpha alone.
        ComparedImage mask = ComparedImage::Filled(6, 4, 0, 0, 0, 0);
        for (const auto& [x, y] : c.set)
        {
            uint8_t* p = mask.Pixel(x, y);
            p[0] = c.r;
            p[1] = c.g;
            p[2] = c.b;
            p[3] = c.a;
        }
        ImageCompareOptions options;
        options.maskPath = Write("mask.png", mask);
        options.diffPath = Path("diff.png");
        const ImageCompareResult result = CompareImageFiles(referencePath, changedPath, options);
        EXPECT_EQ(result.status, c.status) << result.message;
        EXPECT_EQ(result.differingPixels, c.differing);
        EXPECT_EQ(result.largestDifference, c.largest);
        const bool alphaOnly = c.r == 0 && c.g == 0 && c.b == 0;
        // Masked pixels are counted whether or not they differ, so masking two equal pixels still
        // gives 2.
        EXPECT_EQ(result.maskedPixels, alphaOnly ? 0u : c.set.size());
        ComparedImage diff;
        std::string error;
        ASSERT_TRUE(ReadPngImage(options.diffPath, diff, error)) << error;
        const uint8_t* first = diff.Pixel(c.set[0].first, c.set[0].second);
        // Checked in both directions: the pixel is dark blue when the mask sets it, and must not
        // be when only its alpha was set.
        EXPECT_EQ(first[2] == 128 && first[0] == 0, !alphaOnly) << "masked pixels show dark blue in the difference image";
    }
}

TEST_F(ImageCompareTest, AMaskThatCannotBeUsedIsAnErrorNamingIt)
{
    const std::string a = Write("a.png", Gradient());
    std::ofstream(Path("text.png"), std::ios::binary) << "no image here";
    struct BadMaskCase
    {
        std::string path;
        const char* messagePart;
    };
    // The first two cases are wrong in one dimension each, and between them check both the start
    // of the size message and the sizes it quotes.
    const BadMaskCase cases[] = {
        {Write("wide.png", ComparedImage::Filled(7, 4, 0, 0, 0)), "mask size mismatch: '"},
        {Write("short.png", ComparedImage::Filled(6, 3, 0, 0, 0)), "is 6x3, the images are 6x4"},
        {Path("missing.png"), "mask: cannot open"},
        {Path("text.png"), "mask: '"},
    };
    for (const BadMaskCase& c : cases)
    {
        SCOPED_TRACE(c.path);
        ImageCompareOptions options;
        options.maskPath = c.path;
        // The image is compared with itself, so without the mask the result would be a match and
        // the error can come only from the mask.
        const ImageCompareResult result = CompareImageFiles(a, a, options);
        EXPECT_EQ(result.status, kImageCompareError);
        EXPECT_NE(result.message.find(c.messagePart), std::string::npos) << result.message;
    }
    // In memory too.
    const ComparedImage small = ComparedImage::Filled(2, 2, 255, 255, 255);
    // The null argument skips the difference image to reach the mask parameter. No file is read,
    // so CompareImages has to check the mask's size itself.
    const ImageCompareResult inMemory = CompareImages(Gradient(), Gradient(), ImageCompareOptions(), nullptr, &small);
    EXPECT_EQ(inMemory.status, kImageCompareError);
    EXPECT_NE(inMemory.message.find("mask size mismatch"), std::string::npos) << inMemory.message;
}

TEST_F(ImageCompareTest, TheProgramExitsWithTheStatusAndPrintsTheFindings)
{
    const ComparedImage reference = Gradient();
    ComparedImage changed = reference;
    // Red at (0, 3) goes from 0 to 9, which puts the limit between tolerance 9, a match, and
    // tolerance 8, a difference.
    changed.Pixel(0, 3)[0] = uint8_t(changed.Pixel(0, 3)[0] + 9);
    const std::string a = Write("a.png", reference);
    const std::string b = Write("b.png", changed);
    // Only the eight-byte PNG signature, so the file is recognised as a PNG and fails later, with
    // "cannot read" instead of "not a PNG".
    std::ofstream(Path("cut.png"), std::ios::binary) << "\x89PNG\r\n\x1a\n";
    ComparedImage maskAtChange = ComparedImage::Filled(6, 4, 0, 0, 0);
    // Covers the one changed pixel, so the masked run finds 0 differing pixels and a largest
    // difference of 0.
    maskAtChange.Pixel(0, 3)[0] = 255;

    struct ProgramCase
    {
        std::string arguments;
        int status;
        const char* outputPart;
    };
    const ProgramCase cases[] = {
        {a + " " + a, 0, "images match: 0 of 24 pixels"},
        {a + " " + b + " --tolerance 9", 0, "images match"},
        {a + " " + b + " --tolerance 8", 1, "1 of 24 pixels differ by more than 8, largest channel difference 9, "
                                            "first differing pixel (0, 3)"},
        {a + " " + b + " --max-differing 1", 0, "images match: 1 of 24"},
        {a + " " + Path("cut.png"), 2, "cannot read"},
        {a + " " + b + " --tolerance 256", 2, "--tolerance takes a whole number"},
        {a + " " + b + " --tolerance -1", 2, "--tolerance takes a whole number"},
        {a + " " + b + " --max-differing", 2, "needs a value"},
        {a + " " + b + " --colour", 2, "unknown option"},
        {a + " " + b + " --mask " + Write("mask.png", maskAtChange), 0, "images match: 0 of 24 pixels differ by more than 0, "
                                                                       "largest channel difference 0, 1 masked"},
        {a + " " + b + " --mask " + a + "x", 2, "mask: cannot open"},
        {a + " " + b + " --mask", 2, "needs a value"},
        {a, 2, "two image files are needed"},
    };
    for (const ProgramCase& c : cases)
    {
        SCOPED_TRACE(c.arguments);
        const ProgramRun run = RunProgram(c.arguments);
        EXPECT_EQ(run.status, c.status) << run.output;
        EXPECT_NE(run.output.find(c.outputPart), std::string::npos) << run.output;
    }
}
} // namespace

// Screen capture on a device whose back buffer names every read: each pixel holds its position
// and the number of the read, so the tests see the capture size, the tile order and interleave,
// and (read inside the device's capture) the textures' mip bias and the anisotropy limits during a
// super-size capture. Files are written to a temporary folder and read back with libpng.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <png.h>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Rendering/Images/ScreenCapture.h"
#include "Runtime/Rendering/Images/Tests/ScreenCaptureTestFixture.h"
#include "Runtime/Rendering/Textures/Image.h"
#include "Runtime/Rendering/Textures/Tests/TextureTestFixtures.h"
#include "Runtime/Rendering/Textures/TextureFormat.h"

namespace
{
struct ScreenCaptureObservation
{
    // In the order of the device's watched textures, so index 0 belongs to the first one.
    std::vector<float> mipBiases;
    int32_t anisoMinimum = 0, anisoMaximum = 0;
};

// Pixel (i, j) of read n is (i, j, n, 255); a read can be made to fail.
class ScreenCaptureTestDevice final : public TextureRecordingDevice
{
public:
    bool CaptureScreenshot(int32_t left, int32_t bottom, int32_t width, int32_t height, uint8_t* out) override
    {
        ScreenCaptureObservation seen;
        // The state is recorded before the read can fail or return early, so every call leaves an
        // observation, even one that delivers no pixel.
        for (Texture* texture : m_Watched)
            seen.mipBiases.push_back(texture->GetSettings().m_MipBias);
        Texture::GetGlobalAnisotropicFilteringLimits(seen.anisoMinimum, seen.anisoMaximum);
        m_Observations.push_back(seen);
        // A failed read returns before the counter moves, so m_Reads counts only the reads that
        // wrote pixels.
        if (m_FailReads || out == nullptr)
            return false;
        // As the device of a run without graphics answers: success, and no pixel written.
        if (m_Reads >= m_ReadsThatWrite)
            return true;
        for (int32_t j = 0; j < height; ++j)
            for (int32_t i = 0; i < width; ++i)
            {
                uint8_t* p = out + (size_t(j) * size_t(width) + size_t(i)) * 4;
                p[0] = uint8_t(left + i);
                p[1] = uint8_t(bottom + j);
                // The read number fits a byte for up to 256 reads, which is exactly what the
                // largest super size of 16 needs (0 to 255).
                p[2] = uint8_t(m_Reads);
                p[3] = 255;
            }
        ++m_Reads;
        return true;
    }
    int32_t m_Reads = 0;
    // High enough that each read writes unless a test lowers it.
    int32_t m_ReadsThatWrite = 1 << 30;
    bool m_FailReads = false;
    // Not owned. The textures must stay alive while captures run, because each read looks at their
    // settings.
    std::vector<Texture*> m_Watched;
    std::vector<ScreenCaptureObservation> m_Observations;
};

struct ScreenshotPNG
{
    bool ok = false;
    // The format is the one the file was stored with, kept from before the reader asks for a
    // conversion.
    uint32_t width = 0, height = 0, format = 0;
    std::vector<uint8_t> rgb;
};

ScreenshotPNG ReadScreenshotPNG(const std::string& path)
{
    ScreenshotPNG result;
    png_image image {};
    image.version = PNG_IMAGE_VERSION;
    // A missing or unreadable file returns with ok still false.
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return result;
    result.width = image.width;
    result.height = image.height;
    result.format = image.format;
    // Tells libpng which layout to deliver, so the size computed next is width * height * 3. The
    // file's own format has to be saved before this line overwrites it.
    image.format = PNG_FORMAT_RGB;
    result.rgb.resize(PNG_IMAGE_SIZE(image));
    // A row stride of 0 means tightly packed rows, top row first, so pixel (x, row) starts at (row
    // * width + x) * 3.
    result.ok = png_image_finish_read(&image, nullptr, result.rgb.data(), 0, nullptr) != 0;
    return result;
}

class ScreenCaptureTest : public ScreenCaptureTestBase
{
protected:
    void SetUp() override
    {
        ScreenCaptureTestBase::SetUp();
        // The capabilities are read while the previous device setup is still in place. This device
        // is then installed both as the current and as the executing one, so the capture reaches
        // it by either route.
        m_Device.SetCaps(GetGpuCapabilities());
        SetGfxDevice(&m_Device);
        SetExecutingGfxDevice(&m_Device);
    }

    ScreenCaptureTestDevice m_Device;
};

// The cases that process a request hand its image to the store thread, so they run where the race
// detector sees them.
class ScreenCaptureStoreConcurrency : public ScreenCaptureTest
{
};
} // namespace

TEST_F(ScreenCaptureStoreConcurrency, SuperSizeIsClampedAndBelowTwoCapturesAtScreenSize)
{
    struct SizeCase
    {
        int32_t requested;
        int32_t stored;
        int32_t reads;
    };
    // A request of 40 is stored as 16 and one of -3 as 0, while 1 is kept as it is although it
    // captures at screen size just like 0.
    const SizeCase cases[] = {{0, 0, 1}, {1, 1, 1}, {-3, 0, 1}, {40, 16, 256}, {2, 2, 4}};
    for (const SizeCase& c : cases)
    {
        SCOPED_TRACE(c.requested);
        RequestScreenshot(core::string(PathOf("size.png").c_str()), c.requested);
        core::string path;
        // Starts at a value no case stores, so a call that leaves it untouched is noticed.
        int32_t superSize = -1;
        ASSERT_TRUE(GetPendingScreenshot(path, superSize));
        EXPECT_EQ(superSize, c.stored);
        EXPECT_TRUE(std::filesystem::path(path.c_str()).is_absolute());
        ProcessPendingScreenshot();
        EXPECT_FALSE(IsScreenshotPending());
        // Stored sizes 0 and 1 both mean one read at 5 x 3. The stored size 16 gives 80 x 48.
        const int32_t scale = c.stored < 2 ? 1 : c.stored;
        // A second, direct capture at the same size. The processed request has given its image to
        // the store thread, so the test needs one of its own to inspect.
        Image* image = CaptureScreenshotImage(c.stored);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->width, 5 * scale);
        EXPECT_EQ(image->height, 3 * scale);
        EXPECT_EQ(image->format, kTexFormatRGBA32);
        delete image;
        // The file must be complete before it is read, and every case writes to the same name, so
        // the wait also keeps the cases apart.
        WaitForScreenshotStore();
        const ScreenshotPNG png = ReadScreenshotPNG(PathOf("size.png"));
        ASSERT_TRUE(png.ok);
        EXPECT_EQ(png.width, uint32_t(5 * scale));
        EXPECT_EQ(png.height, uint32_t(3 * scale));
    }
}

TEST_F(ScreenCaptureTest, SuperSizeTilesInterleaveInRowOrderAndLowerMipBiasUntilTheEnd)
{
    // Two textures that differ in having mips. Only the one with mips may have its bias lowered
    // during the capture.
    Texture2D* mipped = MakeTexture2D();
    ASSERT_TRUE(mipped->CreatePixelStorage(8, 8, kTexFormatRGBA32, kTexCreateMipMaps, 1, -1, 0));
    Texture2D* plain = MakeTexture2D();
    ASSERT_TRUE(plain->CreatePixelStorage(8, 8, kTexFormatRGBA32, 0, 1, -1, 0));
    mipped->GetSettingsForWrite().m_MipBias = 0.5f;
    plain->GetSettingsForWrite().m_MipBias = 0.25f;
    m_Device.m_Watched = {mipped, plain};
    // Limits that differ from each other and from the 16 used during the capture, so a missing or
    // swapped restore is visible.
    Texture::SetGlobalAnisotropicFilteringLimits(3, 7);

    struct BiasCase
    {
        int32_t superSize;
        float lowered;
    };
    // The expected change is -log2(S) - 1: for 2 it is -1 - 1 = -2, for 16 it is -4 - 1 = -5. The
    // mipped texture's bias of 0.5 thus becomes -1.5 and -4.5.
    for (const BiasCase c : {BiasCase {2, -2.0f}, BiasCase {16, -5.0f}})
    {
        SCOPED_TRACE(c.superSize);
        // The tile number is read from the blue byte, so counting has to start at 0 for each super
        // size.
        m_Device.m_Reads = 0;
        m_Device.m_Observations.clear();
        Image* image = CaptureScreenshotImage(c.superSize);
        ASSERT_NE(image, nullptr);
        const int32_t s = c.superSize;
        ASSERT_EQ(m_Device.m_Observations.size(), size_t(s * s));
        for (const ScreenCaptureObservation& seen : m_Device.m_Observations)
        {
            EXPECT_FLOAT_EQ(seen.mipBiases[0], 0.5f + c.lowered);
            EXPECT_FLOAT_EQ(seen.mipBiases[1], 0.25f);
            EXPECT_EQ(seen.anisoMinimum, 16);
            EXPECT_EQ(seen.anisoMaximum, 16);
        }
        // Result pixel (i * S + x, j * S + y) is tile (x, y)'s pixel (i, j); tiles run x inside y.
        const uint8_t* pixels = static_cast<const uint8_t*>(image->data);
        for (int32_t ry = 0; ry < image->height; ++ry)
            for (int32_t rx = 0; rx < image->width; ++rx)
            {
                const uint8_t* p = pixels + int64_t(ry) * image->rowBytes + int64_t(rx) * 4;
                ASSERT_EQ(p[0], rx / s);
                ASSERT_EQ(p[1], ry / s);
                // With S = 2, result pixel (3, 1) is pixel (1, 0) of tile (1, 1), which is read 1
                // * 2 + 1 = 3. At S = 16 the last tile is 15 * 16 + 15 = 255, so the byte does not
                // wrap.
                ASSERT_EQ(p[2], uint8_t((ry % s) * s + rx % s)) << rx << "," << ry;
            }
        delete image;
        // The bias and the limits are global to later rendering, so both must be back once the
        // capture returns, and also before the next case adds its own offset.
        EXPECT_FLOAT_EQ(mipped->GetSettings().m_MipBias, 0.5f);
        EXPECT_FLOAT_EQ(plain->GetSettings().m_MipBias, 0.25f);
        int32_t minimum = 0, maximum = 0;
        Texture::GetGlobalAnisotropicFilteringLimits(minimum, maximum);
        EXPECT_EQ(minimum, 3);
        EXPECT_EQ(maximum, 7);
    }
}

TEST_F(ScreenCaptureTest, AReadThatWritesNoPixelGivesBlackNotWhatAnEarlierTileLeft)
{
    // The first tile's read writes; the three after it answer true and write nothing.
    m_Device.m_ReadsThatWrite = 1;
    Image* image = CaptureScreenshotImage(2);
    ASSERT_NE(image, nullptr);
    const uint8_t* pixels = static_cast<const uint8_t*>(image->data);
    for (int32_t ry = 0; ry < image->height; ++ry)
        for (int32_t rx = 0; rx < image->width; ++rx)
        {
            const uint8_t* p = pixels + int64_t(ry) * image->rowBytes + int64_t(rx) * 4;
            // Tile (0, 0) fills the result pixels whose x and y are both even. The other three
            // quarters must be zero, alpha included, which holds only if the tile memory does not
            // carry the first read's pixels over.
            const bool firstTile = rx % 2 == 0 && ry % 2 == 0;
            ASSERT_EQ(p[3], firstTile ? 255 : 0) << rx << "," << ry;
            if (!firstTile)
            {
                ASSERT_EQ(p[0] | p[1] | p[2], 0) << rx << "," << ry;
            }
        }
    delete image;
}

TEST_F(ScreenCaptureStoreConcurrency, TheNewestRequestOfAFrameIsWrittenAsRGBTopRowFirst)
{
    RequestScreenshot(core::string(PathOf("first.png").c_str()), 0);
    // Replaces the request before it, as a frame holds a single pending screenshot.
    RequestScreenshot(core::string(PathOf("second.png").c_str()), 0);
    ProcessPendingScreenshot();
    WaitForScreenshotStore();
    EXPECT_FALSE(std::filesystem::exists(PathOf("first.png")));
    ASSERT_TRUE(std::filesystem::exists(PathOf("second.png")));
    const ScreenshotPNG png = ReadScreenshotPNG(PathOf("second.png"));
    ASSERT_TRUE(png.ok);
    // Compares the format stored in the file, not the RGB layout that the reader converts to.
    EXPECT_EQ(png.format, uint32_t(PNG_FORMAT_RGB));  // 8-bit RGB, no alpha
    ASSERT_EQ(png.width, 5u);
    ASSERT_EQ(png.height, 3u);
    // The device delivers the bottom row first; the file's first row is the top (j = 2).
    for (uint32_t fileRow = 0; fileRow < 3; ++fileRow)
        for (uint32_t x = 0; x < 5; ++x)
        {
            // Red holds the device's x and green its y counted from the bottom, so the first pixel
            // of file row 0 has red 0 and green 2.
            EXPECT_EQ(png.rgb[(fileRow * 5 + x) * 3 + 0], x);
            EXPECT_EQ(png.rgb[(fileRow * 5 + x) * 3 + 1], 2 - fileRow);
        }
    // Nothing pending: the step does nothing.
    const int32_t reads = m_Device.m_Reads;
    ProcessPendingScreenshot();
    EXPECT_EQ(m_Device.m_Reads, reads);
}

TEST_F(ScreenCaptureTest, FailuresAreReportedAndTheRequestIsDropped)
{
    {
        // The parent folder does not exist, so the capture itself succeeds and the failure comes
        // from storing the file.
        const std::string missing = PathOf("no-such-folder/shot.png");
        LogCapture capture;
        RequestScreenshot(core::string(missing.c_str()), 0);
        ProcessPendingScreenshot();
        // The message comes from the store, so the log is complete only after the wait.
        WaitForScreenshotStore();
        EXPECT_EQ(capture.Messages(), std::vector<std::string> {"Failed to store screen shot (" + missing + ")"});
        EXPECT_FALSE(IsScreenshotPending());
    }
    {
        m_Device.m_FailReads = true;
        LogCapture capture;
        RequestScreenshot(core::string(PathOf("unread.png").c_str()), 0);
        ProcessPendingScreenshot();
        // Checked without a wait: a failed read is reported by the processing step itself.
        EXPECT_EQ(capture.Messages(), std::vector<std::string> {"Failed to capture screen shot"});
        EXPECT_FALSE(IsScreenshotPending());
        // The same failure by the tiled path, which must drop the request as well.
        RequestScreenshot(core::string(PathOf("unread.png").c_str()), 3);
        ProcessPendingScreenshot();
        EXPECT_FALSE(IsScreenshotPending());
        m_Device.m_FailReads = false;
    }
    {
        // 16 x 16 screens of 65536 x 65536 pixels: more memory than any machine gives.
        m_Screen.m_Width = m_Screen.m_Height = 65536;
        // Each side would be 65536 * 16 = 2^20 pixels, so the image needs 2^42 bytes at 4 per
        // pixel. One screen alone has 2^32 pixels, a count that becomes 0 in 32 bits, so the size
        // has to be worked out in a wider type to be refused.
        const int32_t reads = m_Device.m_Reads;
        LogCapture capture;
        RequestScreenshot(core::string(PathOf("huge.png").c_str()), 16);
        ProcessPendingScreenshot();
        EXPECT_EQ(capture.Messages(), std::vector<std::string> {"Failed to capture screen shot"});
        EXPECT_FALSE(IsScreenshotPending());
        // The refusal has to come before the first tile is read, since the device would write
        // through the pointer it is given.
        EXPECT_EQ(m_Device.m_Reads, reads);
        // Back to the normal size, or the request below would meet the same refusal.
        m_Screen.m_Width = 5;
        m_Screen.m_Height = 3;
    }
    // The player goes on: the next request is written.
    RequestScreenshot(core::string(PathOf("after.png").c_str()), 0);
    ProcessPendingScreenshot();
    WaitForScreenshotStore();
    // The three failures above leave no state behind that blocks a later capture.
    EXPECT_TRUE(std::filesystem::exists(PathOf("after.png")));
}

TEST_F(ScreenCaptureStoreConcurrency, TheModuleServesCoreCodeWhileInitialised)
{
    // The interface can be asked before initialisation and answers that no module is present, so
    // core code needs no null check.
    EXPECT_FALSE(GetScreenCaptureModuleInterface().IsModulePresent());
    InitializeScreenCaptureModule();
    // Fetched after the initialisation, because the object returned before it is the one that
    // reports no module.
    ScreenCaptureModuleInterface& module = GetScreenCaptureModuleInterface();
    EXPECT_TRUE(module.IsModulePresent());
    module.RequestScreenshot(PathOf("module.png").c_str(), 0);
    EXPECT_TRUE(module.IsScreenshotPending());
    // The interface's counterpart of the processing step: it consumes the pending request and
    // leaves the file to the store thread.
    module.CapturePendingScreenshot();
    EXPECT_FALSE(module.IsScreenshotPending());
    CleanupScreenCaptureModule();  // waits for the store
    EXPECT_TRUE(std::filesystem::exists(PathOf("module.png")));
    // Asks for the interface again instead of using the reference from above, which belongs to the
    // time before the cleanup.
    EXPECT_FALSE(GetScreenCaptureModuleInterface().IsModulePresent());
}

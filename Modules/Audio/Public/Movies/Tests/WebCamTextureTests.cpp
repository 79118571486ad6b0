/*
 * Runs the webcam texture natively against an in-memory V4L2 camera and a recording graphics
 * device. A test names a node, creates a texture and plays it, queues a frame on the camera and
 * calls UpdateAllVideoTextures; the picture is then checked both as read back by the texture and
 * as uploaded to the device. Other tests cover device listing, the registry of named factories,
 * stored requests and refused reads. The camera calls, the device list and the registry outlive a
 * single test, so the fixture resets them around each one.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "Modules/Audio/Public/Movies/Tests/VideoTextureTestFixtures.h"
#include "Modules/Audio/Public/Movies/Tests/WebCamPattern.h"
#include "Modules/Audio/Public/Movies/WebCamTexture.h"
#include "Platform/Linux/WebCam/Tests/FakeV4L2Device.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Math/Color.h"

namespace
{
// Globals, because AddDevice takes a plain function that cannot reach the fixture. The pointer
// does not own the texture: Create puts it in m_Objects, so it is good only within the test that
// set it.
WebCamTexture* g_FactoryMade = nullptr;
int g_FactoryCalls = 0;
// Sets neither a name nor a size, so whatever the created texture reports of those was applied by
// WebCamTexture::Create after the factory returned.
WebCamTexture* MakeFactoryWebCam()
{
    ++g_FactoryCalls;
    g_FactoryMade = static_cast<WebCamTexture*>(CreateObjectInstance<WebCamTexture>(kMemBaseObject, kCreateObjectDefault));
    AssignNewInstanceID(g_FactoryMade);
    return g_FactoryMade;
}

// Adds the in-memory camera and a byte check for the WebCam label to the video texture fixture.
// Textures made through Create are owned by m_Objects and destroyed by the base.
class WebCamTextureTest : public VideoTextureTestBase
{
protected:
    void SetUp() override
    {
        VideoTextureTestBase::SetUp();
        ClearWebCamDeviceList();
        SetV4L2Calls(&m_Camera);
        // Taken after the list is emptied, so that entries left by an earlier test do not count
        // towards the baseline.
        m_WebCamBytes = GetMemoryLabelLiveBytes(kMemWebCam);
    }
    void TearDown() override
    {
        // Registered names are static state and would show up in the next test's list. Both names
        // are removed whether or not the test added them.
        for (const char* name : {"Extra", "Cam"})
            WebCamTexture::RemoveDevice(name);
        // The base destroys the textures, which may still be playing, so the camera must stay
        // installed until it returns. The device list is emptied before the byte check so that
        // nothing it holds is counted as left over.
        VideoTextureTestBase::TearDown();
        SetV4L2Calls(nullptr);
        ClearWebCamDeviceList();
        EXPECT_EQ(GetMemoryLabelLiveBytes(kMemWebCam), m_WebCamBytes) << "the test left bytes under WebCam";
    }

    WebCamTexture* Create(const char* name, int32_t width = 0, int32_t height = 0, float fps = 0.0f)
    {
        WebCamTexture* texture = WebCamTexture::Create(name, width, height, fps);
        m_Objects.push_back(texture);
        return texture;
    }
    // Looks at entry types and not at texts; warnings and plain messages do not count.
    static bool HasError(const LogCapture& log)
    {
        for (const CapturedLogEntry& entry : log.Entries())
        {
            if (entry.type == kLogTypeError || entry.type == kLogTypeException)
                return true;
        }
        return false;
    }

    FakeV4L2Device m_Camera;

private:
    int64_t m_WebCamBytes = 0;
};
} // namespace

TEST_F(WebCamTextureTest, WithoutACameraThereAreNoDevicesAndPlayingAnEmptyNameDoesNothing)
{
    dynamic_array<WebCamDevice> devices(kMemWebCam);
    WebCamTexture::GetDevices(devices);
    EXPECT_TRUE(devices.empty());

    LogCapture log;
    WebCamTexture* texture = Create("");
    EXPECT_EQ(texture->GetDeviceName(), kNoWebCamAvailable);
    // The count shows that the texture is enrolled, so the UpdateAllVideoTextures call below does
    // reach it while it is not playing.
    ASSERT_EQ(GetVideoTextureCount(), 1);
    texture->Play();
    EXPECT_FALSE(texture->IsPlaying());
    EXPECT_FALSE(texture->IsCapturing());
    EXPECT_EQ(texture->GetImageBuffer(), nullptr);
    // Play gives up before opening any node, rather than trying one and failing.
    EXPECT_EQ(m_Camera.opens, 0);
    EXPECT_FALSE(HasError(log)) << "a missing camera is not an error of its own";
    UpdateAllVideoTextures();
    EXPECT_FALSE(texture->DidUpdateThisFrame());
}

TEST_F(WebCamTextureTest, AnEmptyNamePicksTheCameraWhoseFramesReachTheTextureAndItsPixels)
{
    m_Camera.nodes["/dev/video0"] = "Cam";
    WebCamTexture* texture = Create("");
    EXPECT_EQ(texture->GetDeviceName(), "Cam");
    texture->Play();
    ASSERT_TRUE(texture->IsPlaying());
    ASSERT_TRUE(texture->IsCapturing());
    EXPECT_EQ(texture->GetWidth(), 320);
    EXPECT_EQ(texture->GetHeight(), 240);
    // Play makes one full upload before any frame exists; frames then arrive as sub-image uploads,
    // which are recorded separately.
    ASSERT_EQ(m_Device.uploads.size(), 1u) << "the device texture is made with the image";

    // No frame yet: nothing uploaded this frame.
    UpdateAllVideoTextures();
    EXPECT_FALSE(texture->DidUpdateThisFrame());
    EXPECT_TRUE(m_Device.subUploads.empty());

    for (uint32_t sequence : {1u, 2u})
    {
        const FakeV4L2Device::Frame frame = WebCamPatternFrame(m_Camera, sequence);
        m_Camera.frames.push_back(frame);
        UpdateAllVideoTextures();
        EXPECT_TRUE(texture->DidUpdateThisFrame());
        // Exactly one sub-upload per frame: one after sequence 1, two after sequence 2.
        ASSERT_EQ(m_Device.subUploads.size(), sequence);
        const std::vector<ColorRGBA32> expected = ConvertWebCamPattern(frame, m_Camera);
        std::vector<ColorRGBA32> pixels(expected.size());
        ASSERT_TRUE(texture->CheckPixels32Length(int64_t(pixels.size())));
        texture->ReadPixels32(pixels.data(), int64_t(pixels.size()));
        size_t wrong = 0;
        // Mismatches are counted and checked once, as a check per pixel could print 76800 failures
        // for one bad frame.
        for (size_t i = 0; i < pixels.size(); ++i)
            wrong += std::memcmp(&pixels[i], &expected[i], 4) != 0;
        EXPECT_EQ(wrong, 0u) << "frame " << sequence;
        // The source's first row, 235 grey, is the image's last: 254 in the tables, not 255.
        const ColorRGBA32& grey = pixels[size_t(239) * 320 + 17];
        // Worked through: 298 * (235 - 16) = 65262, and 65262 >> 8 = 254. With U and V at 128 each
        // chroma term is 128 >> 8 = 0, so all three channels stay at 254. Adding 128 before the
        // luma shift would give 255.
        EXPECT_EQ((std::vector<int>{grey.r, grey.g, grey.b, grey.a}), (std::vector<int>{254, 254, 254, 255}));
        // The upload carried the same image, in the buffer's A, R, G, B order.
        const std::vector<uint8_t>& uploaded = m_Device.subUploads.back().bytes;
        ASSERT_EQ(uploaded.size(), expected.size() * 4);
        size_t wrongUploaded = 0;
        for (size_t i = 0; i < expected.size(); ++i)
        {
            const uint8_t argb[4] = {expected[i].a, expected[i].r, expected[i].g, expected[i].b};
            wrongUploaded += std::memcmp(&uploaded[i * 4], argb, 4) != 0;
        }
        EXPECT_EQ(wrongUploaded, 0u) << "frame " << sequence;
    }

    // A frame shorter than the image (by a byte, and by all but a row) is skipped whole, reported
    // once, and the last good picture stays; the next whole frame is shown again.
    {
        std::vector<ColorRGBA32> before(320 * 240);
        texture->ReadPixels32(before.data(), int64_t(before.size()));
        LogCapture log;
        for (uint32_t bytesUsed : {uint32_t(m_Camera.ImageSize() - 1), uint32_t(m_Camera.BytesPerLine())})
        {
            FakeV4L2Device::Frame shortFrame = WebCamPatternFrame(m_Camera, 3);
            // Only the reported byte count shrinks; the data keeps its full size. The texture must
            // therefore go by bytesUsed. The pattern of sequence 3 differs from the one on show,
            // so a partly converted frame would change the image.
            shortFrame.bytesUsed = bytesUsed;
            m_Camera.frames.push_back(shortFrame);
            UpdateAllVideoTextures();
            EXPECT_FALSE(texture->DidUpdateThisFrame()) << bytesUsed << " bytes";
        }
        // Still the two uploads of the whole frames; neither short frame reached the device.
        EXPECT_EQ(m_Device.subUploads.size(), 2u);
        std::vector<ColorRGBA32> after(320 * 240);
        texture->ReadPixels32(after.data(), int64_t(after.size()));
        EXPECT_EQ(std::memcmp(before.data(), after.data(), before.size() * 4), 0) << "a short frame changed the image";
        size_t reports = 0;
        for (const CapturedLogEntry& entry : log.Entries())
            reports += entry.message.find("Skipping a short webcam frame from Cam") != std::string::npos;
        // Two short frames were skipped in a row, but the message appears once.
        EXPECT_EQ(reports, 1u);
        m_Camera.frames.push_back(WebCamPatternFrame(m_Camera, 4));
        UpdateAllVideoTextures();
        EXPECT_TRUE(texture->DidUpdateThisFrame());
    }

    // One pixel and a block read back the same bytes.
    const ColorRGBAf pixel = texture->GetPixel(5, 7);
    std::vector<ColorRGBA32> all(320 * 240);
    texture->ReadPixels32(all.data(), int64_t(all.size()));
    // Pixel (5, 7) is element 7 * 320 + 5 = 2245, counting rows from the bottom of the image.
    EXPECT_NEAR(pixel.r, all[7 * 320 + 5].r / 255.0f, 1e-6f);
    EXPECT_NEAR(pixel.b, all[7 * 320 + 5].b / 255.0f, 1e-6f);
    EXPECT_EQ(pixel.a, 1.0f);
    // Outside the image the texture's wrap modes apply: repeat by default, then clamp.
    EXPECT_NEAR(texture->GetPixel(-1, 7).g, all[7 * 320 + 319].g / 255.0f, 1e-6f);
    // Row 240 is one past the top and wraps to row 0, just as column -1 wrapped to column 319
    // above.
    EXPECT_NEAR(texture->GetPixel(2, 240).g, all[2].g / 255.0f, 1e-6f);
    texture->SetWrapModeU(kTexWrapClamp);
    // With U clamped, column -1 becomes column 0 of the same row.
    EXPECT_NEAR(texture->GetPixel(-1, 7).g, all[7 * 320].g / 255.0f, 1e-6f);
    EXPECT_NEAR(texture->GetPixel(2, 240).g, all[2].g / 255.0f, 1e-6f) << "V still repeats";
    std::vector<ColorRGBAf> block(6, ColorRGBAf(0, 0, 0, 0));
    // The block covers columns 4 to 6 of rows 7 and 8, row by row. So block[1] is pixel (5, 7),
    // and block[5], the third of the second row, is pixel (6, 8).
    texture->ReadPixels(4, 7, 3, 2, block.data());
    EXPECT_NEAR(block[1].g, all[7 * 320 + 5].g / 255.0f, 1e-6f);
    EXPECT_NEAR(block[5].r, all[8 * 320 + 6].r / 255.0f, 1e-6f);

    texture->Stop();
    EXPECT_FALSE(texture->IsPlaying());
    EXPECT_EQ(texture->GetImageBuffer(), nullptr);
    // Compared with each other and not with a fixed number, so it holds however often the nodes
    // were opened to list or play them.
    EXPECT_EQ(m_Camera.closes, m_Camera.opens);
}

// The driver's first row is the picture's top, whichever format the camera gives: scripts read it
// as the image's last row (row 0 is the bottom) and the upload carries it last. A small camera
// with padded rows, its top row, bottom row and the rest each of one colour.
TEST_F(WebCamTextureTest, TheCamerasTopRowIsThePicturesTopInEveryFormat)
{
    struct Case
    {
        const char* name;
        bool yuyv;
    };
    for (const Case& format : {Case{"YUYV", true}, Case{"RGB32", false}})
    {
        SCOPED_TRACE(format.name);
        // Assigned in place, so the pointer given to SetV4L2Calls stays valid while the fields
        // return to their defaults. The texture of the previous case was stopped before this, so
        // it is no longer capturing from the camera being replaced.
        m_Camera = FakeV4L2Device();
        m_Camera.nodes["/dev/video0"] = "Cam";
        m_Camera.takesYUYV = format.yuyv;
        m_Camera.width = 6;
        m_Camera.height = 4;
        m_Camera.rowPadding = 8;
        WebCamTexture* texture = Create("Cam");
        texture->Play();
        ASSERT_TRUE(texture->IsCapturing());
        // With 8 bytes of padding a row takes 2 * 6 + 8 = 20 bytes in YUYV and 4 * 6 + 8 = 32 in
        // RGB32. Reading rows at the unpadded length would shift each row after the first.
        ASSERT_EQ(m_Camera.BytesPerLine(), (format.yuyv ? 2u : 4u) * 6u + 8u) << "the camera is in the format of the case";

        // YUYV: 235 grey on top (254 in the tables), 16 black at the bottom, 126 grey between
        // (embedded ones read back as (128, 128, 128)). RGB32: A, R, G, B bytes of three colours.
        const ColorRGBA32 top = format.yuyv ? ColorRGBA32{254, 254, 254, 255} : ColorRGBA32{200, 100, 50, 255};
        const ColorRGBA32 bottom = format.yuyv ? ColorRGBA32{0, 0, 0, 255} : ColorRGBA32{10, 20, 30, 255};
        const ColorRGBA32 middle = format.yuyv ? ColorRGBA32{128, 128, 128, 255} : ColorRGBA32{90, 90, 90, 255};
        FakeV4L2Device::Frame frame;
        frame.sequence = 1;
        // The padding bytes stay 0, since the loops below fill just the six pixels of each row.
        frame.data.assign(m_Camera.ImageSize(), 0);
        frame.bytesUsed = uint32_t(frame.data.size());
        for (uint32_t row = 0; row < m_Camera.height; ++row)
        {
            uint8_t* line = frame.data.data() + row * m_Camera.BytesPerLine();
            const ColorRGBA32& colour = row == 0 ? top : row + 1 == m_Camera.height ? bottom : middle;
            // Used by the YUYV case alone, as colour is by the RGB32 case. The middle value
            // converts as 298 * (126 - 16) = 32780, and 32780 >> 8 = 128.
            const uint8_t luma = row == 0 ? 235 : row + 1 == m_Camera.height ? 16 : 126;
            for (uint32_t x = 0; x < m_Camera.width; ++x)
            {
                if (format.yuyv)
                {
                    line[x * 2] = luma;
                    // The odd bytes hold U and V in turn; 128 in both is neutral, so the pixel is
                    // a pure grey.
                    line[x * 2 + 1] = 128;
                }
                else
                {
                    const uint8_t argb[4] = {colour.a, colour.r, colour.g, colour.b};
                    std::memcpy(line + x * 4, argb, 4);
                }
            }
        }
        m_Camera.frames.push_back(frame);
        UpdateAllVideoTextures();
        ASSERT_TRUE(texture->DidUpdateThisFrame());

        std::vector<ColorRGBA32> pixels(size_t(6) * 4);
        texture->ReadPixels32(pixels.data(), int64_t(pixels.size()));
        // The device is not reset between the cases, so the last entry is the one this frame
        // produced.
        const std::vector<uint8_t>& uploaded = m_Device.subUploads.back().bytes;
        // 6 * 4 pixels of four bytes make 96 bytes: the upload is tightly packed, without the
        // camera's row padding.
        ASSERT_EQ(uploaded.size(), pixels.size() * 4);
        for (int32_t y = 0; y < 4; ++y)
        {
            // The camera's row 0 must come out as image row 3, and its row 3 as image row 0.
            const ColorRGBA32& expected = y == 3 ? top : y == 0 ? bottom : middle;
            for (int32_t x = 0; x < 6; ++x)
            {
                const ColorRGBA32& read = pixels[size_t(y) * 6 + x];
                EXPECT_EQ((std::vector<int>{read.r, read.g, read.b, read.a}), (std::vector<int>{expected.r, expected.g, expected.b, expected.a}))
                    << "image row " << y << ", column " << x;
                const uint8_t argb[4] = {expected.a, expected.r, expected.g, expected.b};
                EXPECT_EQ(std::memcmp(&uploaded[(size_t(y) * 6 + x) * 4], argb, 4), 0) << "uploaded row " << y << ", column " << x;
            }
        }
        EXPECT_NEAR(texture->GetPixel(2, 3).r, top.r / 255.0f, 1e-6f) << "GetPixel's top row";
        EXPECT_NEAR(texture->GetPixel(2, 0).r, bottom.r / 255.0f, 1e-6f) << "GetPixel's bottom row";
        texture->Stop();
    }
}

TEST_F(WebCamTextureTest, TwoCamerasOfOneModelAreListedUnderDistinctNamesWithTheRegistryAfterThem)
{
    m_Camera.nodes["/dev/video0"] = "Cam";
    m_Camera.nodes["/dev/video1"] = "Cam";
    // This record shares its name with a real camera, and Extra is added twice with different
    // flags. Five candidates, two nodes and three records, must therefore come down to three
    // entries.
    WebCamTexture::AddDevice("Cam", true, &MakeFactoryWebCam);
    WebCamTexture::AddDevice("Extra", true, &MakeFactoryWebCam);
    WebCamTexture::AddDevice("Extra", false, nullptr);
    dynamic_array<WebCamDevice> devices(kMemWebCam);
    WebCamTexture::GetDevices(devices);
    ASSERT_EQ(devices.size(), 3u);
    EXPECT_EQ(devices[0].name, "Cam");
    EXPECT_EQ(devices[1].name, "Cam 1");
    EXPECT_NE(devices[0].name, devices[1].name);
    EXPECT_EQ(devices[2].name, "Extra") << "a record named like a camera is not listed twice";
    EXPECT_EQ(devices[2].flags, 1) << "the first record of a name stays";

    // Each opens its own node under its listed name.
    for (const char* name : {"Cam 1", "Cam"})
    {
        WebCamTexture* texture = Create(name);
        texture->Play();
        EXPECT_TRUE(texture->IsPlaying()) << name;
        // Checked before Stop, while the node is open. Playing "Cam 1" first shows that the listed
        // name picks the node, not the order of playing.
        EXPECT_EQ(m_Camera.OpenPath(), name == std::string("Cam") ? "/dev/video0" : "/dev/video1");
        texture->Stop();
    }
    WebCamTexture::RemoveDevice("Extra");
    EXPECT_FALSE(WebCamTexture::HasDevice("Extra"));
    EXPECT_TRUE(WebCamTexture::HasDevice("Cam"));
}

TEST_F(WebCamTextureTest, ANameOfTheRegistryIsMadeByItsFactory)
{
    WebCamTexture::AddDevice("Extra", false, &MakeFactoryWebCam);
    // The counter is a global and may carry calls from an earlier test.
    g_FactoryCalls = 0;
    WebCamTexture* texture = Create("Extra", 64, 48, 15.0f);
    EXPECT_EQ(g_FactoryCalls, 1);
    EXPECT_EQ(texture, g_FactoryMade);
    // The factory set no name, so Create applied the requested one to the texture it got back.
    EXPECT_EQ(texture->GetDeviceName(), "Extra");
    // Create returned the factory's texture without making a second one beside it.
    EXPECT_EQ(GetVideoTextureCount(), 1);
    EXPECT_EQ(WebCamTexture::CreateForDevice("Nothing"), nullptr);
    dynamic_array<WebCamDevice> devices(kMemWebCam);
    WebCamTexture::GetDevices(devices);
    // No camera node is set up here, so the registry alone fills the list. The false given to
    // AddDevice is listed as flags 0, where true gives 1.
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0].flags, 0);
}

TEST_F(WebCamTextureTest, RequestedValuesAreStoredAsGiven)
{
    m_Camera.nodes["/dev/video0"] = "Cam";
    // The driver answers any size with one it has.
    m_Camera.maxWidth = 640;
    m_Camera.maxHeight = 480;
    struct Row
    {
        int32_t width, height;
        float fps;
    };
    // Zeros, negative values, and a size and rate beyond what a camera would offer: none may be
    // clamped or replaced. The rates are exactly representable as floats, so plain equality is
    // fair.
    const Row rows[] = {{0, 0, 0.0f}, {-5, 100000, -3.5f}, {640, 480, 1000.0f}};
    for (const Row& row : rows)
    {
        WebCamTexture* texture = Create("Cam", row.width, row.height, row.fps);
        EXPECT_EQ(texture->GetRequestedWidth(), row.width);
        EXPECT_EQ(texture->GetRequestedHeight(), row.height);
        EXPECT_EQ(texture->GetRequestedFPS(), row.fps);
        // The capture writes the device's answer into its own copy, not into the texture's.
        texture->Play();
        EXPECT_TRUE(texture->IsPlaying()) << row.width << " x " << row.height;
        EXPECT_EQ(texture->GetRequestedWidth(), row.width);
        // In the second row the request stays 100000 although the driver offers at most 480.
        EXPECT_EQ(texture->GetRequestedHeight(), row.height);
        texture->Stop();
    }
    WebCamTexture* texture = Create("Cam");
    // The setters are as literal as Create: a negative width is kept, not turned into a default.
    texture->SetRequestedWidth(-1);
    texture->SetRequestedFPS(2.5f);
    texture->SetDeviceName("");
    EXPECT_EQ(texture->GetRequestedWidth(), -1);
    EXPECT_EQ(texture->GetRequestedFPS(), 2.5f);
    EXPECT_EQ(texture->GetDeviceName(), "Cam") << "an empty name answers the first camera";
}

TEST_F(WebCamTextureTest, ReadBackWhileNotRunningOrNotReadableLogsAndAnswersNeutrally)
{
    m_Camera.nodes["/dev/video0"] = "Cam";
    WebCamTexture* texture = Create("Cam");
    {
        LogCapture log;
        // Before the first Play the texture reports 16 * 16, so 256 elements would be needed and 5
        // are refused.
        EXPECT_FALSE(texture->CheckPixels32Length(5));
        EXPECT_TRUE(log.Contains("Input color array length needs to match width * height, but 5 != 16 * 16"));
    }
    struct Row
    {
        bool playing, readable;
        const char* message;
    };
    const Row rows[] = {
        {false, true, "Cannot get pixels when webcam is not running"},
        {true, false, "Cannot get pixels when webcam is non-readable"},
    };
    for (const Row& row : rows)
    {
        // Readability is restored before Play and set to the row's value afterwards. The second
        // row thus tests a running texture that became unreadable, not one that failed to start.
        texture->SetReadable(true);
        if (row.playing)
            texture->Play();
        texture->SetReadable(row.readable);
        LogCapture log;
        const ColorRGBAf pixel = texture->GetPixel(0, 0);
        EXPECT_EQ(pixel.r + pixel.g + pixel.b + pixel.a, 0.0f);
        std::vector<ColorRGBAf> block(4, ColorRGBAf(0, 0, 0, 0));
        texture->ReadPixels(0, 0, 2, 2, block.data());
        // The block starts at zero, and a pixel read from the image would have set alpha to 1.
        EXPECT_EQ(block[3].a, 0.0f);
        // Sized from the texture's current width and height, so a wrong length cannot be the
        // reason for the refusal. The 9s make any write visible.
        std::vector<ColorRGBA32> all(size_t(texture->GetWidth()) * texture->GetHeight(), ColorRGBA32{9, 9, 9, 9});
        texture->ReadPixels32(all.data(), int64_t(all.size()));
        EXPECT_EQ(all[0].r, 9) << "the array is returned untouched";
        // One message from each of the three reads: GetPixel, ReadPixels and ReadPixels32.
        EXPECT_EQ(log.CountContaining(row.message), 3) << row.message;
        texture->Stop();
    }
    // A running texture with an array shorter than its image.
    texture->SetReadable(true);
    texture->Play();
    ASSERT_TRUE(texture->IsCapturing());
    LogCapture log;
    // Ten elements against a running image: the read is refused for its length, after the running
    // and readable checks have passed.
    std::vector<ColorRGBA32> shortArray(10);
    texture->ReadPixels32(shortArray.data(), int64_t(shortArray.size()));
    EXPECT_TRUE(log.Contains("Buffer is too small to get image data"));
}

// A static calculation, so it needs neither the fixture nor a camera.
TEST(WebCamTextureBlockTest, TheBlockCountIsRefusedWhenItDoesNotFitThirtyTwoBits)
{
    struct Row
    {
        int32_t width, height;
        bool fits;
        int32_t count;
    };
    // 46340 * 46340 = 2147395600 still fits below 2147483647, while 46341 * 46341 = 2147488281
    // does not. A negative product is refused too, but the sign of each side is not checked: -1 *
    // 4 = -4 fails, whereas -2 * -3 = 6 passes.
    const Row rows[] = {{3, 2, true, 6},       {0, 5, true, 0},         {46340, 46340, true, 2147395600},
        {46341, 46341, false, 0}, {-1, 4, false, 0}, {-2, -3, true, 6}};
    for (const Row& row : rows)
    {
        // Starts at a value no row expects, so an accepted block whose count was never written
        // would fail the check. For a refused block the count is left unchecked.
        int32_t count = -7;
        EXPECT_EQ(WebCamTexture::CountBlockPixels(row.width, row.height, count), row.fits) << row.width << " x " << row.height;
        if (row.fits)
        {
            EXPECT_EQ(count, row.count);
        }
    }
}

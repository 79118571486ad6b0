/*
 * Drives WebCamCaptureLinux through a fake device and a recording sink, then checks the sink's
 * bytes, the device's counters and the log. A typical test lists one camera, sets the device's
 * behaviour, calls Play, pushes frames and calls UpdateFrame once per frame. The installed calls
 * and the camera list are shared by the whole process, so the fixture resets both around each
 * test. Frames are built after Play, since their layout follows the format the capture has set.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Platform/Linux/WebCam/Tests/FakeV4L2Device.h"
#include "Platform/Linux/WebCam/WebCamCaptureLinux.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"

namespace
{
// The texture's side: an RGBA image of the size asked for, filled with 7 so untouched pixels show.
class RecordingFrameSink : public WebCamFrameSink
{
public:
    // The capture keeps this pointer and writes rows through it, so the vector must not be resized
    // before ReleaseVideoMemory.
    uint8_t* InitVideoMemory(int32_t w, int32_t h) override
    {
        width = w;
        height = h;
        image.assign(static_cast<size_t>(w) * h * 4, 7);
        return image.data();
    }
    void ReleaseVideoMemory() override
    {
        image.clear();
        ++releases;
    }
    // The texture converts; the capture's side is handing over the right bytes.
    bool ConvertYUYVFrame(const uint8_t* frame, size_t bytesUsed, size_t bytesPerLine) override
    {
        // Copies as many bytes as the capture claims are readable, so the size of yuyv shows how
        // far a sink may read.
        yuyv.assign(frame, frame + bytesUsed);
        lineBytes = bytesPerLine;
        ++conversions;
        return true;
    }
    void UploadTextureData() override { ++uploads; }

    // Four bytes a pixel and no padding: pixel (2, 1) of a 320 wide image starts at (320 + 2) * 4
    // = 1288.
    const uint8_t* Pixel(int32_t x, int32_t y) const { return &image[(static_cast<size_t>(y) * width + x) * 4]; }

    std::vector<uint8_t> image;
    int32_t width = 0, height = 0;
    int uploads = 0, releases = 0, conversions = 0;
    std::vector<uint8_t> yuyv;
    size_t lineBytes = 0;
};

// Puts the fake in place of the system calls for the length of one test.
class WebCamCaptureTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The list outlives a test; a camera left in it would take a name or be opened by mistake.
        ClearWebCamDeviceList();
        SetV4L2Calls(&m_Device);
    }
    void TearDown() override
    {
        // Stop goes first because it unmaps and closes through the installed calls. After the
        // switch, the real munmap and close would receive the fake's addresses and descriptor.
        m_Capture.Stop();
        SetV4L2Calls(nullptr);
        ClearWebCamDeviceList();
    }

    // One camera "Cam" at /dev/video0, listed.
    void OneCamera()
    {
        m_Device.nodes["/dev/video0"] = "Cam";
        dynamic_array<WebCamDevice> devices;
        // Opening looks names up in the scanned list and does not scan by itself, so the camera
        // must be listed before Play. This scan also adds one open and one close to the device's
        // counters.
        GetWebCamDeviceNames(devices, true);
        m_Capture.deviceName = "Cam";
    }

    // A YUYV frame of the current format: row 0 white, the other rows black.
    FakeV4L2Device::Frame YUYVFrame(uint32_t sequence, size_t bytesUsed)
    {
        // data is always a whole image, even when bytesUsed claims less, so a short frame is short
        // only by its claim.
        FakeV4L2Device::Frame frame;
        frame.sequence = sequence;
        frame.bytesUsed = static_cast<uint32_t>(bytesUsed);
        frame.data.assign(m_Device.ImageSize(), 0);
        for (size_t row = 0; row < m_Device.height; ++row)
        {
            for (size_t x = 0; x < m_Device.width * 2; x += 2)
            {
                // YUYV alternates a brightness byte with a colour byte: 235 is video white, 16
                // video black, and 128 means no colour.
                frame.data[row * m_Device.BytesPerLine() + x] = row == 0 ? 235 : 16;
                frame.data[row * m_Device.BytesPerLine() + x + 1] = 128;
            }
        }
        return frame;
    }

    FakeV4L2Device m_Device;
    RecordingFrameSink m_Sink;
    // Declared last and so destroyed first, while the sink and the device its destructor may call
    // still exist.
    WebCamCaptureLinux m_Capture{m_Sink};
};
} // namespace

// With /dev/video1 absent the scan ends there, and "Back" at /dev/video2 is not found.
TEST_F(WebCamCaptureTest, TheScanStopsAtTheFirstMissingNode)
{
    m_Device.nodes["/dev/video0"] = "Front";
    m_Device.nodes["/dev/video2"] = "Back";
    LogCapture log;
    dynamic_array<WebCamDevice> devices;
    GetWebCamDeviceNames(devices, true);
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_STREQ(devices[0].name.c_str(), "Front");
    EXPECT_EQ(devices[0].flags, 1);
    EXPECT_TRUE(log.Contains("Camera 0: Front (/dev/video0)"));
}

// The suffixes add up. The third "C" finds "C" taken, then "C 1", and ends as "C 1 2". These names
// are how a camera is chosen, so a change to the numbering would change which device opens.
TEST_F(WebCamCaptureTest, CamerasOfOneCardNameGetNumberedNames)
{
    m_Device.nodes["/dev/video0"] = "C";
    m_Device.nodes["/dev/video1"] = "C";
    m_Device.nodes["/dev/video2"] = "C";
    m_Device.nodes["/dev/video3"] = "";
    LogCapture log;
    dynamic_array<WebCamDevice> devices;
    GetWebCamDeviceNames(devices, true);
    ASSERT_EQ(devices.size(), 3u);
    EXPECT_STREQ(devices[0].name.c_str(), "C");
    EXPECT_STREQ(devices[1].name.c_str(), "C 1");
    EXPECT_STREQ(devices[2].name.c_str(), "C 1 2");
    EXPECT_TRUE(log.Contains("Error querying /dev/video3: ")) << "a failed capability query is skipped";
}

// Both requested sizes start at zero here, so the driver's current 320 x 240 is used and written
// back to them.
TEST_F(WebCamCaptureTest, SizeZeroOpensAtTheDevicesSizeAndRemembersIt)
{
    OneCamera();
    m_Capture.Play();
    ASSERT_TRUE(m_Capture.IsReady());
    EXPECT_TRUE(m_Capture.IsPlaying());
    EXPECT_EQ(m_Capture.requestedWidth, 320);
    EXPECT_EQ(m_Capture.requestedHeight, 240);
    EXPECT_EQ(m_Sink.width, 320);
    EXPECT_EQ(m_Capture.GetPixelFormat(), uint32_t(V4L2_PIX_FMT_YUYV));
    EXPECT_EQ(m_Capture.GetImageSize(), 320u * 240u * 2u);
    EXPECT_EQ(m_Capture.GetMappedBufferCount(), 8u);
    EXPECT_EQ(m_Device.streamOns, 1);
}

// Asks for 640 x 480 from a device that gives 160 x 120 at most, with padded rows of 352 bytes and
// so an image of 42240.
TEST_F(WebCamCaptureTest, TheDriversAdjustedSizeAndRowLengthAreWhatIsUsed)
{
    OneCamera();
    m_Device.maxWidth = 160;
    m_Device.maxHeight = 120;
    m_Device.rowPadding = 32;
    m_Capture.requestedWidth = 640;
    m_Capture.requestedHeight = 480;
    m_Capture.Play();
    ASSERT_TRUE(m_Capture.IsPlaying());
    EXPECT_EQ(m_Sink.width, 160) << "the image has the size the driver gives, not the one asked for";
    EXPECT_EQ(m_Sink.height, 120);
    EXPECT_EQ(m_Capture.requestedWidth, 160);
    EXPECT_EQ(m_Capture.GetImageSize(), (160u * 2u + 32u) * 120u);

    // Built only now: ImageSize covers 160 x 120 after Play, but would have covered 320 x 240
    // before it.
    m_Device.frames.push_back(YUYVFrame(1, m_Device.ImageSize()));
    m_Capture.UpdateFrame();
    EXPECT_EQ(m_Sink.uploads, 1);
    // The frame goes up as the driver laid it out: padded rows, the driver's row length.
    EXPECT_EQ(m_Sink.lineBytes, 160u * 2u + 32u);
    ASSERT_EQ(m_Sink.yuyv.size(), m_Device.ImageSize());
    EXPECT_EQ(m_Sink.yuyv[0], 235);
    EXPECT_EQ(m_Sink.yuyv[160 * 2 + 32], 16) << "row 1 starts after the padding";
}

// At 320 x 240 a full YUYV frame needs 640 * 240 = 153600 bytes. The loop offers 6400 and then
// 153599.
TEST_F(WebCamCaptureTest, AShortFrameIsSkippedAndReportedOnce)
{
    OneCamera();
    m_Capture.Play();
    const size_t rowBytes = m_Device.BytesPerLine();
    LogCapture log;
    // Short by a whole row and by the last byte: neither reaches the texture.
    for (size_t bytesUsed : {rowBytes * 10, m_Device.ImageSize() - 1})
    {
        // Both frames carry sequence 1. An equal sequence is not stale, so the second one reaches
        // the length check too.
        m_Device.frames.push_back(YUYVFrame(1, bytesUsed));
        m_Capture.UpdateFrame();
    }
    EXPECT_EQ(m_Sink.conversions, 0);
    EXPECT_EQ(m_Sink.uploads, 0);
    size_t reports = 0;
    for (const CapturedLogEntry& entry : log.Entries())
        reports += entry.message.find("Skipping a short webcam frame from Cam: 6400 bytes, 153600 needed") != std::string::npos;
    EXPECT_EQ(reports, 1u) << "reported once, not every frame";
    // One entry in total shows that the second short frame logged nothing, not even another text.
    EXPECT_EQ(log.Entries().size(), 1u);

    // A driver claiming more than its buffer holds is read no further than the buffer.
    m_Device.frames.push_back(YUYVFrame(2, 0xFFFFFFFFu));
    // The claim of 4294967295 bytes is cut to the mapped length of 153664, which is enough for an
    // image, so the frame is shown.
    m_Capture.UpdateFrame();
    EXPECT_EQ(m_Sink.conversions, 1);
    EXPECT_EQ(m_Sink.uploads, 1);
    EXPECT_LE(m_Sink.yuyv.size(), m_Device.ImageSize() + m_Device.extraBufferBytes);

    // A new open reports again.
    m_Capture.Stop();
    // Opening clears the flag that silences the report. The log still holds the first report,
    // hence two below.
    m_Capture.Play();
    m_Device.frames.push_back(YUYVFrame(3, rowBytes));
    m_Capture.UpdateFrame();
    reports = 0;
    for (const CapturedLogEntry& entry : log.Entries())
        reports += entry.message.find("Skipping a short webcam frame") != std::string::npos;
    EXPECT_EQ(reports, 2u);
}

// Buffers are delivered in the order they were queued, so sequence 5 arrives in buffer 0 and
// sequence 3 in buffer 1.
TEST_F(WebCamCaptureTest, AnOlderFrameIsSkippedButItsBufferGoesBack)
{
    OneCamera();
    m_Capture.Play();
    m_Device.frames.push_back(YUYVFrame(5, m_Device.ImageSize()));
    m_Device.frames.push_back(YUYVFrame(3, m_Device.ImageSize()));
    m_Capture.UpdateFrame();
    m_Capture.UpdateFrame();
    EXPECT_EQ(m_Sink.uploads, 1) << "sequence 3 after 5 is not shown";
    EXPECT_EQ(m_Device.queues[0], 2) << "buffer 0 queued at the start and again after its frame";
    EXPECT_EQ(m_Device.queues[1], 2) << "the skipped frame's buffer is queued again too";

    LogCapture log;
    // The frames are used up, so the device answers EAGAIN, which the capture treats as nothing to
    // do.
    m_Capture.UpdateFrame();
    EXPECT_TRUE(log.Messages().empty()) << "no frame ready is no error";
    EXPECT_EQ(m_Sink.uploads, 1);
}

// The device reports RGB32 from the start, so setting the size succeeds and only the later attempt
// at YUYV is refused.
TEST_F(WebCamCaptureTest, ADeviceWithoutYUYVFallsBackToRGB32)
{
    OneCamera();
    m_Device.takesYUYV = false;
    LogCapture log;
    m_Capture.Play();
    ASSERT_TRUE(m_Capture.IsPlaying());
    EXPECT_TRUE(log.Contains("YUYV unavailable - falling back to RGB32"));
    EXPECT_EQ(m_Capture.GetPixelFormat(), uint32_t(V4L2_PIX_FMT_RGB32));
    EXPECT_EQ(m_Capture.GetImageSize(), 320u * 240u * 4u);


    // Each source row's pixels carry the row and the column; the rows are padded. The bytes arrive
    // as they were sent, the driver's first row (the top) in the image's last (row 0 is the bottom).
    for (uint32_t padding : {0u, 12u})
    {
        SCOPED_TRACE(padding);
        // Row length is read only while opening, so new padding needs a new open. Stop also resets
        // the last sequence, which lets sequence 1 through in both passes.
        m_Capture.Stop();
        m_Device.rowPadding = padding;
        m_Capture.Play();
        ASSERT_TRUE(m_Capture.IsPlaying());
        FakeV4L2Device::Frame frame;
        frame.sequence = 1;
        // Padding keeps the value 0xEE, so a row copied from the wrong offset shows up as wrong
        // pixels.
        frame.data.assign(m_Device.ImageSize(), 0xEE);
        frame.bytesUsed = static_cast<uint32_t>(m_Device.ImageSize());
        for (uint32_t row = 0; row < m_Device.height; ++row)
        {
            for (uint32_t x = 0; x < m_Device.width; ++x)
            {
                uint8_t* pixel = &frame.data[row * m_Device.BytesPerLine() + x * 4];
                // The row takes two bytes and the column is cut to its low eight bits: column 300
                // is stored as 44.
                const uint8_t bytes[4] = {255, uint8_t(row), uint8_t(row >> 8), uint8_t(x)};
                std::memcpy(pixel, bytes, 4);
            }
        }
        m_Device.frames.push_back(frame);
        m_Capture.UpdateFrame();
        ASSERT_EQ(m_Sink.uploads, 1);
        // Mismatches are counted and checked once, instead of one failure for each of 76800
        // pixels.
        size_t wrong = 0;
        for (int32_t y = 0; y < m_Sink.height; ++y)
        {
            for (int32_t x = 0; x < m_Sink.width; ++x)
            {
                const uint32_t row = uint32_t(m_Sink.height - 1 - y);
                const uint8_t bytes[4] = {255, uint8_t(row), uint8_t(row >> 8), uint8_t(x)};
                wrong += std::memcmp(m_Sink.Pixel(x, y), bytes, 4) != 0;
            }
        }
        EXPECT_EQ(wrong, 0u) << "image row 0 holds the source's last row, image row 239 its first";
        // Reset so that the next pass can again expect exactly one upload.
        m_Sink.uploads = 0;
    }
}

// Indices 0 to 3 are mapped and queued. Asking about index 4 fails, which ends the mapping but not
// the start of the stream.
TEST_F(WebCamCaptureTest, FourGrantedBuffersWarnAndStillPlay)
{
    OneCamera();
    m_Device.buffersGranted = 4;
    LogCapture log;
    m_Capture.Play();
    EXPECT_TRUE(log.Contains("Got 4 buffers instead of expected 8, continuing..."));
    EXPECT_TRUE(log.Contains("Error querying buffer status: "));
    EXPECT_TRUE(log.Contains("Only able to queue 4 buffers, continuing..."));
    EXPECT_TRUE(m_Capture.IsPlaying());
    EXPECT_EQ(m_Capture.GetMappedBufferCount(), 4u);
}

// The refusal comes from the first TRY, before the sink has been given a size.
TEST_F(WebCamCaptureTest, AResolutionTheDeviceRefusesClosesItAndPlayTriesAgain)
{
    OneCamera();
    m_Device.failTryFormat = true;
    m_Capture.requestedWidth = 800;
    m_Capture.requestedHeight = 600;
    LogCapture log;
    m_Capture.Play();
    EXPECT_TRUE(log.Contains("Unable to set resolution 800 x 600 for Cam"));
    EXPECT_FALSE(m_Capture.IsReady());
    EXPECT_FALSE(m_Capture.IsPlaying());
    // Both counters include the scan's own open and close, so they are compared with each other
    // and not with 1.
    EXPECT_EQ(m_Device.closes, m_Device.opens) << "the refused device is not left open";

    m_Device.failTryFormat = false;
    // Play opens again because the failed open left the capture not ready; the requested 800 x 600
    // is still in place.
    m_Capture.Play();
    EXPECT_TRUE(m_Capture.IsPlaying());
}

// Each of the eight mapped buffers is unmapped once, and the stream, the descriptor and the sink's
// memory are each given up once.
TEST_F(WebCamCaptureTest, StopReleasesEverythingAndAnUnknownNameOpensNothing)
{
    OneCamera();
    m_Capture.Play();
    m_Capture.Stop();
    EXPECT_EQ(m_Device.unmaps, 8);
    EXPECT_EQ(m_Device.streamOffs, 1);
    EXPECT_EQ(m_Device.closes, m_Device.opens);
    EXPECT_EQ(m_Sink.releases, 1);
    EXPECT_FALSE(m_Capture.IsPlaying());
    EXPECT_FALSE(m_Capture.IsReady());

    m_Capture.deviceName = "Nobody";
    // Taken after the scan and the first Play, so any further open would show.
    const int opens = m_Device.opens;
    m_Capture.Play();
    EXPECT_EQ(m_Device.opens, opens);
    EXPECT_FALSE(m_Capture.IsPlaying());
}

// The audio and video game's video scene in a window: the build's player runs it in a 640 x 360
// window of the test X server on OpenGL and on Vulkan (the validation layer on: any message
// fails), and the screenshot the script takes while the finished clip rests on its last frame
// shows that frame on the camera's far plane fitted inside: the 4:3 picture 480 x 360 in the
// middle, the camera's background in the bands beside it. The reference is drawn apart from the
// player: libvpx's decode of the clip's packets up to the frame the script saw presented, converted
// by libyuv's I420ToABGR and scaled bilinearly on the processor into the rectangle the fit-inside
// rule gives. The packets are those of the clip in the game's data: the test encodes the clip again
// with the writer's options and holds the bytes equal to the clip's resource.
// The one-pixel band at the quad's edges is left out; the rest holds within 2 a channel, the sharp
// steps where the clip's pattern wraps from bright to dark included.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/TestSupport/Tests/ImageCompare/ImageCompare.h"
#include "Tests/AudioVideoGame/AudioVideoGame.h"
#include "Tests/AudioVideoGame/Tests/VP8FrameDecode.h"
#include "Tests/GfxScene/Tests/PlayerFrameRun.h"
#include "Tests/MediaFixtures/WebMFixtureWriter.h"
#include "Tests/TestPaths.h"

namespace
{
constexpr int kWindowWidth = 640;
constexpr int kWindowHeight = 360;
// Per channel: the decode shader's conversion and libyuv's differ by a step near saturation, and
// the bilinear filters by rounding.
constexpr int kFrameTolerance = 2;

struct FrameDevice
{
    const char* name;
    std::vector<std::string> arguments;
    bool vulkan;
};

struct FittedRect
{
    double left, top, right, bottom;
};

// Fit inside: the smaller of the two scales, centred.
FittedRect FitInside(double videoWidth, double videoHeight, double width, double height)
{
    const double scale = std::min(width / videoWidth, height / videoHeight);
    const double left = (width - videoWidth * scale) / 2.0;
    const double top = (height - videoHeight * scale) / 2.0;
    return {left, top, left + videoWidth * scale, top + videoHeight * scale};
}

// The expected window: the background, the picture in `rect` as a bilinear sampler with clamped
// edges reads it at each covered pixel's centre.
ComparedImage DrawReference(const std::vector<uint8_t>& picture, const FittedRect& rect)
{
    ComparedImage image = ComparedImage::Filled(kWindowWidth, kWindowHeight, kAudioVideoGameVideoBackground[0],
        kAudioVideoGameVideoBackground[1], kAudioVideoGameVideoBackground[2]);
    const auto texel = [&](int x, int y, int c) {
        x = std::clamp(x, 0, kAudioVideoGameVideoWidth - 1);
        y = std::clamp(y, 0, kAudioVideoGameVideoHeight - 1);
        return double(picture[(size_t(y) * kAudioVideoGameVideoWidth + size_t(x)) * 4 + size_t(c)]);
    };
    for (int y = 0; y < kWindowHeight; ++y)
        for (int x = 0; x < kWindowWidth; ++x)
        {
            const double cx = x + 0.5, cy = y + 0.5;
            if (cx < rect.left || cx >= rect.right || cy < rect.top || cy >= rect.bottom)
                continue;
            const double u = (cx - rect.left) / (rect.right - rect.left) * kAudioVideoGameVideoWidth - 0.5;
            const double v = (cy - rect.top) / (rect.bottom - rect.top) * kAudioVideoGameVideoHeight - 0.5;
            const int u0 = int(std::floor(u)), v0 = int(std::floor(v));
            const double fu = u - u0, fv = v - v0;
            uint8_t* pixel = image.rgba.data() + (size_t(y) * kWindowWidth + size_t(x)) * 4;
            for (int c = 0; c < 3; ++c)
            {
                const double value = (texel(u0, v0, c) * (1.0 - fu) + texel(u0 + 1, v0, c) * fu) * (1.0 - fv) +
                    (texel(u0, v0 + 1, c) * (1.0 - fu) + texel(u0 + 1, v0 + 1, c) * fu) * fv;
                pixel[c] = uint8_t(std::lround(std::clamp(value, 0.0, 255.0)));
            }
        }
    return image;
}

// The pixels left out of the comparison: within a pixel of the rectangle's edges, where the
// rasteriser's coverage rule may take either side.
std::vector<bool> LeftOutPixels(const FittedRect& rect)
{
    std::vector<bool> out(size_t(kWindowWidth) * kWindowHeight, false);
    const auto near = [](double centre, double edge) { return std::fabs(centre - edge) < 1.0; };
    for (int y = 0; y < kWindowHeight; ++y)
        for (int x = 0; x < kWindowWidth; ++x)
        {
            const double cx = x + 0.5, cy = y + 0.5;
            out[size_t(y) * kWindowWidth + size_t(x)] = near(cx, rect.left) || near(cx, rect.right) || near(cy, rect.top) || near(cy, rect.bottom);
        }
    return out;
}

// The last frame the script saw presented when it took the screenshot; -1 without the record.
long long LoggedShownFrame(const std::string& log)
{
    std::istringstream lines(log);
    std::string line;
    long long shown = -1;
    while (std::getline(lines, line))
    {
        if (line.rfind("AudioVideoGame|screenshot|", 0) == 0)
        {
            EXPECT_EQ(std::sscanf(line.c_str(), "AudioVideoGame|screenshot|%lld", &shown), 1) << line;
        }
    }
    return shown;
}

class AudioVideoGameVideoFrameTest : public testing::TestWithParam<FrameDevice>
{
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(m_Frames.Open("QueltAudioVideoFrame")); }
    void TearDown() override { m_Frames.Close(HasFailure()); }

    PlayerFrameFolder m_Frames;
};
} // namespace

TEST_P(AudioVideoGameVideoFrameTest, TheFarPlaneShowsTheFinishedClipsLastFrameFittedInsideOverTheBackground)
{
    const FrameDevice& device = GetParam();
    const std::string gameFolder = TestProgramPath("AudioVideoGameVideo/QueltPlayer_Data");
    std::ifstream resourceFile(gameFolder + "/" + kAudioVideoGameClipResource, std::ios::binary);
    ASSERT_TRUE(resourceFile.good()) << "the build wrote no " << gameFolder;
    const std::vector<uint8_t> resource((std::istreambuf_iterator<char>(resourceFile)), std::istreambuf_iterator<char>());
    const WebMFixture clip = WriteWebMFixture(AudioVideoGameVideoClipOptions());
    ASSERT_EQ(clip.file, resource) << "the clip encoded again differs from the game's: its packets are not the game's";

    WindowedPlayerOptions options;
    options.deviceArguments = device.arguments;
    options.vulkan = device.vulkan;
    options.width = kWindowWidth;
    options.height = kWindowHeight;
    options.seconds = 240.0;
    const PlayerFrameRun run = m_Frames.RunPlayer(device.name, gameFolder, options);
    ASSERT_EQ(run.status, 0) << run.Report();
    const long long shown = LoggedShownFrame(run.log);
    // The clip does not loop: it pauses on its last frame.
    ASSERT_EQ(shown, kAudioVideoGameVideoFrames - 1) << run.Report();
    ComparedImage shot;
    ASSERT_TRUE(run.ReadScreenshot(kAudioVideoGameVideoScreenshotName, kWindowWidth, kWindowHeight, shot));

    const std::vector<uint8_t> picture = DecodeVP8Frame(clip.frames, shown, kAudioVideoGameVideoWidth, kAudioVideoGameVideoHeight);
    ASSERT_FALSE(picture.empty()) << "libvpx's decode of the clip failed";
    const FittedRect rect = FitInside(kAudioVideoGameVideoWidth, kAudioVideoGameVideoHeight, kWindowWidth, kWindowHeight);
    const ComparedImage expected = DrawReference(picture, rect);

    const std::vector<bool> leftOut = LeftOutPixels(rect);
    int worst = 0;
    size_t different = 0;
    int firstX = -1, firstY = -1;
    for (int y = 0; y < kWindowHeight; ++y)
        for (int x = 0; x < kWindowWidth; ++x)
        {
            if (leftOut[size_t(y) * kWindowWidth + size_t(x)])
                continue;
            const uint8_t* found = shot.Pixel(uint32_t(x), uint32_t(y));
            const uint8_t* wanted = expected.Pixel(uint32_t(x), uint32_t(y));
            for (int c = 0; c < 3; ++c)
            {
                const int difference = std::abs(int(found[c]) - int(wanted[c]));
                worst = std::max(worst, difference);
                if (difference > kFrameTolerance && different++ == 0)
                {
                    firstX = x;
                    firstY = y;
                }
            }
        }
    if (different != 0)
    {
        m_Frames.WriteImage(std::string(device.name) + "-expected.png", expected);
        ComparedImage decoded;
        decoded.width = kAudioVideoGameVideoWidth;
        decoded.height = kAudioVideoGameVideoHeight;
        decoded.rgba = picture;
        m_Frames.WriteImage(std::string(device.name) + "-decoded.png", decoded);
    }
    EXPECT_EQ(different, 0u) << "channels off by more than " << kFrameTolerance << " (the worst by " << worst << "), the first at (" << firstX
                             << ", " << firstY << "); the shot is " << run.ScreenshotPath(kAudioVideoGameVideoScreenshotName);
}

INSTANTIATE_TEST_SUITE_P(Devices, AudioVideoGameVideoFrameTest,
    testing::Values(FrameDevice {"OpenGL", {"-force-glcore"}, false}, FrameDevice {"Vulkan", {"-force-vulkan"}, true}),
    [](const testing::TestParamInfo<FrameDevice>& info) { return std::string(info.param.name); });

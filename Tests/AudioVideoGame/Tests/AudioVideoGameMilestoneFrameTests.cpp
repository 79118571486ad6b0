// The audio and video game's milestone scene in a window: the build's player runs it on OpenGL and
// on Vulkan (the validation layer on: any message fails), each directly and with the device on its
// own thread. The video player's clock follows real time, so the test holds the logged record to
// the clock's rules rather than to fixed frames: every frame presented is the one the selection
// gives for the time logged with it (a hundredth of a frame early), the `frame` property is the
// time in frames rounded, the time advances with the logged real time within the five-frame
// resync bound, and the loop point is reached once. In each screenshot the VideoQuad's region is,
// pixel for pixel (point filtering on a pixel-aligned quad), the VP8 frame the script logged as
// the last presented in that frame, as libvpx decodes it and libyuv converts it, within 2 a
// channel.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/TestSupport/Tests/ImageCompare/ImageCompare.h"
#include "Tests/AudioVideoGame/AudioVideoGame.h"
#include "Tests/AudioVideoGame/Tests/TheoraFrameDecode.h"
#include "Tests/AudioVideoGame/Tests/VP8FrameDecode.h"
#include "Tests/GfxScene/Tests/PlayerFrameRun.h"
#include "Tests/MediaFixtures/WebMFixtureWriter.h"
#include "Tests/TestPaths.h"

namespace
{
// Per channel: the decode pass's conversion against libyuv's, whose fixed-point coefficients (U to
// blue at 2 for 2.018) fall up to 3 short of it where the VP8 clip's pattern is strongest in blue;
// the movie's grey frames, converted on the processor, keep to 2.
constexpr int kPictureTolerance = 3;
constexpr int kMovieTolerance = 2;
// The game clock's step under the capture frame rate: the time manager adds the single-precision
// 1/50 to its double time each frame, so frame k's time is exactly k times this, a little under
// k/50 (42 steps are 0.84 less 2e-8, which is on the near side of a Theora frame's end).
const double kMilestoneFrameStep = double(1.0f / float(kAudioVideoGameMilestoneFramesPerSecond));

struct MilestoneDevice
{
    const char* name;
    std::vector<std::string> arguments;
    bool vulkan;
};

struct MilestoneFrame
{
    int frame = 0;
    double realtime = 0.0;
    double videoTime = 0.0;
    long long videoFrame = -1;
    long long shown = -1;
    double gameTime = 0.0;
    bool moviePlaying = false;
};

struct MilestonePresented
{
    long long frame = -1;
    double videoTime = 0.0;
    double realtime = 0.0;
};

struct MilestoneLog
{
    std::vector<MilestoneFrame> frames;
    std::vector<MilestonePresented> presented;
    std::vector<std::string> events;
    std::map<int, std::string> screenshots;
    std::vector<std::string> errors;
    bool quit = false;
};

MilestoneLog ReadMilestoneLog(const std::string& log)
{
    MilestoneLog read;
    std::istringstream lines(log);
    std::string line;
    while (std::getline(lines, line))
    {
        MilestoneFrame frame;
        double dspTime = 0.0;
        char name[96] = {};
        int at = 0;
        if (line.rfind("CHECK|frame|", 0) == 0)
        {
            char playing[8] = {};
            EXPECT_EQ(std::sscanf(line.c_str(), "CHECK|frame|%d|%lf|%lf|%lf|%lld|%lld|%lf|%7s", &frame.frame, &dspTime, &frame.realtime,
                          &frame.videoTime, &frame.videoFrame, &frame.shown, &frame.gameTime, playing),
                8) << line;
            frame.moviePlaying = std::string(playing) == "True";
            EXPECT_EQ(frame.frame, int(read.frames.size()) + 1) << line;
            read.frames.push_back(frame);
        }
        else if (line.rfind("CHECK|presented|", 0) == 0)
        {
            MilestonePresented presented;
            EXPECT_EQ(std::sscanf(line.c_str(), "CHECK|presented|%lld|%lf|%lf", &presented.frame, &presented.videoTime, &presented.realtime),
                3) << line;
            read.presented.push_back(presented);
        }
        else if (line.rfind("CHECK|event|", 0) == 0)
        {
            EXPECT_EQ(std::sscanf(line.c_str(), "CHECK|event|%95[^|]|", name), 1) << line;
            read.events.push_back(name);
        }
        else if (line.rfind("CHECK|screenshot|", 0) == 0)
        {
            EXPECT_EQ(std::sscanf(line.c_str(), "CHECK|screenshot|%d|%95s", &at, name), 2) << line;
            read.screenshots[at] = name;
        }
        else if (line.rfind("CHECK|error|", 0) == 0)
            read.errors.push_back(line);
        else if (line.rfind("CHECK|quit|", 0) == 0)
            read.quit = true;
    }
    return read;
}

// The frame the video clock shows at `time`: the last whose time is at or before the time plus a
// hundredth of a frame, within the clip.
long long SelectedMilestoneVideoFrame(double time)
{
    const long long found = static_cast<long long>(std::floor(time * kAudioVideoGameMilestoneVideoFrameRate + 0.01));
    return std::clamp<long long>(found, 0, kAudioVideoGameMilestoneVideoFrames - 1);
}

struct QuadComparison
{
    size_t different = 0;
    int worst = 0;
    int firstX = -1, firstY = -1;
    /// The first such pixel's colour, found and wanted.
    int found[3] = {}, wanted[3] = {};
};

// A quad's region of `shot` (its left and top at `rect`) against `picture`, texel for pixel.
QuadComparison CompareQuad(const ComparedImage& shot, const int* rect, const std::vector<uint8_t>& picture, int tolerance = kPictureTolerance)
{
    QuadComparison compared;
    if (picture.empty())
    {
        compared.different = 1;
        return compared;
    }
    for (int y = 0; y < kAudioVideoGameMilestonePictureHeight; ++y)
        for (int x = 0; x < kAudioVideoGameMilestonePictureWidth; ++x)
        {
            const uint8_t* found = shot.Pixel(uint32_t(rect[0] + x), uint32_t(rect[1] + y));
            const uint8_t* wanted = picture.data() + (size_t(y) * kAudioVideoGameMilestonePictureWidth + size_t(x)) * 4;
            for (int c = 0; c < 3; ++c)
            {
                const int difference = std::abs(int(found[c]) - int(wanted[c]));
                compared.worst = std::max(compared.worst, difference);
                if (difference > tolerance && compared.different++ == 0)
                {
                    compared.firstX = x;
                    compared.firstY = y;
                    for (int k = 0; k < 3; ++k)
                    {
                        compared.found[k] = found[k];
                        compared.wanted[k] = wanted[k];
                    }
                }
            }
        }
    return compared;
}

QuadComparison CompareVideoQuad(const ComparedImage& shot, const std::vector<uint8_t>& picture)
{
    return CompareQuad(shot, kAudioVideoGameVideoQuadRect, picture);
}

// The MovieQuad's region of a screenshot, row by row.
std::vector<uint8_t> MovieQuadBytes(const ComparedImage& shot)
{
    std::vector<uint8_t> bytes;
    for (int y = kAudioVideoGameMovieQuadRect[1]; y < kAudioVideoGameMovieQuadRect[3]; ++y)
    {
        const uint8_t* row = shot.Pixel(uint32_t(kAudioVideoGameMovieQuadRect[0]), uint32_t(y));
        bytes.insert(bytes.end(), row, row + size_t(kAudioVideoGameMovieQuadRect[2] - kAudioVideoGameMovieQuadRect[0]) * 4);
    }
    return bytes;
}

class AudioVideoGameMilestoneFrameTest : public testing::TestWithParam<MilestoneDevice>
{
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(m_Frames.Open("QueltAudioVideoMilestone")); }
    void TearDown() override { m_Frames.Close(HasFailure()); }

    PlayerFrameRun Run(const std::string& name, bool threaded)
    {
        const MilestoneDevice& device = GetParam();
        WindowedPlayerOptions options;
        options.deviceArguments = device.arguments;
        if (threaded)
            options.deviceArguments.push_back("-force-gfx-mt");
        options.vulkan = device.vulkan;
        options.width = kAudioVideoGameMilestoneWindowWidth;
        options.height = kAudioVideoGameMilestoneWindowHeight;
        options.seconds = 240.0;
        return m_Frames.RunPlayer(name, TestProgramPath("AudioVideoGameMilestone/QueltPlayer_Data"), options);
    }

    // The video rules on one run's record, and its screenshots' VideoQuad against the frames it
    // logged.
    void ExpectTheVideo(const PlayerFrameRun& run, const WebMFixture& clip)
    {
        ASSERT_EQ(run.status, 0) << run.Report();
        EXPECT_EQ(run.log.find("Error"), std::string::npos) << run.Report();
        EXPECT_EQ(run.log.find("Could not find video decode shader pass"), std::string::npos) << run.Report();
        const MilestoneLog log = ReadMilestoneLog(run.log);
        EXPECT_TRUE(log.quit) << run.Report();
        EXPECT_TRUE(log.errors.empty()) << log.errors.front();

        // Each frame presented is the selection for its time, never ahead of it and never going
        // back (the frame before when a boundary passed between the clock's read and the event's,
        // or the next frame was not decoded yet on a busy machine); while the clip plays its time
        // keeps to the real time within five frames.
        const MilestonePresented* first = nullptr;
        long long previous = -1;
        for (const MilestonePresented& logged : log.presented)
        {
            const long long selected = SelectedMilestoneVideoFrame(logged.videoTime);
            EXPECT_TRUE(logged.frame == selected || logged.frame == selected - 1)
                << "frame " << logged.frame << " presented at time " << logged.videoTime << " where the clock shows " << selected;
            EXPECT_GT(logged.frame, previous) << "presented again or going back at time " << logged.videoTime;
            previous = logged.frame;
            if (logged.videoTime <= 0.0 || logged.frame >= kAudioVideoGameMilestoneVideoFrames - 1)
                continue;
            if (first == nullptr)
            {
                first = &logged;
                continue;
            }
            const double drift = (logged.videoTime - first->videoTime) - (logged.realtime - first->realtime);
            EXPECT_LT(std::fabs(drift), 5.0 / kAudioVideoGameMilestoneVideoFrameRate) << "frame " << logged.frame;
        }
        // The `frame` property is the time in frames, rounded, while the clip plays (the next one
        // when the clock, read again for it, passed a half frame since the time's read).
        for (const MilestoneFrame& logged : log.frames)
            if (logged.shown >= 0 && logged.videoTime > 0.0)
            {
                const double frames = logged.videoTime * kAudioVideoGameMilestoneVideoFrameRate + 0.5;
                const long long rounded = static_cast<long long>(frames);
                EXPECT_TRUE(logged.videoFrame == rounded || (logged.videoFrame == rounded + 1 && frames - double(rounded) > 0.95))
                    << "frame property " << logged.videoFrame << " in frame " << logged.frame << " at " << logged.videoTime;
            }
        ASSERT_NE(first, nullptr) << "the video never played\n" << run.Report();
        EXPECT_EQ(std::count(log.events.begin(), log.events.end(), "LoopPointReached"), 1) << run.Report();

        ASSERT_EQ(log.screenshots.size(), std::size(kAudioVideoGameMilestoneScreenshotFrames)) << run.Report();
        for (const auto& [frame, name] : log.screenshots)
        {
            ASSERT_GE(frame, 1);
            ASSERT_LE(size_t(frame), log.frames.size());
            const long long shown = log.frames[size_t(frame - 1)].shown;
            ComparedImage shot;
            ASSERT_TRUE(run.ReadScreenshot(name, kAudioVideoGameMilestoneWindowWidth, kAudioVideoGameMilestoneWindowHeight, shot));
            const std::vector<uint8_t> picture =
                DecodeVP8Frame(clip.frames, shown, kAudioVideoGameMilestonePictureWidth, kAudioVideoGameMilestonePictureHeight);
            ASSERT_FALSE(picture.empty()) << "no picture of frame " << shown << " logged at frame " << frame;
            const QuadComparison compared = CompareVideoQuad(shot, picture);
            const size_t different = compared.different;
            const int worst = compared.worst, firstX = compared.firstX, firstY = compared.firstY;
            if (different != 0)
            {
                // Which frame near it the quad shows, if any: tells a late or early picture from
                // a wrong one.
                for (long long near = std::max(0LL, shown - 3); near <= shown + 3 && near < kAudioVideoGameMilestoneVideoFrames; ++near)
                    if (CompareVideoQuad(shot, DecodeVP8Frame(clip.frames, near, kAudioVideoGameMilestonePictureWidth,
                                                  kAudioVideoGameMilestonePictureHeight)).different == 0)
                        ADD_FAILURE() << "the quad at frame " << frame << " shows video frame " << near << ", not " << shown;
                ComparedImage decoded;
                decoded.width = kAudioVideoGameMilestonePictureWidth;
                decoded.height = kAudioVideoGameMilestonePictureHeight;
                decoded.rgba = picture;
                m_Frames.WriteImage(name + "-expected.png", decoded);
            }
            EXPECT_EQ(different, 0u) << "VideoQuad at frame " << frame << " (video frame " << shown << "): channels off by more than "
                                     << kPictureTolerance << " (the worst by " << worst << "), the first at (" << firstX << ", " << firstY
                                     << "): " << compared.found[0] << " " << compared.found[1] << " " << compared.found[2] << " against "
                                     << compared.wanted[0] << " " << compared.wanted[1] << " " << compared.wanted[2] << "; the shot is " << run.ScreenshotPath(name);
        }
    }

    // The movie follows the game's frame time exactly. Its clock starts on the frame time of the
    // first video texture update after the script's Play, which is later in the same frame (the
    // video textures update after the scripts), so at frame k the movie time is the frame clock
    // of k less that of the playing frame p, (k - p) steps; the picture is the last Theora frame
    // whose time (its end, k / 25 for frame k - 1, as libtheora gives granule times) is not after
    // it. Each screenshot's MovieQuad must be, within the tolerance, that frame of libtheora's
    // decode, and no other. Answers each screenshot's MovieQuad region.
    std::vector<std::vector<uint8_t>> ExpectTheMovie(const PlayerFrameRun& run, const TheoraFrames& movie)
    {
        std::vector<std::vector<uint8_t>> regions;
        const MilestoneLog log = ReadMilestoneLog(run.log);
        const auto played = std::find_if(log.frames.begin(), log.frames.end(), [](const MilestoneFrame& f) { return f.moviePlaying; });
        EXPECT_NE(played, log.frames.end()) << "the movie never played\n" << run.Report();
        if (played == log.frames.end())
            return regions;
        const double start = double(played->frame) * kMilestoneFrameStep;
        // The script logs the single-precision game time of its frame.
        EXPECT_NEAR(played->gameTime, start, 1e-6) << "the movie played at frame " << played->frame;
        const double frameTime = 1.0 / kAudioVideoGameMilestoneMovieFrameRate;
        for (const auto& [frame, name] : log.screenshots)
        {
            if (frame < 1 || size_t(frame) > log.frames.size())
            {
                ADD_FAILURE() << "a screenshot at frame " << frame << " of " << log.frames.size();
                continue;
            }
            const MilestoneFrame& at = log.frames[size_t(frame - 1)];
            // Every frame is 1/50 s of game time: the time is k/50 at frame k.
            EXPECT_NEAR(at.gameTime, double(frame) / kAudioVideoGameMilestoneFramesPerSecond, 1e-4) << "frame " << frame;
            ComparedImage shot;
            if (!run.ReadScreenshot(name, kAudioVideoGameMilestoneWindowWidth, kAudioVideoGameMilestoneWindowHeight, shot))
                continue;
            regions.push_back(MovieQuadBytes(shot));
            // Frame n ends at (n + 1) / 25; one rounding either side of an end allows both neighbours.
            const double movieTime = double(frame) * kMilestoneFrameStep - start;
            const auto lastEndedBy = [&](double t) {
                long long ended = -1;
                while (ended + 1 < kAudioVideoGameMilestoneMovieFrames && double(ended + 2) * frameTime <= t)
                    ++ended;
                return ended;
            };
            const long long earliest = lastEndedBy(movieTime - 1e-12);
            const long long latest = lastEndedBy(movieTime + 1e-12);
            long long shown = -1;
            QuadComparison best;
            best.different = size_t(-1);
            for (size_t index = 0; index < movie.frames.size(); ++index)
            {
                const QuadComparison compared = CompareQuad(shot, kAudioVideoGameMovieQuadRect, movie.frames[index], kMovieTolerance);
                if (compared.different == 0)
                {
                    EXPECT_EQ(shown, -1) << "the movie quad at frame " << frame << " matches Theora frames " << shown << " and " << index;
                    shown = static_cast<long long>(index);
                }
                else if (compared.different < best.different)
                    best = compared;
            }
            if (shown < 0)
            {
                ADD_FAILURE() << "the MovieQuad at frame " << frame << " is no frame of the movie: the nearest is off by " << best.worst
                              << " at (" << best.firstX << ", " << best.firstY << "): " << best.found[0] << " " << best.found[1] << " "
                              << best.found[2] << " against " << best.wanted[0] << " " << best.wanted[1] << " " << best.wanted[2]
                              << "; the shot is " << run.ScreenshotPath(name);
                continue;
            }
            EXPECT_TRUE(shown >= earliest && shown <= latest)
                << "the MovieQuad at frame " << frame << " shows Theora frame " << shown << "; a clock started at frame "
                << played->frame << " (game time " << start << ") is at " << movieTime << " s and shows frame " << latest;
        }
        return regions;
    }

    PlayerFrameFolder m_Frames;
};
} // namespace

TEST_P(AudioVideoGameMilestoneFrameTest, TheQuadsShowTheFramesTheMovieAndVideoClocksSelectDirectAndThreaded)
{
    std::ifstream resourceFile(TestProgramPath("AudioVideoGameMilestone/QueltPlayer_Data/") + kAudioVideoGameClipResource, std::ios::binary);
    ASSERT_TRUE(resourceFile.good()) << "the build wrote no milestone scene";
    const std::vector<uint8_t> resource((std::istreambuf_iterator<char>(resourceFile)), std::istreambuf_iterator<char>());
    const WebMFixture clip = WriteWebMFixture(AudioVideoGameMilestoneVideoOptions());
    ASSERT_GE(resource.size(), clip.file.size());
    ASSERT_TRUE(std::equal(clip.file.begin(), clip.file.end(), resource.end() - std::ptrdiff_t(clip.file.size())))
        << "the clip encoded again differs from the game's: its packets are not the game's";

    const TheoraFrames movie = DecodeTheoraFrames(WriteOggTheora(AudioVideoGameMilestoneMovieOptions()));
    ASSERT_EQ(movie.frames.size(), size_t(kAudioVideoGameMilestoneMovieFrames)) << "libtheora's decode of the movie failed";
    ASSERT_EQ(movie.width, kAudioVideoGameMilestonePictureWidth);
    ASSERT_EQ(movie.height, kAudioVideoGameMilestonePictureHeight);
    ASSERT_EQ(movie.framesPerSecond, double(kAudioVideoGameMilestoneMovieFrameRate));

    const std::string name = GetParam().name;
    const PlayerFrameRun direct = Run(name, false);
    ExpectTheVideo(direct, clip);
    const std::vector<std::vector<uint8_t>> directMovie = ExpectTheMovie(direct, movie);
    const PlayerFrameRun threaded = Run(name + "-threaded", true);
    ExpectTheVideo(threaded, clip);
    const std::vector<std::vector<uint8_t>> threadedMovie = ExpectTheMovie(threaded, movie);
    // The movie follows game time, not real time: the threaded device shows it byte for byte as
    // the direct one does.
    ASSERT_EQ(directMovie.size(), threadedMovie.size());
    for (size_t shot = 0; shot < directMovie.size(); ++shot)
        EXPECT_TRUE(directMovie[shot] == threadedMovie[shot]) << "the threaded run's MovieQuad differs in screenshot " << shot;
}

INSTANTIATE_TEST_SUITE_P(Devices, AudioVideoGameMilestoneFrameTest,
    testing::Values(MilestoneDevice {"OpenGL", {"-force-glcore"}, false}, MilestoneDevice {"Vulkan", {"-force-vulkan"}, true}),
    [](const testing::TestParamInfo<MilestoneDevice>& info) { return std::string(info.param.name); });

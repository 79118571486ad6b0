// Movie playback into a movie texture: loading and the codec headers, the movie clock (the frame
// time under a capture frame rate, the real-time clock with its step limit), dropped late frames,
// the sound's buffer and sample conversion, loop, stop and the end of the data, streamed movies
// and their readiness, the stored form and the device re-upload.
#include <gtest/gtest.h>
#include <ogg/ogg.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/Movies/MoviePlayback.h"
#include "Modules/Audio/Public/Movies/MovieTexture.h"
#include "Modules/Audio/Public/Movies/Tests/MovieTestFixtures.h"
#include "Modules/Audio/Public/Tests/MemoryMovieDataStream.h"
#include "Runtime/Core/Logging/Tests/ConsoleCapture.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Serialization/Tests/TransferTestSupport.h"
#include "Tests/MediaFixtures/OggTheoraWriter.h"

namespace
{
// Sets the frame count and rate and leaves the rest at the writer's defaults. Frame i ends at (i +
// 1) / fps, so 40 frames at 25 per second last 1.6 s; the update loops below are sized from such
// sums.
OggTheoraMovie VideoOnly(int frames, int fps)
{
    OggTheoraMovie movie;
    movie.frameCount = frames;
    movie.framesPerSecond = fps;
    return movie;
}

// A frame count of zero leaves the video out. The half second of sound is enough for tests that
// read the headers; a test that needs more bytes raises audioSeconds afterwards.
OggTheoraMovie SoundOnly(int channels)
{
    OggTheoraMovie movie;
    movie.frameCount = 0;
    movie.audioChannels = channels;
    movie.audioSeconds = 0.5;
    return movie;
}

// Changes the body of page `index` of an Ogg file and seals it with a fresh checksum.
template<class Edit>
std::string EditOggPage(std::string bytes, int index, Edit edit)
{
    // Walks the pages by their own lengths. A page header is 27 fixed bytes, the last of them the
    // segment count, then one length byte per segment; the body is the sum of those. Three
    // segments of 255, 255 and 10 give a header of 30 bytes and a body of 520, so the next page
    // starts 550 bytes on.
    size_t at = 0;
    for (int page = 0; at + 27 <= bytes.size(); ++page)
    {
        auto* header = reinterpret_cast<unsigned char*>(&bytes[at]);
        const int segments = header[26];
        long bodyBytes = 0;
        for (int i = 0; i < segments; ++i)
            bodyBytes += header[27 + i];
        const long headerBytes = 27 + segments;
        if (page == index)
        {
            // The edit may change body bytes but not their number, because the segment table and
            // the later pages stay as they are. It has to run before the checksum is set: libogg
            // discards a page whose checksum does not match, and the decoder would then not see
            // the edited bytes.
            edit(header + headerBytes, bodyBytes);
            ogg_page sealed{header, headerBytes, header + headerBytes, bodyBytes};
            ogg_page_checksum_set(&sealed);
            return bytes;
        }
        at += static_cast<size_t>(headerBytes + bodyBytes);
    }
    // This failure is not fatal: the caller gets the bytes unchanged and its test runs on, already
    // marked as failed.
    ADD_FAILURE() << "no page " << index;
    return bytes;
}

// The frame a (frame + 1) / fps end time puts on screen at movie time t: the last one due.
int DueFrame(double t, int fps) { return static_cast<int>(std::floor(t * fps + 1e-9)) - 1; }

// Adds downloads and frame-time stepping to the movie fixture. The streams are members, so they
// last until gtest destroys the fixture, which is after TearDown has run.
class MovieTextureTest : public MovieTextureTestBase
{
protected:
    /// One frame of the game at frame time `time` (under a capture frame rate).
    void FrameAt(MovieTexture& movie, double time)
    {
        // The time is set before Update so that the movie reads this frame's time and not the last
        // one's. It drives the movie only after the test has set a capture frame rate; without one
        // the movie runs on the real-time clock, which SetNow moves.
        Clock().SetFrameTime(time);
        movie.Update();
    }
    /// A download of `bytes` that outlives every movie of the test.
    MemoryMovieDataStream& MakeStream(const std::string& bytes)
    {
        // Held by pointer so that a stream keeps its address when the vector grows. Tests make
        // several streams, and both the returned reference and the movie's pointer must survive
        // the next call.
        m_Streams.push_back(std::make_unique<MemoryMovieDataStream>(std::vector<uint8_t>(bytes.begin(), bytes.end())));
        return *m_Streams.back();
    }
    /// A movie texture made for a download, as the module interface makes one.
    MovieTexture* MakeStreamedMovie(MemoryMovieDataStream& stream)
    {
        auto* movie = static_cast<MovieTexture*>(CreateObjectInstance<MovieTexture>(kMemBaseObject, kCreateObjectDefault));
        AssignNewInstanceID(movie);
        // The stream has to be in place before the loaded state is applied, just as MakeMovie sets
        // its data first.
        movie->InitStream(&stream);
        movie->ApplyLoadedState(4);
        // The clip is an object of its own that outlives the movie's destruction, so it is listed
        // for cleanup beside the movie.
        m_Objects.push_back(movie->GetAudioClip());
        m_Objects.push_back(movie);
        return movie;
    }

private:
    std::vector<std::unique_ptr<MemoryMovieDataStream>> m_Streams;
};
} // namespace

TEST(MoviePlaybackSamples, FloatSamplesBecomeRoundedClampedPCM)
{
    struct Row
    {
        float in;
        int16_t out;
    };
    // The scale is 32767, which is why -1 gives -32767 and -32768 appears only by clamping. 0.5
    // gives 16383.5 and rounds up to 16384; 2.0 gives 65534 and is clamped to 32767. Infinities
    // clamp like large values, and NaN, which no comparison can clamp, becomes silence.
    const Row rows[] = {
        {1.0f, 32767}, {-1.0f, -32767}, {0.5f, 16384}, {0.0f, 0}, {2.0f, 32767}, {-2.0f, -32768},
        {std::numeric_limits<float>::infinity(), 32767}, {-std::numeric_limits<float>::infinity(), -32768},
        {std::numeric_limits<float>::quiet_NaN(), 0},
    };
    for (const Row& row : rows)
        EXPECT_EQ(MoviePlayback::FloatToPCM16(row.in), row.out) << row.in;
}

TEST_F(MovieTextureTest, SoundOnlyMoviesLoadWithoutVideoAndBufferWholeFrames)
{
    struct Row
    {
        int channels;
        int32_t bufferBytes;
    };
    // The buffer is the largest number of whole sample frames that fits 16384 bytes. Mono and
    // stereo frames take 2 and 4 bytes and divide it evenly; six channels take 12 bytes, so 1365
    // frames fit and make 16380. A buffer of 16384 would split a frame and shift the channels of
    // what follows.
    for (const Row row : {Row{1, 16384}, Row{2, 16384}, Row{6, 16380}})
    {
        MovieTexture* movie = MakeMovie(WriteOggTheora(SoundOnly(row.channels)));
        MoviePlayback& playback = movie->GetPlayback();
        EXPECT_TRUE(playback.HasAudio());
        EXPECT_FALSE(playback.HasVideo());
        EXPECT_EQ(playback.GetMovieWidth(), 0);
        EXPECT_EQ(playback.GetMovieHeight(), 0);
        EXPECT_EQ(playback.GetMovieAudioChannelCount(), row.channels);
        EXPECT_EQ(playback.GetAudioBufferSize(), row.bufferBytes) << row.channels << " channels";
        // The texture keeps its first size and gets no image.
        EXPECT_EQ(movie->GetWidth(), 16);
        EXPECT_EQ(movie->GetHeight(), 16);
        EXPECT_EQ(movie->GetImageBuffer(), nullptr);
    }
}

TEST_F(MovieTextureTest, ADurationCommentOfTheSoundWinsAndOnlyInUpperCase)
{
    struct Row
    {
        std::vector<std::string> theora;
        std::vector<std::string> vorbis;
        float duration;
    };
    // In order: the sound's comment beats the video's; a lower-case key is ignored, so the video's
    // 3 is used; the key is found behind another comment; without the key the duration is -1.
    const Row rows[] = {
        {{"DURATION=3"}, {"DURATION=12.5"}, 12.5f},
        {{"DURATION=3"}, {"duration=12.5"}, 3.0f},
        {{}, {"TITLE=x", "DURATION=7.25"}, 7.25f},
        {{}, {}, -1.0f},
    };
    for (const Row& row : rows)
    {
        // Both tracks are present in each row, so that the two comment headers really compete.
        OggTheoraMovie fixture = VideoOnly(3, 25);
        fixture.audioChannels = 2;
        fixture.audioSeconds = 0.2;
        fixture.theoraComments = row.theora;
        fixture.vorbisComments = row.vorbis;
        MovieTexture* movie = MakeMovie(WriteOggTheora(fixture));
        ASSERT_TRUE(movie->GetPlayback().HasVideo());
        ASSERT_TRUE(movie->GetPlayback().HasAudio());
        EXPECT_FLOAT_EQ(movie->GetDuration(), row.duration);
    }
}

TEST_F(MovieTextureTest, UnderACaptureFrameRateTheMovieFollowsTheFrameTime)
{
    constexpr int kFrames = 40;
    MovieTexture* movie = MakeMovie(WriteOggTheora(VideoOnly(kFrames, 25)));
    ASSERT_EQ(movie->GetWidth(), 64);
    Clock().SetCaptureFramerate(60);
    movie->Play();
    double offset = 0.0;
    int last = -1;
    // 110 game frames at 60 per second reach 109 / 60 = 1.82 s, past the movie's 1.6 s, so the
    // last frame must have come up by the end of the loop.
    for (int k = 0; k < 110; ++k)
    {
        // The real-time clock runs on its own, by far more than a frame; the movie must not follow it.
        Clock().SetNow(500.0 + 3.7 * k);
        FrameAt(*movie, k / 60.0);
        const double t = movie->GetPlayback().GetMovieTime(false);
        // The clock starts on the frame it is played in: the movie time is the game's frame time
        // since then, from the first frame on.
        if (k == 0)
            offset = t;
        EXPECT_NEAR(offset, 0.0, 1e-9) << "the movie's first time";
        EXPECT_NEAR(t - offset, k / 60.0, 1e-9) << "frame " << k;
        // Never a frame before its time, never behind the due one by more than the game's frame.
        const int shown = ShownMovieFrame(*movie, kFrames, 10, 10);
        // At k = 12 the movie time is 0.2 s: 0.2 * 25 = 5 frame ends have passed and frame 4 is
        // due. Past the end the count runs on, so it is held to the last frame; before the first
        // end it is -1, which the check below raises to 0 since the first frame may show early.
        const int due = std::min(DueFrame(t, 25), kFrames - 1);
        EXPECT_LE(shown, std::max(due, 0)) << "frame " << k << " at movie time " << t;
        // One frame of lag is allowed here.
        EXPECT_GE(shown, due - 1) << "frame " << k << " at movie time " << t;
        EXPECT_GE(shown, last) << "frame " << k;
        last = shown;
    }
    EXPECT_EQ(last, kFrames - 1);
}

TEST_F(MovieTextureTest, AStallAdvancesTheRealTimeClockByATenthPerQueryAndSkipsNoFrame)
{
    constexpr int kFrames = 12;
    // At 4 frames per second a frame lasts 0.25 s, longer than the 0.1 s step, so a limited clock
    // cannot jump over one. The 40 updates add up to 3.9 s, enough for the movie's 3 s.
    MovieTexture* movie = MakeMovie(WriteOggTheora(VideoOnly(kFrames, 4)));
    movie->Play();
    int last = -1;
    double lastTime = 0.0;
    std::set<int> shown;
    for (int update = 0; update < 40; ++update)
    {
        // Several seconds pass between updates.
        Clock().SetNow(100.0 + 4.0 * update);
        movie->Update();
        // Update and this query see the same process time, so together they account for one step
        // of 0.1 s, although 4 s have passed.
        const double t = movie->GetPlayback().GetMovieTime(false);
        if (update > 0)
        {
            EXPECT_NEAR(t - lastTime, 0.1, 1e-9) << "update " << update;
        }
        lastTime = t;
        const int frame = ShownMovieFrame(*movie, kFrames, 10, 10);
        // The first round may still find no recognisable frame (-1, the starting value of last) or
        // already frame 0; after that the index stays or grows by one.
        EXPECT_TRUE(frame == last || frame == last + 1) << "update " << update << " showed " << frame << " after " << last;
        last = frame;
        if (frame >= 0)
            shown.insert(frame);
    }
    EXPECT_EQ(shown.size(), static_cast<size_t>(kFrames));
}

TEST_F(MovieTextureTest, AFrameWhoseTimeHasPassedIsDroppedForALaterOne)
{
    constexpr int kFrames = 40;
    MovieTexture* movie = MakeMovie(WriteOggTheora(VideoOnly(kFrames, 25)));
    movie->Play();
    std::set<int> shown;
    int last = -1;
    // A step of 0.09 s stays under the 0.1 s limit, so the movie clock keeps up with the process
    // time and frames really fall late. The last update is at 0.99 s, where frame 23 is due.
    for (int update = 0; update < 12; ++update)
    {
        Clock().SetNow(100.0 + 0.09 * update);
        movie->Update();
        const double t = movie->GetPlayback().GetMovieTime(false);
        const int frame = ShownMovieFrame(*movie, kFrames, 10, 10);
        EXPECT_LE(frame, std::max(DueFrame(t, 25), 0)) << "update " << update << ": a frame before its time";
        EXPECT_GE(frame, last);
        last = frame;
        if (frame >= 0)
            shown.insert(frame);
    }
    // 0.09 s per update covers two frames or more: the late ones were passed over.
    EXPECT_GE(last, 20);
    // Showing each frame up to the last would give last + 1 entries. With last at 23 the limit is
    // 13, so about half of the 24 frames must have been passed over.
    EXPECT_LT(shown.size(), static_cast<size_t>(last) / 2 + 2);
}

// Whatever the game's rate against the movie's, each update shows the frame due at the movie
// time: the last whose end has passed. A loop faster than the movie shows every frame; a slower
// one passes over only frames whose successor is due as well. The steps keep clear of frame ends.
TEST_F(MovieTextureTest, EveryUpdateShowsTheDueFrameAtAnyGameRate)
{
    constexpr int kFrames = 40;
    const std::string bytes = WriteOggTheora(VideoOnly(kFrames, 25));
    struct Case
    {
        double step;
        bool everyFrame;
    };
    // A movie frame lasts 0.04 s: the first two steps are shorter and must show each frame that
    // comes due, the third is longer and has to pass some over. The three stay below the clock's
    // 0.1 s limit, which would otherwise slow the movie down.
    for (const Case& rate : {Case{0.0167, true}, Case{0.0333, true}, Case{0.0433, false}})
    {
        SCOPED_TRACE(rate.step);
        MovieTexture* movie = MakeMovie(bytes);
        movie->Play();
        std::set<int> shown;
        for (int update = 0; update * rate.step < kFrames / 25.0; ++update)
        {
            Clock().SetNow(100.0 + rate.step * update);
            movie->Update();
            const double t = movie->GetPlayback().GetMovieTime(false);
            const int frame = ShownMovieFrame(*movie, kFrames, 10, 10);
            // Before the first frame's end time nothing is due and DueFrame gives -1, so there is
            // no frame to compare with.
            if (DueFrame(t, 25) >= 0)
                EXPECT_EQ(frame, DueFrame(t, 25)) << "update " << update << " at movie time " << t;
            if (frame >= 0)
                shown.insert(frame);
        }
        // One frame less than the movie has: the loop stops short of 1.6 s, the very moment at
        // which the last frame, 39, falls due. With steps of 0.0167 s the last update is at 1.5865
        // s and shows frame 38.
        if (rate.everyFrame)
            EXPECT_EQ(shown.size(), size_t(kFrames) - 1) << "a frame was passed over though the game kept pace";
    }
}

TEST_F(MovieTextureTest, AtTheEndALoopingMovieRestartsAndAnotherStops)
{
    constexpr int kFrames = 5;
    const std::string bytes = WriteOggTheora(VideoOnly(kFrames, 25));
    Clock().SetCaptureFramerate(25);
    for (const bool loop : {true, false})
    {
        MovieTexture* movie = MakeMovie(bytes, loop);
        movie->Play();
        std::vector<int> shown;
        // One game frame is one movie frame here, so 16 of them run to 0.6 s, three times the
        // length of the five-frame movie. That leaves room for the end and for a restart.
        for (int k = 0; k < 16; ++k)
        {
            FrameAt(*movie, k / 25.0);
            shown.push_back(ShownMovieFrame(*movie, kFrames, 5, 5));
        }
        const bool sawLast = std::find(shown.begin(), shown.end(), kFrames - 1) != shown.end();
        EXPECT_TRUE(sawLast);
        const auto lastAt = std::find(shown.begin(), shown.end(), kFrames - 1);
        // The search starts at the first showing of the last frame, so the frame 0 that opened the
        // movie does not count as a restart. Had the last frame not come up, the range would be
        // empty and the result false.
        const bool restarted = std::find(lastAt, shown.end(), 0) != shown.end();
        EXPECT_EQ(restarted, loop) << (loop ? "looping" : "not looping");
        EXPECT_EQ(movie->IsPlaying(), loop);
    }
}

TEST_F(MovieTextureTest, StopRewindsSoThatPlayStartsFromTheFirstFrame)
{
    constexpr int kFrames = 20;
    MovieTexture* movie = MakeMovie(WriteOggTheora(VideoOnly(kFrames, 25)));
    Clock().SetCaptureFramerate(25);
    movie->Play();
    for (int k = 0; k < 8; ++k)
        FrameAt(*movie, k / 25.0);
    // The eighth update is at 7 / 25 s, where frame 6 is due; the check leaves one frame of slack.
    EXPECT_GE(ShownMovieFrame(*movie, kFrames, 5, 5), 5);
    movie->Stop();
    EXPECT_FALSE(movie->IsPlaying());
    movie->Play();
    // The game's frame time goes on from where it was. A movie that kept its old start would have
    // frame 7 due here; frame 0 shows that both the clock and the data went back to the beginning.
    FrameAt(*movie, 8 / 25.0);
    EXPECT_EQ(ShownMovieFrame(*movie, kFrames, 5, 5), 0);
}

TEST_F(MovieTextureTest, AMovieWithSoundButNoClipPlaysItsVideoOnTheRealTimeClock)
{
    constexpr int kFrames = 20;
    OggTheoraMovie fixture = VideoOnly(kFrames, 10);
    fixture.audioChannels = 2;
    fixture.audioSeconds = 2.0;
    MovieTexture* movie = MakeMovie(WriteOggTheora(fixture));
    ASSERT_TRUE(movie->GetPlayback().HasAudio());
    // Without a clip there is no playing channel to take the time from, although the movie has
    // sound.
    EXPECT_EQ(movie->GetAudioClip(), nullptr);
    movie->Play();
    double lastTime = 0.0;
    for (int update = 0; update < 30; ++update)
    {
        Clock().SetNow(100.0 + 0.05 * update);
        movie->Update();
        const double t = movie->GetPlayback().GetMovieTime(false);
        if (update > 0)
        {
            EXPECT_NEAR(t - lastTime, 0.05, 1e-9) << "update " << update;
        }
        lastTime = t;
        EXPECT_LE(ShownMovieFrame(*movie, kFrames, 5, 5), std::max(DueFrame(t, 10), 0)) << "update " << update;
    }
    // The last update is at 1.45 s; at 10 frames per second 14 ends have passed and frame 13 is
    // due, with one frame of slack allowed.
    EXPECT_GE(ShownMovieFrame(*movie, kFrames, 5, 5), 12);
}

TEST_F(MovieTextureTest, OddSizesAndPictureOffsetsConvertInsideTheImage)
{
    struct Row
    {
        int width, height, offsetX, offsetY;
    };
    // Odd sizes leave a last column and row with half a chroma sample's share. Theora codes frames
    // in multiples of 16, so the 33 x 17 picture at offset 14, 30 reaches to 47 both ways and
    // needs a coded frame of at least 48 x 48; reading from the wrong corner would pick up
    // padding.
    for (const Row row : {Row{321, 241, 0, 0}, Row{321, 241, 6, 10}, Row{33, 17, 14, 30}})
    {
        OggTheoraMovie fixture = VideoOnly(3, 25);
        fixture.width = row.width;
        fixture.height = row.height;
        fixture.offsetX = row.offsetX;
        fixture.offsetY = row.offsetY;
        MovieTexture* movie = MakeMovie(WriteOggTheora(fixture));
        ASSERT_EQ(movie->GetWidth(), row.width);
        ASSERT_EQ(movie->GetHeight(), row.height);
        movie->Play();
        for (int update = 0; update < 4; ++update)
        {
            // Steps on from the current time because the rows share one clock. 0.05 s is longer
            // than a frame's 0.04 s and under the clock's limit, so a new frame falls due with
            // each step.
            Clock().SetNow(Clock().GetNow() + 0.05);
            movie->Update();
        }
        // Which of the three frames is up decides the expected greys, so it is read from one pixel
        // first and then used for the whole picture.
        const int frame = ShownMovieFrame(*movie, 3, 1, 1);
        ASSERT_GE(frame, 0) << "no frame reached the image";
        // Every pixel shows its picture sample (the image bottom-up), away from the quadrant's edges
        // that the encoder blurs.
        int wrong = 0;
        const uint32_t* image = movie->GetImageBuffer();
        ASSERT_NE(image, nullptr);
        for (int y = 0; y < row.height; ++y)
        {
            const int pictureY = row.height - 1 - y;
            // Leaves out seven rows around the middle. For a height of 17 these are rows 5 to 11,
            // and ten rows remain to be checked; the columns are treated alike below.
            if (std::abs(pictureY - row.height / 2) < 4)
                continue;
            for (int x = 0; x < row.width; ++x)
            {
                if (std::abs(x - row.width / 2) < 4)
                    continue;
                uint8_t rgb[3];
                // Chroma of 128 is neutral, so the expected colour is a grey and comparing the red
                // byte is enough.
                ConvertVideoYUVPixel(OggTheoraPictureLuma(fixture, frame, x, pictureY), 128, 128, rgb);
                const auto* pixel = reinterpret_cast<const uint8_t*>(image + static_cast<size_t>(y) * row.width + x);
                // The encoder rings a little around the quadrant's corner; a misplaced picture is off
                // by the whole step between the two greys.
                wrong += std::abs(int(pixel[0]) - int(rgb[0])) > 24;
            }
        }
        EXPECT_EQ(wrong, 0) << row.width << " x " << row.height << " at " << row.offsetX << ", " << row.offsetY;
    }
}

TEST_F(MovieTextureTest, DataThatIsNoMovieLeavesTheTextureWithoutFrames)
{
    // The comment and setup headers garbled under a valid checksum.
    const std::string corruptHeaders = EditOggPage(WriteOggTheora(VideoOnly(3, 25)), 1, [](unsigned char* body, long size) {
        // XOR with a nonzero value changes each byte it touches. The length stays the same and
        // EditOggPage seals the page again, so the damage gets past the Ogg layer and is met by
        // the Theora header parser.
        for (long i = 0; i < size; i += 3)
            body[i] ^= 0x5A;
    });
    struct Row
    {
        const char* name;
        std::string bytes;
        /// A header error the load prints on the console (empty: none).
        const char* console;
    };
    // Only the damaged headers are an error worth printing. Data that is empty, has no Ogg page or
    // ends before the headers are complete is refused without the corrupt-stream message.
    const Row rows[] = {
        {"empty", std::string(), ""},
        {"not ogg", std::string(5000, 'x'), ""},
        {"headers only half there", WriteOggTheora(VideoOnly(3, 25)).substr(0, 200), ""},
        {"corrupt headers", corruptHeaders, "Error parsing Theora stream headers; corrupt stream?\n"},
    };
    for (const Row& row : rows)
    {
        // Both captures start before the movie is made, because loading happens inside MakeMovie,
        // and they are new for each row so that one row's text cannot satisfy the next.
        LogCapture log;
        ConsoleCapture console;
        MovieTexture* movie = MakeMovie(row.bytes);
        if (*row.console != '\0')
            EXPECT_NE(console.Text().find(row.console), std::string::npos) << row.name << ": " << console.Text();
        else
            EXPECT_EQ(console.Text().find("corrupt stream?"), std::string::npos) << row.name << ": " << console.Text();
        // The player's refusal of a movie it cannot open is not this texture's message.
        EXPECT_FALSE(log.Contains("Can't play movie")) << row.name;
        EXPECT_FALSE(movie->IsLoaded()) << row.name;
        EXPECT_EQ(movie->GetWidth(), 16) << row.name;
        movie->Play();
        EXPECT_FALSE(movie->IsPlaying()) << row.name;
        // Run for its own sake: an update of a texture that has no movie must get through.
        movie->Update();
    }
}

TEST_F(MovieTextureTest, TheStoredFormRoundTripsByteForByte)
{
    const std::string bytes = WriteOggTheora(VideoOnly(2, 25));
    MovieTexture* movie = MakeMovie(bytes, true);
    // Loop and colour space are given values that the copy must show after reading, so a field
    // lost on the way is noticed.
    movie->SetAudioClipInstanceID(0);
    movie->StoreColorSpace(1);
    const std::vector<uint8_t> stored = WriteStoredBytes<BinaryStreamWriteTransfer>(*movie);

    auto* copy = static_cast<MovieTexture*>(CreateObjectInstance<MovieTexture>(kMemBaseObject, kCreateObjectDefault));
    m_Objects.push_back(AssignNewInstanceID(copy));
    const StoredReadResult result = ReadStoredBytes<BinaryStreamReadTransfer>(stored, *copy);
    EXPECT_FALSE(result.outOfRange);
    // Reading must stop exactly at the end; a field missing from or added to the read side would
    // leave the position elsewhere.
    EXPECT_EQ(result.endPosition, stored.size());
    EXPECT_TRUE(copy->GetLoop());
    EXPECT_EQ(copy->GetStoredColorSpace(), 1);
    ASSERT_EQ(copy->GetMovieData().size(), bytes.size());
    // The length is passed along because movie data contains zero bytes; the size check above
    // keeps the read within the copy's data.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(copy->GetMovieData().data()), bytes.size()), bytes);
    // Writing the copy again also covers the stored fields that are not compared one by one.
    EXPECT_EQ(WriteStoredBytes<BinaryStreamWriteTransfer>(*copy), stored);
}

TEST_F(MovieTextureTest, AfterALostDeviceAMovieOfUnchangedSizeKeepsItsImage)
{
    MovieTexture* movie = MakeMovie(WriteOggTheora(VideoOnly(3, 25)));
    uint32_t* image = movie->GetImageBuffer();
    ASSERT_NE(image, nullptr);
    movie->ReleaseDeviceTexture(false);
    movie->UploadPixelsToDevice();
    // The same address shows that the image was kept and not allocated again.
    EXPECT_EQ(movie->GetImageBuffer(), image);
    EXPECT_TRUE(movie->DidUpdateThisFrame());
}

TEST_F(MovieTextureTest, AStreamedMovieLoadsFromSixteenKilobytesAndIsReadyByItsEstimate)
{
    OggTheoraMovie fixture = VideoOnly(50, 25);
    fixture.targetBitrate = 200000;
    fixture.audioChannels = 2;
    fixture.audioSeconds = 4.0;
    const std::string bytes = WriteOggTheora(fixture);
    ASSERT_GT(bytes.size(), 20000u);
    MemoryMovieDataStream& stream = MakeStream(bytes);
    // One byte below the 16384 that a running download needs before it is opened.
    stream.SetAvailable(16383);
    MovieTexture* movie = MakeStreamedMovie(stream);
    EXPECT_FALSE(movie->IsLoaded());
    EXPECT_FALSE(movie->IsReadyToPlay());

    stream.SetAvailable(16384);
    stream.SetProgress(0.5f);
    stream.SetETA(1.0e6);
    // No Update runs between the arrival of the bytes and these checks, so asking must be enough
    // to get the movie opened. The huge time to completion keeps it from being ready even though
    // it is loaded.
    EXPECT_FALSE(movie->IsReadyToPlay());
    EXPECT_TRUE(movie->IsLoaded());
    // 16384 bytes are half the file: 32768 bytes at the video's 200000 bits per second and the sound's.
    const int32_t bitrate = movie->GetPlayback().GetMovieBitrate();
    EXPECT_GT(bitrate, 200000);
    // The factor 0.125 turns bits into bytes. At a rate of 300000, for example, 37500 bytes pass
    // per second and 32768 bytes last about 0.874 s.
    EXPECT_FLOAT_EQ(movie->GetDuration(), static_cast<float>(32768 / (bitrate * 0.125)));
    // The movie is ready while the remaining download time is below 1.1 times its estimated
    // length; the checks stand a millisecond on either side. An estimate of 0.874 s would put the
    // limit near 0.961 s.
    stream.SetETA(movie->GetDuration() * 1.1f - 0.001);
    EXPECT_TRUE(movie->IsReadyToPlay());
    stream.SetETA(movie->GetDuration() * 1.1f + 0.001);
    EXPECT_FALSE(movie->IsReadyToPlay());
}

TEST_F(MovieTextureTest, AFinishedDownloadShorterThanTheWaitOpensAndPlays)
{
    constexpr int kFrames = 10;
    const std::string bytes = WriteOggTheora(VideoOnly(kFrames, 25));
    ASSERT_LT(bytes.size(), MoviePlayback::kStreamStartBytes);
    ASSERT_GT(bytes.size(), 2000u);

    // Still downloading: the same bytes but one wait short.
    MemoryMovieDataStream& running = MakeStream(bytes + std::string(MoviePlayback::kStreamStartBytes, '\0'));
    running.SetAvailable(static_cast<uint32_t>(bytes.size()));
    running.SetProgress(0.5f);
    MovieTexture* waiting = MakeStreamedMovie(running);
    EXPECT_FALSE(running.IsDone());
    EXPECT_FALSE(waiting->IsLoaded());
    EXPECT_FALSE(waiting->IsReadyToPlay());
    EXPECT_FALSE(waiting->IsLoaded());

    MemoryMovieDataStream& finished = MakeStream(bytes);
    finished.SetAvailable(static_cast<uint32_t>(bytes.size()));
    MovieTexture* movie = MakeStreamedMovie(finished);
    ASSERT_TRUE(finished.IsDone());
    ASSERT_TRUE(movie->IsLoaded()) << "a whole movie under the wait never opened";
    EXPECT_TRUE(movie->IsReadyToPlay());
    Clock().SetCaptureFramerate(25);
    movie->Play();
    for (int k = 0; k < 6; ++k)
        FrameAt(*movie, k / 25.0);
    EXPECT_TRUE(movie->IsPlaying());
    // The sixth update is at 0.2 s, where five frame ends have passed and frame 4 is due.
    EXPECT_EQ(ShownMovieFrame(*movie, kFrames, 5, 5), DueFrame(5 / 25.0, 25));
    for (int k = 6; k < 40 && movie->IsPlaying(); ++k)
        FrameAt(*movie, k / 25.0);
    EXPECT_FALSE(movie->IsPlaying()) << "the whole movie did not end";
    // Stopping at the end leaves the last frame in the image.
    EXPECT_EQ(ShownMovieFrame(*movie, kFrames, 5, 5), kFrames - 1);

    // A finished download of nothing is no movie, refused without an error.
    LogCapture log;
    MemoryMovieDataStream& empty = MakeStream(std::string());
    MovieTexture* nothing = MakeStreamedMovie(empty);
    ASSERT_TRUE(empty.IsDone());
    EXPECT_FALSE(nothing->IsLoaded());
    EXPECT_FALSE(nothing->IsReadyToPlay());
    // The message is evaluated only when the check fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(log.Empty()) << log.Messages().front();
}

TEST_F(MovieTextureTest, RunningOutOfDataWhileDownloadingIsNotTheEnd)
{
    constexpr int kFrames = 50;
    OggTheoraMovie fixture = VideoOnly(kFrames, 25);
    // Six channels of sound make the first 16384 bytes hold only the start of the video.
    fixture.audioChannels = 6;
    fixture.audioSeconds = 3.0;
    const std::string bytes = WriteOggTheora(fixture);
    ASSERT_GT(bytes.size(), 40000u);
    MemoryMovieDataStream& stream = MakeStream(bytes);
    stream.SetAvailable(16384);
    MovieTexture* movie = MakeStreamedMovie(stream);
    ASSERT_TRUE(movie->IsLoaded());
    Clock().SetCaptureFramerate(25);
    movie->Play();
    // 60 frames run to 2.36 s, beyond the 2 s of video, so a movie that took missing bytes for its
    // end would have stopped by now.
    for (int k = 0; k < 60; ++k)
        FrameAt(*movie, k / 25.0);
    EXPECT_TRUE(movie->IsPlaying()) << "the end of the bytes so far stopped a download";
    const int stalled = ShownMovieFrame(*movie, kFrames, 5, 5);
    EXPECT_LT(stalled, kFrames - 1);
    stream.SetAvailable(static_cast<uint32_t>(bytes.size()));
    // The count goes on from 60 so that the frame time does not jump back. The upper bound turns a
    // movie that does not end into a failed check instead of an endless loop.
    for (int k = 60; k < 200 && movie->IsPlaying(); ++k)
        FrameAt(*movie, k / 25.0);
    EXPECT_FALSE(movie->IsPlaying()) << "the finished download did not end the movie";
}

TEST_F(MovieTextureTest, AZeroBitRateGivesAnInfiniteEstimate)
{
    OggTheoraMovie fixture = SoundOnly(2);
    fixture.audioSeconds = 4.0;
    // The Vorbis identification header without any bit rate (upper, nominal, lower 0).
    const std::string bytes = EditOggPage(WriteOggTheora(fixture), 0, [](unsigned char* body, long size) {
        // The identification packet is 30 bytes long and its three 4-byte rates lie at 16 to 27,
        // behind the type, the name, the version, the channel count and the sample rate. The
        // sound-only movie carries it on its first page.
        ASSERT_GE(size, 30);
        memset(body + 16, 0, 12);
    });
    MemoryMovieDataStream& stream = MakeStream(bytes);
    stream.SetAvailable(static_cast<uint32_t>(bytes.size()));
    stream.SetProgress(1.0f);
    stream.SetETA(std::numeric_limits<double>::infinity());
    MovieTexture* movie = MakeStreamedMovie(stream);
    ASSERT_TRUE(movie->IsLoaded());
    EXPECT_EQ(movie->GetPlayback().GetMovieBitrate(), 0);
    // Dividing by a rate of zero makes the estimate infinite, and infinity is not less than 1.1
    // times infinity. With the finite 3600 s set below, the same comparison holds and the movie is
    // ready.
    EXPECT_FALSE(movie->IsReadyToPlay()) << "an infinite time to completion is never covered";
    EXPECT_TRUE(std::isinf(movie->GetDuration()));
    stream.SetETA(3600.0);
    EXPECT_TRUE(movie->IsReadyToPlay());
}

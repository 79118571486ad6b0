// The build's player, headless, on the audio and video game at a fixed capture frame rate on the
// offline WAV output: from the sources' onset every sample of both channels is the test's own
// account of the scene. The "Tones" source: the clip as vorbisfile decodes it, through the low-pass
// worked out in double (the bilinear transform of the second-order prototype, Q = 0.70710678 x
// resonance), at the logarithmic rolloff's attenuation min / distance = 1 / 5 and the constant-power
// pan law at 0.6 of the way to the right. The "Halved" source: the clip at half its level (its
// script's scale), centred.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <vorbis/codec.h>

#include "Modules/Audio/Kit/AudioKitResampler.h"
#include "Modules/Audio/Kit/Tests/AudioKitTestSystem.h"
#include "Modules/Audio/Kit/Tests/ReferenceLowPass.h"
#include "Tests/AudioVideoGame/AudioVideoGame.h"
#include "Tests/MediaFixtures/TwoToneClip.h"
#include "Tests/ScratchFolderRemoval.h"
#include "Tests/TestPaths.h"

namespace
{
class AudioVideoGameRunTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        snprintf(m_Folder, sizeof(m_Folder), "%s", "/tmp/QueltAudioVideoGameXXXXXX");
        ASSERT_NE(mkdtemp(m_Folder), nullptr);
        std::ifstream data(TestProgramPath(GameFolder() + "/QueltPlayer_Data/globalgamemanagers"));
        ASSERT_TRUE(data.good()) << "the build wrote no " << GameFolder();
        // A copy, not a link: the clip's file must lie below the data folder the player names.
        const std::string copy = "cp '" + TestPlayerPath("QueltPlayer") + "' '" + Path("QueltPlayer") + "' && cp -r '" +
            TestProgramPath(GameFolder() + "/QueltPlayer_Data") + "' '" + Path("QueltPlayer_Data") + "'";
        ASSERT_EQ(std::system(copy.c_str()), 0) << copy;
    }
    void TearDown() override { RemoveFolderTreeNow(m_Folder); }

    virtual std::string GameFolder() const { return "AudioVideoGame"; }
    /// The "Halved" source beside the positional one, centred at half the clip's level.
    virtual bool HasHalvedSource() const { return true; }

    std::string Path(const std::string& name) const { return std::string(m_Folder) + "/" + name; }

    int RunPlayer(const std::string& environment)
    {
        const std::string command = "cd '" + std::string(m_Folder) + "' && env -u QUELT_AUDIO_KIT_OUTPUT HOME='" + Path("home") +
            "' XDG_CONFIG_HOME='" + Path("config") + "' LSAN_OPTIONS=suppressions='" + TestSourcePath("Tests/lsan-suppressions.txt") +
            "' " + environment + " timeout 300 '" + Path("QueltPlayer") + "' -batchmode -nographics -logFile '" + Path("Player.log") +
            "' > '" + Path("output") + "' 2>&1";
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    std::string Read(const std::string& name) const
    {
        std::ifstream file(Path(name), std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

    // Both channels of what the scene sounds like from its onset on, `tail` frames past the clip.
    std::vector<double> ExpectedStereo(size_t tail)
    {
        int channels = 0;
        int rate = 0;
        const std::vector<float> clip = DecodeOggVorbisFile(Path(std::string("QueltPlayer_Data/") + kAudioVideoGameClipResource), channels, rate);
        EXPECT_EQ(channels, 1);
        EXPECT_EQ(rate, kAudioVideoGameSampleRate);
        const size_t frames = clip.size() + tail;
        const std::vector<double> filtered = LowPassInDouble(clip, frames, kAudioVideoGameCutoff, kAudioVideoGameResonance, rate);
        const double x = kAudioVideoGameTonesPosition[0];
        const double z = kAudioVideoGameTonesPosition[2];
        const double distance = std::sqrt(x * x + z * z);
        const double attenuation = 1.0 / distance;
        const double side = (x / distance + 1.0) * M_PI / 4.0;
        const double tones[2] = {attenuation * std::cos(side), attenuation * std::sin(side)};
        const double centre = std::cos(M_PI / 4.0);
        std::vector<double> stereo(2 * frames);
        for (size_t frame = 0; frame < frames; ++frame)
        {
            const double halved = HasHalvedSource() && frame < clip.size() ? kAudioVideoGameFilterScale * centre * clip[frame] : 0.0;
            for (int channel = 0; channel < 2; ++channel)
                stereo[2 * frame + channel] = tones[channel] * filtered[frame] + halved;
        }
        return stereo;
    }

    // From the block the sources started in (silence before it) every sample of both channels
    // within 1e-4 of ExpectedStereo, `tail` frames past the clip included. A source scheduled
    // within a block starts at its first sound instead (`fromTheBlock` false).
    void ExpectTheScene(const std::vector<float>& rendered, size_t tail, bool fromTheBlock = true)
    {
        size_t onset = 0;
        while (2 * onset < rendered.size() && rendered[2 * onset] == 0.0f && rendered[2 * onset + 1] == 0.0f)
            ++onset;
        if (fromTheBlock)
            onset -= onset % kAudioVideoGameDSPBufferSize;
        ExpectTheSceneFrom(rendered, onset, tail);
    }

    // Every sample of both channels from frame `onset` on within 1e-4 of ExpectedStereo, `tail`
    // frames past the clip included.
    void ExpectTheSceneFrom(const std::vector<float>& rendered, size_t onset, size_t tail)
    {
        const std::vector<double> expected = ExpectedStereo(tail);
        ASSERT_FALSE(expected.empty());
        ASSERT_GE(rendered.size(), 2 * onset + expected.size()) << "onset " << onset;
        double worst = 0.0;
        size_t worstAt = 0;
        for (size_t index = 0; index < expected.size(); ++index)
        {
            const double error = std::fabs(rendered[2 * onset + index] - expected[index]);
            if (error > worst)
            {
                worst = error;
                worstAt = index;
            }
        }
        EXPECT_LT(worst, 1e-4) << "onset " << onset << ", worst at frame " << worstAt / 2 << " channel " << worstAt % 2 << ": "
                               << rendered[2 * onset + worstAt] << " against " << expected[worstAt];
    }

    char m_Folder[64] = {};
};
} // namespace

TEST_F(AudioVideoGameRunTest, OnTheOfflineOutputEverySampleFromTheOnsetIsTheScenesOwnAccount)
{
    ASSERT_EQ(RunPlayer("QUELT_AUDIO_KIT_OUTPUT='wav-fast:" + Path("game.wav") + "'"), 0) << Read("output") << Read("Player.log");
    const std::string log = Read("Player.log");
    EXPECT_NE(log.find("AudioVideoGame|quit|"), std::string::npos) << log;
    EXPECT_EQ(log.find("Failed to load"), std::string::npos) << log;
    ExpectTheScene(ReadAudioKitTestFloats(Path("game.wav"), 44), 2048);
}

// On SDL's disk driver the mixer runs in real time: the device's file, aligned at its first sound,
// agrees over the clip's second.
TEST_F(AudioVideoGameRunTest, OnTheDiskDriverTheDevicesFileIsTheScenesOwnAccount)
{
    ASSERT_EQ(RunPlayer("SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE='" + Path("disk.raw") + "'"), 0) << Read("output") << Read("Player.log");
    const std::string log = Read("Player.log");
    EXPECT_NE(log.find("AudioManager: Using Unknown: disk\n"), std::string::npos) << log;
    EXPECT_NE(log.find("AudioVideoGame|quit|"), std::string::npos) << log;
    ExpectTheScene(ReadAudioKitTestFloats(Path("disk.raw"), 0), 0);
}

namespace
{
// The video scene: the player plays its clip on awake on the camera's far plane with its audio
// track in the AudioSource beside it, and the scene's script logs what it sees every frame.
class AudioVideoGameVideoRunTest : public AudioVideoGameRunTest
{
protected:
    std::string GameFolder() const override { return "AudioVideoGameVideo"; }
};

struct LoggedVideoFrame
{
    long long frame = -1;
    long long property = -1;
    double time = 0.0;
    double realtime = 0.0;
    /// The time read again after the property.
    double timeAfter = 0.0;
};

struct LoggedEvent
{
    std::string name;
    double time = 0.0;
    /// Frame records logged before it.
    size_t framesBefore = 0;
};

// The external reference a frame of the script set, and the player's time just before.
struct LoggedExternal
{
    double reference = 0.0;
    double time = 0.0;
    /// Events logged before it.
    size_t eventsBefore = 0;
};

struct VideoSceneLog
{
    std::vector<LoggedVideoFrame> frames;
    std::vector<LoggedExternal> externals;
    std::vector<LoggedEvent> events;
    std::vector<std::string> errors;
};

VideoSceneLog ReadVideoSceneLog(const std::string& log)
{
    VideoSceneLog read;
    std::istringstream lines(log);
    std::string line;
    while (std::getline(lines, line))
    {
        char name[64] = {};
        LoggedVideoFrame frame;
        LoggedEvent event;
        if (line.rfind("AudioVideoGame|frame|", 0) == 0)
        {
            EXPECT_EQ(std::sscanf(line.c_str(), "AudioVideoGame|frame|%lld|%lf|%lf|%lld|%lf", &frame.frame, &frame.time, &frame.realtime,
                          &frame.property, &frame.timeAfter),
                5) << line;
            read.frames.push_back(frame);
        }
        else if (line.rfind("AudioVideoGame|event|", 0) == 0)
        {
            EXPECT_EQ(std::sscanf(line.c_str(), "AudioVideoGame|event|%63[^|]|%lf", name, &event.time), 2) << line;
            event.name = name;
            event.framesBefore = read.frames.size();
            read.events.push_back(event);
        }
        else if (line.rfind("AudioVideoGame|external|", 0) == 0)
        {
            LoggedExternal external;
            EXPECT_EQ(std::sscanf(line.c_str(), "AudioVideoGame|external|%lf|%lf", &external.reference, &external.time), 2) << line;
            external.eventsBefore = read.events.size();
            read.externals.push_back(external);
        }
        else if (line.rfind("AudioVideoGame|error|", 0) == 0)
            read.errors.push_back(line);
    }
    return read;
}

// The frame the clock shows at `time`: the last whose time is at or before the time plus a
// hundredth of a frame, within the clip.
long long SelectedVideoFrame(double time)
{
    const long long found = static_cast<long long>(std::floor(time * kAudioVideoGameVideoFrameRate + 0.01));
    return std::clamp<long long>(found, 0, kAudioVideoGameVideoFrames - 1);
}

// The amplitude of the `frequency` component of one channel of an interleaved stereo block.
double ToneAmplitude(const std::vector<float>& stereo, size_t firstFrame, size_t frames, int channel, double frequency, double rate)
{
    double real = 0.0;
    double imaginary = 0.0;
    for (size_t frame = 0; frame < frames; ++frame)
    {
        const double phase = 2.0 * M_PI * frequency * double(frame) / rate;
        const double sample = stereo[2 * (firstFrame + frame) + size_t(channel)];
        real += sample * std::cos(phase);
        imaginary += sample * std::sin(phase);
    }
    return 2.0 * std::sqrt(real * real + imaginary * imaginary) / double(frames);
}

// What the mixer plays of a stereo track fed through a source's sample provider. The provider's
// "Video Audio" generator is a stream at the track's rate whose frames are the ring's as the mixer
// found them, silence wherever the ring had run dry; its channel plays that stream through the
// kit's resampler, output frame m at the 32.32 phase (m - channel start) x step. A stretch is an
// unbroken run of the track in the stream: stream frame i holds track frame i - lead for track
// frames in [first, end), silence around.
struct ResampledTrack
{
    const std::vector<float>& track;
    int64_t channelStart = 0;
    int64_t step = 0;

    int64_t Frames() const { return static_cast<int64_t>(track.size() / 2); }

    /// The track frame output frame m reads first (the fraction blends in the next one).
    int64_t TrackFrame(int64_t m, int64_t lead) const { return (((m - channelStart) * step) >> 32) - lead; }

    float Sample(int64_t m, int channel, int64_t lead, int64_t first, int64_t end) const
    {
        const int64_t phase = (m - channelStart) * step;
        const int64_t frame = (phase >> 32) - lead;
        const auto at = [&](int64_t index) {
            return index >= first && index < end && index < Frames() ? track[static_cast<size_t>(2 * index + channel)] : 0.0f;
        };
        const float fraction = AudioKitPhaseFraction(static_cast<uint64_t>(phase));
        return fraction == 0.0f ? at(frame) : AudioKitInterpolate(at(frame), at(frame + 1), fraction);
    }

    /// Both channels of output frame m within `tolerance` of the stretch's.
    bool Matches(const std::vector<float>& rendered, int64_t m, int64_t lead, int64_t first, int64_t end, double tolerance) const
    {
        for (int channel = 0; channel < 2; ++channel)
            if (!(std::fabs(double(rendered[size_t(2 * m + channel)]) - double(Sample(m, channel, lead, first, end))) <= tolerance))
                return false;
        return true;
    }
};

// Output frames from m that sound before the next silent one, less the one blending into it (at
// least one, at most `cap`): the probe of a stretch's alignment.
int64_t SoundingFrames(const std::vector<float>& rendered, int64_t m, int64_t cap)
{
    const int64_t frames = static_cast<int64_t>(rendered.size() / 2);
    int64_t at = m;
    while (at < frames && at < m + cap + 1 && (rendered[size_t(2 * at)] != 0.0f || rendered[size_t(2 * at + 1)] != 0.0f))
        ++at;
    return std::clamp<int64_t>(at - m - 1, 1, cap);
}

/// The track frames a play's sound may start with: those the audio of its first presented frame
/// may start at.
struct TrackStart
{
    int64_t earliest = 0;
    int64_t latest = 0;
};

// The earliest track frame at which the replay's seek may cut the first play's sound, whose audio
// reached the ring through `writtenThrough`. The mixer reads the ring at the output device's pace,
// behind the presented frames by however long the device's thread was held up (the disk driver
// never catches up), and the seek drops whatever the ring still holds. Only the ring bounds that:
// a writer that finds it full discards frames (a jump, a fault here), so at most its capacity,
// 2^floor(log2(channels x rate x 8 - 1)) bytes, of written audio goes unheard.
int64_t EarliestCutOfTheFirstPlay(int64_t writtenThrough, int channels, int trackRate)
{
    const uint64_t limit = uint64_t(channels) * uint64_t(trackRate) * 8 - 1;
    uint64_t capacity = 1;
    while (capacity * 2 <= limit)
        capacity *= 2;
    return std::max<int64_t>(0, writtenThrough - int64_t(capacity / (4 * uint64_t(channels))));
}

struct TrackComparison
{
    /// Empty when every compared frame was the track's.
    std::string fault;
    /// Output frames compared.
    int64_t compared = 0;
    /// The longest stretch, in track frames.
    int64_t longest = 0;
    /// Track frames heard, from 0: every stretch went on where the one before stopped.
    int64_t heard = 0;
    /// The comparison ended where the track started again from its first frame (played again), or
    /// where the channel went silent (paused or stopped) with frames still in the ring.
    bool restarted = false;
    bool stopped = false;
    /// The comparison ended at a jump of the track, allowed where a presented frame was skipped.
    bool jumped = false;
    size_t stretches = 0;
    double worst = 0.0;
};

// The rendered file against the track from its onset: each stretch, up to where the ring ran dry
// (the output blends into silence there), must go on with the track frame the one before stopped
// at, and every frame of it must be the resampled track's within `tolerance`. It ends at the track's
// `end` frame, where the file ends, where the track starts over, or where the channel stopped: silence
// from the start of a mixer block of `blockFrames` on, with no blend into it. With `endAtAJump` (the
// clock skipped a frame, whose audio is never written) it also ends at the first frame that is not
// the track's. Only a presented frame's audio is written: where the first frame a play presents is
// not frame 0 (a slow machine's clock had passed it), its sound starts at a later track frame, in
// `onsetStart` at the first play's onset. Played again, the sound starts with the audio of any frame
// presented then, in one of `restartStarts`, once the first play's sound reached `restartAfter`
// (see EarliestCutOfTheFirstPlay: the replay's seek drops what a lagging mixer had not yet read):
// each resync seek drops what the ring holds, and a busy mixer may come only after several.
TrackComparison CompareWithTheResampledTrack(const std::vector<float>& rendered, const std::vector<float>& track, int trackRate,
    int outputRate, int64_t blockFrames, int64_t end, double tolerance, bool endAtAJump, TrackStart onsetStart, const std::vector<TrackStart>& restartStarts, int64_t restartAfter)
{
    TrackComparison result;
    const int64_t frames = static_cast<int64_t>(rendered.size() / 2);
    int64_t m = 0;
    while (m < frames && rendered[size_t(2 * m)] == 0.0f && rendered[size_t(2 * m + 1)] == 0.0f)
        ++m;
    if (m == frames)
    {
        result.fault = "the file is silent";
        return result;
    }
    ResampledTrack model{track, 0, static_cast<int64_t>(AudioKitResampleStep(float(trackRate), outputRate))};
    end = std::min(end, model.Frames());
    // The channel's start is not in the file, but its phase fraction repeats with the number of
    // output frames per whole number of track frames (160 from 44.1 to 48 kHz), drifting by the
    // step's rounding, 32 / 2^32 of a frame a period: a start within one period before the onset
    // stands for it, a few 1e-6 of a frame off after seconds. At the onset the stream turns from
    // silence to the first presented frame's first track frame: the earliest that matches.
    int64_t period = 1;
    while ((period * trackRate) % outputRate != 0)
        ++period;
    const int64_t probe = SoundingFrames(rendered, m, 64);
    int64_t lead = 0;
    int64_t first = 0;
    bool aligned = false;
    for (int64_t onset = onsetStart.earliest; onset <= onsetStart.latest && !aligned; ++onset)
        for (int64_t start = m - period + 1; start <= m && !aligned; ++start)
        {
            model.channelStart = start;
            const int64_t read = model.TrackFrame(m, 0);
            for (int64_t candidate : {read + 1 - onset, read - onset})
            {
                bool all = true;
                for (int64_t at = m; at < m + probe && all; ++at)
                    all = model.Matches(rendered, at, candidate, onset, end, tolerance);
                if (all)
                {
                    lead = candidate;
                    first = onset;
                    aligned = true;
                    break;
                }
            }
        }
    if (!aligned)
    {
        result.fault = "no start of the resampled track matches the onset at output frame " + std::to_string(m);
        return result;
    }
    // Played again, the track starts over with a frame presented again (after what the ring held
    // or silence): a few frames on, the sound is the track from that frame's start.
    const auto restartsAt = [&](int64_t at) {
        if (model.TrackFrame(at, lead) + 1 < restartAfter)
            return false;
        const int64_t from = at + 2;
        const int64_t count = from < frames ? SoundingFrames(rendered, from, 32) : 0;
        for (const TrackStart& restart : restartStarts)
            for (int64_t back = restart.earliest; back < restart.latest + 3 && count > 0; ++back)
            {
                const int64_t candidate = model.TrackFrame(from, 0) - back;
                bool all = true;
                for (int64_t probeAt = from; probeAt < from + count && all; ++probeAt)
                    all = model.Matches(rendered, probeAt, candidate, 0, end, tolerance);
                if (all)
                    return true;
            }
        return false;
    };
    for (;;)
    {
        // The stretch, up to the first frame that is not the track's.
        const int64_t stretchStart = m;
        for (; m < frames && model.TrackFrame(m, lead) + 1 < end; ++m)
        {
            if (!model.Matches(rendered, m, lead, first, end, tolerance))
                break;
            for (int channel = 0; channel < 2; ++channel)
                result.worst = std::max(result.worst,
                    std::fabs(double(rendered[size_t(2 * m + channel)]) - double(model.Sample(m, channel, lead, first, end))));
        }
        result.compared += m - stretchStart;
        ++result.stretches;
        if (m == frames || model.TrackFrame(m, lead) + 1 >= end)
        {
            result.heard = std::min(end, model.TrackFrame(m, lead) + 1);
            result.longest = std::max(result.longest, result.heard - first);
            return result;
        }
        // Not the track's: the ring ran dry after the frame this one reads first, or a fault.
        const int64_t stopped = model.TrackFrame(m, lead) + 1;
        bool silent = m % blockFrames == 0;
        for (int64_t at = m; silent && at < std::min(m + blockFrames, frames); ++at)
            silent = rendered[size_t(2 * at)] == 0.0f && rendered[size_t(2 * at + 1)] == 0.0f;
        if (!model.Matches(rendered, m, lead, first, stopped, tolerance) && (silent || restartsAt(m) || endAtAJump))
        {
            result.stopped = silent;
            result.restarted = !silent && restartsAt(m);
            result.jumped = !result.stopped && !result.restarted;
            result.heard = stopped;
            result.longest = std::max(result.longest, stopped - first);
            return result;
        }
        if (!model.Matches(rendered, m, lead, first, stopped, tolerance))
        {
            std::ostringstream fault;
            fault << "output frame " << m << " (" << rendered[size_t(2 * m)] << ", " << rendered[size_t(2 * m + 1)] << ") is not track frame "
                  << stopped - 1 << " resampled (" << model.Sample(m, 0, lead, first, end) << ", " << model.Sample(m, 1, lead, first, end)
                  << ") nor its blend into silence";
            result.fault = fault.str();
            return result;
        }
        result.longest = std::max(result.longest, stopped - first);
        // The gap: silence, and the blend into it.
        while (m < frames && ((rendered[size_t(2 * m)] == 0.0f && rendered[size_t(2 * m + 1)] == 0.0f) ||
                                 model.Matches(rendered, m, lead, first, stopped, tolerance)))
            ++m;
        if (m == frames)
        {
            result.heard = stopped;
            return result;
        }
        // The next stretch goes on with the frame the ring stopped at: its sound turns from silence
        // to that frame.
        const int64_t read = model.TrackFrame(m, 0);
        const int64_t next = m + SoundingFrames(rendered, m, 64);
        bool found = false;
        for (int64_t candidate : {read + 1 - stopped, read - stopped})
        {
            bool all = candidate > lead;
            for (int64_t at = m; at < next && all; ++at)
                all = model.Matches(rendered, at, candidate, stopped, end, tolerance);
            if (all)
            {
                lead = candidate;
                found = true;
                break;
            }
        }
        if (!found && (restartsAt(m) || endAtAJump))
        {
            result.restarted = restartsAt(m);
            result.jumped = !result.restarted;
            result.heard = stopped;
            return result;
        }
        if (!found)
        {
            std::ostringstream fault;
            fault << "after the gap ending at output frame " << m << " the sound does not go on with track frame " << stopped;
            result.fault = fault.str();
            result.heard = stopped;
            return result;
        }
        first = stopped;
    }
}

// A stereo stream at `streamRate` as the kit's resampler plays it from output frame 0 on, silence
// past its end.
std::vector<float> ResampleStream(const std::vector<float>& stream, int streamRate, int outputRate, int64_t outputFrames)
{
    const uint64_t step = AudioKitResampleStep(float(streamRate), outputRate);
    const int64_t streamFrames = static_cast<int64_t>(stream.size() / 2);
    std::vector<float> output(size_t(2 * outputFrames), 0.0f);
    for (int64_t m = 0; m < outputFrames; ++m)
    {
        const uint64_t phase = uint64_t(m) * step;
        const int64_t frame = int64_t(phase >> 32);
        const float fraction = AudioKitPhaseFraction(phase);
        for (int channel = 0; channel < 2; ++channel)
        {
            const auto at = [&](int64_t index) { return index < streamFrames ? stream[size_t(2 * index + channel)] : 0.0f; };
            output[size_t(2 * m + channel)] = fraction == 0.0f ? at(frame) : AudioKitInterpolate(at(frame), at(frame + 1), fraction);
        }
    }
    return output;
}
} // namespace

// The comparison's reading of the replay's cut: the first play's sound may end wherever the seek
// found the mixer, up to a ring's worth of written audio early, and goes on with the track from its
// start; a cut earlier than the ring could hold, or a quieter track, is a fault.
TEST(AudioVideoGameTrackComparisonTest, TheReplaysSeekCutsTheFirstPlayWhereverALaggingMixerWas)
{
    constexpr int kRate = 44100;
    constexpr int64_t kTrackFrames = 2 * kRate;
    constexpr int64_t kOnset = 4000;
    // Tones that repeat only after seconds, so that a cut anywhere shows (the clip's tones repeat
    // every tenth of a second).
    std::vector<float> track(size_t(2 * kTrackFrames));
    for (int64_t frame = 0; frame < kTrackFrames; ++frame)
        for (int channel = 0; channel < 2; ++channel)
            track[size_t(2 * frame + channel)] = 0.5f * float(std::sin(2.0 * M_PI * (441.7 + 111.4 * channel) * double(frame) / kRate + 0.3));
    // The first play's last presented frame (59 of 60 at 30 frames a second) starts its audio two
    // frames' worth before its own: the same bound the run test takes.
    const int64_t writtenThrough = 57 * kRate / 30;
    const int64_t ringFrames = 65536;
    struct Case
    {
        const char* name;
        int64_t cut;
        float after;
        bool restarts;
        bool allowed;
    };
    const Case cases[] = {
        {"cut as the last presented frame's audio plays", writtenThrough + 300, 1.0f, true, true},
        {"cut by a mixer a fifth of a second behind", writtenThrough - kRate / 5, 1.0f, true, true},
        {"cut by a mixer just short of a ring behind", writtenThrough - ringFrames + 50, 1.0f, true, true},
        {"cut earlier than the ring could hold", writtenThrough - ringFrames - 2000, 1.0f, true, false},
        {"faded to 0.36 from the cut on", writtenThrough - kRate / 5, 0.36f, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<float> stream(size_t(2 * kOnset), 0.0f);
        stream.insert(stream.end(), track.begin(), track.begin() + 2 * c.cut);
        if (c.restarts)
            stream.insert(stream.end(), track.begin(), track.begin() + kRate / 2 * 2);
        else
            for (auto sample = track.begin() + 2 * c.cut; sample != track.end(); ++sample)
                stream.push_back(c.after * *sample);
        const int64_t outputFrames = int64_t(stream.size() / 2) * kAudioVideoGameSampleRate / kRate;
        const std::vector<float> rendered = ResampleStream(stream, kRate, kAudioVideoGameSampleRate, outputFrames);
        const TrackComparison compared = CompareWithTheResampledTrack(rendered, track, kRate, kAudioVideoGameSampleRate,
            kAudioVideoGameDSPBufferSize, kTrackFrames, 1e-5, false, TrackStart{}, {TrackStart{}}, EarliestCutOfTheFirstPlay(writtenThrough, 2, kRate));
        if (c.allowed)
        {
            EXPECT_TRUE(compared.fault.empty()) << compared.fault;
            EXPECT_TRUE(compared.restarted);
            EXPECT_EQ(compared.heard, c.cut);
            EXPECT_EQ(compared.stretches, 1u);
        }
        else
        {
            EXPECT_FALSE(compared.fault.empty()) << "heard " << compared.heard << (compared.restarted ? ", restarted" : "");
        }
    }
}

// On SDL's disk driver, so the mixer reads the track's ring at the pace the video's real-time clock
// fills it. The offline output cannot hold the track: it renders a block a game frame, far ahead of
// real time, while the playback's clock counts wall-clock time whatever the capture frame rate, and
// a reference only moves it by resync seeks (which drop what the ring holds) once it drifts past
// five frames.
TEST_F(AudioVideoGameVideoRunTest, TheClipPlaysOnAwakeByTheClockRulesWithItsAudioTrackInTheAudioSource)
{
    ASSERT_EQ(RunPlayer("SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE='" + Path("disk.raw") + "'"), 0) << Read("output") << Read("Player.log");
    const std::string log = Read("Player.log");
    ASSERT_NE(log.find("AudioVideoGame|quit|"), std::string::npos) << log;
    EXPECT_EQ(log.find("Failed to load"), std::string::npos) << log;
    const VideoSceneLog scene = ReadVideoSceneLog(log);
    EXPECT_TRUE(scene.errors.empty()) << log;

    // Waiting for the first frame: started, then started again with prepare-completed once the
    // first frame is there; one loop point at the end,
    // with the time just below the clip's length.
    std::vector<std::string> names;
    for (const LoggedEvent& event : scene.events)
        names.push_back(event.name);
    const std::vector<std::string> expectedNames = {"Started", "Started", "PrepareCompleted", "LoopPointReached"};
    ASSERT_GT(names.size(), expectedNames.size()) << log;
    ASSERT_EQ(std::vector<std::string>(names.begin(), names.begin() + 4), expectedNames) << log;
    const double length = kAudioVideoGameVideoFrames / kAudioVideoGameVideoFrameRate;
    const LoggedEvent& loopPoint = scene.events[3];
    EXPECT_LT(loopPoint.time, length);
    EXPECT_GT(loopPoint.time, length - 1.0 / kAudioVideoGameVideoFrameRate);

    // Each presented frame is one the clock selected between the record before and this one: the
    // script reads the time after the presentation (however long a busy machine takes to get
    // there), and the record before read it before. The `frame` property, read between two reads
    // of the time, is the clock's time in frames, rounded, at some instant between them. Both
    // brackets hold only while the clock runs on: a time lower than the one before is a restart, a
    // seek or a loop, which may have come anywhere between the reads. While it plays the time keeps to real
    // time within the resync bound of five frames, and the play ends on the last frame.
    ASSERT_GT(scene.frames.size(), 10u) << log;
    auto runsOn = [&](size_t from, size_t to) { return scene.frames[to].time >= scene.frames[from].time; };
    const LoggedVideoFrame* first = nullptr;
    for (size_t index = 0; index < scene.frames.size(); ++index)
    {
        const LoggedVideoFrame& logged = scene.frames[index];
        if (index == 0 || runsOn(index - 1, index))
        {
            const long long latest = SelectedVideoFrame(logged.time);
            const long long earliest = index == 0 ? 0 : SelectedVideoFrame(scene.frames[index - 1].time);
            EXPECT_TRUE(logged.frame >= earliest && logged.frame <= latest)
                << "frame " << logged.frame << " at time " << logged.time << ", where the clock showed frame " << earliest
                << " at the record before and shows " << latest << " now";
        }
        if (logged.timeAfter >= logged.time)
        {
            const auto rounded = [](double time) { return static_cast<long long>(time * kAudioVideoGameVideoFrameRate + 0.5); };
            EXPECT_TRUE(logged.property >= rounded(logged.time) && logged.property <= rounded(logged.timeAfter))
                << "property " << logged.property << " between times " << logged.time << " and " << logged.timeAfter;
        }
        if (index >= loopPoint.framesBefore || logged.time <= 0.0)
            continue;
        if (first == nullptr)
        {
            first = &logged;
            continue;
        }
        const double drift = (logged.time - first->time) - (logged.realtime - first->realtime);
        EXPECT_LT(std::fabs(drift), 5.0 / kAudioVideoGameVideoFrameRate) << "at time " << logged.time;
    }
    ASSERT_NE(first, nullptr) << log;
    ASSERT_GT(loopPoint.framesBefore, 0u);
    EXPECT_LT(scene.frames[loopPoint.framesBefore - 1].time, length);
    // The clock stops just below the clip's length, on the last frame: the first play's last
    // presented frame, shown before the end was reached or, when a busy machine's update first
    // saw the clock past the end, after the loop point's event.
    const auto replay = std::find(names.begin() + 4, names.end(), "Started");
    const size_t firstPlayFrames = replay == names.end() ? scene.frames.size() : scene.events[size_t(replay - names.begin())].framesBefore;
    ASSERT_GE(firstPlayFrames, loopPoint.framesBefore);
    ASSERT_GT(firstPlayFrames, 0u);
    EXPECT_EQ(scene.frames[firstPlayFrames - 1].frame, kAudioVideoGameVideoFrames - 1) << log;

    // Played again, looping, on an external reference thirty times faster than real time: the
    // finished clip restarts from 0, and the first drift check that finds the playback more than
    // five frames behind seeks to the reference plus half the drift (clamped to twenty frames),
    // which the clock-resync event reports. The check runs in the video's own update, either side
    // of the script's frame, so the reference it compares with is the one set in this frame or the
    // frame before.
    const auto resync = std::find(names.begin() + 4, names.end(), "ClockResyncOccurred");
    ASSERT_NE(resync, names.end()) << log;
    const LoggedEvent& resyncEvent = scene.events[size_t(resync - names.begin())];
    EXPECT_NE(std::find(names.begin() + 4, resync, "SeekCompleted"), resync) << "no restart from 0 before the resync";
    const double fiveFrames = 5.0 / kAudioVideoGameVideoFrameRate;
    const double twentyFrames = 20.0 / kAudioVideoGameVideoFrameRate;
    std::vector<double> targets;
    for (int lag = 0; lag < 2; ++lag)
        for (size_t index = size_t(lag); index < scene.externals.size(); ++index)
        {
            const LoggedExternal& now = scene.externals[index];
            if (now.eventsBefore > size_t(resync - names.begin()))
                break;
            const double reference = scene.externals[index - size_t(lag)].reference;
            const double drift = reference - now.time;
            if (drift > fiveFrames)
            {
                targets.push_back(reference + 0.5 * std::min(drift, twentyFrames));
                break;
            }
        }
    ASSERT_FALSE(targets.empty()) << "a resync with the drift never past five frames" << log;
    bool matched = false;
    for (double target : targets)
        matched = matched || std::fabs(resyncEvent.time - target) < 1.5 / kAudioVideoGameVideoFrameRate;
    EXPECT_TRUE(matched) << "resynced to " << resyncEvent.time << ", targets " << targets.front() << " / " << targets.back();

    // The track sounds in the source: from its onset, the left channel is the 440 Hz tone and the
    // right the 550 Hz one, each far above the other's leak.
    const std::vector<float> rendered = ReadAudioKitTestFloats(Path("disk.raw"), 0);
    size_t onset = 0;
    while (2 * onset + 1 < rendered.size() && std::fabs(rendered[2 * onset]) < 1e-4f && std::fabs(rendered[2 * onset + 1]) < 1e-4f)
        ++onset;
    const size_t window = kAudioVideoGameSampleRate / 2;
    const size_t start = onset + kAudioVideoGameSampleRate / 10;
    ASSERT_GE(rendered.size(), 2 * (start + window)) << "onset " << onset << " of " << rendered.size() / 2 << " frames";
    const double rate = kAudioVideoGameSampleRate;
    const double leftOwn = ToneAmplitude(rendered, start, window, 0, kAudioVideoGameVideoToneLeft, rate);
    const double leftOther = ToneAmplitude(rendered, start, window, 0, kAudioVideoGameVideoToneRight, rate);
    const double rightOwn = ToneAmplitude(rendered, start, window, 1, kAudioVideoGameVideoToneRight, rate);
    const double rightOther = ToneAmplitude(rendered, start, window, 1, kAudioVideoGameVideoToneLeft, rate);
    EXPECT_GT(leftOwn, 0.2) << "onset " << onset;
    EXPECT_GT(rightOwn, 0.2) << "onset " << onset;
    EXPECT_GT(leftOwn, 20.0 * leftOther);
    EXPECT_GT(rightOwn, 20.0 * rightOther);

    // Sample for sample: from its onset every frame is the track as libvorbis decodes it, through
    // the kit's resampler from 44.1 to 48 kHz, within 1e-5; where the ring ran dry (its writer
    // keeps to the video's real-time clock) the sound blends into silence and goes on after it
    // with the next frame of the track: nothing lost, nothing repeated.
    const VorbisFixture vorbis =
        EncodeVorbisFixture(2, kAudioVideoGameVideoAudioRate, kAudioVideoGameVideoFrames / kAudioVideoGameVideoFrameRate);
    const std::string resource = Read(std::string("QueltPlayer_Data/") + kAudioVideoGameClipResource);
    const std::vector<uint8_t> headers = LaceVorbisCodecPrivate(vorbis.headers[0], vorbis.headers[1], vorbis.headers[2]);
    size_t found = resource.find(std::string(headers.begin(), headers.end()));
    ASSERT_NE(found, std::string::npos) << "the clip's track headers are not the writer's encoding";
    for (const std::vector<uint8_t>& packet : vorbis.packets)
    {
        found = resource.find(std::string(packet.begin(), packet.end()), found);
        ASSERT_NE(found, std::string::npos) << "the clip's track is not the writer's encoding";
        found += packet.size();
    }
    int channels = 0;
    int trackRate = 0;
    const std::vector<float> track = DecodeVorbisFixture(vorbis, 0, &channels, &trackRate);
    ASSERT_EQ(channels, 2);
    ASSERT_EQ(trackRate, kAudioVideoGameVideoAudioRate);
    // Only a presented frame's audio is written: where a slow machine's clock skipped a frame, the
    // track jumps there, and where it passed frame 0 before the first presentation of a play, that
    // play's sound starts with a later frame's. The audio the decoder hands over with frame k starts
    // near track frame k x 1470, give or take a packet: two frames' worth is the bound.
    bool skipped = false;
    for (size_t index = 1; index < loopPoint.framesBefore; ++index)
        skipped = skipped || scene.frames[index].frame > scene.frames[index - 1].frame + 1;
    const auto startOf = [](long long frame) {
        const auto at = [](long long k) { return int64_t(double(std::max(k, 0LL) * kAudioVideoGameVideoAudioRate) / kAudioVideoGameVideoFrameRate); };
        return frame <= 0 ? TrackStart{} : TrackStart{at(frame - 2), at(frame + 2)};
    };
    std::vector<TrackStart> restartStarts = {TrackStart{}};
    const auto playedAgain = std::find(names.begin() + 4, names.end(), "Started");
    if (playedAgain != names.end())
        for (size_t index = scene.events[size_t(playedAgain - names.begin())].framesBefore; index < scene.frames.size(); ++index)
            restartStarts.push_back(startOf(scene.frames[index].frame));
    const TrackComparison compared = CompareWithTheResampledTrack(rendered, track, trackRate, kAudioVideoGameSampleRate,
        kAudioVideoGameDSPBufferSize, int64_t(track.size() / 2), 1e-5, skipped, startOf(scene.frames.front().frame), restartStarts,
        EarliestCutOfTheFirstPlay(startOf(scene.frames[loopPoint.framesBefore - 1].frame).earliest, channels, trackRate));
    EXPECT_TRUE(compared.fault.empty()) << compared.fault << " (" << compared.compared << " output frames compared)";
    // However often a busy machine's ring ran dry (its main thread stalled for longer than the ring
    // was ahead), one unbroken stretch of a tenth of a second and, unless a frame was skipped, a
    // quarter of a second of the track in all: thousands of frames compared, on any machine.
    EXPECT_GE(compared.longest, kAudioVideoGameVideoAudioRate / 10) << compared.stretches << " stretches";
    if (!skipped)
    {
        EXPECT_GE(compared.heard, kAudioVideoGameVideoAudioRate / 4) << (compared.restarted ? "restarted" : compared.stopped ? "stopped" : "");
    }
}

namespace
{
// The mixer scene: the clip on Music, whose fader follows what the script did to the mixer.
class AudioVideoGameMixerRunTest : public AudioVideoGameRunTest
{
protected:
    std::string GameFolder() const override { return "AudioVideoGameMixer"; }
};

struct MixerSceneLog
{
    /// The mixer's clock at each frame's script update, from frame 1 on.
    std::vector<uint64_t> clocks;
    int setFrame = -1;
    int clearFrame = -1;
    int transitionFrame = -1;
    float delta = 0.0f;
    float seconds = 0.0f;
};

MixerSceneLog ReadMixerSceneLog(const std::string& log)
{
    MixerSceneLog read;
    std::istringstream lines(log);
    std::string line;
    while (std::getline(lines, line))
    {
        int frame = 0;
        unsigned long long samples = 0;
        char found[8] = {};
        float delta = 0.0f;
        float seconds = 0.0f;
        if (std::sscanf(line.c_str(), "AudioVideoGameMixer|frame|%d|%llu", &frame, &samples) == 2)
        {
            EXPECT_EQ(frame, static_cast<int>(read.clocks.size()) + 1) << line;
            read.clocks.push_back(samples);
        }
        else if (std::sscanf(line.c_str(), "AudioVideoGameMixer|set|%d|%f|%7s", &frame, &delta, found) == 3)
        {
            EXPECT_STREQ(found, "True") << line;
            read.setFrame = frame;
            read.delta = delta;
        }
        else if (std::sscanf(line.c_str(), "AudioVideoGameMixer|clear|%d|%f|%7s", &frame, &delta, found) == 3)
        {
            EXPECT_STREQ(found, "True") << line;
            read.clearFrame = frame;
        }
        else if (std::sscanf(line.c_str(), "AudioVideoGameMixer|transition|%d|%f|%f", &frame, &delta, &seconds) == 3)
        {
            read.transitionFrame = frame;
            read.seconds = seconds;
        }
    }
    return read;
}

// The mixer's power of two on a volume in decibels, worked out in double:
// 2^k (1 + 0.6822701 f + 0.31772992 f^2) of x = dB x 0.05 x 3.322996; -80 dB or less is silence.
double MixerGain(double decibels)
{
    if (decibels <= -80.0)
        return 0.0;
    const double x = decibels * 0.05 * 3.322996;
    const double k = std::floor(x);
    const double f = x - k;
    return std::ldexp(1.0 + 0.6822701 * f + 0.31772992 * f * f, static_cast<int>(k));
}
} // namespace

// Frame by frame the script's actions set Music's volume: 0 dB, -6 dB from the "set" frame, the
// snapshot's 0 dB again from the "clear" frame, and from the "transition" frame the smooth curve
// to "Quiet"'s -6 dB, its progress growing by the frame's step over the duration. The mixer steps
// before the frame's audio update mixes its one block, so each frame's gain is what the block
// from that frame's clock ramps to: linearly over the block from where the last ramp ended (the
// start plus the frame's share of the step, ending on the target), a gain within 0.001 of 1
// passing the block as it is. Every sample
// of both channels from the onset to the clip's end is the clip, centred, times that gain (and the
// duck's fade-in over the first frames).
TEST_F(AudioVideoGameMixerRunTest, MusicFollowsTheScriptsExposedVolumeAndTransitionSampleBySample)
{
    ASSERT_EQ(RunPlayer("QUELT_AUDIO_KIT_OUTPUT='wav-fast:" + Path("game.wav") + "'"), 0) << Read("output") << Read("Player.log");
    const std::string log = Read("Player.log");
    EXPECT_NE(log.find("AudioVideoGame|quit|"), std::string::npos) << log;
    EXPECT_EQ(log.find("AudioVideoGameMixer|mixers|"), std::string::npos) << log;
    const MixerSceneLog scene = ReadMixerSceneLog(log);
    ASSERT_GT(scene.setFrame, 0) << log;
    ASSERT_GT(scene.clearFrame, scene.setFrame) << log;
    ASSERT_GT(scene.transitionFrame, scene.clearFrame) << log;
    ASSERT_GT(scene.seconds, 0.0f) << log;

    int channels = 0;
    int rate = 0;
    const std::vector<float> clip = DecodeOggVorbisFile(Path(std::string("QueltPlayer_Data/") + kAudioVideoGameClipResource), channels, rate);
    ASSERT_EQ(channels, 1);
    const std::vector<float> rendered = ReadAudioKitTestFloats(Path("game.wav"), 44);
    size_t onset = 0;
    while (2 * onset < rendered.size() && rendered[2 * onset] == 0.0f && rendered[2 * onset + 1] == 0.0f)
        ++onset;
    onset -= onset % kAudioVideoGameDSPBufferSize;
    const size_t end = onset + clip.size();
    ASSERT_GE(rendered.size(), 2 * end) << "onset " << onset;
    // The transition has ended well before the clip does.
    ASSERT_GT(scene.clocks.size(), static_cast<size_t>(scene.transitionFrame + scene.seconds / scene.delta + 2));
    ASSERT_LT(scene.clocks[scene.transitionFrame + static_cast<size_t>(scene.seconds / scene.delta) + 1], end);

    std::vector<double> gains(end, 1.0);
    float current = 1.0f;
    float progress = 0.0f;
    for (size_t k = 1; k <= scene.clocks.size() && scene.clocks[k - 1] < end; ++k)
    {
        const int frame = static_cast<int>(k);
        double decibels = 0.0;
        if (frame >= scene.transitionFrame)
        {
            progress = std::fmin(1.0f, progress + scene.delta / scene.seconds);
            const double c = progress;
            decibels = -6.0 * c * c * (3.0 - 2.0 * c);
        }
        else if (frame >= scene.setFrame && frame < scene.clearFrame)
            decibels = -6.0;
        const float target = static_cast<float>(MixerGain(decibels));
        const size_t block = scene.clocks[k - 1];
        ASSERT_EQ(block % kAudioVideoGameDSPBufferSize, 0u) << frame;
        if (std::fabs(target - 1.0f) < 0.001f)
        {
            current = 1.0f;
            continue;
        }
        const float step = (target - current) / static_cast<float>(kAudioVideoGameDSPBufferSize);
        for (size_t n = block; n < block + kAudioVideoGameDSPBufferSize && n < end; ++n)
            gains[n] = current + step * static_cast<float>(n - block);
        current = target;
    }
    const double centre = std::cos(M_PI / 4.0);
    // The mixer's first block is the clip's: Music's duck, keyed by the silent SFX, starts there
    // and fades in by an eighth a frame, as a new duck does.
    const auto Duck = [](size_t frame) { return std::min(1.0, static_cast<double>(frame + 1) / 8.0); };
    double worst = 0.0;
    size_t worstAt = 0;
    for (size_t n = onset; n < end; ++n)
        for (int channel = 0; channel < 2; ++channel)
        {
            const double expected = clip[n - onset] * centre * Duck(n - onset) * gains[n];
            const double error = std::fabs(rendered[2 * n + channel] - expected);
            if (error > worst)
            {
                worst = error;
                worstAt = n;
            }
        }
    EXPECT_LT(worst, 1e-5) << "onset " << onset << ", worst at " << worstAt << " (block " << worstAt / kAudioVideoGameDSPBufferSize
                           << "): " << rendered[2 * worstAt] << " against " << clip[worstAt - onset] * centre * Duck(worstAt - onset) * gains[worstAt]
                           << " (clip " << clip[worstAt - onset] << ", gain " << gains[worstAt] << ")";
    // The sound is lowered where the script said: at -6 dB between "set" and "clear" and at the
    // transition's end.
    EXPECT_NEAR(gains[scene.clocks[scene.clearFrame - 2] + 1023], 0.501, 1e-3);
    EXPECT_NEAR(gains[end - 1], 0.501, 1e-3);
}

namespace
{
// The milestone scene: the speaker's clip, scheduled by the script half a second past the mixer's
// clock, through its low-pass at 1/5 and 0.6 of the way to the right, into Music at 0 dB.
class AudioVideoGameMilestoneRunTest : public AudioVideoGameRunTest
{
protected:
    std::string GameFolder() const override { return "AudioVideoGameMilestone"; }
    bool HasHalvedSource() const override { return false; }
};

struct MilestoneSchedule
{
    int frame = -1;
    double dspTime = -1.0;
    double time = -1.0;
    bool quit = false;
    std::vector<std::string> errors;
};

MilestoneSchedule ReadMilestoneSchedule(const std::string& log)
{
    MilestoneSchedule read;
    std::istringstream lines(log);
    std::string line;
    while (std::getline(lines, line))
    {
        if (line.rfind("CHECK|scheduled|", 0) == 0)
            EXPECT_EQ(std::sscanf(line.c_str(), "CHECK|scheduled|%d|%lf|%lf", &read.frame, &read.dspTime, &read.time), 3) << line;
        else if (line.rfind("CHECK|quit|", 0) == 0)
            read.quit = true;
        else if (line.rfind("CHECK|error|", 0) == 0)
            read.errors.push_back(line);
    }
    return read;
}
} // namespace

// Offline, a block a frame: the clip starts at exactly the DSP sample the scheduled time names,
// every sample before it silent, and from it on every sample of both channels is the speaker's own
// account, its filter's tail included.
TEST_F(AudioVideoGameMilestoneRunTest, OnTheOfflineOutputTheScheduledClipStartsAtItsDSPSample)
{
    ASSERT_EQ(RunPlayer("QUELT_AUDIO_KIT_OUTPUT='wav-fast:" + Path("game.wav") + "'"), 0) << Read("output") << Read("Player.log");
    const std::string log = Read("Player.log");
    const MilestoneSchedule schedule = ReadMilestoneSchedule(log);
    EXPECT_TRUE(schedule.quit) << log;
    EXPECT_TRUE(schedule.errors.empty()) << schedule.errors.front();
    EXPECT_EQ(log.find("Error"), std::string::npos) << log;
    ASSERT_EQ(schedule.frame, 3) << log;
    // A block a frame from the first: the clock the script read in its third frame is two blocks.
    EXPECT_EQ(schedule.dspTime, 2.0 * kAudioVideoGameDSPBufferSize / kAudioVideoGameSampleRate);
    EXPECT_EQ(schedule.time, schedule.dspTime + kAudioVideoGameMilestoneScheduleDelay);
    const size_t onset = static_cast<size_t>(std::floor(kAudioVideoGameSampleRate * schedule.time));

    const std::vector<float> rendered = ReadAudioKitTestFloats(Path("game.wav"), 44);
    ASSERT_NO_FATAL_FAILURE(ExpectTheSceneFrom(rendered, onset, 2048));
    const auto sounding = std::find_if(rendered.begin(), rendered.begin() + std::ptrdiff_t(2 * onset), [](float v) { return v != 0.0f; });
    EXPECT_EQ(sounding, rendered.begin() + std::ptrdiff_t(2 * onset)) << "sound at frame " << (sounding - rendered.begin()) / 2
                                                                        << " before the onset " << onset;
}

// On SDL's disk driver the mixer runs in real time, so the onset's place in the device's file is
// the device's: aligned at its first sound the file agrees over the clip. On the dummy driver the
// run ends as cleanly, naming its output.
TEST_F(AudioVideoGameMilestoneRunTest, OnSDLsDiskDriverTheFileIsTheSpeakersAccountAndTheDummyDriverEndsCleanly)
{
    ASSERT_EQ(RunPlayer("SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE='" + Path("disk.raw") + "'"), 0) << Read("output") << Read("Player.log");
    std::string log = Read("Player.log");
    EXPECT_NE(log.find("AudioManager: Using Unknown: disk\n"), std::string::npos) << log;
    MilestoneSchedule schedule = ReadMilestoneSchedule(log);
    EXPECT_TRUE(schedule.quit) << log;
    EXPECT_EQ(schedule.frame, 3) << log;
    EXPECT_EQ(log.find("Error"), std::string::npos) << log;
    ExpectTheScene(ReadAudioKitTestFloats(Path("disk.raw"), 0), 0, false);

    ASSERT_EQ(RunPlayer("SDL_AUDIODRIVER=dummy"), 0) << Read("output") << Read("Player.log");
    log = Read("Player.log");
    EXPECT_NE(log.find("AudioManager: Using Unknown: dummy\n"), std::string::npos) << log;
    schedule = ReadMilestoneSchedule(log);
    EXPECT_TRUE(schedule.quit) << log;
    EXPECT_EQ(schedule.frame, 3) << log;
    EXPECT_TRUE(schedule.errors.empty()) << schedule.errors.front();
    EXPECT_EQ(log.find("Error"), std::string::npos) << log;
}

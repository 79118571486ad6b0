// The build's player, headless, on the audio and video game at a fixed capture frame rate on the
// offline WAV output: from the sources' onset every sample of both channels is the test's own
// account of the scene. The "Tones" source: the clip as vorbisfile decodes it, through the low-pass
// worked out in double (the bilinear transform of the second-order prototype, Q = 0.70710678 x
// resonance), at the logarithmic rolloff's attenuation min / distance = 1 / 5 and the constant-power
// pan law at 0.6 of the way to the right. The "Halved" source: the clip at half its level (its
// script's scale), centred.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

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
        std::ifstream data(TestProgramPath("AudioVideoGame/QueltPlayer_Data/globalgamemanagers"));
        ASSERT_TRUE(data.good()) << "the build wrote no audio and video game";
        // A copy, not a link: the clip's file must lie below the data folder the player names.
        const std::string copy = "cp '" + TestPlayerPath("QueltPlayer") + "' '" + Path("QueltPlayer") + "' && cp -r '" +
            TestProgramPath("AudioVideoGame/QueltPlayer_Data") + "' '" + Path("QueltPlayer_Data") + "'";
        ASSERT_EQ(std::system(copy.c_str()), 0) << copy;
    }
    void TearDown() override { RemoveFolderTreeNow(m_Folder); }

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
            const double halved = frame < clip.size() ? kAudioVideoGameFilterScale * centre * clip[frame] : 0.0;
            for (int channel = 0; channel < 2; ++channel)
                stereo[2 * frame + channel] = tones[channel] * filtered[frame] + halved;
        }
        return stereo;
    }

    // From the block the sources started in (silence before it) every sample of both channels
    // within 1e-4 of ExpectedStereo, `tail` frames past the clip included.
    void ExpectTheScene(const std::vector<float>& rendered, size_t tail)
    {
        const std::vector<double> expected = ExpectedStereo(tail);
        ASSERT_FALSE(expected.empty());
        size_t onset = 0;
        while (2 * onset < rendered.size() && rendered[2 * onset] == 0.0f && rendered[2 * onset + 1] == 0.0f)
            ++onset;
        onset -= onset % kAudioVideoGameDSPBufferSize;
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

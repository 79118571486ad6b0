// The build's player, headless, on the audio game the build wrote beside the test programs (the
// sample game whose global managers hold the project's audio settings): its audio manager starts
// the kit on SDL's disk driver and says so on the console, and on the offline WAV output it renders
// one block of silence per frame it played.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/wait.h>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "Tests/AudioGame/AudioGame.h"
#include "Tests/ScratchFolderRemoval.h"
#include "Tests/TestPaths.h"

namespace
{
class AudioPlayerRunTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        snprintf(m_Folder, sizeof(m_Folder), "%s", "/tmp/QueltAudioPlayerXXXXXX");
        ASSERT_NE(mkdtemp(m_Folder), nullptr);
        std::ifstream data(TestProgramPath("AudioGame/QueltPlayer_Data/globalgamemanagers"));
        ASSERT_TRUE(data.good()) << "the build wrote no audio game";
        // The player finds its data folder by its own name, beside it.
        const std::string copy = "cp '" + TestPlayerPath("QueltPlayer") + "' '" + Path("QueltPlayer") + "' && ln -s '" +
            TestProgramPath("AudioGame/QueltPlayer_Data") + "' '" + Path("QueltPlayer_Data") + "'";
        ASSERT_EQ(std::system(copy.c_str()), 0) << copy;
    }
    void TearDown() override { RemoveFolderTreeNow(m_Folder); }

    std::string Path(const char* name) const { return std::string(m_Folder) + "/" + name; }

    // Runs the player headless with the environment words before it; its exit status.
    int RunPlayer(const std::string& environment)
    {
        const std::string command = "cd '" + std::string(m_Folder) + "' && env -u QUELT_AUDIO_KIT_OUTPUT HOME='" +
            Path("home") + "' XDG_CONFIG_HOME='" + Path("config") + "' LSAN_OPTIONS=suppressions='" +
            TestSourcePath("Tests/lsan-suppressions.txt") + "' " + environment + " timeout 300 '" +
            Path("QueltPlayer") + "' -batchmode -nographics -logFile '" + Path("Player.log") + "' > '" +
            Path("output") + "' 2>&1";
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    std::string Read(const char* name) const
    {
        std::ifstream file(Path(name), std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

    char m_Folder[64] = {};
};
} // namespace

TEST_F(AudioPlayerRunTest, OnTheDiskDriverThePlayerPrintsTheOutputInUseAndQuitsCleanly)
{
    const std::string environment = "SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE='" + Path("disk.raw") + "'";
    ASSERT_EQ(RunPlayer(environment), 0) << Read("output") << Read("Player.log");
    const std::string log = Read("Player.log");
    EXPECT_NE(log.find("AudioManager: Using Unknown: disk\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("Error executing"), std::string::npos) << log;
}

// The game's script runs at a fixed capture frame rate and logs its frame count and the output rate.
TEST_F(AudioPlayerRunTest, OnTheOfflineWavOutputEachFrameRendersOneBlockOfSilence)
{
    const std::string environment = "QUELT_AUDIO_KIT_OUTPUT='wav-fast:" + Path("frames.wav") + "'";
    ASSERT_EQ(RunPlayer(environment), 0) << Read("output") << Read("Player.log");
    const std::string log = Read("Player.log");
    std::smatch record;
    ASSERT_TRUE(std::regex_search(log, record, std::regex("AudioGame\\|frames\\|([0-9]+)\\|rate\\|([0-9]+)"))) << log;
    const size_t frames = std::stoul(record[1].str());
    EXPECT_EQ(frames, 12u);
    EXPECT_EQ(std::stoi(record[2].str()), kAudioGameSampleRate);
    const std::string wav = Read("frames.wav");
    ASSERT_GE(wav.size(), 44u);
    EXPECT_EQ(wav.compare(0, 4, "RIFF"), 0);
    uint32_t rate = 0;
    memcpy(&rate, wav.data() + 24, sizeof(rate));
    EXPECT_EQ(rate, static_cast<uint32_t>(kAudioGameSampleRate));
    uint32_t dataBytes = 0;
    memcpy(&dataBytes, wav.data() + 40, sizeof(dataBytes));
    EXPECT_EQ(dataBytes, wav.size() - 44);
    EXPECT_EQ(wav.size() - 44, frames * kAudioGameDSPBufferSize * 2 * sizeof(float));
    std::vector<float> samples((wav.size() - 44) / sizeof(float));
    memcpy(samples.data(), wav.data() + 44, samples.size() * sizeof(float));
    for (float sample : samples)
        ASSERT_EQ(sample, 0.0f);
}

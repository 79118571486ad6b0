// The audio manager on SDL's disk driver, whose device thread mixes the blocks.
#include "Modules/Audio/Public/Tests/AudioManagerTestScope.h"

#include "Runtime/Core/Logging/Tests/ConsoleCapture.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Tests/ScratchFolderRemoval.h"

#include <chrono>
#include <thread>

namespace
{
// Starts the audio manager under different output settings, chosen through environment variables
// that must be in place before ApplyLoadedState brings the kit up. The tests then check which
// output was announced, how calls from a worker thread are turned away, and that the clock
// advances without the test mixing blocks itself. The scratch folder takes the disk driver's raw
// file.
class AudioManagerConcurrencyTest : public AudioManagerTest
{
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X characters in place, so the template is first copied into the
        // writable member array, which then holds the folder's real name.
        snprintf(m_Folder, sizeof(m_Folder), "%s", "/tmp/QueltAudioManagerXXXXXX");
        ASSERT_NE(mkdtemp(m_Folder), nullptr);
        AudioManagerTest::SetUp();
    }
    void TearDown() override
    {
        // The folder is removed last because the disk driver's output file lives in it.
        AudioManagerTest::TearDown();
        RemoveFolderTreeNow(m_Folder);
    }
    char m_Folder[64] = {};
};
} // namespace

TEST_F(AudioManagerConcurrencyTest, StartUpOnTheDiskDriverPrintsTheOutputInUse)
{
    ScopedAudioKitEnvironment output("QUELT_AUDIO_KIT_OUTPUT", nullptr);
    ScopedAudioKitEnvironment driver("SDL_AUDIODRIVER", "disk");
    const std::string file = std::string(m_Folder) + "/disk.raw";
    ScopedAudioKitEnvironment path("SDL_DISKAUDIOFILE", file.c_str());
    LogCapture log;
    ConsoleCapture console;
    manager->SetStoredSettings(1.0f, 2, 48000, 1024, 512, 32);
    manager->ApplyLoadedState(0);
    ASSERT_NE(manager->GetFMODSystem(), nullptr);
    EXPECT_NE(console.Text().find("AudioManager: Using Unknown: disk\n"), std::string::npos) << console.Text();
    // The line about the output in use belongs to the console alone; no log entry may carry it.
    for (const CapturedLogEntry& entry : log.Entries())
        EXPECT_EQ(entry.message.find("AudioManager: Using"), std::string::npos);
    EXPECT_EQ(manager->GetNumOutputDrivers(), 1);
    manager->Update();
}

TEST_F(AudioManagerConcurrencyTest, MainThreadOperationsOffTheMainThreadReportAndAnswerNeutrally)
{
    ScopedAudioKitEnvironment output("QUELT_AUDIO_KIT_OUTPUT", "nosound-fast");
    manager->ApplyLoadedState(0);
    ASSERT_NE(manager->GetFMODSystem(), nullptr);
    const AudioConfiguration before = manager->GetConfiguration();
    LogCapture log;
    // Both flags start as true, so a false afterwards can only be the answer the worker received.
    bool configured = true;
    bool routed = true;
    std::thread worker([&] {
        AudioConfiguration configuration{2, 256, 22050, 8, 16};
        configured = manager->SetConfiguration(configuration);
        routed = manager->SetActiveOutputDriver(nullptr);
        manager->Update();
    });
    // The join comes before the flags are read, so the two threads never touch them at the same
    // time.
    worker.join();
    EXPECT_FALSE(configured);
    EXPECT_FALSE(routed);
    EXPECT_EQ(manager->GetConfiguration().sampleRate, before.sampleRate);
    EXPECT_EQ(manager->GetDSPClock(), 0u);
    int reports = 0;
    for (const CapturedLogEntry& entry : log.Entries())
    {
        if (entry.message.find("may only be called from main thread!") != std::string::npos)
            ++reports;
    }
    // One report for each of the worker's three calls: SetConfiguration, SetActiveOutputDriver and
    // Update.
    EXPECT_EQ(reports, 3);
    EXPECT_TRUE(log.Contains("Function AudioManager::SetConfiguration may only be called from main thread!"));
}

TEST_F(AudioManagerConcurrencyTest, WithoutAnOutputDriverTheNoSoundOutputStartsAndItsClockRuns)
{
    ScopedAudioKitEnvironment output("QUELT_AUDIO_KIT_OUTPUT", nullptr);
    // A driver SDL does not have: its audio cannot start, so the kit lists no output driver.
    ScopedAudioKitEnvironment driver("SDL_AUDIODRIVER", "no-such-driver");
    LogCapture log;
    ConsoleCapture console;
    manager->ApplyLoadedState(0);
    ASSERT_NE(manager->GetFMODSystem(), nullptr);
    // Starts at a value other than the expected one, so a getOutput that wrote nothing would fail
    // the check.
    FMOD_OUTPUTTYPE type = FMOD_OUTPUTTYPE_AUTODETECT;
    manager->GetFMODSystem()->getOutput(&type);
    EXPECT_EQ(type, FMOD_OUTPUTTYPE_NOSOUND);
    EXPECT_NE(console.Text().find("AudioManager: Using Unknown: nosound\n"), std::string::npos) << console.Text();
    for (const CapturedLogEntry& entry : log.Entries())
        EXPECT_NE(entry.type, kLogTypeError) << entry.message;
    // The mixer runs in real time on the kit's own thread.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Waits for four times 1024 samples, polling every 5 ms. The ten-second deadline keeps a
    // stopped clock from hanging the test, and the check after the loop tells which of the two
    // conditions ended it.
    while (manager->GetDSPClock() < 4 * 1024 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_GE(manager->GetDSPClock(), 4u * 1024u);
}

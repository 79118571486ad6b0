// The kit's file callbacks over the virtual file system: the data folder and the archives are the
// only places a sound may read, and each callback answers its results.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>

#include "Modules/Audio/Kit/AudioKitResult.h"
#include "Modules/Audio/Kit/Sound.h"
#include "Modules/Audio/Kit/System.h"
#include "Modules/Audio/Public/AudioKitFileCallbacks.h"
#include "Modules/Audio/Public/Tests/AudioManagerTestScope.h"
#include "Runtime/Core/Application/ApplicationServices.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/FileSystem/FileSystem.h"
#include "Runtime/Memory/Containers/String.h"
#include "Tests/ScratchFolderRemoval.h"

namespace
{
// The data folder is a global because the application services take a plain function pointer,
// which cannot carry the fixture along. SetUp points it at a new scratch folder before registering
// TestDataFolder, and a test may change it at any time, since the path is built again for each
// call.
std::string g_DataFolder;

core::string TestDataFolder()
{
    return core::string(g_DataFolder.c_str());
}

// The assertions leave only this helper when they fail; the calling test is marked as failed but
// runs on.
void WriteAudioFileBytes(const std::string& path, const std::string& bytes)
{
    FILE* file = fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
    fclose(file);
}

// A 16-bit mono WAV of two frames.
std::string TwoFrameWav()
{
    // The length of 48 is passed because the text holds zero bytes, at the first of which a plain
    // conversion would stop. The literal is split before "data" since the escape \x00 would
    // otherwise swallow the hex digits d and a. The RIFF size 0x28 is 40, the 48 bytes less the
    // first 8, and the 4 data bytes are two 16-bit frames.
    return std::string("RIFF\x28\x00\x00\x00WAVEfmt \x10\x00\x00\x00\x01\x00\x01\x00\x80\xBB\x00\x00"
                       "\x00\x77\x01\x00\x02\x00\x10\x00" "data\x04\x00\x00\x00\x00\x40\x00\xC0",
        48);
}

size_t CountAudioFileErrors(const LogCapture& capture, const char* text)
{
    size_t count = 0;
    // An entry counts only if it is an error and holds the text, so warnings or other errors leave
    // the count alone.
    for (const CapturedLogEntry& entry : capture.Entries())
        count += entry.type == kLogTypeError && entry.message.find(text) != std::string::npos ? 1 : 0;
    return count;
}

// A scratch folder holding the game's "Data" folder (the data folder for the test) and a file beside it.
class AudioKitFileCallbacksTest : public AudioManagerTest
{
protected:
    void SetUp() override
    {
        AudioManagerTest::SetUp();
        // mkdtemp replaces the trailing X letters in place, so the template must lie in a writable
        // array.
        snprintf(m_Root, sizeof(m_Root), "%s", "/tmp/QueltAudioFilesXXXXXX");
        ASSERT_NE(mkdtemp(m_Root), nullptr);
        g_DataFolder = std::string(m_Root) + "/Data";
        ASSERT_EQ(mkdir(g_DataFolder.c_str(), 0755), 0);
        m_Services.m_GetDataFolderPath = &TestDataFolder;
        SetApplicationServices(&m_Services);
        // A file system may already be there from elsewhere. The flag records that this fixture
        // made it, so that TearDown destroys only its own.
        if (GetFileSystem() == nullptr)
        {
            CreateFileSystem();
            m_MadeFileSystem = true;
        }
    }

    void TearDown() override
    {
        // The manager goes first, while the file system and the services its sounds may use still
        // exist. The services pointer is cleared before m_Services dies with the fixture, and the
        // folder is removed last.
        AudioManagerTest::TearDown();
        if (m_MadeFileSystem)
            DestroyFileSystem();
        SetApplicationServices(nullptr);
        RemoveFolderTreeNow(m_Root);
    }

    char m_Root[64] = {};
    ApplicationServices m_Services;
    bool m_MadeFileSystem = false;
};
} // namespace

TEST_F(AudioKitFileCallbacksTest, OnlyTheDataFolderAndTheArchivesAreOpenToSounds)
{
    struct Row
    {
        std::string path;
        bool allowed;
    };
    // The refused rows cover different slips: "DataX" shares the prefix but is another folder,
    // "DATA" differs only in case, and the ".." rows begin inside an allowed place but climb out
    // of it. The data folder itself is allowed.
    const Row rows[] = {
        {g_DataFolder + "/Sounds/a.wav", true},
        {g_DataFolder, true},
        {"archive:/bundle/CAB-1.resource", true},
        {g_DataFolder + "X/a.wav", false},
        {g_DataFolder.substr(0, g_DataFolder.size() - 4) + "DATA/a.wav", false},
        {g_DataFolder + "/../secret.wav", false},
        {g_DataFolder + "/Sounds/../../secret.wav", false},
        {"archive:/../etc/passwd", false},
        {"/etc/passwd", false},
        {"", false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(IsAudioFilePathAllowed(core::string(row.path.c_str())), row.allowed) << row.path;
    // A data folder of no text takes nothing in (an empty folder would otherwise match every path).
    g_DataFolder.clear();
    EXPECT_FALSE(IsAudioFilePathAllowed(core::string("/tmp/a.wav")));
    // Archive paths do not depend on the data folder, so they stay open even when its path is
    // empty.
    EXPECT_TRUE(IsAudioFilePathAllowed(core::string("archive:/a.wav")));
}

TEST_F(AudioKitFileCallbacksTest, TheCallbacksOpenReadSeekAndCloseADataFileWithTheirResults)
{
    WriteAudioFileBytes(g_DataFolder + "/ten.bin", "0123456789");
    WriteAudioFileBytes(std::string(m_Root) + "/outside.bin", "secret");
    // This is the baseline for the audio memory label. An open file raises it, and after a close
    // or a failed open it must be back at exactly this value.
    const int64_t audioBytes = GetMemoryLabelLiveBytes(kMemAudio);
    uint64_t size = 0;
    void* handle = nullptr;
    ASSERT_EQ(AudioKitFileOpen((g_DataFolder + "/ten.bin").c_str(), 0, &size, &handle, nullptr), FMOD_OK);
    EXPECT_EQ(size, 10u);
    EXPECT_GT(GetMemoryLabelLiveBytes(kMemAudio), audioBytes);
    char buffer[8] = {};
    unsigned int read = 0;
    EXPECT_EQ(AudioKitFileSeek(handle, 6, nullptr), FMOD_OK);
    // From position 6 the read gives "678" and leaves the position at 9. The next read asks for 8
    // bytes and finds one: it answers end of file but still delivers the "9" and a count of 1, so
    // callers must use the count even then.
    EXPECT_EQ(AudioKitFileRead(handle, buffer, 3, &read, nullptr), FMOD_OK);
    EXPECT_EQ(std::string(buffer, read), "678");
    EXPECT_EQ(AudioKitFileRead(handle, buffer, 8, &read, nullptr), FMOD_ERR_FILE_EOF);
    EXPECT_EQ(std::string(buffer, read), "9");
    EXPECT_EQ(AudioKitFileClose(handle, nullptr), FMOD_OK);
    EXPECT_EQ(GetMemoryLabelLiveBytes(kMemAudio), audioBytes);

    // A null handle gives an internal error for read and seek, but a bad file for close.
    EXPECT_EQ(AudioKitFileRead(nullptr, buffer, 1, &read, nullptr), FMOD_ERR_INTERNAL);
    EXPECT_EQ(AudioKitFileSeek(nullptr, 0, nullptr), FMOD_ERR_INTERNAL);
    EXPECT_EQ(AudioKitFileClose(nullptr, nullptr), FMOD_ERR_FILE_BAD);
    // The closed handle's old value is wiped, so the null checks after the failed opens mean
    // something.
    handle = nullptr;
    EXPECT_EQ(AudioKitFileOpen((g_DataFolder + "/missing.bin").c_str(), 0, &size, &handle, nullptr),
        FMOD_ERR_FILE_NOTFOUND);
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(GetMemoryLabelLiveBytes(kMemAudio), audioBytes);

    // A file that exists but lies outside is not found, and the refusal is one error.
    LogCapture capture;
    const std::string escape = g_DataFolder + "/../outside.bin";
    EXPECT_EQ(AudioKitFileOpen(escape.c_str(), 0, &size, &handle, nullptr), FMOD_ERR_FILE_NOTFOUND);
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(CountAudioFileErrors(capture, "outside the data folder"), 1u);
    EXPECT_EQ(GetMemoryLabelLiveBytes(kMemAudio), audioBytes);
}

TEST_F(AudioKitFileCallbacksTest, TheManagersKitOpensSoundsOfTheDataFolderOnly)
{
    // The output is chosen through the environment, so it must be set before the manager builds
    // its kit system.
    ScopedAudioKitEnvironment output("QUELT_AUDIO_KIT_OUTPUT", "nosound-fast");
    WriteAudioFileBytes(g_DataFolder + "/two.wav", TwoFrameWav());
    WriteAudioFileBytes(std::string(m_Root) + "/stored.wav", TwoFrameWav());
    manager->ApplyLoadedState(0);
    FMOD::System* system = manager->GetFMODSystem();
    ASSERT_NE(system, nullptr);
    FMOD::Sound* sound = nullptr;
    ASSERT_EQ(system->createSound((g_DataFolder + "/two.wav").c_str(), FMOD_CREATESAMPLE, nullptr, &sound), FMOD_OK);
    unsigned int length = 0;
    sound->getLength(&length, FMOD_TIMEUNIT_PCM);
    // Two frames show that the kit really read the file through its callbacks and parsed it.
    EXPECT_EQ(length, 2u);
    sound->release();
    // A stored source that climbs out of the data folder is refused, though the file is there.
    LogCapture capture;
    sound = nullptr;
    EXPECT_EQ(system->createSound((g_DataFolder + "/../../" + std::string(m_Root).substr(1) + "/stored.wav").c_str(),
                  FMOD_CREATESAMPLE, nullptr, &sound),
        FMOD_ERR_FILE_NOTFOUND);
    EXPECT_EQ(sound, nullptr);
    // A file that is merely missing gives the same result code, so the logged error is what shows
    // the path was refused.
    EXPECT_EQ(CountAudioFileErrors(capture, "outside the data folder"), 1u);
}

#pragma once
// Test helpers for the sound manager: a running audio manager on an offline output (no-sound by
// default) with a scratch data folder the kit may read, a clip of plain values, WAV files, and a
// gate in front of the kit's file opens so that a non-blocking sound stays open for as long as a
// test needs.
#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <cstdio>
#include <string>
#include <sys/stat.h>

#include "Modules/Audio/Kit/Channel.h"
#include "Modules/Audio/Kit/Sound.h"
#include "Modules/Audio/Kit/System.h"
#include "Modules/Audio/Kit/Tests/AudioKitTestSystem.h"
#include "Modules/Audio/Kit/Tests/ScopedAudioKitEnvironment.h"
#include "Modules/Audio/Public/AudioKitFileCallbacks.h"
#include "Modules/Audio/Public/Tests/AudioManagerTestScope.h"
#include "Modules/Audio/Public/sound/SoundClipInterface.h"
#include "Modules/Audio/Public/sound/SoundManager.h"
#include "Runtime/Core/Application/ApplicationServices.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/FileSystem/FileSystem.h"
#include "Tests/ScratchFolderRemoval.h"

/// A clip as the sounds see it: plain values and its own weak record.
class SoundTestClip : public SoundClipInterface
{
public:
    SoundTestClip() : m_Record(WeakTargetRecord::Create(static_cast<SoundClipInterface*>(this))) {}
    ~SoundTestClip()
    {
        m_Record->ClearTarget();
        m_Record->Release();
    }
    WeakTargetRecord* GetSoundClipRecord() override { return m_Record; }
    int32_t GetSoundCompressionFormat() const override { return compressionFormat; }
    float GetSoundFrequency() const override { return frequency; }
    float GetSoundLength() const override { return length; }
    const char* GetSoundClipName() const override { return "test clip"; }
    int32_t GetSoundClipInstanceID() const override { return 4711; }
    const StreamedResource& GetSoundResource() const override { return resource; }
    void OnSoundStreamChannelEnded(const SoundHandle& handle) override
    {
        ++streamChannelsEnded;
        if (ownHandle == handle)
            ownHandle.Release();
    }

    int32_t compressionFormat = 0;
    float frequency = 48000.0f;
    float length = 0.0f;
    StreamedResource resource;
    SoundHandle ownHandle;
    int streamChannelsEnded = 0;

private:
    WeakTargetRecord* m_Record;
};

class SoundManagerTest : public AudioManagerTest
{
protected:
    void SetUp() override
    {
        AudioManagerTest::SetUp();
        m_Output.emplace("QUELT_AUDIO_KIT_OUTPUT", "nosound-fast");
        snprintf(m_Root, sizeof(m_Root), "%s", "/tmp/QueltSoundsXXXXXX");
        ASSERT_NE(mkdtemp(m_Root), nullptr);
        s_DataFolder = std::string(m_Root) + "/Data";
        ASSERT_EQ(mkdir(s_DataFolder.c_str(), 0755), 0);
        m_Services.m_GetDataFolderPath = &DataFolder;
        SetApplicationServices(&m_Services);
        if (GetFileSystem() == nullptr)
        {
            CreateFileSystem();
            m_MadeFileSystem = true;
        }
        s_OpenGate.store(true);
    }

    void TearDown() override
    {
        s_OpenGate.store(true);
        AudioManagerTest::TearDown();
        if (m_MadeFileSystem)
            DestroyFileSystem();
        SetApplicationServices(nullptr);
        RemoveFolderTreeNow(m_Root);
    }

    /// Makes the kit render offline into the WAV file `name` of the scratch folder (call before
    /// Start); its path.
    std::string UseWavOutput(const char* name)
    {
        const std::string path = std::string(m_Root) + "/" + name;
        m_Output.reset();
        m_Output.emplace("QUELT_AUDIO_KIT_OUTPUT", ("wav-fast:" + path).c_str());
        return path;
    }

    /// Starts the kit through the audio manager; the sound manager it made.
    SoundManager& Start(int virtualVoices = 32, int realVoices = 32)
    {
        manager->SetStoredSettings(1.0f, 2, 48000, 1024, virtualVoices, realVoices);
        manager->ApplyLoadedState(0);
        EXPECT_NE(manager->GetSoundManager(), nullptr);
        return *manager->GetSoundManager();
    }

    /// Opens pass only while the gate is open; the sound's open thread waits at a closed one.
    void GateOpens()
    {
        manager->GetFMODSystem()->setFileSystem(&GatedOpen, &AudioKitFileClose, &AudioKitFileRead, &AudioKitFileSeek,
            nullptr, nullptr, -1);
    }
    static void CloseGate() { s_OpenGate.store(false); }
    static void OpenGate() { s_OpenGate.store(true); }

    /// Writes `bytes` as `name` in the data folder; the resource naming all of it.
    StreamedResource WriteData(const char* name, const std::string& bytes)
    {
        const std::string path = s_DataFolder + "/" + name;
        WriteFileSoundBytes(path, bytes);
        StreamedResource resource;
        resource.m_Source = path.c_str();
        resource.m_Size = bytes.size();
        return resource;
    }

    /// A mono PCM16 WAV of `frames` frames at `rate`, every sample `value`.
    static std::string ConstantWav(unsigned int frames, int16_t value, uint32_t rate = 48000)
    {
        std::string data;
        for (unsigned int frame = 0; frame < frames; ++frame)
            AppendFileSoundLittle(data, static_cast<uint16_t>(value), 2);
        return MakeFileSoundWav(1, 1, rate, 16, data, static_cast<uint32_t>(data.size()));
    }

    /// Runs `count` frames (the audio manager's update, then the sound manager's): on the offline
    /// output, a block each.
    void Blocks(int count)
    {
        for (int block = 0; block < count; ++block)
        {
            manager->Update();
            manager->GetSoundManager()->Update();
        }
    }

    /// Runs frames (the audio manager's update, then the sound manager's) until `done` or 500 frames.
    template<class Done>
    bool RunFramesUntil(SoundManager& sounds, Done done)
    {
        for (int frame = 0; frame < 500; ++frame)
        {
            if (done())
                return true;
            manager->Update();
            sounds.Update();
            Thread::Sleep(0.001);
        }
        return done();
    }

    static core::string DataFolder() { return core::string(s_DataFolder.c_str()); }
    static FMOD_RESULT GatedOpen(const char* name, int unicode, uint64_t* fileSize, void** handle, void** userData)
    {
        while (!s_OpenGate.load())
            Thread::Sleep(0.001);
        return AudioKitFileOpen(name, unicode, fileSize, handle, userData);
    }

    /// The kit's output for the test: offline, one block per audio manager update.
    std::optional<ScopedAudioKitEnvironment> m_Output;
    static inline std::string s_DataFolder;
    static inline std::atomic<bool> s_OpenGate{true};
    char m_Root[64] = {};
    ApplicationServices m_Services;
    bool m_MadeFileSystem = false;
};

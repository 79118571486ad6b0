// Clips made by scripts on the real managed runtime: the compiled script's reader fills a sample
// while it is made and a stream as it plays, on the offline output and on the mixer's own thread,
// never through an array longer than the shared one holds; the position callback hears seeks; a
// throwing reader is logged and leaves silence.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Modules/Audio/Kit/Tests/AudioKitTestSystem.h"
#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/Bindings/AudioBindings.h"
#include "Modules/Audio/Public/sound/Tests/SoundTestScope.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/Tests/MonoManagerTestScope.h"
#include "Runtime/Mono/Tests/TestManagedRuntime.h"

namespace
{
// Ramp is the value expected at a given sample index of a clip filled by the script's reader: 0,
// 0.001 and so on up to 0.999, then again from 0. The fixture has the script make each clip, keeps
// the native pointer for destruction, and asks the script for a summary of its reads: their
// number, the longest, the thread and the positions heard. Two tests read finished samples back
// with GetData; two play streams, one into a WAV file and one on a live mixer thread. The output
// has to be chosen before Start.
float Ramp(size_t index)
{
    return static_cast<float>(index % 1000) / 1000.0f;
}

class AudioScriptClipManagedTest : public SoundManagerTest
{
protected:
    void SetUp() override
    {
        SoundManagerTest::SetUp();
        m_Scripts = std::make_unique<MonoManagerTestScope>();
        ASSERT_TRUE(m_Scripts->Start());
        RegisterAudioBindings();
    }
    void TearDown() override
    {
        // Clips go first, then the sound system, and the runtime last, because a stream's reader
        // is managed code that must not outlive its runtime.
        for (AudioClip* clip : m_Clips)
            DestroyObjectInstance(clip);
        m_Clips.clear();
        SoundManagerTest::TearDown();
        m_Scripts.reset();
    }

    AudioClip* Make(int32_t frames, int32_t channels, bool stream, bool throwing)
    {
        // The script call takes value arguments by address, and a managed bool is read as one
        // byte, hence the uint8_t flags.
        uint8_t streamFlag = stream ? 1 : 0;
        uint8_t throwFlag = throwing ? 1 : 0;
        void* arguments[] = {&frames, &channels, &streamFlag, &throwFlag};
        ScriptingObjectPtr wrapper = CallTestScript("AudioScriptClipLog", "Make", arguments);
        // The wrapper's untyped pointer is taken as an Object first and only then cast down, so
        // the compiler can apply the right conversion between base and derived class.
        auto* clip = static_cast<AudioClip*>(static_cast<Object*>(GetWrapperNativePointer(wrapper)));
        EXPECT_NE(clip, nullptr);
        if (clip != nullptr)
            m_Clips.push_back(clip);
        return clip;
    }

    static std::string Describe()
    {
        return ScriptingObjectToUTF8IfString(CallTestScript("AudioScriptClipLog", "Describe", nullptr)).c_str();
    }

    std::unique_ptr<MonoManagerTestScope> m_Scripts;
    std::vector<AudioClip*> m_Clips;
};
} // namespace

TEST_F(AudioScriptClipManagedTest, ASampleIsReadWholeWhileItIsMadeInPiecesTheSharedArrayHolds)
{
    Start();
    // 10000 stereo frames are 80000 bytes: four full pieces of 4096 floats and a short one.
    AudioClip* clip = Make(10000, 2, false, false);
    ASSERT_NE(clip, nullptr);
    // 20000 floats make four pieces of 4096, which is 16384, and a last one of 3616: five reads.
    // "samethread" shows that they ran on the thread that made the clip.
    EXPECT_EQ(Describe(), "reads 5 longest 4096 samethread positions ");
    // The filler -1 lies outside the ramp's range of 0 to 0.999, so a sample that GetData left
    // alone cannot pass.
    std::vector<float> samples(20000, -1.0f);
    ASSERT_TRUE(clip->GetData(samples.data(), 10000, 0));
    for (size_t index = 0; index < samples.size(); ++index)
        ASSERT_EQ(samples[index], Ramp(index)) << index;
}

TEST_F(AudioScriptClipManagedTest, AThrowingReaderIsLoggedOnceAndItsClipStaysSilent)
{
    Start();
    LogCapture capture;
    // 6000 mono samples would need two pieces, 4096 and 1904, so a reader that was asked again
    // after its exception would show up as a second read.
    AudioClip* clip = Make(6000, 1, false, true);
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(capture.CountContaining("reader failed"), 1);
    // The first piece threw: the rest is not asked for.
    EXPECT_EQ(Describe(), "reads 1 longest 4096 samethread positions ");
    std::vector<float> samples(6000, -1.0f);
    ASSERT_TRUE(clip->GetData(samples.data(), 6000, 0));
    // Zeros in place of the -1 filler show that silence was really delivered and that the buffer
    // was not just left untouched.
    EXPECT_EQ(samples, std::vector<float>(6000, 0.0f));
}

TEST_F(AudioScriptClipManagedTest, AStreamPlaysTheReadersRampFromItsStartClockAndHearsSeeks)
{
    const std::string wav = UseWavOutput("script.wav");
    Start();
    AudioClip* clip = Make(48000, 1, true, false);
    ASSERT_NE(clip, nullptr);
    manager->Update();
    // The start lies 1031 frames past the clock just read, so it has not gone by when the channel
    // is made. The extra 7 frames help to show that the start is kept to the frame.
    const uint64_t start = manager->GetDSPClock() + 1024 + 7;
    SoundChannel channel = clip->CreateChannel(false, start);
    ASSERT_TRUE(channel.IsValid());
    Blocks(16);
    ASSERT_TRUE(channel.IsValid());
    ASSERT_EQ(channel->SetPositionPCM(12000), FMOD_OK);
    manager->Update();
    const std::string seen = Describe();
    // For this mono stream the longest read is 400 floats, far below the 4096 that the shared
    // array holds.
    EXPECT_NE(seen.find("longest 400 "), std::string::npos) << seen;
    EXPECT_NE(seen.find(" 12000 "), std::string::npos) << seen;
    channel->Stop();
    // The output is closed before its file is read back.
    manager->CloseFMOD();
    const std::vector<float> samples = ReadAudioKitTestFloats(wav, 44);
    const size_t frames = 12000;
    // The file holds two floats for each frame. This length check covers the indexing in both
    // loops below.
    ASSERT_GE(samples.size(), 2 * (start + frames));
    for (size_t frame = 0; frame < start; ++frame)
        ASSERT_EQ(samples[2 * frame], 0.0f) << frame;
    // Frame 0 of the ramp has to fall exactly on the start clock. The mono clip reaches the left
    // channel, the even indices, scaled by the centre gain, and the tolerance takes up rounding in
    // that product.
    for (size_t frame = 0; frame < frames; ++frame)
        ASSERT_NEAR(samples[2 * (start + frame)], Ramp(frame) * kAudioKitCentreGain, 1e-6) << frame;
}

TEST_F(AudioScriptClipManagedTest, AStreamIsReadOnTheMixersThreadAttachedToTheRuntime)
{
    // Drops the fixture's output setting before the new one is made, so that undoing the old one
    // cannot disturb it. Both steps come before Start, which opens the output.
    m_Output.reset();
    m_Output.emplace("QUELT_AUDIO_KIT_OUTPUT", "nosound");
    Start();
    AudioClip* clip = Make(48000, 2, true, false);
    ASSERT_NE(clip, nullptr);
    SoundChannel channel = clip->CreateChannel(false, 0);
    ASSERT_TRUE(channel.IsValid());
    // The reads happen on another thread at a time the test does not control, so it polls; the
    // deadline turns a stream that is never read into a failure instead of a hang.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (ScriptingObjectToUTF8IfString(CallTestScript("AudioScriptClipLog", "Describe", nullptr)).find("offthread") ==
               core::string::npos &&
        std::chrono::steady_clock::now() < deadline)
    {
        manager->Update();
        manager->GetSoundManager()->Update();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const std::string seen = Describe();
    EXPECT_NE(seen.find("offthread"), std::string::npos) << seen;
    // 400 frames as in the mono test, here with two channels: 800 floats.
    EXPECT_NE(seen.find("longest 800 "), std::string::npos) << seen;
    channel->Stop();
    manager->CloseFMOD();
}

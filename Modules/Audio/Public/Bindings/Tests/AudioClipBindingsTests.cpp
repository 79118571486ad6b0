// A clip without data as scripts reach it: reading or writing its samples names the clip in an
// error and answers false before the arguments are looked at.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "artifacts/generated/common/runtime/Tests/RegisteredBindingLookup.h"
#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/Bindings/AudioBindings.h"
#include "Modules/Audio/Public/Tests/AudioManagerTestScope.h"
#include "Modules/Audio/Public/sound/Tests/SoundTestScope.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/Tests/MonoManagerTestScope.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"

namespace
{
// Two fixtures look up the registered clip calls and invoke them through function pointers,
// passing managed wrappers made for native clips. The first covers a clip without data on the
// plain audio manager scope; the second builds on the sound scope, whose files and gate let a clip
// be observed while it loads. Both start the scripting runtime after the base set-up and drop it
// before the base tear-down. Clips are destroyed while the runtime and the sound system still
// exist.
class AudioClipBindingsTest : public AudioManagerTest
{
protected:
    void SetUp() override
    {
        AudioManagerTest::SetUp();
        m_Scripts = std::make_unique<MonoManagerTestScope>();
        ASSERT_TRUE(m_Scripts->Start());
    }
    void TearDown() override
    {
        m_Scripts.reset();
        AudioManagerTest::TearDown();
    }
    std::unique_ptr<MonoManagerTestScope> m_Scripts;
};
} // namespace

TEST_F(AudioClipBindingsTest, AClipWithoutChannelsRefusesItsSamplesNamingItself)
{
    auto* clip = static_cast<AudioClip*>(CreateObjectOfType(AudioClip::GetClassTypeRecord()));
    clip->Reset();
    // The name has to be set before the calls, because both expected messages contain it.
    clip->SetName("Hollow");
    ScriptingObjectPtr wrapper = GetOrCreateManagedWrapper(clip);
    using SamplesCall = bool(ScriptingObjectPtr, ScriptingArrayPtr, int32_t);
    struct Row
    {
        const char* member;
        const char* message;
    };
    for (const Row& row : {Row{"GetData", "AudioClip.GetData failed; AudioClip Hollow contains no data"},
             Row{"SetData", "AudioClip.SetData failed; AudioClip Hollow contains no data"}})
    {
        SCOPED_TRACE(row.member);
        auto* call = FindRegisteredBindingAs<SamplesCall>(&RegisterAudioBindings, std::string("QueltEngine.AudioClip::") + row.member);
        ASSERT_NE(call, nullptr);
        // Created after the lookup and anew for each row, so it holds only what this one call
        // logs.
        LogCapture capture;
        // A bad offset and no array: the missing data is told first, and nothing is raised.
        EXPECT_FALSE(call(wrapper, nullptr, -1));
        EXPECT_TRUE(capture.Contains(row.message));
    }
    DestroyObjectInstance(clip);
}

namespace
{
class AudioClipLoadStateBindingTest : public SoundManagerTest
{
protected:
    void SetUp() override
    {
        SoundManagerTest::SetUp();
        m_Scripts = std::make_unique<MonoManagerTestScope>();
        ASSERT_TRUE(m_Scripts->Start());
    }
    void TearDown() override
    {
        // The clips go before the scripting runtime and the base scope are taken down.
        for (AudioClip* clip : m_Clips)
            DestroyObjectInstance(clip);
        m_Clips.clear();
        m_Scripts.reset();
        SoundManagerTest::TearDown();
    }

    // Builds a clip over bytes written as a test file and keeps it for TearDown, so a test never
    // destroys it itself. The fields are filled in by hand and have to fit the bytes: 0.1 s at
    // 48000 Hz is 4800 frames, the number the tests pass to ConstantWav.
    AudioClip* StoredClip(const char* name, const std::string& bytes)
    {
        auto* clip = static_cast<AudioClip*>(CreateObjectOfType(AudioClip::GetClassTypeRecord()));
        clip->Reset();
        m_Clips.push_back(clip);
        clip->m_Resource = WriteData(name, bytes);
        clip->m_Frequency = 48000;
        clip->m_Channels = 1;
        clip->m_BitsPerSample = 16;
        clip->m_Length = 0.1f;
        return clip;
    }

    static int32_t ScriptLoadState(AudioClip& clip)
    {
        auto* call = FindRegisteredBindingAs<int32_t(ScriptingObjectPtr)>(&RegisterAudioBindings, "QueltEngine.AudioClip::get_loadState");
        EXPECT_NE(call, nullptr);
        // An expectation does not leave the function, so a missing binding needs an answer of its
        // own; -1 lies outside the script states 0 to 2 and fails the caller's comparison too.
        return call != nullptr ? call(GetOrCreateManagedWrapper(&clip)) : -1;
    }

    std::unique_ptr<MonoManagerTestScope> m_Scripts;
    std::vector<AudioClip*> m_Clips;
};
} // namespace

// Scripts see the sound's states in their own numbers (unloaded 0, loading 1, loaded 2), both
// loading steps as one; a clip fed through its queue is loaded once it can play.
TEST_F(AudioClipLoadStateBindingTest, ScriptsSeeTheSoundsLoadStateInTheirOwnNumbers)
{
    Start();
    AudioClip* stored = StoredClip("state.wav", ConstantWav(4800, 8192));
    EXPECT_EQ(ScriptLoadState(*stored), 0);
    // Background loading is not switched on for this clip, and the state is already loaded when
    // the call returns.
    ASSERT_TRUE(stored->LoadAudioData());
    ASSERT_EQ(stored->GetLoadState(), SoundHandleShared::kLoadStateLoaded);
    EXPECT_EQ(ScriptLoadState(*stored), 2);

    GateOpens();
    // The gate is closed before the load is asked for, so the load cannot finish and the loading
    // state stays long enough to be read.
    CloseGate();
    AudioClip* slow = StoredClip("slow.wav", ConstantWav(4800, 8192));
    slow->m_LoadInBackground = true;
    slow->LoadAudioData();
    // The native state is pinned first: this is one of the two loading steps that scripts see as
    // 1.
    ASSERT_EQ(slow->GetLoadState(), SoundHandleShared::kLoadStateLoadingContainer);
    EXPECT_EQ(ScriptLoadState(*slow), 1);
    // Lets the held load go on before TearDown destroys the clip.
    OpenGate();

    AudioClip* made = StoredClip("unused.wav", ConstantWav(16, 0));
    // InitScriptClip turns the stored clip into a script-made one of 4800 mono frames. Its state
    // then reads 2 without a LoadAudioData call.
    ASSERT_TRUE(made->InitScriptClip("made", 4800, 1, 48000, false));
    ASSERT_TRUE(made->IsLegacy());
    EXPECT_EQ(ScriptLoadState(*made), 2);
}

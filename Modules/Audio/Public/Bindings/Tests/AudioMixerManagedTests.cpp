// A script's run over the test mixer on the real managed runtime: exposed values, group and
// snapshot searches, the checks of weighted transitions with their exception texts, snapshot
// transitions, the update mode, the output routing refused as circular, and a destroyed mixer.
#include <gtest/gtest.h>

#include <string>

#include "Modules/Audio/Public/Bindings/AudioMixerBindings.h"
#include "Modules/Audio/Public/mixer/Tests/TestMixerScope.h"
#include "Modules/Audio/Public/sound/Tests/SoundTestScope.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/Tests/MonoManagerTestScope.h"
#include "Runtime/Mono/Tests/TestManagedRuntime.h"

namespace
{
// A compiled script makes the whole run and returns its findings as one text, which is compared
// with the expected lines; what the script cannot report is read afterwards from the log capture
// and the native mixer. The fixture starts the sound system, then the scripting runtime, and then
// registers the mixer calls, which must be bound before the script uses them. The second mixer has
// to live through the first script call and be gone before the second.
class AudioMixerManagedTest : public SoundManagerTest
{
protected:
    void SetUp() override
    {
        SoundManagerTest::SetUp();
        Start();
        m_Scripts = std::make_unique<MonoManagerTestScope>();
        ASSERT_TRUE(m_Scripts->Start());
        RegisterAudioMixerBindings();
    }
    void TearDown() override
    {
        // The sound system is taken down while the scripting runtime still exists.
        SoundManagerTest::TearDown();
        m_Scripts.reset();
    }
    std::unique_ptr<MonoManagerTestScope> m_Scripts;
};
} // namespace

TEST_F(AudioMixerManagedTest, AScriptDrivesTheMixerAndBadSnapshotListsRaiseTheirExceptions)
{
    TestMixerScope mixer;
    // Held by pointer so that it can be destroyed in the middle of the test, while the first mixer
    // lives to the end.
    auto other = std::make_unique<TestMixerScope>();
    other->mixer->SetName("OtherMixer");
    LogCapture capture;
    void* arguments[] = {GetOrCreateManagedWrapper(mixer.mixer), GetOrCreateManagedWrapper(other->mixer),
        GetOrCreateManagedWrapper(mixer.assets->groups[TestMixer::kMusic])};
    ScriptingObjectPtr exception = nullptr;
    const std::string log =
        ScriptingObjectToUTF8IfString(CallTestScript("AudioMixerScript", "Run", arguments, &exception)).c_str();
    // The refusals below are caught inside the script and written to its text, so an exception
    // that gets out here means that the run broke off early.
    EXPECT_EQ(exception, nullptr);
    const std::string expected =
        "SetFloat True\n"
        "GetFloat True -6\n"
        "GetFloat Nope False\n"
        "ClearFloat True\n"
        "FindMatchingGroups 3 mmm True\n"
        "FindMatchingGroups Music 1\n"
        "FindSnapshot True True\n"
        "FindSnapshot Nope True\n"
        "lengths: ArgumentException: Number of items in name and weight lists don't match!\n"
        "null first: ArgumentException: null Snapshot passed to AudioMixer.TransitionToSnapshots of AudioMixer "
        "'TestMixer'\n"
        "foreign: ArgumentException: Snapshot 'Quiet' passed to AudioMixer.TransitionToSnapshots is not a snapshot "
        "from AudioMixer 'TestMixer'\n"
        "not a number: ArgumentException: Weight 0 passed to AudioMixer.TransitionToSnapshots is not a number\n"
        "weighted: ok\n"
        "TransitionTo: ok\n"
        "updateMode UnscaledTime\n"
        "output True\n"
        "output own True\n";
    EXPECT_EQ(log, expected);
    // The native value 1 is the mode that the script reads back as UnscaledTime.
    EXPECT_EQ(mixer.mixer->GetUpdateMode(), 1);
    EXPECT_TRUE(capture.Contains("Exposed name does not exist: Nope"));
    EXPECT_TRUE(capture.Contains("Cannot set Output Mixer for AudioMixer: TestMixer, creates curcular routing."));
    // The wrapper is fetched while the native mixer still exists. It is then passed on after the
    // reset, so the script holds an object whose native side is gone.
    ScriptingObjectPtr gone = GetOrCreateManagedWrapper(other->mixer);
    other.reset();
    void* goneArguments[] = {gone};
    const std::string destroyed =
        ScriptingObjectToUTF8IfString(CallTestScript("AudioMixerScript", "Destroyed", goneArguments, &exception)).c_str();
    EXPECT_EQ(destroyed,
        "destroyed: NullReferenceException: \n"
        "destroyed snapshot list: NullReferenceException: \n");
    // The weighted blend (1:3 toward Quiet) then the jump to Quiet, both with time 0.
    mixer.mixer->Update(0.0f);
    // The later jump replaces the blend, so the volume is Quiet's own and not a mixture. With both
    // times at 0 a single update with no elapsed time is enough, and the value can be compared
    // exactly.
    EXPECT_EQ(mixer.Value(TestMixer::kMusicVolume), -6.0f);
}

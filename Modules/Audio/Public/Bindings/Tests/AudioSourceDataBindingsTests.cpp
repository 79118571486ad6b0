// The data calls a script makes on a source and the extension manager's listener: the source's
// calls fill the whole managed array from its dry mix for the channel asked (a channel the mix
// lacks leaves zeros), the spectrum takes the script's window; GetAudioListener answers the
// wrapper of the listener the manager hears, null when none is enabled.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "artifacts/generated/common/runtime/Tests/RegisteredBindingLookup.h"
#include "Modules/Audio/Kit/Tests/AudioKitTestSystem.h"
#include "Modules/Audio/Public/AudioListener.h"
#include "Modules/Audio/Public/Bindings/AudioBindings.h"
#include "Modules/Audio/Public/Bindings/Tests/AudioSourceScriptTest.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingObjects.h"

namespace
{
template<class Function>
Function* DataBinding(const std::string& name)
{
    Function* function = FindRegisteredBindingAs<Function>(&RegisterAudioBindings, "QueltEngine." + name);
    EXPECT_NE(function, nullptr) << name;
    return function;
}

class AudioDataBindingTest : public AudioSourceScriptTest
{
protected:
    // A managed float array of that length, every element 1 so untouched ones show.
    static ScriptingArrayPtr Floats(uint32_t length)
    {
        ScriptingArrayPtr array = NewScriptingArray(GetCommonScriptingClasses().single, sizeof(float), length);
        for (uint32_t index = 0; index < length; ++index)
            Elements(array)[index] = 1.0f;
        return array;
    }
    static float* Elements(ScriptingArrayPtr array)
    {
        return static_cast<float*>(GetScriptingArrayElementPtr(array, 0, sizeof(float)));
    }
    static std::vector<float> Values(ScriptingArrayPtr array)
    {
        return std::vector<float>(Elements(array), Elements(array) + GetScriptingArrayLength(array));
    }

    void OutputData(ScriptingArrayPtr samples, int32_t channel)
    {
        DataBinding<void(ScriptingObjectPtr, ScriptingArrayPtr, int32_t)>("AudioSource::GetOutputDataHelper")(
            GetOrCreateManagedWrapper(m_Source), samples, channel);
    }
    void SpectrumData(ScriptingArrayPtr samples, int32_t channel, int32_t window)
    {
        DataBinding<void(ScriptingObjectPtr, ScriptingArrayPtr, int32_t, int32_t)>("AudioSource::GetSpectrumDataHelper")(
            GetOrCreateManagedWrapper(m_Source), samples, channel, window);
    }
};

constexpr float kDryLevel = kAudioSourceTestLevel * kAudioKitCentreGain;
} // namespace

TEST_F(AudioDataBindingTest, TheSourcesOutputFillsTheWholeArrayForEachChannelTheMixHas)
{
    m_Source->Play(0.0);
    // The group keeps its history only once something reads it.
    OutputData(Floats(16), 0);
    Blocks(4);
    struct Row
    {
        uint32_t length;
        int32_t channel;
        float expected;
    };
    const Row rows[] = {
        {1024, 0, kDryLevel},
        {16, 1, kDryLevel},
        {1, 0, kDryLevel},
        // Past the stereo mix: refused, the array cleared rather than left as it was.
        {8, 2, 0.0f},
        {8, -1, 0.0f},
    };
    for (const Row& row : rows)
    {
        ScriptingArrayPtr samples = Floats(row.length);
        OutputData(samples, row.channel);
        const std::vector<float> values = Values(samples);
        for (size_t index = 0; index < values.size(); ++index)
            ASSERT_FLOAT_EQ(values[index], row.expected) << "length " << row.length << " channel " << row.channel << " at " << index;
    }
    // No array: nothing to fill, nothing read.
    OutputData(nullptr, 0);
    SpectrumData(nullptr, 0, 0);
}

TEST_F(AudioDataBindingTest, TheSourcesSpectrumUsesTheScriptsWindow)
{
    m_Source->Play(0.0);
    // The group keeps its history only once something reads it.
    OutputData(Floats(16), 0);
    Blocks(4);
    ScriptingArrayPtr rectangular = Floats(256);
    SpectrumData(rectangular, 0, 0);
    // A constant level: everything in the first bin, at twice the level (the one-sided scale).
    EXPECT_NEAR(Values(rectangular)[0], 2.0f * kDryLevel, 1e-5);
    EXPECT_NEAR(Values(rectangular)[5], 0.0f, 1e-5);
    EXPECT_NEAR(Values(rectangular)[1], 0.0f, 1e-5);
    // The Hann window (3) spreads the constant into the next bin at half its height.
    ScriptingArrayPtr hanning = Floats(256);
    SpectrumData(hanning, 1, 3);
    EXPECT_NEAR(Values(hanning)[0], 2.0f * kDryLevel, 1e-3);
    EXPECT_NEAR(Values(hanning)[1], kDryLevel, 1e-2);

    ScriptingArrayPtr outside = Floats(64);
    SpectrumData(outside, 2, 0);
    EXPECT_EQ(Values(outside), std::vector<float>(64, 0.0f));
}

TEST_F(AudioDataBindingTest, GetAudioListenerAnswersTheWrapperOfTheListenerHeardAndNullWithoutOne)
{
    auto* getAudioListener = DataBinding<ScriptingObjectPtr()>("AudioExtensionManager::GetAudioListener");
    EXPECT_EQ(getAudioListener(), nullptr);

    GameObject& first = CreateGameObject("First", {"Transform", "AudioListener"});
    auto* one = static_cast<AudioListener*>(FindComponentOfType(first, *AudioListener::GetClassTypeRecord()));
    ASSERT_NE(one, nullptr);
    GameObject& second = CreateGameObject("Second", {"Transform", "AudioListener"});
    auto* two = static_cast<AudioListener*>(FindComponentOfType(second, *AudioListener::GetClassTypeRecord()));
    ASSERT_NE(two, nullptr);

    ScriptingObjectPtr heard = getAudioListener();
    ASSERT_NE(heard, nullptr);
    EXPECT_EQ(heard, GetOrCreateManagedWrapper(two));
    EXPECT_EQ(GetInstanceIDOfWrapper(heard), two->GetInstanceID());
    two->SetEnabled(false);
    EXPECT_EQ(getAudioListener(), GetOrCreateManagedWrapper(one));
    one->SetEnabled(false);
    EXPECT_EQ(getAudioListener(), nullptr);
    DestroyObject(&second);
    DestroyObject(&first);
}

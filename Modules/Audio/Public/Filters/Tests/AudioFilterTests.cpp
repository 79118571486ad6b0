// The built-in filter components: their stored forms, the ranges CheckConsistency holds them to,
// the reverb's presets, and the unit the base makes, bypasses and releases on a running kit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Modules/Audio/Kit/DSP.h"
#include "Modules/Audio/Public/Filters/AudioChorusFilter.h"
#include "Modules/Audio/Public/Filters/AudioDistortionFilter.h"
#include "Modules/Audio/Public/Filters/AudioEchoFilter.h"
#include "Modules/Audio/Public/Filters/AudioHighPassFilter.h"
#include "Modules/Audio/Public/Filters/AudioLowPassFilter.h"
#include "Modules/Audio/Public/Filters/AudioReverbFilter.h"
#include "Modules/Audio/Public/sound/Tests/SoundTestScope.h"
#include "Runtime/Objects/BaseLevels/Tests/StoredFormTestSupport.h"
#include "Runtime/Serialization/MathTypes/AnimationCurveTransfer.h"
#include "Runtime/Serialization/TypeChecked/Tests/TypeCheckedTestSupport.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeIterator.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeNode.h"

namespace
{
// Makes filters loose, without a GameObject, so a test drives AddToManager, RemoveFromManager and
// ReleaseDSP by hand and sees what each does to the filter's unit. The kit runs only in tests that
// call Start; the others check stored values alone.
class AudioFilterTest : public SoundManagerTest
{
protected:
    void TearDown() override
    {
        // The filters go before the base fixture is torn down, because some still hold a unit made
        // on its kit: the echo in the unit test is never released by hand.
        for (Object* filter : m_Filters)
            DestroyObjectInstance(filter);
        m_Filters.clear();
        SoundManagerTest::TearDown();
    }

    // Reset puts the filter on its default values, which several tests read before setting
    // anything. The fixture keeps the pointer and destroys the object in TearDown, so a test must
    // not destroy it itself.
    template<class Filter>
    Filter* Make()
    {
        auto* filter = static_cast<Filter*>(CreateObjectOfType(Filter::GetClassTypeRecord()));
        EXPECT_NE(filter, nullptr);
        filter->Reset();
        m_Filters.push_back(filter);
        return filter;
    }

    // Builds the stored tree of a fresh filter and lists the root's direct children as "name:type"
    // in stored order. Nested members, such as those inside the PPtr, are not walked, so a struct
    // field shows up as one entry.
    template<class Filter>
    std::vector<std::string> StoredNames(const char* className)
    {
        TypeTree tree;
        BuildStoredTree(tree, *Make<Filter>(), className);
        std::vector<std::string> names;
        for (TypeTreeIterator child = tree.Root().FirstChild(); !child.IsNull(); child = child.Next())
            names.push_back(std::string(child.Name()) + ":" + child.Type());
        return names;
    }

    // Reads the value from the kit's unit and not from the filter's own field, so a match proves
    // that the value was really written through. The start value of -1 is one that no test here
    // expects, so a read that leaves it untouched cannot pass for a result.
    static float Parameter(FMOD::DSP* dsp, int index)
    {
        float value = -1.0f;
        EXPECT_EQ(dsp->getParameter(index, &value, nullptr, 0), FMOD_OK);
        return value;
    }

    std::vector<Object*> m_Filters;
};
} // namespace

TEST_F(AudioFilterTest, EachFilterStoresItsFieldsInItsOwnOrder)
{
    using Names = std::vector<std::string>;
    // These two come first in every filter's form; the helper below puts them before the filter's
    // own fields, so an expected list names only what the filter adds.
    const Names behaviour = {"m_GameObject:PPtr<GameObject>", "m_Enabled:UInt8"};
    auto with = [&](Names fields) {
        Names all = behaviour;
        all.insert(all.end(), fields.begin(), fields.end());
        return all;
    };
    EXPECT_EQ(StoredNames<AudioHighPassFilter>("AudioHighPassFilter"),
        with({"m_CutoffFrequency:float", "m_HighpassResonanceQ:float"}));
    // The echo stores wet before dry, though the kit takes dry first.
    EXPECT_EQ(StoredNames<AudioEchoFilter>("AudioEchoFilter"),
        with({"m_Delay:unsigned int", "m_DecayRatio:float", "m_WetMix:float", "m_DryMix:float"}));
    EXPECT_EQ(StoredNames<AudioDistortionFilter>("AudioDistortionFilter"), with({"m_DistortionLevel:float"}));
    EXPECT_EQ(StoredNames<AudioChorusFilter>("AudioChorusFilter"),
        with({"m_DryMix:float", "m_WetMix1:float", "m_WetMix2:float", "m_WetMix3:float", "m_Delay:float", "m_Rate:float",
            "m_Depth:float"}));
    EXPECT_EQ(StoredNames<AudioReverbFilter>("AudioReverbFilter"),
        with({"m_DryLevel:float", "m_Room:float", "m_RoomHF:float", "m_DecayTime:float", "m_DecayHFRatio:float",
            "m_ReflectionsLevel:float", "m_ReverbLevel:float", "m_ReverbDelay:float", "m_Diffusion:float",
            "m_Density:float", "m_HFReference:float", "m_RoomLF:float", "m_LFReference:float",
            "m_ReflectionsDelay:float", "m_ReverbPreset:int"}));
}

// Values go in through the setters and are read back only after CheckConsistency, so the rows pin
// what the check leaves, not what a setter may do by itself.
TEST_F(AudioFilterTest, CheckConsistencyHoldsEveryValueToItsRange)
{
    AudioHighPassFilter* highPass = Make<AudioHighPassFilter>();
    struct Row
    {
        AudioHighPassFilter::Parameter parameter;
        float stored;
        float checked;
    };
    // The cutoff is held to 10 to 22000 and the resonance to at least 1. The 700 row shows that a
    // value inside the range is left alone, and the NaN row that NaN ends at the lower bound;
    // since NaN equals nothing, a NaN left in place would fail the comparison.
    for (const Row& row : {Row{AudioHighPassFilter::kCutoffFrequency, 5.0f, 10.0f},
             Row{AudioHighPassFilter::kCutoffFrequency, 30000.0f, 22000.0f},
             Row{AudioHighPassFilter::kCutoffFrequency, 700.0f, 700.0f}, Row{AudioHighPassFilter::kResonanceQ, 0.5f, 1.0f},
             Row{AudioHighPassFilter::kResonanceQ, NAN, 1.0f}})
    {
        highPass->SetParameter(row.parameter, row.stored);
        highPass->CheckConsistency();
        EXPECT_EQ(highPass->GetParameter(row.parameter), row.checked) << row.stored;
    }

    AudioEchoFilter* echo = Make<AudioEchoFilter>();
    // 4294967295 is -1 to the check.
    for (const uint32_t delay : {4294967295u, 3u})
    {
        // Both values end at the minimum of 10. An unsigned comparison would instead send
        // 4294967295 to the maximum of 5000.
        echo->SetDelay(delay);
        echo->CheckConsistency();
        EXPECT_EQ(echo->GetDelay(), 10u) << delay;
    }
    // 9000 is positive when read as signed too, so it meets the upper bound and becomes 5000.
    echo->SetDelay(9000);
    echo->CheckConsistency();
    EXPECT_EQ(echo->GetDelay(), 5000u);
    echo->SetParameter(AudioEchoFilter::kWetMix, 3.0f);
    echo->CheckConsistency();
    EXPECT_EQ(echo->GetParameter(AudioEchoFilter::kWetMix), 1.0f);

    AudioChorusFilter* chorus = Make<AudioChorusFilter>();
    // One check corrects both fields: 0.01 is below the delay's minimum and rises to 0.1, while 50
    // is above the rate's maximum and drops to 20.
    chorus->SetParameter(AudioChorusFilter::kDelay, 0.01f);
    chorus->SetParameter(AudioChorusFilter::kRate, 50.0f);
    chorus->CheckConsistency();
    EXPECT_EQ(chorus->GetParameter(AudioChorusFilter::kDelay), 0.1f);
    EXPECT_EQ(chorus->GetParameter(AudioChorusFilter::kRate), 20.0f);

    AudioReverbFilter* reverb = Make<AudioReverbFilter>();
    // The filter's ranges are not the reverb zone's. A reflections delay of 5 passes here, while
    // the zone cuts 1 down to 0.3; an HF reference of 1 rises to 20 here, while the zone's lowest
    // is 1000.
    reverb->SetParameter(AudioReverbFilter::kReflectionsDelay, 5.0f);
    reverb->SetParameter(AudioReverbFilter::kReverbLevel, 5000.0f);
    reverb->SetParameter(AudioReverbFilter::kHFReference, 1.0f);
    reverb->CheckConsistency();
    EXPECT_EQ(reverb->GetParameter(AudioReverbFilter::kReflectionsDelay), 5.0f);
    EXPECT_EQ(reverb->GetParameter(AudioReverbFilter::kReverbLevel), 2000.0f);
    EXPECT_EQ(reverb->GetParameter(AudioReverbFilter::kHFReference), 20.0f);
}

TEST_F(AudioFilterTest, AReverbPresetOverwritesItsTwelveFieldsEachTimeAndTheUserPresetNone)
{
    AudioReverbFilter* reverb = Make<AudioReverbFilter>();
    EXPECT_EQ(reverb->GetReverbPreset(), AudioReverbFilter::kUserPreset);
    // Of the fourteen float fields these two are the ones a preset does not write. They get values
    // of their own so that the loop can show them unchanged after the preset is applied.
    reverb->SetParameter(AudioReverbFilter::kDryLevel, -300.0f);
    reverb->SetParameter(AudioReverbFilter::kReflectionsDelay, 0.2f);
    reverb->SetReverbPreset(19);
    // Pass 0 sees the row that SetReverbPreset(19) copied. Pass 1 sees it again after the writes
    // at the end of pass 0: the zeros are gone and the levels read -10000 and 500, with no Update
    // call in between.
    for (int pass = 0; pass < 2; ++pass)
    {
        EXPECT_EQ(reverb->GetParameter(AudioReverbFilter::kReflectionsLevel), -10000.0f) << pass;
        EXPECT_EQ(reverb->GetParameter(AudioReverbFilter::kReverbLevel), 500.0f) << pass;
        EXPECT_EQ(reverb->GetParameter(AudioReverbFilter::kRoom), -1000.0f);
        EXPECT_EQ(reverb->GetParameter(AudioReverbFilter::kReverbDelay), 0.025f);
        EXPECT_EQ(reverb->GetParameter(AudioReverbFilter::kDryLevel), -300.0f);
        EXPECT_EQ(reverb->GetParameter(AudioReverbFilter::kReflectionsDelay), 0.2f);
        // A script's values in between do not survive the next write.
        reverb->SetParameter(AudioReverbFilter::kReflectionsLevel, 0.0f);
        // Even the last write does not stick: the reverb level is set to 0 here and reads 500 at
        // the top of the next pass, because preset 19 is still selected.
        reverb->SetParameter(AudioReverbFilter::kReverbLevel, 0.0f);
    }
    reverb->SetReverbPreset(0);
    EXPECT_EQ(reverb->GetParameter(AudioReverbFilter::kRoom), -10000.0f);
    EXPECT_EQ(reverb->GetParameter(AudioReverbFilter::kDiffusion), 0.0f);
    // The user preset has no row to copy, so the room set next stays at -42, also through Update,
    // which is called to show that it brings no preset values back.
    reverb->SetReverbPreset(AudioReverbFilter::kUserPreset);
    reverb->SetParameter(AudioReverbFilter::kRoom, -42.0f);
    reverb->Update();
    EXPECT_EQ(reverb->GetParameter(AudioReverbFilter::kRoom), -42.0f);
    // A number below the table counts as no preset: nothing is copied and the room keeps its -42.
    reverb->SetReverbPreset(-3);
    EXPECT_EQ(reverb->GetParameter(AudioReverbFilter::kRoom), -42.0f);
}

TEST_F(AudioFilterTest, TheUnitIsMadeBypassedWhileDisabledRunsWhenAddedAndKeepsItsPlaceWhenRemoved)
{
    Start();
    AudioHighPassFilter* filter = Make<AudioHighPassFilter>();
    // Creating and resetting a filter makes no unit, even with the kit running; the first request
    // for one does.
    EXPECT_EQ(filter->GetDSP(), nullptr);
    filter->SetParameter(AudioHighPassFilter::kCutoffFrequency, 1234.0f);
    // Disabled (without a GameObject it joins nothing).
    filter->SetEnabled(false);
    FMOD::DSP* unit = filter->GetOrCreateDSP();
    ASSERT_NE(unit, nullptr);
    FMOD_DSP_TYPE type = FMOD_DSP_TYPE_UNKNOWN;
    unit->getType(&type);
    EXPECT_EQ(type, FMOD_DSP_TYPE_HIGHPASS);
    bool bypass = false;
    unit->getBypass(&bypass);
    EXPECT_TRUE(bypass);
    // The unit still has the kit's own starting cutoff of 5000. The 1234 stored above is not
    // written while the filter is disabled.
    EXPECT_EQ(Parameter(unit, 0), 5000.0f);

    // Joining reuses the unit that exists, ends the bypass and writes the stored values, so index
    // 0 goes from 5000 to 1234. The filter's enabled flag is still false here: the call itself
    // switches the unit on.
    filter->AddToManager();
    EXPECT_EQ(filter->GetDSP(), unit);
    unit->getBypass(&bypass);
    EXPECT_FALSE(bypass);
    EXPECT_EQ(Parameter(unit, 0), 1234.0f);
    // With the unit running, a setter reaches the kit at once, without an Update; the resonance is
    // at index 1.
    filter->SetParameter(AudioHighPassFilter::kResonanceQ, 3.0f);
    EXPECT_EQ(Parameter(unit, 1), 3.0f);

    // Leaving only bypasses the unit. The pointer stays the same, so whatever holds the unit in a
    // chain need not be rebuilt when the filter joins again.
    filter->RemoveFromManager();
    EXPECT_EQ(filter->GetDSP(), unit);
    unit->getBypass(&bypass);
    EXPECT_TRUE(bypass);

    // The echo writes dry and wet at kit indices 3 and 4, and its delay as a float.
    AudioEchoFilter* echo = Make<AudioEchoFilter>();
    echo->SetDelay(250);
    echo->SetParameter(AudioEchoFilter::kDryMix, 0.25f);
    echo->SetParameter(AudioEchoFilter::kWetMix, 0.75f);
    // No GetOrCreateDSP came before this, so AddToManager has to make the unit itself and write
    // the values stored above.
    echo->AddToManager();
    ASSERT_NE(echo->GetDSP(), nullptr);
    EXPECT_EQ(Parameter(echo->GetDSP(), 0), 250.0f);
    EXPECT_EQ(Parameter(echo->GetDSP(), 3), 0.25f);
    EXPECT_EQ(Parameter(echo->GetDSP(), 4), 0.75f);

    // Only an explicit release gives the unit up; GetDSP must then return null and not the old
    // pointer.
    filter->ReleaseDSP();
    EXPECT_EQ(filter->GetDSP(), nullptr);
}

TEST_F(AudioFilterTest, WithAudioOffNoUnitIsMade)
{
    // Start is not called, so there is no kit to make a unit on. The request returns null, and
    // joining and leaving must both cope with having no unit.
    AudioHighPassFilter* filter = Make<AudioHighPassFilter>();
    EXPECT_EQ(filter->GetOrCreateDSP(), nullptr);
    filter->AddToManager();
    EXPECT_EQ(filter->GetDSP(), nullptr);
    filter->RemoveFromManager();
}

TEST_F(AudioFilterTest, ALowPassCutoffIsALevelCurveOverDistance)
{
    AudioLowPassFilter* filter = Make<AudioLowPassFilter>();
    // The default is one key at level 5/22, about 0.22727. LevelToFrequency turns it into 10 +
    // 21990 * 0.22727 = 5007.727, so a new filter does not read back exactly 5000.
    ASSERT_EQ(filter->GetCutoffCurve().GetKeyCount(), 1);
    EXPECT_EQ(filter->GetCutoffCurve().GetKey(0).value, 5.0f / 22.0f);
    EXPECT_NEAR(filter->GetCutoffFrequency(), 5007.727f, 0.01f);
    struct Row
    {
        float set;
        float level;
        float read;
    };
    // A frequency becomes the level (f - 10) / 21990, held to 0 to 1. 2209 gives 2199 / 21990 =
    // 0.1 and reads back unchanged; 5 and 30000 stop at levels 0 and 1 and read back as the
    // range's ends, 10 and 22000.
    for (const Row& row : {Row{5.0f, 0.0f, 10.0f}, Row{30000.0f, 1.0f, 22000.0f}, Row{2209.0f, 0.1f, 2209.0f}})
    {
        // Setting a plain cutoff replaces the curve, so the key count must stay at one and not
        // grow with each call.
        filter->SetCutoffFrequency(row.set);
        ASSERT_EQ(filter->GetCutoffCurve().GetKeyCount(), 1);
        EXPECT_NEAR(filter->GetCutoffCurve().GetKey(0).value, row.level, 1e-6f) << row.set;
        EXPECT_NEAR(filter->GetCutoffFrequency(), row.read, 1e-2f) << row.set;
    }
    // A level above 1 counts as 1, so 2 gives 22000 like 1 does.
    for (const float level : {0.0f, 0.25f, 1.0f, 2.0f})
        EXPECT_FLOAT_EQ(AudioLowPassFilter::LevelToFrequency(level), 10.0f + 21990.0f * std::min(level, 1.0f));

    struct Resonance
    {
        float stored;
        float checked;
    };
    // The resonance is held to 1 to 10, and 4 passes unchanged.
    for (const Resonance& row : {Resonance{0.5f, 1.0f}, Resonance{12.0f, 10.0f}, Resonance{4.0f, 4.0f}})
    {
        filter->SetResonance(row.stored);
        filter->CheckConsistency();
        EXPECT_EQ(filter->GetResonance(), row.checked) << row.stored;
    }
}

TEST_F(AudioFilterTest, ACustomLowPassCurveLandsItsLastKeyAtOneOnceAndReadsBackWithWrapModesTwo)
{
    AudioLowPassFilter* filter = Make<AudioLowPassFilter>();
    AnimationCurveFloat curve;
    // The last key is at 50, so the times are multiplied by 1/50 and that key lands at 1. The
    // modes 0 and 1 are chosen to differ from the 2 that the returned copy must show.
    curve.AddKey(Keyframe<float>(0.0f, 1.0f));
    curve.AddKey(Keyframe<float>(50.0f, 0.5f));
    curve.m_PreInfinity = 0;
    curve.m_PostInfinity = 1;
    filter->SetCustomCutoffCurve(curve);
    ASSERT_EQ(filter->GetCutoffCurve().GetKeyCount(), 2);
    EXPECT_EQ(filter->GetCutoffCurve().GetKey(1).time, 1.0f);
    // The stored curve given again is equal: nothing is scaled a second time.
    const AnimationCurveFloat stored = filter->GetCutoffCurve();
    AnimationCurveFloat quarter;
    quarter.AddKey(Keyframe<float>(0.0f, 1.0f));
    quarter.AddKey(Keyframe<float>(1.0f, 0.5f));
    quarter.m_PreInfinity = 0;
    quarter.m_PostInfinity = 1;
    // Taken from the stored curve so that the two do not differ in this field; the keys and modes
    // are spelled out to match the stored ones.
    quarter.m_RotationOrder = stored.m_RotationOrder;
    filter->SetCustomCutoffCurve(quarter);
    EXPECT_EQ(filter->GetCutoffCurve().GetKey(1).time, 1.0f);
    // The copy handed out has its own wrap modes and rotation order: 2, 2 and 4, although the
    // curve was given with modes 0 and 1. Its keys are those stored.
    const AnimationCurveFloat copy = filter->GetCustomCutoffCurve();
    EXPECT_EQ(copy.m_PreInfinity, 2);
    EXPECT_EQ(copy.m_PostInfinity, 2);
    EXPECT_EQ(copy.m_RotationOrder, 4);
    EXPECT_EQ(copy.GetKeyCount(), 2);

    // Keys at 0 and 4: a quarter of their times.
    AnimationCurveFloat four;
    four.AddKey(Keyframe<float>(0.0f, 0.2f));
    four.AddKey(Keyframe<float>(2.0f, 0.4f));
    four.AddKey(Keyframe<float>(4.0f, 0.6f));
    filter->SetCustomCutoffCurve(four);
    // The middle key shows that the whole curve is scaled and not just its end: 2 * 1/4 = 0.5.
    EXPECT_EQ(filter->GetCutoffCurve().GetKey(1).time, 0.5f);
    EXPECT_EQ(filter->GetCutoffCurve().GetKey(2).time, 1.0f);

    // A last key at time 0 would scale by an infinite factor: the times stay.
    AnimationCurveFloat single;
    single.AddKey(Keyframe<float>(0.0f, 0.3f));
    filter->SetCustomCutoffCurve(single);
    ASSERT_EQ(filter->GetCutoffCurve().GetKeyCount(), 1);
    // Multiplying 0 by an infinite factor would give NaN, which would fail this comparison.
    EXPECT_EQ(filter->GetCutoffCurve().GetKey(0).time, 0.0f);
    EXPECT_TRUE(std::isfinite(filter->GetCutoffCurve().GetKey(0).value));
}

TEST_F(AudioFilterTest, ALowPassUnitTakesTheResonanceFromUpdateAndTheCutoffFromItsSource)
{
    Start();
    AudioLowPassFilter* filter = Make<AudioLowPassFilter>();
    // Set before there is a unit, so only AddToManager can bring the 2 to the kit.
    filter->SetResonance(2.0f);
    filter->AddToManager();
    ASSERT_NE(filter->GetDSP(), nullptr);
    FMOD_DSP_TYPE type = FMOD_DSP_TYPE_UNKNOWN;
    filter->GetDSP()->getType(&type);
    EXPECT_EQ(type, FMOD_DSP_TYPE_LOWPASS);
    EXPECT_EQ(Parameter(filter->GetDSP(), 1), 2.0f);
    // Joining writes the resonance but not the cutoff: index 0 still has the kit's 5000, where the
    // filter's own curve would have given 5007.727. The cutoff arrives only through
    // SetCutoffParameter.
    EXPECT_EQ(Parameter(filter->GetDSP(), 0), 5000.0f);
    filter->SetCutoffParameter(2000.0f);
    EXPECT_EQ(Parameter(filter->GetDSP(), 0), 2000.0f);
    // A stored curve in world units is scaled by the source's distance once; a new filter's is not.
    filter->RescaleStoredCurve(50.0f);
    EXPECT_EQ(filter->GetCutoffCurve().GetKey(0).value, 5.0f / 22.0f);
}

namespace
{
// A low-pass filter's stored form at a given version: its curve with a key at 50 (world units
// before version 3).
struct StoredLowPass
{
    int32_t version = 2;
    AnimationCurveFloat curve;

    // The names used here must be the filter's own, for the type and for the curve, since the
    // stored form is read back into a real AudioLowPassFilter.
    static const char* GetTypeString() { return "AudioLowPassFilter"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The version goes into the stored form; on reading it decides whether the curve's times
        // still wait to be scaled.
        transfer.SetVersion(version);
        transfer.Transfer(curve, "lowpassLevelCustomCurve");
    }
};
} // namespace

TEST_F(AudioFilterTest, AVersionTwoLowPassCurveIsScaledOnceByTheSourcesDistanceAndVersionThreeIsNot)
{
    for (const int32_t version : {2, 3})
    {
        StoredLowPass old;
        old.version = version;
        old.curve.AddKey(Keyframe<float>(0.0f, 1.0f));
        old.curve.AddKey(Keyframe<float>(50.0f, 0.2f));
        const StoredObject stored = StoreObject(old);
        AudioLowPassFilter* filter = Make<AudioLowPassFilter>();
        ReadTypeChecked(stored.tree, stored.bytes, *filter, 0, nullptr, "AudioLowPassFilter");
        ASSERT_EQ(filter->GetCutoffCurve().GetKeyCount(), 2);
        // For version 2 the first call divides the time by 50, giving 1, and the second must do
        // nothing, or the key would end at 0.02. For version 3 neither call may scale, so the key
        // stays at 50.
        filter->RescaleStoredCurve(50.0f);
        filter->RescaleStoredCurve(50.0f);
        EXPECT_EQ(filter->GetCutoffCurve().GetKey(1).time, version == 2 ? 1.0f : 50.0f) << version;
    }
}

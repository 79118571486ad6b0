// Audio sources as stored and set: defaults, the ranges of the setters and of CheckConsistency,
// the custom curves, the stored form, the upgrades of version 1 and 2 data, and the distance
// attenuation of each rolloff mode.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Modules/Audio/Public/AudioSource.h"
#include "Modules/Audio/Public/sound/Tests/SoundTestScope.h"
#include "Runtime/Objects/BaseLevels/Tests/StoredFormTestSupport.h"
#include "Runtime/Serialization/MathTypes/AnimationCurveTransfer.h"
#include "Runtime/Serialization/TypeChecked/Tests/TypeCheckedTestSupport.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeIterator.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeNode.h"

namespace
{
// Older stored layouts, as far as the upgrades read them.
struct StoredSourceVersion2
{
    // The version 2 test puts its last rolloff key at this distance, so dividing by it must give
    // 50 / 50 = 1.
    float maxDistance = 50.0f;
    AnimationCurveFloat rolloff;
    AnimationCurveFloat reverbZoneMix;

    // The same type name as the one the tests pass to ReadTypeChecked, so the old layout is read
    // as an audio source.
    static const char* GetTypeString() { return "AudioSource"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The current class stores version 4; a lower number here marks the data as old.
        transfer.SetVersion(2);
        transfer.Transfer(maxDistance, "MaxDistance");
        transfer.Transfer(rolloff, "rolloffCustomCurve");
        transfer.Transfer(reverbZoneMix, "reverbZoneMixCustomCurve");
    }
};

// Has no maximum distance, so a source read from it keeps the 500 that Reset gave it, and the
// upgraded curve is expected to end at 1 / 500.
struct StoredSourceVersion1
{
    float volume = 1.0f;
    float minVolume = 0.0f;
    float maxVolume = 1.0f;
    float rolloffFactor = 1.0f;

    static const char* GetTypeString() { return "AudioSource"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(volume, "m_Volume");
        transfer.Transfer(minVolume, "m_MinVolume");
        transfer.Transfer(maxVolume, "m_MaxVolume");
        transfer.Transfer(rolloffFactor, "m_RolloffFactor");
    }
};

// Owns the sources its tests make: each one goes into m_Sources and is destroyed in TearDown, so a
// test must not destroy one itself.
class AudioSourceTest : public SoundManagerTest
{
protected:
    void TearDown() override
    {
        // The sources go before the base class's TearDown runs, so none of them outlives what that
        // call takes down.
        for (AudioSource* source : m_Sources)
            DestroyObjectInstance(source);
        m_Sources.clear();
        SoundManagerTest::TearDown();
    }
    AudioSource* Make()
    {
        auto* source = static_cast<AudioSource*>(CreateObjectOfType(AudioSource::GetClassTypeRecord()));
        EXPECT_NE(source, nullptr);
        // Reset comes before the source is handed out, so the tests start from the default values
        // and may change only what they look at.
        source->Reset();
        m_Sources.push_back(source);
        return source;
    }
    std::vector<AudioSource*> m_Sources;
};
} // namespace

TEST_F(AudioSourceTest, ANewSourceIsTwoDimensionalWithTheDefaultRolloff)
{
    AudioSource* source = Make();
    EXPECT_EQ(source->GetSpatialBlend(), 0.0f);
    EXPECT_EQ(source->GetSpread(), 0.0f);
    EXPECT_EQ(source->GetReverbZoneMix(), 1.0f);
    EXPECT_EQ(source->GetPriority(), 128);
    EXPECT_EQ(source->GetMaxDistance(), 500.0f);
    EXPECT_EQ(source->GetMinDistance(), 1.0f);
    EXPECT_EQ(source->GetDopplerLevel(), 1.0f);
    EXPECT_TRUE(source->GetPlayOnAwake());
    const AnimationCurveFloat& rolloff = source->GetCurve(kAudioSourceCurveRolloff);
    // An assertion that stops the test, because the key reads below need both keys to exist.
    ASSERT_EQ(rolloff.GetKeyCount(), 2);
    EXPECT_EQ(rolloff.GetKey(0).time, 0.0f);
    EXPECT_EQ(rolloff.GetKey(0).value, 1.0f);
    EXPECT_EQ(rolloff.GetKey(1).time, 1.0f);
    EXPECT_EQ(rolloff.GetKey(1).value, 0.0f);
}

TEST_F(AudioSourceTest, TheSettersHoldTheirValuesToTheirRanges)
{
    AudioSource* source = Make();
    struct IntRow
    {
        int32_t set;
        int32_t read;
    };
    // Both ends belong to the range: 256 stays 256, while 300 comes down to it and -5 goes up to
    // 0.
    for (const IntRow& row : {IntRow{300, 256}, IntRow{-5, 0}, IntRow{256, 256}, IntRow{7, 7}})
    {
        source->SetPriority(row.set);
        EXPECT_EQ(source->GetPriority(), row.read) << row.set;
    }
    struct FloatRow
    {
        // Pointers to members let one loop drive setters of different properties; a new float
        // property needs only its rows in the table.
        void (AudioSource::*set)(float);
        float (AudioSource::*get)() const;
        float value;
        float read;
    };
    // The upper end of the reverb-zone mix is 1.1 and not 1. NAN needs a row of its own because
    // every ordered comparison with it is false, so a clamp made of plain comparisons could let it
    // through; it must read back as 0.
    const FloatRow rows[] = {
        {&AudioSource::SetSpread, &AudioSource::GetSpread, 400.0f, 360.0f},
        {&AudioSource::SetSpread, &AudioSource::GetSpread, -10.0f, 0.0f},
        {&AudioSource::SetReverbZoneMix, &AudioSource::GetReverbZoneMix, 2.0f, 1.1f},
        {&AudioSource::SetReverbZoneMix, &AudioSource::GetReverbZoneMix, -1.0f, 0.0f},
        {&AudioSource::SetSpatialBlend, &AudioSource::GetSpatialBlend, 1.5f, 1.0f},
        {&AudioSource::SetSpatialBlend, &AudioSource::GetSpatialBlend, NAN, 0.0f},
        {&AudioSource::SetVolume, &AudioSource::GetVolume, 3.0f, 1.0f},
        {&AudioSource::SetPanStereo, &AudioSource::GetPanStereo, -2.0f, -1.0f},
        {&AudioSource::SetDopplerLevel, &AudioSource::GetDopplerLevel, 9.0f, 5.0f},
        {&AudioSource::SetMinDistance, &AudioSource::GetMinDistance, -4.0f, 0.0f},
    };
    for (const FloatRow& row : rows)
    {
        (source->*row.set)(row.value);
        EXPECT_FLOAT_EQ((source->*row.get)(), row.read) << row.value;
    }
    // The maximum only stays at or above the minimum; CheckConsistency then keeps them apart.
    source->SetMinDistance(10.0f);
    // 4 lies below the minimum of 10, so the setter stores 10 and the two distances are equal
    // until CheckConsistency runs.
    source->SetMaxDistance(4.0f);
    EXPECT_EQ(source->GetMaxDistance(), 10.0f);
    source->CheckConsistency();
    // Neighbouring floats near 10 are about 0.00000095 apart, so the sum rounds to the next float
    // above 10 and the exact comparison does tell the two apart.
    EXPECT_EQ(source->GetMaxDistance(), 10.0f + 0.000001f);
}

// Setting a curve divides its key times by the last key's time, and the rolloff change count moves
// only when the stored rolloff curve really changes.
TEST_F(AudioSourceTest, ACustomCurveLandsItsLastKeyAtOneAndAnEqualOneChangesNothing)
{
    AudioSource* source = Make();
    AnimationCurveFloat curve;
    curve.AddKey(Keyframe<float>(0.0f, 1.0f));
    curve.AddKey(Keyframe<float>(2.0f, 0.5f));
    curve.AddKey(Keyframe<float>(4.0f, 0.0f));
    source->SetCustomCurve(kAudioSourceCurveRolloff, curve);
    const AnimationCurveFloat& stored = source->GetCurve(kAudioSourceCurveRolloff);
    ASSERT_EQ(stored.GetKeyCount(), 3);
    // The last key was at 4, so the times become 0 / 4 = 0, 2 / 4 = 0.5 and 4 / 4 = 1; the values
    // stay.
    EXPECT_EQ(stored.GetKey(1).time, 0.5f);
    EXPECT_EQ(stored.GetKey(2).time, 1.0f);
    EXPECT_EQ(source->GetRolloffChangeCount(), 1u);
    // A copy, since `stored` refers to the source's own curve and the setter should be given a
    // separate object with equal keys.
    const AnimationCurveFloat same = stored;
    source->SetCustomCurve(kAudioSourceCurveRolloff, same);
    EXPECT_EQ(source->GetRolloffChangeCount(), 1u);
    EXPECT_EQ(source->GetCurve(kAudioSourceCurveRolloff).GetKey(1).time, 0.5f);
    // Another curve type counts nothing; the copy given back has wrap modes 2.
    source->SetCustomCurve(kAudioSourceCurveSpread, curve);
    EXPECT_EQ(source->GetRolloffChangeCount(), 1u);
    const AnimationCurveFloat copy = source->GetCustomCurve(kAudioSourceCurveSpread);
    EXPECT_EQ(copy.m_PreInfinity, 2);
    EXPECT_EQ(copy.m_RotationOrder, 4);
    EXPECT_EQ(copy.GetKey(2).time, 1.0f);
    // A last key at time 0 leaves the times as they are.
    AnimationCurveFloat single;
    single.AddKey(Keyframe<float>(0.0f, 0.7f));
    source->SetCustomCurve(kAudioSourceCurveSpatialBlend, single);
    // Scaling by a last time of 0 would divide by zero, so the key has to stay at 0 and not turn
    // into NAN.
    EXPECT_EQ(source->GetCurve(kAudioSourceCurveSpatialBlend).GetKey(0).time, 0.0f);
    // The spatial blend is read from its curve: one key of 0.7 reads back as a blend of 0.7.
    EXPECT_FLOAT_EQ(source->GetSpatialBlend(), 0.7f);
}

TEST_F(AudioSourceTest, TheDistanceAttenuationOfEachRolloffMode)
{
    AudioSource* source = Make();
    struct Row
    {
        int32_t mode;
        float minDistance;
        float maxDistance;
        // Steepens the logarithmic falloff beyond the minimum distance; the linear and custom rows
        // all leave it at 1.
        float scale;
        float distance;
        float attenuation;
    };
    // The logarithmic rows fit min / (min + scale * (distance - min)): 1 / (1 + 2 * (3 - 1)) =
    // 0.2, and 1 at or inside the minimum. The linear row gives (11 - 6) / (11 - 1) = 0.5. The
    // custom rows read the default curve at distance / max, so 5 / 10 gives 0.5. Equal distances,
    // an unknown mode and a distance that is not finite all leave the sound at full level.
    const Row rows[] = {
        {kRolloffLogarithmic, 1, 500, 1, 4, 0.25f},
        {kRolloffLogarithmic, 1, 500, 1, 0.5f, 1.0f},
        {kRolloffLogarithmic, 1, 500, 1, 0, 1.0f},
        {kRolloffLogarithmic, 1, 500, 2, 3, 0.2f},
        {kRolloffLogarithmic, 1, 500, 1, 5, 0.2f},
        {kRolloffLinear, 1, 11, 1, 6, 0.5f},
        {kRolloffLinear, 1, 11, 1, 20, 0.0f},
        {kRolloffLinear, 3, 3, 1, 20, 1.0f},
        {kRolloffLinear, 3, 3, 1, 0, 1.0f},
        {kRolloffCustom, 1, 10, 1, 5, 0.5f},
        {kRolloffCustom, 1, 10, 1, 40, 0.0f},
        {7, 1, 10, 1, 5, 1.0f},
        {kRolloffLogarithmic, 1, 500, 1, NAN, 1.0f},
        {kRolloffLinear, 1, 11, 1, INFINITY, 1.0f},
    };
    for (const Row& row : rows)
    {
        // The minimum goes first because SetMaxDistance holds its value to the minimum in force;
        // the other order would measure a row's maximum against the previous row's minimum.
        source->SetMinDistance(row.minDistance);
        source->SetMaxDistance(row.maxDistance);
        source->SetRolloffMode(row.mode);
        EXPECT_FLOAT_EQ(source->CalculateDistanceAttenuation(row.distance, row.scale), row.attenuation)
            << row.mode << " at " << row.distance;
    }
}

TEST_F(AudioSourceTest, TheStoredFormListsItsFieldsInOrder)
{
    AudioSource* source = Make();
    TypeTree tree;
    BuildStoredTree(tree, *source, "AudioSource");
    std::vector<std::string> names;
    // Walks only the root's direct children, so the keys inside a curve or the parts of a
    // reference are not listed.
    for (TypeTreeIterator child = tree.Root().FirstChild(); !child.IsNull(); child = child.Next())
        names.push_back(child.Name());
    // Names and order are both compared, so renaming, moving, adding or dropping a stored field
    // fails here.
    EXPECT_EQ(names, (std::vector<std::string>{"m_GameObject", "m_Enabled", "OutputAudioMixerGroup", "m_audioClip",
                         "m_PlayOnAwake", "m_Volume", "m_Pitch", "Loop", "Mute", "Spatialize", "SpatializePostEffects",
                         "Priority", "DopplerLevel", "MinDistance", "MaxDistance", "Pan2D", "rolloffMode",
                         "BypassEffects", "BypassListenerEffects", "BypassReverbZones", "rolloffCustomCurve",
                         "panLevelCustomCurve", "spreadCustomCurve", "reverbZoneMixCustomCurve"}));
    EXPECT_EQ(tree.Root().GetNode().m_Version, 4);
}

TEST_F(AudioSourceTest, VersionTwoCurvesOverWorldDistanceLandOnUnitTime)
{
    StoredSourceVersion2 old;
    old.rolloff.AddKey(Keyframe<float>(0.0f, 1.0f));
    old.rolloff.AddKey(Keyframe<float>(50.0f, 0.0f));
    old.reverbZoneMix.AddKey(Keyframe<float>(0.0f, 1.0f));
    // Deliberately not at the maximum distance: dividing by 50 would move this key to 0.5 and
    // dividing by its own time to 1, so only an untouched curve still reads 25.
    old.reverbZoneMix.AddKey(Keyframe<float>(25.0f, 0.5f));
    const StoredObject stored = StoreObject(old);
    AudioSource* source = Make();
    const StoredReadResult read = ReadTypeChecked(stored.tree, stored.bytes, *source, 0, nullptr, "AudioSource");
    EXPECT_FALSE(read.outOfRange);
    EXPECT_TRUE(source->WasUpgradedFromOldVersion());
    EXPECT_EQ(source->GetMaxDistance(), 50.0f);
    EXPECT_EQ(source->GetCurve(kAudioSourceCurveRolloff).GetKey(1).time, 1.0f);
    // The reverb-zone mix was always over normalised distance.
    EXPECT_EQ(source->GetCurve(kAudioSourceCurveReverbZoneMix).GetKey(1).time, 25.0f);
}

TEST_F(AudioSourceTest, VersionOneRolloffBecomesACustomCurveFallingTowardsOneOverTheDistance)
{
    StoredSourceVersion1 old;
    const StoredObject stored = StoreObject(old);
    AudioSource* source = Make();
    ReadTypeChecked(stored.tree, stored.bytes, *source, 0, nullptr, "AudioSource");
    EXPECT_EQ(source->GetRolloffMode(), kRolloffCustom);
    const AnimationCurveFloat& curve = source->GetCurve(kAudioSourceCurveRolloff);
    ASSERT_GE(curve.GetKeyCount(), 3);
    EXPECT_EQ(curve.GetKey(0).time, 0.0f);
    // One over the distance has no value at 0, so the curve has to start on its plateau of 1.
    EXPECT_EQ(curve.GetKey(0).value, 1.0f);
    EXPECT_FLOAT_EQ(curve.GetKey(curve.GetKeyCount() - 1).time, 1.0f);
    // Time 1 stands for the maximum distance of 500, where one over the distance is 0.002.
    EXPECT_FLOAT_EQ(curve.GetKey(curve.GetKeyCount() - 1).value, 1.0f / 500.0f);
    // Values may repeat, as they do along the plateau, but times must strictly rise.
    for (int index = 1; index < curve.GetKeyCount(); ++index)
    {
        EXPECT_LE(curve.GetKey(index).value, curve.GetKey(index - 1).value) << index;
        EXPECT_GT(curve.GetKey(index).time, curve.GetKey(index - 1).time) << index;
    }
    // A key at d (world) holds 1 / d: 0.1 is past the 1-unit plateau, so it is 1; 25.6 gives 1/25.6.
    bool found = false;
    for (int index = 0; index < curve.GetKeyCount(); ++index)
    {
        // Times are shares of 500, so 25.6 is stored as 0.0512; scaling back rounds, hence the
        // tolerance.
        if (std::fabs(curve.GetKey(index).time * 500.0f - 25.6f) < 1e-3f)
        {
            EXPECT_NEAR(curve.GetKey(index).value, 1.0f / 25.6f, 1e-6f);
            found = true;
        }
    }
    // Without this check the loop would pass even if no key lay at 25.6.
    EXPECT_TRUE(found);
}

// The system's 3D reverbs: what the listener hears from a channel's send against the same
// channel rendered dry and through the SFX reverb unit driven on its own, weighted as Reverb.h
// documents.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Modules/Audio/Kit/Reverb.h"
#include "Modules/Audio/Kit/SfxReverbDSP.h"
#include "Modules/Audio/Kit/Tests/AudioKitTestSystem.h"

namespace
{
// Render calls update this many times at 1024 frames each, so a complete render holds 12 x 1024 x
// 2 = 24576 interleaved floats. The distance test checks that size before it compares samples.
constexpr int kReverbBlocks = 12;

// A record the unit hears plainly: early reflections and a short tail.
FMOD_REVERB_PROPERTIES AudibleReverb()
{
    FMOD_REVERB_PROPERTIES p{};
    p.Environment = -1;
    p.EnvDiffusion = 1.0f;
    p.Room = 0;
    p.RoomHF = -300;
    p.RoomLF = 0;
    p.DecayTime = 0.8f;
    p.DecayHFRatio = 0.7f;
    p.DecayLFRatio = 1.0f;
    p.Reflections = -600;
    p.ReflectionsDelay = 0.005f;
    p.Reverb = -200;
    p.ReverbDelay = 0.01f;
    p.ModulationTime = 0.25f;
    p.HFReference = 5000.0f;
    p.LFReference = 250.0f;
    p.Diffusion = 100.0f;
    p.Density = 80.0f;
    p.Flags = 0x33F;
    return p;
}

// The same record as the unit's parameters, the dry signal off.
void SetUnitToRecord(FMOD::DSP& unit, const FMOD_REVERB_PROPERTIES& p)
{
    // The position in this array is the unit's parameter index, so reordering the entries would
    // send values to the wrong parameters. Index 0 is the dry level, and its -10000 leaves the
    // unit's output holding reverb alone. Environment, EnvDiffusion, ModulationTime and Flags are
    // not passed on.
    const float values[14] = {-10000.0f, static_cast<float>(p.Room), static_cast<float>(p.RoomHF), p.DecayTime,
        p.DecayHFRatio, static_cast<float>(p.Reflections), p.ReflectionsDelay, static_cast<float>(p.Reverb), p.ReverbDelay,
        p.Diffusion, p.Density, p.HFReference, static_cast<float>(p.RoomLF), p.LFReference};
    // A failed ASSERT leaves just this helper. Render carries on with the unit as far as it was
    // set, and the failure is still recorded against the test.
    for (int index = 0; index < 14; ++index)
        ASSERT_EQ(unit.setParameter(index, values[index]), FMOD_OK) << index;
}

// Where one reverb sits and how far it reaches. Its weight at the listener is 1 up to minDistance,
// falls linearly, and is 0 from maxDistance on.
struct ReverbSetting
{
    FMOD_VECTOR position;
    float minDistance;
    float maxDistance;
    bool active;
};

// Renders one fixed scene in three ways: dry, through the reverb unit alone, or with placed
// reverbs. Source, pan and length are the same each time, so the results can be compared sample by
// sample.
class AudioKitReverbTest : public AudioKitTest
{
protected:
    // The sine stream on one channel (room send `room`, or none set) with `reverbs` made and
    // placed; listener at the origin. Interleaved stereo.
    std::vector<float> Render(const char* name, const std::vector<ReverbSetting>& reverbs, const int* room,
        bool wetReference = false)
    {
        const std::string file = ScratchPath(name);
        StartWavSystem(file, 1024);
        // Render returns a value, and gtest's ASSERT macros need a void function. Failures here
        // are therefore EXPECTs with an early empty result, which the callers' size checks turn
        // into a stop.
        if (m_System == nullptr)
            return {};
        std::vector<FMOD::Reverb*> made;
        for (const ReverbSetting& setting : reverbs)
        {
            FMOD::Reverb* reverb = nullptr;
            EXPECT_EQ(m_System->createReverb(&reverb), FMOD_OK);
            if (reverb == nullptr)
                return {};
            const FMOD_REVERB_PROPERTIES properties = AudibleReverb();
            EXPECT_EQ(reverb->setProperties(&properties), FMOD_OK);
            EXPECT_EQ(reverb->set3DAttributes(&setting.position, setting.minDistance, setting.maxDistance), FMOD_OK);
            EXPECT_EQ(reverb->setActive(setting.active), FMOD_OK);
            made.push_back(reverb);
        }
        // For the reference, the unit is added to the system's own chain with its dry level down,
        // so the file holds the reverberated sine and none of the direct sound.
        FMOD::DSP* unit = nullptr;
        if (wetReference)
        {
            EXPECT_EQ(m_System->createDSPByType(FMOD_DSP_TYPE_SFXREVERB, &unit), FMOD_OK);
            if (unit == nullptr)
                return {};
            SetUnitToRecord(*unit, AudibleReverb());
            EXPECT_EQ(m_System->addDSP(unit, nullptr), FMOD_OK);
        }
        AudioKitTestSine sine;
        FMOD_CREATESOUNDEXINFO info = sine.Info(48000);
        FMOD::Sound* sound = nullptr;
        EXPECT_EQ(m_System->createStream("sine", FMOD_OPENUSER, &info, &sound), FMOD_OK);
        FMOD::Channel* channel = nullptr;
        EXPECT_EQ(m_System->playSound(FMOD_CHANNEL_FREE, sound, false, &channel), FMOD_OK);
        // Off centre, left and right carry different levels, so a reverb path that mixed up the
        // two sides would not match the references.
        EXPECT_EQ(channel->setPan(-0.4f), FMOD_OK);
        // With a null room the channel keeps its default send. The first row of the distance test
        // expects that to weigh the same as a send of 0.
        if (room != nullptr)
        {
            FMOD_REVERB_CHANNELPROPERTIES send{};
            send.Room = *room;
            EXPECT_EQ(channel->setReverbProperties(&send), FMOD_OK);
        }
        // The channel and every reverb are set up before the first update, so one setting holds
        // for the whole render.
        for (int block = 0; block < kReverbBlocks; ++block)
            m_System->update();
        for (FMOD::Reverb* reverb : made)
            reverb->release();
        if (unit != nullptr)
            unit->release();
        sound->release();
        // The system is released before the file is read back, so that the output is finished. The
        // pointer is cleared because the next Render starts a system of its own.
        m_System->release();
        m_System = nullptr;
        return ReadAudioKitTestFloats(file, 44);
    }
};

// Treats the output as a sum: what is heard must equal dry + weight x wet at every sample. Two
// reference renders supply dry and wet, and each row supplies a placement, a send and the weight
// that follows from them.
TEST_F(AudioKitReverbTest, TheListenerHearsEachActiveReverbAtItsDistanceWeight)
{
    const std::vector<float> dry = Render("dry.wav", {}, nullptr);
    const std::vector<float> wet = Render("wet.wav", {}, nullptr, true);
    ASSERT_EQ(dry.size(), static_cast<size_t>(kReverbBlocks) * 1024 * 2);
    ASSERT_EQ(wet.size(), dry.size());
    // Guards the reference itself. If wet were silent, every row would pass whatever its weight.
    double wetEnergy = 0.0;
    for (const float sample : wet)
        wetEnergy += static_cast<double>(sample) * sample;
    ASSERT_GT(wetEnergy, 1.0);

    // Sends are in millibels, hundredths of a decibel: 0 is unity, -600 is -6 dB or a gain of
    // about 0.501, and -10000 is expected to add nothing.
    const int full = 0;
    const int quieter = -600;
    const int floor = -10000;
    struct Row
    {
        const char* what;
        std::vector<ReverbSetting> reverbs;
        const int* room;
        double weight;
    };
    // Between the distances the weight is (max - distance) / (max - min): at 7.5 it is (10 - 7.5)
    // / 5 = 0.5, at 8.75 it is 0.25. Weights of several reverbs add without a cap, hence 1.5. When
    // both distances are equal that division has no meaning, so the rows pin a plain step: whole
    // at 2.0, nothing at 2.5.
    const Row rows[] = {
        {"inside the minimum distance", {{{3.0f, 0.0f, 4.0f}, 5.0f, 10.0f, true}}, nullptr, 1.0},
        {"on the minimum distance", {{{0.0f, 0.0f, 5.0f}, 5.0f, 10.0f, true}}, &full, 1.0},
        {"halfway between the distances", {{{0.0f, 7.5f, 0.0f}, 5.0f, 10.0f, true}}, &full, 0.5},
        {"a quarter in", {{{-8.75f, 0.0f, 0.0f}, 5.0f, 10.0f, true}}, &full, 0.25},
        {"on the maximum distance", {{{10.0f, 0.0f, 0.0f}, 5.0f, 10.0f, true}}, &full, 0.0},
        {"inactive", {{{0.0f, 0.0f, 0.0f}, 5.0f, 10.0f, false}}, &full, 0.0},
        {"a quieter send", {{{0.0f, 0.0f, 0.0f}, 5.0f, 10.0f, true}}, &quieter, AudioKitMillibelGain(-600.0)},
        {"no send", {{{0.0f, 0.0f, 0.0f}, 5.0f, 10.0f, true}}, &floor, 0.0},
        {"two reverbs add", {{{0.0f, 0.0f, 0.0f}, 5.0f, 10.0f, true}, {{0.0f, 7.5f, 0.0f}, 5.0f, 10.0f, true}}, &full, 1.5},
        {"equal distances: whole up to them", {{{0.0f, 0.0f, 2.0f}, 2.0f, 2.0f, true}}, &full, 1.0},
        {"equal distances: nothing beyond", {{{0.0f, 0.0f, 2.5f}, 2.0f, 2.0f, true}}, &full, 0.0},
    };
    int index = 0;
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        const std::string name = "zone" + std::to_string(index++) + ".wav";
        const std::vector<float> heard = Render(name.c_str(), row.reverbs, row.room);
        // This must hold before the loop, which indexes dry and wet by heard's length.
        ASSERT_EQ(heard.size(), dry.size());
        for (size_t n = 0; n < heard.size(); ++n)
            ASSERT_NEAR(heard[n], dry[n] + row.weight * wet[n], 2e-6) << n;
    }
}

TEST_F(AudioKitReverbTest, KeepsWhatItIsGivenAndRefusesBadPlacements)
{
    StartWavSystem(ScratchPath("attributes.wav"));
    FMOD::Reverb* reverb = nullptr;
    ASSERT_EQ(m_System->createReverb(&reverb), FMOD_OK);
    ASSERT_EQ(m_System->createReverb(nullptr), FMOD_ERR_INVALID_PARAM);

    // A new reverb is active from the start but has a Room of -10000, so it stays inaudible until
    // it is given properties.
    bool active = false;
    EXPECT_EQ(reverb->getActive(&active), FMOD_OK);
    EXPECT_TRUE(active);
    FMOD_REVERB_PROPERTIES held{};
    EXPECT_EQ(reverb->getProperties(&held), FMOD_OK);
    EXPECT_EQ(held.Room, -10000);

    const FMOD_REVERB_PROPERTIES given = AudibleReverb();
    EXPECT_EQ(reverb->setProperties(&given), FMOD_OK);
    EXPECT_EQ(reverb->getProperties(&held), FMOD_OK);
    // The whole record is compared byte by byte, so no field may be clamped or normalised on the
    // way in.
    EXPECT_EQ(memcmp(&held, &given, sizeof(held)), 0);
    // One NaN field refuses the record as a whole, and the properties set before stay in force, as
    // the DecayTime check below shows.
    FMOD_REVERB_PROPERTIES notANumber = given;
    notANumber.DecayTime = NAN;
    EXPECT_EQ(reverb->setProperties(&notANumber), FMOD_ERR_INVALID_FLOAT);
    EXPECT_EQ(reverb->setProperties(nullptr), FMOD_ERR_INVALID_PARAM);
    EXPECT_EQ(reverb->getProperties(&held), FMOD_OK);
    EXPECT_EQ(held.DecayTime, given.DecayTime);

    const FMOD_VECTOR place = {1.0f, 2.0f, 3.0f};
    ASSERT_EQ(reverb->set3DAttributes(&place, 4.0f, 6.0f), FMOD_OK);
    const FMOD_VECTOR bad = {NAN, 0.0f, 0.0f};
    struct Row
    {
        const FMOD_VECTOR* position;
        float minDistance;
        float maxDistance;
        FMOD_RESULT result;
    };
    // Values that are not finite give INVALID_FLOAT; finite ones out of order or below zero give
    // INVALID_PARAM. The two infinities are equal and so in order, which leaves finiteness as the
    // reason for refusal.
    const Row rows[] = {
        {&bad, 1.0f, 2.0f, FMOD_ERR_INVALID_FLOAT},
        {&place, INFINITY, INFINITY, FMOD_ERR_INVALID_FLOAT},
        {&place, -1.0f, 2.0f, FMOD_ERR_INVALID_PARAM},
        {&place, 3.0f, 2.0f, FMOD_ERR_INVALID_PARAM},
    };
    for (const Row& row : rows)
        EXPECT_EQ(reverb->set3DAttributes(row.position, row.minDistance, row.maxDistance), row.result);
    // After four refusals the last accepted placement, z 3 with distances 4 and 6, must be
    // unchanged.
    FMOD_VECTOR position{};
    float minDistance = 0.0f;
    float maxDistance = 0.0f;
    EXPECT_EQ(reverb->get3DAttributes(&position, &minDistance, &maxDistance), FMOD_OK);
    EXPECT_EQ(position.z, 3.0f);
    EXPECT_EQ(minDistance, 4.0f);
    EXPECT_EQ(maxDistance, 6.0f);
    // A null position keeps the one held.
    EXPECT_EQ(reverb->set3DAttributes(nullptr, 1.0f, 2.0f), FMOD_OK);
    // An output pointer may be null when the caller does not want that value.
    EXPECT_EQ(reverb->get3DAttributes(&position, &minDistance, nullptr), FMOD_OK);
    EXPECT_EQ(position.y, 2.0f);
    EXPECT_EQ(minDistance, 1.0f);
    // Closing frees a reverb still held (the fixture checks the labels).
    m_System->close();
    FMOD::Reverb* closed = nullptr;
    EXPECT_EQ(m_System->createReverb(&closed), FMOD_ERR_UNINITIALIZED);
}
} // namespace

// A channel's whole per-update record in one call: each field is checked as its own setter checks
// it, a refused one keeps the held value and answers its own result while the others are taken,
// a channel that is gone refuses every field, and a priority it takes ranks the voices again.
#include "Modules/Audio/Kit/Tests/AudioKitTestSystem.h"

#include <bit>
#include <cmath>
#include <limits>

#include "Modules/Audio/Kit/Channel.h"

namespace
{
// Applies a whole ChannelUpdate to a playing or stopped channel and checks both the per-field
// results and the values the channel's getters then report. TakenUpdate supplies a record that is
// valid throughout, and each case changes as little of it as it needs, so a difference in the
// outcome comes from that change. FieldIndex links a field's bit in the mask to its slot in the
// results. The last test limits the real voices to one, so that a priority change shows as a swap
// of which channel is virtual.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfinity = std::numeric_limits<float>::infinity();

int FieldIndex(FMOD::ChannelUpdate::Field field)
{
    // Results are ordered by bit position, so a field whose bit is 1 << 3 answers in slot 3. The
    // argument has to be a single bit; for a combination this would give only the lowest one.
    return std::countr_zero(static_cast<uint32_t>(field));
}

// Every field at a value its setter takes.
FMOD::ChannelUpdate TakenUpdate()
{
    FMOD::ChannelUpdate update;
    // The mask names what the update carries; a member whose bit is clear is not applied, whatever
    // it holds.
    update.fields = FMOD::ChannelUpdate::kAttributes | FMOD::ChannelUpdate::kPanLevel | FMOD::ChannelUpdate::kSpread |
        FMOD::ChannelUpdate::kPan | FMOD::ChannelUpdate::kMinMaxDistance | FMOD::ChannelUpdate::kReverbRoom |
        FMOD::ChannelUpdate::kFrequency | FMOD::ChannelUpdate::kVolume | FMOD::ChannelUpdate::kMute |
        FMOD::ChannelUpdate::kPriority;
    update.position = {1.0f, 2.0f, 3.0f};
    update.velocity = {0.5f, 0.0f, -0.5f};
    // This and the other fractions here are exact in binary, so the tests can compare what the
    // getters return with equality.
    update.panLevel = 0.5f;
    update.spread = 90.0f;
    update.pan = -0.25f;
    update.minDistance = 2.0f;
    update.maxDistance = 40.0f;
    update.reverbRoom = -602;
    update.frequency = 24000.0f;
    update.volume = 0.75f;
    update.mute = false;
    update.priority = 64;
    return update;
}

class AudioKitChannelUpdateTest : public AudioKitTest
{
protected:
    // The system always has eight channels, but only realVoices of them can sound at once; playing
    // channels beyond that are virtual.
    void StartWithRealVoices(int realVoices)
    {
        m_File = ScratchPath("update.wav");
        ASSERT_EQ(FMOD::System_Create(&m_System), FMOD_OK);
        ASSERT_EQ(m_System->setOutput(FMOD_OUTPUTTYPE_WAVWRITER_NRT), FMOD_OK);
        // The number of software channels has to be set before init, which fixes it.
        ASSERT_EQ(m_System->setSoftwareChannels(realVoices), FMOD_OK);
        // For this output type the extra driver data is the path of the file to write. The path is
        // kept in a member, so the pointer stays valid after this function returns.
        ASSERT_EQ(m_System->init(8, FMOD_INIT_NORMAL, const_cast<char*>(m_File.c_str())), FMOD_OK);
        FMOD_CREATESOUNDEXINFO info = m_Sine.Info(48000);
        // Created as a 3D sound, so that position, distance, spread and pan level apply to its
        // channels.
        ASSERT_EQ(m_System->createSound("sine", FMOD_OPENUSER | FMOD_CREATESAMPLE | FMOD_3D, &info, &m_Sound), FMOD_OK);
    }

    FMOD::Channel* Play()
    {
        // Stays null if the play fails, as EXPECT does not stop the test; callers check for null
        // before they use the channel.
        FMOD::Channel* channel = nullptr;
        EXPECT_EQ(m_System->playSound(FMOD_CHANNEL_FREE, m_Sound, false, &channel), FMOD_OK);
        return channel;
    }

    std::string m_File;
    AudioKitTestSine m_Sine;
    FMOD::Sound* m_Sound = nullptr;
};
} // namespace

TEST_F(AudioKitChannelUpdateTest, ARefusedFieldKeepsItsValueAndAnswersAloneWhileTheOthersAreTaken)
{
    StartWithRealVoices(8);
    using Field = FMOD::ChannelUpdate::Field;
    struct Row
    {
        const char* name;
        Field field;
        // A plain function pointer, which the table's lambdas convert to because they capture
        // nothing. It changes the valid record just enough for one field to be refused.
        void (*spoil)(FMOD::ChannelUpdate&);
        FMOD_RESULT expected;
    };
    // The expected results follow each setter's own and are not uniform: a NaN pan level answers
    // FMOD_ERR_INVALID_PARAM, but a NaN pan answers FMOD_ERR_INVALID_FLOAT. The maximum of 1 is
    // refused because the valid record's minimum is 2.
    const Row rows[] = {
        {"pan level above 1", Field::kPanLevel, [](FMOD::ChannelUpdate& u) { u.panLevel = 1.5f; }, FMOD_ERR_INVALID_PARAM},
        {"pan level NaN", Field::kPanLevel, [](FMOD::ChannelUpdate& u) { u.panLevel = kNaN; }, FMOD_ERR_INVALID_PARAM},
        {"spread past 360", Field::kSpread, [](FMOD::ChannelUpdate& u) { u.spread = 361.0f; }, FMOD_ERR_INVALID_PARAM},
        {"pan NaN", Field::kPan, [](FMOD::ChannelUpdate& u) { u.pan = kNaN; }, FMOD_ERR_INVALID_FLOAT},
        {"maximum below minimum", Field::kMinMaxDistance, [](FMOD::ChannelUpdate& u) { u.maxDistance = 1.0f; },
            FMOD_ERR_INVALID_PARAM},
        {"negative minimum", Field::kMinMaxDistance, [](FMOD::ChannelUpdate& u) { u.minDistance = -1.0f; },
            FMOD_ERR_INVALID_PARAM},
        {"frequency infinite", Field::kFrequency, [](FMOD::ChannelUpdate& u) { u.frequency = kInfinity; },
            FMOD_ERR_INVALID_FLOAT},
        {"frequency negative", Field::kFrequency, [](FMOD::ChannelUpdate& u) { u.frequency = -1.0f; },
            FMOD_ERR_INVALID_PARAM},
        {"volume NaN", Field::kVolume, [](FMOD::ChannelUpdate& u) { u.volume = kNaN; }, FMOD_ERR_INVALID_FLOAT},
        {"priority past 256", Field::kPriority, [](FMOD::ChannelUpdate& u) { u.priority = 300; },
            FMOD_ERR_INVALID_PARAM},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        FMOD::Channel* channel = Play();
        ASSERT_NE(channel, nullptr);
        // Read before the update, since these are the values a refused field has to keep.
        float heldPanLevel = 0.0f, heldSpread = 0.0f, heldPan = 0.0f, heldMin = 0.0f, heldMax = 0.0f, heldFrequency = 0.0f,
              heldVolume = 0.0f;
        int heldPriority = 0;
        channel->get3DPanLevel(&heldPanLevel);
        channel->get3DSpread(&heldSpread);
        channel->getPan(&heldPan);
        channel->get3DMinMaxDistance(&heldMin, &heldMax);
        channel->getFrequency(&heldFrequency);
        channel->getVolume(&heldVolume);
        channel->getPriority(&heldPriority);

        FMOD::ChannelUpdate update = TakenUpdate();
        row.spoil(update);
        FMOD::ChannelUpdateResults results;
        // With one field refused, the call as a whole returns that field's result and not a
        // general error.
        EXPECT_EQ(channel->ApplyUpdate(update, results), row.expected);
        for (int index = 0; index < FMOD::ChannelUpdate::kFieldCount; ++index)
        {
            // Only the spoiled field's slot holds an error. The fields after it are still taken,
            // so a refusal does not end the update early.
            EXPECT_EQ(results.result[index], index == FieldIndex(row.field) ? row.expected : FMOD_OK) << "field " << index;
        }
        const FMOD::ChannelUpdate taken = TakenUpdate();
        FMOD_VECTOR position{}, velocity{};
        channel->get3DAttributes(&position, &velocity);
        EXPECT_EQ(position.z, taken.position.z);
        EXPECT_EQ(velocity.x, taken.velocity.x);
        float value = 0.0f, other = 0.0f;
        int priority = 0;
        channel->get3DPanLevel(&value);
        EXPECT_EQ(value, row.field == Field::kPanLevel ? heldPanLevel : taken.panLevel);
        channel->get3DSpread(&value);
        EXPECT_EQ(value, row.field == Field::kSpread ? heldSpread : taken.spread);
        channel->getPan(&value);
        EXPECT_EQ(value, row.field == Field::kPan ? heldPan : taken.pan);
        channel->get3DMinMaxDistance(&value, &other);
        // The two distances are one field, so both keep their old values even when just one of
        // them was bad.
        EXPECT_EQ(value, row.field == Field::kMinMaxDistance ? heldMin : taken.minDistance);
        EXPECT_EQ(other, row.field == Field::kMinMaxDistance ? heldMax : taken.maxDistance);
        channel->getFrequency(&value);
        EXPECT_EQ(value, row.field == Field::kFrequency ? heldFrequency : taken.frequency);
        channel->getVolume(&value);
        EXPECT_EQ(value, row.field == Field::kVolume ? heldVolume : taken.volume);
        channel->getPriority(&priority);
        EXPECT_EQ(priority, row.field == Field::kPriority ? heldPriority : taken.priority);
        FMOD_REVERB_CHANNELPROPERTIES reverb{};
        channel->getReverbProperties(&reverb);
        // No row spoils the reverb level, so the new value has to arrive in every case, as do
        // position and velocity above.
        EXPECT_EQ(reverb.Room, taken.reverbRoom);
        // Gives the channel back. There are ten rows but only eight channels, so leaving them all
        // playing would use up the free ones.
        channel->stop();
    }
}

TEST_F(AudioKitChannelUpdateTest, AStoppedChannelRefusesEveryFieldItIsHanded)
{
    StartWithRealVoices(8);
    FMOD::Channel* channel = Play();
    ASSERT_NE(channel, nullptr);
    ASSERT_EQ(channel->stop(), FMOD_OK);
    FMOD::ChannelUpdate update = TakenUpdate();
    // One field is left out of the mask, to tell a field that was refused from one that was never
    // asked for.
    update.fields &= ~FMOD::ChannelUpdate::kMute;
    FMOD::ChannelUpdateResults results;
    EXPECT_EQ(channel->ApplyUpdate(update, results), FMOD_ERR_INVALID_HANDLE);
    for (int index = 0; index < FMOD::ChannelUpdate::kFieldCount; ++index)
    {
        // The field left out reports FMOD_OK even though the channel is gone, so that result alone
        // does not mean a value was applied.
        EXPECT_EQ(results.result[index], index == FieldIndex(FMOD::ChannelUpdate::kMute) ? FMOD_OK : FMOD_ERR_INVALID_HANDLE)
            << "field " << index;
    }
}

TEST_F(AudioKitChannelUpdateTest, APriorityTakenThroughTheUpdateRanksTheVoicesAgain)
{
    // One real voice: the earlier of two equal priorities sounds, until the later one is made
    // more important.
    StartWithRealVoices(1);
    FMOD::Channel* first = Play();
    FMOD::Channel* second = Play();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // Both start at the opposite of what is expected, so a call that failed to write its answer
    // would not pass unnoticed.
    bool firstVirtual = true, secondVirtual = false;
    first->isVirtual(&firstVirtual);
    second->isVirtual(&secondVirtual);
    // No update has run yet, so the ranking is already settled when playSound returns.
    EXPECT_FALSE(firstVirtual);
    EXPECT_TRUE(secondVirtual);
    FMOD::ChannelUpdate update;
    update.fields = FMOD::ChannelUpdate::kPriority;
    // Lower numbers matter more, so 10 puts the second channel ahead of the first, which still has
    // its starting priority.
    update.priority = 10;
    FMOD::ChannelUpdateResults results;
    ASSERT_EQ(second->ApplyUpdate(update, results), FMOD_OK);
    first->isVirtual(&firstVirtual);
    second->isVirtual(&secondVirtual);
    // The voices were ranked again within ApplyUpdate itself, as nothing else runs between the
    // call and these checks.
    EXPECT_TRUE(firstVirtual);
    EXPECT_FALSE(secondVirtual);
    // And back on equal terms, the earlier start sounds again.
    update.priority = 128;
    // The mask still holds priority alone. With the two equal again, start order decides, and the
    // earlier channel takes the voice back although the other one was sounding.
    ASSERT_EQ(second->ApplyUpdate(update, results), FMOD_OK);
    first->isVirtual(&firstVirtual);
    second->isVirtual(&secondVirtual);
    EXPECT_FALSE(firstVirtual);
    EXPECT_TRUE(secondVirtual);
}

/*
 * Runs the output channel table against a scripted device, from registration through amplitude
 * changes to the sample buffers the device receives. The device description is scripted before
 * each RegisterDevice, while the capacity is set just before an Update. Every Update can append to
 * the fixture's list of sent buffers, so the tests clear that list before the step they want to
 * measure.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/XR/Tracking/Tests/VRTrackingTestSupport.h"
#include "Runtime/XR/Tracking/VROutputChannels.h"

namespace
{
// The table keeps a pointer to the device's callback block, so m_Device is declared first: it is
// built before m_Channels and destroyed after it.
class VROutputChannelsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Device.description.channelCount = 2;
        m_Device.description.queueLimit = 10;
        m_Device.description.hasOutputs = true;
        // A channel asks for 4 samples and has none queued, which leaves the whole limit of 10
        // free.
        m_Device.capacity = {4, 0};
    }

    ScriptedTrackingDevice m_Device;
    VROutputChannels m_Channels{&m_Device.block};
};
constexpr uint64_t kVRTestDevice = 77;
} // namespace

TEST_F(VROutputChannelsTest, RegistrationNeedsADeviceWithOutputs)
{
    // Every function pointer in this block is null, so registration has to fail without calling
    // the device.
    VRDeviceCallbacks silent = {};
    VROutputChannels without(&silent);
    EXPECT_FALSE(without.RegisterDevice(kVRTestDevice));

    // The scripted device still fills in a usable description here, so the false answer alone must
    // cause the refusal.
    m_Device.describeAnswer = false;
    EXPECT_FALSE(m_Channels.RegisterDevice(kVRTestDevice));
    m_Device.describeAnswer = true;
    m_Device.description.hasOutputs = false;
    EXPECT_FALSE(m_Channels.RegisterDevice(kVRTestDevice));
    QueltVROutputChannelDescription description;
    // Neither refused attempt may leave an entry behind.
    EXPECT_FALSE(m_Channels.GetDescription(kVRTestDevice, description));

    m_Device.description.hasOutputs = true;
    m_Device.description.deviceData[0] = 0xAB;
    ASSERT_TRUE(m_Channels.RegisterDevice(kVRTestDevice));
    ASSERT_TRUE(m_Channels.GetDescription(kVRTestDevice, description));
    EXPECT_EQ(description.deviceData[0], 0xAB) << "the device's own bytes are kept";
    // Two channels give the valid indices 0 and 1; index 2 is already past the end.
    ASSERT_NE(m_Channels.GetChannel(kVRTestDevice, 1), nullptr);
    EXPECT_EQ(m_Channels.GetChannel(kVRTestDevice, 2), nullptr);

    // A device's channel count is held to the table; registering again starts afresh.
    m_Device.description.channelCount = 1 << 30;
    ASSERT_TRUE(m_Channels.RegisterDevice(kVRTestDevice));
    EXPECT_NE(m_Channels.GetChannel(kVRTestDevice, VROutputChannels::kMaxChannels - 1), nullptr);
    EXPECT_EQ(m_Channels.GetChannel(kVRTestDevice, VROutputChannels::kMaxChannels), nullptr);
    // A negative count still registers the device, but with no channels, so even index 0 gives
    // null.
    m_Device.description.channelCount = -5;
    ASSERT_TRUE(m_Channels.RegisterDevice(kVRTestDevice));
    EXPECT_EQ(m_Channels.GetChannel(kVRTestDevice, 0), nullptr);
}

TEST_F(VROutputChannelsTest, AmplitudesAreClampedAndOnlyKnownChannelsTakeThem)
{
    ASSERT_TRUE(m_Channels.RegisterDevice(kVRTestDevice));
    struct Case
    {
        int32_t channel;
        float amplitude;
        float stored0;
        float stored1;
    };
    // The rows build on each other: 0.5 stored by the third row must still be there after the two
    // rows that name a channel out of range.
    const std::vector<Case> cases = {
        {0, 1.7f, 1.0f, 0.0f},
        {0, -0.3f, 0.0f, 0.0f},
        {1, 0.5f, 0.0f, 0.5f},
        {2, 0.9f, 0.0f, 0.5f},  // the channel count itself is ignored
        {-1, 0.9f, 0.0f, 0.5f},
    };
    for (const Case& test : cases)
    {
        m_Channels.SetAmplitude(kVRTestDevice, test.channel, test.amplitude);
        EXPECT_FLOAT_EQ(m_Channels.GetChannel(kVRTestDevice, 0)->amplitude, test.stored0) << test.amplitude;
        EXPECT_FLOAT_EQ(m_Channels.GetChannel(kVRTestDevice, 1)->amplitude, test.stored1) << test.amplitude;
    }
    m_Channels.SetAmplitude(kVRTestDevice + 1, 0, 1.0f); // unknown device: nothing
}

TEST_F(VROutputChannelsTest, PlayingChannelsSendTheirSamplesAndStoppingSendsZerosOnce)
{
    ASSERT_TRUE(m_Channels.RegisterDevice(kVRTestDevice));
    // Silence that never played sends nothing.
    m_Channels.SetAmplitude(kVRTestDevice, 0, 0.00005f);
    m_Channels.Update();
    // 0.00005 is above zero yet counts as silence, so the idle channel does not start playing.
    EXPECT_TRUE(m_Device.sent.empty());

    m_Channels.SetAmplitude(kVRTestDevice, 1, 0.5f);
    m_Device.capacity = {4, 8}; // room for 2 more below the queue limit of 10
    m_Channels.Update();
    // Channel 0 is silent and idle, so only channel 1 sends. It wants 4 samples, but 10 - 8 leaves
    // room for 2, each holding the amplitude.
    ASSERT_EQ(m_Device.sent.size(), 1u);
    EXPECT_EQ(m_Device.sent[0].deviceID, kVRTestDevice);
    EXPECT_EQ(m_Device.sent[0].channel, 1);
    EXPECT_EQ(m_Device.sent[0].samples, (std::vector<float>{0.5f, 0.5f}));
    EXPECT_EQ(m_Channels.GetChannel(kVRTestDevice, 1)->state, VROutputChannels::kPlaying);

    // A stopped device sends one buffer of zeros per channel, then its channels are idle.
    m_Device.sent.clear();
    m_Device.capacity = {3, 0};
    m_Channels.StopAll();
    m_Channels.Update();
    // Channel 0 never played, yet it gets its zeros too: stopping covers every channel of the
    // device, not just the playing ones.
    ASSERT_EQ(m_Device.sent.size(), 2u);
    for (const auto& sent : m_Device.sent)
        EXPECT_EQ(sent.samples, (std::vector<float>{0.0f, 0.0f, 0.0f}));
    EXPECT_EQ(m_Channels.GetChannel(kVRTestDevice, 0)->state, VROutputChannels::kIdle);
    EXPECT_EQ(m_Channels.GetChannel(kVRTestDevice, 1)->state, VROutputChannels::kIdle);
    m_Device.sent.clear();
    // Were the 0.5 of channel 1 still in force after the stop, this update would start it again.
    m_Channels.Update();
    EXPECT_TRUE(m_Device.sent.empty());

    // A playing channel set silent sends zeros once and goes idle.
    m_Channels.SetAmplitude(kVRTestDevice, 0, 0.25f);
    m_Channels.Update();
    // Drops the 0.25 samples, so that what follows holds the closing zeros alone.
    m_Device.sent.clear();
    m_Channels.SetAmplitude(kVRTestDevice, 0, 0.0f);
    m_Channels.Update();
    ASSERT_EQ(m_Device.sent.size(), 1u);
    EXPECT_EQ(m_Device.sent[0].samples, (std::vector<float>{0.0f, 0.0f, 0.0f}));
    EXPECT_EQ(m_Channels.GetChannel(kVRTestDevice, 0)->state, VROutputChannels::kIdle);
}

TEST_F(VROutputChannelsTest, TheDevicesCountsAreHeldToOneFramesWorth)
{
    struct Case
    {
        const char* name;
        int32_t queueLimit;
        QueltVROutputChannelCapacity capacity;
        size_t expected;
    };
    // The last two rows have limits that overflow 32-bit arithmetic. 0x7fffffff - (-0x7fffffff)
    // would wrap to -2 and send nothing, and -0x7fffffff - 0x7fffffff would wrap to 2 and let two
    // samples through.
    const std::vector<Case> cases = {
        {"a full queue", 10, {4, 12}, 0},
        {"a negative sample count", 10, {-4, 0}, 0},
        {"a huge request", 0x7fffffff, {0x7fffffff, -0x7fffffff}, VROutputChannels::kMaxSamplesPerUpdate},
        {"queued beyond any limit", -0x7fffffff, {0x7fffffff, 0x7fffffff}, 0},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        m_Device.description.queueLimit = test.queueLimit;
        m_Device.description.channelCount = 1;
        // Registering again takes over the row's queue limit and resets the channel, so the
        // amplitude has to be set after it.
        ASSERT_TRUE(m_Channels.RegisterDevice(kVRTestDevice));
        m_Channels.SetAmplitude(kVRTestDevice, 0, 1.0f);
        m_Device.capacity = test.capacity;
        m_Device.sent.clear();
        m_Channels.Update();
        // No call at all and a call with an empty buffer both count as 0 samples.
        const size_t sent = m_Device.sent.empty() ? 0 : m_Device.sent[0].samples.size();
        EXPECT_EQ(sent, test.expected);
    }
}

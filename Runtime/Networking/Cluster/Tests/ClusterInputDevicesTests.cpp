// The device records behind cluster input: the change handlers' bounds, the client store's keys,
// shared records and neutral reads, the registry by name, and the address limit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/ConsoleCapture.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Networking/Cluster/ClusterDeviceSource.h"
#include "Runtime/Networking/Cluster/ClusterInputDeviceRegistry.h"

namespace
{
// Channel i holds base + i, so an expected value can be worked out from the call: Analog(40,
// 100.0) carries 100 to 139, and channel 31 is 131. Count and channel list agree here; a test that
// wants them to differ changes channelCount afterwards.
ClusterAnalogReport Analog(int32_t count, double base)
{
    ClusterAnalogReport report;
    report.channelCount = count;
    for (int32_t i = 0; i < count; ++i)
        report.channels.push_back(base + i);
    return report;
}

// The three coordinates differ by one, so a mixed-up axis shows: Tracker(1, 10.0) gives x 10, y 11
// and z 12.
ClusterTrackerReport Tracker(int32_t sensor, double x)
{
    ClusterTrackerReport report;
    report.sensor = sensor;
    report.position[0] = x;
    report.position[1] = x + 1;
    report.position[2] = x + 2;
    report.rotation[0] = 0.5;
    report.rotation[1] = 0.5;
    report.rotation[2] = 0.5;
    report.rotation[3] = 2.0; // not normalised: stored as sent
    return report;
}

// The registry and the device source are shared by the whole process, so each test has to leave
// both empty for the next. The live bytes of the cluster input label, compared before and after,
// show whether a record outlived its registry.
class ClusterInputDeviceRegistryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Read before the test's first use of the registry, so that whatever the registry
        // allocates counts against this figure.
        m_LabelBytes = GetMemoryLabelLiveBytes(kMemClusterInput);
    }
    void TearDown() override
    {
        // Both are emptied before the bytes are compared; records still held at that point would
        // count as left over.
        ClusterInputDeviceRegistry::Destroy();
        ClusterDeviceSource::Reset();
        EXPECT_EQ(GetMemoryLabelLiveBytes(kMemClusterInput), m_LabelBytes);
    }
    ClusterInputDeviceRegistry& Registry() { return ClusterInputDeviceRegistry::Get(); }
    static core::string S(const char* text) { return core::string(text); }

    int64_t m_LabelBytes = 0;
};
} // namespace

TEST_F(ClusterInputDeviceRegistryTest, AnalogReportsFillAtMost32ChannelsAndLeaveTheRest)
{
    // The first read makes the client for this key, and with nothing reported yet it answers the
    // neutral 0.
    EXPECT_EQ(Registry().GetAxis(S("axisWand"), S("Wand"), S("host"), 0), 0.0f);
    // Forty channels are sent and 32 are kept, so the last one stored is index 31 with 100 + 31 =
    // 131.
    ClusterDeviceSource::FeedAnalog("Wand@host", Analog(40, 100.0));
    Registry().Update();
    EXPECT_EQ(Registry().GetAxis(S("axisWand"), S("Wand"), S("host"), 0), 100.0f);
    EXPECT_EQ(Registry().GetAxis(S("axisWand"), S("Wand"), S("host"), 31), 131.0f);
    // A shorter report overwrites its own channels alone: 7, 8 and 9 go to channels 0 to 2, while
    // channel 3 keeps the 103 of the report before.
    ClusterDeviceSource::FeedAnalog("Wand@host", Analog(3, 7.0));
    Registry().Update();
    EXPECT_EQ(Registry().GetAxis(S("axisWand"), S("Wand"), S("host"), 2), 9.0f);
    EXPECT_EQ(Registry().GetAxis(S("axisWand"), S("Wand"), S("host"), 3), 103.0f);
    // Reads outside the 32 channels touch nothing and give the neutral value.
    EXPECT_EQ(Registry().GetAxis(S("axisWand"), S("Wand"), S("host"), 32), 0.0f);
    EXPECT_EQ(Registry().GetAxis(S("axisWand"), S("Wand"), S("host"), -1), 0.0f);
    // A count that claims more channels than the report carries reads only those carried.
    ClusterAnalogReport lying = Analog(2, 50.0);
    // The report holds two values, 50 and 51, yet claims 30. Channel 1 becomes 51 and channel 2
    // must still read 9, which shows that the copy stops at the values present.
    lying.channelCount = 30;
    ClusterDeviceSource::FeedAnalog("Wand@host", lying);
    Registry().Update();
    EXPECT_EQ(Registry().GetAxis(S("axisWand"), S("Wand"), S("host"), 1), 51.0f);
    EXPECT_EQ(Registry().GetAxis(S("axisWand"), S("Wand"), S("host"), 2), 9.0f);
}

TEST_F(ClusterInputDeviceRegistryTest, ButtonAndTrackerReportsStayWithinTheirSlots)
{
    EXPECT_FALSE(Registry().GetButton(S("buttonPad"), S("Pad"), S("host"), 5));
    struct Case
    {
        int32_t button;
        int32_t state;
    };
    // State 2 checks that a nonzero state other than 1 also counts as pressed. Button 31 is the
    // last slot, and 32 and -1 lie just outside on either side.
    for (const Case& c : {Case{5, 2}, Case{31, 1}, Case{32, 1}, Case{-1, 1}})
        ClusterDeviceSource::FeedButton("Pad@host", {0.0, c.button, c.state});
    Registry().Update();
    EXPECT_TRUE(Registry().GetButton(S("buttonPad"), S("Pad"), S("host"), 5));
    EXPECT_TRUE(Registry().GetButton(S("buttonPad"), S("Pad"), S("host"), 31));
    EXPECT_FALSE(Registry().GetButton(S("buttonPad"), S("Pad"), S("host"), 4));
    // State 0 releases the button again.
    ClusterDeviceSource::FeedButton("Pad@host", {0.0, 5, 0});
    Registry().Update();
    EXPECT_FALSE(Registry().GetButton(S("buttonPad"), S("Pad"), S("host"), 5));

    Registry().GetTrackerPosition(S("trackerHead"), S("Head"), S("host"), 0);
    // Sensor 31 fills the last pose; 32 and -3 have none and must not spill into a neighbour,
    // which the read of sensor 0 checks.
    for (int32_t sensor : {1, 31, 32, -3})
        ClusterDeviceSource::FeedTracker("Head@host", Tracker(sensor, sensor * 10.0));
    Registry().Update();
    EXPECT_EQ(Registry().GetTrackerPosition(S("trackerHead"), S("Head"), S("host"), 0).x, 0.0f);
    // Sensor 1 was fed with x = 10, so its z is 12.
    EXPECT_EQ(Registry().GetTrackerPosition(S("trackerHead"), S("Head"), S("host"), 1).z, 12.0f);
    EXPECT_EQ(Registry().GetTrackerPosition(S("trackerHead"), S("Head"), S("host"), 31).x, 310.0f);
    const Quaternionf rotation = Registry().GetTrackerRotation(S("trackerHead"), S("Head"), S("host"), 31);
    EXPECT_EQ(rotation.x, 0.5f);
    EXPECT_EQ(rotation.w, 2.0f);
    // A sensor that has not reported gives the identity rotation, with w 1 and not 0.
    EXPECT_EQ(Registry().GetTrackerRotation(S("trackerHead"), S("Head"), S("host"), 0).w, 1.0f);
}

TEST_F(ClusterInputDeviceRegistryTest, OneClientPerKindAndDeviceKeepsTheServerThatMadeIt)
{
    // The record is found by its key, here the kind followed by the device name. The server is no
    // part of the key, so the second read gets the client made for serverA and opens nothing on
    // serverB.
    Registry().GetAxis(S("axisWand"), S("Wand"), S("serverA"), 0);
    Registry().GetAxis(S("axisWand"), S("Wand"), S("serverB"), 0);
    EXPECT_EQ(Registry().GetRecordCount(), 1u);
    EXPECT_EQ(ClusterDeviceSource::CountRemotes("Wand@serverA"), 1);
    EXPECT_EQ(ClusterDeviceSource::CountRemotes("Wand@serverB"), 0);
    // Another kind has another key, so the same device gets a second record and a second remote at
    // the same address.
    Registry().GetButton(S("buttonWand"), S("Wand"), S("serverA"), 0);
    EXPECT_EQ(Registry().GetRecordCount(), 2u);
    EXPECT_EQ(ClusterDeviceSource::CountRemotes("Wand@serverA"), 2);
    // A key already held by a client of another kind reads nothing from it.
    EXPECT_EQ(Registry().GetTrackerPosition(S("axisWand"), S("Wand"), S("serverA"), 0).x, 0.0f);
    EXPECT_EQ(Registry().GetRecordCount(), 2u);
}

TEST_F(ClusterInputDeviceRegistryTest, AnEmptyServerMakesNothingAndAnUnknownKeyIsNotConnected)
{
    // Without a server there is no address to open: the read gives its neutral value and leaves no
    // record behind, for a tracker as for an axis.
    EXPECT_EQ(Registry().GetAxis(S("axisWand"), S("Wand"), S(""), 0), 0.0f);
    EXPECT_EQ(Registry().GetTrackerRotation(S("trackerWand"), S("Wand"), S(""), 0).w, 1.0f);
    EXPECT_EQ(Registry().GetRecordCount(), 0u);
    EXPECT_FALSE(Registry().IsConnected(S("axisWand")));

    // Having a record is not the same as being connected: the answer follows the state of the
    // server, and changes here without an Update in between.
    Registry().GetAxis(S("axisWand"), S("Wand"), S("host"), 0);
    EXPECT_FALSE(Registry().IsConnected(S("axisWand")));
    ClusterDeviceSource::SetConnected("host", true);
    EXPECT_TRUE(Registry().IsConnected(S("axisWand")));
    ClusterDeviceSource::SetConnected("host", false);
    EXPECT_FALSE(Registry().IsConnected(S("axisWand")));
    EXPECT_EQ(Registry().GetRecordCount(), 1u);
}

TEST_F(ClusterInputDeviceRegistryTest, ATooLongDeviceAddressIsRefusedWithItsMessage)
{
    // The address is device, "@" and server, so with server "h" it comes to two bytes more than
    // the device name, which here already has the limit's length.
    const std::string device(kClusterDeviceAddressMaxLength, 'D');
    ConsoleCapture console;
    EXPECT_EQ(Registry().GetAxis(S("axisLong"), core::string(device.c_str()), S("h"), 0), 0.0f);
    EXPECT_EQ(Registry().GetRecordCount(), 0u);
    EXPECT_NE(console.Text().find("Cluster Input : Device name " + device + "@h is too long.\n"), std::string::npos);
    // One byte shorter fits.
    const std::string fits(kClusterDeviceAddressMaxLength - 2, 'D');
    Registry().GetAxis(S("axisFits"), core::string(fits.c_str()), S("h"), 0);
    EXPECT_EQ(Registry().GetRecordCount(), 1u);
    // Creating a record by input name passes the same limit and answers null.
    EXPECT_EQ(ClusterInputDeviceRegistry::Get().CreateTracker(S("Long"), core::string(device.c_str()), S("h")), nullptr);
}

TEST_F(ClusterInputDeviceRegistryTest, TheRegistryKeepsOneRecordPerInputNameInByteOrder)
{
    ClusterInputDeviceRegistry& registry = ClusterInputDeviceRegistry::Get();
    TrackerClient* head = registry.CreateTracker(S("head"), S("Head"), S("host"));
    ASSERT_NE(head, nullptr);
    // The name alone decides: the existing record comes back although another device is asked for.
    EXPECT_EQ(registry.CreateTracker(S("head"), S("Other"), S("host")), head);
    // A name held by a tracker can't also name an analog record, so the answer is null and not a
    // record of the wrong kind.
    EXPECT_EQ(registry.CreateAnalog(S("head"), S("Head"), S("host")), nullptr);
    ASSERT_NE(registry.CreateAnalog(S("Zed"), S("Wand"), S("host")), nullptr);
    ASSERT_NE(registry.CreateButton(S("head2"), S("Pad"), S("host")), nullptr);
    ASSERT_NE(registry.CreateButton(S("\xc3\xa9t"), S("Pad"), S("host")), nullptr);
    std::vector<std::string> names;
    registry.ForEachName([&](const core::string& name) { names.push_back(name.c_str()); });
    // Bytes compare as unsigned: "Z" (0x5A) comes before "h" (0x68), "head" before the longer
    // "head2", and 0xC3 last. Signed bytes would put that name first.
    EXPECT_EQ(names, (std::vector<std::string>{"Zed", "head", "head2", "\xc3\xa9t"}));

    ClusterDeviceSource::FeedTracker("Head@host", Tracker(31, 4.0));
    ClusterDeviceSource::FeedTracker("Head@host", Tracker(32, 9.0));
    ClusterDeviceSource::FeedAnalog("Wand@host", Analog(40, 1.0));
    ClusterDeviceSource::FeedButton("Pad@host", {0.0, 3, 5});
    // Feeding a report changes no record by itself; the values arrive with Update.
    EXPECT_EQ(head->poses[31].position[0], 0.0f);
    registry.Update();
    EXPECT_EQ(head->poses[31].position[0], 4.0f);
    // The channels start at 1, so channel 31 holds 1 + 31 = 32.
    EXPECT_EQ(registry.FindAnalog(S("Zed"))->channels[31], 32.0f);
    // State 5 was fed, but a pressed button is stored as 1.
    EXPECT_EQ(registry.FindButton(S("head2"))->states[3], 1);
    EXPECT_EQ(registry.FindButton(S("head")), nullptr);
}

// The cluster input manager: adding and editing inputs with their messages, lookups, reads from
// the device clients by kind, the frame block's layout and refusals, and the stored form.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Core/Logging/Tests/ConsoleCapture.h"
#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Networking/Cluster/ClusterDeviceSource.h"
#include "Runtime/Networking/Cluster/ClusterInputDeviceRegistry.h"
#include "Runtime/Networking/Cluster/ClusterInputManager.h"
#include "Runtime/Networking/Cluster/ClusterInputModule.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Serialization/Binary/BinaryStreamReadTransfer.h"
#include "Runtime/Serialization/Binary/BinaryStreamWriteTransfer.h"
#include "Runtime/Serialization/CacheIO/BlockCacheReader.h"
#include "Runtime/Serialization/CacheIO/BlockCacheWriter.h"
#include "Runtime/Serialization/CacheIO/MemoryCacheReader.h"
#include "Runtime/Serialization/CacheIO/MemoryCacheWriter.h"

namespace
{
core::string S(const char* text)
{
    return core::string(text);
}

// Managers are made through the object system, and each one is noted in m_Made, so a test may make
// a second manager to play the receiving node without destroying it itself.
class ClusterInputManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Classes and the global table's types are set up before the first manager is created from
        // its type record.
        EnsureAllClassesRegistered();
        FillGlobalManagerTableTypes();
        m_Manager = NewManager();
    }
    void TearDown() override
    {
        for (ClusterInputManager* manager : m_Made)
            DestroyObjectInstance(manager);
        // Device clients live in the registry and not in the managers, so they have to be cleared
        // separately or the next test would find them under the same keys.
        ClusterInputDeviceRegistry::Destroy();
        ClusterDeviceSource::Reset();
    }
    ClusterInputManager* NewManager()
    {
        auto* manager = static_cast<ClusterInputManager*>(CreateObjectOfType(ClusterInputManager::GetClassTypeRecord()));
        m_Made.push_back(manager);
        return manager;
    }
    // Puts an input straight into the project's list, as if it had been loaded, without AddInput's
    // checks; duplicates are therefore possible. The reference points into that list and a later
    // Stored may move the entries, so set values at once or keep a reference to the last entry
    // alone.
    ClusterInput& Stored(const char* name, const char* device, int32_t kind, int32_t index = 0)
    {
        ClusterInput& input = m_Manager->GetInputs().emplace_back();
        input.m_Name = S(name);
        input.m_DeviceName = S(device);
        input.m_ServerUrl = S("host");
        input.m_Type = kind;
        input.m_Index = index;
        return input;
    }
    // Returns the exact bytes WriteFrameData produces, so that tests can check offsets and cut the
    // block short.
    static std::vector<uint8_t> FrameBytes(const ClusterInputManager& manager)
    {
        dynamic_array<uint8_t> bytes;
        MemoryCacheWriter target(bytes);
        BlockCacheWriter writer;
        writer.Init(target);
        manager.WriteFrameData(writer);
        // The writing has to be ended before the bytes are copied out.
        writer.Finish();
        return std::vector<uint8_t>(bytes.begin(), bytes.end());
    }
    // Feeds a stored block to the manager and hands back its answer: false means that the block
    // was refused.
    static bool ReadFrame(ClusterInputManager& manager, const std::vector<uint8_t>& stored)
    {
        dynamic_array<uint8_t> bytes;
        bytes.resize_uninitialized(stored.size());
        // An empty vector may have a null data pointer, which memcpy must not be given even for
        // zero bytes.
        if (!stored.empty())
            std::memcpy(bytes.data(), stored.data(), stored.size());
        MemoryCacheReader source(bytes);
        BlockCacheReader reader;
        reader.Init(source, 0, bytes.size());
        // The answer is kept so that the reader is ended after a refusal too.
        const bool read = manager.ReadFrameData(reader);
        reader.End();
        return read;
    }

    ClusterInputManager* m_Manager = nullptr;
    std::vector<ClusterInputManager*> m_Made;
};
} // namespace

TEST_F(ClusterInputManagerTest, AddAndEditRefuseWithTheirMessagesAndChangeNothing)
{
    // This input stands in the project's list, which AddInput and EditInput must both leave alone.
    Stored("Head", "Head", kClusterInputTracker);
    struct Case
    {
        bool add;
        const char* name;
        bool answer;
        const char* message;
    };
    // The rows run in order on one manager and build on each other: the second adds Wand, the
    // third is refused because of it, and the last edits it. A null message means that nothing
    // about cluster input may be printed.
    const Case cases[] = {
        {true, "Head", false,
            "Cluster Input : Cannot add input Head. It existed in serialized Cluster Input. Check Project Settings > Cluster Input.\n"},
        {true, "Wand", true, nullptr},
        {true, "Wand", false, "Cluster Input : Cannot add input Wand. It was added before. Use EditInput if you like to edit added input.\n"},
        {false, "Head", false,
            "Cluster Input : Cannot Edit input Head. It existed in serialized Cluster Input. Edit at Project Settings > Cluster Input.\n"},
        {false, "Nobody", false, "Cluster Input : Cannot find input Nobody. Use AddInput if you like to add a new input entry.\n"},
        {false, "Wand", true, nullptr},
    };
    for (const Case& c : cases)
    {
        // A new capture for each row, so that the message of an earlier row can't satisfy a later
        // one.
        ConsoleCapture console;
        const bool answer = c.add ? m_Manager->AddInput(S(c.name), S("Wand"), S("host"), 2, kClusterInputAxis)
                                  : m_Manager->EditInput(S(c.name), S("Wand2"), S("other"), 4, kClusterInputTracker);
        EXPECT_EQ(answer, c.answer) << c.name;
        if (c.message != nullptr)
            EXPECT_NE(console.Text().find(c.message), std::string::npos) << console.Text();
        else
            EXPECT_EQ(console.Text().find("Cluster Input"), std::string::npos) << console.Text();
    }
    // Neither the refused add nor the refused edit touched Head: there is still one project input,
    // and its kind is still the one it was stored with.
    ASSERT_EQ(m_Manager->GetInputs().size(), 1u);
    EXPECT_EQ(m_Manager->GetInputs()[0].m_Type, kClusterInputTracker);
    ASSERT_EQ(m_Manager->GetAddedInputs().size(), 1u);
    // The edit replaces all four settings: Wand becomes Wand2, host becomes other, index 2 becomes
    // 4, and the axis becomes a tracker.
    const ClusterInput& wand = m_Manager->GetAddedInputs()[0];
    EXPECT_STREQ(wand.m_DeviceName.c_str(), "Wand2");
    EXPECT_STREQ(wand.m_ServerUrl.c_str(), "other");
    EXPECT_EQ(wand.m_Index, 4);
    EXPECT_EQ(wand.m_Type, kClusterInputTracker);
}

TEST_F(ClusterInputManagerTest, LookupsFindTheFirstOfANameProjectInputsFirst)
{
    ClusterInput& first = Stored("Twin", "A", kClusterInputAxis);
    // Set before the next Stored call, which may move this entry.
    first.axisValue = 1.0f;
    Stored("Twin", "B", kClusterInputAxis).axisValue = 2.0f;
    m_Manager->AddInput(S("Added"), S("C"), S("host"), 0, kClusterInputCustom);
    EXPECT_EQ(m_Manager->FindInput(S("Twin"))->axisValue, 1.0f);
    EXPECT_STREQ(m_Manager->FindInput(S("Added"))->m_DeviceName.c_str(), "C");
    // Names are compared with their case.
    EXPECT_EQ(m_Manager->FindInput(S("twin")), nullptr);
}

TEST_F(ClusterInputManagerTest, TheFrameStepReadsEachKindFromItsClientOnlyOnTheMaster)
{
    Stored("Head", "Head", kClusterInputTracker, 1);
    Stored("Wand", "Wand", kClusterInputAxis, 2);
    Stored("Pad", "Pad", kClusterInputButton, 3);
    // A custom input has no device behind it. Its value is set by hand and must outlast the frame
    // steps, and although it names the device Wand it adds no client: four inputs make three
    // records.
    ClusterInput& custom = Stored("Mine", "Wand", kClusterInputCustom);
    custom.axisValue = 9.0f;
    // The frame step is a free function, so it reaches the inputs through the global manager
    // table.
    ASSERT_TRUE(SetGlobalManagerByIndex(kGlobalManagerClusterInputManager, m_Manager));
    InitializeClusterInput();
    ClusterInputFrameStep(); // the first read makes the clients
    EXPECT_EQ(ClusterInputDeviceRegistry::Get().GetRecordCount(), 3u);

    ClusterTrackerReport pose;
    pose.sensor = 1;
    pose.position[0] = 3.0;
    pose.rotation[3] = 0.5;
    ClusterDeviceSource::FeedTracker("Head@host", pose);
    ClusterAnalogReport axis;
    axis.channelCount = 3;
    // The Wand input has index 2, so it should pick up the third channel.
    axis.channels = {0.0, 0.0, 0.25};
    ClusterDeviceSource::FeedAnalog("Wand@host", axis);
    ClusterDeviceSource::FeedButton("Pad@host", {0.0, 3, 1});
    // A step first copies the clients' values into the inputs and then polls the devices, so a
    // report takes two steps to show: this one brings 0.25 into the client, the next one into the
    // input.
    ClusterInputFrameStep(); // the inputs read before the poll: still the old values
    EXPECT_EQ(m_Manager->FindInput(S("Wand"))->axisValue, 0.0f);
    ClusterInputFrameStep();
    EXPECT_EQ(m_Manager->FindInput(S("Head"))->position.x, 3.0f);
    EXPECT_EQ(m_Manager->FindInput(S("Head"))->rotation.w, 0.5f);
    EXPECT_EQ(m_Manager->FindInput(S("Wand"))->axisValue, 0.25f);
    EXPECT_TRUE(m_Manager->FindInput(S("Pad"))->buttonState);
    // Three steps have run and the custom value is still the one set by hand.
    EXPECT_EQ(custom.axisValue, 9.0f);
    EXPECT_FALSE(m_Manager->CheckConnectionToServer(S("Wand")));
    ClusterDeviceSource::SetConnected("host", true);
    EXPECT_TRUE(m_Manager->CheckConnectionToServer(S("Wand")));
    // The server is connected and the device name matches, but a custom input has no client to
    // ask.
    EXPECT_FALSE(m_Manager->CheckConnectionToServer(S("Mine")));

    CleanupClusterInput();
    // The table must let go of the manager before TearDown destroys it.
    SetGlobalManagerByIndex(kGlobalManagerClusterInputManager, nullptr);
}

TEST_F(ClusterInputManagerTest, TheFrameStepIsTheRegistrysUpdateGatedByTheNodesDeviceCheck)
{
    // A record the frame step never read is still polled: the step is the registry's own Update.
    InitializeClusterInput();
    // Made directly in the registry under a name of its own, with no cluster input that refers to
    // it.
    TrackerClient* head = ClusterInputDeviceRegistry::Get().CreateTracker(S("head"), S("Head"), S("host"));
    ASSERT_NE(head, nullptr);
    ClusterDeviceSource::FeedTracker("Head@host", [] {
        ClusterTrackerReport report;
        report.sensor = 0;
        report.position[1] = 2.0;
        return report;
    }());
    ClusterInputFrameStep();
    EXPECT_EQ(head->poses[0].position[1], 2.0f);

    // A node that does not read devices polls nothing.
    struct SlaveNode : ClusterInputInterface
    {
        // The module is present but its node is not ready, which shows that the readiness answer
        // is what holds back the poll.
        bool IsModulePresent() const override { return true; }
        bool IsNodeReady() override { return false; }
    } slave;
    SetClusterInputInterface(&slave);
    // The sensor keeps its default, which is pose 0, as the last read of this test shows.
    ClusterTrackerReport later;
    later.position[1] = 5.0;
    ClusterDeviceSource::FeedTracker("Head@host", later);
    ClusterInputFrameStep();
    EXPECT_EQ(head->poses[0].position[1], 2.0f);
    // The interface is a local object, so it has to be taken out before the test ends.
    SetClusterInputInterface(nullptr);
    ClusterInputFrameStep();
    // The report fed while polling was held back is not lost: the first poll afterwards delivers
    // it.
    EXPECT_EQ(head->poses[0].position[1], 5.0f);
    CleanupClusterInput();
}

TEST_F(ClusterInputManagerTest, AnEditedInputReadsTheClientOfItsNewKindAndTheOldOneStays)
{
    m_Manager->AddInput(S("Wand"), S("Wand"), S("host"), 0, kClusterInputAxis);
    // The manager is updated directly, so it needs no place in the global table here.
    m_Manager->UpdateInputs();
    EXPECT_TRUE(ClusterInputDeviceRegistry::Get().FindAnalog(S("axisWand")) != nullptr);
    // The client's key begins with the kind, so the edit moves the input from "axisWand" to
    // "trackerWand" and the next update makes a second client. The first one stays in the registry
    // until that is destroyed.
    m_Manager->EditInput(S("Wand"), S("Wand"), S("host"), 0, kClusterInputTracker);
    m_Manager->UpdateInputs();
    EXPECT_TRUE(ClusterInputDeviceRegistry::Get().FindTracker(S("trackerWand")) != nullptr);
    EXPECT_TRUE(ClusterInputDeviceRegistry::Get().FindAnalog(S("axisWand")) != nullptr);
    // Only the server changed: the input keeps the client its first server made.
    m_Manager->EditInput(S("Wand"), S("Wand"), S("elsewhere"), 0, kClusterInputTracker);
    m_Manager->UpdateInputs();
    // Still the axis and the tracker: the server is no part of the key, so the new address opens
    // nothing.
    EXPECT_EQ(ClusterInputDeviceRegistry::Get().GetRecordCount(), 2u);
    EXPECT_EQ(ClusterDeviceSource::CountRemotes("Wand@elsewhere"), 0);
}

TEST_F(ClusterInputManagerTest, TheFrameBlockIs33LittleEndianBytesPerInputAndReadsBackWhole)
{
    ClusterInput& first = Stored("A", "A", kClusterInputCustom);
    first.buttonState = true;
    first.axisValue = 1.5f;
    m_Manager->AddInput(S("B"), S("B"), S("host"), 0, kClusterInputCustom);
    ClusterInput& second = *m_Manager->FindInput(S("B"));
    second.position = Vector3f(1.0f, 2.0f, 3.0f);
    second.rotation.w = -1.0f;
    const std::vector<uint8_t> bytes = FrameBytes(*m_Manager);
    // An input takes 1 byte for the button, 4 for the axis, 12 for the position and 16 for the
    // rotation, 33 together. Within an input the axis starts at offset 1, the position at 5 and
    // the rotation at 17.
    ASSERT_EQ(bytes.size(), 66u);
    EXPECT_EQ(bytes[0], 1);
    // Project inputs come first, so the added input B starts at 33, with its button not pressed.
    EXPECT_EQ(bytes[33], 0);
    // 1.5f is 0x3FC00000: little-endian from offset 1.
    EXPECT_EQ(bytes[1], 0x00);
    EXPECT_EQ(bytes[4], 0x3F);
    float z = 0.0f;
    // z lies two floats into the position: 5 + 8 = 13 past the start of B. The offset is not
    // aligned for a float, hence the copy.
    std::memcpy(&z, bytes.data() + 33 + 13, 4);
    EXPECT_EQ(z, 3.0f);

    // The block holds values and no names, so the receiver must have the same inputs in the same
    // order: A in the project's list and B added. Device and server may be empty, as the values
    // come from the block.
    ClusterInputManager* slave = NewManager();
    ClusterInput& slaveFirst = slave->GetInputs().emplace_back();
    slaveFirst.m_Name = S("A");
    slave->AddInput(S("B"), S(""), S(""), 0, kClusterInputCustom);
    EXPECT_TRUE(ReadFrame(*slave, bytes));
    EXPECT_TRUE(slave->FindInput(S("A"))->buttonState);
    EXPECT_EQ(slave->FindInput(S("A"))->axisValue, 1.5f);
    EXPECT_EQ(slave->FindInput(S("B"))->position.y, 2.0f);
    EXPECT_EQ(slave->FindInput(S("B"))->rotation.w, -1.0f);

    // A block that breaks off inside the last input changes no input at all.
    slave->FindInput(S("A"))->axisValue = 7.0f;
    // One byte short: A can be read completely, B lacks the end of its rotation. That A keeps 7
    // and does not go back to 1.5 shows that nothing is applied until the whole block has been
    // read.
    std::vector<uint8_t> cut(bytes.begin(), bytes.end() - 1);
    EXPECT_FALSE(ReadFrame(*slave, cut));
    EXPECT_EQ(slave->FindInput(S("A"))->axisValue, 7.0f);
    EXPECT_EQ(slave->FindInput(S("B"))->rotation.w, -1.0f);
}

TEST_F(ClusterInputManagerTest, TheStoredFormKeepsNamesDeviceServerIndexAndKindButNoValues)
{
    ClusterInput& input = Stored("Head", "Tracker0", kClusterInputTracker, 5);
    // Set so that a stored value would show up after loading.
    input.axisValue = 3.0f;
    // Inputs added at run time are not stored: the size below has room for one input, and the
    // loaded manager has no added ones.
    m_Manager->AddInput(S("Added"), S("x"), S("y"), 0, kClusterInputAxis);
    dynamic_array<uint8_t> bytes;
    {
        MemoryCacheWriter target(bytes);
        BinaryStreamWriteTransfer write;
        write.Init(0, -2, 0).Init(target);
        m_Manager->TransferBinaryWrite(write);
        // Ends the writing before the size and content of the bytes are looked at.
        write.GetCache().Finish();
    }
    // Count, then "Head" (4 + 4), "Tracker0" (4 + 8), "host" (4 + 4), index, kind.
    ASSERT_EQ(bytes.size(), 4u + 8u + 12u + 8u + 4u + 4u);
    int32_t kind = 0;
    // The kind is written last, in the final four bytes.
    std::memcpy(&kind, bytes.data() + bytes.size() - 4, 4);
    EXPECT_EQ(kind, kClusterInputTracker);

    ClusterInputManager* loaded = NewManager();
    {
        MemoryCacheReader source(bytes);
        BinaryStreamReadTransfer read;
        read.Init(0, kMemDefault).Init(source, 0, bytes.size());
        loaded->TransferBinaryRead(read);
        read.GetCache().End();
    }
    ASSERT_EQ(loaded->GetInputs().size(), 1u);
    const ClusterInput& back = loaded->GetInputs()[0];
    EXPECT_STREQ(back.m_Name.c_str(), "Head");
    EXPECT_STREQ(back.m_DeviceName.c_str(), "Tracker0");
    EXPECT_STREQ(back.m_ServerUrl.c_str(), "host");
    EXPECT_EQ(back.m_Index, 5);
    EXPECT_EQ(back.m_Type, kClusterInputTracker);
    EXPECT_EQ(back.axisValue, 0.0f);
    // The device client's key is not stored, so a loaded input is marked to have it built again.
    EXPECT_TRUE(back.keyNeedsBuilding);
    EXPECT_TRUE(loaded->GetAddedInputs().empty());
}

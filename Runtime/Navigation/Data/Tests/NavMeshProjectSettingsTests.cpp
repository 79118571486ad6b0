/*
 * Checks the project-wide navigation settings object: its table of areas, its agent types and the
 * names that belong to them by position. The fixture makes one object per test and resets it to
 * its defaults. Tests then change it through its own calls, or write a StoredProjectSettings to
 * bytes and read those into the object, which is how damaged or partial files are set up. Log
 * output is captured where a call is expected to complain or to stay silent. The last test sends a
 * changed object through write and read and compares the bytes.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Navigation/Data/NavMeshProjectSettings.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Serialization/FieldTypes/StringTransfer.h"
#include "Runtime/Serialization/FieldTypes/VectorTransfer.h"
#include "Runtime/Serialization/Tests/TransferTestSupport.h"

namespace
{
// What a settings file holds, field for field, to write test files with.
struct StoredProjectSettings
{
    // Sized up front, so a test can set areas[0] or areas[5] directly. Untouched entries are
    // stored with an area's default values.
    std::vector<NavMeshAreaData> areas = std::vector<NavMeshAreaData>(32);
    // Differs from what a new project holds, so finding 5 after a load proves that the value came
    // from the file.
    int32_t lastAgentTypeID = 5;
    std::vector<NavMeshBuildSettings> settings;
    // Belongs to the settings by position and may be shorter than they are, which two of the tests
    // rely on.
    std::vector<core::string> names;

    static const char* GetTypeString() { return "NavMeshProjectSettings"; }
    // The binary stream carries no field names, so the order, the types and the Align calls here
    // have to match what NavMeshProjectSettings reads. One step out of place would shift
    // everything after it.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(areas, "areas");
        transfer.Align();
        transfer.Transfer(lastAgentTypeID, "m_LastAgentTypeID");
        transfer.Transfer(settings, "m_Settings");
        transfer.Align();
        transfer.Transfer(names, "m_SettingNames");
        transfer.Align();
    }
};

// Fields other than these two keep the values of a default NavMeshBuildSettings. The loading test
// counts on that for agentClimb, which is 0.4 here but 0.75 in the built-in humanoid.
NavMeshBuildSettings AgentType(int32_t id, float radius)
{
    NavMeshBuildSettings settings;
    settings.agentTypeID = id;
    settings.agentRadius = radius;
    return settings;
}

class NavMeshProjectSettingsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Has to come before the object is made, which is done through its class record.
        EnsureAllClassesRegistered();
        m_Settings = static_cast<NavMeshProjectSettings*>(CreateObjectOfType(NavMeshProjectSettings::GetClassTypeRecord()));
        ASSERT_NE(m_Settings, nullptr);
        m_Settings->Reset();
    }
    void TearDown() override { DestroyObjectInstance(m_Settings); }

    NavMeshProjectSettings& Settings() { return *m_Settings; }
    // Reads over the fixture's existing object instead of making a new one, so a second Load also
    // shows that the earlier contents are replaced.
    void Load(StoredProjectSettings& stored)
    {
        ReadStoredBytes<BinaryStreamReadTransfer>(WriteStoredBytes<BinaryStreamWriteTransfer>(stored), *m_Settings);
    }

    NavMeshProjectSettings* m_Settings = nullptr;
};
} // namespace

TEST_F(NavMeshProjectSettingsTest, ANewProjectHasTheBuiltInAreasAndTheHumanoid)
{
    EXPECT_EQ(Settings().GetAreaName(0), "Walkable");
    EXPECT_EQ(Settings().GetAreaName(1), "Not Walkable");
    EXPECT_EQ(Settings().GetAreaName(2), "Jump");
    EXPECT_EQ(Settings().GetAreaName(3), "");
    EXPECT_EQ(Settings().GetAreaCost(2), 2.0f);
    EXPECT_EQ(Settings().GetAreaCost(31), 1.0f);
    ASSERT_EQ(Settings().GetSettingsCount(), 1);
    const NavMeshBuildSettings* humanoid = Settings().GetSettingsByIndex(0);
    EXPECT_EQ(humanoid->agentTypeID, 0);
    EXPECT_EQ(humanoid->agentClimb, 0.75f);
    EXPECT_EQ(humanoid->agentRadius, 0.5f);
    EXPECT_EQ(humanoid->agentHeight, 2.0f);
    EXPECT_EQ(*Settings().GetSettingsNameFromID(0), "Humanoid");
    // The literal is too large for int32_t, so the cast turns it into the negative ID with the
    // same 32 bits.
    EXPECT_EQ(Settings().GetLastAgentTypeID(), int32_t(0xCB1AB31F));
}

TEST_F(NavMeshProjectSettingsTest, AreasAreFoundByExactNameAndGuardedByIndex)
{
    struct NameCase
    {
        const char* name;
        int32_t area;
        std::vector<std::string> messages;
    };
    // The old name still finds area 0 but logs a hint. The last two rows show that case counts and
    // that a trailing blank is not trimmed; a failed lookup gives -1 without a message.
    const NameCase names[] = {
        {"Walkable", 0, {}},
        {"Jump", 2, {}},
        {"Default", 0, {"The area name 'Default' is obsolete, please use 'Walkable' instead."}},
        {"walkable", -1, {}},
        {"Walkable ", -1, {}},
    };
    for (const NameCase& c : names)
    {
        SCOPED_TRACE(c.name);
        LogCapture capture;
        EXPECT_EQ(Settings().GetAreaFromName(core::string(c.name)), c.area);
        EXPECT_EQ(capture.Messages(), c.messages);
    }
    // 32 is the first index past the table. The setter and the getter each log once, hence two
    // equal messages, and the getter answers 0.
    for (const int32_t index : {32, -1, 1000})
    {
        SCOPED_TRACE(index);
        LogCapture capture;
        Settings().SetAreaCost(index, 9.0f);
        EXPECT_EQ(Settings().GetAreaCost(index), 0.0f);
        EXPECT_EQ(capture.Messages(), (std::vector<std::string>{"Index out of bounds", "Index out of bounds"}));
    }
    for (int32_t i = 0; i < 32; ++i)
        EXPECT_EQ(Settings().GetAreaCost(i), i == 2 ? 2.0f : 1.0f) << "no cost changed, area " << i;
    // 31 is the last valid index, so the bounds check must let it through.
    Settings().SetAreaCost(31, 4.5f);
    EXPECT_EQ(Settings().GetAreaCost(31), 4.5f);
}

TEST_F(NavMeshProjectSettingsTest, NewAgentTypesTakeTheFirstFreeNameAndAFreshID)
{
    // Only the ID is kept from the returned entry; later checks look the entry up again by that
    // ID.
    const int32_t first = Settings().CreateSettings().agentTypeID;
    EXPECT_EQ(first, int32_t(0xAE2F65F2));
    const int32_t second = Settings().CreateSettings().agentTypeID;
    EXPECT_NE(second, first);
    EXPECT_EQ(Settings().GetLastAgentTypeID(), second);
    EXPECT_EQ(*Settings().GetSettingsNameFromID(first), "New Agent");
    EXPECT_EQ(*Settings().GetSettingsNameFromID(second), "New Agent 1");
    Settings().RemoveSettings(first);
    EXPECT_EQ(Settings().GetSettingsByID(first), nullptr);
    // Removing the first type freed its name, so the third takes "New Agent" although "New Agent
    // 1" is still in use. The humanoid, the second and the third make the count of 3 below.
    const int32_t third = Settings().CreateSettings().agentTypeID;
    EXPECT_EQ(*Settings().GetSettingsNameFromID(third), "New Agent");
    EXPECT_EQ(Settings().GetSettingsCount(), 3);
    EXPECT_EQ(Settings().GetSettingsByIndex(3), nullptr);
    EXPECT_EQ(Settings().GetSettingsByIndex(-1), nullptr);

    // Opened only now, so it sees just the two removals that follow. The single message expected
    // at the end therefore also confirms that the unknown ID logged nothing.
    LogCapture capture;
    Settings().RemoveSettings(12345);
    EXPECT_TRUE(capture.Empty()) << "an unknown ID is removed silently";
    EXPECT_EQ(Settings().GetSettingsCount(), 3);
    Settings().RemoveSettings(0);
    EXPECT_EQ(capture.Messages(), (std::vector<std::string>{"Default Agent type cannot be removed"}));
    EXPECT_NE(Settings().GetSettingsByID(0), nullptr);
}

TEST_F(NavMeshProjectSettingsTest, LoadingRepairsTheDefaultAreaNameAndTheDefaultAgentType)
{
    struct Case
    {
        const char* name;
        std::vector<NavMeshBuildSettings> settings;
        std::vector<const char*> names;
        std::vector<int32_t> ids;       // after loading
        std::vector<std::string> loadedNames;
    };
    // In the second row a default type is put in front of 77 but no name is added, so "Small" is
    // now found at position 0, under ID 0, and 77 has no name. In the third row only the empty
    // first name is filled in.
    const Case cases[] = {
        {"no agent types", {}, {}, {0}, {"Humanoid"}},
        {"a first agent type that is not the default", {AgentType(77, 0.3f)}, {"Small"}, {0, 77}, {"Small"}},
        {"a first name left empty", {AgentType(0, 0.5f), AgentType(8, 1.0f)}, {"", "Big"}, {0, 8}, {"Humanoid", "Big"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        StoredProjectSettings stored;
        stored.areas[0].name = "Default";
        stored.areas[5].name = "Water";
        stored.areas[5].cost = 3.0f;
        stored.settings = c.settings;
        for (const char* n : c.names)
            stored.names.emplace_back(n);
        Load(stored);
        EXPECT_EQ(Settings().GetAreaName(0), "Walkable");
        EXPECT_EQ(Settings().GetAreaName(2), "") << "the file's table replaces the defaults";
        EXPECT_EQ(Settings().GetAreaFromName(core::string("Water")), 5);
        EXPECT_EQ(Settings().GetAreaCost(5), 3.0f);
        EXPECT_EQ(Settings().GetLastAgentTypeID(), 5);
        std::vector<int32_t> ids;
        for (int32_t i = 0; i < Settings().GetSettingsCount(); ++i)
            ids.push_back(Settings().GetSettingsByIndex(i)->agentTypeID);
        EXPECT_EQ(ids, c.ids);
        EXPECT_EQ(Settings().GetSettingsByID(0)->agentTypeID, 0);
        std::vector<std::string> names;
        // Runs over the names, not the settings. In these cases there are never more names than
        // settings, so GetSettingsByIndex(i) has an entry to return.
        for (int32_t i = 0; i < Settings().GetSettingNameCount(); ++i)
        {
            const core::string* name = Settings().GetSettingsNameFromID(Settings().GetSettingsByIndex(i)->agentTypeID);
            if (name != nullptr)
                names.emplace_back(name->c_str());
        }
        EXPECT_EQ(names, c.loadedNames);
    }
    // The object still holds the last case, whose type 0 came from the file. A repair that
    // overwrote it with the built-in humanoid would give 0.75.
    EXPECT_EQ(Settings().GetSettingsByID(0)->agentClimb, 0.4f) << "a stored default agent type keeps its values";
}

TEST_F(NavMeshProjectSettingsTest, NamesShorterThanTheSettingsAnswerNullAndEraseNothing)
{
    StoredProjectSettings stored;
    stored.settings = {AgentType(0, 0.5f), AgentType(8, 1.0f), AgentType(9, 2.0f)};
    stored.names = {core::string("Humanoid")};
    Load(stored);
    ASSERT_EQ(Settings().GetSettingsCount(), 3);
    // ID 9 is at position 2 and there is one name, so the lookup runs past the names and answers
    // null.
    EXPECT_EQ(Settings().GetSettingsNameFromID(9), nullptr);
    Settings().RemoveSettings(9);
    EXPECT_EQ(Settings().GetSettingsCount(), 2);
    EXPECT_EQ(Settings().GetSettingNameCount(), 1);
    EXPECT_EQ(*Settings().GetSettingsNameFromID(0), "Humanoid");
    // A new agent type's name lands at the names' end, not at its settings position.
    const int32_t added = Settings().CreateSettings().agentTypeID;
    // The settings are now 0, 8 and the new type at position 2, while its name went to position 1,
    // so position 2 has no name.
    EXPECT_EQ(Settings().GetSettingsNameFromID(added), nullptr);
}

TEST_F(NavMeshProjectSettingsTest, AWrittenProjectReadsBackTheSame)
{
    Settings().SetAreaCost(7, 6.0f);
    // Writes through the returned reference into the stored entry; the radius check on the copy
    // depends on that.
    Settings().CreateSettings().agentRadius = 1.25f;
    const std::vector<uint8_t> bytes = WriteStoredBytes<BinaryStreamWriteTransfer>(Settings());
    NavMeshProjectSettings* copy =
        static_cast<NavMeshProjectSettings*>(CreateObjectOfType(NavMeshProjectSettings::GetClassTypeRecord()));
    ReadStoredBytes<BinaryStreamReadTransfer>(bytes, *copy);
    // Equal bytes cover each stored field at once. The checks after it catch a value that is
    // missing from both writes.
    EXPECT_EQ(WriteStoredBytes<BinaryStreamWriteTransfer>(*copy), bytes);
    EXPECT_EQ(copy->GetAreaCost(7), 6.0f);
    EXPECT_EQ(copy->GetSettingsCount(), 2);
    EXPECT_EQ(copy->GetSettingsByIndex(1)->agentRadius, 1.25f);
    EXPECT_EQ(*copy->GetSettingsNameFromID(copy->GetSettingsByIndex(1)->agentTypeID), "New Agent");
    // The fixture destroys only its own object, so the copy has to be destroyed here.
    DestroyObjectInstance(copy);
}

// The connect settings: the byte layout and its round trip, the type tree's align flags, files of
// an older writer without a record, Reset, the records' registration, slot 21 and the checked
// readers that answer neutrally without settings.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Cloud/Settings/QueltConnectSettings.h"
#include "Runtime/Cloud/Settings/Tests/StoredConnectSettings.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Serialization/CacheIO/Tests/ScratchFileFixture.h"
#include "Runtime/Serialization/StoredObjects/StoredObjectManager.h"
#include "Runtime/Serialization/Tests/TransferTestSupport.h"
#include "Runtime/Serialization/TransferMetaFlags.h"
#include "Runtime/Serialization/TypeChecked/Tests/TypeCheckedTestSupport.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeBuildTransfer.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeIterator.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeNode.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

namespace
{
QueltConnectSettings* MakeSettings()
{
    return static_cast<QueltConnectSettings*>(CreateObjectOfType(QueltConnectSettings::GetClassTypeRecord()));
}

void FillNonDefault(QueltConnectSettings& settings)
{
    settings.SetEnabled(true);
    settings.SetTestMode(true);
    settings.SetTestEventUrl(core::string("abcde"));
    settings.SetTestConfigUrl(core::string("https://config.example/c"));
    settings.SetTestInitMode(2);
    settings.GetCrashReportingSettings().m_Enabled = true;
    settings.GetCrashReportingSettings().m_EventUrl = "https://crash/e";
    settings.GetCrashReportingSettings().m_NativeEventUrl = "n";
    settings.GetPurchasingSettings().m_TestMode = true;
    settings.GetAnalyticsSettings().m_Enabled = true;
    settings.GetAnalyticsSettings().m_InitializeOnStartup = false;
    settings.GetAnalyticsSettings().m_TestEventUrl = "ae";
    settings.GetAdsSettings().m_Enabled = true;
    settings.GetAdsSettings().m_InitializeOnStartup = false;
    settings.GetAdsSettings().m_TestMode = true;
    settings.GetAdsSettings().SetGameId(7, core::string("game-1"));
    settings.GetPerformanceReportingSettings().m_Enabled = true;
}

class QueltConnectSettingsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureAllClassesRegistered();
        m_Settings = MakeSettings();
        ASSERT_NE(m_Settings, nullptr);
    }
    void TearDown() override { DestroyObjectInstance(m_Settings); }

    QueltConnectSettings* m_Settings = nullptr;
};
} // namespace

TEST_F(QueltConnectSettingsTest, TheStoredFormPadsItsTextsAndRoundTripsByteForByte)
{
    FillNonDefault(*m_Settings);
    const std::vector<uint8_t> bytes = WriteStoredBytes<BinaryStreamWriteTransfer>(*m_Settings);
    auto read32 = [&](size_t offset) {
        uint32_t value = 0;
        std::memcpy(&value, bytes.data() + offset, 4);
        return value;
    };
    ASSERT_GE(bytes.size(), 24u);
    EXPECT_EQ(bytes[0], 1);
    EXPECT_EQ(bytes[1], 1);
    EXPECT_EQ(bytes[2], 0);
    EXPECT_EQ(bytes[3], 0);
    // The 5-character event URL takes 8 bytes after its length.
    EXPECT_EQ(read32(4), 5u);
    EXPECT_EQ(std::memcmp(bytes.data() + 8, "abcde\0\0\0", 8), 0);
    EXPECT_EQ(read32(16), 24u);
    EXPECT_EQ(read32(20 + 24), 2u) << "m_TestInitMode";
    // Then the crash-reporting texts before its flag.
    EXPECT_EQ(read32(48), 15u);
    // 1+1+2 | 4+8 | 4+24 | 4 | crash 4+16, 4+4, 1+3 | purchasing 2+2 | analytics 3+1, 4+4, 4+0 |
    // ads 3+1, 4+8 | performance 1+3
    EXPECT_EQ(bytes.size(), 4u + 12 + 28 + 4 + 20 + 8 + 4 + 4 + 4 + 8 + 4 + 4 + 12 + 4);

    QueltConnectSettings* copy = MakeSettings();
    ASSERT_NE(copy, nullptr);
    StoredReadResult result = ReadStoredBytes<BinaryStreamReadTransfer>(bytes, *copy);
    EXPECT_FALSE(result.outOfRange);
    EXPECT_EQ(copy->GetTestEventUrl(), "abcde");
    EXPECT_EQ(copy->GetTestInitMode(), 2);
    EXPECT_EQ(copy->GetAdsSettings().GetGameId(0), "game-1");
    EXPECT_FALSE(copy->GetAnalyticsSettings().m_InitializeOnStartup);
    EXPECT_EQ(WriteStoredBytes<BinaryStreamWriteTransfer>(*copy), bytes);
    DestroyObjectInstance(copy);
}

TEST_F(QueltConnectSettingsTest, TheTypeTreeCarriesTheAlignFlagsWhereTheLayoutPadsAndNoOther)
{
    TypeTree tree;
    TypeTreeBuildTransfer build;
    build.Init(&tree, 0, m_Settings, static_cast<int32_t>(sizeof(QueltConnectSettings)));
    build.TransferRoot(*m_Settings, "QueltConnectSettings");
    TypeTreeIterator root = tree.Root();
    EXPECT_STREQ(root.Name(), "Base");
    EXPECT_STREQ(root.Type(), "QueltConnectSettings");

    struct Field
    {
        const char* m_Name;
        const char* m_Type;
        bool m_Aligned;
        std::vector<Field> m_Children;
    };
    const std::vector<Field> fields = {
        {"m_Enabled", "bool", false, {}},
        {"m_TestMode", "bool", true, {}},
        {"m_TestEventUrl", "string", false, {}},
        {"m_TestConfigUrl", "string", false, {}},
        {"m_TestInitMode", "int", true, {}},
        {"CrashReportingSettings", "CrashReportingSettings", false,
            {{"m_EventUrl", "string", false, {}}, {"m_NativeEventUrl", "string", false, {}}, {"m_Enabled", "bool", true, {}}}},
        {"QueltPurchasingSettings", "QueltPurchasingSettings", false, {{"m_Enabled", "bool", false, {}}, {"m_TestMode", "bool", true, {}}}},
        {"QueltAnalyticsSettings", "QueltAnalyticsSettings", false,
            {{"m_Enabled", "bool", false, {}}, {"m_InitializeOnStartup", "bool", false, {}}, {"m_TestMode", "bool", true, {}},
                {"m_TestEventUrl", "string", false, {}}, {"m_TestConfigUrl", "string", true, {}}}},
        {"QueltAdsSettings", "QueltAdsSettings", false,
            {{"m_Enabled", "bool", false, {}}, {"m_InitializeOnStartup", "bool", false, {}}, {"m_TestMode", "bool", true, {}},
                {"m_GameId", "string", false, {}}}},
        {"PerformanceReportingSettings", "PerformanceReportingSettings", false, {{"m_Enabled", "bool", true, {}}}},
    };
    // Each field's own flags: the align flag where the layout pads after it, and no other meta flag
    // beyond the marker that some child below pads (a string's array does).
    auto check = [](TypeTreeIterator parent, const std::vector<Field>& expected, auto& self) -> void {
        size_t index = 0;
        for (TypeTreeIterator child = parent.FirstChild(); !child.IsNull(); child = child.Next(), ++index)
        {
            ASSERT_LT(index, expected.size()) << child.Name();
            const Field& field = expected[index];
            EXPECT_STREQ(child.Name(), field.m_Name);
            EXPECT_STREQ(child.Type(), field.m_Type);
            const uint32_t flags = child.GetNode().m_MetaFlag & ~uint32_t(kTransferMetaAnyChildAligned);
            EXPECT_EQ(flags, field.m_Aligned ? uint32_t(kTransferMetaAlignBytes) : 0u) << field.m_Name;
            if (std::string(field.m_Type) == "string")
            {
                TypeTreeIterator array = child.FirstChild();
                ASSERT_FALSE(array.IsNull());
                EXPECT_STREQ(array.Name(), "Array");
                EXPECT_NE(array.GetNode().m_MetaFlag & kTransferMetaAlignBytes, 0u) << field.m_Name;
            }
            else if (!field.m_Children.empty())
                self(child, field.m_Children, self);
        }
        EXPECT_EQ(index, expected.size()) << parent.Name();
    };
    check(root, fields, check);
}

TEST_F(QueltConnectSettingsTest, AFileOfAnOlderWriterWithoutARecordLoadsThatRecordsDefaults)
{
    const char* const names[] = {"CrashReportingSettings", "QueltPurchasingSettings", "QueltAnalyticsSettings",
        "QueltAdsSettings", "PerformanceReportingSettings"};
    for (int absent = 0; absent < 5; ++absent)
    {
        StoredConnectSettings stored;
        stored.testMode = true;
        stored.testEventUrl = "https://events/e";
        stored.crashReporting.m_Enabled = true;
        stored.crashReporting.m_EventUrl = "c";
        stored.purchasing.m_Enabled = true;
        stored.analytics.m_Enabled = true;
        stored.ads.m_Enabled = true;
        stored.ads.m_InitializeOnStartup = false;
        stored.ads.m_GameId = "g";
        stored.performanceReporting.m_Enabled = true;
        stored.withRecord[absent] = false;
        StoredObject object = StoreObject(stored);

        QueltConnectSettings* settings = MakeSettings();
        ASSERT_NE(settings, nullptr);
        StoredReadResult result = ReadTypeChecked(object.tree, object.bytes, *settings, 0, nullptr, "QueltConnectSettings");
        EXPECT_FALSE(result.outOfRange) << names[absent];
        EXPECT_TRUE(settings->GetTestMode());
        EXPECT_EQ(settings->GetTestEventUrl(), "https://events/e");
        const bool enabled[5] = {settings->GetCrashReportingSettings().m_Enabled, settings->GetPurchasingSettings().m_Enabled,
            settings->GetAnalyticsSettings().m_Enabled, settings->GetAdsSettings().m_Enabled,
            settings->GetPerformanceReportingSettings().m_Enabled};
        for (int record = 0; record < 5; ++record)
            EXPECT_EQ(enabled[record], record != absent) << names[record] << " with " << names[absent] << " absent";
        const QueltAdsSettings& ads = settings->GetAdsSettings();
        EXPECT_EQ(ads.m_InitializeOnStartup, absent == 3) << names[absent];
        EXPECT_FALSE(ads.m_TestMode);
        EXPECT_EQ(ads.GetGameId(0), absent == 3 ? "" : "g");
        DestroyObjectInstance(settings);
    }
}

TEST_F(QueltConnectSettingsTest, ResetKeepsTheTextsTheTableKeepsAndEmptiesTheGameId)
{
    FillNonDefault(*m_Settings);
    m_Settings->GetAnalyticsSettings().m_TestMode = true;
    m_Settings->GetAnalyticsSettings().m_TestConfigUrl = "ac";
    m_Settings->Reset();
    EXPECT_FALSE(m_Settings->GetEnabled());
    EXPECT_FALSE(m_Settings->GetTestMode());
    EXPECT_EQ(m_Settings->GetTestInitMode(), 0);
    EXPECT_EQ(m_Settings->GetTestEventUrl(), "abcde");
    EXPECT_EQ(m_Settings->GetTestConfigUrl(), "https://config.example/c");
    const CrashReportingSettings& crash = m_Settings->GetCrashReportingSettings();
    EXPECT_FALSE(crash.m_Enabled);
    EXPECT_EQ(crash.m_EventUrl, "https://crash/e");
    EXPECT_EQ(crash.m_NativeEventUrl, "n");
    EXPECT_FALSE(m_Settings->GetPurchasingSettings().m_Enabled);
    EXPECT_FALSE(m_Settings->GetPurchasingSettings().m_TestMode);
    const QueltAnalyticsSettings& analytics = m_Settings->GetAnalyticsSettings();
    EXPECT_FALSE(analytics.m_Enabled);
    EXPECT_TRUE(analytics.m_InitializeOnStartup);
    EXPECT_FALSE(analytics.m_TestMode);
    EXPECT_EQ(analytics.m_TestEventUrl, "ae");
    EXPECT_EQ(analytics.m_TestConfigUrl, "ac");
    const QueltAdsSettings& ads = m_Settings->GetAdsSettings();
    EXPECT_FALSE(ads.m_Enabled);
    EXPECT_TRUE(ads.m_InitializeOnStartup);
    EXPECT_FALSE(ads.m_TestMode);
    EXPECT_TRUE(ads.GetGameId(0).empty());
    EXPECT_FALSE(m_Settings->GetPerformanceReportingSettings().m_Enabled);

    // The records in registration order, each owned by the settings.
    const dynamic_array<ConnectSubSettings*>& records = m_Settings->GetRecords();
    ASSERT_EQ(records.size(), 5u);
    const ConnectSubSettings* expected[] = {&m_Settings->GetCrashReportingSettings(), &m_Settings->GetPurchasingSettings(),
        &m_Settings->GetAnalyticsSettings(), &m_Settings->GetAdsSettings(), &m_Settings->GetPerformanceReportingSettings()};
    for (size_t i = 0; i < 5; ++i)
    {
        EXPECT_EQ(records[i], expected[i]);
        EXPECT_EQ(records[i]->GetOwner(), m_Settings);
    }
}

TEST_F(QueltConnectSettingsTest, SlotTwentyOneHoldsTheSettingsAndTheReadersAnswerNeutrallyWithout)
{
    FillGlobalManagerTableTypes();
    GameManager* previous = GetGlobalManagerByIndex(kGlobalManagerConnectSettings);
    SetGlobalManagerByIndex(kGlobalManagerConnectSettings, nullptr);
    EXPECT_EQ(GetQueltConnectSettings(), nullptr);
    EXPECT_FALSE(GetConnectSettingsEnabled());
    EXPECT_FALSE(GetConnectSettingsTestMode());
    EXPECT_EQ(GetConnectSettingsTestInitMode(), 0);
    EXPECT_TRUE(GetConnectSettingsTestEventUrl().empty());
    EXPECT_TRUE(GetConnectSettingsTestConfigUrl().empty());

    FillNonDefault(*m_Settings);
    ASSERT_TRUE(SetGlobalManagerByIndex(kGlobalManagerConnectSettings, m_Settings));
    EXPECT_EQ(GetQueltConnectSettings(), m_Settings);
    EXPECT_TRUE(GetConnectSettingsEnabled());
    EXPECT_TRUE(GetConnectSettingsTestMode());
    EXPECT_EQ(GetConnectSettingsTestInitMode(), 2);
    EXPECT_EQ(GetConnectSettingsTestEventUrl(), "abcde");
    SetGlobalManagerByIndex(kGlobalManagerConnectSettings, previous);
}

namespace
{
class QueltConnectSettingsFileTest : public ScratchFileTest
{
protected:
    void SetUp() override
    {
        ScratchFileTest::SetUp();
        EnsureAllClassesRegistered();
        CreateStoredObjectManager();
    }
    void TearDown() override
    {
        DestroyStoredObjectManager();
        ScratchFileTest::TearDown();
    }
};
} // namespace

TEST_F(QueltConnectSettingsFileTest, TheProjectsWriterAndTheFileReaderRoundTripInBothByteOrders)
{
    for (bool bigEndian : {false, true})
    {
        QueltConnectSettings* written = MakeSettings();
        ASSERT_NE(written, nullptr);
        FillNonDefault(*written);
        SerializedFileFixture fixture;
        fixture.bigEndian = bigEndian;
        fixture.AddObject(*written, 1);
        const std::vector<uint8_t> file = WriteSerializedFile(fixture);
        const std::vector<uint8_t> expected = WriteStoredBytes<BinaryStreamWriteTransfer>(*written);
        DestroyObjectInstance(written);

        const std::string path = WriteScratchFile(bigEndian ? "connect-big" : "connect-little", file);
        StoredObjectManager* manager = GetStoredObjectManager();
        Object* loaded = manager->LoadObject(manager->GetInstanceIDForPathAndLocalID(core::string(path.c_str()), 1));
        QueltConnectSettings* settings = dynamic_cast<QueltConnectSettings*>(loaded);
        ASSERT_NE(settings, nullptr) << bigEndian;
        EXPECT_EQ(settings->GetTestEventUrl(), "abcde");
        EXPECT_EQ(settings->GetTestInitMode(), 2);
        EXPECT_EQ(settings->GetAdsSettings().GetGameId(0), "game-1");
        EXPECT_EQ(WriteStoredBytes<BinaryStreamWriteTransfer>(*settings), expected) << bigEndian;
        DestroyObjectInstance(loaded);
    }
}

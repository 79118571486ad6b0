/*
 * Checks the graphics settings manager against a recording set of services: its stored layout,
 * plain and type-checked reads, shader define lookup, light refreshes, reset and pipeline
 * replacement. The fixture installs the services and a cleanup hook before it creates the first
 * manager, and destroys the objects it made before it detaches them. Several tests take the stored
 * bytes of a blank manager and splice in their own define list and switches, so they depend on how
 * the stored form ends. Light refreshes are counted per light and in total, so a light visited
 * twice or missed shows.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Objects/BaseLevels/Tests/StoredFormTestSupport.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Player/Settings/GraphicsSettings.h"
#include "Runtime/Player/Settings/GraphicsSettingsServices.h"
#include "Runtime/Serialization/Tests/TransferTestSupport.h"
#include "Runtime/Serialization/TypeChecked/Tests/TypeCheckedTestSupport.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeIterator.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeNode.h"

// Stands in for the lights, which are not built yet: the graphics settings refresh every object
// of the class their services name.
class GraphicsSettingsTestLight : public Object
{
    QUELT_DECLARE_OBJECT_CLASS(GraphicsSettingsTestLight, Object)
public:
    GraphicsSettingsTestLight(MemLabelIdentifier label, ObjectCreationMode mode) : Object(label, mode) {}
    int refreshes = 0;
};
QUELT_IMPLEMENT_OBJECT_CLASS(GraphicsSettingsTestLight, 1990870, false)

namespace
{
// Answers what a test sets and records what the settings ask for.
class GraphicsSettingsRecordingServices : public GraphicsSettingsServices
{
public:
    // Leaves the material pointer untouched, so a test can check just which shader and pass count
    // were asked for, not a resulting material.
    void UpdateBuiltinShaderMaterial(int32_t shaderID, Material*&, int32_t requiredPassCount) override
    {
        materialRequests.push_back({shaderID, requiredPassCount});
    }
    void WarmUpShaderVariantCollection(int32_t collectionID) override { warmedUp.push_back(collectionID); }
    // Fills in the platform even without a device; the return value alone tells the caller whether
    // to use it.
    bool GetExecutingShaderPlatform(int32_t& platform) override
    {
        platform = executingPlatform;
        return hasDevice;
    }
    int32_t GetRenderPipelineDefault2DMaterial() override { return pipeline2DMaterial; }
    const TypeRecord* GetLightType() override { return GraphicsSettingsTestLight::GetClassTypeRecord(); }
    // The cast relies on GetLightType naming this same class, as the settings hand over objects of
    // that type. With two lights, one change adds 1 to each light's own count and 2 to the total.
    void RefreshLight(Object& light) override
    {
        ++static_cast<GraphicsSettingsTestLight&>(light).refreshes;
        ++lightRefreshes;
    }

    std::vector<std::pair<int32_t, int32_t>> materialRequests;
    std::vector<int32_t> warmedUp;
    bool hasDevice = true;
    int32_t executingPlatform = 0;
    // Zero stands for a pipeline that offers no material; the settings then fall back to their own
    // sprite material.
    int32_t pipeline2DMaterial = 0;
    int lightRefreshes = 0;
};

// The cleanup hook is a lambda without captures, so its count has to live outside the fixture.
// SetUp sets it back to 0 for each test.
int s_GraphicsSettingsPipelineCleanups = 0;

class GraphicsSettingsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureAllClassesRegistered();
        // The services and the hook are in place before the first manager is made, so that
        // whatever creation or a later call asks for reaches the recorder.
        SetGraphicsSettingsServices(&services);
        s_GraphicsSettingsPipelineCleanups = 0;
        SetRenderPipelineCleanupHook([] { ++s_GraphicsSettingsPipelineCleanups; });
        settings = Make();
    }
    void TearDown() override
    {
        // Objects are destroyed while the services are still attached. The services are a member
        // of the fixture, so the global pointer to them must be cleared before the fixture itself
        // goes away.
        for (Object* made : m_Made)
            DestroyObjectInstance(made);
        SetGraphicsSettingsServices(nullptr);
        SetRenderPipelineCleanupHook(nullptr);
    }

    GraphicsSettings* Make()
    {
        auto* made = static_cast<GraphicsSettings*>(CreateObjectOfType(GraphicsSettings::GetClassTypeRecord()));
        // An EXPECT and not an ASSERT, since a fatal assertion can be used only in a function that
        // returns void.
        EXPECT_NE(made, nullptr);
        m_Made.push_back(made);
        return made;
    }
    GraphicsSettingsTestLight* MakeLight()
    {
        auto* light = static_cast<GraphicsSettingsTestLight*>(
            CreateObjectOfType(GraphicsSettingsTestLight::GetClassTypeRecord()));
        m_Made.push_back(light);
        return light;
    }

    GraphicsSettingsRecordingServices services;
    GraphicsSettings* settings = nullptr;

private:
    // Owns the managers and lights alike; tests keep plain pointers to them that are valid until
    // TearDown.
    std::vector<Object*> m_Made;
};

// A manager whose every stored field differs from the defaults, so a field read from the wrong
// place shows.
void FillDistinctGraphicsSettings(GraphicsSettings& settings)
{
    for (int32_t kind = 0; kind < kBuiltinShaderKindCount; ++kind)
    {
        // Shader and mode are offset by different bases, so kind 3 holds shader 103 and mode 13. A
        // record stored under another kind, or a mode mixed up with a shader, gives a number that
        // names its origin.
        settings.GetBuiltinShaderSettings(kind).shader.m_InstanceID = 100 + kind;
        settings.GetBuiltinShaderSettings(kind).mode = 10 + kind;
    }
    settings.GetAlwaysIncludedShaders().push_back(GraphicsShaderReference {201});
    settings.GetAlwaysIncludedShaders().push_back(GraphicsShaderReference {202});
    settings.GetPreloadedShaders().push_back(GraphicsCollectionReference {301});
    settings.SetSpritesDefaultMaterial(401);
    settings.SetRenderPipelineAsset(501);
    settings.SetTransparencySortMode(2);
    settings.SetTransparencySortAxis(Vector3f(0.5f, -1.0f, 2.0f));
    for (int32_t tier = 0; tier < GraphicsSettings::kTierCount; ++tier)
    {
        // The numbers rise with the tier: tier 0 gets 1, 2 and 25, tier 2 gets 3, 4 and 75. The
        // three varying switches form a different pattern in each tier, so exchanged tiers are
        // noticed even from the switches alone.
        TierGraphicsSettings& record = settings.GetTierSettings(tier);
        record.renderingPath = tier + 1;
        record.hdrMode = tier + 2;
        record.realtimeGICPUUsage = 25 * (tier + 1);
        record.useCascadedShadowMaps = tier != 0;
        record.prefer32BitShadowMaps = tier == 1;
        record.enableLPPV = true;
        record.useHDR = tier == 2;
    }
    PlatformShaderDefines defines;
    defines.shaderPlatform = 14;
    // The lowest bit, the highest bit and a word of four different bytes: together they show lost
    // end bits and a wrong byte order.
    defines.definesPerTier[0].word = 0x1u;
    defines.definesPerTier[1].word = 0x80000000u;
    defines.definesPerTier[2].word = 0x12345678u;
    settings.GetShaderDefinesPerShaderCompiler().push_back(defines);
}

// The stored bytes of a default manager up to its define list, then `defines` and the two light
// switches: the piece of the stored form the bitset rules concern.
std::vector<uint8_t> GraphicsSettingsBytesWithDefines(GraphicsSettings& blank, const StoredBytes& defines,
    bool linear = false, bool temperature = false)
{
    // The manager passed in must have an empty define list, because the cut below removes a fixed
    // number of bytes from the end.
    std::vector<uint8_t> bytes = WriteStoredBytes<BinaryStreamWriteTransfer>(blank);
    // A default manager ends in an empty define list (4 bytes) and the switches with padding (4).
    bytes.resize(bytes.size() - 8);
    const std::vector<uint8_t>& middle = defines.Bytes();
    bytes.insert(bytes.end(), middle.begin(), middle.end());
    // The linear switch is stored before the temperature switch. The define bytes consist of
    // 4-byte values, so the switches start on a multiple of four and two zero bytes complete the
    // group.
    bytes.push_back(linear ? 1 : 0);
    bytes.push_back(temperature ? 1 : 0);
    bytes.push_back(0);
    bytes.push_back(0);
    return bytes;
}

// The stored form of older data: the switches and the class version alone; everything else is
// absent and keeps its value.
struct GraphicsSettingsOldStored
{
    int32_t version = 10;
    bool linear = true;
    bool temperature = false;

    static const char* GetTypeString() { return "GraphicsSettings"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The version can be chosen per object, so one type can write data of versions on both
        // sides of the limit the test looks at.
        transfer.SetVersion(version);
        transfer.Transfer(linear, "m_LightsUseLinearIntensity");
        transfer.Transfer(temperature, "m_LightsUseColorTemperature");
        transfer.Align();
    }
};
} // namespace

TEST_F(GraphicsSettingsTest, EachKindAddressesItsRecordAndEveryOtherKindTheDeferredOne)
{
    // All records are written before the first one is read back. Checking inside the same loop
    // would miss two kinds that share a record, since the later write would come after the check.
    for (int32_t kind = 0; kind < kBuiltinShaderKindCount; ++kind)
        settings->GetBuiltinShaderSettings(kind).shader.m_InstanceID = 100 + kind;
    for (int32_t kind = 0; kind < kBuiltinShaderKindCount; ++kind)
        EXPECT_EQ(settings->GetBuiltinShaderSettings(kind).shader.m_InstanceID, 100 + kind) << kind;
    // Compares addresses, not contents, so an equal copy would not pass. The value 8 is the first
    // one past the kinds 0 to 7.
    for (int32_t kind : {8, -1, 1000, INT32_MIN})
        EXPECT_EQ(&settings->GetBuiltinShaderSettings(kind), &settings->GetBuiltinShaderSettings(0)) << kind;
}

TEST_F(GraphicsSettingsTest, TheStoredLayoutNamesEveryFieldInOrderWithDepthNormalsBeforeMotionVectors)
{
    TypeTree tree;
    BuildStoredTree(tree, *settings, "GraphicsSettings");
    EXPECT_EQ(tree.Root().GetNode().m_Version, 12);
    std::vector<std::string> fields;
    // Visits the direct children of the root, not their own fields, so the list has one line per
    // stored member. Comparing it as a whole catches a missing, added or moved field.
    for (TypeTreeIterator child = tree.Root().FirstChild(); !child.IsNull(); child = child.Next())
        fields.push_back(std::string(child.Type()) + " " + child.Name());
    const std::vector<std::string> expected = {
        "BuiltinShaderSettings m_Deferred",
        "BuiltinShaderSettings m_DeferredReflections",
        "BuiltinShaderSettings m_ScreenSpaceShadows",
        "BuiltinShaderSettings m_LegacyDeferred",
        "BuiltinShaderSettings m_DepthNormals",
        "BuiltinShaderSettings m_MotionVectors",
        "BuiltinShaderSettings m_LightHalo",
        "BuiltinShaderSettings m_LensFlare",
        "vector m_AlwaysIncludedShaders",
        "vector m_PreloadedShaders",
        "PPtr<Material> m_SpritesDefaultMaterial",
        "PPtr<MonoBehaviour> m_CustomRenderPipeline",
        "int m_TransparencySortMode",
        "Vector3f m_TransparencySortAxis",
        "TierGraphicsSettings m_TierSettings_Tier1",
        "TierGraphicsSettings m_TierSettings_Tier2",
        "TierGraphicsSettings m_TierSettings_Tier3",
        "vector m_ShaderDefinesPerShaderCompiler",
        "bool m_LightsUseLinearIntensity",
        "bool m_LightsUseColorTemperature",
    };
    EXPECT_EQ(fields, expected);

    const TypeTreeIterator record = FindStoredChild(tree.Root(), "m_Deferred");
    // Stops the test here if the record has no children, because the next checks read its first
    // child and the one after it.
    ASSERT_FALSE(record.FirstChild().IsNull());
    EXPECT_EQ(std::string(record.FirstChild().Name()), "m_Mode");
    EXPECT_EQ(std::string(record.FirstChild().Next().Type()), "PPtr<Shader>");
    // A vector keeps its elements two levels down, under "Array" and then "data", so the element
    // type is reached by three lookups from the root.
    const TypeTreeIterator preloaded =
        FindStoredChild(FindStoredChild(FindStoredChild(tree.Root(), "m_PreloadedShaders"), "Array"), "data");
    EXPECT_EQ(std::string(preloaded.Type()), "PPtr<ShaderVariantCollection>");
    const TypeTreeIterator defines = FindStoredChild(
        FindStoredChild(FindStoredChild(tree.Root(), "m_ShaderDefinesPerShaderCompiler"), "Array"), "data");
    EXPECT_EQ(std::string(defines.Type()), "PlatformShaderDefines");
    // The bitset is stored like a vector, with a count and then its words. That is why stored data
    // can carry a word count other than one, the case the bitset tests below deal with.
    const TypeTreeIterator bitset = FindStoredChild(defines, "defines_Tier2");
    EXPECT_EQ(std::string(bitset.Type()), "fixed_bitset");
    EXPECT_EQ(std::string(FindStoredChild(FindStoredChild(bitset, "Array"), "data").Type()), "unsigned int");
}

TEST_F(GraphicsSettingsTest, WritingReadingAndWritingAgainGivesTheSameBytesAndEachShaderItsKind)
{
    FillDistinctGraphicsSettings(*settings);
    const std::vector<uint8_t> first = WriteStoredBytes<BinaryStreamWriteTransfer>(*settings);

    // The records lead the stored form as mode, instance ID and 8 skipped bytes each, in the
    // stored order of the kinds.
    const int32_t storedKinds[] = {0, 1, 3, 2, 4, 5, 6, 7};
    // Each record takes 16 bytes, so the one at position 2 has its mode at byte 32 and its shader
    // at byte 36. The kinds 2 and 3 change places in the stored form: position 2 must hold mode 13
    // and shader 103.
    for (size_t i = 0; i < 8; ++i)
    {
        int32_t mode = 0;
        int32_t shader = 0;
        // Copied out byte by byte because the buffer is an array of bytes, which a direct read as
        // an integer would not be allowed to assume is one.
        std::memcpy(&mode, first.data() + i * 16, 4);
        std::memcpy(&shader, first.data() + i * 16 + 4, 4);
        EXPECT_EQ(mode, 10 + storedKinds[i]) << i;
        EXPECT_EQ(shader, 100 + storedKinds[i]) << i;
    }

    GraphicsSettings* binary = Make();
    const StoredReadResult read = ReadStoredBytes<BinaryStreamReadTransfer>(first, *binary);
    EXPECT_FALSE(read.outOfRange);
    // The read has to end exactly at the last byte; stopping short would mean that a stored field
    // was not consumed.
    EXPECT_EQ(read.endPosition, first.size());
    EXPECT_EQ(WriteStoredBytes<BinaryStreamWriteTransfer>(*binary), first);
    // Equal bytes alone would also result from a reader and a writer that exchange two kinds in
    // the same way. Asking by kind rules that out.
    for (int32_t kind = 0; kind < kBuiltinShaderKindCount; ++kind)
        EXPECT_EQ(binary->GetBuiltinShaderSettings(kind).shader.m_InstanceID, 100 + kind) << kind;
    EXPECT_EQ(binary->GetTierSettings(2), settings->GetTierSettings(2));
    EXPECT_EQ(binary->GetShaderDefinesPerShaderCompiler()[0].definesPerTier[2].word, 0x12345678u);

    for (bool swapped : {false, true})
    {
        SCOPED_TRACE(swapped ? "swapped" : "machine order");
        TypeTree tree;
        BuildStoredTree(tree, *settings, "GraphicsSettings");
        // The writer's byte order and the flag given to the reader must agree, so both are chosen
        // from the same variable.
        const std::vector<uint8_t> bytes = swapped ? WriteStoredBytes<SwappedBinaryStreamWriteTransfer>(*settings)
                                                   : WriteStoredBytes<BinaryStreamWriteTransfer>(*settings);
        GraphicsSettings* checked = Make();
        const StoredReadResult result =
            ReadTypeChecked(tree, bytes, *checked, swapped ? kTransferSwapByteOrder : 0u, nullptr, "GraphicsSettings");
        EXPECT_FALSE(result.outOfRange);
        // Both passes are compared with the bytes in machine order, so swapped input must have
        // been turned round completely while it was read.
        EXPECT_EQ(WriteStoredBytes<BinaryStreamWriteTransfer>(*checked), first);
    }
}

TEST_F(GraphicsSettingsTest, OnlyAStoredBitsetOfOneWordReplacesTheBits)
{
    GraphicsSettings* blank = Make();
    // The manager read into already holds one entry; the stored list brings two.
    PlatformShaderDefines held;
    // Distinct values other than 0 in all three tiers make it visible whether a word was kept,
    // replaced or cleared by the read.
    held.shaderPlatform = 3;
    held.definesPerTier[0].word = 0xABu;
    held.definesPerTier[1].word = 0xCDu;
    held.definesPerTier[2].word = 0xEFu;
    settings->GetShaderDefinesPerShaderCompiler().push_back(held);

    StoredBytes defines(false);
    // The count of the list comes first. Each entry then has its platform and three bitsets, one
    // per tier, each written as a word count followed by that many words.
    defines.I32(2);
    // Entry 0 (held before the read): two words, one word, no words.
    defines.I32(3).I32(2).Value<uint32_t>(5).Value<uint32_t>(6).I32(1).Value<uint32_t>(0x10).I32(0);
    // Entry 1 (added by the read): two words, one word, three words.
    defines.I32(9).I32(2).Value<uint32_t>(7).Value<uint32_t>(8).I32(1).Value<uint32_t>(0x20).I32(3)
        .Value<uint32_t>(1).Value<uint32_t>(2).Value<uint32_t>(3);
    const std::vector<uint8_t> bytes = GraphicsSettingsBytesWithDefines(*blank, defines);
    const StoredReadResult read = ReadStoredBytes<BinaryStreamReadTransfer>(bytes, *settings);
    EXPECT_FALSE(read.outOfRange);
    // Shows that the words of a bitset with the wrong count are still read past. If they were
    // left, the 5 in entry 0 would be taken as the next count and the rest of the data would
    // shift.
    EXPECT_EQ(read.endPosition, bytes.size());

    const GraphicsSettings::ShaderDefinesList& list = settings->GetShaderDefinesPerShaderCompiler();
    ASSERT_EQ(list.size(), 2u);
    struct Case
    {
        size_t entry;
        int32_t tier;
        uint32_t word;
    };
    // In entry 0, two words leave 0xAB alone, one word turns 0xCD into 0x10, and no words leave
    // 0xEF. Entry 1 is new, so the tiers with two and three words stay at 0 and the middle one
    // becomes 0x20.
    const Case cases[] = {
        {0, 0, 0xABu}, {0, 1, 0x10u}, {0, 2, 0xEFu},
        {1, 0, 0u}, {1, 1, 0x20u}, {1, 2, 0u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(list[c.entry].definesPerTier[c.tier].word, c.word) << c.entry << " tier " << c.tier;
    EXPECT_EQ(list[1].shaderPlatform, 9);
}

TEST_F(GraphicsSettingsTest, AStoredBitsetCountBeyondTheBytesIsCorruptionNotAnAllocation)
{
    GraphicsSettings* blank = Make();
    StoredBytes defines(false);
    // One entry for platform 0 whose first bitset claims 2147483647 words, about 8 GB, while just
    // the four bytes of the switches and their padding follow.
    defines.I32(1).I32(0).I32(0x7FFFFFFF);
    const std::vector<uint8_t> bytes = GraphicsSettingsBytesWithDefines(*blank, defines);
    const StoredReadResult read = ReadStoredBytes<BinaryStreamReadTransfer>(bytes, *settings);
    EXPECT_TRUE(read.outOfRange);
    // Accepts an empty list as well as an entry that was added before the read failed; in the
    // latter case its first word must still be 0.
    for (const PlatformShaderDefines& entry : settings->GetShaderDefinesPerShaderCompiler())
        EXPECT_EQ(entry.definesPerTier[0].word, 0u);
}

TEST_F(GraphicsSettingsTest, TheDefinesOfTheExecutingPlatformAnswerHasShaderDefineWithinTheirRanges)
{
    PlatformShaderDefines other;
    other.shaderPlatform = 4;
    // All bits are set in an entry of a different platform, so picking the wrong entry would turn
    // on defines that are expected to be off.
    other.definesPerTier[0].word = ~0u;
    PlatformShaderDefines first;
    first.shaderPlatform = 14;
    first.definesPerTier[0].Set(0, true);
    first.definesPerTier[1].Set(31, true);
    first.definesPerTier[2].Set(7, true);
    // Same platform as the entry before it but with every tier 0 bit set. If the later entry won,
    // or the two were merged, define 1 of tier 0 would be on.
    PlatformShaderDefines second = first;
    second.definesPerTier[0].word = ~0u;
    settings->GetShaderDefinesPerShaderCompiler().push_back(other);
    settings->GetShaderDefinesPerShaderCompiler().push_back(first);
    settings->GetShaderDefinesPerShaderCompiler().push_back(second);

    // No entry for the running platform: every define is off.
    services.executingPlatform = 99;
    // Nothing has been selected before this call, so a platform without an entry leaves all 96
    // combinations of tier and define off.
    settings->SelectPlatformShaderDefines();
    for (int32_t tier = 0; tier < 3; ++tier)
        for (int32_t define = 0; define < 32; ++define)
            EXPECT_FALSE(settings->HasShaderDefine(tier, define));

    // The first entry of the platform is taken whole.
    services.executingPlatform = 14;
    settings->SelectPlatformShaderDefines();
    struct Case
    {
        int32_t tier;
        int32_t define;
        bool set;
    };
    // The outside values are picked to hit a set bit if the range check were replaced by wrapping
    // at 32: 32 would become bit 0, which tier 0 has, while -1 and 63 would become bit 31, which
    // tier 1 has.
    const Case cases[] = {
        {0, 0, true}, {0, 1, false}, {1, 31, true}, {1, 0, false}, {2, 7, true},
        // Outside the tiers or the word: false, never read past the arrays.
        {3, 0, false}, {-1, 0, false}, {0, 32, false}, {1, -1, false}, {1, 63, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(settings->HasShaderDefine(c.tier, c.define), c.set) << c.tier << " " << c.define;

    // Without a device, or when the platform has no entry, the selection keeps what it had.
    services.hasDevice = false;
    settings->SelectPlatformShaderDefines();
    EXPECT_TRUE(settings->HasShaderDefine(1, 31));
    services.hasDevice = true;
    services.executingPlatform = 99;
    // The earlier selection came from platform 14, where tier 0 has just bit 0. Define 5 must
    // therefore stay off, which shows that no other entry was taken instead.
    settings->SelectPlatformShaderDefines();
    EXPECT_TRUE(settings->HasShaderDefine(1, 31));
    EXPECT_FALSE(settings->HasShaderDefine(0, 5));
}

TEST_F(GraphicsSettingsTest, TheLightSwitchesRefreshEveryLightOnceOnAChangeOnly)
{
    GraphicsSettingsTestLight* first = MakeLight();
    GraphicsSettingsTestLight* second = MakeLight();

    // Both switches are off in a new manager, so these calls set the value already held and must
    // not touch the lights.
    settings->SetLightsUseLinearIntensity(false);
    settings->SetLightsUseColorTemperature(false);
    EXPECT_EQ(services.lightRefreshes, 0);

    settings->SetLightsUseLinearIntensity(true);
    EXPECT_TRUE(settings->GetLightsUseLinearIntensity());
    EXPECT_EQ(first->refreshes, 1);
    EXPECT_EQ(second->refreshes, 1);
    // Setting the same value again adds nothing: the total stays at 2, one refresh for each of the
    // two lights.
    settings->SetLightsUseLinearIntensity(true);
    EXPECT_EQ(services.lightRefreshes, 2);

    settings->SetLightsUseColorTemperature(true);
    EXPECT_TRUE(settings->GetLightsUseColorTemperature());
    EXPECT_EQ(first->refreshes, 2);
    EXPECT_EQ(second->refreshes, 2);
}

TEST_F(GraphicsSettingsTest, ReadingTheSwitchesRefreshesTheLightsWhenAValueChanges)
{
    GraphicsSettingsTestLight* light = MakeLight();
    GraphicsSettings* blank = Make();
    // A count of 0 stands for an empty define list, so the spliced bytes differ from a blank
    // manager in the switches alone.
    StoredBytes noDefines(false);
    noDefines.I32(0);

    struct Case
    {
        const char* what;
        bool heldLinear;
        bool storedLinear;
        bool storedTemperature;
        int refreshes;
    };
    // Turning both switches on in one read expects 1 refresh, not 2, so a light is refreshed once
    // per read and not once per changed switch.
    const Case cases[] = {
        {"same values", false, false, false, 0},
        {"linear turned on", false, true, false, 1},
        {"both turned on", false, true, true, 1},
        {"linear turned off", true, false, false, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A new manager for each row, so that the switches left by the previous row do not count
        // as held values.
        GraphicsSettings* target = Make();
        target->SetLightsUseLinearIntensity(c.heldLinear);
        // Cleared after the setter above, because turning the held switch on already refreshes the
        // light once and would spoil the count of the read.
        light->refreshes = 0;
        const std::vector<uint8_t> bytes =
            GraphicsSettingsBytesWithDefines(*blank, noDefines, c.storedLinear, c.storedTemperature);
        ReadStoredBytes<BinaryStreamReadTransfer>(bytes, *target);
        EXPECT_EQ(light->refreshes, c.refreshes);
        EXPECT_EQ(target->GetLightsUseLinearIntensity(), c.storedLinear);
        EXPECT_EQ(target->GetLightsUseColorTemperature(), c.storedTemperature);
    }
}

TEST_F(GraphicsSettingsTest, TypeCheckedDataOfVersionTenOrOlderLeavesBothSwitchesOff)
{
    GraphicsSettingsTestLight* light = MakeLight();
    struct Case
    {
        int32_t version;
        bool linear;
        bool temperature;
        bool expectLinear;
        bool expectTemperature;
        int refreshes;
    };
    // The stored switches are true in places where the result must be false: versions 9 and 10
    // drop them and cause no refresh, while versions 11 and 12 take them over and refresh the
    // light once.
    const Case cases[] = {
        {10, true, true, false, false, 0},
        {9, true, false, false, false, 0},
        {11, true, false, true, false, 1},
        {12, false, true, false, true, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.version);
        GraphicsSettingsOldStored old;
        old.version = c.version;
        old.linear = c.linear;
        old.temperature = c.temperature;
        StoredObject stored = StoreObject(old);
        GraphicsSettings* target = Make();
        // A marker in a field that the stored data does not mention. If the read reset missing
        // fields, the 77 would be gone.
        target->GetBuiltinShaderSettings(kBuiltinShaderLensFlare).shader.m_InstanceID = 77;
        light->refreshes = 0;
        ReadTypeChecked(stored.tree, stored.bytes, *target, 0u, nullptr, "GraphicsSettings");
        EXPECT_EQ(target->GetLightsUseLinearIntensity(), c.expectLinear);
        EXPECT_EQ(target->GetLightsUseColorTemperature(), c.expectTemperature);
        EXPECT_EQ(light->refreshes, c.refreshes);
        // Fields the data lacks keep their values.
        EXPECT_EQ(target->GetBuiltinShaderSettings(kBuiltinShaderLensFlare).shader.m_InstanceID, 77);
        EXPECT_EQ(target->GetTransparencySortAxis().z, 1.0f);
    }
}

TEST_F(GraphicsSettingsTest, PostResetRestoresTheDefaultsAndKeepsShadersSpriteMaterialPipelineAndDefines)
{
    FillDistinctGraphicsSettings(*settings);
    // Gives one kind the mode 0 while the others hold 10 and up, so the reset is shown to bring a
    // zero mode back to 1 as well.
    settings->GetBuiltinShaderSettings(kBuiltinShaderLegacyDeferredLighting).mode = 0;
    // FillDistinctGraphicsSettings does not set the switches, so they are turned on here to give
    // the reset something to undo.
    settings->SetLightsUseLinearIntensity(true);
    settings->SetLightsUseColorTemperature(true);

    settings->PostReset();
    settings->ApplyLoadedState(0);

    for (int32_t kind = 0; kind < kBuiltinShaderKindCount; ++kind)
    {
        EXPECT_EQ(settings->GetBuiltinShaderSettings(kind).mode, 1) << kind;
        EXPECT_EQ(settings->GetBuiltinShaderSettings(kind).shader.m_InstanceID, 100 + kind) << kind;
    }
    // The two shader lists are treated differently: the preloaded one is emptied, while the always
    // included one keeps both of its entries.
    EXPECT_TRUE(settings->GetPreloadedShaders().empty());
    ASSERT_EQ(settings->GetAlwaysIncludedShaders().size(), 2u);
    EXPECT_EQ(settings->GetAlwaysIncludedShaders()[1].m_InstanceID, 202);
    for (int32_t tier = 0; tier < GraphicsSettings::kTierCount; ++tier)
        EXPECT_EQ(settings->GetTierSettings(tier), TierGraphicsSettings()) << tier;
    EXPECT_EQ(settings->GetTransparencySortMode(), 0);
    EXPECT_EQ(settings->GetTransparencySortAxis().x, 0.0f);
    EXPECT_EQ(settings->GetTransparencySortAxis().y, 0.0f);
    EXPECT_EQ(settings->GetTransparencySortAxis().z, 1.0f);
    EXPECT_FALSE(settings->GetLightsUseLinearIntensity());
    EXPECT_FALSE(settings->GetLightsUseColorTemperature());
    // Gives the stored 401 because the recording services offer no pipeline material; with one
    // set, that material would be returned and hide the stored value.
    EXPECT_EQ(settings->GetSpritesDefaultMaterial(0), 401);
    EXPECT_EQ(settings->GetCustomRenderPipeline(), 501);
    ASSERT_EQ(settings->GetShaderDefinesPerShaderCompiler().size(), 1u);

    // A new manager starts the same way.
    GraphicsSettings* fresh = Make();
    fresh->PostReset();
    GraphicsSettings* constructed = Make();
    // Comparing stored bytes covers all stored fields at once, so a default that differs between
    // construction and PostReset shows without a check of its own.
    EXPECT_EQ(WriteStoredBytes<BinaryStreamWriteTransfer>(*fresh), WriteStoredBytes<BinaryStreamWriteTransfer>(*constructed));
}

TEST_F(GraphicsSettingsTest, OnlyIndexZeroGivesASpriteMaterialAndThePipelineOneComesFirst)
{
    settings->SetSpritesDefaultMaterial(401);
    struct Case
    {
        int32_t index;
        int32_t pipeline;
        int32_t expected;
    };
    // The index is decided before the pipeline is considered: index 1 gives 0 even when the
    // pipeline offers 77, while index 0 gives 77 ahead of the stored 401.
    const Case cases[] = {{0, 0, 401}, {1, 0, 0}, {-1, 0, 0}, {0, 77, 77}, {1, 77, 0}};
    for (const Case& c : cases)
    {
        services.pipeline2DMaterial = c.pipeline;
        EXPECT_EQ(settings->GetSpritesDefaultMaterial(c.index), c.expected) << c.index << " " << c.pipeline;
    }
}

TEST_F(GraphicsSettingsTest, ReplacingAnExistingPipelineAssetCleansUpFirstEvenForTheSameAsset)
{
    // A test light serves as the asset, since the settings need just an instance ID that belongs
    // to a live object.
    GraphicsSettingsTestLight* asset = MakeLight();
    const int32_t existing = asset->GetInstanceID();

    // Nothing was assigned before, so there is no old asset to clean up. The count goes to 1 when
    // the same asset is set again and to 2 when it is replaced by none.
    settings->SetRenderPipelineAsset(existing);
    EXPECT_EQ(s_GraphicsSettingsPipelineCleanups, 0);
    EXPECT_EQ(settings->GetCustomRenderPipeline(), existing);
    settings->SetRenderPipelineAsset(existing);
    EXPECT_EQ(s_GraphicsSettingsPipelineCleanups, 1);
    settings->SetRenderPipelineAsset(0);
    EXPECT_EQ(s_GraphicsSettingsPipelineCleanups, 2);
    EXPECT_EQ(settings->GetCustomRenderPipeline(), 0);

    // An asset that no longer resolves is not cleaned up; without the managed runtime nothing is
    // invoked, and the new asset is stored either way.
    settings->SetRenderPipelineAsset(123456789);
    // The asset being replaced is the ID 123456789, which belongs to no object, so the count stays
    // at 2 although the new asset is a live one.
    settings->SetRenderPipelineAsset(existing);
    EXPECT_EQ(s_GraphicsSettingsPipelineCleanups, 2);
    // A live asset is held at this moment, so replacing it would reach the hook; without one, the
    // call must still store the 0.
    SetRenderPipelineCleanupHook(nullptr);
    settings->SetRenderPipelineAsset(0);
    EXPECT_EQ(settings->GetCustomRenderPipeline(), 0);
}

TEST_F(GraphicsSettingsTest, WarmUpVisitsEachPreloadedCollectionInOrderAndGetMaterialNeedsAShader)
{
    settings->GetPreloadedShaders().push_back(GraphicsCollectionReference {5});
    // An empty reference between two filled ones: it is skipped and does not end the walk, so 5
    // and 7 are warmed up in that order.
    settings->GetPreloadedShaders().push_back(GraphicsCollectionReference {0});
    settings->GetPreloadedShaders().push_back(GraphicsCollectionReference {7});
    settings->WarmUpPreloadedShaders();
    EXPECT_EQ(services.warmedUp, (std::vector<int32_t> {5, 7}));

    Material* material = nullptr;
    // The light halo record has no shader in a new manager, so the call returns without asking the
    // services.
    settings->GetBuiltinShaderSettings(kBuiltinShaderLightHalo).GetMaterial(material, 1);
    EXPECT_TRUE(services.materialRequests.empty());
    settings->GetBuiltinShaderSettings(kBuiltinShaderDeferredShading).shader.m_InstanceID = 42;
    settings->GetBuiltinShaderSettings(kBuiltinShaderDeferredShading).GetMaterial(material, 2);
    // Ends the test if no request was recorded, because the next line reads the first element.
    ASSERT_EQ(services.materialRequests.size(), 1u);
    EXPECT_EQ(services.materialRequests[0], (std::pair<int32_t, int32_t> {42, 2}));
}

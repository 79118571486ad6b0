// The lightmap settings: the stored form (byte-identical round trips with every list empty in
// turn, the older versions' conversions, the reference remap's order), the shared record's copy
// on write, the baked texture table, the decode vectors and the GI switches.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/GfxDevice/Formats/HDRDecodeValues.h"
#include "Runtime/Math/ColorUtilities.h"
#include "Runtime/Objects/BaseLevels/Tests/StoredFormTestSupport.h"
#include "Runtime/Rendering/Lighting/LightProbes.h"
#include "Runtime/Rendering/Lighting/LightmapSettings.h"
#include "Runtime/Rendering/Lighting/Lightmaps/Tests/StoredLightmapSettingsLayout.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Renderers/Tests/RendererTestSupport.h"
#include "Runtime/Rendering/Textures/BuiltinTextures.h"
#include "Runtime/Rendering/Textures/Texture2D.h"
#include "Runtime/Serialization/Remap/PPtrRemapTransfer.h"
#include "Runtime/Serialization/TypeChecked/FieldRenameRegistry.h"
#include "Runtime/Serialization/TypeTrees/FindTypeTreeNodeByPath.h"

namespace
{
// The hook is a plain function without a context argument, so the colour space it reports has to
// live in a global. The decode test uses 0 for gamma, 1 for linear and -1 for a colour space that
// is not known yet.
int g_LightmapTestColorSpace = -1;
int LightmapTestColorSpace() { return g_LightmapTestColorSpace; }

// The second word is the complement of the first, so different inputs give different hashes, both
// halves differ between them, and no result is all zero. A reader that dropped or swapped a half
// would be noticed.
Hash128 LightmapTestHash(uint64_t low)
{
    Hash128 hash;
    hash.hashData.u64[0] = low;
    hash.hashData.u64[1] = ~low;
    return hash;
}

/// The stored form of the settings: the tree of their layout and their bytes.
StoredObject StoreSettings(LightmapSettings& settings)
{
    // The tree and the bytes are taken from the same object in the same state, because the
    // type-checked read walks the bytes by the tree and the two have to describe the same layout.
    StoredObject stored;
    BuildStoredTree(stored.tree, settings, "LightmapSettings");
    stored.bytes = WriteStoredBytes<BinaryStreamWriteTransfer>(settings);
    return stored;
}

// Shared set-up for the settings tests: it installs the colour space hook for each test and builds
// either default settings or a fully filled set whose indices agree with each other. Tests that
// need broken or emptied data start from the filled set and change one thing.
class LightmapSettingsTest : public RendererTest
{
protected:
    void SetUp() override
    {
        RendererTest::SetUp();
        // Put back to unknown before the hook is installed, so a value left by an earlier test is
        // never reported to this one.
        g_LightmapTestColorSpace = -1;
        SetActiveColorSpaceHook(&LightmapTestColorSpace);
    }
    void TearDown() override
    {
        // The hook goes before the base class tears down, the reverse of the order in SetUp.
        SetActiveColorSpaceHook(nullptr);
        RendererTest::TearDown();
    }

    LightmapSettings& MakeSettings()
    {
        LightmapSettings* settings = Make<LightmapSettings>();
        // Reset gives the known starting switches, among them the shadow mask and baked lightmaps
        // on. The conversion tests rely on this: an expected false there must come from the read
        // and cannot be a leftover.
        settings->Reset();
        return *settings;
    }
    Texture2D& MakeTexture(int32_t lightmapFormat = 0, int32_t colorSpace = 0)
    {
        Texture2D* texture = Make<Texture2D>();
        texture->StoreLightmapFormat(lightmapFormat);
        texture->StoreColorSpace(colorSpace);
        return *texture;
    }

    /// A mapping of two systems over three renderers in two atlases, a probe set and a terrain.
    static void FillMapping(EnlightenSceneMapping& mapping)
    {
        // Renderer 0 belongs to system 0, renderers 1 and 2 to system 1. These numbers must match
        // the runs given to the systems below, or the mapping is thrown away on read.
        for (int i = 0; i < 3; ++i)
        {
            EnlightenRendererInformation renderer;
            // Gives the ids -20, -22 and -24, which the remap and lookup tests name literally.
            renderer.renderer = -2 * (i + 10);
            renderer.dynamicLightmapSTInSystem = Vector4f(0.5f, 0.25f, 0.125f * float(i), 0.0625f);
            renderer.systemId = i == 0 ? 0 : 1;
            renderer.instanceHash = LightmapTestHash(100 + i);
            mapping.m_Renderers.push_back(renderer);
        }
        // System 0 covers the run that starts at 0 with length 1, system 1 the run that starts at
        // 1 with length 2. Together they cover the three renderers in order, without a gap or an
        // overlap.
        EnlightenSystemInformation first;
        first.rendererIndex = 0;
        first.rendererSize = 1;
        first.atlasIndex = 0;
        first.atlasOffsetX = 3;
        first.atlasOffsetY = 4;
        first.inputSystemHash = LightmapTestHash(7);
        first.radiositySystemHash = LightmapTestHash(8);
        // The copy keeps the atlas offsets and the radiosity hash of the first system; only the
        // run, the atlas and the input hash are then changed.
        EnlightenSystemInformation second = first;
        second.rendererIndex = 1;
        second.rendererSize = 2;
        second.atlasIndex = 1;
        second.inputSystemHash = LightmapTestHash(9);
        mapping.m_Systems.push_back(first);
        mapping.m_Systems.push_back(second);
        mapping.m_Probesets.push_back(LightmapTestHash(55));
        // The last value is the first system of the atlas: atlas 0 starts at system 0 and atlas 1
        // at system 1, which agrees with the atlasIndex of each system.
        mapping.m_SystemAtlases.push_back(EnlightenSystemAtlasInformation {256, LightmapTestHash(60), 0});
        mapping.m_SystemAtlases.push_back(EnlightenSystemAtlasInformation {128, LightmapTestHash(61), 1});
        // One chunk by one chunk starting at system 1 uses up the systems exactly: 1 + 1 * 1 = 2.
        // Any larger terrain would point past them.
        mapping.m_TerrainChunks.push_back(EnlightenTerrainChunksInformation {1, 1, 1});
        // The lists were filled directly, so the lookup behind FindRendererInformation has to be
        // rebuilt by hand after the last change to the renderers.
        mapping.RebuildRendererLookup();
    }

    /// Settings with every list filled and every switch away from its default.
    LightmapSettings& MakeFilledSettings()
    {
        LightmapSettings& settings = MakeSettings();
        FillMapping(settings.GetEnlightenSceneMapping());
        LightProbes* probes = Make<LightProbes>();
        settings.SetLightProbes(probes);
        // The members are colour, directional and shadow mask. The first entry leaves out the
        // directional map and the second has nothing else, so each member is stored once as zero
        // and at least once as a real reference.
        const LightmapData lightmaps[2] = {{MakeTexture().GetInstanceID(), 0, MakeTexture().GetInstanceID()},
            {0, MakeTexture().GetInstanceID(), 0}};
        settings.SetLightmaps(lightmaps, 2);
        settings.SetLightmapsMode(kLightmapsModeNonDirectional);
        GISettings& gi = settings.GetGISettings();
        gi.bounceScale = 2.0f;
        gi.indirectOutputScale = 3.0f;
        gi.albedoBoost = 4.0f;
        gi.temporalCoherenceThreshold = 0.5f;
        gi.environmentLightingMode = 1;
        gi.enableBakedLightmaps = false;
        gi.enableRealtimeLightmaps = true;
        settings.SetUseShadowmask(false);
        return settings;
    }

    FileReferenceScope m_References;
};
} // namespace

TEST_F(LightmapSettingsTest, TheStoredFormListsItsFieldsInOrderWithTheirVersions)
{
    LightmapSettings& settings = MakeFilledSettings();
    TypeTree tree(kMemTempAlloc);
    BuildStoredTree(tree, settings, "LightmapSettings");
    EXPECT_EQ(tree.Root().GetNode().m_Version, 11);
    std::vector<std::string> top;
    // Walks only the direct children, so the comparison below fails on a missing, extra, renamed
    // or reordered field at the top level. Nested fields are left to the table of paths.
    for (TypeTreeIterator child = tree.Root().FirstChild(); !child.IsNull(); child = child.Next())
        top.push_back(std::string(child.Type()) + " " + child.Name());
    EXPECT_EQ(top, (std::vector<std::string>{"EnlightenSceneMapping m_EnlightenSceneMapping",
                       "PPtr<LightProbes> m_LightProbes", "vector m_Lightmaps", "int m_LightmapsMode",
                       "GISettings m_GISettings", "bool m_UseShadowmask"}));

    struct Row
    {
        const char* path;
        const char* type;
        int32_t version;
    };
    // A path through Array.data names the element type of a list, whatever the list holds. Only
    // LightmapData and GISettings carry version 2 here, the two nested types whose older forms are
    // converted on read. The bytes[15] row reaches the last of the sixteen hash bytes.
    const Row rows[] = {
        {"m_EnlightenSceneMapping.m_Renderers.Array.data", "EnlightenRendererInformation", 1},
        {"m_EnlightenSceneMapping.m_Renderers.Array.data.renderer", "PPtr<Object>", 1},
        {"m_EnlightenSceneMapping.m_Renderers.Array.data.dynamicLightmapSTInSystem", "Vector4f", 1},
        {"m_EnlightenSceneMapping.m_Renderers.Array.data.instanceHash", "Hash128", 1},
        {"m_EnlightenSceneMapping.m_Systems.Array.data.rendererSize", "unsigned int", 1},
        {"m_EnlightenSceneMapping.m_Systems.Array.data.radiositySystemHash.bytes[15]", "UInt8", 1},
        {"m_EnlightenSceneMapping.m_Probesets.Array.data", "Hash128", 1},
        {"m_EnlightenSceneMapping.m_SystemAtlases.Array.data.firstSystemId", "int", 1},
        {"m_EnlightenSceneMapping.m_TerrainChunks.Array.data.numChunksInY", "int", 1},
        {"m_LightProbes.m_PathID", "SInt64", 1},
        {"m_Lightmaps.Array.data", "LightmapData", 2},
        {"m_Lightmaps.Array.data.m_ShadowMask", "PPtr<Texture2D>", 1},
        {"m_GISettings", "GISettings", 2},
        {"m_GISettings.m_EnvironmentLightingMode", "unsigned int", 1},
        {"m_GISettings.m_EnableRealtimeLightmaps", "bool", 1},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.path);
        const TypeTreeIterator node = FindTypeTreeNodeByPath(tree.Root(), row.path);
        // An assertion and not an expectation, because the node is dereferenced on the next lines.
        ASSERT_FALSE(node.IsNull());
        EXPECT_STREQ(node.Type(), row.type);
        EXPECT_EQ(node.GetNode().m_Version, row.version);
    }
    // The vector node alone carries the vector flag; its floats do not.
    const TypeTreeIterator vector =
        FindTypeTreeNodeByPath(tree.Root(), "m_EnlightenSceneMapping.m_Renderers.Array.data.dynamicLightmapSTInSystem");
    EXPECT_NE(vector.GetNode().m_MetaFlag & kEnlightenVectorNodeFlag, 0u);
    EXPECT_EQ(vector.FirstChild().GetNode().m_MetaFlag & kEnlightenVectorNodeFlag, 0u);
}

// Writes, reads and writes again, then compares the two byte streams. An empty list leaves only
// its count in the stream, so a wrong count or wrong padding shifts everything stored after it and
// shows up as a difference.
TEST_F(LightmapSettingsTest, EveryListEmptyInTurnRoundTripsByteForByte)
{
    // Each row empties one list of the filled settings (the last empties them all).
    enum Emptied
    {
        kRenderers,
        kSystems,
        kProbesets,
        kAtlases,
        kTerrainChunks,
        kLightmaps,
        kEverything
    };
    const Emptied rows[] = {kRenderers, kSystems, kProbesets, kAtlases, kTerrainChunks, kLightmaps, kEverything};
    for (const Emptied emptied : rows)
    {
        SCOPED_TRACE(int(emptied));
        LightmapSettings& settings = MakeFilledSettings();
        EnlightenSceneMapping& mapping = settings.GetEnlightenSceneMapping();
        // The indices of a list left behind must still point inside the others to be kept on
        // read, so the dependent lists go with the emptied one.
        if (emptied == kRenderers || emptied == kEverything)
        {
            mapping.m_Renderers.clear();
            // Each system keeps its place but gets the empty run 0 + 0, which is still valid with
            // no renderers left. The old run of system 1, reaching up to 3, would make the read
            // drop the whole mapping.
            for (EnlightenSystemInformation& system : mapping.m_Systems)
                system.rendererIndex = system.rendererSize = 0;
            mapping.m_TerrainChunks.clear();
        }
        // Systems name their atlas and atlases name their first system, so neither list can be
        // emptied alone. The mapping is cleared as a whole for both rows.
        if (emptied == kSystems || emptied == kAtlases || emptied == kEverything)
            mapping.Clear();
        if (emptied == kProbesets || emptied == kEverything)
            mapping.m_Probesets.clear();
        if (emptied == kTerrainChunks || emptied == kEverything)
            mapping.m_TerrainChunks.clear();
        if (emptied == kLightmaps || emptied == kEverything)
            settings.SetLightmaps(nullptr, 0);
        // The branches above edit the lists directly, so the lookup is brought back in step before
        // the settings are used.
        mapping.RebuildRendererLookup();

        const std::vector<uint8_t> written = WriteStoredBytes<BinaryStreamWriteTransfer>(settings);
        LightmapSettings& read = MakeSettings();
        ReadStoredBytes<BinaryStreamReadTransfer>(written, read);
        EXPECT_EQ(WriteStoredBytes<BinaryStreamWriteTransfer>(read), written);
        // Equal bytes alone would also result if a field were ignored by both the writer and the
        // reader, so some values are checked directly against the filled settings.
        EXPECT_EQ(read.GetLightmapsMode(), kLightmapsModeNonDirectional);
        EXPECT_FALSE(read.GetUseShadowmask());
        EXPECT_EQ(read.GetLightProbesInstanceID(), settings.GetLightProbesInstanceID());
        // In the row without renderers this expects both systems to survive, which shows that the
        // mapping was accepted and not cleared as invalid.
        EXPECT_EQ(read.GetEnlightenSceneMapping().m_Systems.size(), mapping.m_Systems.size());

        // The type-checked read of the current layout converts nothing.
        const StoredObject stored = StoreSettings(settings);
        LightmapSettings& checked = MakeSettings();
        // Takes the other read path, which matches fields by the stored tree. It must stay inside
        // the data and end with the same bytes as the plain binary read.
        EXPECT_FALSE(ReadTypeChecked(stored.tree, stored.bytes, checked, 0, GetFieldRenameRegistry(), "LightmapSettings").outOfRange);
        EXPECT_EQ(WriteStoredBytes<BinaryStreamWriteTransfer>(checked), written);
    }
}

// Each row stores an older layout, reads it into freshly reset settings and checks the converted
// result. Rows differ in version and in which of the old fields are present, since an absent field
// and one stored as zero take different paths.
TEST_F(LightmapSettingsTest, OlderDataIsConvertedAsItsVersionNeeds)
{
    struct Case
    {
        const char* what;
        int32_t version;
        int32_t mode;
        bool withShadowMaskMode;
        int32_t shadowMaskMode;
        bool withCapitalShadowMask;
        bool capitalShadowMask;
        bool storedBaked;
        bool storedRealtime;
        int32_t expectedMode;
        bool expectedShadowmask;
        bool expectedBaked;
        bool expectedRealtime;
    };
    // Up to version 8 the rows expect no shadow mask although Reset switches it on, so the
    // conversion has to assign it. Mode 5 becomes 1 in version 8 but mode 3 survives in version
    // 11, so the clamp must depend on the version. Version 1 stores baked off and realtime on and
    // expects the opposite.
    const Case cases[] = {
        {"version 1: directional, baked only", 1, 0, false, 0, false, false, false, true, 1, false, true, false},
        {"version 3: the mode becomes directional", 3, 0, false, 0, false, false, true, true, 1, false, true, true},
        {"version 8: a mode above 1 becomes 1", 8, 5, false, 0, false, false, true, true, 1, false, true, true},
        {"version 8: mode 0 stays", 8, 0, false, 0, false, false, true, true, 0, false, true, true},
        {"version 9: shadow mask mode 2 without the later flag", 9, 0, true, 2, false, false, true, true, 0, true, true,
            true},
        {"version 9: shadow mask mode 0", 9, 0, true, 0, false, false, true, true, 0, false, true, true},
        {"version 9: no shadow mask mode reads as 0", 9, 0, false, 0, false, false, true, true, 0, false, true, true},
        {"version 10: the capital flag decides", 10, 0, false, 0, true, true, true, true, 0, true, true, true},
        {"version 10: without the capital flag the mode's answer stays", 10, 0, true, 1, false, false, true, true, 0,
            true, true, true},
        {"version 11: a mode above 1 is kept", 11, 3, false, 0, false, false, false, false, 3, true, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        StoredLightmapSettingsLayout old;
        old.version = c.version;
        old.mode = c.mode;
        old.withShadowMaskMode = c.withShadowMaskMode;
        old.shadowMaskMode = c.shadowMaskMode;
        old.withCapitalShadowMask = c.withCapitalShadowMask;
        old.capitalShadowMask = c.capitalShadowMask;
        old.gi.enableBakedLightmaps = c.storedBaked;
        old.gi.enableRealtimeLightmaps = c.storedRealtime;
        const StoredObject stored = StoreObject(old);
        LightmapSettings& settings = MakeSettings();
        EXPECT_FALSE(ReadTypeChecked(stored.tree, stored.bytes, settings, 0, GetFieldRenameRegistry(), "LightmapSettings").outOfRange);
        EXPECT_EQ(settings.GetLightmapsMode(), c.expectedMode);
        EXPECT_EQ(settings.GetUseShadowmask(), c.expectedShadowmask);
        EXPECT_EQ(settings.GetGISettings().enableBakedLightmaps, c.expectedBaked);
        EXPECT_EQ(settings.GetGISettings().enableRealtimeLightmaps, c.expectedRealtime);
    }
}

// The nested types have versions of their own, so entries and GI settings are converted
// independently of the version of the settings. The first three rows vary the entry and the last
// three the GI settings.
TEST_F(LightmapSettingsTest, OlderLightmapEntriesAndGISettingsAreConverted)
{
    struct Case
    {
        const char* what;
        int32_t dataVersion;
        bool withIndirect;
        int32_t giVersion;
        bool withDynamicEnvironment;
        bool dynamicEnvironment;
        bool expectIndirectAsDirectional;
        uint32_t expectedEnvironmentMode;
    };
    // Version 1 entries prefer the indirect map when one is stored and fall back to the
    // directional one; version 2 entries ignore it. For GI settings of version 1 the old flag
    // decides the environment mode: true or absent gives 0, false gives 1.
    const Case cases[] = {
        {"version 1 entries keep their directional map as the indirect one", 1, true, 2, false, true, true, 7},
        {"version 1 entries without it keep the directional map", 1, false, 2, false, true, false, 7},
        {"version 2 entries ignore an indirect map", 2, true, 2, false, true, false, 7},
        {"GI settings of version 1 without the flag: dynamic", 2, false, 1, false, true, false, 0},
        {"GI settings of version 1 with a dynamic environment", 2, false, 1, true, true, false, 0},
        {"GI settings of version 1 with a fixed environment", 2, false, 1, true, false, false, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Two different textures, so the resulting id tells which of the two stored references was
        // taken.
        Texture2D& directional = MakeTexture();
        Texture2D& indirect = MakeTexture();
        // Sets the version and fields of the stored entry type for this iteration. It has to exist
        // before StoreObject builds the tree and writes the bytes, and it ends with the loop body
        // so the next row starts with its own shape.
        const ScopedStoredLightmapDataShape shape(c.dataVersion, c.withIndirect);
        StoredLightmapSettingsLayout old;
        StoredLightmapDataLayout entry;
        entry.directional.m_InstanceID = directional.GetInstanceID();
        entry.indirect.m_InstanceID = indirect.GetInstanceID();
        old.lightmaps.push_back(entry);
        old.gi.version = c.giVersion;
        // 7 is a marker that neither conversion result equals. It comes through unchanged for
        // version 2, while version 1 must replace it by 0 or 1.
        old.gi.environmentLightingMode = 7;
        old.gi.withDynamicEnvironment = c.withDynamicEnvironment;
        old.gi.dynamicEnvironment = c.dynamicEnvironment;
        const StoredObject stored = StoreObject(old);
        LightmapSettings& settings = MakeSettings();
        ReadTypeChecked(stored.tree, stored.bytes, settings, 0, GetFieldRenameRegistry(), "LightmapSettings");
        ASSERT_EQ(settings.GetLightmaps().size(), 1u);
        EXPECT_EQ(settings.GetLightmaps()[0].directionalLightmap,
            c.expectIndirectAsDirectional ? indirect.GetInstanceID() : directional.GetInstanceID());
        EXPECT_EQ(settings.GetGISettings().environmentLightingMode, c.expectedEnvironmentMode);
    }
}

// Starts from a valid mapping of three renderers, two systems and two atlases, breaks one index
// and expects the read to drop the mapping as a whole, since its lists refer to each other by
// index.
TEST_F(LightmapSettingsTest, AMappingThatPointsOutsideItsListsIsClearedWithOneWarning)
{
    struct Case
    {
        const char* what;
        // A plain function pointer is enough because the lambdas capture nothing; each works on
        // the mapping it is handed.
        void (*spoil)(EnlightenSceneMapping&);
    };
    // Valid systems and atlases are 0 and 1. A size of 3 at run start 1 ends at 4, past three
    // renderers. The wrapping row is the subtle one: 0xFFFFFFFF + 2 is 1 in 32 bits, which a check
    // on the plain sum would accept. Two chunks by one from system 1 end at 3, past two systems.
    const Case cases[] = {
        {"a renderer's system past the systems", [](EnlightenSceneMapping& m) { m.m_Renderers[2].systemId = 2; }},
        {"a negative system", [](EnlightenSceneMapping& m) { m.m_Renderers[0].systemId = -1; }},
        {"a system's renderers past the list", [](EnlightenSceneMapping& m) { m.m_Systems[1].rendererSize = 3; }},
        {"a renderer run that wraps", [](EnlightenSceneMapping& m) { m.m_Systems[1].rendererIndex = 0xFFFFFFFFu; }},
        {"a system's atlas past the atlases", [](EnlightenSceneMapping& m) { m.m_Systems[0].atlasIndex = 2; }},
        {"an atlas's first system past the systems", [](EnlightenSceneMapping& m) { m.m_SystemAtlases[1].firstSystemId = 5; }},
        {"a renderer outside its system's run", [](EnlightenSceneMapping& m) { m.m_Renderers[0].systemId = 1; }},
        {"renderer runs out of order",
            [](EnlightenSceneMapping& m) {
                // Both runs are still inside the list, 2 to 2 and 0 to 1, so a range check alone
                // would pass. What breaks is the order, and with it the agreement with the system
                // each renderer names.
                m.m_Systems[0].rendererIndex = 2;
                m.m_Systems[1].rendererIndex = 0;
            }},
        {"atlases out of system order",
            [](EnlightenSceneMapping& m) {
                // Both atlas indices exist, but they now fall from 1 to 0 as the systems go up and
                // disagree with the first system each atlas stores.
                m.m_Systems[0].atlasIndex = 1;
                m.m_Systems[1].atlasIndex = 0;
            }},
        {"an atlas starting at another atlas's system", [](EnlightenSceneMapping& m) { m.m_SystemAtlases[1].firstSystemId = 0; }},
        {"a terrain's chunks past the systems", [](EnlightenSceneMapping& m) { m.m_TerrainChunks[0].numChunksInX = 2; }},
        {"a terrain with negative chunks", [](EnlightenSceneMapping& m) { m.m_TerrainChunks[0].numChunksInY = -1; }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        LightmapSettings& settings = MakeFilledSettings();
        c.spoil(settings.GetEnlightenSceneMapping());
        // The broken mapping is written as it stands; the check under test belongs to the read.
        const std::vector<uint8_t> written = WriteStoredBytes<BinaryStreamWriteTransfer>(settings);
        LightmapSettings& read = MakeSettings();
        // Created after the write and just before the read, so the count below covers only
        // messages of the read.
        LogCapture log;
        ReadStoredBytes<BinaryStreamReadTransfer>(written, read);
        EXPECT_EQ(log.CountContaining("GI scene mapping of the lightmap settings points outside"), 1);
        const EnlightenSceneMapping& mapping = read.GetEnlightenSceneMapping();
        EXPECT_TRUE(mapping.m_Renderers.empty());
        EXPECT_TRUE(mapping.m_Systems.empty());
        EXPECT_TRUE(mapping.m_SystemAtlases.empty());
        // -20 is the first renderer of the filled mapping. The lookup must be emptied with the
        // lists, or it would still answer for a renderer that is gone.
        EXPECT_EQ(mapping.FindRendererInformation(-20), nullptr);
        // The rest of the settings is read as stored.
        EXPECT_EQ(read.GetLightmaps().size(), 2u);
    }
    // The counterpart to the rows: the same mapping left unbroken is read without any message and
    // keeps its renderers. Without this, a read that rejected every mapping would pass the loop
    // above.
    LightmapSettings& settings = MakeFilledSettings();
    const std::vector<uint8_t> written = WriteStoredBytes<BinaryStreamWriteTransfer>(settings);
    LightmapSettings& read = MakeSettings();
    LogCapture log;
    ReadStoredBytes<BinaryStreamReadTransfer>(written, read);
    EXPECT_TRUE(log.Empty());
    EXPECT_NE(read.GetEnlightenSceneMapping().FindRendererInformation(-20), nullptr);
}

TEST_F(LightmapSettingsTest, TheRemapVisitsTheMappingsRenderersThenTheProbesThenTheLightmaps)
{
    LightmapSettings& settings = MakeFilledSettings();
    // Three different ids in one entry, so the visiting order inside an entry can be told apart as
    // well: colour, directional, shadow mask.
    const LightmapData entries[1] = {{-100, -102, -104}};
    settings.SetLightmaps(entries, 1);
    settings.SetLightProbesInstanceID(-50);
    // One id from each group is given a replacement. The other ids matter only for the record of
    // what was visited.
    TableRemap remap({{-20, -21}, {-50, -51}, {-104, -105}});
    PPtrRemapTransfer transfer;
    transfer.Init(0, true);
    transfer.SetRemapFunctor(&remap);
    settings.TransferReferenceRemap(transfer);
    // Each reference is expected exactly once and in this order, so a duplicate visit fails as
    // well as a missing one.
    EXPECT_EQ(remap.m_Seen, (std::vector<int32_t>{-20, -22, -24, -50, -100, -102, -104}));
    EXPECT_EQ(settings.GetEnlightenSceneMapping().m_Renderers[0].renderer, -21);
    EXPECT_EQ(settings.GetLightProbesInstanceID(), -51);
    EXPECT_EQ(settings.GetLightmaps()[0].shadowMask, -105);
    // The lookup follows the remapped renderer.
    EXPECT_NE(settings.GetEnlightenSceneMapping().FindRendererInformation(-21), nullptr);
    // The old key must be gone too; adding the new id beside it would leave a lookup that answers
    // for a renderer no longer listed.
    EXPECT_EQ(settings.GetEnlightenSceneMapping().FindRendererInformation(-20), nullptr);
}

TEST_F(LightmapSettingsTest, TheBakedTableResolvesEveryEntryAndMissingTexturesAreBlack)
{
    LightmapSettings& settings = MakeSettings();
    // With no entries there is nothing to resolve, and the rebuild reports that by returning
    // false.
    EXPECT_FALSE(settings.RebuildLightmapTextureTable());
    // Each call hands out a reference that the caller has to give back with Release.
    SharedLightmapData* empty = settings.GetSharedLightmapData();
    EXPECT_EQ(empty->m_BakedTable.size(), 0u);
    EXPECT_FALSE(empty->m_HasShadowMask);
    EXPECT_EQ(empty->m_LightmapsMode, 1);
    empty->Release();

    Texture2D& colour = MakeTexture();
    Texture2D& mask = MakeTexture();
    // A live object of the wrong class, so its id can be found but must not be taken for a
    // texture.
    Material* notATexture = Make<Material>();
    const TextureID black = GetBuiltinBlackTextureID();
    struct Row
    {
        const char* what;
        LightmapData entry;
        LightmapTextureIDs expected;
        bool shadowMask;
    };
    // Every slot gets an id, with black where no texture is found, so a table entry is never left
    // without one. The shadow mask flag follows the resolved texture and not the stored id: -12345
    // is not zero and still leaves it false.
    const Row rows[] = {
        {"all missing", {0, 0, 0}, {black, black, black}, false},
        {"a colour map", {colour.GetInstanceID(), 0, 0}, {colour.GetTextureID(), black, black}, false},
        {"an object that is no texture", {notATexture->GetInstanceID(), -12345, 0}, {black, black, black}, false},
        {"a missing shadow mask does not count", {0, 0, -12345}, {black, black, black}, false},
        {"a shadow mask", {0, colour.GetInstanceID(), mask.GetInstanceID()}, {black, colour.GetTextureID(), mask.GetTextureID()},
            true},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        // No rebuild is requested here, so setting the list has to bring the table up to date by
        // itself.
        settings.SetLightmaps(&row.entry, 1);
        SharedLightmapData* data = settings.GetSharedLightmapData();
        ASSERT_EQ(data->m_BakedTable.size(), 1u);
        EXPECT_EQ(data->m_BakedTable[0].lightmap, row.expected.lightmap);
        EXPECT_EQ(data->m_BakedTable[0].directional, row.expected.directional);
        EXPECT_EQ(data->m_BakedTable[0].shadowMask, row.expected.shadowMask);
        EXPECT_EQ(data->m_HasShadowMask, row.shadowMask);
        // Given back before the next row, so the record is not still shared when SetLightmaps
        // changes it again.
        data->Release();
    }
    // An empty list empties the table and the scenes' ranges.
    settings.SetLightmaps(nullptr, 0);
    EXPECT_TRUE(settings.GetLightmaps().empty());
    EXPECT_TRUE(settings.GetLightmapSceneRanges().empty());
    SharedLightmapData* data = settings.GetSharedLightmapData();
    EXPECT_EQ(data->m_BakedTable.size(), 0u);
    data->Release();
}

TEST_F(LightmapSettingsTest, AReaderKeepsItsRecordWhileTheSettingsChange)
{
    LightmapSettings& settings = MakeSettings();
    SharedLightmapData* held = settings.GetSharedLightmapData();
    // One reference belongs to the settings and one to this test. That count above one is what
    // makes the next change copy the record.
    EXPECT_EQ(held->GetRefCount(), 2);

    // Setting the mode it already has still gives the settings a record of their own.
    settings.SetLightmapsMode(kLightmapsModeDirectional);
    SharedLightmapData* after = settings.GetSharedLightmapData();
    EXPECT_NE(after, held);
    // The settings have let go of the old record, which now lives only through the reference held
    // here.
    EXPECT_EQ(held->GetRefCount(), 1);
    EXPECT_EQ(after->m_LightmapsMode, kLightmapsModeDirectional);

    const LightmapTextureIDs realtime[2] = {{1, 2, 3}, {4, 5, 6}};
    // The record in after is held by this test, so this change has to go to a new copy.
    // SetLightmaps below then adds to that copy, which is why latest ends with two realtime
    // entries and one baked one.
    settings.SetRealtimeLightmapTextures(realtime, 2);
    const LightmapData lightmap = {MakeTexture().GetInstanceID(), 0, 0};
    settings.SetLightmaps(&lightmap, 1);
    SharedLightmapData* latest = settings.GetSharedLightmapData();
    EXPECT_NE(latest, after);
    // The reader's record must not see either change: both tables stay as empty as when it was
    // fetched.
    EXPECT_EQ(after->m_RealtimeTable.size(), 0u);
    EXPECT_EQ(after->m_BakedTable.size(), 0u);
    ASSERT_EQ(latest->m_RealtimeTable.size(), 2u);
    EXPECT_EQ(latest->m_RealtimeTable[1].shadowMask, 6u);
    EXPECT_EQ(latest->m_BakedTable.size(), 1u);

    // A record nobody else holds is changed in place.
    latest->Release();
    settings.SetLightmapsMode(kLightmapsModeNonDirectional);
    SharedLightmapData* same = settings.GetSharedLightmapData();
    EXPECT_EQ(same->m_LightmapsMode, kLightmapsModeNonDirectional);
    EXPECT_EQ(same->m_RealtimeTable.size(), 2u) << "the copy took the tables along";
    same->Release();
    // held and after were kept to the end on purpose, so their records could be compared while
    // newer ones existed. Each fetch in this test is matched by one Release.
    held->Release();
    after->Release();
}

TEST_F(LightmapSettingsTest, TheDecodeVectorsFollowTheFirstLightmapAndTheColourSpace)
{
    LightmapSettings& settings = MakeSettings();
    Vector4f decode = settings.GetBakedLightmapDecodeValues();
    // With no first lightmap to take a format from, the vector multiplies by one with an exponent
    // of one, which leaves a sample unchanged.
    EXPECT_EQ(decode, Vector4f(1.0f, 1.0f, 0.0f, 0.0f)) << "no lightmap";

    struct Row
    {
        const char* what;
        int32_t format;
        int32_t textureColorSpace;
        int activeColorSpace;
    };
    const Row rows[] = {
        {"RGBM 5 in gamma space", kHDREncodingRGBM5, 1, 0},
        {"RGBM 5 of gamma data in linear space", kHDREncodingRGBM5, 1, 1},
        {"RGBM 5 of linear data in linear space", kHDREncodingRGBM5, 0, 1},
        {"double LDR", kHDREncodingDoubleLDR, 1, 1},
        {"before the player settings exist", kHDREncodingRGBM2, 1, -1},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        // Set before the lightmaps are assigned and before the values are asked for, so the result
        // is right whichever of the two steps reads the colour space.
        g_LightmapTestColorSpace = row.activeColorSpace;
        // The second texture is there to be ignored. In the rows with another format than RGBM 2,
        // taking the format from it would give a different vector.
        const LightmapData entries[2] = {{MakeTexture(row.format, row.textureColorSpace).GetInstanceID(), 0, 0},
            {MakeTexture(kHDREncodingRGBM2, 0).GetInstanceID(), 0, 0}};
        settings.SetLightmaps(entries, 2);
        Vector4f expected;
        // The linear flag needs both a linear active space and a texture whose stored colour space
        // is not 0. Of the five rows only the second and the fourth set it; the unknown space -1
        // counts as not linear.
        GetHDRDecodeValues(expected, row.format, row.activeColorSpace == 1 && row.textureColorSpace != 0);
        EXPECT_EQ(settings.GetBakedLightmapDecodeValues(), expected);
    }

    // Without a GI runtime the outputs count as encoded; the half-float format is the runtime's
    // to tell (its tests cover it).
    struct RealtimeRow
    {
        const char* what;
        int activeColorSpace;
        Vector4f expected;
    };
    // Only the exponent depends on the colour space. An unknown space gets 1.0 like linear,
    // whereas the baked vector above treats unknown like gamma.
    const RealtimeRow realtimeRows[] = {
        {"encoded, linear", 1, {5.0f, 1.0f, 0.0f, 0.0f}},
        {"encoded, gamma", 0, {5.0f, 0.45454547f, 0.0f, 0.0f}},
        {"colour space unknown", -1, {5.0f, 1.0f, 0.0f, 0.0f}},
    };
    for (const RealtimeRow& row : realtimeRows)
    {
        SCOPED_TRACE(row.what);
        g_LightmapTestColorSpace = row.activeColorSpace;
        decode = settings.GetRealtimeLightmapDecodeValues();
        EXPECT_EQ(decode, row.expected);
    }
    uint32_t bits = 0;
    const float exponent = 0.45454547f;
    // Pins the exponent to its exact bit pattern, a float close to 1 / 2.2. Copying the bytes
    // reads the pattern without breaking the aliasing rules.
    std::memcpy(&bits, &exponent, sizeof(bits));
    EXPECT_EQ(bits, 0x3EE8BA2Fu);
}

// Reset has a split effect: the shadow mask switch and the GI settings return to their defaults,
// while the lightmaps, their mode, the mapping and the probes stay. Code that wants empty settings
// therefore cannot get them from Reset alone.
TEST_F(LightmapSettingsTest, ResetRestoresTheSwitchesAndKeepsTheLightmapState)
{
    LightmapSettings& settings = MakeFilledSettings();
    settings.Reset();
    EXPECT_TRUE(settings.GetUseShadowmask());
    EXPECT_EQ(settings.GetGISettings().indirectOutputScale, 1.0f);
    EXPECT_EQ(settings.GetGISettings().environmentLightingMode, 0u);
    EXPECT_TRUE(settings.GetGISettings().enableBakedLightmaps);
    EXPECT_EQ(settings.GetLightmaps().size(), 2u);
    EXPECT_EQ(settings.GetLightmapsMode(), kLightmapsModeNonDirectional);
    EXPECT_EQ(settings.GetEnlightenSceneMapping().m_Systems.size(), 2u);
    EXPECT_NE(settings.GetLightProbesInstanceID(), 0);
}

TEST(GISettings, RealtimeEnvironmentLightingNeedsRealtimeLightmaps)
{
    struct Row
    {
        bool realtime;
        bool baked;
        uint32_t mode;
        bool expected;
    };
    // The rows fit one rule: realtime lightmaps must be on, and either the mode is 0 or baked
    // lightmaps are off. With mode 1 the baked switch alone turns the answer from false to true,
    // because there is no baked result to use instead.
    const Row rows[] = {
        {false, false, 0, false},
        {false, true, 0, false},
        {true, true, 0, true},
        {true, true, 1, false},
        {true, false, 1, true},
        {true, false, 7, true},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << row.realtime << row.baked << row.mode);
        GISettings settings;
        settings.enableRealtimeLightmaps = row.realtime;
        settings.enableBakedLightmaps = row.baked;
        settings.environmentLightingMode = row.mode;
        EXPECT_EQ(settings.UsesRealtimeEnvironmentLighting(), row.expected);
    }
}

TEST_F(LightmapSettingsTest, TheProbePredicatesNeedAProbeAssetWithData)
{
    LightmapSettings& settings = MakeSettings();
    EXPECT_FALSE(settings.HasLightProbesWithData());
    EXPECT_FALSE(settings.HasLightProbesTetrahedra());
    // The id is valid and names a live object, so only the class check can make GetLightProbes
    // return null.
    settings.SetLightProbesInstanceID(Make<Material>()->GetInstanceID());
    EXPECT_EQ(settings.GetLightProbes(), nullptr) << "an object of another class is no probe asset";
    settings.SetLightProbes(Make<LightProbes>());
    EXPECT_NE(settings.GetLightProbes(), nullptr);
    // The asset is now found but was just made and holds no probes, so both predicates must look
    // at its contents and not only at whether it exists.
    EXPECT_FALSE(settings.HasLightProbesWithData());
    EXPECT_FALSE(settings.HasLightProbesTetrahedra());
}

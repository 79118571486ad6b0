// The custom render texture's rendering-core part: construction defaults, the second texture of
// double buffering, update zones batched into runs, and the remapping of its references.
#include "Runtime/Rendering/Textures/RenderTextures/Tests/RenderTextureTestFixture.h"

#include <bit>
#include <vector>

#include "Runtime/Objects/Types/TypeRecord.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Textures/RenderTextures/CustomRenderTexture.h"
#include "Runtime/Serialization/Remap/PPtrRemapTransfer.h"
#include "Runtime/Serialization/Remap/RemapFunctor.h"
#include "Runtime/Serialization/TransferOptions.h"

namespace
{
// Answers id + 1000 and records what it met.
class CustomTextureRemap : public RemapFunctor
{
public:
    // The offset makes a rewritten reference easy to tell from an untouched one: 11 comes back as
    // 1011. The IDs are kept in call order, which the remap test compares.
    int32_t Remap(int32_t instanceID, uint32_t) override
    {
        m_Seen.push_back(instanceID);
        return instanceID + 1000;
    }
    std::vector<int32_t> m_Seen;
};
} // namespace

class CustomRenderTextureTest : public RenderTextureTest
{
protected:
    CustomRenderTexture* MakeCustomTexture()
    {
        auto* texture = static_cast<CustomRenderTexture*>(CreateObjectOfType(CustomRenderTexture::GetClassTypeRecord()));
        Adopt(texture);
        return texture;
    }
    // Reduces each run to its pass and zone count, so a case can state its expected runs as plain
    // pairs. The swap flag is left out here and checked separately.
    static std::vector<std::pair<int32_t, int32_t>> Runs(const CustomRenderTexture& texture)
    {
        std::vector<std::pair<int32_t, int32_t>> runs;
        for (const CustomRenderTextureZoneRun& run : texture.GetUpdateZoneRuns())
            runs.emplace_back(run.pass, run.zoneCount);
        return runs;
    }
};

TEST_F(CustomRenderTextureTest, ANewTextureHasTheConstructionDefaults)
{
    CustomRenderTexture* texture = MakeCustomTexture();
    ASSERT_NE(texture, nullptr);
    EXPECT_STREQ(texture->GetTypeRecord()->className, "CustomRenderTexture");
    EXPECT_EQ(texture->GetTypeRecord()->base, RenderTexture::GetClassTypeRecord());
    const ColorRGBAf& color = texture->GetInitColor();
    EXPECT_EQ(color.r, 1.0f);
    EXPECT_EQ(color.g, 1.0f);
    EXPECT_EQ(color.b, 1.0f);
    EXPECT_EQ(color.a, 1.0f);
    EXPECT_EQ(texture->GetInitializationMode(), 2);
    // As a bit mask, -1 has every bit set, so no cube face is left out by default.
    EXPECT_EQ(texture->GetCubemapFaceMask(), -1);
    EXPECT_EQ(texture->GetInitSource(), 0);
    EXPECT_EQ(texture->GetUpdateMode(), 0);
    EXPECT_EQ(texture->GetUpdatePeriod(), 0.0f);
    EXPECT_EQ(texture->GetUpdateZoneSpace(), 0);
    // The current space is read through its own getter; both start at 0, and the zone space test
    // covers how they move.
    EXPECT_EQ(texture->GetCurrentUpdateZoneSpace(), 0);
    EXPECT_FALSE(texture->GetDoubleBuffered());
    EXPECT_FALSE(texture->GetWrapUpdateZones());
    EXPECT_EQ(texture->GetMaterialID(), 0);
    EXPECT_EQ(texture->GetInitMaterialID(), 0);
    EXPECT_EQ(texture->GetInitTextureID(), 0);
    EXPECT_EQ(texture->GetDoubleBufferTexture(), nullptr);
    EXPECT_TRUE(texture->GetUpdateZoneCenters().empty());
    EXPECT_EQ(texture->GetUpdateZoneCenters().GetMemoryLabel(), kMemDynamicArray);
    EXPECT_TRUE(texture->GetUpdateZoneRuns().empty());
}

// A zone joins the last run when its pass resolves to the same one, it does not ask for a swap and
// the run holds fewer than sixteen zones. Otherwise it opens a new run.
TEST_F(CustomRenderTextureTest, ZonesGroupIntoRunsOfOnePassAndAtMostSixteen)
{
    const Vector4f center(0.5f, 0.5f, 0, 0);
    const Vector4f size(1, 1, 0, 0);
    struct Zone
    {
        int32_t pass;
        bool swap;
    };
    const struct
    {
        const char* name;
        std::vector<Zone> zones;
        // Pass -1 stands for the texture's own pass, set to 3 below. A run keeps the pass value of
        // its first zone, so {-1, 3, -1} gives one run recorded as -1, while {3, -1} gives one
        // recorded as 3. In the last case -1 resolves to 3, which differs from 2, so it opens a
        // third run.
        std::vector<std::pair<int32_t, int32_t>> runs;
    } cases[] = {
        {"seventeen of one pass", std::vector<Zone>(17, Zone{1, false}), {{1, 16}, {1, 1}}},
        {"a swap opens a run", {{1, false}, {1, false}, {1, true}, {1, false}}, {{1, 2}, {1, 2}}},
        {"-1 joins the own pass", {{3, false}, {-1, false}}, {{3, 2}}},
        {"the own pass joins -1", {{-1, false}, {3, false}, {-1, false}}, {{-1, 3}}},
        {"another pass opens a run", {{1, false}, {2, false}, {-1, false}}, {{1, 1}, {2, 1}, {-1, 1}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CustomRenderTexture* texture = MakeCustomTexture();
        // The own pass is set before the zones are added, so that -1 has a pass to resolve to.
        texture->SetShaderPass(3);
        int32_t primitive = 0;
        for (const Zone& zone : c.zones)
            texture->AddUpdateZone(center, size, primitive++, zone.pass, zone.swap);
        EXPECT_EQ(Runs(*texture), c.runs);
        ASSERT_EQ(texture->GetUpdateZonePrimitiveIDs().size(), c.zones.size());
        // Zones were numbered from 0, so the last of seventeen carries 16. It is read through
        // bit_cast because the stored float holds the integer's bit pattern, not the value 16.0f.
        EXPECT_EQ(std::bit_cast<int32_t>(texture->GetUpdateZonePrimitiveIDs().back()), int32_t(c.zones.size() - 1))
            << "the index goes to shaders as the bits of an integer";
        EXPECT_EQ(texture->GetUpdateZoneCenters().size(), c.zones.size());
        EXPECT_EQ(texture->GetUpdateZoneSizesAndRotations().size(), c.zones.size());
    }
    // The pair lists above do not show the swap flag, so it is checked here on a run whose first
    // zone swaps and whose second does not.
    CustomRenderTexture* swapped = MakeCustomTexture();
    swapped->AddUpdateZone(center, size, 0, 0, true);
    swapped->AddUpdateZone(center, size, 1, 0, false);
    ASSERT_EQ(swapped->GetUpdateZoneRuns().size(), 1u);
    EXPECT_EQ(swapped->GetUpdateZoneRuns()[0].needsSwap, 1) << "a zone without swap joins a run that began with one";
}

// A size of 0 would also hold for a list that merely kept its storage, so the test looks at
// capacity, which drops to 0 only when the memory is given up.
TEST_F(CustomRenderTextureTest, ClearingTheZoneListsFreesThem)
{
    CustomRenderTexture* texture = MakeCustomTexture();
    for (int i = 0; i < 5; ++i)
        texture->AddUpdateZone(Vector4f(float(i), 0, 0, 0), Vector4f(1, 1, 0, 0), i, 0, false);
    // Proves the lists were really filled before they are cleared: the fifth zone was added with x
    // = 4.
    EXPECT_EQ(texture->GetUpdateZoneCenters()[4].x, 4.0f);
    texture->ClearUpdateZoneLists();
    for (size_t capacity : {texture->GetUpdateZoneCenters().capacity(), texture->GetUpdateZoneSizesAndRotations().capacity(),
             texture->GetUpdateZonePrimitiveIDs().capacity()})
        EXPECT_EQ(capacity, 0u);
    EXPECT_TRUE(texture->GetUpdateZonePrimitiveIDs().empty());
}

TEST_F(CustomRenderTextureTest, TheSecondTextureIsNamedAfterTheFirstWithItsSizeAndFormats)
{
    CustomRenderTexture* texture = MakeCustomTexture();
    texture->SetName("Water");
    // Size, depth format, dimension, volume depth and mip flags are set away from the descriptor's
    // defaults, so a second texture built from defaults would fail the comparisons below.
    RenderTextureDescriptor desc = Desc(96, 48);
    desc.colorFormat = kRTFormatColorHalf4;
    desc.depthFormat = 0;
    desc.dimension = kRTDimension3D;
    desc.volumeDepth = 4;
    desc.flags = kRTFlagSRGB | kRTFlagFlipProjectionInTexture;
    texture->SetRenderTextureDesc(desc);
    texture->ApplyLoadedState(0);

    texture->CreateDoubleBuffer();
    RenderTexture* second = texture->GetDoubleBufferTexture();
    ASSERT_NE(second, nullptr);
    EXPECT_STREQ(second->GetName(), "Water_2");
    EXPECT_EQ(second->GetHideFlags(), 61u);
    EXPECT_NE(second->GetInstanceID(), 0);
    EXPECT_EQ(FindRegisteredObject(second->GetInstanceID()), second);
    // The second texture is a plain RenderTexture, not another custom one, so it has no zones or
    // second buffer of its own.
    EXPECT_EQ(second->GetTypeRecord(), RenderTexture::GetClassTypeRecord());
    EXPECT_EQ(second->GetWidth(), 96);
    EXPECT_EQ(second->GetHeight(), 48);
    EXPECT_EQ(second->GetVolumeDepth(), texture->GetVolumeDepth());
    EXPECT_EQ(second->GetColorFormat(), texture->GetColorFormat());
    EXPECT_EQ(second->GetDepthFormat(), texture->GetDepthFormat());
    EXPECT_EQ(second->GetDimension(), texture->GetDimension());
    // The comparison is limited to the sRGB and mip bits; the other flags are free to differ
    // between the two.
    EXPECT_EQ(second->GetFlags() & (kRTFlagSRGB | kRTFlagUseMipMap | kRTFlagAutoGenerateMips),
        texture->GetFlags() & (kRTFlagSRGB | kRTFlagUseMipMap | kRTFlagAutoGenerateMips));
    // The surfaces already exist when CreateDoubleBuffer returns, without a separate create call.
    EXPECT_TRUE(second->IsCreated());

    // A second call replaces the texture; destroying the custom texture takes the second with it.
    const int32_t firstID = second->GetInstanceID();
    texture->CreateDoubleBuffer();
    EXPECT_EQ(FindRegisteredObject(firstID), nullptr);
    // Saved before the owner is destroyed, for the same reason.
    const int32_t secondID = texture->GetDoubleBufferTexture()->GetInstanceID();
    DestroyObjectInstance(texture);
    EXPECT_EQ(FindRegisteredObject(secondID), nullptr);
}

TEST_F(CustomRenderTextureTest, TheReferenceRemapVisitsTheThreeReferencesAndWritesBackOnlyWhenAsked)
{
    CustomRenderTexture* texture = MakeCustomTexture();
    texture->SetMaterialID(11);
    texture->SetInitMaterialID(12);
    texture->SetInitTextureID(13);
    // The visiting pass comes first because it must leave the references alone: the second pass
    // then still starts from 11, 12 and 13. In the reverse order it would meet 1011, 1012 and
    // 1013.
    for (const bool writeBack : {false, true})
    {
        SCOPED_TRACE(writeBack ? "write-back" : "visit");
        CustomTextureRemap remap;
        PPtrRemapTransfer transfer;
        transfer.Init(kNoTransferOptions, writeBack);
        transfer.SetRemapFunctor(&remap);
        texture->TransferReferenceRemap(transfer);
        // The base classes may report references of their own, so the total is only bounded from
        // below and the last three are compared. Their order is fixed: material, initialisation
        // material, initialisation texture.
        ASSERT_GE(remap.m_Seen.size(), 3u);
        const std::vector<int32_t> last(remap.m_Seen.end() - 3, remap.m_Seen.end());
        EXPECT_EQ(last, (std::vector<int32_t>{11, 12, 13}));
        const int32_t offset = writeBack ? 1000 : 0;
        EXPECT_EQ(texture->GetMaterialID(), 11 + offset);
        EXPECT_EQ(texture->GetInitMaterialID(), 12 + offset);
        EXPECT_EQ(texture->GetInitTextureID(), 13 + offset);
    }
}

TEST_F(CustomRenderTextureTest, ScriptZonesAreCopiedIntoAnArrayOfExactlyTheirCountUnderTheTexturesLabel)
{
    CustomRenderTexture* texture = MakeCustomTexture();
    std::vector<CustomRenderTextureUpdateZoneRecord> zones(5);
    // Each pass holds its own index, so reading 2 from the third stored zone shows that the
    // records were copied in order.
    for (size_t index = 0; index < zones.size(); ++index)
        zones[index].pass = int32_t(index);
    texture->SetUpdateZones(zones.data(), 3);
    ASSERT_EQ(texture->GetUpdateZones().size(), 3u);
    EXPECT_EQ(texture->GetUpdateZones().capacity(), 3u) << "grown to the exact count";
    EXPECT_EQ(texture->GetUpdateZones().GetMemoryLabel(), texture->GetMemoryLabel());
    EXPECT_EQ(texture->GetUpdateZones()[2].pass, 2);
    EXPECT_TRUE(texture->AreUpdateZonesChanged());

    texture->SetUpdateZones(zones.data(), 2);
    EXPECT_EQ(texture->GetUpdateZones().size(), 2u);
    EXPECT_EQ(texture->GetUpdateZones().capacity(), 3u) << "fewer zones keep the array";
    // The list is filled with five zones before each count, so finding it empty afterwards is the
    // work of the 0 or -3 and not left over from an earlier step.
    for (int32_t count : {0, -3})
    {
        texture->SetUpdateZones(zones.data(), 5);
        texture->SetUpdateZones(zones.data(), count);
        EXPECT_TRUE(texture->GetUpdateZones().empty()) << count;
    }
    // A count without an array must not be trusted: reading four records from null would crash.
    texture->SetUpdateZones(nullptr, 4);
    EXPECT_TRUE(texture->GetUpdateZones().empty()) << "no zones from no array";
}

TEST_F(CustomRenderTextureTest, UpdateRequestsAddUpAndStopAtTheLargestCount)
{
    CustomRenderTexture* texture = MakeCustomTexture();
    // Zero and negative counts add nothing, so the sum cannot go down.
    texture->Update(0);
    texture->Update(-7);
    EXPECT_EQ(texture->GetRequestedUpdateCount(), 0);
    // One below the limit plus 5 would overflow a 32-bit sum by 4; the count stops at INT32_MAX
    // instead.
    texture->Update(INT32_MAX - 1);
    texture->Update(5);
    EXPECT_EQ(texture->GetRequestedUpdateCount(), INT32_MAX);
    // Initialisation is a request of its own beside the update count, and ClearRequests drops
    // both.
    texture->Initialize();
    EXPECT_TRUE(texture->IsInitializationRequested());
    texture->ClearRequests();
    EXPECT_EQ(texture->GetRequestedUpdateCount(), 0);
    EXPECT_FALSE(texture->IsInitializationRequested());
    // Without a material there is no pass count to hold a pass against.
    texture->SetShaderPass(4);
    EXPECT_EQ(texture->GetShaderPass(), 4);
}

namespace
{
// Fills in only the two axes that wrapping looks at in these cases; the remaining fields keep the
// record's defaults, among them the centre depth of 0.5 that the expected centres show.
CustomRenderTextureUpdateZoneRecord CustomTextureZone(float x, float y, float sx, float sy)
{
    CustomRenderTextureUpdateZoneRecord zone;
    zone.center[0] = x;
    zone.center[1] = y;
    zone.size[0] = sx;
    zone.size[1] = sy;
    return zone;
}
} // namespace

// With wrapping on, a zone that crosses an edge is repeated one texture extent away on that axis,
// and at a corner on both axes together. The original comes first, then the x copy, the y copy and
// the diagonal one.
TEST_F(CustomRenderTextureTest, RebuiltZonesCoverTheTextureWhenNoneAreStoredAndWrapAcrossEdges)
{
    const struct
    {
        const char* name;
        int32_t width;
        int32_t height;
        int32_t space;
        bool wrap;
        std::vector<CustomRenderTextureUpdateZoneRecord> zones;
        // Normalised, 0.95 with size 0.2 reaches 1.05, so a copy sits at -0.05. In pixels, 250
        // with size 32 reaches 266 on a height of 256, so a copy sits at -6. The zone at 128 spans
        // 112 to 144 and needs none.
        std::vector<Vector4f> centers;
    } cases[] = {
        {"no zones, normalized", 64, 64, 0, true, {}, {Vector4f(0.5f, 0.5f, 0.5f, 0)}},
        {"no zones, pixels", 512, 256, 1, false, {}, {Vector4f(256, 128, 0.5f, 0)}},
        {"crossing the right edge", 64, 64, 0, true, {CustomTextureZone(0.95f, 0.5f, 0.2f, 0.2f)},
            {Vector4f(0.95f, 0.5f, 0.5f, 0), Vector4f(0.95f - 1.0f, 0.5f, 0.5f, 0)}},
        {"at the corner: three copies", 64, 64, 0, true, {CustomTextureZone(0, 0, 0.2f, 0.2f)},
            {Vector4f(0, 0, 0.5f, 0), Vector4f(1, 0, 0.5f, 0), Vector4f(0, 1, 0.5f, 0), Vector4f(1, 1, 0.5f, 0)}},
        {"pixels inside: no copy", 256, 256, 1, true, {CustomTextureZone(128, 128, 32, 32)}, {Vector4f(128, 128, 0.5f, 0)}},
        {"pixels over the top edge", 256, 256, 1, true, {CustomTextureZone(128, 250, 32, 32)},
            {Vector4f(128, 250, 0.5f, 0), Vector4f(128, 250 - 256, 0.5f, 0)}},
        {"wrapping off: no copy", 64, 64, 0, false, {CustomTextureZone(0, 0, 0.2f, 0.2f)}, {Vector4f(0, 0, 0.5f, 0)}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CustomRenderTexture* texture = MakeCustomTexture();
        texture->SetRenderTextureDesc(Desc(c.width, c.height));
        texture->SetUpdateZoneSpace(c.space);
        texture->SetWrapUpdateZones(c.wrap);
        texture->SetUpdateZones(c.zones.data(), int32_t(c.zones.size()));
        // Storing an empty list also marks the zones as changed, so the cases without zones are
        // rebuilt too.
        EXPECT_TRUE(texture->AreUpdateZonesChanged());
        texture->RebuildUpdateZoneArrays();
        EXPECT_FALSE(texture->AreUpdateZonesChanged());
        const dynamic_array<Vector4f>& centers = texture->GetUpdateZoneCenters();
        ASSERT_EQ(centers.size(), c.centers.size());
        for (size_t index = 0; index < centers.size(); ++index)
        {
            // The shifted x and y come from float subtraction and get a tolerance. The depth is
            // not shifted, so it is compared exactly.
            EXPECT_NEAR(centers[index].x, c.centers[index].x, 1e-5f) << index;
            EXPECT_NEAR(centers[index].y, c.centers[index].y, 1e-5f) << index;
            EXPECT_EQ(centers[index].z, c.centers[index].z) << index;
            // No case has more than one zone, so the index is 0 for the original and for its
            // copies alike.
            EXPECT_EQ(std::bit_cast<int32_t>(texture->GetUpdateZonePrimitiveIDs()[index]), 0) << "copies keep the index";
        }
        // With nothing stored, a single zone stands in for the whole texture. It runs with the
        // texture's own pass, and its size is in the current space: 1 by 1 when normalised, 512 by
        // 256 in pixels.
        if (c.zones.empty())
        {
            ASSERT_EQ(texture->GetUpdateZoneRuns().size(), 1u);
            EXPECT_EQ(texture->GetUpdateZoneRuns()[0].pass, -1);
            const Vector4f size = texture->GetUpdateZoneSizesAndRotations()[0];
            EXPECT_EQ(size.x, c.space == 1 ? float(c.width) : 1.0f);
            EXPECT_EQ(size.y, c.space == 1 ? float(c.height) : 1.0f);
        }
    }
}

TEST_F(CustomRenderTextureTest, ZoneSpaceChangesConvertTheStoredZones)
{
    CustomRenderTexture* texture = MakeCustomTexture();
    texture->SetRenderTextureDesc(Desc(256, 128));
    CustomRenderTextureUpdateZoneRecord zone;
    // The centre is left at its default of 0.5 on each axis, which is 128 by 64 pixels on this
    // texture.
    zone.size[0] = 0.25f;
    zone.size[1] = 0.5f;
    zone.size[2] = 1.0f;
    texture->SetUpdateZones(&zone, 1);
    // Storing the zones raised the changed flag. It is lowered here so that seeing it set later
    // can only come from the change of space.
    texture->ClearUpdateZonesChanged();
    texture->SetUpdateZoneSpace(1);
    const CustomRenderTextureUpdateZoneRecord& pixels = texture->GetUpdateZones()[0];
    EXPECT_EQ(pixels.center[0], 128.0f);
    EXPECT_EQ(pixels.center[1], 64.0f);
    EXPECT_EQ(pixels.center[2], 0.5f);
    // The width 0.25 of 256 and the height 0.5 of 128 both come to 64, so each axis is scaled by
    // its own side. The depth values pass through unchanged.
    EXPECT_EQ(pixels.size[0], 64.0f);
    EXPECT_EQ(pixels.size[1], 64.0f);
    EXPECT_EQ(pixels.size[2], 1.0f);
    EXPECT_EQ(texture->GetCurrentUpdateZoneSpace(), 1);
    EXPECT_TRUE(texture->AreUpdateZonesChanged());
    texture->SetUpdateZoneSpace(0);
    // Going back divides by the same sides, 128 / 256 and 64 / 128, which floats hold exactly, so
    // plain equality is enough.
    EXPECT_EQ(texture->GetUpdateZones()[0].center[0], 0.5f);
    EXPECT_EQ(texture->GetUpdateZones()[0].size[1], 0.5f);

    texture->SetUpdatePeriod(-3.0f);
    EXPECT_EQ(texture->GetUpdatePeriod(), 0.0f);
    // NaN compares false with everything, so a plain test for values below zero would let it
    // through.
    texture->SetUpdatePeriod(NAN);
    EXPECT_EQ(texture->GetUpdatePeriod(), 0.0f);
}

TEST_F(CustomRenderTextureTest, AnInitialisationMaterialReplacesTheTextureAndTheColour)
{
    RenderTexture* source = MakeRenderTexture(Desc(16, 16));
    Material* material = static_cast<Material*>(CreateObjectOfType(Material::GetClassTypeRecord()));
    Adopt(material);
    CustomRenderTexture* texture = MakeCustomTexture();
    texture->SetInitializationTexture(source->GetInstanceID());
    texture->SetInitializationColor(ColorRGBAf(1, 0, 0, 1));
    // ID 0 means no material and must leave the earlier choice alone. Only a real material clears
    // the texture and sets the colour back to white, its construction default.
    texture->SetInitializationMaterial(0);
    EXPECT_EQ(texture->GetInitTextureID(), source->GetInstanceID()) << "none keeps texture and colour";
    texture->SetInitializationMaterial(material->GetInstanceID());
    EXPECT_EQ(texture->GetInitTextureID(), 0);
    EXPECT_EQ(texture->GetInitColor(), ColorRGBAf(1, 1, 1, 1));
    EXPECT_EQ(texture->GetMaterialHash(), 0u);
    EXPECT_FALSE(texture->UsesInitializationMaterial()) << "source 0 initialises from the colour";
    // Having a material is not enough: it comes into use once the source is 1.
    texture->SetInitializationSource(1);
    EXPECT_TRUE(texture->UsesInitializationMaterial());
}

TEST_F(CustomRenderTextureTest, ALoadedTextureHasNoDepthBufferAndIsFoundByItsTextureID)
{
    CustomRenderTexture* texture = MakeCustomTexture();
    RenderTextureDescriptor desc = Desc(32, 32);
    // A depth format is asked for on purpose, so the 0 read back after ApplyLoadedState shows that
    // it was dropped and not simply never set.
    desc.depthFormat = 2;
    texture->SetRenderTextureDesc(desc);
    texture->ApplyLoadedState(0);
    EXPECT_EQ(texture->GetDepthFormat(), 0);
    // The lookup goes by texture ID, not by instance ID, and must lead back to this same object.
    EXPECT_EQ(Texture::LookupByTextureID(texture->GetTextureID()), texture);
}

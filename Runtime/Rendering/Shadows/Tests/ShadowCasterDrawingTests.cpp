// Shadow caster drawing: the sort key's fields, the order they give, which parts a cascade or cube
// face draws, and the device state a caster job draws under and leaves behind (depth bias, forced
// culling for two-sided casters, no normal bias for strip renderers, wireframe).
#include "Runtime/Rendering/Shadows/Tests/ShadowCasterTestFixture.h"

#include <algorithm>
#include <random>

#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/Rendering/Materials/MaterialSharedState.h"
#include "Runtime/Rendering/Shadows/ShadowCasterDrawing.h"
#include "Runtime/Rendering/Shadows/ShadowCasterRenderJob.h"
#include "Runtime/Rendering/Shadows/ShadowMapSetupJob.h"

namespace
{
// Call numbers by which the device's trace is searched. They must stay in step with the tracing
// device's own numbering; the fixture uses the same 25 as a literal when it fills in cullMode.
constexpr int32_t kSetGlobalDepthBiasSlot = 180;
constexpr int32_t kSetForceCullModeSlot = 25;

// Lists node indices in the order drawn. A batched run records one entry per item, so the list
// reads the same whether casters were drawn singly or together.
std::vector<uint32_t> DrawnNodes()
{
    std::vector<uint32_t> nodes;
    for (const ShadowCasterTestDraw& draw : ShadowCasterTestDraws())
        nodes.push_back(draw.node);
    return nodes;
}

class ShadowCasterDrawingTest : public ShadowCasterTest
{
protected:
    /// Collects the record's casters as the set-up job does and draws cascade `cascade`.
    void Draw(int32_t cascade = 0, const uint8_t* visibility = nullptr)
    {
        // Both records are emptied first, so front() and back() in the tests refer to this draw
        // alone. The casters must already have been collected into m_Data.
        ShadowCasterTestDraws().clear();
        m_Device->GetTrace().Clear();
        // Sorting depth comes from the camera's own matrix, so near and far in the tests mean
        // distance from the camera. With a null visibility array the parts' cascade masks decide
        // what is drawn.
        DrawShadowCasters(cascade, m_Data->m_CameraParameters.m_WorldToClip, m_Context, m_Data->m_Parts,
            m_Data->m_Entries, m_Data->m_CasterQueue.GetNodes(), false, visibility);
    }

    GlobalShaderState m_Context{GlobalShaderState::WorkingCopy()};
};
} // namespace

TEST(ShadowCasterSortKey, EachFieldTakesItsBits)
{
    // The key is packed from the low end: 16 bits of depth, 8 of sub-set, 16 of sub-set group, 23
    // of material and 1 for two-sided, 64 in all. The inputs are wider than their fields, so a
    // missing mask would spill into the neighbouring field.
    RenderNode node;
    node.m_MeshBatchID = 0xABCD1234u;
    node.m_RendererData.m_TypeByte = uint8_t(kRendererTypeMesh | (2u << kRendererShadowCastingShift));
    MaterialSharedState state(kMemTest);
    // Bit 23 is set in this value and must be dropped: 0xFFABCDEF & 0x7FFFFF is 0x2BCDEF. Left in,
    // it would land on bit 63 and make any such material look two-sided.
    state.SetShadowCasterKey(0xFFABCDEFu);
    ShadowCasterEntry entry;
    entry.m_SubsetIndex = 0x1A5;
    entry.m_Material = &state;
    const AABB bounds(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f));
    ShadowCasterPart part;
    part.m_WorldBounds = &bounds;
    // A clip matrix that puts the centre at depth z / w = 0.25.
    Matrix4x4f clip;
    clip.SetIdentity();
    clip.Get(2, 3) = 0.25f;

    uint64_t key = CalculateShadowCasterSortKey(node, part, entry, clip);
    // 0.25 * 16383 is 4095.75, which the conversion truncates to 4095.
    EXPECT_EQ(key & 0xFFFF, uint64_t(0.25f * 16383.0f)) << "the depth";
    EXPECT_EQ((key >> 16) & 0xFF, 0xA5u) << "the low byte of the sub-set";
    EXPECT_EQ((key >> 24) & 0xFFFF, 0x1234u) << "the sub-set group";
    EXPECT_EQ((key >> 40) & 0x7FFFFF, 0x2BCDEFu) << "the low 23 bits of the material's identifier";
    EXPECT_EQ(key >> 63, 1u) << "two-sided";

    // Depths clamp to 0..1; a node with a sub-set count keeps its sub-sets' order instead.
    clip.Get(2, 3) = -3.0f;
    // Depth -3 clamps to 0, so the low 24 bits hold just the sub-set byte 0xA5 shifted up by 16.
    EXPECT_EQ(CalculateShadowCasterSortKey(node, part, entry, clip) & 0xFFFFFF, 0xA50000u);
    clip.Get(2, 3) = 7.0f;
    // The scale is 16383, so even the farthest depth fills only 14 of the field's 16 bits.
    EXPECT_EQ(CalculateShadowCasterSortKey(node, part, entry, clip) & 0xFFFF, 16383u);
    node.m_RendererData.m_StaticBatchSubMeshCount = 3;
    node.m_RendererData.m_StaticBatchFirstSubMesh = 9;
    key = CalculateShadowCasterSortKey(node, part, entry, clip);
    // The clip matrix still gives a depth of 7, so reading 9 and not 16383 shows that the first
    // sub-mesh has taken the depth's place. The sub-set byte is 0 although the entry still says
    // 0x1A5.
    EXPECT_EQ(key & 0xFFFF, 9u);
    EXPECT_EQ((key >> 16) & 0xFF, 0u);
    node.m_RendererData.m_TypeByte = kRendererTypeMesh | (1u << kRendererShadowCastingShift);
    EXPECT_EQ(CalculateShadowCasterSortKey(node, part, entry, clip) >> 63, 0u) << "one-sided";
}

TEST(ShadowCasterSortKey, TheSortOrdersKeysAsUnsignedIntegers)
{
    // A fixed seed gives the same keys on every run.
    std::mt19937_64 random(120);
    std::vector<ShadowCasterSortItem> items(3000);
    // About a quarter of the keys are full 64-bit values with the two-sided bit set; the rest fall
    // in 0..49 and so repeat many times. Compared as signed numbers, the two-sided keys would be
    // negative and come first. The order of equal keys is not checked.
    for (size_t i = 0; i < items.size(); ++i)
        items[i] = ShadowCasterSortItem {random() % 4 == 0 ? (random() | kShadowCasterKeyTwoSided) : random() % 50, int32_t(i), 0};
    SortShadowCasterItems(items.data(), items.size());
    EXPECT_TRUE(std::is_sorted(items.begin(), items.end(),
        [](const ShadowCasterSortItem& a, const ShadowCasterSortItem& b) { return a.m_Key < b.m_Key; }));
    EXPECT_EQ(items.back().m_Key >> 63, 1u) << "two-sided keys last";
}

TEST_F(ShadowCasterDrawingTest, CollectingMakesAPartPerCastingNodeAndAnEntryPerSlotWithAShadowCasterPass)
{
    Material& caster = CasterMaterial(*m_CasterShader);
    Material& plain = CasterMaterial(*m_PlainShader);
    MakeRecord();
    AddCaster(Vector3f(0, 0, 5), {&caster, &plain, &caster});
    AddCaster(Vector3f(1, 0, 5), {&plain});                   // casts nothing: no part
    const uint32_t batched = AddCaster(Vector3f(2, 0, 5), {&caster, &caster, &caster});
    // The batch fields are set by hand between adding and collecting, because collecting reads
    // them to work out each entry's sub-set.
    RenderNode& node = m_Data->m_CasterQueue.GetNode(batched);
    node.m_RendererData.m_StaticBatchFirstSubMesh = 4;
    node.m_RendererData.m_StaticBatchSubMeshCount = 2;
    CollectShadowCasters(*m_Data);

    ASSERT_EQ(m_Data->m_Parts.size(), 2u);
    EXPECT_EQ(m_Data->m_Parts[0].m_NodeIndex, 0u);
    // Node 1 made no part, so part 1 stands for node 2: part and node indices drift apart and must
    // not be interchanged.
    EXPECT_EQ(m_Data->m_Parts[1].m_NodeIndex, batched);
    EXPECT_EQ(m_Data->m_Parts[0].m_FirstEntry, 0u);
    // Entry ranges are half-open: the first part owns entries 0 and 1, the second owns 2, 3 and 4.
    EXPECT_EQ(m_Data->m_Parts[0].m_EndEntry, 2u);
    EXPECT_EQ(m_Data->m_Parts[1].m_EndEntry, 5u);
    // Collecting alone marks a part for the first cascade only, which is why tests that merely
    // collect can draw with cascade 0.
    EXPECT_EQ(m_Data->m_Parts[1].m_CascadeMask, 1u);
    const int32_t subsets[5] = {0, 2, 4, 5, 5}; // slots 0 and 2; then 4 + min(slot, 1)
    for (size_t i = 0; i < 5; ++i)
    {
        SCOPED_TRACE(i);
        const ShadowCasterEntry& entry = m_Data->m_Entries[i];
        EXPECT_EQ(entry.m_SubsetIndex, subsets[i]);
        EXPECT_EQ(entry.m_Shader, m_CasterShader);
        EXPECT_EQ(entry.m_Material, caster.GetSharedState());
        ASSERT_NE(entry.m_Pass, nullptr);
        EXPECT_EQ(entry.m_PassIndex, 1) << "the \"CASTER\" pass";
    }
    EXPECT_EQ(m_Data->m_LightType, kLightDirectional);
    // The record's direction is the light's local z axis in world space.
    EXPECT_FLOAT_EQ(m_Data->m_Direction.y, m_Light->localToWorld.GetAxis(2).y);
}

TEST_F(ShadowCasterDrawingTest, ADirectionalLightsBoundsHoldItsCastersInViewOrElseAllOfThem)
{
    Material& caster = CasterMaterial(*m_CasterShader);
    struct Row
    {
        // Each caster reaches 0.5 around its centre. In the first row the one at z = -30 is behind
        // the camera, so z runs from 9.5 to 10.5. In the second none is in view, so both count and
        // z runs from -30.5 to -19.5. In the third the light is a point light, so the view plays
        // no part and z runs from -30.5 to 10.5.
        std::vector<Vector3f> centres;
        Vector3f expectedMin;
        Vector3f expectedMax;
        int32_t lightType;
    };
    // The camera at (0, 1, 0) looks along +z.
    const Row rows[] = {
        {{Vector3f(0, 1, 10), Vector3f(0, 1, -30)}, Vector3f(-0.5f, 0.5f, 9.5f), Vector3f(0.5f, 1.5f, 10.5f), kLightDirectional},
        {{Vector3f(0, 1, -30), Vector3f(4, 1, -20)}, Vector3f(-0.5f, 0.5f, -30.5f), Vector3f(4.5f, 1.5f, -19.5f), kLightDirectional},
        {{Vector3f(0, 1, 10), Vector3f(0, 1, -30)}, Vector3f(-0.5f, 0.5f, -30.5f), Vector3f(0.5f, 1.5f, 10.5f), kLightPoint},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.lightType);
        // Set before MakeRecord, which builds the record from the light.
        m_Light->m_Type = row.lightType;
        MakeRecord();
        for (const Vector3f& centre : row.centres)
            AddCaster(centre, {&caster});
        CollectShadowCasters(*m_Data);
        // Casters out of view still get their parts and are left out of the bounds alone, since
        // something behind the camera can throw a shadow into the view.
        EXPECT_EQ(m_Data->m_Parts.size(), row.centres.size());
        // Exact comparison works because every value is a multiple of one half, which a float
        // holds without rounding.
        EXPECT_EQ(m_Data->m_CasterWorldBounds.m_Min, row.expectedMin);
        EXPECT_EQ(m_Data->m_CasterWorldBounds.m_Max, row.expectedMax);
    }

    // Casters behind the camera only: the cascades are still made around them.
    m_Light->m_Type = kLightDirectional;
    MakeRecord();
    AddCaster(Vector3f(0, 1, -30), {&caster});
    // The record was made directly and not through PrepareShadowMapData, so the map size and split
    // that the set-up job needs are filled in by hand.
    m_Data->m_Width = m_Data->m_Height = 1024;
    // The first cascade ends at the full shadow range, which leaves nothing for a second one.
    m_Data->m_SplitFractions[1] = 1.0f;
    m_Data->CopyStableFitMatrices();
    m_Data->m_ShadowProjection = 1;
    ShadowMapSetupJob(m_Data);
    EXPECT_EQ(m_Data->m_ProducedCascades, 1);
    EXPECT_TRUE(m_Data->m_Cascades[0].m_Enabled);
}

TEST_F(ShadowCasterDrawingTest, CastersDrawUnderTheFixedDepthBiasOneSidedFirstAndTwoSidedWithCullingOff)
{
    Material& first = CasterMaterial(*m_CasterShader);
    MakeRecord();
    // The two-sided caster is both the first added and the nearest, at 3 units against 5 and 30,
    // so neither insertion order nor depth could put it last; only the key's top bit does.
    const uint32_t twoSided = AddCaster(Vector3f(0, 1, 3), {&first}, kRendererTypeMesh, 2);
    const uint32_t far = AddCaster(Vector3f(0, 1, 30), {&first});
    const uint32_t near = AddCaster(Vector3f(0, 1, 5), {&first});
    CollectShadowCasters(*m_Data);
    // Made before Draw empties the trace, so this call is not among those checked below: the
    // closing "0, 0" is the drawing code putting the bias back.
    m_Device->SetGlobalDepthBias(0.0f, 0.0f);
    Draw();

    EXPECT_EQ(DrawnNodes(), (std::vector<uint32_t> {near, far, twoSided})) << "near to far, the two-sided caster last";
    const auto& draws = ShadowCasterTestDraws();
    ASSERT_EQ(draws.size(), 3u);
    // Empty means that no forced cull mode had been set since the trace was cleared, so one-sided
    // casters keep their pass's own culling.
    EXPECT_EQ(draws[0].cullMode, "");
    EXPECT_EQ(draws[2].cullMode, "0") << "two-sided casters draw both faces";
    const std::vector<std::string> biases = m_Device->GetTrace().ArgumentsOf(kSetGlobalDepthBiasSlot);
    // At least two calls are needed for front() and back() to be different ones.
    ASSERT_GE(biases.size(), 2u);
    EXPECT_EQ(biases.front(), "1, 1");
    EXPECT_EQ(biases.back(), "0, 0");
    EXPECT_EQ(m_Device->GetTrace().ArgumentsOf(kSetForceCullModeSlot).back(), "-1") << "no forced mode afterwards";
    EXPECT_EQ(m_Device->GetFrameStats().GetCounters().m_ShadowCasters, 3);
}

TEST_F(ShadowCasterDrawingTest, StripRenderersDrawWithoutNormalBiasAndSwitchingToThemStartsABatch)
{
    Material& caster = CasterMaterial(*m_CasterShader);
    MakeRecord();
    const uint32_t mesh = AddCaster(Vector3f(0, 1, 4), {&caster});
    const uint32_t line = AddCaster(Vector3f(0, 1, 5), {&caster}, kRendererTypeLine);
    const uint32_t trail = AddCaster(Vector3f(0, 1, 6), {&caster}, kRendererTypeTrail);
    const uint32_t mesh2 = AddCaster(Vector3f(0, 1, 7), {&caster});
    CollectShadowCasters(*m_Data);
    BuiltinShaderParamValues& builtins = m_Device->GetBuiltinParamValues();
    // The normal bias is the z component, 0.25 here; the strip renderers are expected to see it as
    // 0.
    builtins.GetWritableVectorParam(52) = Vector4f(0.5f, 1.0f, 0.25f, 0.0f);
    Draw();

    // All four share a material and mode, so depth alone orders them, and the sequence goes from
    // mesh to strip and back to mesh.
    EXPECT_EQ(DrawnNodes(), (std::vector<uint32_t> {mesh, line, trail, mesh2}));
    const auto& draws = ShadowCasterTestDraws();
    ASSERT_EQ(draws.size(), 4u);
    // The bias is read when a draw callback runs, so casters in one batched run would all show the
    // same value. The run must therefore break between mesh and line and again between trail and
    // mesh2, with the bias restored for the last; line and trail may share one.
    EXPECT_EQ(draws[0].normalBias, 0.25f);
    EXPECT_EQ(draws[1].normalBias, 0.0f);
    EXPECT_EQ(draws[2].normalBias, 0.0f);
    EXPECT_EQ(draws[3].normalBias, 0.25f);
    EXPECT_EQ(builtins.GetVectorParam(52).z, 0.25f) << "the light's bias is left as it was";
}

TEST_F(ShadowCasterDrawingTest, ACascadeDrawsThePartsOfItsMaskAndAFaceThoseInsideItsSidePlanes)
{
    Material& caster = CasterMaterial(*m_CasterShader);
    MakeRecord();
    for (int32_t i = 0; i < 3; ++i)
        AddCaster(Vector3f(0, 1, 4.0f + float(i)), {&caster});
    CollectShadowCasters(*m_Data);
    // Bit c of a mask stands for cascade c: 0x1 is cascade 0 only, 0x6 is cascades 1 and 2, and
    // 0x8 is cascade 3.
    m_Data->m_Parts[0].m_CascadeMask = 0x1;
    m_Data->m_Parts[1].m_CascadeMask = 0x6;
    m_Data->m_Parts[2].m_CascadeMask = 0x8;
    const std::vector<uint32_t> expected[4] = {{0}, {1}, {1}, {2}};
    for (int32_t cascade = 0; cascade < 4; ++cascade)
    {
        Draw(cascade);
        EXPECT_EQ(DrawnNodes(), expected[cascade]) << cascade;
    }
    // By the masks cascade 0 would draw only the first caster; the array turns that one off and
    // the other two on.
    const uint8_t visibility[3] = {0, 1, 1};
    Draw(0, visibility);
    EXPECT_EQ(DrawnNodes(), (std::vector<uint32_t> {1, 2})) << "the visibility array decides over the masks";

    // A point light's face job: a caster beside the face is skipped even though it lies in front of
    // its near plane; one behind the near plane but inside the side planes is drawn.
    m_Light->m_Type = kLightPoint;
    m_Light->m_Range = 10.0f;
    PlaceShadowTestLight(*m_Light, Vector3f(0, 0, 0), Vector3f(0, 0, 1));
    MakeRecord();
    const uint32_t ahead = AddCaster(Vector3f(5, 0, 0), {&caster});     // +x face
    // Its box spans x up to 0.5 but z from 4.5, and the +x face sees only points whose z is no
    // larger than their x, so the whole box lies outside a side plane.
    const uint32_t aside = AddCaster(Vector3f(0, 0, 5), {&caster});     // the +z face's
    // Its box spans x from -0.45 to 0.55 and so surrounds the light itself: it crosses the near
    // plane, yet no side plane shuts it out.
    const uint32_t inside = AddCaster(Vector3f(0.05f, 0, 0), {&caster}); // at the light
    // Collects the casters as well as making the faces, so no separate CollectShadowCasters call
    // is needed.
    ShadowMapSetupJob(m_Data);
    ShadowCasterRenderJob* job = ShadowCasterRenderJob::Create(m_Context, 0, false, m_Data);
    ASSERT_NE(job, nullptr);
    // The job is given every part as a half-open range and does the rejecting against its face
    // itself.
    job->AssignParts(m_Data->m_Parts.data(), m_Data->m_Parts.data() + m_Data->m_Parts.size());
    ShadowCasterTestDraws().clear();
    // Turned on before the trace is cleared, so the first wireframe call found below is the job's
    // own.
    m_Device->SetWireframe(true);
    m_Device->GetTrace().Clear();
    RenderShadowCasterJob(job, m_Data);
    std::vector<uint32_t> drawn = DrawnNodes();
    // Only which casters are drawn matters here, so the draw order is sorted away; nodes are
    // numbered as they are added, which puts ahead before inside.
    std::sort(drawn.begin(), drawn.end());
    EXPECT_EQ(drawn, (std::vector<uint32_t> {ahead, inside}));
    EXPECT_EQ(std::count(drawn.begin(), drawn.end(), aside), 0);
    EXPECT_TRUE(m_Device->GetWireframe()) << "the job puts wireframe back as it found it";
    EXPECT_EQ(m_Device->GetTrace().ArgumentsOf(26).front(), "false") << "casters never draw in wireframe";
    // TearDown compares the live bytes of job memory with those at SetUp, so a job left unreleased
    // would fail the test there.
    job->Release();
}

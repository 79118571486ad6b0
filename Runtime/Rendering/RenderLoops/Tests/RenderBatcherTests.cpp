// The render batcher on the tracing device with the capabilities of Mesa's software rasterisers:
// what a failed pass does to its items and pending properties, which nodes share a run (and so a
// batched draw), the "DisableBatching" tag with LOD fading, single against batched draws with and
// without instancing, the property-block test of an instanced run, the draw arguments of a
// multi-pass object, per-draw values written while items are pending, the probe-occlusion
// setter's threshold, and real mesh nodes of one material drawn as one run and one draw call.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/GfxDevice/Batching/InstancingProps.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNode.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNodeQueue.h"
#include "Runtime/GfxDevice/ShaderState/BuiltinShaderParamValues.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/GfxDevice/TestSupport/Tests/GpuCapabilitiesPresets.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Player/Shaders/PropertyNameServices.h"
#include "Runtime/Rendering/Core/MeshIntermediateRenderer.h"
#include "Runtime/Rendering/Core/RendererInterface.h"
#include "Runtime/Rendering/Culling/RendererRegistry.h"
#include "Runtime/Rendering/Materials/Tests/MaterialTestSupport.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/RenderLoops/RenderBatcher.h"
#include "Runtime/Rendering/Shaders/Parsed/ParsedShader.h"
#include "Runtime/Rendering/Shaders/Parsed/SubShader.h"
#include "Runtime/Rendering/Shaders/Passes/PassInstancing.h"
#include "Runtime/Rendering/Shaders/Passes/ShaderPass.h"
#include "Runtime/Rendering/Shaders/ShaderTags.h"
#include "Tests/ShaderFixtures/ShaderFixtureFile.h"
#include "Tests/ShaderFixtures/UnlitTexturedFixtureShader.h"

namespace
{
/// The draws the node callbacks saw, in call order: "n<node>.<sub-mesh>" for a draw alone,
/// "a<node>" for the alternative draw, "b[<node>.<sub-mesh> ...]" for a batched draw, followed by
/// "i" when it came with an instancing layout, "d" when dynamic batching was allowed and "f" when
/// it was free of graphics jobs.
std::vector<std::string>& BatcherDraws()
{
    static std::vector<std::string> draws;
    return draws;
}

void RecordBatcherDraw(const RenderNode*, uint32_t nodeIndex, uint32_t, int32_t subMeshIndex)
{
    BatcherDraws().push_back("n" + std::to_string(nodeIndex) + "." + std::to_string(subMeshIndex));
}

void RecordOtherBatcherDraw(const RenderNode* nodes, uint32_t nodeIndex, uint32_t channels, int32_t subMeshIndex)
{
    RecordBatcherDraw(nodes, nodeIndex, channels, subMeshIndex);
}

void RecordAlternativeBatcherDraw(const RenderNode*, uint32_t nodeIndex, uint32_t, int32_t)
{
    BatcherDraws().push_back("a" + std::to_string(nodeIndex));
}

void RecordBatcherRun(const RenderNode*, const RenderNodeList& list, uint32_t)
{
    std::string run = "b[";
    for (uint32_t i = 0; i < list.m_Count; ++i)
        run += (i != 0 ? " " : "") + std::to_string(list.m_Entries[i].m_NodeIndex) + "." + std::to_string(list.m_Entries[i].m_SubMeshIndex);
    run += "]";
    if (list.m_Instancing != nullptr)
        run += "i";
    if (list.m_AllowDynamicBatching)
        run += "d";
    if (list.m_FreeOfGraphicsJobs)
        run += "f";
    BatcherDraws().push_back(run);
}

void RecordOtherBatcherRun(const RenderNode* nodes, const RenderNodeList& list, uint32_t channels)
{
    RecordBatcherRun(nodes, list, channels);
}

/// The x of "quelt_ProbesOcclusion" each draw saw on the calling thread's device.
std::vector<float>& OcclusionSeenByDraws()
{
    static std::vector<float> seen;
    return seen;
}

void RecordOcclusionOfRun(const RenderNode*, const RenderNodeList&, uint32_t)
{
    OcclusionSeenByDraws().push_back(GetGfxDevice()->GetBuiltinParamValues().GetVectorParam(kBuiltinVectorProbesOcclusion).x);
}

class RenderBatcherTest : public MaterialTestBase, public testing::WithParamInterface<GpuCapabilitiesPreset>
{
protected:
    void SetUp() override
    {
        MaterialTestBase::SetUp();
        GpuCapabilities caps;
        MakeGpuCapabilitiesPreset(GetParam(), caps);
        caps.supportedGpuProgramTypes[0] = kShaderFixtureGLSLProgramType;
        caps.supportedGpuProgramTypeCount = 1;
        m_Device->SetCaps(caps);
        OnInstancingCapabilitiesReady();
        BatcherDraws().clear();
        OcclusionSeenByDraws().clear();
        m_Shader = &LoadShader(kShaderFixtureShadowCaster);
        m_InstancedShader = &LoadShader(kShaderFixtureUnlitTextured);
    }
    void TearDown() override
    {
        for (uint32_t index = 0; index < m_Queue.GetNodeCount(); ++index)
        {
            m_Queue.GetNode(index).m_Materials = nullptr;
            m_Queue.GetNode(index).m_MaterialCount = 0;
        }
        m_Queue.Cleanup();
        GetRendererRegistry().ClearIntermediateRenderers();
        BatcherDraws().clear();
        MaterialTestBase::TearDown();
        OnInstancingCapabilitiesReady();
    }

    Material& BuiltMaterial(Shader& shader, bool instancing = false)
    {
        Material& material = MakeMaterial(&shader);
        material.SetEnableInstancing(instancing);
        material.EnsureSharedState();
        return material;
    }
    /// A node drawn by the recording callbacks, batchable and free to be instanced unless told.
    uint32_t AddNode(uint32_t drawFlags = kRenderNodeDrawFlagBatchable | kRenderNodeDrawFlagNotStaticBatched)
    {
        const uint32_t index = uint32_t(m_Queue.AddNode());
        RenderNode& node = m_Queue.GetNode(index);
        node.m_RendererData.m_TypeByte = kRendererTypeMesh;
        node.m_DrawCallback = &RecordBatcherDraw;
        node.m_BatchedDrawCallback = &RecordBatcherRun;
        node.m_DrawFlags = drawFlags;
        return index;
    }
    /// Pass `passIndex` of `material`'s active sub-shader applied through `batcher`, with the
    /// opening node's flags as the forward loop gives them.
    void Apply(RenderBatcher& batcher, Material& material, uint32_t batchingFlags = kRenderBatcherMayJoin | kRenderBatcherMayInstance,
        bool multiPass = false, int32_t passIndex = 0)
    {
        Shader* shader = material.GetShader();
        ShaderPass* pass = shader->GetParsedForm()->GetActiveSubShader().GetPass(passIndex);
        MaterialSharedState* state = material.AcquireSharedData();
        batcher.ApplyShaderPass(m_Context, *state, shader, pass, passIndex, batchingFlags, multiPass);
        state->Release();
    }
    /// Makes `shader`'s active sub-shader say "DisableBatching" = `value` (a tag value id).
    static void SetDisableBatching(Shader& shader, int32_t value)
    {
        ParsedShader& form = *shader.GetParsedForm();
        ShaderTagMap tags = form.GetActiveSubShader().GetTags();
        tags[kShaderTagDisableBatching] = value;
        form.GetActiveSubShader().SetTags(tags);
        form.PostLoad(&shader);
    }
    std::vector<std::string> Draws() const { return BatcherDraws(); }

    RenderNodeQueue m_Queue;
    GlobalShaderState m_Context;
    Shader* m_Shader = nullptr;
    Shader* m_InstancedShader = nullptr;
};

// Nothing can be drawn under a pass that did not apply, and what was set for those draws must not
// be drawn with the next pass's items.
TEST_P(RenderBatcherTest, AFailedPassDrawsNothingAndDropsWhatWasSetForItsDraws)
{
    Material& material = BuiltMaterial(*m_Shader);
    AddNode();
    AddNode();
    RenderBatcher batcher(m_Queue.GetNodes(), false, false, false);
    ShaderPass* unresolved = new ShaderPass(kShaderPassUse);
    MaterialSharedState* state = material.AcquireSharedData();
    batcher.ApplyShaderPass(m_Context, *state, material.GetShader(), unresolved, 0, kRenderBatcherMayJoin, false);
    state->Release();
    unresolved->Release();
    ASSERT_EQ(batcher.GetPassResult(), kRenderBatcherPassFailed);

    int32_t nameID = -1;
    InternPropertyName(nameID, "_BatcherFailedPassValue");
    batcher.RecordVector(nameID, Vector4f(1.0f, 2.0f, 3.0f, 4.0f));
    batcher.Add(0, 0);
    batcher.Add(1, 0);
    batcher.Flush();
    EXPECT_TRUE(Draws().empty());
    EXPECT_FALSE(batcher.HasPendingProperties());

    Apply(batcher, material);
    const int sheetsBefore = m_Device->GetTrace().CountCalls(59);
    batcher.Add(0, 0);
    batcher.Flush();
    EXPECT_EQ(m_Device->GetTrace().CountCalls(59), sheetsBefore) << "no pending sheet was left to apply";
    EXPECT_EQ(Draws(), (std::vector<std::string>{"n0.0"}));
}

// A run is what one renderer type draws in one call: a node that differs from the run's first in
// a callback, its draw flags, its renderer type or its renderer word opens a run of its own.
TEST_P(RenderBatcherTest, NodesOfAnotherRunKeyNeverShareABatchedDraw)
{
    struct Case
    {
        const char* name;
        void (*change)(RenderNode& node);
    };
    const Case cases[] = {
        {"draw callback", [](RenderNode& node) { node.m_DrawCallback = &RecordOtherBatcherDraw; }},
        {"batched-draw callback", [](RenderNode& node) { node.m_BatchedDrawCallback = &RecordOtherBatcherRun; }},
        {"draw flags", [](RenderNode& node) { node.m_DrawFlags = kRenderNodeDrawFlagBatchable; }},
        {"renderer type", [](RenderNode& node) { node.m_RendererData.m_TypeByte = kRendererTypeSkinnedMesh; }},
        {"renderer word (batch key)", [](RenderNode& node) { node.m_RendererWord = 14; }},
    };
    Material& material = BuiltMaterial(*m_Shader);
    for (const Case& testCase : cases)
    {
        SCOPED_TRACE(testCase.name);
        m_Queue.TruncateNodes(0);
        BatcherDraws().clear();
        for (int32_t i = 0; i < 4; ++i)
        {
            const uint32_t index = AddNode();
            if (i >= 2)
                testCase.change(m_Queue.GetNode(index));
        }
        RenderBatcher batcher(m_Queue.GetNodes(), true, false, false);
        Apply(batcher, material);
        for (uint32_t i = 0; i < 4; ++i)
            batcher.Add(i, 0);
        batcher.Flush();
        EXPECT_EQ(Draws(), (std::vector<std::string>{"b[0.0 1.0]df", "b[2.0 3.0]df"}));
    }
}

// "DisableBatching" "LodFading" keeps a node out of runs while it fades (any fade that is not
// exactly 0, NaN included), also one that would continue an open run; "True" keeps every node out.
TEST_P(RenderBatcherTest, DisableBatchingKeepsFadingNodesOutOfRuns)
{
    struct Case
    {
        const char* name;
        int32_t tag;
        std::vector<float> fades;
        std::vector<std::string> expected;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {"LodFading, no fade", kShaderTagLodFading, {0.0f, 0.0f}, {"b[0.0 1.0]"}},
        {"LodFading, minus zero", kShaderTagLodFading, {-0.0f, -0.0f}, {"b[0.0 1.0]"}},
        {"LodFading, fading", kShaderTagLodFading, {0.25f, 0.25f}, {"n0.0", "n1.0"}},
        {"LodFading, NaN", kShaderTagLodFading, {nan, nan}, {"n0.0", "n1.0"}},
        {"LodFading, one fading inside a run", kShaderTagLodFading, {0.0f, 0.0f, -0.5f, 0.0f, 0.0f},
            {"b[0.0 1.0]", "n2.0", "b[3.0 4.0]"}},
        {"True", kShaderTagTrue, {0.0f, 0.0f}, {"n0.0", "n1.0"}},
        {"no tag value", kShaderTagLodFading + 1000, {0.5f, 0.5f}, {"b[0.0 1.0]"}},
    };
    Material& material = BuiltMaterial(*m_Shader);
    for (const Case& testCase : cases)
    {
        SCOPED_TRACE(testCase.name);
        SetDisableBatching(*m_Shader, testCase.tag);
        m_Queue.TruncateNodes(0);
        BatcherDraws().clear();
        for (float fade : testCase.fades)
            m_Queue.GetNode(AddNode()).m_LODFade = fade;
        RenderBatcher batcher(m_Queue.GetNodes(), false, false, true);
        Apply(batcher, material);
        for (uint32_t i = 0; i < testCase.fades.size(); ++i)
            batcher.Add(i, 0);
        batcher.Flush();
        EXPECT_EQ(Draws(), testCase.expected);
    }
}

// One item is drawn through its node's own draw unless the pass is instanced: then even one goes
// through the batched draw with the pass's layout (and the pass context says INSTANCING_ON).
TEST_P(RenderBatcherTest, OneItemDrawsAloneUnlessThePassIsInstanced)
{
    struct Case
    {
        const char* name;
        bool materialInstancing;
        bool requestInstancing;
        uint32_t flags;
        std::vector<std::string> expected;
        bool instancingKeyword;
        bool proceduralKeyword;
    };
    const Case cases[] = {
        {"instanced", true, true, kRenderBatcherMayJoin | kRenderBatcherMayInstance, {"b[0.0]if"}, true, false},
        {"the loop does not ask for instancing", true, false, kRenderBatcherMayJoin | kRenderBatcherMayInstance, {"n0.0"},
            false, false},
        {"the material does not enable it", false, true, kRenderBatcherMayJoin | kRenderBatcherMayInstance, {"n0.0"},
            false, false},
        {"the node may not be instanced", true, true, kRenderBatcherMayJoin, {"n0.0"}, false, false},
        {"procedural instancing", true, true, kRenderBatcherProceduralInstancing, {"n0.0"}, false, true},
    };
    for (const Case& testCase : cases)
    {
        SCOPED_TRACE(testCase.name);
        Material& material = BuiltMaterial(*m_InstancedShader, testCase.materialInstancing);
        m_Queue.TruncateNodes(0);
        BatcherDraws().clear();
        AddNode();
        m_Context.GetKeywords().Enable(GetProceduralInstancingKeywordIndex());
        RenderBatcher batcher(m_Queue.GetNodes(), false, testCase.requestInstancing, false);
        Apply(batcher, material, testCase.flags);
        EXPECT_EQ(m_Context.GetKeywords().IsEnabled(GetInstancingKeywordIndex()), testCase.instancingKeyword);
        EXPECT_EQ(m_Context.GetKeywords().IsEnabled(GetProceduralInstancingKeywordIndex()), testCase.proceduralKeyword);
        EXPECT_EQ(batcher.GetMaxInstancesPerDraw() != 0, testCase.instancingKeyword);
        batcher.Add(0, 0);
        batcher.Flush();
        EXPECT_EQ(Draws(), testCase.expected);
    }
}

// The node that opens an instanced run decides whether its property block can be given per
// instance: a block hash of 0 counts as instanceable without looking at the block; otherwise a
// block the layout cannot take is applied to the program once for the run.
TEST_P(RenderBatcherTest, AnInstancedRunWithBlockHashZeroIsInstanceableWithoutTheBlockTest)
{
    struct Case
    {
        const char* name;
        uint32_t layoutHash;
        bool instanceable;
        int applied;
    };
    const Case cases[] = {
        {"hash 0", 0u, true, 0},
        {"another hash", 0x1234u, false, 1},
    };
    Material& material = BuiltMaterial(*m_InstancedShader, true);
    int32_t textureName = -1;
    InternPropertyName(textureName, "_BatcherBlockTexture");
    for (const Case& testCase : cases)
    {
        SCOPED_TRACE(testCase.name);
        m_Queue.Cleanup();
        m_Queue.TruncateNodes(0);
        BatcherDraws().clear();
        for (int32_t i = 0; i < 2; ++i)
        {
            RenderNode& node = m_Queue.GetNode(AddNode());
            // A texture is never given per instance: the layout refuses this block.
            ShaderParameterSheet* block = NewSharedParameterSheet(kMemRenderer);
            block->SetTextureProperty(textureName, 0, 2);
            node.m_RendererData.m_CustomProperties = block;
            node.m_CustomPropertiesLayoutHash = testCase.layoutHash;
        }
        RenderBatcher batcher(m_Queue.GetNodes(), false, true, false);
        Apply(batcher, material);
        ASSERT_NE(batcher.GetMaxInstancesPerDraw(), 0u);
        ASSERT_FALSE(batcher.GetInstancingState().CanInstancePropertyBlock(*m_Queue.GetNode(0).GetCustomProperties()));
        const int appliedBefore = m_Device->GetTrace().CountCalls(60);
        batcher.Add(0, 0);
        batcher.Add(1, 0);
        EXPECT_EQ(batcher.IsRunBlockInstanceable(), testCase.instanceable);
        EXPECT_EQ(batcher.GetRunInstancingHash(), testCase.layoutHash);
        EXPECT_EQ(m_Device->GetTrace().CountCalls(60) - appliedBefore, testCase.applied);
        batcher.Flush();
        EXPECT_EQ(Draws(), (std::vector<std::string>{"b[0.0 1.0]if"}));
    }
}

// An object drawn with several passes may neither be joined with others' meshes nor drawn without
// regard to graphics jobs; a single-pass object gets both as the loop allows.
TEST_P(RenderBatcherTest, AMultiPassObjectGetsNeitherDynamicBatchingNorGraphicsJobFreedom)
{
    struct Case
    {
        const char* name;
        bool dynamicBatching;
        bool graphicsJobs;
        bool multiPass;
        const char* expected;
    };
    const Case cases[] = {
        {"single pass", true, false, false, "b[0.0 1.0]df"},
        {"multi-pass", true, false, true, "b[0.0 1.0]"},
        {"graphics jobs", true, true, false, "b[0.0 1.0]d"},
        {"no dynamic batching", false, false, false, "b[0.0 1.0]f"},
    };
    Material& material = BuiltMaterial(*m_Shader);
    for (const Case& testCase : cases)
    {
        SCOPED_TRACE(testCase.name);
        m_Queue.TruncateNodes(0);
        BatcherDraws().clear();
        AddNode();
        AddNode();
        RenderBatcher batcher(m_Queue.GetNodes(), testCase.dynamicBatching, false, testCase.graphicsJobs);
        Apply(batcher, material, kRenderBatcherMayJoin, testCase.multiPass);
        EXPECT_EQ((batcher.GetPassFlags() & kRenderBatcherPassMultiPass) != 0, testCase.multiPass);
        batcher.Add(0, 0);
        batcher.Add(1, 0);
        batcher.Flush();
        EXPECT_EQ(Draws(), (std::vector<std::string>{testCase.expected}));
    }
}

// The probe-occlusion setter starts the device at zero, leaves out a change of 1e-6 (no flush, no
// queued value), and a real change draws the pending run with the old value first.
TEST_P(RenderBatcherTest, TheProbeOcclusionSetterIgnoresTinyChangesAndFlushesBeforeARealOne)
{
    Material& material = BuiltMaterial(*m_Shader);
    for (int32_t i = 0; i < 3; ++i)
        m_Queue.GetNode(AddNode()).m_BatchedDrawCallback = &RecordOcclusionOfRun;
    BuiltinShaderParamValues& builtins = m_Device->GetBuiltinParamValues();
    builtins.GetWritableVectorParam(kBuiltinVectorProbesOcclusion) = Vector4f(9.0f, 9.0f, 9.0f, 9.0f);
    builtins.ClearDirty();
    RenderBatcher batcher(m_Queue.GetNodes(), false, false, false);
    ProbeOcclusionSetter occlusion(batcher);
    EXPECT_TRUE(builtins.IsDirty());
    EXPECT_EQ(builtins.GetVectorParam(kBuiltinVectorProbesOcclusion).x, 0.0f);

    Apply(batcher, material);
    batcher.Add(0, 0);
    batcher.Add(1, 0);
    occlusion.Set(Vector4f(0.0f, 0.0f, 1e-6f, 0.0f));
    EXPECT_EQ(batcher.GetPendingItemCount(), 2u) << "nothing was flushed";
    EXPECT_FALSE(batcher.HasPendingProperties()) << "nothing was queued";
    EXPECT_EQ(builtins.GetVectorParam(kBuiltinVectorProbesOcclusion).z, 0.0f);

    occlusion.Set(Vector4f(0.5f, 0.25f, 0.0f, 1.0f));
    EXPECT_EQ(batcher.GetPendingItemCount(), 0u);
    EXPECT_EQ(OcclusionSeenByDraws(), (std::vector<float>{0.0f})) << "the run drew before the new value was written";
    EXPECT_EQ(builtins.GetVectorParam(kBuiltinVectorProbesOcclusion).y, 0.25f);
    EXPECT_EQ(batcher.GetPendingProperties().GetAppendedCount(), 1u);
    EXPECT_EQ(occlusion.GetLast().w, 1.0f);

    const int sheetsBefore = m_Device->GetTrace().CountCalls(59);
    batcher.Add(2, 0);
    EXPECT_EQ(m_Device->GetTrace().CountCalls(59) - sheetsBefore, 1) << "the next item applies the queued value";
    EXPECT_FALSE(batcher.HasPendingProperties());
    batcher.Flush();
}

// Values appended for the next draw fold into one sheet; a name appended twice keeps its last
// value; in immediate mode a built-in write goes to the device only.
TEST_P(RenderBatcherTest, PendingPropertiesKeepOneValuePerNameAndImmediateModeQueuesNothing)
{
    Material& material = BuiltMaterial(*m_Shader);
    AddNode();
    AddNode();
    RenderBatcher batcher(m_Queue.GetNodes(), false, false, false);
    Apply(batcher, material);
    int32_t nameID = -1;
    InternPropertyName(nameID, "_BatcherPendingValue");
    batcher.RecordVector(nameID, Vector4f(1.0f, 0.0f, 0.0f, 0.0f));
    batcher.RecordVector(nameID, Vector4f(2.0f, 0.0f, 0.0f, 0.0f));
    batcher.RecordFloat(nameID, 3.0f);
    PendingPropertySheet& pending = batcher.GetPendingProperties();
    EXPECT_EQ(pending.GetAppendedCount(), 2u) << "one vector and one float";
    pending.Finalize();
    const ShaderParameterSheet& sheet = pending.GetSheet();
    const int32_t index = sheet.Find(kShaderParamVector, nameID);
    ASSERT_GE(index, 0);
    EXPECT_EQ(sheet.GetVectorAt(index).x, 2.0f);
    EXPECT_EQ(sheet.GetCount(), 2);
    pending.Clear();
    EXPECT_TRUE(pending.IsEmpty());

    // Values written through a reference kept from before the run opened are applied by the next
    // item all the same.
    PendingPropertySheet& kept = batcher.GetPendingProperties();
    batcher.Add(0, 0);
    kept.AddVector(nameID, Vector4f(5.0f, 0.0f, 0.0f, 0.0f));
    const int sheetsBefore = m_Device->GetTrace().CountCalls(59);
    batcher.Add(1, 0);
    EXPECT_EQ(m_Device->GetTrace().CountCalls(59) - sheetsBefore, 1);
    EXPECT_EQ(batcher.GetPendingItemCount(), 2u) << "the run goes on";
    batcher.Flush();

    batcher.Add(0, 0);
    batcher.SetImmediateMode(true);
    batcher.WriteBuiltinVector(kBuiltinVectorProbesOcclusion, Vector4f(0.75f, 0.0f, 0.0f, 0.0f));
    EXPECT_EQ(batcher.GetPendingItemCount(), 1u);
    EXPECT_FALSE(batcher.HasPendingProperties());
    EXPECT_EQ(m_Device->GetBuiltinParamValues().GetVectorParam(kBuiltinVectorProbesOcclusion).x, 0.75f);
    batcher.SetImmediateMode(false);
    batcher.WriteBuiltinVector(kBuiltinVectorProbesOcclusion, Vector4f(0.5f, 0.0f, 0.0f, 0.0f));
    EXPECT_EQ(batcher.GetPendingItemCount(), 0u);
    EXPECT_TRUE(batcher.HasPendingProperties());
}

// A single draw applies its own pass without instancing and leaves the batcher's pass as it was;
// the direct form uses the node's alternative draw when it has one.
TEST_P(RenderBatcherTest, ApplyPassAndDrawSingleDrawsOneItemAtOnce)
{
    Material& instanced = BuiltMaterial(*m_InstancedShader, true);
    Material& plain = BuiltMaterial(*m_Shader);
    AddNode();
    m_Queue.GetNode(AddNode()).m_AlternativeDrawCallback = &RecordAlternativeBatcherDraw;
    RenderBatcher batcher(m_Queue.GetNodes(), false, true, false);
    Apply(batcher, instanced);
    const int32_t passResult = batcher.GetPassResult();
    ASSERT_NE(batcher.GetMaxInstancesPerDraw(), 0u);
    Shader* shader = plain.GetShader();
    ShaderPass* pass = shader->GetParsedForm()->GetActiveSubShader().GetPass(0);
    MaterialSharedState* state = plain.AcquireSharedData();
    batcher.ApplyPassAndDrawSingle(m_Context, *state, shader, pass, 0, nullptr, 0, 3, true);
    batcher.ApplyPassAndDrawSingle(m_Context, *state, shader, pass, 0, nullptr, 1, 0, true);
    batcher.ApplyPassAndDrawSingle(m_Context, *state, shader, pass, 0, nullptr, 1, 0, false);
    ShaderPass* unresolved = new ShaderPass(kShaderPassUse);
    batcher.ApplyPassAndDrawSingle(m_Context, *state, shader, unresolved, 0, nullptr, 0, 0, false);
    unresolved->Release();
    state->Release();
    EXPECT_EQ(Draws(), (std::vector<std::string>{"n0.3", "a1", "n1.0"}));
    EXPECT_FALSE(m_Context.GetKeywords().IsEnabled(GetInstancingKeywordIndex()));
    EXPECT_EQ(batcher.GetPassResult(), passResult);
}

// Real mesh nodes of one material and one mesh through the mesh renderers' own callbacks: one run,
// and one draw call, instanced; without instancing one dynamic batch, whose vertices one request
// of geometry jobs writes into a transient chunk that is drawn once.
TEST_P(RenderBatcherTest, NodesOfOneMaterialAndMeshMakeOneRunAndOneDrawCall)
{
    struct Case
    {
        const char* name;
        bool instancing;
        bool dynamicBatching;
        int drawBuffers;
        int geometryJobRequests;
    };
    const Case cases[] = {
        {"instanced", true, false, 1, 0},
        {"dynamically batched", false, true, 0, 1},
    };
    Mesh* mesh = static_cast<Mesh*>(CreateObjectOfType(Mesh::GetClassTypeRecord()));
    ASSERT_NE(mesh, nullptr);
    const Vector3f corners[3] = {Vector3f(-0.5f, -0.5f, 0.0f), Vector3f(0.5f, -0.5f, 0.0f), Vector3f(0.0f, 0.5f, 0.0f)};
    mesh->SetVertices(corners, 3);
    const uint32_t triangle[3] = {0, 1, 2};
    ASSERT_TRUE(mesh->SetIndices32(triangle, 3, 0, 0, true));
    constexpr uint32_t kNodeCount = 6;
    for (const Case& testCase : cases)
    {
        SCOPED_TRACE(testCase.name);
        Material& material = BuiltMaterial(*m_InstancedShader, testCase.instancing);
        m_Queue.Cleanup();
        m_Queue.TruncateNodes(0);
        for (uint32_t i = 0; i < kNodeCount; ++i)
        {
            Matrix4x4f matrix = Matrix4x4f::identity;
            matrix.m_Data[12] = float(i);
            MeshIntermediateRenderer* renderer =
                CreateMeshIntermediateRenderer(matrix, mesh, material.GetInstanceID(), 0, 0, false, 0, ~0ull, nullptr);
            ASSERT_NE(renderer, nullptr);
            RenderNodeFlattenContext context;
            context.m_Renderer = renderer;
            context.m_NodeIndex = uint32_t(m_Queue.AddNode());
            ASSERT_NE(renderer->AddAsRenderNode(m_Queue, context), kNoRenderNode);
            // Dynamic batching joins mesh renderers' nodes only; the intermediate renderer's node
            // carries the same mesh callbacks and data.
            m_Queue.GetNode(context.m_NodeIndex).m_RendererData.m_TypeByte = kRendererTypeMesh;
        }
        RenderBatcher batcher(m_Queue.GetNodes(), testCase.dynamicBatching, true, false);
        Apply(batcher, material);
        const int drawsBefore = m_Device->GetTrace().CountCalls(73);
        const int jobsBefore = m_Device->GetTrace().CountCalls(76);
        for (uint32_t i = 0; i < kNodeCount; ++i)
            batcher.Add(i, 0);
        EXPECT_EQ(batcher.GetPendingItemCount(), kNodeCount) << "one run";
        batcher.Flush();
        EXPECT_EQ(m_Device->GetTrace().CountCalls(73) - drawsBefore, testCase.drawBuffers);
        EXPECT_EQ(m_Device->GetTrace().CountCalls(76) - jobsBefore, testCase.geometryJobRequests);
        GetRendererRegistry().ClearIntermediateRenderers();
    }
    m_Queue.Cleanup();
    m_Queue.TruncateNodes(0);
    DestroyObjectInstance(mesh);
}

INSTANTIATE_TEST_SUITE_P(SoftwareRasterisers, RenderBatcherTest,
    testing::Values(GpuCapabilitiesPreset::kLlvmpipeLike, GpuCapabilitiesPreset::kLavapipeLike),
    [](const testing::TestParamInfo<GpuCapabilitiesPreset>& info) {
        return info.param == GpuCapabilitiesPreset::kLlvmpipeLike ? std::string("Llvmpipe") : std::string("Lavapipe");
    });
} // namespace

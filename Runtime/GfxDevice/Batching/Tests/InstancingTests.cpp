/*
 * Checks instancing from the layout of a shader pass to the draws that come out of it. Hand-built
 * program stages are turned into a layout, nodes or plain arrays fill instance sheets by that
 * layout, and a recording device keeps the sheets, draws and call order for the tests to compare.
 * The layout tests need no device; the drawing tests share a fixture that collects nodes first and
 * draws them in one go. Property names go through one interning table shared by the whole process.
 * Tests that change capabilities or support services put them back at the end.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/Geometry/DrawBuffersRange.h"
#include "Runtime/GfxDevice/Programs/GpuProgramParameters.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/Batching/InstancingProps.h"
#include "Runtime/GfxDevice/Batching/MeshBatching.h"
#include "Runtime/GfxDevice/Services/MeshDrawServices.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNode.h"
#include "Runtime/GfxDevice/Services/RenderingSupportServices.h"
#include "Runtime/GfxDevice/ShaderState/ShaderParameterSheet.h"
#include "Runtime/GfxDevice/RenderNodes/SpriteRenderNodeData.h"
#include "Runtime/GfxDevice/TestSupport/Tests/BatchingTestDevice.h"
#include "Runtime/GfxDevice/TestSupport/Tests/TestSharedMeshData.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Player/Shaders/PropertyNameServices.h"

namespace
{
int32_t NameID(const char* text)
{
    // The id starts at -1 and is written by the interning call. The tests rely on equal texts
    // giving equal ids.
    int32_t id = -1;
    InternPropertyName(id, text);
    return id;
}

// One value parameter of a test program stage.
struct TestParam
{
    const char* name;
    // 0 declares a plain value that is not an array.
    int32_t arraySize;
    uint8_t columns;
    bool matrix;
};

// Columns and the matrix flag together give the kind: 1 column is a float, 4 columns a vector, and
// 4 columns with the flag a 4x4 matrix. Fields not set here keep their defaults.
ValueParameter MakeParam(const TestParam& param)
{
    ValueParameter value;
    value.m_NameID = NameID(param.name);
    value.m_ArraySize = param.arraySize;
    value.m_ColCount = param.columns;
    value.m_RowCount = param.matrix ? 4 : 1;
    value.m_Flags = param.matrix ? kValueParamMatrix : 0;
    return value;
}

// A stage with an instancing buffer, an ordinary buffer and loose values.
std::unique_ptr<GpuProgramParameters> MakeStage(const std::vector<TestParam>& instanced,
    const std::vector<TestParam>& ordinary = {}, const std::vector<TestParam>& loose = {})
{
    // An empty list adds no buffer at all, so `MakeStage({}, ...)` gives a stage without an
    // instancing buffer, not one with an empty buffer.
    auto stage = std::make_unique<GpuProgramParameters>();
    if (!instanced.empty())
    {
        ConstantBuffer buffer;
        // This kind is what sets the buffer apart from the ordinary one below, which keeps the
        // default kind.
        buffer.m_Kind = kConstantBufferInstancing;
        for (const TestParam& param : instanced)
            buffer.m_ValueParams.push_back(MakeParam(param));
        stage->m_ConstantBuffers.push_back(std::move(buffer));
    }
    if (!ordinary.empty())
    {
        ConstantBuffer buffer;
        for (const TestParam& param : ordinary)
            buffer.m_ValueParams.push_back(MakeParam(param));
        stage->m_ConstantBuffers.push_back(std::move(buffer));
    }
    for (const TestParam& param : loose)
        stage->m_ValueParams.push_back(MakeParam(param));
    return stage;
}

// The stages after vertex and fragment stay null, and so does the fragment stage when a test
// leaves it out, so Build has to accept gaps. One layout may be built again for another set of
// stages.
void BuildLayout(InstancingProps& layout, const GpuProgramParameters* vertex, const GpuProgramParameters* fragment = nullptr)
{
    const GpuProgramParameters* stages[kInstancingStageCount] = {vertex, fragment, nullptr, nullptr, nullptr, nullptr};
    layout.Build(stages);
}

// Null means that the layout holds no entry for the name. The pointer leads into the layout's own
// list, so use it before the layout is built again.
const InstancedProperty* FindEntry(const InstancingProps& layout, const char* name)
{
    const int32_t id = NameID(name);
    for (const InstancedProperty& entry : layout.GetProperties())
        if (entry.m_NameID == id)
            return &entry;
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Layout

TEST(InstancingPropsTest, PerInstanceNamesAreInternedAtStartUpInTheirFixedOrder)
{
    // A name no one has met yet is interned only now, after the start-up ones.
    const int32_t fresh = NameID("quelt_TestNameInternedByATest");
    const InstancingPropertyNames& names = GetInstancingPropertyNames();
    const struct
    {
        int32_t id;
        const char* text;
    } expected[] = {
        {names.m_BaseInstanceID, "quelt_BaseInstanceID"},
        {names.m_LODFadeArray, "quelt_LODFadeArray"},
        {names.m_SpriteFlipArray, "quelt_SpriteFlipArray"},
        {names.m_SpriteRendererColorArray, "quelt_SpriteRendererColorArray"},
        {names.m_ObjectToWorldArray, "quelt_ObjectToWorldArray"},
        {names.m_WorldToObjectArray, "quelt_WorldToObjectArray"},
    };
    for (size_t i = 0; i < std::size(expected); ++i)
    {
        SCOPED_TRACE(expected[i].text);
        EXPECT_STREQ(GetPropertyName(expected[i].id), expected[i].text);
        // This and the check below read ids as handed out in rising order: a smaller id was
        // interned earlier.
        EXPECT_LT(expected[i].id, fresh) << "interned before the test ran";
        if (i != 0)
        {
            EXPECT_EQ(expected[i].id, expected[i - 1].id + 1) << "in the given order, one after another";
        }
    }
}

// A batch must fit the arrays of all stages, so 500 and 250 give 250. `_Color` is declared in both
// stages but listed once and counted once: one vector of four floats is 16 bytes.
TEST(InstancingPropsTest, TheSmallestArrayOverAllStagesIsTheMaximumAndNamesAreKeptOnce)
{
    auto vertex = MakeStage({{"_Color", 500, 4, false}});
    auto fragment = MakeStage({{"_Color", 250, 4, false}});
    InstancingProps layout;
    BuildLayout(layout, vertex.get(), fragment.get());
    EXPECT_EQ(layout.GetMaxInstanceCount(), 250u);
    ASSERT_EQ(layout.GetProperties().size(), 1u);
    EXPECT_EQ(layout.GetProperties()[0].m_Kind, kInstancedVector);
    EXPECT_EQ(layout.GetPropertyCount(), 1u);
    EXPECT_EQ(layout.GetBytesPerInstance(), 16u);
}

// The two matrices count as properties and take 2 x 64 = 128 bytes per instance, yet the property
// list stays empty. Code that goes through the list alone therefore misses them.
TEST(InstancingPropsTest, BuiltinMatricesAreMaskBitsAndNotListEntries)
{
    auto vertex = MakeStage({{"quelt_ObjectToWorldArray", 500, 4, true}, {"quelt_WorldToObjectArray", 500, 4, true}});
    InstancingProps layout;
    BuildLayout(layout, vertex.get());
    EXPECT_EQ(layout.GetBuiltinMask(), kInstancingObjectToWorld | kInstancingWorldToObject);
    EXPECT_EQ(layout.GetPropertyCount(), 2u);
    EXPECT_TRUE(layout.GetProperties().empty());
    EXPECT_EQ(layout.GetBytesPerInstance(), 128u);
}

// `_Tint` is also in an ordinary buffer and `_Fade` is also a loose value of the fragment stage,
// and both must stay per instance. `_Glossiness` and `_Cutoff` are read but never instanced; they
// are listed so that a property block setting them can be refused.
TEST(InstancingPropsTest, KindsFollowTheDeclarationAndAnInstancedNameReadElsewhereStaysInstanced)
{
    auto vertex = MakeStage({{"_Fade", 100, 1, false}, {"_Tint", 100, 4, false}, {"_Bones", 100, 4, true},
                                {"quelt_LODFadeArray", 100, 1, false}, {"quelt_SpriteRendererColorArray", 100, 4, false}},
        {{"_Tint", 0, 4, false}, {"_Glossiness", 0, 1, false}});
    auto fragment = MakeStage({}, {}, {{"_Fade", 0, 1, false}, {"_Cutoff", 0, 1, false}});
    InstancingProps layout;
    BuildLayout(layout, vertex.get(), fragment.get());
    ASSERT_NE(FindEntry(layout, "_Fade"), nullptr);
    EXPECT_EQ(FindEntry(layout, "_Fade")->m_Kind, kInstancedFloat);
    EXPECT_EQ(FindEntry(layout, "_Tint")->m_Kind, kInstancedVector);
    EXPECT_EQ(FindEntry(layout, "_Bones")->m_Kind, kInstancedMatrix);
    ASSERT_NE(FindEntry(layout, "_Glossiness"), nullptr);
    EXPECT_EQ(FindEntry(layout, "_Glossiness")->m_Kind, kInstancedNotPerInstance);
    EXPECT_EQ(FindEntry(layout, "_Cutoff")->m_Kind, kInstancedNotPerInstance);
    // The two fives count different things. The list holds the three custom arrays and the two
    // values that are not per instance; the property count below leaves those two out and adds the
    // built-in fade and sprite colour.
    EXPECT_EQ(layout.GetProperties().size(), 5u);
    EXPECT_EQ(layout.GetPropertyCount(), 5u);                      // three custom, two built-in
    // Float, vector, matrix, LOD fade and sprite colour: 104 bytes in all.
    EXPECT_EQ(layout.GetBytesPerInstance(), 4u + 16 + 64 + 4 + 16);
    // The list is sorted by name id with no id twice, whatever order the stages declare the names
    // in.
    for (size_t i = 1; i < layout.GetProperties().size(); ++i)
        EXPECT_LT(layout.GetProperties()[i - 1].m_NameID, layout.GetProperties()[i].m_NameID);
}

// A maximum of 0 is how a layout says that its pass cannot be instanced. The three ways to get
// there are no instancing buffer, an instanced value that is not an array, and no stages at all.
TEST(InstancingPropsTest, PassesWithoutInstancedArraysCannotBeInstanced)
{
    auto noBuffer = MakeStage({}, {{"_Color", 0, 4, false}});
    auto sizeZero = MakeStage({{"_Color", 0, 4, false}});
    InstancingProps layout;
    BuildLayout(layout, noBuffer.get());
    EXPECT_EQ(layout.GetMaxInstanceCount(), 0u);
    BuildLayout(layout, sizeZero.get());
    EXPECT_EQ(layout.GetMaxInstanceCount(), 0u);
    EXPECT_EQ(layout.GetPropertyCount(), 0u);
    BuildLayout(layout, nullptr);
    EXPECT_EQ(layout.GetMaxInstanceCount(), 0u);
}

// The arrays allow 2000 and 4096 instances, but the layout caps the count at 1023. The loop then
// checks that a sheet made for that count is not cut shorter in any array.
TEST(InstancingPropsTest, TheMaximumInstanceCountNeverExceedsWhatAnInstanceSheetHolds)
{
    auto vertex = MakeStage({{"quelt_ObjectToWorldArray", 2000, 4, true}, {"_Color", 4096, 4, false}});
    InstancingProps layout;
    BuildLayout(layout, vertex.get());
    ASSERT_EQ(layout.GetMaxInstanceCount(), 1023u);
    // A full batch's sheet holds every instance of every array.
    ShaderParameterSheet* sheet = layout.CreateInstanceSheet(static_cast<int32_t>(layout.GetMaxInstanceCount()));
    for (int32_t index = 0; index < sheet->GetCount(); ++index)
        EXPECT_EQ(sheet->GetArraySize(index), 1023);
    // The sheet comes with one reference, owned by the test, which has to give it back.
    ReleaseSharedParameterSheet(sheet);
}

// The stage declares world-to-object first, yet object-to-world comes first in the sheet, since
// the built-in matrices follow the order of their mask bits. The sprite flip array has a built-in
// name but is placed among the custom arrays.
TEST(InstancingPropsTest, InstanceSheetsHoldCustomArraysThenBuiltinsInMaskOrder)
{
    auto vertex = MakeStage({{"quelt_WorldToObjectArray", 64, 4, true}, {"quelt_ObjectToWorldArray", 64, 4, true},
        {"quelt_SpriteFlipArray", 64, 4, false}, {"_Bones", 64, 4, true}});
    InstancingProps layout;
    BuildLayout(layout, vertex.get());
    ShaderParameterSheet* sheet = layout.CreateInstanceSheet(10);
    ASSERT_EQ(sheet->GetCount(), 4);
    EXPECT_EQ(sheet->GetNameID(0), NameID("quelt_SpriteFlipArray"));
    EXPECT_EQ(sheet->GetNameID(1), NameID("_Bones"));
    EXPECT_EQ(sheet->GetNameID(2), NameID("quelt_ObjectToWorldArray"));
    EXPECT_EQ(sheet->GetNameID(3), NameID("quelt_WorldToObjectArray"));
    // The size is the instance count asked for, 10, not the 64 that the program declares.
    EXPECT_EQ(sheet->GetArraySize(3), 10);
    EXPECT_EQ(sheet->GetLabel(), kMemTempJobAlloc);
    EXPECT_EQ(sheet->GetRefCount(), 1);
    ReleaseSharedParameterSheet(sheet);
}

// A block passes when each of its values either has a matching per-instance array or is not read
// by the program. Textures and arrays are refused in any case: the array here has the unread name
// `_Unread`, with which a single float passes.
TEST(InstancingPropsTest, PropertyBlocksAreInstanceableWhenEverySingleValueFitsTheLayout)
{
    auto vertex = MakeStage({{"_Color", 100, 4, false}, {"_Fade", 100, 1, false}}, {{"_Glossiness", 0, 1, false}});
    InstancingProps layout;
    BuildLayout(layout, vertex.get());

    struct Case
    {
        const char* name;
        // The lambdas capture nothing, so they convert to a plain function pointer.
        void (*fill)(ShaderParameterSheet&);
        bool expected;
    };
    const Case cases[] = {
        {"an empty block", [](ShaderParameterSheet&) {}, true},
        {"an instanced vector", [](ShaderParameterSheet& s) { s.SetVector(NameID("_Color"), Vector4f(1, 0, 0, 1)); }, true},
        {"a float the program does not read", [](ShaderParameterSheet& s) { s.SetFloat(NameID("_Unread"), 1.0f); }, true},
        {"a texture", [](ShaderParameterSheet& s) { s.SetTextureProperty(NameID("_MainTex"), 3, 2); }, false},
        {"a float array of 4", [](ShaderParameterSheet& s) {
             const float values[4] = {};
             s.AddArrayProperty(NameID("_Unread"), kShaderParamFloat, values, 4);
         }, false},
        {"an instanced float given as a vector", [](ShaderParameterSheet& s) { s.SetVector(NameID("_Fade"), Vector4f()); }, false},
        {"a value read but not per instance", [](ShaderParameterSheet& s) { s.SetFloat(NameID("_Glossiness"), 0.5f); }, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new block for each case, so no value carries over from the one before.
        ShaderParameterSheet block;
        c.fill(block);
        EXPECT_EQ(layout.CanInstancePropertyBlock(block), c.expected);
    }
}

TEST(InstancingPropsTest, CapabilitiesDecideTheSupportFlag)
{
    GpuCapabilities& caps = GetGpuCapabilities();
    const uint32_t saved = caps.shaderCaps;
    // The support flag follows this one bit. It is worked out when OnInstancingCapabilitiesReady
    // runs, so each change of the bit needs another call.
    caps.shaderCaps = saved | 0x800u;
    OnInstancingCapabilitiesReady();
    EXPECT_TRUE(IsGpuInstancingSupported());
    caps.shaderCaps = saved & ~0x800u;
    OnInstancingCapabilitiesReady();
    EXPECT_FALSE(IsGpuInstancingSupported());
    // Later tests see the same global capabilities, so both the bits and the flag derived from
    // them are restored. The checks above are EXPECT, not ASSERT, so a failure still gets here.
    caps.shaderCaps = saved;
    OnInstancingCapabilitiesReady();
}

// ---------------------------------------------------------------------------------------------
// Filling instance sheets from nodes

TEST(InstancingPropsTest, LODFadeIsQuantisedToSixteenthsBelowOne)
{
    auto vertex = MakeStage({{"quelt_LODFadeArray", 8, 1, false}});
    InstancingProps layout;
    BuildLayout(layout, vertex.get());
    const float fades[] = {0.5f, 0.99f, 1.0f, -0.25f, 0.0f, 0.07f};
    const float expected[] = {0.5f, 0.9375f, 0.9375f, 0.25f, -0.0f, 0.0625f};
    std::vector<RenderNode> nodes(6);
    std::vector<RenderNodeQueueEntry> entries;
    for (uint32_t i = 0; i < 6; ++i)
    {
        nodes[i].m_LODFade = fades[i];
        entries.push_back({i, 0});
    }
    ShaderParameterSheet* sheet = layout.CreateInstanceSheet(6);
    layout.FillInstanceData(*sheet, 0, entries.data(), 6, nodes.data());
    const float* values = reinterpret_cast<const float*>(sheet->GetValueData(0));
    for (int i = 0; i < 6; ++i)
    {
        SCOPED_TRACE(fades[i]);
        EXPECT_EQ(values[i], expected[i]);
        // Negative zero compares equal to zero, so the value check alone would miss a lost sign.
        EXPECT_EQ(std::signbit(values[i]), std::signbit(expected[i]));
    }
    ReleaseSharedParameterSheet(sheet);
}

// Two nodes are written into slots 2 and 3 of a sheet with four slots, which shows that the start
// offset is kept for every kind. Floats are then found at 2 and 3, vectors from 8 and 12, and
// matrices from 32 and 48.
TEST(InstancingPropsTest, NodesFillMatricesInversesSpritesAndTheirBlocksValues)
{
    auto vertex = MakeStage({{"quelt_ObjectToWorldArray", 8, 4, true}, {"quelt_WorldToObjectArray", 8, 4, true},
        {"quelt_SpriteFlipArray", 8, 4, false}, {"quelt_SpriteRendererColorArray", 8, 4, false}, {"_Color", 8, 4, false},
        {"_Fade", 8, 1, false}, {"_Offset", 8, 4, true}});
    InstancingProps layout;
    BuildLayout(layout, vertex.get());
    ShaderParameterSheet material;
    // Neither node's block sets `_Fade`, so both slots must take this value. `_Offset` is given by
    // neither the blocks nor the material and ends up as zeros.
    material.SetFloat(NameID("_Fade"), 0.25f);
    layout.SetDefaultValueSheet(&material);

    ShaderParameterSheet blocks[2];
    blocks[0].SetVector(NameID("_Color"), Vector4f(1, 2, 3, 4));
    blocks[1].SetVector(NameID("_Color"), Vector4f(5, 6, 7, 8));
    SpriteRenderNodeData sprites[2];
    // A flipped axis is stored as -1 and an unflipped one as 1, so the two nodes give (-1, 1) and
    // (1, -1).
    sprites[0].m_FlipX = 1;
    sprites[1].m_FlipY = 1;
    sprites[1].m_Color[0] = 0.5f;
    std::vector<RenderNode> nodes(2);
    for (int i = 0; i < 2; ++i)
    {
        // Node 0 moves to x = 2 and node 1 to x = 4, so their inverses must hold -2 and -4.
        // Element 12 of a matrix is its x translation.
        nodes[i].m_RendererData.m_WorldMatrix.SetTranslate(Vector3f(2.0f * static_cast<float>(i + 1), 0.0f, 0.0f));
        nodes[i].m_RendererData.m_CustomProperties = &blocks[i];
        nodes[i].m_CustomData = &sprites[i];
    }
    const RenderNodeQueueEntry entries[] = {{0, 0}, {1, 0}};
    ShaderParameterSheet* sheet = layout.CreateInstanceSheet(4);
    layout.FillInstanceData(*sheet, 2, entries, 2, nodes.data());

    // Returns the start of the whole array, slot 0, so the index must include the slot. The name
    // must be in the sheet under the given type, as the result of the lookup is not checked.
    auto values = [&](const char* name, ShaderParamType section) {
        return reinterpret_cast<const float*>(sheet->GetValueData(sheet->Find(section, NameID(name))));
    };
    EXPECT_FLOAT_EQ(values("_Color", kShaderParamVector)[8 + 0], 1.0f);
    EXPECT_FLOAT_EQ(values("_Color", kShaderParamVector)[12 + 3], 8.0f);
    EXPECT_FLOAT_EQ(values("_Fade", kShaderParamFloat)[2], 0.25f);        // the material's default
    EXPECT_FLOAT_EQ(values("_Fade", kShaderParamFloat)[3], 0.25f);
    for (int i = 0; i < 16; ++i)                                           // nobody supplies it: zeros
        EXPECT_EQ(values("_Offset", kShaderParamMatrix)[32 + i], 0.0f);
    EXPECT_FLOAT_EQ(values("quelt_ObjectToWorldArray", kShaderParamMatrix)[32 + 12], 2.0f);
    EXPECT_FLOAT_EQ(values("quelt_ObjectToWorldArray", kShaderParamMatrix)[48 + 12], 4.0f);
    EXPECT_FLOAT_EQ(values("quelt_WorldToObjectArray", kShaderParamMatrix)[32 + 12], -2.0f);
    EXPECT_FLOAT_EQ(values("quelt_WorldToObjectArray", kShaderParamMatrix)[48 + 12], -4.0f);
    const float* flips = values("quelt_SpriteFlipArray", kShaderParamVector);
    EXPECT_EQ(std::vector<float>(flips + 8, flips + 16), (std::vector<float>{-1, 1, 0, 0, 1, -1, 0, 0}));
    // Slot 3 has its red changed to 0.5. Index 9 on the next line is the green of slot 2, which
    // keeps the sprite's default of 1.
    EXPECT_FLOAT_EQ(values("quelt_SpriteRendererColorArray", kShaderParamVector)[12], 0.5f);
    EXPECT_FLOAT_EQ(values("quelt_SpriteRendererColorArray", kShaderParamVector)[9], 1.0f);
    ReleaseSharedParameterSheet(sheet);
}

// ---------------------------------------------------------------------------------------------
// Drawing node lists

class InstancedDrawTest : public testing::Test
{
protected:
    // A batch can hold 500 instances. The two cubes have the same shape but are separate meshes,
    // so nodes can differ in mesh alone.
    void SetUp() override
    {
        m_Vertex = MakeStage({{"quelt_ObjectToWorldArray", 500, 4, true}, {"_Color", 500, 4, false}});
        BuildLayout(m_Layout, m_Vertex.get());
        MakeTestCube(m_Cube);
        MakeTestCube(m_OtherCube);
    }

    // The node's place in the vector is also its queue index. Its x translation is that place
    // counted from 1, so a matrix in a sheet tells which node filled it. The reference is good
    // until the next AddNode, which may move the vector's storage.
    RenderNode& AddNode(SharedMeshData* mesh, uint64_t drawKey)
    {
        RenderNode& node = m_Nodes.emplace_back();
        node.m_RendererData.m_TypeByte = kRendererTypeMesh;
        node.m_Mesh.m_SharedMeshData = mesh;
        // Nodes that follow each other with the same key can share a draw; a different key starts
        // a new one.
        node.m_MeshBatchID = drawKey;
        node.m_RendererData.m_WorldMatrix.SetTranslate(Vector3f(static_cast<float>(m_Nodes.size()), 0.0f, 0.0f));
        m_Entries.push_back({static_cast<uint32_t>(m_Nodes.size() - 1), 0});
        return node;
    }

    // The array pointers are taken here, once all nodes have been added, since adding more could
    // move them. Setting `m_Instancing` sends the list down the instancing path of
    // RenderMeshNodesBatched.
    void DrawList()
    {
        RenderNodeList list;
        list.m_Entries = m_Entries.data();
        list.m_Count = static_cast<uint32_t>(m_Entries.size());
        list.m_Instancing = &m_Layout;
        RenderMeshNodesBatched(m_Nodes.data(), list, 1);
    }

    // The sheets given shared (instance sheets) and the base instance ids of the unshared ones.
    std::vector<const AppliedTestSheet*> InstanceSheets() const
    {
        // The pointers lead into the device's recorded sheets, so draw first and collect
        // afterwards.
        std::vector<const AppliedTestSheet*> sheets;
        for (const AppliedTestSheet& sheet : m_Device.m_Sheets)
            if (sheet.m_Shared)
                sheets.push_back(&sheet);
        return sheets;
    }
    // One id for each sheet applied unshared, in the order they were applied. `at` makes the test
    // fail if such a sheet has an empty base id.
    std::vector<float> BaseInstanceIDs() const
    {
        std::vector<float> ids;
        for (const AppliedTestSheet& sheet : m_Device.m_Sheets)
            if (!sheet.m_Shared)
                ids.push_back(sheet.Values(NameID("quelt_BaseInstanceID")).at(0));
        return ids;
    }

    BatchingTestDevice m_Device;
    TestMeshDrawServices m_Services;
    // Declared before the layout built from it, so it is destroyed after that layout.
    std::unique_ptr<GpuProgramParameters> m_Vertex;
    InstancingProps m_Layout;
    SharedMeshData m_Cube;
    SharedMeshData m_OtherCube;
    std::vector<RenderNode> m_Nodes;
    std::vector<RenderNodeQueueEntry> m_Entries;
};

// 1200 nodes at 500 per batch give 500, 500 and 200. Each batch has its own sheet filled from slot
// 0, so the first instance is 0 in every draw.
TEST_F(InstancedDrawTest, NodesBeyondTheMaximumStartNewBatches)
{
    m_Nodes.reserve(1200);
    for (int i = 0; i < 1200; ++i)
        AddNode(&m_Cube, 1);
    DrawList();

    const std::vector<const AppliedTestSheet*> sheets = InstanceSheets();
    ASSERT_EQ(sheets.size(), 3u);
    ASSERT_EQ(m_Device.m_Draws.size(), 3u);
    const int32_t expected[] = {500, 500, 200};
    for (int b = 0; b < 3; ++b)
    {
        SCOPED_TRACE(b);
        EXPECT_EQ(m_Device.m_Draws[b].m_Ranges.at(0).m_InstanceCount, expected[b]);
        EXPECT_EQ(m_Device.m_Draws[b].m_Ranges.at(0).m_FirstInstance, 0);
        EXPECT_EQ(m_Device.m_Draws[b].m_Ranges.at(0).m_IndexCount, 36);
        EXPECT_EQ(sheets[b]->m_Properties.at(NameID("quelt_ObjectToWorldArray")).m_Count, expected[b]);
        // Each batch's first slot holds its first node's matrix.
        EXPECT_FLOAT_EQ(sheets[b]->Values(NameID("quelt_ObjectToWorldArray"))[12], static_cast<float>(500 * b + 1));
    }
    // The base id is the first instance plus 0.5, so cutting it down to a whole number still gives
    // the instance.
    EXPECT_EQ(BaseInstanceIDs(), (std::vector<float>{0.5f, 0.5f, 0.5f}));
    // Per batch: its instance sheet, then the base id, then the draw.
    std::vector<std::string> expectedCalls;
    for (int b = 0; b < 3; ++b)
        expectedCalls.insert(expectedCalls.end(), {"ApplySharedPropertiesToCurrentProgram({...})", "ApplyPropertiesToCurrentProgram({...})", "DrawBuffers(set, set, 1, set, 1, null, 1)"});
    EXPECT_EQ(m_Device.GetDrawCallSequence(), expectedCalls);
}

// The key changes at every node, so no two nodes share a draw, but the instance data does not
// depend on the mesh and stays in one sheet. Each draw picks its slot through its first instance
// and base id, from 0.5 up to 9.5.
TEST_F(InstancedDrawTest, AlternatingMeshesShareOneBatchWithADrawEach)
{
    for (int i = 0; i < 10; ++i)
        AddNode(i % 2 == 0 ? &m_Cube : &m_OtherCube, static_cast<uint64_t>(1 + i % 2));
    DrawList();

    ASSERT_EQ(InstanceSheets().size(), 1u);
    ASSERT_EQ(m_Device.m_Draws.size(), 10u);
    for (int i = 0; i < 10; ++i)
    {
        EXPECT_EQ(m_Device.m_Draws[i].m_Ranges.at(0).m_FirstInstance, i);
        EXPECT_EQ(m_Device.m_Draws[i].m_Ranges.at(0).m_InstanceCount, 1);
    }
    EXPECT_EQ(BaseInstanceIDs(), (std::vector<float>{0.5f, 1.5f, 2.5f, 3.5f, 4.5f, 5.5f, 6.5f, 7.5f, 8.5f, 9.5f}));
    // One instance sheet, then a base id and a draw per node.
    std::vector<std::string> expectedCalls = {"ApplySharedPropertiesToCurrentProgram({...})"};
    for (int i = 0; i < 10; ++i)
        expectedCalls.insert(expectedCalls.end(), {"ApplyPropertiesToCurrentProgram({...})", "DrawBuffers(set, set, 1, set, 1, null, 1)"});
    EXPECT_EQ(m_Device.GetDrawCallSequence(), expectedCalls);
}

// Two nodes without a block are followed by two with one. The change affects how slots are filled,
// not how they are drawn: one sheet and one draw of four instances remain.
TEST_F(InstancedDrawTest, APropertyLayoutChangeStartsANewRunButNotANewBatchOrDraw)
{
    ShaderParameterSheet tinted[2];
    tinted[0].SetVector(NameID("_Color"), Vector4f(1, 0, 0, 1));
    tinted[1].SetVector(NameID("_Color"), Vector4f(0, 1, 0, 1));
    for (ShaderParameterSheet& block : tinted)
        block.ComputeHash();
    AddNode(&m_Cube, 1);
    AddNode(&m_Cube, 1);
    for (ShaderParameterSheet& block : tinted)
    {
        RenderNode& node = AddNode(&m_Cube, 1);
        node.m_RendererData.m_CustomProperties = &block;
        // The node carries its own copy of the block's size and layout hash, and these differ here
        // from those of the first two nodes.
        node.m_CustomPropertiesValueSize = block.GetValueByteSize();
        node.m_CustomPropertiesLayoutHash = block.GetLayoutHash();
    }
    DrawList();

    const std::vector<const AppliedTestSheet*> sheets = InstanceSheets();
    ASSERT_EQ(sheets.size(), 1u);
    ASSERT_EQ(m_Device.m_Draws.size(), 1u);
    EXPECT_EQ(m_Device.m_Draws[0].m_Ranges.at(0).m_InstanceCount, 4);
    const std::vector<float> colors = sheets[0]->Values(NameID("_Color"));
    // The first two slots are zeros because those nodes have no block and the layout was given no
    // default values. The red and the green of the two blocks follow.
    EXPECT_EQ(colors, (std::vector<float>{0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 1, 0, 1}));
}

// A null mesh makes GetInstancedMeshBuffers return false, so neither node with key 2 is drawn.
// Both still take up slots 1 and 2 of the sheet, so the last draw starts at instance 3, not 1.
TEST_F(InstancedDrawTest, ARefusedMeshSkipsItsDrawsUntilTheNextSetUp)
{
    AddNode(&m_Cube, 1);
    AddNode(nullptr, 2);  // its mesh is gone: no set-up
    AddNode(nullptr, 2);
    AddNode(&m_Cube, 1);
    DrawList();
    ASSERT_EQ(m_Device.m_Draws.size(), 2u);
    EXPECT_EQ(m_Device.m_Draws[0].m_Ranges.at(0).m_FirstInstance, 0);
    EXPECT_EQ(m_Device.m_Draws[1].m_Ranges.at(0).m_FirstInstance, 3);
    EXPECT_EQ(InstanceSheets().size(), 1u);
}

// ---------------------------------------------------------------------------------------------
// Drawing from arrays

TEST_F(InstancedDrawTest, ArraysAreDrawnInBatchesWithDefaultsPastTheSuppliedElements)
{
    // This test uses a layout of its own, with 400 instances per batch, in place of the fixture's.
    auto vertex = MakeStage({{"quelt_ObjectToWorldArray", 400, 4, true}, {"_Color", 400, 4, false},
        {"_Scale", 400, 1, false}});
    InstancingProps layout;
    BuildLayout(layout, vertex.get());
    ShaderParameterSheet material;
    material.SetVector(NameID("_Color"), Vector4f(9, 9, 9, 1));
    layout.SetDefaultValueSheet(&material);

    std::vector<Matrix4x4f> matrices(1000);
    for (size_t i = 0; i < matrices.size(); ++i)
        matrices[i].SetTranslate(Vector3f(static_cast<float>(i), 0.0f, 0.0f));
    // There are fewer colours than matrices, so the supplied ones run out at 600, in the middle of
    // the second batch, which covers 400 to 799.
    std::vector<Vector4f> colors(600);
    for (size_t i = 0; i < colors.size(); ++i)
        colors[i] = Vector4f(static_cast<float>(i), 0, 0, 1);
    ShaderParameterSheet supplied;
    supplied.AddArrayProperty(NameID("_Color"), kShaderParamVector, colors.data(), 600);
    ShaderParameterSheet* block = CreateInstanceMatricesSheet(matrices.data(), 1000, &supplied);

    // The buffers stay empty because the test looks at how instances are split, not at geometry.
    // The range gives the index count, and each draw gets its own instance count.
    MeshDrawBuffers buffers;
    DrawBuffersRange range;
    range.m_IndexCount = 36;
    layout.DrawFromArrays(*block, buffers, range, 1);

    // 1000 matrices at 400 per batch leave 200 for the last draw.
    ASSERT_EQ(m_Device.m_Draws.size(), 3u);
    EXPECT_EQ(m_Device.m_Draws[0].m_Ranges.at(0).m_InstanceCount, 400);
    EXPECT_EQ(m_Device.m_Draws[1].m_Ranges.at(0).m_InstanceCount, 400);
    EXPECT_EQ(m_Device.m_Draws[2].m_Ranges.at(0).m_InstanceCount, 200);
    EXPECT_EQ(m_Device.m_Draws[2].m_Ranges.at(0).m_IndexCount, 36);

    // Sheets in order: base id 0, the unsupplied defaults, the block itself, batch 2, batch 3.
    const std::vector<AppliedTestSheet>& sheets = m_Device.m_Sheets;
    ASSERT_EQ(sheets.size(), 5u);
    EXPECT_FALSE(sheets[0].m_Shared);
    // Drawing from arrays sets the base id once, to exactly 0, without the half that node batches
    // add.
    EXPECT_EQ(sheets[0].Values(NameID("quelt_BaseInstanceID")), std::vector<float>{0.0f});
    EXPECT_EQ(sheets[1].m_Properties.at(NameID("_Scale")).m_Count, 400);
    // Neither the block nor the material has `_Scale`, so zeros for a full batch are applied once,
    // ahead of the draws.
    EXPECT_EQ(sheets[1].Values(NameID("_Scale")), std::vector<float>(400, 0.0f));
    // The first batch starts at element 0, so the block is applied as it is, without a copy,
    // though its arrays are longer than the batch.
    EXPECT_EQ(sheets[2].m_Properties.at(NameID("_Color")).m_Count, 600);       // the block itself
    EXPECT_EQ(sheets[2].m_Properties.at(NameID("quelt_ObjectToWorldArray")).m_Count, 1000);

    const std::vector<float> second = sheets[3].Values(NameID("_Color"));
    // 400 instances of four floats. Slot 199 holds element 599, the last one supplied; from slot
    // 200 on, the material's 9 takes over.
    ASSERT_EQ(second.size(), 1600u);
    EXPECT_FLOAT_EQ(second[0], 400.0f);
    EXPECT_FLOAT_EQ(second[4 * 199], 599.0f);
    EXPECT_FLOAT_EQ(second[4 * 200], 9.0f);
    EXPECT_FLOAT_EQ(second[4 * 399 + 3], 1.0f);
    EXPECT_FLOAT_EQ(sheets[3].Values(NameID("quelt_ObjectToWorldArray"))[12], 400.0f);

    const std::vector<float> third = sheets[4].Values(NameID("_Color"));
    ASSERT_EQ(third.size(), 800u);
    // The last batch covers 800 to 999, past all supplied colours, so the default fills it
    // completely.
    for (size_t i = 0; i < 200; ++i)
        EXPECT_FLOAT_EQ(third[4 * i], 9.0f);
    // Slot 199 of the last batch is matrix 999, the final one.
    EXPECT_FLOAT_EQ(sheets[4].Values(NameID("quelt_ObjectToWorldArray"))[16 * 199 + 12], 999.0f);
    // Base id 0, the defaults, then per batch its sheet (the block itself first) and its draw.
    const std::vector<std::string> expectedCalls = {"ApplyPropertiesToCurrentProgram({...})", "ApplySharedPropertiesToCurrentProgram({...})", "ApplySharedPropertiesToCurrentProgram({...})", "DrawBuffers(null, set, 0, set, 1, null, 1)", "ApplySharedPropertiesToCurrentProgram({...})", "DrawBuffers(null, set, 0, set, 1, null, 1)", "ApplySharedPropertiesToCurrentProgram({...})", "DrawBuffers(null, set, 0, set, 1, null, 1)"};
    EXPECT_EQ(m_Device.GetDrawCallSequence(), expectedCalls);
    ReleaseSharedParameterSheet(block);
}

// The matrix array decides how many instances there are, so a block without one ends the call
// before any sheet is applied or anything is drawn.
TEST_F(InstancedDrawTest, ArraysWithoutMatricesDrawNothingAndInversesComeWithTheBlock)
{
    ShaderParameterSheet empty;
    MeshDrawBuffers buffers;
    DrawBuffersRange range;
    m_Layout.DrawFromArrays(empty, buffers, range, 1);
    EXPECT_TRUE(m_Device.m_Draws.empty());
    EXPECT_TRUE(m_Device.m_Sheets.empty());

    auto vertex = MakeStage({{"quelt_ObjectToWorldArray", 10, 4, true}, {"quelt_WorldToObjectArray", 10, 4, true}});
    InstancingProps layout;
    BuildLayout(layout, vertex.get());
    Matrix4x4f matrices[3];
    for (int i = 0; i < 3; ++i)
        matrices[i].SetTranslate(Vector3f(0.0f, static_cast<float>(i + 1), 0.0f));
    ShaderParameterSheet* block = CreateInstanceMatricesSheet(matrices, 3, nullptr);
    layout.DrawFromArrays(*block, buffers, range, 1);
    ASSERT_EQ(m_Device.m_Draws.size(), 1u);
    EXPECT_EQ(m_Device.m_Draws[0].m_Ranges.at(0).m_InstanceCount, 3);
    // The program also reads inverses, which the caller did not supply. They are found in the last
    // sheet applied: three matrices of 16 floats make 48 values.
    const std::vector<float> inverses = m_Device.m_Sheets.back().Values(NameID("quelt_WorldToObjectArray"));
    ASSERT_EQ(inverses.size(), 48u);
    // Index 32 + 13 is the y translation of the third matrix, which was moved by 3.
    EXPECT_FLOAT_EQ(inverses[32 + 13], -3.0f);
    ReleaseSharedParameterSheet(block);
}

// The source block's `_Fade` and the matrices end up in one sheet, hence the count of 2. Of 1100
// matrices 1023 are kept, the same limit that the layout sets for a batch.
TEST(InstanceMatricesTest, MatricesAreAddedAfterTheBlocksPropertiesAndCappedAt1023)
{
    ShaderParameterSheet block;
    block.SetFloat(NameID("_Fade"), 0.5f);
    std::vector<Matrix4x4f> matrices(1100);
    ShaderParameterSheet target;
    AddInstanceMatricesProperty(target, matrices.data(), 1100, &block);
    ASSERT_EQ(target.GetCount(), 2);
    EXPECT_EQ(target.GetArraySize(target.Find(kShaderParamMatrix, NameID("quelt_ObjectToWorldArray"))), 1023);
    // A find result of 0 or above is an index, so this says that the copied value is there.
    EXPECT_GE(target.Find(kShaderParamFloat, NameID("_Fade")), 0);
}
} // namespace

namespace
{
bool AnswerYes()
{
    return true;
}

// A feature counts as unsupported both when no service table is set and when the table has no
// function for it. The table below answers for shadows and leaves motion vectors null.
TEST(RenderingSupportServicesTest, ShadowsAndMotionVectorsAreOffUntilTheirSubsystemAnswers)
{
    EXPECT_FALSE(SupportsShadows());
    EXPECT_FALSE(SupportsMotionVectors());
    const RenderingSupportServices shadowsOnly = {AnswerYes, nullptr};
    SetRenderingSupportServices(&shadowsOnly);
    EXPECT_TRUE(SupportsShadows());
    EXPECT_FALSE(SupportsMotionVectors());
    // The table is a local of this test, so the setting is cleared before the test ends. The check
    // after it shows that the answer falls back to no.
    SetRenderingSupportServices(nullptr);
    EXPECT_FALSE(SupportsShadows());
}
} // namespace

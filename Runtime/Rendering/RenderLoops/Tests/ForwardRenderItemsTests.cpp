// The forward items: which light-mode types draw in which lighting case, the items an object's
// passes give (first, two-pass, grab and lightmapped bits), and the two sort orders, each step
// shown by a pair that differs in it alone and is ordered against what the later steps say.
// NaN sort distances, once mended, sort as the farthest, and a node's slots, once linked, go in
// slot order and compare with other nodes as the latest of the slots up to them: both keep the
// orders strict weak orders.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <utility>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/GfxDevice/RenderNodes/RenderNode.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Rendering/Materials/MaterialSharedState.h"
#include "Runtime/Rendering/RenderLoops/ForwardRenderItems.h"
#include "Runtime/Rendering/RenderLoops/ForwardRenderLoop.h"
#include "Runtime/Rendering/RenderLoops/RenderObjectData.h"
#include "Runtime/Rendering/Shaders/Parsed/SubShader.h"
#include "Runtime/Rendering/Shaders/Passes/PassTypes.h"
#include "Runtime/Rendering/Shaders/Passes/ShaderPass.h"
#include "Runtime/Rendering/Shaders/Shader.h"
#include "Runtime/Rendering/Shaders/ShaderTags.h"

namespace
{
// Rows: the lighting case; columns: the light-mode types 0 to 13 ("ALWAYS" ... "NEVEREXECUTED"),
// 'x' usable.
TEST(ForwardPassUsability, EachLightingCaseDrawsItsOwnLightModesOnly)
{
    struct Row
    {
        const char* what;
        bool vertexLit;
        bool lightmapped;
        bool rgbm;
        bool additionalLights;
        const char* usable;
    };
    const Row rows[] = {
        //                                                  01234567890123
        {"forward", false, false, false, false,            "x...x........."},
        {"forward with additional lights", false, false, false, true, "x...xx........"},
        {"forward lightmapped", false, true, true, true,    "x...xx........"},
        {"vertex-lit", true, false, false, true,           "xx............"},
        {"vertex-lit lightmapped", true, true, false, false, "x.x..........."},
        {"vertex-lit lightmapped RGBM", true, true, true, false, "x..x.........."},
        {"vertex-lit RGBM unlightmapped", true, false, true, false, "xx............"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        std::string usable;
        for (int32_t type = 0; type < kPassTypeTableCount; ++type)
            usable += IsForwardPassUsable(type, row.lightmapped, row.rgbm, row.vertexLit, row.additionalLights, nullptr)
                ? 'x'
                : '.';
        EXPECT_EQ(usable, row.usable);
    }
}

TEST(ForwardPassUsability, AMaterialThatDisablesALightModeDrawsNothingInIt)
{
    MaterialSharedState* state = MaterialSharedState::Create();
    ASSERT_NE(state, nullptr);
    state->DisablePass(GetShaderPassTypeTagID(kPassTypeForwardBase));
    EXPECT_FALSE(IsForwardPassUsable(kPassTypeForwardBase, false, false, false, false, state));
    EXPECT_TRUE(IsForwardPassUsable(kPassTypeAlways, false, false, false, false, state));
    EXPECT_TRUE(IsForwardPassUsable(kPassTypeForwardAdd, false, false, false, true, state));
    state->Release();
}

ShaderPass* MakeItemTestPass(int32_t kind, const char* lightMode)
{
    ShaderPass* pass = new ShaderPass(kind);
    if (lightMode != nullptr)
        pass->GetTags()[kShaderTagLightMode] = GetShaderTagID(lightMode);
    pass->ReadTags();
    return pass;
}

/// A sub-shader of `passes` (kind, light mode; null for none), destroyed with the holder.
struct ItemTestSubShader
{
    explicit ItemTestSubShader(std::initializer_list<std::pair<int32_t, const char*>> passes)
    {
        subShader = CreateSubShader();
        for (const auto& pass : passes)
            subShader->AppendPass(MakeItemTestPass(pass.first, pass.second));
    }
    ~ItemTestSubShader() { DestroySubShader(subShader); }
    SubShader* subShader;
};

/// "<pass>:<light mode>" per item, with "f" (first of its object), "2" (two usable passes), "g"
/// (takes a grab) and "l" (lightmapped or volume-lit) after it.
std::vector<std::string> DescribeItems(const dynamic_array<ForwardRenderItem>& items)
{
    std::vector<std::string> out;
    for (const ForwardRenderItem& item : items)
    {
        std::string text = std::to_string(item.GetPassIndex()) + ":" + std::to_string(item.GetLightMode());
        if ((item.key & kForwardItemFirstOfObject) != 0)
            text += "f";
        if ((item.key & kForwardItemTwoPasses) != 0)
            text += "2";
        if ((item.key & kForwardItemTakesGrab) != 0)
            text += "g";
        if ((item.key & kForwardItemLightmappedOrVolume) != 0)
            text += "l";
        out.push_back(text);
    }
    return out;
}

TEST(ForwardRenderItemBuild, AnObjectGetsOneItemPerUsablePassWithItsKeyBits)
{
    ItemTestSubShader lit({{kShaderPassNormal, "FORWARDBASE"}, {kShaderPassNormal, "SHADOWCASTER"},
        {kShaderPassNormal, "FORWARDADD"}});
    ItemTestSubShader grabbed({{kShaderPassGrab, nullptr}, {kShaderPassNormal, nullptr}});
    ItemTestSubShader single({{kShaderPassNormal, "META"}, {kShaderPassNormal, "FORWARDBASE"}});
    struct Case
    {
        const char* what;
        const SubShader* passes;
        uint8_t objectFlags;
        bool additionalLights;
        std::vector<std::string> items;
        bool grab;
    };
    const Case cases[] = {
        {"base only without additional lights", lit.subShader, 0, false, {"0:4f"}, false},
        {"base and additive with additional lights", lit.subShader, 0, true, {"0:4f2", "2:5 2"}, false},
        {"lightmapped", lit.subShader, kForwardObjectLightmapped, false, {"0:4fl"}, false},
        {"volume-lit", lit.subShader, kForwardObjectProbeVolume, true, {"0:4f2l", "2:5 2l"}, false},
        {"a grab and its pass", grabbed.subShader, 0, false, {"0:0f2g", "1:0 2"}, true},
        {"the first usable pass is the first item", single.subShader, 0, false, {"1:4f"}, false},
        {"vertex-lit: no forward pass draws", lit.subShader, kForwardObjectVertexLit, true, {}, false},
    };
    for (const Case& row : cases)
    {
        SCOPED_TRACE(row.what);
        ForwardPassFilter filter;
        filter.objectFlags = row.objectFlags;
        filter.hasAdditionalPixelLights = row.additionalLights;
        dynamic_array<ForwardRenderItem> items(kMemTempAlloc);
        const bool grab = AppendForwardObjectItems(*row.passes, 7, filter, items);
        std::vector<std::string> expected;
        for (std::string text : row.items)
        {
            // The table writes a space where an item is not its object's first.
            text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
            expected.push_back(text);
        }
        EXPECT_EQ(DescribeItems(items), expected);
        EXPECT_EQ(grab, row.grab);
        for (const ForwardRenderItem& item : items)
        {
            EXPECT_EQ(item.objectIndex, 7);
            EXPECT_EQ(item.pass, row.passes->GetPass(item.GetPassIndex()));
        }
    }
}

TEST(ForwardRenderItemBuild, APassThatNeedsSoftVegetationDrawsOnlyWithIt)
{
    ItemTestSubShader passes({{kShaderPassNormal, "FORWARDBASE"}, {kShaderPassNormal, nullptr}});
    // The second pass wants soft vegetation.
    passes.subShader->GetPass(1)->GetTags()[kShaderTagRequireOptions] = GetShaderTagID("SOFTVEGETATION");
    passes.subShader->GetPass(1)->ReadTags();
    ASSERT_NE(passes.subShader->GetPass(1)->GetPassFlags() & kShaderPassFlagSoftVegetation, 0u);
    for (const bool soft : {false, true})
    {
        SCOPED_TRACE(soft ? "soft vegetation on" : "soft vegetation off");
        ForwardPassFilter filter;
        filter.softVegetation = soft;
        dynamic_array<ForwardRenderItem> items(kMemTempAlloc);
        AppendForwardObjectItems(*passes.subShader, 0, filter, items);
        EXPECT_EQ(DescribeItems(items), soft ? (std::vector<std::string>{"0:4f2", "1:02"}) : (std::vector<std::string>{"0:4f"}));
    }
}

/// Two objects on two nodes with two items for the order tables; each case changes what it tests.
class ForwardSortTest : public ::testing::Test
{
public:
    RenderObjectData* O() { return m_Objects; }
    RenderNode* N() { return m_Nodes; }
    ForwardRenderItem* I() { return m_Items; }
    Shader** S() { return m_Shaders; }
    bool m_Buckets = true;

protected:
    void SetUp() override
    {
        EnsureAllClassesRegistered();
        for (Shader*& shader : m_Shaders)
            shader = static_cast<Shader*>(CreateObjectOfType(Shader::GetClassTypeRecord()));
        ResetData();
    }
    /// Two equal objects of shader 0 on two plain nodes, both items first of their objects.
    void ResetData()
    {
        for (int i = 0; i < 2; ++i)
        {
            m_Objects[i] = RenderObjectData {};
            m_Nodes[i] = RenderNode {};
            m_Items[i] = ForwardRenderItem {};
        }
        for (int i = 0; i < 2; ++i)
        {
            m_Objects[i].nodeIndex = uint32_t(i);
            m_Objects[i].renderQueue = 2000;
            m_Objects[i].sortDistance = -4.0f;
            m_Objects[i].sortingKey = 5;
            m_Objects[i].materialKey = 100;
            m_Items[i].objectIndex = i;
            m_Items[i].key = kForwardItemFirstOfObject;
        }
        m_Objects[0].shader = m_Objects[1].shader = m_Shaders[0];
    }
    void TearDown() override
    {
        for (Shader* shader : m_Shaders)
            DestroyObjectInstance(shader);
    }
    /// -1 when item 0 goes first, 1 when item 1 does, 0 when neither.
    int Order(bool opaque, bool buckets = true)
    {
        dynamic_array<ForwardSortRecord> records(kMemTempAlloc);
        MakeForwardSortRecords(m_Objects, 2, m_Nodes, records);
        const ForwardSortContext context {records.data(), buckets};
        const auto less = [&](const ForwardRenderItem& a, const ForwardRenderItem& b) {
            return opaque ? CompareOpaqueItems(context, a, b) : CompareTransparentItems(context, a, b);
        };
        const bool first = less(m_Items[0], m_Items[1]);
        const bool second = less(m_Items[1], m_Items[0]);
        EXPECT_FALSE(first && second) << "both items go first";
        return first ? -1 : second ? 1 : 0;
    }
public:
    void Batch(int i, uint32_t mesh, uint16_t firstSubMesh)
    {
        m_Nodes[i].m_RendererData.m_StaticBatchSubMeshCount = 1;
        m_Nodes[i].m_RendererData.m_StaticBatchFirstSubMesh = firstSubMesh;
        m_Nodes[i].m_MeshBatchID = mesh;
    }

protected:
    RenderObjectData m_Objects[2];
    RenderNode m_Nodes[2];
    ForwardRenderItem m_Items[2];
    Shader* m_Shaders[2] = {};
};

struct SortCase
{
    const char* what;
    std::function<void(ForwardSortTest&)> setUp;
    int expected;
};

constexpr float kSortTestNaN = std::numeric_limits<float>::quiet_NaN();

#define FORWARD_SORT_CASE(what, expected, body) SortCase {what, [](ForwardSortTest& t) { body; }, expected}

class ForwardSortOrderTest : public ForwardSortTest
{
public:
    void Run(const std::vector<SortCase>& cases, bool opaque)
    {
        for (const SortCase& row : cases)
        {
            SCOPED_TRACE(row.what);
            ResetData();
            row.setUp(*this);
            EXPECT_EQ(Order(opaque, m_Buckets), row.expected);
            m_Buckets = true;
        }
    }
};

TEST_F(ForwardSortOrderTest, OpaqueItemsFollowTheThirteenSteps)
{
    // Step 7 compares the shaders' instance ids: object 0 takes shader 1.
    const int shaderOrder = m_Shaders[0]->GetInstanceID() < m_Shaders[1]->GetInstanceID() ? 1 : -1;
    const std::vector<SortCase> cases = {
        FORWARD_SORT_CASE("1 sorting key before the queue", -1, t.O()[0].sortingKey = 1; t.O()[1].renderQueue = 1000),
        FORWARD_SORT_CASE("2 queue before distance", 1, t.O()[0].renderQueue = 2450; t.O()[1].sortDistance = -100.0f),
        FORWARD_SORT_CASE("3 first items first", 1, t.I()[0].key = 0; t.O()[0].sortDistance = -1.0f),
        FORWARD_SORT_CASE("4 a static batch first", -1, t.Batch(0, 3, 0); t.O()[0].sortDistance = -100.0f),
        FORWARD_SORT_CASE("4 two batches by material key, whatever their distance", 1, t.Batch(0, 3, 0); t.Batch(1, 3, 1);
            t.O()[0].materialKey = 200; t.O()[1].sortDistance = -100.0f),
        FORWARD_SORT_CASE("4 then by mesh id, signed", 1, t.Batch(0, 3, 0); t.Batch(1, 0xFFFFFFFFu, 1)),
        FORWARD_SORT_CASE("4 then by first sub-mesh", -1, t.Batch(0, 3, 0); t.Batch(1, 3, 1); t.O()[0].sortDistance = -100.0f),
        FORWARD_SORT_CASE("4 then equal", 0, t.Batch(0, 3, 2); t.Batch(1, 3, 2); t.O()[0].sortDistance = -100.0f;
            t.I()[1].key |= 1),
        FORWARD_SORT_CASE("5 the coarse distance before lightmaps", -1, t.O()[0].sortDistance = -1.0f;
            t.N()[1].m_RendererData.m_LightmapIndex[0] = 9),
        FORWARD_SORT_CASE("5 without buckets lightmaps decide", 1, t.O()[0].sortDistance = -1.0f;
            t.N()[1].m_RendererData.m_LightmapIndex[0] = 9; t.m_Buckets = false),
        FORWARD_SORT_CASE("6 lightmaps as one word, static in the low half", -1, t.N()[0].m_RendererData.m_LightmapIndex[0] = 1;
            t.N()[0].m_RendererData.m_LightmapIndex[1] = 0; t.N()[1].m_RendererData.m_LightmapIndex[0] = 0;
            t.N()[1].m_RendererData.m_LightmapIndex[1] = 1),
        FORWARD_SORT_CASE("7 shader instance id", shaderOrder, t.O()[0].shader = t.S()[1]; t.O()[0].materialKey = 1),
        FORWARD_SORT_CASE("8 material key", 1, t.O()[0].materialKey = 300; t.I()[1].key |= 1),
        FORWARD_SORT_CASE("9 pass index", 1, t.I()[0].key |= 2; t.I()[1].key |= 1; t.O()[0].staticBatchKey = 5),
        FORWARD_SORT_CASE("10 static-batch key descending", -1, t.O()[0].staticBatchKey = 7; t.O()[1].sortDistance = -3.9f),
        FORWARD_SORT_CASE("11 nearer first within a bucket", 1, t.O()[0].sortDistance = -5.0f),
        FORWARD_SORT_CASE("5 a NaN distance is the farthest", 1, t.O()[0].sortDistance = kSortTestNaN),
        FORWARD_SORT_CASE("11 two NaN distances are equal there", -1, t.O()[0].sortDistance = kSortTestNaN; t.O()[1].sortDistance = kSortTestNaN;
            t.N()[0].m_RendererHalfword = 2),
        FORWARD_SORT_CASE("12 intermediate draw order descending", -1, t.N()[0].m_RendererHalfword = 2),
        FORWARD_SORT_CASE("13 object index", -1, (void)t),
    };
    Run(cases, true);
}

TEST_F(ForwardSortOrderTest, TransparentItemsFollowTheNineSteps)
{
    const std::vector<SortCase> cases = {
        FORWARD_SORT_CASE("1 sorting key", 1, t.O()[0].sortingKey = 9; t.O()[1].renderQueue = 3000),
        FORWARD_SORT_CASE("2 queue before distance", 1, t.O()[0].renderQueue = 3100; t.O()[0].sortDistance = -100.0f),
        FORWARD_SORT_CASE("3 farther first", 1, t.O()[1].sortDistance = -9.0f),
        FORWARD_SORT_CASE("3 a NaN distance is the farthest", 1, t.O()[1].sortDistance = kSortTestNaN),
        FORWARD_SORT_CASE("4 sorting groups by id", 1, t.O()[0].sortingGroupID = 0x2000; t.O()[1].sortingGroupID = 0x1000),
        FORWARD_SORT_CASE("4 a group before none", 1, t.O()[1].sortingGroupID = 0x1000),
        FORWARD_SORT_CASE("5 intermediate draw order ascending", 1, t.N()[0].m_RendererHalfword = 2),
        FORWARD_SORT_CASE("6 one node: slot order", 1, t.O()[1].nodeIndex = 0; t.O()[0].materialSlot = 1;
            t.O()[1].materialKey = 50),
        FORWARD_SORT_CASE("6 two nodes: the steps after, not the slots", -1, t.O()[0].materialSlot = 1;
            t.O()[0].materialKey = 50),
        FORWARD_SORT_CASE("6 one node of one material: slot order too", 1, t.O()[1].nodeIndex = 0; t.O()[0].materialSlot = 1;
            t.I()[1].key |= 1),
        FORWARD_SORT_CASE("7 first items first", 1, t.I()[0].key = 0),
        FORWARD_SORT_CASE("8 a static batch first", 1, t.Batch(1, 3, 0)),
        // Equal in every step: the node decides, so that no slot of another node comes between.
        FORWARD_SORT_CASE("8 two batches equal, then by node", -1, t.Batch(0, 3, 0); t.Batch(1, 3, 0)),
        FORWARD_SORT_CASE("9 lightmaps", 1, t.N()[1].m_RendererData.m_LightmapIndex[0] = 4),
        FORWARD_SORT_CASE("9 material key", 1, t.O()[0].materialKey = 300),
        FORWARD_SORT_CASE("9 pass index", 1, t.I()[0].key |= 3),
        FORWARD_SORT_CASE("9 object index", -1, (void)t),
    };
    Run(cases, false);
}

// Two slots of one node whose materials sort against their slot order, and a node of the same
// sorting group between them by material: the slot order of the one node and the material order
// across nodes must not close a cycle (a before c, c before b, b before a).
TEST(ForwardSortMend, OneNodesSlotOrderAndTheMaterialOrderAcrossNodesFormNoCycle)
{
    RenderObjectData objects[3];
    RenderNode nodes[2];
    ForwardRenderItem items[3];
    const uint32_t nodeOf[] = {0, 1, 0};
    const uint16_t slotOf[] = {0, 0, 1};
    const uint32_t keyOf[] = {300, 200, 100};
    for (int i = 0; i < 3; ++i)
    {
        objects[i].nodeIndex = nodeOf[i];
        objects[i].materialSlot = slotOf[i];
        objects[i].materialKey = keyOf[i];
        objects[i].renderQueue = 3000;
        objects[i].sortDistance = -4.0f;
        objects[i].sortingGroupID = 0x40;
        items[i].objectIndex = i;
        items[i].key = kForwardItemFirstOfObject;
    }
    dynamic_array<ForwardSortRecord> records(kMemTempAlloc);
    MakeForwardSortRecords(objects, 3, nodes, records);
    const ForwardSortContext context {records.data(), true};
    dynamic_array<uint32_t> scratch(kMemTempAlloc);
    LinkForwardSlotRecords(context, records.data(), 3, items, 3, scratch);
    const auto less = [&](int x, int y) { return CompareTransparentItems(context, items[x], items[y]); };
    enum { a, b, c };
    EXPECT_TRUE(less(a, c)) << "one node draws its slots in order";
    EXPECT_FALSE(less(c, a));
    std::array<int, 3> order {a, b, c};
    do
        EXPECT_FALSE(less(order[0], order[1]) && less(order[1], order[2]) && less(order[2], order[0]))
            << order[0] << " " << order[1] << " " << order[2] << " is a cycle";
    while (std::next_permutation(order.begin(), order.end()));
    // Items of equal slot on two nodes keep their material order; the later slot goes after the
    // other node's item as its node's earlier slot does.
    EXPECT_TRUE(less(b, a));
    EXPECT_TRUE(less(b, c));
}

/// The transparent order as its nine steps state it, pair by pair: -1 a first, 1 b first, 0
/// neither. With a node's slots against the state order it goes round in circles; the sort keeps
/// it wherever it does not.
int StatedTransparentOrder(const ForwardSortContext& context, const ForwardRenderItem& a, const ForwardRenderItem& b)
{
    const ForwardSortRecord& ra = context.records[a.objectIndex];
    const ForwardSortRecord& rb = context.records[b.objectIndex];
    // The first of the pairs (ascending) that differs decides.
    const auto first = [](std::initializer_list<std::pair<int64_t, int64_t>> steps) {
        for (const auto& [x, y] : steps)
            if (x != y)
                return x < y ? -1 : 1;
        return 0;
    };
    if (const int o = first({{ra.sortingKey, rb.sortingKey}, {ra.renderQueue, rb.renderQueue}}))
        return o;
    if (ra.sortDistance != rb.sortDistance)
        return ra.sortDistance < rb.sortDistance ? -1 : 1;
    if ((ra.sortingGroupID < kRenderObjectNoSortingGroup || rb.sortingGroupID < kRenderObjectNoSortingGroup) &&
        ra.sortingGroupID != rb.sortingGroupID)
        return ra.sortingGroupID < rb.sortingGroupID ? -1 : 1;
    if (const int o = first({{ra.intermediateOrder, rb.intermediateOrder}}))
        return o;
    if (ra.nodeIndex == rb.nodeIndex && ra.materialKey != rb.materialKey)
        return first({{ra.materialSlot, rb.materialSlot}});
    const bool fa = (a.key & kForwardItemFirstOfObject) != 0, fb = (b.key & kForwardItemFirstOfObject) != 0;
    if (fa != fb)
        return fa ? -1 : 1;
    if (ra.staticBatched != rb.staticBatched)
        return ra.staticBatched != 0 ? -1 : 1;
    if (ra.staticBatched != 0)
        return first({{ra.materialKey, rb.materialKey}, {ra.meshID, rb.meshID}, {ra.firstSubMesh, rb.firstSubMesh}});
    uint32_t da = 0, db = 0;
    std::memcpy(&da, &ra.sortDistance, sizeof(da));
    std::memcpy(&db, &rb.sortDistance, sizeof(db));
    if (context.distanceBuckets && (da >> 24) != (db >> 24))
        return (da >> 24) < (db >> 24) ? -1 : 1;
    return first({{ra.lightmaps, rb.lightmaps}, {ra.shaderID, rb.shaderID}, {ra.materialKey, rb.materialKey},
        {a.GetPassIndex(), b.GetPassIndex()}, {a.objectIndex, b.objectIndex}});
}

// Random lists with NaN distances among them, and nodes that draw several slots, of one or two
// passes, at distances and sorting groups other nodes share: once mended and linked, both orders
// are strict weak orders (irreflexive, asymmetric, incomparability transitive), so std::sort is
// well defined on them; and the transparent order keeps the steps' own order for one node's slots
// of two materials and between nodes that draw no other slot in the same place.
void CheckRandomForwardLists(uint32_t seed)
{
    std::mt19937 random(seed);
    constexpr int kCount = 20;
    constexpr int kNodeCount = 8;
    RenderObjectData objects[kCount];
    RenderNode nodes[kNodeCount];
    // One or two items an object: its first pass and maybe one more.
    std::vector<ForwardRenderItem> items;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float choices[] = {nan, -1.0f, -4.0f, -4.0f, 2.0f, nan, -0.0f};
    const uint32_t groups[] = {0x10, 0x20, kRenderObjectNoSortingGroup, kRenderObjectNoSortingGroup};
    // What belongs to a node: every slot of it shares its distance and sorting group.
    float nodeDistance[kNodeCount];
    uint32_t nodeGroup[kNodeCount];
    for (int n = 0; n < kNodeCount; ++n)
    {
        nodeDistance[n] = choices[random() % 7];
        nodeGroup[n] = groups[random() % 4];
        nodes[n].m_RendererHalfword = uint16_t(random() % 2);
        if (random() % 4 == 0)
            nodes[n].m_RendererData.m_StaticBatchSubMeshCount = 1;
    }
    for (int i = 0; i < kCount; ++i)
    {
        const uint32_t node = random() % kNodeCount;
        objects[i].nodeIndex = node;
        objects[i].materialSlot = uint16_t(random() % 4);
        objects[i].renderQueue = int16_t(2000 + 500 * (random() % 3));
        objects[i].sortDistance = nodeDistance[node];
        objects[i].sortingGroupID = nodeGroup[node];
        objects[i].materialKey = random() % 4;
        objects[i].staticBatchKey = random() % 2;
        const uint32_t firstPass = random() % 2;
        items.push_back(ForwardRenderItem {nullptr, i, kForwardItemFirstOfObject | firstPass});
        if (random() % 2 != 0)
            items.push_back(ForwardRenderItem {nullptr, i, firstPass + 1});
    }
    const int itemCount = int(items.size());
    dynamic_array<ForwardSortRecord> records(kMemTempAlloc);
    MakeForwardSortRecords(objects, kCount, nodes, records);
    for (int i = 0; i < kCount; ++i)
        ASSERT_FALSE(std::isnan(records[i].sortDistance));
    const ForwardSortContext context {records.data(), true};
    dynamic_array<uint32_t> scratch(kMemTempAlloc);
    LinkForwardSlotRecords(context, records.data(), kCount, items.data(), uint32_t(itemCount), scratch);
    // Whether an object's node has another object in its place of the transparent order (up to the
    // slot step): only then may the order leave the steps' own order between two nodes.
    const auto sharesPlace = [&](int object) {
        const ForwardSortRecord& r = records[object];
        for (int other = 0; other < kCount; ++other)
        {
            const ForwardSortRecord& o = records[other];
            if (other != object && o.nodeIndex == r.nodeIndex && o.sortingKey == r.sortingKey &&
                o.renderQueue == r.renderQueue && o.sortDistance == r.sortDistance && o.sortingGroupID == r.sortingGroupID)
                return true;
        }
        return false;
    };
    for (const bool opaque : {true, false})
    {
        SCOPED_TRACE(opaque ? "opaque" : "transparent");
        const auto less = [&](int a, int b) {
            return opaque ? CompareOpaqueItems(context, items[a], items[b]) : CompareTransparentItems(context, items[a], items[b]);
        };
        int violations = 0;
        int statedOrdersBroken = 0;
        for (int a = 0; a < itemCount; ++a)
        {
            violations += less(a, a) ? 1 : 0;
            for (int b = 0; b < itemCount; ++b)
            {
                violations += less(a, b) && less(b, a) ? 1 : 0;
                if (!opaque)
                {
                    // The steps' own order holds for one node's slots of two materials, and for two
                    // nodes that each draw no other slot in the same place.
                    const ForwardSortRecord& ra = records[items[a].objectIndex];
                    const ForwardSortRecord& rb = records[items[b].objectIndex];
                    const bool oneNode = ra.nodeIndex == rb.nodeIndex && ra.materialKey != rb.materialKey;
                    const bool lone = ra.nodeIndex != rb.nodeIndex && !sharesPlace(items[a].objectIndex) &&
                        !sharesPlace(items[b].objectIndex);
                    if ((oneNode || lone) && StatedTransparentOrder(context, items[a], items[b]) < 0 && !less(a, b))
                        ++statedOrdersBroken;
                }
                for (int c = 0; c < itemCount; ++c)
                {
                    const bool ab = !less(a, b) && !less(b, a);
                    const bool bc = !less(b, c) && !less(c, b);
                    const bool ac = !less(a, c) && !less(c, a);
                    violations += ab && bc && !ac ? 1 : 0;
                    violations += less(a, b) && less(b, c) && !less(a, c) ? 1 : 0;
                }
            }
        }
        EXPECT_EQ(violations, 0);
        EXPECT_EQ(statedOrdersBroken, 0);
        std::vector<ForwardRenderItem> sorted = items;
        SortForwardRenderItems(context, opaque, sorted.data(), uint32_t(itemCount));
        for (int i = 1; i < itemCount; ++i)
            EXPECT_FALSE(opaque ? CompareOpaqueItems(context, sorted[i], sorted[i - 1])
                                : CompareTransparentItems(context, sorted[i], sorted[i - 1]));
    }
}

TEST(ForwardSortMend, MendedDistancesAndLinkedSlotsMakeBothOrdersStrictWeakOrders)
{
    for (uint32_t seed = 1201; seed < 1241; ++seed)
    {
        SCOPED_TRACE(seed);
        CheckRandomForwardLists(seed);
    }
}

// The opaque sort leaves every list exactly as std::sort with the item comparison does (equal
// items included): lists long enough to be partitioned, whose records tie at every step, with
// static batch ranges, signed shader and mesh ids, -0 beside 0, infinite distances and the
// largest keys, with and without distance buckets.
TEST(ForwardSortMend, TheOpaqueSortOrdersEveryListAsTheItemComparisonDoes)
{
    const float distances[] = {-0.0f, 0.0f, -1.0f, -4.0f, 2.0f, 3.5f, -std::numeric_limits<float>::infinity(),
        std::numeric_limits<float>::infinity(), -4.0f, 1e-30f};
    const int32_t ids[] = {0, 1, -1, 7, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()};
    const uint32_t words[] = {0u, 1u, 2u, 0xFFFFFFFFu, 0x80000000u};
    for (uint32_t seed = 3301; seed < 3341; ++seed)
    {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        const uint32_t count = 40 + random() % 300;
        std::vector<ForwardSortRecord> records(count, ForwardSortRecord {});
        std::vector<ForwardRenderItem> items;
        for (uint32_t i = 0; i < count; ++i)
        {
            ForwardSortRecord& r = records[i];
            r.sortingKey = random() % 8 == 0 ? words[random() % 5] : 0u;
            r.renderQueue = random() % 8 == 0 ? ids[random() % 6] : 2000;
            r.staticBatched = random() % 4 == 0 ? 1 : 0;
            r.materialKey = words[random() % 3];
            r.meshID = ids[random() % 6];
            r.firstSubMesh = uint16_t(random() % 3 == 0 ? 0xFFFF : random() % 2);
            r.lightmaps = words[random() % 5] * (random() % 2);
            r.shaderID = ids[random() % 6];
            r.staticBatchKey = words[random() % 5];
            r.sortDistance = distances[random() % 10];
            r.intermediateOrder = uint16_t(random() % 3 == 0 ? 0xFFFF : random() % 2);
            const uint32_t pass = random() % 3 == 0 ? 0xFF : random() % 2;
            items.push_back(ForwardRenderItem {nullptr, int32_t(i), kForwardItemFirstOfObject | pass});
            if (random() % 3 == 0)
                items.push_back(ForwardRenderItem {nullptr, int32_t(i), pass ^ 1u});
        }
        std::shuffle(items.begin(), items.end(), random);
        for (const bool buckets : {true, false})
        {
            SCOPED_TRACE(buckets ? "buckets" : "no buckets");
            const ForwardSortContext context {records.data(), buckets};
            std::vector<ForwardRenderItem> expected = items;
            std::sort(expected.begin(), expected.end(),
                [&](const ForwardRenderItem& a, const ForwardRenderItem& b) { return CompareOpaqueItems(context, a, b); });
            // With room for the keys, with too little (the records compared directly) and with none.
            dynamic_array<ForwardOpaqueSortKey> roomy(kMemTempAlloc);
            roomy.reserve(items.size());
            dynamic_array<ForwardOpaqueSortKey> small(kMemTempAlloc);
            small.reserve(items.size() / 2);
            for (dynamic_array<ForwardOpaqueSortKey>* keys : {&roomy, &small, static_cast<dynamic_array<ForwardOpaqueSortKey>*>(nullptr)})
            {
                SCOPED_TRACE(keys == &roomy ? "keys" : keys == &small ? "too few keys" : "no keys");
                std::vector<ForwardRenderItem> sorted = items;
                SortForwardRenderItems(context, true, sorted.data(), uint32_t(sorted.size()), keys);
                int differences = 0;
                for (size_t i = 0; i < sorted.size(); ++i)
                    differences += sorted[i].objectIndex != expected[i].objectIndex || sorted[i].key != expected[i].key ? 1 : 0;
                EXPECT_EQ(differences, 0);
            }
            EXPECT_EQ(small.capacity(), items.size() / 2) << "the sort grew the keys";
        }
    }
}

// Long lists whose keys go through radix passes: few differing digits (distances in a narrow
// band, with ties, one pass each) and, past the caches' size, keys differing everywhere, static
// batch ranges among them. The passes keep the comparison's order, but for items it holds equal
// (one static batch range), which may come out in either order.
TEST(ForwardSortMend, TheRadixPassesOrderLongListsAsTheItemComparisonDoes)
{
    struct Case
    {
        const char* name;
        uint32_t objects;
        uint32_t distinctDistances;
        bool mixed;
    };
    const Case cases[] = {
        {"a band of distances", 900, 0, false},
        {"a band of tied distances", 1800, 5, false},
        {"every key differing", 6000, 0, true},
    };
    for (const Case& row : cases)
    {
        SCOPED_TRACE(row.name);
        std::mt19937 random(row.objects);
        std::vector<ForwardSortRecord> records(row.objects, ForwardSortRecord {});
        std::vector<ForwardRenderItem> items;
        for (uint32_t i = 0; i < row.objects; ++i)
        {
            ForwardSortRecord& r = records[i];
            const uint32_t step = row.distinctDistances != 0 ? uint32_t(random()) % row.distinctDistances : uint32_t(random()) % 4096;
            r.sortDistance = -(3600.0f + float(step) * 0.01f);
            r.shaderID = 5;
            r.materialKey = 9u << 20;
            r.staticBatchKey = 0x10000u;
            uint32_t pass = 0;
            if (row.mixed)
            {
                r.renderQueue = 2000 + int32_t(random() % 3);
                r.staticBatched = random() % 8 == 0 ? 1 : 0;
                r.materialKey = uint32_t(random() % 16) << 20;
                r.meshID = int32_t(random() % 4) - 2;
                r.lightmaps = uint32_t(random() % 8);
                r.shaderID = int32_t(random() % 3);
                r.staticBatchKey = uint32_t(random());
                r.sortDistance = -float(random() % 100000) * 0.01f;
                r.intermediateOrder = uint16_t(random() % 3);
                pass = random() % 2;
            }
            items.push_back(ForwardRenderItem {nullptr, int32_t(i), kForwardItemFirstOfObject | pass});
            if (row.mixed && random() % 4 == 0)
                items.push_back(ForwardRenderItem {nullptr, int32_t(i), pass ^ 1u});
        }
        std::shuffle(items.begin(), items.end(), random);
        const ForwardSortContext context {records.data(), true};
        std::vector<ForwardRenderItem> expected = items;
        std::sort(expected.begin(), expected.end(),
            [&](const ForwardRenderItem& a, const ForwardRenderItem& b) { return CompareOpaqueItems(context, a, b); });
        dynamic_array<ForwardOpaqueSortKey> keys(kMemTempAlloc);
        keys.reserve(ForwardOpaqueSortKeyCapacity(items.size()));
        const size_t capacity = keys.capacity();
        SortForwardRenderItems(context, true, items.data(), uint32_t(items.size()), &keys);
        int differences = 0;
        for (size_t i = 0; i < items.size(); ++i)
        {
            const bool same = items[i].objectIndex == expected[i].objectIndex && items[i].key == expected[i].key;
            const bool equivalent =
                !CompareOpaqueItems(context, items[i], expected[i]) && !CompareOpaqueItems(context, expected[i], items[i]);
            differences += same || equivalent ? 0 : 1;
        }
        EXPECT_EQ(differences, 0);
        EXPECT_EQ(keys.capacity(), capacity) << "the sort grew the keys";
    }
}

// Opaque sort mode 1 always sorts by coarse distance, 2 never, 0 unless the device asks not to.
TEST(ForwardSortMend, TheOpaqueSortModeChoosesTheDistanceBuckets)
{
    EXPECT_TRUE(UsesDistanceBuckets(0, false));
    EXPECT_FALSE(UsesDistanceBuckets(0, true));
    EXPECT_TRUE(UsesDistanceBuckets(1, true));
    EXPECT_FALSE(UsesDistanceBuckets(2, false));
}
} // namespace

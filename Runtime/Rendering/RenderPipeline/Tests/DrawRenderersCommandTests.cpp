// Drawing a pipeline's visible renderers: which slots a command's filter takes (queue range, layer
// mask, pass names, disabled passes), the orders its sort flags give, and the draws that reach the
// batcher, over nodes of the test's own drawn by recording callbacks on the tracing device.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/Core/Jobs/JobBatchDispatcher.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNode.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNodeQueue.h"
#include "Runtime/GfxDevice/ShaderState/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/ShaderState/BuiltinShaderParamValues.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/GfxDevice/TestSupport/Tests/TracingGfxDevice.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Culling/CullResults.h"
#include "Runtime/Rendering/Culling/SharedSceneData.h"
#include "Runtime/Math/SphericalHarmonicsL2.h"
#include "Runtime/Rendering/Lighting/LightProbeProxyVolume.h"
#include "Runtime/Rendering/Lighting/PerObject/LightProbeSHState.h"
#include "Runtime/Rendering/Lighting/PerObject/PerObjectLightingBuiltins.h"
#include "Runtime/Rendering/Lighting/Probes/ReflectionProbeBlending.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Materials/Tests/MaterialTestSupport.h"
#include "Runtime/Rendering/RenderLoops/ForwardRenderItems.h"
#include "Runtime/Rendering/RenderLoops/ForwardRenderLoop.h"
#include "Runtime/Rendering/RenderLoops/RenderObjectData.h"
#include "Runtime/Rendering/RenderPipeline/DrawRenderersCommand.h"
#include "Runtime/Rendering/Shaders/Parsed/ParsedShader.h"
#include "Runtime/Rendering/Shaders/ShaderTags.h"
#include "Tests/ShaderFixtures/ShaderFixtureFile.h"
#include "Tests/ShaderFixtures/UnlitTexturedFixtureShader.h"

namespace
{
// The draw callbacks are plain function pointers without user data, so they have nowhere to write
// but a shared list. The fixture clears it in SetUp and TearDown; draws made within one test add
// up.
std::vector<std::string>& DrawnByPipeline()
{
    static std::vector<std::string> draws;
    return draws;
}

// Writes "node.subMesh", so sub-mesh 3 of node 0 reads "0.3". For a node outside a static batch
// the tests expect this to equal the "node.slot" form that Selected gives.
void RecordPipelineDraw(const RenderNode*, uint32_t nodeIndex, uint32_t, int32_t subMeshIndex)
{
    DrawnByPipeline().push_back(std::to_string(nodeIndex) + "." + std::to_string(subMeshIndex));
}

// Records one string per entry of a batched run, in the same form as a single draw, so
// expectations don't depend on whether the batcher merged nodes.
void RecordPipelineRun(const RenderNode*, const RenderNodeList& list, uint32_t)
{
    for (uint32_t i = 0; i < list.m_Count; ++i)
        DrawnByPipeline().push_back(std::to_string(list.m_Entries[i].m_NodeIndex) + "." + std::to_string(list.m_Entries[i].m_SubMeshIndex));
}

// Holds a queue of hand-made nodes, their slots and the settings of one command. A test adds
// nodes, changes slots or settings, then selects or draws. Nodes point into m_Slots, and the slots
// share one counted reference of the material state, m_State, so these three members have to be
// changed together.
class DrawRenderersTest : public MaterialTestBase
{
protected:
    void SetUp() override
    {
        MaterialTestBase::SetUp();
        DrawnByPipeline().clear();
        m_Shader = &LoadShader(kShaderFixtureUnlitTextured);
        m_Material = &MakeMaterial(m_Shader);
        m_Material->EnsureSharedState();
        m_State = m_Material->AcquireSharedData();
        // Everything not set below stays zero: no sort flags, no per-object data, distance rather
        // than view depth, and the camera at the origin. The settings are also copied as raw bytes
        // into commands, so padding is cleared along with the fields.
        std::memset(static_cast<void*>(&m_Settings), 0, sizeof(m_Settings));
        m_Settings.worldToCamera = Matrix4x4f::identity;
        // The memset left 0 in every name. Setting them all to -1 first leaves the one name given
        // next as the only one that can find a pass.
        for (int32_t& name : m_Settings.shaderPassNames)
            name = -1;
        m_Settings.shaderPassNames[0] = GetShaderTagID("Always");
        // The defaults let everything through, so a test narrows only the setting it is about.
        m_Settings.renderQueueMin = 0;
        m_Settings.renderQueueMax = 5000;
        m_Settings.layerMask = ~0u;
    }
    void TearDown() override
    {
        // The slots are the fixture's and share its one reference of the state: the queue's
        // clean-up, which releases a reference per slot a node holds, must not see them.
        for (uint32_t i = 0; i < m_Queue.GetNodeCount(); ++i)
        {
            m_Queue.GetNode(i).m_Materials = nullptr;
            m_Queue.GetNode(i).m_MaterialCount = 0;
        }
        m_Queue.Cleanup();
        // Pairs with the AcquireSharedData in SetUp, or with the later one when a test has swapped
        // the state. A test that replaces m_State must release the old one itself.
        m_State->Release();
        // A test that starts over (TearDown, SetUp) binds its new nodes to slots from the start:
        // kept slots would name the state released here.
        m_Slots.clear();
        DrawnByPipeline().clear();
        MaterialTestBase::TearDown();
    }

    /// A node at `centre` on `layer` with one slot per queue in `queues` (-1: the shader's).
    uint32_t AddNode(const Vector3f& centre, std::vector<int32_t> queues = {-1}, int32_t layer = 0)
    {
        const uint32_t index = uint32_t(m_Queue.AddNode());
        RenderNode& node = m_Queue.GetNode(index);
        node.m_RendererData.m_TypeByte = kRendererTypeMesh;
        node.m_RendererData.m_WorldBounds = AABB(centre, Vector3f(0.5f, 0.5f, 0.5f));
        node.m_Layer = layer;
        // The nodes are flagged batchable, so a slot can be drawn alone or as part of a run. Both
        // callbacks record, and neither kind of draw goes unnoticed.
        node.m_DrawCallback = &RecordPipelineDraw;
        node.m_BatchedDrawCallback = &RecordPipelineRun;
        node.m_DrawFlags = kRenderNodeDrawFlagBatchable | kRenderNodeDrawFlagNotStaticBatched;
        // Gives m_Slots one entry per node, in node order, which is what lets BindSlots pair them
        // by index. Whatever adds a node by another way has to add an entry as well, even an empty
        // one.
        m_Slots.emplace_back(queues.size());
        for (size_t slot = 0; slot < queues.size(); ++slot)
        {
            // Copies the pointer without taking a reference. That is why TearDown detaches the
            // slots before the queue's clean-up.
            m_Slots.back()[slot].m_SharedState = m_State;
            m_Slots.back()[slot].m_CustomRenderQueue = queues[slot];
        }
        node.m_MaterialCount = int32_t(queues.size());
        return index;
    }
    /// The nodes' slot arrays, bound now that no node is added any more.
    void BindSlots()
    {
        // Needs an entry in m_Slots for each node of the queue. Binding again just writes the
        // pointers anew, so Selected can do it on every call, and slot values changed after
        // binding are seen through the pointer.
        for (uint32_t i = 0; i < m_Queue.GetNodeCount(); ++i)
            m_Queue.GetNode(i).m_Materials = m_Slots[i].data();
    }
    /// "node.slot" of every selected item, in order.
    std::vector<std::string> Selected()
    {
        BindSlots();
        // The selection gets a bare pointer and no capacity, so the slots of all nodes together
        // must not exceed these 64 items.
        std::vector<DrawRenderersItem> items(64);
        size_t count = 0;
        SelectDrawRenderersItems(m_Settings, m_Queue.GetNodes(), m_Queue.GetNodeCount(), items.data(), count);
        std::vector<std::string> names;
        for (size_t i = 0; i < count; ++i)
            names.push_back(std::to_string(items[i].nodeIndex) + "." + std::to_string(items[i].materialIndex));
        return names;
    }

    RenderNodeQueue m_Queue;
    std::vector<std::vector<RenderNodeMaterial>> m_Slots;
    Shader* m_Shader = nullptr;
    Material* m_Material = nullptr;
    MaterialSharedState* m_State = nullptr;
    DrawRenderersSettings m_Settings;
};
} // namespace

TEST_F(DrawRenderersTest, TheFilterTakesSlotsInsideTheQueueRangeOnMaskedLayersWithTheNamedPass)
{
    // The four queues sit on both sides of each bound: 2000 and 2449 are the limits of the range
    // set below, 1999 and 2450 lie one outside. Only slots 0 and 2 may pass.
    AddNode(Vector3f(0, 0, 5), {2449, 2450, 2000, 1999});
    AddNode(Vector3f(0, 0, 6), {-1}, 3);
    const int32_t shaderQueue = m_Shader->GetParsedForm()->GetRenderQueue();
    m_Settings.renderQueueMin = 2000;
    m_Settings.renderQueueMax = 2449;
    // Node 1 has no queue of its own, so whether it passes depends on the fixture shader. The
    // expectation is worked out from the shader's queue instead of fixing a number here.
    const bool shaderQueueInside = shaderQueue >= 2000 && shaderQueue <= 2449;
    std::vector<std::string> expected = {"0.0", "0.2"};
    if (shaderQueueInside)
        expected.push_back("1.0");
    EXPECT_EQ(Selected(), expected) << "the range is inclusive; a slot without a queue takes the shader's (" << shaderQueue << ")";

    m_Settings.renderQueueMin = 0;
    m_Settings.renderQueueMax = 5000;
    // Bit 3 alone is set, so node 1 on layer 3 stays and node 0 on layer 0 drops out with all its
    // slots.
    m_Settings.layerMask = 1u << 3;
    EXPECT_EQ(Selected(), std::vector<std::string>{"1.0"});
    m_Settings.layerMask = 0;
    EXPECT_TRUE(Selected().empty()) << "layer mask 0";

    m_Settings.layerMask = ~0u;
    m_Settings.shaderPassNames[0] = GetShaderTagID("FORWARDBASE");
    EXPECT_TRUE(Selected().empty()) << "no pass carries the name";
    m_Settings.shaderPassNames[1] = GetShaderTagID("Always");
    // With the wide queue range and all layers back, the four slots of node 0 and the one of node
    // 1 are all taken.
    EXPECT_EQ(Selected().size(), 5u) << "the second name finds the pass";

    // A slot reads the shared state, not the material, so the change has to be carried over: give
    // up the old state, let the material build its current one, and take a reference that TearDown
    // will release.
    m_Material->SetShaderPassEnabled(GetShaderTagID("Always"), false);
    m_State->Release();
    m_Material->EnsureSharedState();
    m_State = m_Material->AcquireSharedData();
    // Every slot still holds the address of the state released above, so all of them have to be
    // pointed at the new one before the next selection.
    for (std::vector<RenderNodeMaterial>& slots : m_Slots)
        for (RenderNodeMaterial& slot : slots)
            slot.m_SharedState = m_State;
    EXPECT_TRUE(Selected().empty()) << "the material disabled the pass name its shader has";
}

TEST_F(DrawRenderersTest, TheMotionVectorConfigurationTakesOnlyWhatMovedOrAsksForMotionVectors)
{
    struct Case
    {
        const char* what;
        bool moved;
        uint8_t motionByte;
        bool drawn;
    };
    // Only the first case is left out: it has neither moved nor set a bit in the motion byte.
    // Movement alone, or either of the two byte values alone, is enough to be drawn.
    const Case cases[] = {
        {"still", false, 0x00, false},
        {"moved", true, 0x00, true},
        {"still, but its renderer asks for motion vectors", false, 0x02, true},
        {"still, with motion vectors off", false, 0x08, true},
    };
    // One node per case, in the same order, so case i is looked up as "i.0" in the selection.
    for (size_t i = 0; i < std::size(cases); ++i)
        AddNode(Vector3f(0, 0, 5));
    BindSlots();
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        RenderNode& node = m_Queue.GetNode(uint32_t(i));
        node.m_RendererData.m_FlagsB = cases[i].motionByte;
        // Only the previous matrix is shifted, by a thousandth of a unit. Even so small a
        // difference has to count as movement.
        if (cases[i].moved)
            node.m_RendererData.m_PreviousWorldMatrix.SetTranslate(Vector3f(0.0f, 1e-3f, 0.0f));
    }
    m_Settings.rendererConfiguration = kDrawPerObjectMotionVectors;
    const std::vector<std::string> selected = Selected();
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        const bool drawn = std::find(selected.begin(), selected.end(), std::to_string(i) + ".0") != selected.end();
        EXPECT_EQ(drawn, cases[i].drawn) << cases[i].what;
    }
    // The control run: the same four nodes, the still one included, pass once the configuration no
    // longer asks for motion vectors.
    m_Settings.rendererConfiguration = 0;
    EXPECT_EQ(Selected().size(), std::size(cases)) << "without motion vectors every node draws";
}

TEST_F(DrawRenderersTest, SortFlagsOrderTheItems)
{
    // The slots of node 0 are deliberately in falling queue order, so sorting by queue must swap
    // them while slot order keeps them as they are.
    AddNode(Vector3f(0, 0, 5), {2001, 2000});
    AddNode(Vector3f(0, 0, 30));
    AddNode(Vector3f(0, 0, 10));
    struct Case
    {
        const char* what;
        uint32_t flags;
        int32_t sortByDepth;
        std::vector<std::string> order;
    };
    // In the last case queue 2000 holds only 0.1, so it comes first; queue 2001 follows from far
    // to near, with 1.0 at 30, 2.0 at 10 and 0.0 at 5. Where only distance counts, the two slots
    // of node 0 tie and keep their slot order. Distance and view depth give opposite orders for
    // these nodes, so mixing them up would show.
    const Case cases[] = {
        {"no sorting: node then slot order", 0, 0, {"0.0", "0.1", "1.0", "2.0"}},
        {"by distance from the camera: farthest first", kDrawSortDistance, 0, {"1.0", "2.0", "0.0", "0.1"}},
        {"by view depth: nearest first", kDrawSortDistance, 1, {"0.0", "0.1", "2.0", "1.0"}},
        {"by queue, then distance", kDrawSortRenderQueue | kDrawSortDistance, 0, {"0.1", "1.0", "2.0", "0.0"}},
    };
    BindSlots();
    // Nodes 1 and 2 were added without a queue. Giving them 2001 puts them level with slot 0.0 and
    // frees the expected orders from the shader's own queue.
    m_Slots[1][0].m_CustomRenderQueue = 2001;
    m_Slots[2][0].m_CustomRenderQueue = 2001;
    for (const Case& c : cases)
    {
        m_Settings.sortFlags = c.flags;
        m_Settings.sortByDepth = c.sortByDepth;
        EXPECT_EQ(Selected(), c.order) << c.what;
    }

    // Static batches first whatever their distance.
    m_Queue.GetNode(2).m_RendererData.m_StaticBatchSubMeshCount = 1;
    // This is the only flag set, so nothing but the batch mark can move node 2 ahead; without
    // sorting, 0.0 would come first.
    m_Settings.sortFlags = kDrawSortStaticBatches;
    EXPECT_EQ(Selected().front(), "2.0");
}

TEST_F(DrawRenderersTest, DrawingHandsEverySelectedSlotToTheBatcherInOrderAndPreparingNeedsLiveResults)
{
    AddNode(Vector3f(0, 0, 5), {-1, -1});
    AddNode(Vector3f(0, 0, 30));
    AddNode(Vector3f(0, 0, 10), {-1}, 4);
    BindSlots();
    // Slot 0 of node 0 should draw sub-mesh 3 + 0 and slot 1 sub-mesh 3 + 1. Starting at 3 rather
    // than 0 keeps the sub-mesh numbers apart from the slot numbers.
    m_Queue.GetNode(0).m_RendererData.m_StaticBatchFirstSubMesh = 3;
    m_Queue.GetNode(0).m_RendererData.m_StaticBatchSubMeshCount = 2;
    // Takes every layer but 4, which removes node 2. The two slots of node 0 and the one of node 1
    // remain, hence the count of 3 below.
    m_Settings.layerMask = ~(1u << 4);
    m_Settings.sortFlags = kDrawSortDistance;
    std::vector<DrawRenderersItem> items(8);
    size_t count = 0;
    SelectDrawRenderersItems(m_Settings, m_Queue.GetNodes(), m_Queue.GetNodeCount(), items.data(), count);
    ASSERT_EQ(count, 3u);
    SharedSceneData lighting;
    // The draw works on a context of its own, filled from the global shader state, and is not
    // handed the global object itself.
    GlobalShaderState context(GlobalShaderState::WorkingCopy {});
    context.CopyFrom(GetGlobalShaderState());
    DrawVisibleRenderers(items.data(), count, m_Queue, lighting, m_Settings, context);
    // A static batch draws its slots as sub-meshes from its first one.
    EXPECT_EQ(DrawnByPipeline(), (std::vector<std::string>{"1.0", "0.3", "0.4"}));

    // Results that no cull made (or whose context is gone) draw nothing.
    CullResults stranger;
    DrawRenderersCommand command{};
    // A command carries its settings as a block of bytes, so they are copied in whole and not
    // field by field.
    std::memcpy(command.settings, &m_Settings, sizeof(command.settings));
    command.SetCullResults(&stranger);
    JobBatchDispatcher dispatcher;
    // Set up before Prepare is called, so that the message it logs for the unknown results is
    // caught and can be checked.
    LogCapture capture;
    EXPECT_EQ(DrawRenderersCommand::Prepare(command, dispatcher), nullptr);
    EXPECT_TRUE(capture.Contains("A valid CullResults must be assigned to DrawRenderers"));
    command.SetCullResults(nullptr);
    EXPECT_EQ(DrawRenderersCommand::Prepare(command, dispatcher), nullptr);
    // Prepare answers null when there is nothing to draw, and callers may pass that straight on,
    // so Draw has to take it without doing anything.
    DrawRenderersCommand::Draw(nullptr);
}

// The render loops' transparent list orders by sorting key, queue, then far to near with a node's
// slots in slot order: a command sorting by those three criteria draws the same slots alike.
TEST_F(DrawRenderersTest, SortingByKeyQueueAndDistanceOrdersTransparentSlotsAsTheForwardLoopDoes)
{
    std::vector<MaterialSharedState*> states;
    // Two materials share queue 3000, so slots of different materials compete by distance alone;
    // the third, at 3100, must come after them however far away it is.
    const int32_t queues[] = {3000, 3000, 3100};
    for (int32_t queue : queues)
    {
        Material& material = MakeMaterial(m_Shader);
        material.SetCustomRenderQueue(queue);
        material.EnsureSharedState();
        states.push_back(material.GetSharedState());
    }
    // Eight slots in all. With equal sorting keys, queue 3000 goes far to near as 1.0, 1.1 (9),
    // 5.0 (7.5), 3.0, 3.1 (7), 0.0 (5), and then queue 3100 as 4.0 (12), 2.0 (2). Nodes 1 and 3
    // name the two materials in opposite orders, so sorting by material instead of slot would
    // show.
    const struct
    {
        float distance;
        std::vector<int32_t> materials;
    } nodes[] = {{5.0f, {0}}, {9.0f, {1, 0}}, {2.0f, {2}}, {7.0f, {0, 1}}, {12.0f, {2}}, {7.5f, {1}}};
    for (const auto& node : nodes)
    {
        const uint32_t index = AddNode(Vector3f(0.0f, 0.0f, node.distance), std::vector<int32_t>(node.materials.size(), -1));
        for (size_t slot = 0; slot < node.materials.size(); ++slot)
        {
            m_Slots[index][slot].m_SharedState = states[size_t(node.materials[slot])];
            // The slot carries its own queue value beside the state. Both are replaced here, or
            // the slot would keep the -1 that AddNode was given and disagree with its material.
            m_Slots[index][slot].m_CustomRenderQueue = queues[node.materials[slot]];
        }
    }
    BindSlots();

    Camera* camera = static_cast<Camera*>(CreateObjectOfType(Camera::GetClassTypeRecord()));
    camera->Reset();
    RenderSortParameters parameters;
    SetupSortParameters(parameters, *camera, false, false);
    dynamic_array<RenderObjectData> opaque(kMemTempAlloc);
    dynamic_array<RenderObjectData> transparent(kMemTempAlloc);
    // From here the forward loop's own steps run in turn, each on the output of the one before:
    // object lists, items, sort records, slot links, then the sort.
    BuildRenderObjectLists(m_Queue, parameters, ShaderReplacement {}, nullptr, 0, opaque, transparent);
    dynamic_array<Material*> materials(kMemTempAlloc);
    dynamic_array<ForwardRenderItem> items(kMemTempAlloc);
    BuildForwardRenderItems(m_Queue, transparent, materials, items);
    dynamic_array<ForwardSortRecord> records(kMemTempAlloc);
    MakeForwardSortRecords(transparent.data(), uint32_t(transparent.size()), m_Queue.GetNodes(), records);
    // The context keeps a bare pointer into records, so that array must not grow or go away before
    // the sort is done.
    const ForwardSortContext context {records.data(), true};
    dynamic_array<uint32_t> scratch(kMemTempAlloc);
    LinkForwardSlotRecords(context, records.data(), uint32_t(records.size()), items.data(), uint32_t(items.size()), scratch);
    SortForwardRenderItems(context, false, items.data(), uint32_t(items.size()));
    std::vector<std::string> forward;
    for (const ForwardRenderItem& item : items)
    {
        // An item only knows its object's index in the transparent list; node and slot come from
        // there. They are written in the form Selected uses, so the two orders compare directly.
        const RenderObjectData& object = transparent[item.objectIndex];
        forward.push_back(std::to_string(object.nodeIndex) + "." + std::to_string(object.materialSlot));
    }
    // Destroyed before the assertion, because a failed ASSERT leaves the test at once and would
    // skip the clean-up.
    DestroyObjectInstance(camera);
    ASSERT_EQ(forward.size(), 8u) << "every slot is transparent and drawn once";

    m_Settings.sortFlags = kDrawSortSortingKey | kDrawSortRenderQueue | kDrawSortDistance;
    m_Settings.sortByDepth = 0;
    // A command takes the camera's position from its settings and not from a Camera, so the point
    // that distances are measured from is spelled out here.
    m_Settings.cameraPosition = Vector3f(0.0f, 0.0f, 0.0f);
    EXPECT_EQ(Selected(), forward);
}

namespace
{
/// Keeps the depth compare function of every depth state pass application sets.
class DepthStateRecordingDevice : public TracingGfxDevice
{
public:
    using TracingGfxDevice::TracingGfxDevice;
    void SetDepthState(const DeviceDepthState* state) override
    {
        // A null state has no function to record, but is still passed on, so the tracing device
        // sees the same calls as without this class.
        if (state != nullptr)
            depthFunctions.push_back(state->sourceState.depthFunction);
        TracingGfxDevice::SetDepthState(state);
    }
    std::vector<int32_t> depthFunctions;
};

// Sends whole commands through preparing, kicking, drawing and cleaning up, where the other tests
// call the draw function directly. The overrides travel with the command, and the recording device
// shows which depth function each pass ended up with.
class DrawRenderersOverrideTest : public DrawRenderersTest
{
protected:
    std::unique_ptr<TracingGfxDevice> MakeDevice() override
    {
        return std::make_unique<DepthStateRecordingDevice>(kGfxRendererOpenGLCore);
    }
    // The cast is unchecked and holds only as long as MakeDevice above creates this type.
    DepthStateRecordingDevice& Device() { return static_cast<DepthStateRecordingDevice&>(*m_Device); }

    /// A state-map entry for shaders of `renderType` ("" for any) that sets depth compare `function`.
    static std::vector<uint8_t> DepthEntry(const char* renderType, int32_t function)
    {
        // The entry is laid out by byte offset: the tag in the first four bytes and the state
        // block from byte 4, which puts the function at byte 88 and the mask at 108. A change to
        // the layout of TaggedRenderStateOverride has to be followed here.
        std::vector<uint8_t> entry(kRenderStateMappingSize, 0);
        const int32_t tag = renderType[0] != 0 ? GetShaderTagID(renderType) : 0;
        std::memcpy(entry.data(), &tag, sizeof(tag));
        entry[4 + 80] = 1;
        std::memcpy(entry.data() + 4 + 84, &function, sizeof(function));
        const uint32_t mask = 1u << 2;
        std::memcpy(entry.data() + 4 + 104, &mask, sizeof(mask));
        return entry;
    }
    /// The depth compare functions the pass applications of one command over the nodes set.
    std::vector<int32_t> DrawWith(const std::vector<std::vector<uint8_t>>& entries)
    {
        DrawRenderersCommand command{};
        std::memcpy(command.settings, &m_Settings, sizeof(command.settings));
        // With no entries the command's override list stays null, which is how the test obtains
        // the pass's own depth function.
        if (!entries.empty())
        {
            // The context's form: a list under "TempJobAlloc" that Cleanup frees.
            void* list = AllocateMemory(sizeof(dynamic_array<TaggedRenderStateOverride>), alignof(dynamic_array<TaggedRenderStateOverride>),
                kMemTempJobAlloc);
            command.overrides = new (list) dynamic_array<TaggedRenderStateOverride>(kMemTempJobAlloc);
            for (const std::vector<uint8_t>& entry : entries)
            {
                TaggedRenderStateOverride tagged;
                std::memcpy(&tagged, entry.data(), sizeof(tagged));
                command.overrides->push_back(tagged);
            }
        }
        // The scene data is given up through Release at the end, so it is placed in allocated
        // memory, not on the stack as in the tests that draw directly.
        void* block = AllocateMemory(sizeof(SharedSceneData), alignof(SharedSceneData), kMemTempJobAlloc);
        SharedSceneData* lighting = new (block) SharedSceneData();
        for (uint32_t i = 0; i < m_Queue.GetNodeCount(); ++i)
        {
            const uint32_t index = uint32_t(lighting->m_RenderNodeQueue.AddNode());
            // The copied node keeps the pointer to the fixture's slots, so for a while two queues
            // refer to the same slot arrays.
            lighting->m_RenderNodeQueue.GetNode(index) = m_Queue.GetNode(i);
        }
        // Cleared for each command, so the returned list holds only what this one set. The list of
        // recorded draws is left to grow over all commands of the test.
        Device().depthFunctions.clear();
        JobBatchDispatcher dispatcher;
        // The job is prepared against the dispatcher, the dispatcher's jobs are kicked, and only
        // then is the result drawn. Cleanup comes last, as the override list belongs to the
        // command until then.
        DrawRenderersJob* job = PrepareDrawRenderersJob(command, *lighting, dispatcher);
        dispatcher.KickJobs();
        DrawRenderersCommand::Draw(job);
        DrawRenderersCommand::Cleanup(command);
        EXPECT_EQ(command.overrides, nullptr);
        // Detaches the copies from the fixture's slots, so that releasing the scene data doesn't
        // give up state references those slots never took.
        for (uint32_t i = 0; i < lighting->m_RenderNodeQueue.GetNodeCount(); ++i)
            lighting->m_RenderNodeQueue.GetNode(i).m_Materials = nullptr;
        lighting->Release();
        return Device().depthFunctions;
    }
};
} // namespace

// The fixture's shader is tagged "RenderType" "Opaque".
TEST_F(DrawRenderersOverrideTest, EachPassTakesTheStateBlockOfItsShadersRenderTypeElseTheDefault)
{
    AddNode(Vector3f(0, 0, 5));
    BindSlots();
    // Runs the command once without overrides to learn the pass's own function, or -1 if none was
    // set. This run also draws the node and is counted at the end.
    const int32_t own = [&] {
        const std::vector<int32_t> plain = DrawWith({});
        return plain.empty() ? -1 : plain.back();
    }();
    struct Case
    {
        const char* what;
        std::vector<std::vector<uint8_t>> entries;
        int32_t function;
    };
    // In the first case the default (3) stands before the matching block (5), so an exact match
    // has to win over position, and the second "Opaque" block (6) must not replace the first. In
    // the second case only defaults fit, and 3 comes before 4.
    const Case cases[] = {
        {"the block for its render type, the first one for it",
            {DepthEntry("Transparent", 7), DepthEntry("", 3), DepthEntry("Opaque", 5), DepthEntry("Opaque", 6)}, 5},
        {"no block for its render type: the first default", {DepthEntry("Transparent", 7), DepthEntry("", 3), DepthEntry("", 4)}, 3},
        {"neither: the pass's own", {DepthEntry("Transparent", 7)}, own},
    };
    for (const Case& c : cases)
    {
        const std::vector<int32_t> functions = DrawWith(c.entries);
        // An assertion and not an expectation, since calling back() on an empty vector is
        // undefined.
        ASSERT_FALSE(functions.empty()) << c.what;
        EXPECT_EQ(functions.back(), c.function) << c.what;
    }
    // One draw from the run without overrides and one from each of the three cases.
    EXPECT_EQ(DrawnByPipeline().size(), 4u) << "every command drew the node";
}

// Without a probe set every object is lit by the ambient probe; a command that asks for no light
// probes leaves the device's coefficients as they were.
TEST_F(DrawRenderersTest, PerObjectLightProbesSendTheAmbientProbeWhenTheSceneHasNoProbes)
{
    AddNode(Vector3f(0, 0, 5));
    BindSlots();
    std::vector<DrawRenderersItem> items(4);
    size_t count = 0;
    SelectDrawRenderersItems(m_Settings, m_Queue.GetNodes(), m_Queue.GetNodeCount(), items.data(), count);
    ASSERT_EQ(count, 1u);
    SharedSceneData lighting;
    // Each coefficient gets a different value, 0.01, 0.02 and so on, so a swapped or dropped one
    // would change the result.
    for (int32_t i = 0; i < SphericalHarmonicsL2::kCoefficientCount; ++i)
        lighting.m_LightProbeContext.m_AmbientProbe.m_Coefficients[i] = 0.01f * float(i + 1);
    BuiltinShaderParamValues expected;
    // The expected values come from the same conversion the engine uses, so the test checks that
    // the ambient probe is sent, not the arithmetic of the conversion.
    WriteSHBuiltins(expected, lighting.m_LightProbeContext.m_AmbientProbe);
    int32_t shAr = -1;
    ASSERT_TRUE(FindBuiltinVectorParam("quelt_SHAr", &shAr));
    BuiltinShaderParamValues& device = m_Device->GetBuiltinParamValues();
    for (uint32_t configuration : {0u, kDrawPerObjectLightProbes})
    {
        // Nines are written before each draw as a mark. If they are still there afterwards, the
        // draw didn't touch the parameter, which is what configuration 0 must show.
        device.GetWritableVectorParam(shAr) = Vector4f(9.0f, 9.0f, 9.0f, 9.0f);
        m_Settings.rendererConfiguration = configuration;
        GlobalShaderState context(GlobalShaderState::WorkingCopy {});
        context.CopyFrom(GetGlobalShaderState());
        DrawVisibleRenderers(items.data(), count, m_Queue, lighting, m_Settings, context);
        const Vector4f seen = device.GetVectorParam(shAr);
        const Vector4f want = configuration != 0 ? expected.GetVectorParam(shAr) : Vector4f(9.0f, 9.0f, 9.0f, 9.0f);
        EXPECT_EQ(seen.x, want.x) << configuration;
        EXPECT_EQ(seen.w, want.w) << configuration;
    }
}

// An object blending reflection probes reads the probe that reaches it; a command that asks for no
// reflection probes leaves the device's values as they were.
TEST_F(DrawRenderersTest, PerObjectReflectionProbesSendTheProbesThatReachTheObject)
{
    const uint32_t index = AddNode(Vector3f(0, 0, 5));
    BindSlots();
    RenderNode& node = m_Queue.GetNode(index);
    // Keeps the low six bits and replaces the probe usage above them. The cast is needed because
    // the bit operations are done in a wider type than the byte field.
    node.m_RendererData.m_FlagsA = uint8_t((node.m_RendererData.m_FlagsA & 0x3Fu) | (kReflectionProbeUsageBlend << kRendererReflectionProbeUsageShift));
    // AddNode doesn't set these bounds, so the test gives the node its world bounds to be matched
    // against the probes' boxes.
    node.m_ProbeSamplingBounds = node.m_RendererData.m_WorldBounds;
    std::vector<DrawRenderersItem> items(4);
    size_t count = 0;
    SelectDrawRenderersItems(m_Settings, m_Queue.GetNodes(), m_Queue.GetNodeCount(), items.data(), count);
    ASSERT_EQ(count, 1u);

    ReflectionProbeSnapshot reflections;
    ReflectionProbeEntry entry;
    entry.valid = 1;
    // Four different numbers, none of them the 9 used as a mark, so a sent probe can be told by x
    // = 1 and w = 4.
    entry.decode = Vector4f(1.0f, 2.0f, 3.0f, 4.0f);
    entry.localToWorld.SetTranslate(Vector3f(0, 0, 5));
    // Boxes and entries are filled in step, so the probe and its box have the same index. The box
    // reaches 10 units each way from the node's centre and so encloses the whole node.
    reflections.boxes.push_back(AABB(Vector3f(0, 0, 5), Vector3f(10, 10, 10)));
    reflections.entries.push_back(entry);
    int32_t hdr = -1;
    ASSERT_TRUE(FindBuiltinVectorParam("quelt_SpecCube0_HDR", &hdr));
    BuiltinShaderParamValues& device = m_Device->GetBuiltinParamValues();
    SharedSceneData lighting;
    for (uint32_t configuration : {0u, kDrawPerObjectReflectionProbes})
    {
        device.GetWritableVectorParam(hdr) = Vector4f(9.0f, 9.0f, 9.0f, 9.0f);
        m_Settings.rendererConfiguration = configuration;
        GlobalShaderState context(GlobalShaderState::WorkingCopy {});
        context.CopyFrom(GetGlobalShaderState());
        DrawVisibleRenderers(items.data(), count, m_Queue, lighting, m_Settings, context, {.reflections = &reflections});
        const Vector4f seen = device.GetVectorParam(hdr);
        EXPECT_EQ(seen.x, configuration != 0 ? 1.0f : 9.0f) << configuration;
        EXPECT_EQ(seen.w, configuration != 0 ? 4.0f : 9.0f) << configuration;
    }
}

namespace
{
/// What a callback node saw: its index, and whether it drew with the pass context it was given.
struct CallbackCall
{
    uint32_t nodeIndex;
    // Kept for its address alone: the test compares it with the context it passed in and never
    // reads through it, so it may outlive that context.
    const GlobalShaderState* context;
};
std::vector<CallbackCall>& CallbackCalls()
{
    static std::vector<CallbackCall> calls;
    return calls;
}

void RecordCallbackNode(const RenderNodeQueue&, uint32_t nodeIndex, GlobalShaderState& context)
{
    // Writes to two lists: this one keeps the context, while the "cb" entry in the common draw
    // list shows where the call fell among the object draws.
    CallbackCalls().push_back({nodeIndex, &context});
    DrawnByPipeline().push_back("cb" + std::to_string(nodeIndex));
}

/// Per draw, the proxy volume the device holds then: "none" in the mode of plain probes (0), else
/// its box's lowest x.
void RecordVolumeDraw(const RenderNode*, uint32_t nodeIndex, uint32_t, int32_t)
{
    // The values are read during the draw. After the command the device would only show what the
    // last object left behind.
    const BuiltinShaderParamValues& builtins = GetGfxDevice()->GetBuiltinParamValues();
    const bool none = builtins.GetVectorParam(kBuiltinVecProbeVolumeParams).x == 0.0f;
    DrawnByPipeline().push_back(std::to_string(nodeIndex) + ":" +
        (none ? std::string("none") : std::to_string(int(builtins.GetVectorParam(kBuiltinVecProbeVolumeMin).x))));
}

// A run is drawn with one set of device values, so each of its entries reports the same volume. If
// objects with different volumes were merged into one run, the expected strings would no longer
// match.
void RecordVolumeRun(const RenderNode* nodes, const RenderNodeList& list, uint32_t channels)
{
    for (uint32_t i = 0; i < list.m_Count; ++i)
        RecordVolumeDraw(nodes, list.m_Entries[i].m_NodeIndex, channels, int32_t(list.m_Entries[i].m_SubMeshIndex));
}

class DrawRenderersCallbackTest : public DrawRenderersTest
{
protected:
    void SetUp() override
    {
        DrawRenderersTest::SetUp();
        CallbackCalls().clear();
    }
    /// A projector's callback node drawing before the objects of `renderQueue` and after.
    uint32_t AddCallbackNode(int32_t renderQueue)
    {
        const uint32_t index = uint32_t(m_Queue.AddNode());
        RenderNode& node = m_Queue.GetNode(index);
        node.m_RendererData.m_TypeByte = kRendererTypeNone;
        node.m_RendererWord = kRenderNodeKindProjector;
        // For this kind of node the layer field holds a render queue, not a layer number, so the
        // command's layer mask isn't matched against it here.
        node.m_Layer = renderQueue;
        // The callback has a different signature from an object's draw callback, so it goes into
        // the shared field through this conversion.
        node.m_DrawCallback = ToProjectorNodeSlot(&RecordCallbackNode);
        // The node has no slots, but the empty entry keeps m_Slots in step with the queue, which
        // BindSlots relies on.
        m_Slots.emplace_back();
        return index;
    }
    std::vector<DrawRenderersItem> Select()
    {
        BindSlots();
        std::vector<DrawRenderersItem> items(16);
        size_t count = 0;
        SelectDrawRenderersItems(m_Settings, m_Queue.GetNodes(), m_Queue.GetNodeCount(), items.data(), count);
        // Cut down to what was selected, so size() can be used as the draw count and an empty
        // selection gives an empty vector.
        items.resize(count);
        return items;
    }
};
} // namespace

// A callback node is called once, with the draw's pass context, before the first object at or past
// its render queue in the command's order; one past every object but inside the queue range after
// the last; none outside the range, and none when nothing was selected. Split over two draw jobs,
// the job whose objects surround its queue calls it, and only that one.
TEST_F(DrawRenderersCallbackTest, CallbackNodesAreCalledOnceWhereTheirQueueFallsInTheCommandsOrder)
{
    struct Case
    {
        const char* name;
        int32_t callbackQueue;
        int32_t renderQueueMin;
        int32_t renderQueueMax;
        uint32_t layerMask;
        /// Items in the first of two ranges; 0: one range.
        size_t split;
        std::vector<std::string> drawn;
    };
    // Nodes 0-2 draw at queues 3000, 1000 and 2000, sorted by queue; the callback node is node 3.
    const Case cases[] = {
        {"at an object's queue", 2000, 0, 5000, ~0u, 0, {"1.0", "cb3", "2.0", "0.0"}},
        {"between two queues", 1500, 0, 5000, ~0u, 0, {"1.0", "cb3", "2.0", "0.0"}},
        {"below every object", 10, 0, 5000, ~0u, 0, {"cb3", "1.0", "2.0", "0.0"}},
        {"past every object", 4000, 0, 5000, ~0u, 0, {"1.0", "2.0", "0.0", "cb3"}},
        {"above the queue range", 4000, 0, 3500, ~0u, 0, {"1.0", "2.0", "0.0"}},
        {"below the queue range", 500, 800, 5000, ~0u, 0, {"1.0", "2.0", "0.0"}},
        {"nothing selected", 2000, 0, 5000, 0u, 0, {}},
        {"in the first range", 1500, 0, 5000, ~0u, 2, {"1.0", "cb3", "2.0", "0.0"}},
        {"in the second range", 2500, 0, 5000, ~0u, 2, {"1.0", "2.0", "cb3", "0.0"}},
        {"at the split", 1500, 0, 5000, ~0u, 1, {"1.0", "cb3", "2.0", "0.0"}},
        {"past the last range", 4000, 0, 5000, ~0u, 1, {"1.0", "2.0", "0.0", "cb3"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Starts each case with an empty queue and empty record lists. The framework's own
        // TearDown still finds a matching SetUp, the one made for the last case.
        TearDown();
        SetUp();
        AddNode(Vector3f(0, 0, 1), {3000});
        AddNode(Vector3f(0, 0, 2), {1000});
        AddNode(Vector3f(0, 0, 3), {2000});
        AddCallbackNode(c.callbackQueue);
        m_Settings.sortFlags = kDrawSortRenderQueue;
        m_Settings.renderQueueMin = c.renderQueueMin;
        m_Settings.renderQueueMax = c.renderQueueMax;
        m_Settings.layerMask = c.layerMask;
        const std::vector<DrawRenderersItem> items = Select();
        SharedSceneData lighting;
        GlobalShaderState context(GlobalShaderState::WorkingCopy {});
        context.CopyFrom(GetGlobalShaderState());
        if (c.split == 0)
        {
            DrawVisibleRenderers(items.data(), items.size(), m_Queue, lighting, m_Settings, context);
        }
        else
        {
            DrawRenderersInputs first;
            // Tells the first range that more objects follow, so callback nodes past its last
            // object are left for the next range.
            first.lastRange = false;
            DrawVisibleRenderers(items.data(), c.split, m_Queue, lighting, m_Settings, context, first);
            DrawRenderersInputs second;
            // The queue of the last item in the first range: callbacks up to it have been dealt
            // with there. For a split of 2 that is 2000. It needs a split of at least 1 and no
            // more than the number of items.
            second.calledUpToQueue = items[c.split - 1].renderQueue;
            DrawVisibleRenderers(items.data() + c.split, items.size() - c.split, m_Queue, lighting, m_Settings, context, second);
        }
        EXPECT_EQ(DrawnByPipeline(), c.drawn);
        for (const CallbackCall& call : CallbackCalls())
            EXPECT_EQ(call.context, &context);
    }
}

// Each object reads the proxy volume its node names from the command's records; an object naming
// none, or every object while volumes are off, the plain probes (mode 0); a command that asks for
// no volumes leaves the device's values as they were.
TEST_F(DrawRenderersCallbackTest, PerObjectProxyVolumesSendTheVolumeEachNodeNames)
{
    dynamic_array<LightProbeProxyVolumeRenderData> records(kMemTempAlloc);
    // The box is centred on 0, so its lowest x is minus the extent: record 0 gives -1 and record 1
    // gives -2. Those are the numbers in the expected strings.
    for (float extent : {1.0f, 2.0f})
    {
        LightProbeProxyVolumeRenderData record = GetDefaultLightProbeProxyVolumeRenderData();
        record.gridCenter[0] = record.gridCenter[1] = record.gridCenter[2] = 0.0f;
        record.gridExtent[0] = record.gridExtent[1] = record.gridExtent[2] = extent;
        records.push_back(record);
    }
    struct Case
    {
        const char* name;
        uint32_t configuration;
        bool volumesOn;
        std::vector<std::string> drawn;
    };
    const Case cases[] = {
        {"volumes", kDrawPerObjectProbeVolumes, true, {"0:-2", "1:-2", "2:-1", "3:none"}},
        {"with light probes", kDrawPerObjectProbeVolumes | kDrawPerObjectLightProbes, true, {"0:-2", "1:-2", "2:-1", "3:none"}},
        {"volumes off", kDrawPerObjectProbeVolumes, false, {"0:none", "1:none", "2:none", "3:none"}},
        {"not asked", 0u, true, {"0:9", "1:9", "2:9", "3:9"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        // Nodes 0 and 1 share volume 1, node 2 takes volume 0 and node 3 names none. This covers
        // keeping a volume, changing it, and going back to plain probes within one command.
        for (int16_t volume : {int16_t(1), int16_t(1), int16_t(0), int16_t(-1)})
        {
            // The reference is fetched anew for each node and used only until the next is added,
            // as adding may move the nodes.
            RenderNode& node = m_Queue.GetNode(AddNode(Vector3f(0, 0, 1)));
            node.m_RendererData.m_FlagsB = uint8_t((node.m_RendererData.m_FlagsB & ~kRendererLightProbeUsageMask) | kLightProbeUsageProxyVolume);
            node.m_LightProbeProxyVolumeIndex = volume;
            node.m_DrawCallback = &RecordVolumeDraw;
            node.m_BatchedDrawCallback = &RecordVolumeRun;
        }
        m_Settings.rendererConfiguration = c.configuration;
        const std::vector<DrawRenderersItem> items = Select();
        BuiltinShaderParamValues& device = m_Device->GetBuiltinParamValues();
        // Nines in both parameters make an untouched device read "9": the mode is not 0, so the
        // draw isn't recorded as "none", and the lowest x is the mark itself.
        device.GetWritableVectorParam(kBuiltinVecProbeVolumeMin) = Vector4f(9.0f, 9.0f, 9.0f, 9.0f);
        device.GetWritableVectorParam(kBuiltinVecProbeVolumeParams) = Vector4f(9.0f, 9.0f, 9.0f, 9.0f);
        SharedSceneData lighting;
        GlobalShaderState context(GlobalShaderState::WorkingCopy {});
        context.CopyFrom(GetGlobalShaderState());
        DrawRenderersInputs inputs;
        // Null stands for volumes being off. The nodes still name their volumes, yet each must
        // then be drawn in mode 0, not with the nines left on the device.
        inputs.volumes = c.volumesOn ? &records : nullptr;
        DrawVisibleRenderers(items.data(), items.size(), m_Queue, lighting, m_Settings, context, inputs);
        EXPECT_EQ(DrawnByPipeline(), c.drawn);
    }
}

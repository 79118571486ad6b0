// Scene culling and the render node queue on a seeded random scene: every worker count must give
// the visible lists, the renderer lists, the "OnWillRenderObject" messages and the render node
// order that a plain loop over the same nodes gives, and leave no per-frame memory behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <cstring>
#include <functional>
#include <iterator>
#include <limits>
#include <random>
#include <utility>
#include <vector>

#include "Runtime/Core/Callbacks/CallbackRegistry.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Jobs/JobRange.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNodeQueue.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Geometry/Frustum.h"
#include "Runtime/Math/Geometry/Plane.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Rendering/Core/RenderBatchBuilder.h"
#include "Runtime/Rendering/Culling/CullResults.h"
#include "Runtime/Rendering/Culling/RenderNodeQueueBuild.h"
#include "Runtime/Rendering/Culling/SceneCulling.h"
#include "Runtime/Rendering/Culling/ScriptableCullingParameters.h"
#include "Runtime/Rendering/Culling/ShadowCullingData.h"
#include "Runtime/Rendering/Culling/SharedSceneData.h"
#include "Runtime/Rendering/Lighting/PerObjectLights.h"
#include "Runtime/Rendering/Lighting/SharedLightData.h"
#include "Runtime/Rendering/Renderers/Tests/RendererTestSupport.h"

namespace
{
// MakeRandomScene splits this count one to three between the two lists it fills: 20000 / 4 = 5000
// nodes in list 0, the static one, and the other 15000 in list 1, the dynamic one.
constexpr int kSceneCullingNodeCount = 20000;
/// Renderer type whose nodes the test's job handler flattens in jobs.
constexpr uint32_t kSceneCullingJobType = 9;
/// Renderer types with a visible-renderer callback in the random scene.
constexpr uint32_t kSceneCullingCallbackTypes[] = {0, 2, 9, 11};
/// The types the fakes take: none that a renderer class flattens (those handlers expect their own
/// class), the test's job type and the intermediate type among them.
constexpr uint32_t kSceneCullingFakeTypes[] = {0, 2, 5, 9, 11};

/// A renderer that is only a culling target: its node records the renderer, and every 13th
/// draws nothing.
class SceneCullingFakeRenderer : public RendererInterface
{
public:
    // The type passed to the base is what the culling and the queue build go by: it picks the
    // visible-renderer callback and the flatten handler, while the class itself stays the same for
    // each type under test.
    SceneCullingFakeRenderer(uint32_t type, bool drawsNothing) : RendererInterface(type), m_DrawsNothing(drawsNothing) {}
    // Returning kNoRenderNode leaves the slot unwritten, which is how a renderer drops out of the
    // queue. BruteForce models this through DrawsNothing, but for deferred renderers alone: the
    // job type's handlers in these tests write nodes without calling this method, so the flag has
    // no effect on them there.
    uint32_t AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeFlattenContext& context) override
    {
        if (m_DrawsNothing)
            return kNoRenderNode;
        // The renderer pointer is the node's identity in these tests: the queue checks read
        // m_Renderer back from each node and compare it with the culling node's renderer.
        queue.GetNode(context.m_NodeIndex).m_Renderer = this;
        return context.m_NodeIndex;
    }
    // The layer is a constant 0 while the random culling nodes use layers 0 to 31. CullOnce can
    // therefore tell a render node whose layer came from its culling node from one whose layer
    // came from the renderer.
    int32_t GetLayer() const override { return 0; }
    int32_t GetMaterialCount() const override { return 0; }
    int32_t GetMaterialID(int32_t) const override { return 0; }
    bool DrawsNothing() const { return m_DrawsNothing; }

private:
    bool m_DrawsNothing;
};

// The test's handler of its job type: one node per item, in jobs and on the main thread.
void FlattenSceneCullingJobItems(RenderBatchBuilder& builder)
{
    // The position is advanced past each flattened item but stays on the first item of another
    // type, because the return skips the increment. The caller can then go on from there with the
    // handler of that type, and the distance moved is the length of the run.
    for (; builder.HasItem(); ++builder.m_Position)
    {
        const RenderBatchItem& item = builder.GetCurrentItem();
        if (item.m_Renderer->GetRendererType() != kSceneCullingJobType)
            return;
        RenderNode& node = builder.StartNextNode();
        node.m_Renderer = item.m_Renderer;
        node.m_Layer = item.m_Layer;
        // The handler raises the count itself, once per node it has filled. The queue build takes
        // a region's node count from here, so a node started without this step would not be
        // counted.
        ++builder.m_NodeCount;
    }
}

// The storage is static because the callbacks are plain functions without a context argument. It
// outlives each test, so SetUp and CullOnce empty the inner vectors and keep the outer one at one
// entry per renderer type, which lets a callback index it by type directly.
std::vector<std::vector<RendererInterface*>>& SceneCullingTypeCalls()
{
    static std::vector<std::vector<RendererInterface*>> s_Calls(kVisibleRendererTypeCount);
    return s_Calls;
}

// The callback signature carries no renderer type, so each type gets its own instantiation that
// knows where to record. Each instantiation also has an address of its own, which Register and
// Unregister are given. Calls are appended in order, so a second call for the same type within one
// culling would show up as extra entries.
template <uint32_t kType>
void RecordSceneCullingTypeCall(RendererInterface* const* renderers, int32_t count, const CullingParameters* parameters,
    const Matrix4x4f&)
{
    EXPECT_NE(parameters, nullptr);
    SceneCullingTypeCalls()[kType].insert(SceneCullingTypeCalls()[kType].end(), renderers, renderers + count);
}

// Receivers are kept in the order the messages arrive, repeats included, since several culling
// nodes may name the same renderer. The pointers are compared and never dereferenced, so an entry
// may outlive its object.
std::vector<Object*>& SceneCullingWillRenderReceivers()
{
    static std::vector<Object*> s_Receivers;
    return s_Receivers;
}

/// A script that destroys another renderer when its own renderer hears "OnWillRenderObject".
struct SceneCullingDestroyingScript
{
    // While this is null no message matches and RecordSceneCullingWillRender merely records. A
    // test that sets it has to reset the whole script afterwards, because the one instance is
    // shared by the tests of the process.
    Object* m_Receiver = nullptr;
    std::function<void()> m_Destroy;
};

SceneCullingDestroyingScript& SceneCullingDestroyer()
{
    static SceneCullingDestroyingScript s_Script;
    return s_Script;
}

// The receiver is recorded before the script runs, so the renderer that triggers the destruction
// still counts as having heard its message.
void RecordSceneCullingWillRender(Object* receiver, int32_t, MessageData*)
{
    SceneCullingWillRenderReceivers().push_back(receiver);
    SceneCullingDestroyingScript& script = SceneCullingDestroyer();
    if (receiver == script.m_Receiver && script.m_Destroy)
    {
        // Clearing the receiver first makes the destruction a single event: a further message to
        // the same renderer, even one sent while m_Destroy runs, no longer matches and cannot
        // destroy the target a second time.
        script.m_Receiver = nullptr;
        script.m_Destroy();
    }
}

struct SceneCullingView
{
    const char* name;
    Vector3f position;
    // The angles are in radians. The view from above uses 1.5707963 about x, a quarter turn that
    // points the camera down from y = 80.
    Vector3f euler;
    bool orthographic;
    uint32_t layerMask;
    // A node passes when its own scene mask shares at least one bit with this one. With 0x1, a
    // node holding 0x8000000000000001 is still seen through bit 0.
    uint64_t sceneMask;
    int32_t layerCullMode;
};

/// What a view must produce, computed node by node.
struct SceneCullingExpected
{
    // The order in these vectors is part of the expectation. Entries follow the node lists by
    // ascending index, and `nodes` puts the job type's renderers before the deferred ones, as the
    // queue does.
    std::vector<int32_t> visible[kSceneNodeListCount];
    std::vector<RendererInterface*> willRender;
    std::vector<RendererInterface*> byType[kVisibleRendererTypeCount];
    std::vector<const RendererInterface*> nodes;
};

// The messages are kept apart from willRender because the two come from different steps:
// willRender is the list the culling gathered, messages is what the handler heard. They also hold
// different base pointers of the same renderers, so they cannot be compared without a cast.
struct SceneCullingActual
{
    std::vector<int32_t> visible[kSceneNodeListCount];
    std::vector<RendererInterface*> willRender;
    std::vector<Object*> messages;
    std::vector<RendererInterface*> byType[kVisibleRendererTypeCount];
    std::vector<const RendererInterface*> nodes;
};

// The box's extents are projected onto the plane normal to give a radius r, and the box is outside
// when even its nearest corner has a negative distance. With normal (0, 0, 1), distance 0 and
// extents of 1, a centre at z = -3 gives -3 + 1 = -2 and is outside; a centre at z = -1 gives 0,
// and a box that merely touches the plane counts as inside.
bool BruteForceBoxOutside(const AABB& box, const Plane& plane)
{
    const Vector3f& n = plane.m_Normal;
    const float d = Dot(n, box.m_Center) + plane.m_Distance;
    const float r = std::fabs(n.x) * box.m_Extent.x + std::fabs(n.y) * box.m_Extent.y + std::fabs(n.z) * box.m_Extent.z;
    return d + r < 0.0f;
}

// A test first fills m_Nodes and m_Bounds, then FillParameters points the culling at them, and
// CullOnce culls, builds the queue and runs BruteForce on the same parameters. The culling holds
// raw pointers into the two vectors, so they must not grow between FillParameters and the last use
// of the results. Changing a node in place is fine, and several tests do so to alter a node after
// it became visible.
class SceneCullingOnWorkersConcurrency : public RendererTest
{
protected:
    void SetUp() override
    {
        RendererTest::SetUp();
        // The message handler is registered for SceneTestRenderer, the class of the renderers in
        // m_MessageRenderers. The registration comes before Build, so the table that is built
        // includes it.
        GetMessageHandlerTable().RegisterHandler(*SceneTestRenderer::GetClassTypeRecord(), g_OnWillRenderObjectMessage,
            &RecordSceneCullingWillRender, nullptr);
        GetMessageHandlerTable().Build();
        SceneCullingWillRenderReceivers().clear();
        for (auto& calls : SceneCullingTypeCalls())
            calls.clear();
        CallbackRegistry& callbacks = GetCallbackRegistry();
        // These four registrations must match kSceneCullingCallbackTypes, from which BruteForce
        // fills its expected lists. Type 5 is a fake type left without a callback on purpose of
        // coverage: nodes of that type are culled and queued but reported to nobody.
        callbacks.visibleRendererCulling[0].Register(&RecordSceneCullingTypeCall<0>);
        callbacks.visibleRendererCulling[2].Register(&RecordSceneCullingTypeCall<2>);
        callbacks.visibleRendererCulling[9].Register(&RecordSceneCullingTypeCall<9>);
        callbacks.visibleRendererCulling[11].Register(&RecordSceneCullingTypeCall<11>);
        // The first handler is the main thread's and the second the jobs'. Tests that need other
        // handlers register over this pair, and TearDown removes whichever pair is in place.
        RegisterRenderNodeCallbacks(kSceneCullingJobType, &FlattenSceneCullingJobItems, &FlattenSceneCullingJobItems);
        // Per-frame memory an earlier suite of the process may hold; every view must return to it.
        m_TempJobBytesAtStart = GetMemoryLabelLiveBytes(kMemTempJobAlloc);
    }
    void TearDown() override
    {
        // Every view a test culled or built a queue for has given its per-frame memory back.
        EXPECT_EQ(GetMemoryLabelLiveBytes(kMemTempJobAlloc), m_TempJobBytesAtStart) << "per-frame memory left by the test";
        // Handlers and callbacks live outside the fixture, so anything left registered would also
        // act in tests that run later in the process.
        RegisterRenderNodeCallbacks(kSceneCullingJobType, nullptr, nullptr);
        CallbackRegistry& callbacks = GetCallbackRegistry();
        callbacks.visibleRendererCulling[0].Unregister(&RecordSceneCullingTypeCall<0>);
        callbacks.visibleRendererCulling[2].Unregister(&RecordSceneCullingTypeCall<2>);
        callbacks.visibleRendererCulling[9].Unregister(&RecordSceneCullingTypeCall<9>);
        callbacks.visibleRendererCulling[11].Unregister(&RecordSceneCullingTypeCall<11>);
        // The fakes go before the base class tears down what it set up. Left to the fixture's
        // destructor they would be destroyed after TearDown had finished.
        m_Fakes.clear();
        RendererTest::TearDown();
    }

    /// Seeded random nodes in two lists (static and dynamic) with every field culling reads.
    void MakeRandomScene(int nodeCount)
    {
        // These eight renderers are made whatever the node count is. A call with 0 therefore gives
        // empty node lists plus a set of real renderers, and the tests that place their nodes by
        // hand build on that.
        for (int i = 0; i < 8; ++i)
            m_MessageRenderers.push_back(MakeRendererInScene("WillRender"));
        // The fixed seed gives the same scene on each run of a build. All values come from this
        // one generator, so adding or removing a draw changes the nodes after it as well.
        std::mt19937 random(85);
        std::uniform_real_distribution<float> position(-120.0f, 120.0f);
        std::uniform_real_distribution<float> extent(0.05f, 4.0f);
        std::uniform_int_distribution<int> percent(0, 99);
        const int staticCount = nodeCount / 4;
        for (int list = 0; list < 2; ++list)
        {
            const int count = list == 0 ? staticCount : nodeCount - staticCount;
            m_Nodes[list].resize(count);
            m_Bounds[list].resize(count);
            for (int i = 0; i < count; ++i)
            {
                CullingNode& node = m_Nodes[list][i];
                node = CullingNode();
                // Taking 0 to 99 modulo 32 reaches all layers, with layers 0 to 3 drawn slightly
                // more often (four values each instead of three). Those are the layers
                // FillParameters leaves without a layer distance of their own.
                node.m_Layer = percent(random) % 32;
                // A tenth of the nodes get bit 0 alone, and about half of the rest get bit 0
                // together with the top bit. Both groups match the scene mask 0x1 of the "another
                // scene" view.
                node.m_SceneMask = percent(random) < 10 ? 0x1ull : (percent(random) < 50 ? 0x8000000000000001ull : CullingNode::kNewNodeSceneMask);
                node.SetPendingRemoval(percent(random) < 5);
                // Mode 3 means shadows only and hides the node from the camera. It gets its own
                // draw of 6 in 100; the other nodes take modes 0 to 2, which do not affect
                // visibility.
                node.SetShadowCastingMode(percent(random) < 6 ? 3u : static_cast<uint32_t>(percent(random) % 3));
                node.m_AllowOcclusionWhenDynamic = percent(random) < 50 ? 1 : 0;
                // One roll decides the kind of renderer: 0 and 1 give none, 2 to 11 a real one,
                // the rest a fake. A null renderer must be skipped by the culling before anything
                // asks for its type.
                const int roll = percent(random);
                if (roll < 2)
                {
                    node.m_Renderer = nullptr;
                }
                else if (roll < 12)
                {
                    // With eight renderers, rolls 2 to 7 pick the renderer of that index and 8 to
                    // 11 wrap to 0 to 3. Rolls 2 to 8 ask for the message and 9 to 11 do not, so
                    // renderer 2 has nodes of both sorts (rolls 2 and 10). The wish belongs to the
                    // node, not to the renderer.
                    node.m_Renderer = m_MessageRenderers[roll % m_MessageRenderers.size()];
                    node.SetWantsWillRenderObject(roll < 9);
                }
                else
                {
                    const uint32_t type = kSceneCullingFakeTypes[percent(random) % 5];
                    m_Fakes.push_back(std::make_unique<SceneCullingFakeRenderer>(type, percent(random) < 8));
                    // The node keeps a raw pointer. The fake is held through a unique_ptr, so its
                    // address stays the same while m_Fakes grows.
                    node.m_Renderer = m_Fakes.back().get();
                }
                // Heights are scaled by 0.3, which flattens the scene to 36 units above and below
                // the origin while it spans 120 to each side.
                m_Bounds[list][i] = AABB(Vector3f(position(random), position(random) * 0.3f, position(random)),
                    Vector3f(extent(random), extent(random), extent(random)));
            }
        }
    }

    // ASSERT_TRUE leaves only this function when it fails, so a caller that wants to stop as well
    // has to look at HasFatalFailure, as CullOnce does.
    void FillParameters(CullResults& results, const SceneCullingView& view)
    {
        Matrix4x4f cameraToWorld;
        cameraToWorld.SetTRS(view.position, EulerToQuaternion(view.euler), Vector3f(1.0f, 1.0f, 1.0f));
        Matrix4x4f worldToCameraRaw;
        ASSERT_TRUE(cameraToWorld.Invert(worldToCameraRaw));
        // The scale negates z after the world-to-camera transform: a point 10 units in front of
        // the camera, at z = 10 in its own space, ends up at z = -10 in the space the projection
        // is applied to.
        Matrix4x4f flip;
        flip.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
        // The matrix is kept in the fixture because CullOnce has to hand the same one to the
        // camera record that goes with these parameters.
        m_WorldToCamera = flip * worldToCameraRaw;
        Matrix4x4f projection;
        if (view.orthographic)
            projection.SetOrtho(-40.0f, 40.0f, -25.0f, 25.0f, 0.3f, 150.0f);
        else
            projection.SetPerspective(60.0f, 16.0f / 9.0f, 0.3f, 150.0f);
        Plane planes[6];
        // The planes come from the projection times the camera matrix, so they are in world space
        // like the node bounds and can be tested against them without a transform.
        ExtractProjectionPlanes(projection * m_WorldToCamera, planes);
        CullingParameters& parameters = results.m_Parameters;
        LODParameters lod{};
        InitCullingParameters(parameters, lod, view.layerMask, planes, 6);
        parameters.m_SceneMask = view.sceneMask;
        parameters.m_LayerCullMode = view.layerCullMode;
        parameters.m_Position = view.position;
        for (int layer = 0; layer < 32; ++layer)
        {
            // Planar: the far plane moved to 30 + 4 * layer; spherical: a radius, 0 on layers 0-3.
            const float distance = layer < 4 ? 0.0f : 30.0f + 4.0f * static_cast<float>(layer);
            // Plane 5 is the far plane, 150 units away. Subtracting 150 and adding the layer's
            // distance slides it towards the camera: layer 10 has 30 + 40 = 70, so its plane lies
            // 80 units nearer than the far plane. Layer 31 has 154 and lands behind the far plane,
            // which then decides alone. Layers 0 to 3 repeat the far plane, and in spherical mode
            // their 0 stands for no limit.
            parameters.m_LayerCullDistances[layer] = view.layerCullMode == kLayerCullPlanar
                ? (layer < 4 ? planes[5].m_Distance : planes[5].m_Distance - 150.0f + distance)
                : distance;
        }
        // All lists are reset before two of them are filled, so the remaining ones count no nodes
        // and cannot carry over anything from earlier parameters.
        for (int list = 0; list < kSceneNodeListCount; ++list)
            parameters.m_SceneNodeLists[list] = SceneNodeList();
        for (int list = 0; list < 2; ++list)
        {
            parameters.m_SceneNodeLists[list].m_Nodes = m_Nodes[list].data();
            parameters.m_SceneNodeLists[list].m_Bounds = m_Bounds[list].data();
            parameters.m_SceneNodeLists[list].m_Count = m_Nodes[list].size();
        }
        // The output pointer leads back into the same CullResults, so the results object has to
        // stay where it is from here on.
        parameters.m_Output = &results.m_Output;
        parameters.m_LODDataArrays = nullptr;
        parameters.m_LODDataArrayCount = 0;
        parameters.m_CullLights = 1;
        parameters.m_NodeFilter = nullptr;
        // This comes last because the output is sized from the node lists, which must already hold
        // their final counts.
        results.AllocateCullingOutput(parameters.m_SceneNodeLists);
    }

    // The reference applies each test to each node in turn, with no early grouping, ranges or
    // jobs. It reads the parameters the culling itself was given, so the results must still be
    // alive, and it asks each visible renderer for its type, so those renderers must be too.
    SceneCullingExpected BruteForce(const CullResults& results) const
    {
        const CullingParameters& parameters = results.m_Parameters;
        SceneCullingExpected expected;
        std::vector<const RendererInterface*> deferred;
        for (int list = 0; list < kSceneNodeListCount; ++list)
        {
            const SceneNodeList& nodes = parameters.m_SceneNodeLists[list];
            for (uint64_t i = 0; i < nodes.m_Count; ++i)
            {
                const CullingNode& node = nodes.m_Nodes[i];
                const AABB& box = nodes.m_Bounds[i];
                // These are the tests that need no geometry. The null check belongs here because
                // the code further down calls the renderer, and mode 3 is the shadows-only mode.
                if ((parameters.m_CullingMask & (1u << node.m_Layer)) == 0 || (node.m_SceneMask & parameters.m_SceneMask) == 0 ||
                    node.m_Renderer == nullptr || node.IsPendingRemoval() || node.GetShadowCastingMode() == 3)
                    continue;
                bool outside = false;
                for (int p = 0; p < parameters.m_CullingPlaneCount; ++p)
                    outside = outside || BruteForceBoxOutside(box, parameters.m_CullingPlanes[p]);
                const float distance = parameters.m_LayerCullDistances[node.m_Layer];
                // The planar mode adds one more plane per layer: the far plane's normal with the
                // layer's own distance. The six frustum planes still apply, so a layer distance
                // can only hide more.
                if (parameters.m_LayerCullMode == kLayerCullPlanar)
                    outside = outside || BruteForceBoxOutside(box, Plane(parameters.m_CullingPlanes[5].m_Normal, distance));
                // The spherical test measures to the centre of the box and ignores its extents.
                // Layer 4 has a radius of 30 + 16 = 46, so a box centred 47 units from the camera
                // is dropped even if a part of it reaches inside. A distance of 0 switches the
                // test off for the layer.
                if (parameters.m_LayerCullMode == kLayerCullSpherical && distance != 0.0f)
                    outside = outside || SqrMagnitude(box.m_Center - parameters.m_Position) > distance * distance;
                if (outside)
                    continue;
                expected.visible[list].push_back(static_cast<int32_t>(i));
                if (node.GetWantsWillRenderObject())
                    expected.willRender.push_back(node.m_Renderer);
                const uint32_t type = node.m_Renderer->GetRendererType();
                for (const uint32_t callbackType : kSceneCullingCallbackTypes)
                {
                    if (type == callbackType)
                        expected.byType[type].push_back(node.m_Renderer);
                }
                // Renderers of the job type are written by the jobs, before any other node enters
                // the queue. The others are collected and appended after the loop, so the expected
                // order is the job type's nodes of both lists first, each group in visible order.
                if (type == kSceneCullingJobType)
                    expected.nodes.push_back(node.m_Renderer);
                else
                    deferred.push_back(node.m_Renderer);
            }
        }
        // Deferred renderers follow the job-written nodes; a fake that draws nothing adds none.
        for (const RendererInterface* renderer : deferred)
        {
            // The cast gives null for the real renderers, which are expected to add a node each. A
            // fake is asked whether it draws nothing.
            const auto* fake = dynamic_cast<const SceneCullingFakeRenderer*>(renderer);
            if (fake == nullptr || !fake->DrawsNothing())
                expected.nodes.push_back(renderer);
        }
        return expected;
    }

    // With 0 workers no job queue is created and the work stays on the calling thread. Otherwise a
    // queue is created for this call and destroyed at its end, so that the next call can use
    // another worker count. Each call also replaces m_LastExpected.
    SceneCullingActual CullOnce(const SceneCullingView& view, int32_t workers)
    {
        SceneCullingActual actual;
        if (workers > 0)
            CreateJobQueue("SceneCulling Test Jobs", "SceneCulling Worker", workers);
        // The recorders are emptied for each culling, since one test culls many times and the
        // callbacks append to what is there.
        SceneCullingWillRenderReceivers().clear();
        for (auto& calls : SceneCullingTypeCalls())
            calls.clear();
        {
            CullResults results;
            FillParameters(results, view);
            // The check covers the assertion inside FillParameters. Culling with half-filled
            // parameters would tell nothing about the culling itself.
            if (::testing::Test::HasFatalFailure())
                return actual;
            ScriptableCullingParameters camera{};
            camera.m_WorldToCamera = m_WorldToCamera;
            CullScene(camera, results);
            for (int list = 0; list < kSceneNodeListCount; ++list)
            {
                const IndexList& visible = results.m_Output.m_Visible[list];
                // The indices are copied because the lists belong to the results, which are
                // destroyed at the end of this block.
                actual.visible[list].assign(visible.m_Indices, visible.m_Indices + visible.m_Size);
            }
            actual.willRender.assign(results.m_WillRenderObjectRenderers.begin(), results.m_WillRenderObjectRenderers.end());
            for (int t = 0; t < kVisibleRendererTypeCount; ++t)
            {
                actual.byType[t] = SceneCullingTypeCalls()[t];
                // The callback must have been given as many renderers as the results list for the
                // type. For a type without a callback the recorded list stays empty, so the check
                // also demands that no renderers were listed for it.
                EXPECT_EQ(actual.byType[t].size(), results.m_VisibleRenderersByType[t].size()) << "type " << t;
            }
            actual.messages = SceneCullingWillRenderReceivers();
            // The reference runs here because it reads the node lists through the results'
            // parameters. The recorded messages have already been copied.
            m_LastExpected = BruteForce(results);

            RenderNodeQueue queue;
            results.BuildRenderNodeQueue(0, queue);
            // The job type's nodes take the layer their items bring from the culling nodes.
            std::vector<std::pair<const RendererInterface*, int32_t>> layers;
            for (const std::vector<CullingNode>& nodes : m_Nodes)
                for (const CullingNode& node : nodes)
                    layers.emplace_back(node.m_Renderer, node.m_Layer);
            // Sorting by renderer and then by layer allows the binary search below. INT32_MIN
            // sorts before any layer, so lower_bound lands on the renderer's first entry. Each
            // fake belongs to one culling node in this scene, so for the job type that entry is
            // the only one.
            std::sort(layers.begin(), layers.end());
            int32_t wrongLayers = 0;
            for (uint32_t n = 0; n < queue.GetNodeCount(); ++n)
            {
                const RenderNode& node = queue.GetNode(n);
                actual.nodes.push_back(node.m_Renderer);
                if (node.m_Renderer == nullptr || node.m_Renderer->GetRendererType() != kSceneCullingJobType)
                    continue;
                const auto found = std::lower_bound(layers.begin(), layers.end(), std::make_pair(node.m_Renderer, INT32_MIN));
                // The end check stands first because the other two conditions read the entry. A
                // node counts as wrong when its renderer is in no culling node or when the layers
                // differ.
                wrongLayers += found == layers.end() || found->first != node.m_Renderer || found->second != node.m_Layer ? 1 : 0;
            }
            EXPECT_EQ(wrongLayers, 0) << "nodes without their culling node's layer";
            queue.Cleanup();
        }
        // The check stands outside the block, so the queue has been cleaned up and the results
        // destroyed by now. The comparison is with the value taken in SetUp and not with zero, as
        // the process may hold such memory already.
        EXPECT_EQ(GetMemoryLabelLiveBytes(kMemTempJobAlloc), m_TempJobBytesAtStart) << "per-frame memory left after the view";
        if (workers > 0)
            DestroyJobQueue();
        return actual;
    }

    std::vector<CullingNode> m_Nodes[2];
    std::vector<AABB> m_Bounds[2];
    std::vector<std::unique_ptr<SceneCullingFakeRenderer>> m_Fakes;
    std::vector<SceneTestRenderer*> m_MessageRenderers;
    Matrix4x4f m_WorldToCamera;
    // This is overwritten by each CullOnce, so a test that needs the expectation of an earlier
    // call has to copy it first.
    SceneCullingExpected m_LastExpected;
    int64_t m_TempJobBytesAtStart = 0;
};

// The views differ in what they can hide. The mask 0x0F0F00FF keeps layers 0 to 7, 16 to 19 and 24
// to 27, and 0xFFFFFFFE drops layer 0 alone. Between them the views use both projections and all
// three layer cull modes.
const SceneCullingView kSceneCullingViews[] = {
    {"perspective at the origin", Vector3f(0.0f, 0.0f, -60.0f), Vector3f(0.0f, 0.0f, 0.0f), false, 0xFFFFFFFFu,
        CullingNode::kNewNodeSceneMask, kLayerCullNone},
    {"orthographic from above", Vector3f(0.0f, 80.0f, 0.0f), Vector3f(1.5707963f, 0.0f, 0.0f), true, 0xFFFFFFFFu,
        CullingNode::kNewNodeSceneMask, kLayerCullNone},
    {"turned with a layer mask", Vector3f(20.0f, 5.0f, 10.0f), Vector3f(0.2f, 2.4f, 0.0f), false, 0x0F0F00FFu,
        CullingNode::kNewNodeSceneMask, kLayerCullPlanar},
    {"spherical layer distances", Vector3f(-10.0f, 0.0f, 30.0f), Vector3f(0.0f, 3.1f, 0.0f), false, 0xFFFFFFFFu,
        CullingNode::kNewNodeSceneMask, kLayerCullSpherical},
    {"another scene", Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.7f, 0.0f), false, 0xFFFFFFFEu, 0x1ull,
        kLayerCullPlanar},
};

TEST_F(SceneCullingOnWorkersConcurrency, EveryWorkerCountCullsTheRandomSceneAsTheBruteForceLoop)
{
    MakeRandomScene(kSceneCullingNodeCount);
    for (const SceneCullingView& view : kSceneCullingViews)
    {
        SCOPED_TRACE(view.name);
        const SceneCullingActual alone = CullOnce(view, 0);
        // A copy is needed because the CullOnce calls with workers below replace m_LastExpected.
        const SceneCullingExpected expected = m_LastExpected;
        // Comparing two empty lists would pass without testing anything, so the view must see
        // dynamic nodes, message receivers and job-type renderers before the comparisons count.
        ASSERT_FALSE(expected.visible[1].empty()) << "the view sees something";
        EXPECT_FALSE(expected.willRender.empty());
        EXPECT_FALSE(expected.byType[kSceneCullingJobType].empty());
        for (int list = 0; list < kSceneNodeListCount; ++list)
            EXPECT_EQ(alone.visible[list], expected.visible[list]) << "list " << list;
        EXPECT_EQ(alone.willRender, expected.willRender);
        ASSERT_EQ(alone.messages.size(), expected.willRender.size());
        // A renderer has an Object base and a RendererInterface base, which may lie at different
        // addresses. The cast goes down to SceneTestRenderer and up again to Object, which gives
        // the pointer the handler received.
        for (size_t i = 0; i < alone.messages.size(); ++i)
            EXPECT_EQ(alone.messages[i], static_cast<Object*>(static_cast<SceneTestRenderer*>(expected.willRender[i])));
        for (int t = 0; t < kVisibleRendererTypeCount; ++t)
            EXPECT_EQ(alone.byType[t], expected.byType[t]) << "type " << t;
        EXPECT_EQ(alone.nodes, expected.nodes);

        for (const int32_t workers : {1, 3, 7})
        {
            SCOPED_TRACE(workers);
            const SceneCullingActual shared = CullOnce(view, workers);
            for (int list = 0; list < kSceneNodeListCount; ++list)
                EXPECT_EQ(shared.visible[list], alone.visible[list]) << "list " << list;
            EXPECT_EQ(shared.willRender, alone.willRender);
            EXPECT_EQ(shared.messages, alone.messages);
            for (int t = 0; t < kVisibleRendererTypeCount; ++t)
                EXPECT_EQ(shared.byType[t], alone.byType[t]) << "type " << t;
            // The jobs' nodes fill the holes between their regions from the back of later jobs, so
            // their order follows the split; the set is the same, and the deferred nodes after them
            // keep the visible order.
            ASSERT_EQ(shared.nodes.size(), alone.nodes.size());
            // The count of visible job-type renderers marks where the job-written nodes end. The
            // part before it is compared after sorting, the part behind it in order. The sizes
            // were asserted equal, which the three-iterator std::equal relies on.
            const size_t jobWritten = expected.byType[kSceneCullingJobType].size();
            std::vector<const RendererInterface*> sharedPrefix(shared.nodes.begin(), shared.nodes.begin() + jobWritten);
            std::vector<const RendererInterface*> alonePrefix(alone.nodes.begin(), alone.nodes.begin() + jobWritten);
            std::sort(sharedPrefix.begin(), sharedPrefix.end());
            std::sort(alonePrefix.begin(), alonePrefix.end());
            EXPECT_EQ(sharedPrefix, alonePrefix);
            EXPECT_TRUE(std::equal(shared.nodes.begin() + jobWritten, shared.nodes.end(), alone.nodes.begin() + jobWritten));
        }
    }
}

// Each hidden case differs from the seen one in a single field, so a wrong index in the result
// names the test that let the node through. The result {0} means that the first node alone
// survives.
TEST_F(SceneCullingOnWorkersConcurrency, DynamicNodesThatOcclusionMayNotHideStillMeetEveryOtherTest)
{
    // One node per reason a node is not seen, all with allowOcclusionWhenDynamic 0, and one that passes.
    MakeRandomScene(0);
    m_Fakes.push_back(std::make_unique<SceneCullingFakeRenderer>(11, false));
    RendererInterface* renderer = m_Fakes.back().get();
    const AABB inView(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f));
    const AABB behind(Vector3f(0.0f, 0.0f, -100.0f), Vector3f(1.0f, 1.0f, 1.0f));
    struct Case { int layer; uint64_t scene; bool removed; uint32_t shadow; AABB box; };
    const Case cases[] = {
        {0, CullingNode::kNewNodeSceneMask, false, 1, inView},   // seen
        {5, CullingNode::kNewNodeSceneMask, false, 1, inView},   // layer outside the mask
        {0, 0x2ull, false, 1, inView},                           // no common scene bit
        {0, CullingNode::kNewNodeSceneMask, true, 1, inView},    // removal pending
        {0, CullingNode::kNewNodeSceneMask, false, 3, inView},   // shadows only
        {0, CullingNode::kNewNodeSceneMask, false, 1, behind},   // outside the frustum
    };
    for (const Case& c : cases)
    {
        CullingNode node(renderer, c.layer);
        node.m_SceneMask = c.scene;
        node.SetPendingRemoval(c.removed);
        node.SetShadowCastingMode(c.shadow);
        node.m_AllowOcclusionWhenDynamic = 0;
        m_Nodes[1].push_back(node);
        m_Bounds[1].push_back(c.box);
    }
    const SceneCullingView view = {"looking at the origin", Vector3f(0.0f, 0.0f, -20.0f), Vector3f(0.0f, 0.0f, 0.0f),
        false, ~(1u << 5), CullingNode::kNewNodeSceneMask, kLayerCullNone};
    const SceneCullingActual actual = CullOnce(view, 0);
    EXPECT_EQ(actual.visible[1], std::vector<int32_t>{0});
}

TEST_F(SceneCullingOnWorkersConcurrency, ARendererDestroyedByAnEarlierOnWillRenderObjectHearsNothing)
{
    MakeRandomScene(0);
    SceneTestRenderer* first = m_MessageRenderers[0];
    SceneTestRenderer* destroyed = m_MessageRenderers[1];
    SceneTestRenderer* last = m_MessageRenderers[2];
    // The nodes are added in the order the messages should go out, so the destruction triggered by
    // the first renderer happens before the second one's turn.
    for (SceneTestRenderer* renderer : {first, destroyed, last})
    {
        CullingNode node(renderer, 0);
        node.SetWantsWillRenderObject(true);
        m_Nodes[1].push_back(node);
        m_Bounds[1].push_back(AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f)));
    }
    SceneCullingDestroyer().m_Receiver = first;
    // The lambda holds the fixture and a renderer of this test, so the script must be reset before
    // the test ends.
    SceneCullingDestroyer().m_Destroy = [this, destroyed] { DestroyNow(destroyed); };
    const SceneCullingView view = {"looking at the origin", Vector3f(0.0f, 0.0f, -20.0f), Vector3f(0.0f, 0.0f, 0.0f),
        false, 0xFFFFFFFFu, CullingNode::kNewNodeSceneMask, kLayerCullNone};
    {
        // The culling is run here directly and not through CullOnce, whose BruteForce would ask
        // the destroyed renderer for its type.
        CullResults results;
        FillParameters(results, view);
        CullScene(ScriptableCullingParameters{}, results);
        // The visible list still counts all three nodes, because it was complete before the first
        // message went out. What changes is who is messaged and who is handed to the type's
        // callback.
        EXPECT_EQ(results.m_Output.m_Visible[1].m_Size, 3);
    }
    SceneCullingDestroyer() = SceneCullingDestroyingScript();
    GetRendererRegistry().ApplyPendingChanges();
    EXPECT_EQ(SceneCullingWillRenderReceivers(), (std::vector<Object*>{first, last}));
    // Nor is it handed to its type's visible-renderer callback afterwards.
    EXPECT_EQ(SceneCullingTypeCalls()[kRendererTypeNone], (std::vector<RendererInterface*>{first, last}));
}

// The counter is atomic because the allocation hook may run on any of the workers at once. Relaxed
// order is enough, as the total alone is read once the culling has finished.
std::atomic<int32_t> g_SceneCullingOverflowAllocations{0};

void CountSceneCullingOverflowAllocation(size_t, MemLabelIdentifier label)
{
    if (label == kMemTempOverflow)
        g_SceneCullingOverflowAllocations.fetch_add(1, std::memory_order_relaxed);
}

TEST_F(SceneCullingOnWorkersConcurrency, ManyVisibleNodesKeepTheRendererListJobsInPerFrameBlocks)
{
    // More visible nodes than one per-frame block has room to note, split between seven workers.
    constexpr int kVisibleCount = 300000;
    MakeRandomScene(0);
    m_Fakes.push_back(std::make_unique<SceneCullingFakeRenderer>(5, false));
    // All the nodes share one renderer and one box, so the scene is large without 300000 objects.
    // Its type 5 has no visible-renderer callback and its nodes ask for no message.
    m_Nodes[1].assign(kVisibleCount, CullingNode(m_Fakes.back().get(), 0));
    m_Bounds[1].assign(kVisibleCount, AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f)));
    CreateJobQueue("SceneCulling Test Jobs", "SceneCulling Worker", 7);
    {
        CullResults results;
        const SceneCullingView view = {"looking at the origin", Vector3f(0.0f, 0.0f, -20.0f), Vector3f(0.0f, 0.0f, 0.0f),
            false, 0xFFFFFFFFu, CullingNode::kNewNodeSceneMask, kLayerCullNone};
        FillParameters(results, view);
        g_SceneCullingOverflowAllocations = 0;
        // The hook is in place around CullScene alone, so what FillParameters allocates, or what
        // the results free at the end of the block, does not enter the count.
        SetAllocationCountHook(&CountSceneCullingOverflowAllocation);
        CullScene(ScriptableCullingParameters{}, results);
        SetAllocationCountHook(nullptr);
        EXPECT_EQ(results.m_Output.m_Visible[1].m_Size, kVisibleCount);
        EXPECT_EQ(g_SceneCullingOverflowAllocations.load(), 0);
    }
    EXPECT_EQ(GetMemoryLabelLiveBytes(kMemTempJobAlloc), m_TempJobBytesAtStart);
    DestroyJobQueue();
}

TEST_F(SceneCullingOnWorkersConcurrency, LayerCullModesAndPlaneCountsOutsideTheirRangesAreClamped)
{
    MakeRandomScene(2000);
    const SceneCullingView view = kSceneCullingViews[3];
    // Mode 7 culls as mode 2 (spherical), mode -3 as mode 0; a plane count of 40 as 10 and -1 as 0.
    struct Case { int32_t mode; int32_t planes; int32_t asMode; int32_t asPlanes; };
    // With the count of -1 taken as 0 and mode 0, no geometric test is left and only the masks,
    // the renderer, the pending removal and the shadow mode decide.
    const Case cases[] = {{7, 6, 2, 6}, {-3, 6, 0, 6}, {2, 40, 2, 10}, {0, -1, 0, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mode);
        SCOPED_TRACE(c.planes);
        std::vector<int32_t> clamped[2];
        std::vector<int32_t> reference[2];
        // The first pass culls with the values out of range, the second with the values they
        // should be clamped to, on the same scene. Equal visible lists show that the clamping took
        // place.
        for (int pass = 0; pass < 2; ++pass)
        {
            CullResults results;
            FillParameters(results, view);
            // The overrides come after FillParameters, which sets both fields itself. The layer
            // distances stay those of the spherical view.
            results.m_Parameters.m_LayerCullMode = pass == 0 ? c.mode : c.asMode;
            results.m_Parameters.m_CullingPlaneCount = pass == 0 ? c.planes : c.asPlanes;
            // Planes 6 to 9 repeat the far plane, so ten planes cull as six.
            for (int p = 6; p < kMaxCullingPlanes; ++p)
                results.m_Parameters.m_CullingPlanes[p] = results.m_Parameters.m_CullingPlanes[5];
            ScheduleSceneNodeCulling(results, results.m_Parameters, results.m_Output);
            // The node culling is scheduled without the rest of CullScene, so nobody has waited
            // for it yet. The visible lists may be read after this fence.
            SyncFence(results.m_SceneCullingFence);
            for (int list = 0; list < 2; ++list)
            {
                const IndexList& visible = results.m_Output.m_Visible[list];
                (pass == 0 ? clamped : reference)[list].assign(visible.m_Indices, visible.m_Indices + visible.m_Size);
            }
        }
        EXPECT_EQ(clamped[0], reference[0]);
        EXPECT_EQ(clamped[1], reference[1]);
    }
}

TEST_F(SceneCullingOnWorkersConcurrency, AnEmptySceneSchedulesNoJobsAndBuildsNoQueue)
{
    // Workers are available, so the empty fences below show that no job was scheduled for lack of
    // nodes and not for lack of threads.
    CreateJobQueue("SceneCulling Test Jobs", "SceneCulling Worker", 3);
    {
        CullResults results;
        FillParameters(results, kSceneCullingViews[0]);
        CullScene(ScriptableCullingParameters{}, results);
        EXPECT_TRUE(results.m_SceneCullingFence.IsEmpty());
        EXPECT_TRUE(results.m_VisibleListsFence.IsEmpty());
        EXPECT_TRUE(results.m_WillRenderObjectRenderers.empty());
        for (const auto& calls : SceneCullingTypeCalls())
            EXPECT_TRUE(calls.empty());
        EXPECT_EQ(results.m_VisibleLights.m_Flag, 0) << "no lights: the visible light list is flagged empty";
        RenderNodeQueue queue;
        // With nothing visible there is no build to run and the answer is null. Executing null has
        // to report that nothing was done, and the call through the results has to agree with
        // both.
        EXPECT_EQ(BuildRenderNodeQueue(queue, results.m_Parameters.m_SceneNodeLists, results.m_Output, nullptr, 0, 0), nullptr);
        EXPECT_FALSE(ExecuteRenderNodeQueueJobs(nullptr));
        EXPECT_FALSE(results.BuildRenderNodeQueue(0, queue));
        EXPECT_EQ(queue.GetNodeCount(), 0u);
    }
    EXPECT_EQ(GetMemoryLabelLiveBytes(kMemTempJobAlloc), m_TempJobBytesAtStart);
    DestroyJobQueue();
}

TEST_F(SceneCullingOnWorkersConcurrency, ANodeFilterCallbackSeesEachRangeSortedAndMayDropNodes)
{
    MakeRandomScene(4000);
    CreateJobQueue("SceneCulling Test Jobs", "SceneCulling Worker", 3);
    std::vector<int32_t> unfiltered;
    std::vector<int32_t> filtered;
    for (int pass = 0; pass < 2; ++pass)
    {
        CullResults results;
        FillParameters(results, kSceneCullingViews[0]);
        if (pass == 1)
        {
            // Drops every odd position; complains when a range is not ascending.
            results.m_Parameters.m_NodeFilter = [](const CullingNode*, const AABB*, IndexList& range, void*) {
                // The kept indices are moved to the front in place. `kept` never passes `i`, so a
                // slot is read before it is overwritten: {3, 4, 6} becomes {4, 6}, with the size
                // set to 2.
                int32_t kept = 0;
                for (int32_t i = 0; i < range.m_Size; ++i)
                {
                    // The previous slot still holds its original index here. The compaction writes
                    // to slot i - 1 at step i - 1 only if nothing was dropped before, and then it
                    // writes back the same value.
                    if (i > 0 && range.m_Indices[i] <= range.m_Indices[i - 1])
                        ADD_FAILURE() << "a range handed to the filter is not ascending";
                    if (range.m_Indices[i] % 2 == 0)
                        range.m_Indices[kept++] = range.m_Indices[i];
                }
                range.m_Size = kept;
            };
        }
        ScheduleSceneNodeCulling(results, results.m_Parameters, results.m_Output);
        SyncFence(results.m_SceneCullingFence);
        const IndexList& visible = results.m_Output.m_Visible[1];
        (pass == 0 ? unfiltered : filtered).assign(visible.m_Indices, visible.m_Indices + visible.m_Size);
    }
    std::vector<int32_t> even;
    for (const int32_t index : unfiltered)
    {
        if (index % 2 == 0)
            even.push_back(index);
    }
    ASSERT_FALSE(even.empty());
    // The filter shortens each range on its own, so the culling has to join ranges of uneven
    // length without gaps. The result must equal the unfiltered list with its odd indices taken
    // out afterwards.
    EXPECT_EQ(filtered, even);
    DestroyJobQueue();
}

/// Writes, per job region, as many nodes as the table gives for the region's start and handles
/// the rest of its items without a node.
void FlattenSceneCullingPartialRegions(RenderBatchBuilder& builder)
{
    // The regions starting at 0, 100 and 200 write 50, 80 and 90 nodes, which leaves a hole at the
    // end of each.
    const uint32_t written = builder.m_FirstNode == 0 ? 50u : (builder.m_FirstNode == 100 ? 80u : 90u);
    for (; builder.HasItem(); ++builder.m_Position)
    {
        if (builder.m_Position < written)
        {
            RenderNode& node = builder.StartNextNode();
            node.m_Renderer = builder.GetCurrentItem().m_Renderer;
            // The word stores the slot the node was first written to, as the position counts from
            // 0 within the region. Item 89 of the region at 200 gets 289, so a test can see from
            // the word where a moved node came from.
            node.m_RendererWord = builder.m_FirstNode + builder.m_Position;
            ++builder.m_NodeCount;
        }
    }
}

/// Two nodes per item while they fit the region; the rest go to the main thread (one node each).
void FlattenSceneCullingTwoNodesPerItem(RenderBatchBuilder& builder)
{
    // A region has as many slots as items. With 100 items the first 50 take two slots each and
    // fill it, and the other 50 go the other way. The loop does not look at the renderer's type,
    // so this handler suits scenes made up of the job type alone.
    for (; builder.HasItem(); ++builder.m_Position)
    {
        if (!builder.HasNodeRoom(2))
        {
            // The item is handed on but still counts as handled here: `continue` runs the loop's
            // increment, so the job moves on to the next item.
            builder.AppendNode();
            continue;
        }
        for (int copy = 0; copy < 2; ++copy)
        {
            builder.StartNextNode().m_Renderer = builder.GetCurrentItem().m_Renderer;
            ++builder.m_NodeCount;
        }
    }
}

class RenderNodeQueueBuildConcurrency : public SceneCullingOnWorkersConcurrency
{
protected:
    /// `count` visible dynamic nodes of the job type, each with its own renderer.
    void MakeVisibleJobNodes(CullResults& results, int count)
    {
        // The nodes are appended, so a test that calls this more than once clears m_Nodes[1] and
        // m_Bounds[1] first; the indices 0 to count - 1 written below fit only a list that started
        // empty. The fakes of earlier calls stay alive until TearDown.
        for (int i = 0; i < count; ++i)
        {
            m_Fakes.push_back(std::make_unique<SceneCullingFakeRenderer>(kSceneCullingJobType, false));
            m_Nodes[1].push_back(CullingNode(m_Fakes.back().get(), 0));
            m_Bounds[1].push_back(AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f)));
        }
        // The lists must be complete at this point, since FillParameters takes their addresses and
        // sizes the output from their counts.
        FillParameters(results, kSceneCullingViews[0]);
        IndexList& visible = results.m_Output.m_Visible[1];
        // The visible list is written by hand and no culling runs, so the build can be tested with
        // exactly these nodes, whatever the view would have seen.
        for (int i = 0; i < count; ++i)
            visible.m_Indices[i] = i;
        visible.m_Size = count;
    }

    /// The renderers of the nodes a queue built from `results` holds, in order.
    static std::vector<const RendererInterface*> BuildQueueRenderers(CullResults& results)
    {
        RenderNodeQueue queue;
        // The build answers false when there is nothing to build, so this helper is for results
        // with at least one visible node.
        EXPECT_TRUE(results.BuildRenderNodeQueue(0, queue));
        std::vector<const RendererInterface*> renderers;
        for (uint32_t n = 0; n < queue.GetNodeCount(); ++n)
            renderers.push_back(queue.GetNode(n).m_Renderer);
        queue.Cleanup();
        return renderers;
    }

    /// Runs `check` on `count` fresh visible job nodes and an empty queue, first on the main
    /// thread alone and then with three workers; the queue is cleaned up and the per-frame memory
    /// must be back where it started after each.
    template<class Check>
    void BuildOnOneJobAndOnSeveral(int count, const Check& check)
    {
        for (const int32_t workers : {0, 3})
        {
            SCOPED_TRACE(workers);
            if (workers > 0)
                CreateJobQueue("SceneCulling Test Jobs", "SceneCulling Worker", workers);
            {
                CullResults results;
                m_Nodes[1].clear();
                m_Bounds[1].clear();
                MakeVisibleJobNodes(results, count);
                RenderNodeQueue queue;
                check(results, queue);
                // The queue is declared after the results and cleaned up while they still exist.
                // Both are gone at the end of the block, before the per-frame memory is compared.
                queue.Cleanup();
            }
            EXPECT_EQ(GetMemoryLabelLiveBytes(kMemTempJobAlloc), m_TempJobBytesAtStart);
            if (workers > 0)
                DestroyJobQueue();
        }
    }
};

TEST_F(RenderNodeQueueBuildConcurrency, HolesBetweenJobRegionsAreFilledFromTheBackOfLaterJobs)
{
    RegisterRenderNodeCallbacks(kSceneCullingJobType, &FlattenSceneCullingPartialRegions, &FlattenSceneCullingPartialRegions);
    CreateJobQueue("SceneCulling Test Jobs", "SceneCulling Worker", 3);
    {
        CullResults results;
        MakeVisibleJobNodes(results, 300);
        RenderNodeQueue queue;
        EXPECT_TRUE(results.BuildRenderNodeQueue(0, queue));
        // The regions hold 50 + 80 + 90 = 220 nodes, so the closed array must end at 220. The hole
        // at 50 to 99 takes the nodes 289 down to 240, the hole at 180 to 199 takes 239 down to
        // 220, and 200 to 219 already lie within the final count.
        ASSERT_EQ(queue.GetNodeCount(), 220u);
        std::vector<uint32_t> expected;
        for (uint32_t i = 0; i < 50; ++i)
            expected.push_back(i);             // job 0 keeps its slots
        for (uint32_t i = 0; i < 50; ++i)
            expected.push_back(289 - i);       // job 2's last 50, in reverse order
        for (uint32_t i = 100; i < 180; ++i)
            expected.push_back(i);             // job 1 keeps its slots
        for (uint32_t i = 0; i < 20; ++i)
            expected.push_back(239 - i);       // job 2's next 20
        for (uint32_t i = 200; i < 220; ++i)
            expected.push_back(i);             // job 2's first 20 stay where they were written
        std::vector<uint32_t> actual;
        for (uint32_t n = 0; n < queue.GetNodeCount(); ++n)
            actual.push_back(queue.GetNode(n).m_RendererWord);
        EXPECT_EQ(actual, expected);
        queue.Cleanup();
    }
    DestroyJobQueue();
}

TEST_F(RenderNodeQueueBuildConcurrency, ClosingHolesMovesOnlyWhatLaterJobsStillHold)
{
    // Region starts and written counts, with the node count the step must answer.
    struct Case { std::vector<uint32_t> starts; std::vector<uint32_t> counts; uint32_t nodeCount; };
    // In the second case the first hole of 50 takes the last 50 nodes of the third region, and the
    // empty second region takes the remaining 40 from slot 100 on, which ends at 140. The third
    // case has nothing to move, and the fourth has no holes.
    const Case cases[] = {
        {{0, 100, 200}, {50, 80, 90}, 220},
        {{0, 100, 200}, {50, 0, 90}, 140},
        {{0, 100, 200}, {0, 0, 0}, 0},
        {{0, 100, 200}, {100, 100, 100}, 300},
        {{0, 10}, {3, 0}, 3},
        {{0}, {7}, 7},
    };
    for (const Case& c : cases)
    {
        // The array reaches 100 slots past the last region's start, which covers the largest count
        // in the table.
        std::vector<RenderNode> nodes(c.starts.back() + 100);
        uint32_t total = 0;
        for (size_t j = 0; j < c.starts.size(); ++j)
        {
            // The words are unique across the regions, since no count reaches 1000, and none of
            // them is 0. A 0 in the prefix would therefore be a slot nobody wrote, and a repeated
            // word a node that was copied twice.
            for (uint32_t k = 0; k < c.counts[j]; ++k)
                nodes[c.starts[j] + k].m_RendererWord = 1000 * static_cast<uint32_t>(j + 1) + k;
            total += c.counts[j];
        }
        std::vector<JobRange> regions;
        for (size_t j = 0; j < c.starts.size(); ++j)
            regions.push_back(JobRange{c.starts[j], c.counts[j], static_cast<int64_t>(c.starts.size())});
        EXPECT_EQ(CloseRenderNodeRegionHoles(nodes.data(), regions.data(), static_cast<int32_t>(regions.size())), c.nodeCount);
        // Every written node is in the prefix exactly once.
        std::vector<uint32_t> seen;
        for (uint32_t n = 0; n < c.nodeCount; ++n)
            seen.push_back(nodes[n].m_RendererWord);
        // After sorting, equal words are neighbours, so one pass finds duplicates. The right size,
        // no duplicates and no 0 together mean that each written node is there once.
        std::sort(seen.begin(), seen.end());
        EXPECT_EQ(seen.size(), total);
        EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end());
        EXPECT_EQ(std::count(seen.begin(), seen.end(), 0u), 0);
    }
}

TEST_F(RenderNodeQueueBuildConcurrency, AFullJobRegionDefersTheRestToTheMainThreadWhichGrowsTheArray)
{
    // Half the items of every region fit twice; the other half are flattened afterwards by the
    // main-thread handler, with one node each or, like in the jobs, two.
    struct Case { RenderNodeFlattenCallback mainThread; uint32_t nodeCount; int twice; };
    // In jobs, 150 of the 300 items are written twice, which fills all 300 slots, and 150 are left
    // over. One node for each of those gives 300 + 150 = 450 with 150 renderers doubled; two for
    // each gives 300 + 300 = 600 with all 300 doubled. The main-thread nodes go beyond the 300
    // slots, so the array has to grow.
    const Case cases[] = {{&FlattenSceneCullingJobItems, 450u, 150}, {&FlattenSceneCullingTwoNodesPerItem, 600u, 300}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.nodeCount);
        RegisterRenderNodeCallbacks(kSceneCullingJobType, c.mainThread, &FlattenSceneCullingTwoNodesPerItem);
        BuildOnOneJobAndOnSeveral(300, [&](CullResults& results, RenderNodeQueue& queue) {
            EXPECT_TRUE(results.BuildRenderNodeQueue(0, queue));
            EXPECT_EQ(queue.GetNodeCount(), c.nodeCount);
            // The order depends on how the regions were split, so the test counts the nodes per
            // renderer instead of comparing sequences.
            std::vector<int> copies(300, 0);
            for (uint32_t n = 0; n < queue.GetNodeCount(); ++n)
            {
                const RendererInterface* renderer = queue.GetNode(n).m_Renderer;
                for (int i = 0; i < 300; ++i)
                {
                    if (m_Nodes[1][i].m_Renderer == renderer)
                        ++copies[i];
                }
            }
            EXPECT_EQ(std::count(copies.begin(), copies.end(), 0), 0) << "every renderer has a node";
            EXPECT_EQ(std::count(copies.begin(), copies.end(), 2), c.twice);
        });
    }
}

// The vector has no lock. The handler that appends to it is used in a test without workers, where
// the calls come one after the other.
std::vector<uint32_t>& SceneCullingRunLengths()
{
    static std::vector<uint32_t> s_Lengths;
    return s_Lengths;
}

// The job type's handler, noting how many items each call flattened.
void FlattenSceneCullingJobItemsCounted(RenderBatchBuilder& builder)
{
    // The inner handler moves the position past the items it flattened, so the difference is the
    // length of the run. A run split over two calls would leave two entries.
    const uint32_t before = builder.m_Position;
    FlattenSceneCullingJobItems(builder);
    SceneCullingRunLengths().push_back(builder.m_Position - before);
}

TEST_F(RenderNodeQueueBuildConcurrency, ARunOfOneTypeIsHandedToItsHandlerInOneCall)
{
    // One job: 600 nodes without a handler, a run of 700 of the job type, 100 without again.
    RegisterRenderNodeCallbacks(kSceneCullingJobType, &FlattenSceneCullingJobItems, &FlattenSceneCullingJobItemsCounted);
    SceneCullingRunLengths().clear();
    CullResults results;
    MakeVisibleJobNodes(results, 1400);
    m_Fakes.push_back(std::make_unique<SceneCullingFakeRenderer>(0, false));
    // The nodes are changed after the visible list was written. The parameters point at this same
    // array, so the build sees the new renderers.
    for (int i = 0; i < 1400; ++i)
    {
        if (i < 600 || i >= 1300)
            m_Nodes[1][i].m_Renderer = m_Fakes.back().get();
    }
    RenderNodeQueue queue;
    EXPECT_TRUE(results.BuildRenderNodeQueue(0, queue));
    // A single entry of 700 means one call for the whole run. The 700 nodes of type 0 have no
    // handler and are added by the main thread, which puts them at index 700 and up although 600
    // of them come first in visible order.
    EXPECT_EQ(SceneCullingRunLengths(), std::vector<uint32_t>{700});
    ASSERT_EQ(queue.GetNodeCount(), 1400u);
    EXPECT_EQ(queue.GetNode(0).m_Renderer, m_Nodes[1][600].m_Renderer) << "job-written nodes first";
    EXPECT_EQ(queue.GetNode(700).m_Renderer, m_Fakes.back().get()) << "then the main thread's";
    queue.Cleanup();
}

// Up to eight jobs per thread (the workers and the waiting main thread), none under the minimum
// per job, at most 64; the ranges cover the nodes once, in order, and a build split so keeps
// every node in visible order.
TEST_F(RenderNodeQueueBuildConcurrency, ViewsAreSplitIntoUpToEightJobsPerThreadThatCoverEveryNodeOnce)
{
    RegisterRenderNodeCallbacks(kSceneCullingJobType, &FlattenSceneCullingJobItems, &FlattenSceneCullingJobItems);
    struct Case
    {
        int32_t workers;
        int64_t nodes;
        int32_t jobs;
    };
    // One worker and the main thread are two threads, so at most 16 jobs; three workers allow 4 *
    // 8 = 32 and seven reach 64. With 14 workers, 15 * 8 = 120 is cut to 64. At 8192 nodes the 64
    // jobs get 128 nodes each.
    const Case cases[] = {
        {0, 100000, 1},
        {1, 100, 1},   // under the minimum per job
        {1, 300, 3},
        {1, 100000, 16},
        {3, 2000, 16}, // the minimum per job still decides
        {3, 60000, 32},
        {7, 8192, 64},
        {7, 8191, 64},
        {7, 1000000, 64},
        {14, 1000000, 64},
    };
    for (const Case& row : cases)
    {
        SCOPED_TRACE(testing::Message() << row.workers << " workers, " << row.nodes << " nodes");
        if (row.workers > 0)
            CreateJobQueue("SceneCulling Test Jobs", "SceneCulling Worker", row.workers);
        JobRange ranges[kMaxRenderNodeJobs];
        const int32_t jobs = CalculateRenderNodeJobRanges(ranges, row.nodes, kMinNodesPerRenderNodeJob);
        EXPECT_EQ(jobs, row.jobs);
        // Each range has to start where the one before it ended and hold at least one node. Ending
        // at the node count then proves that there are no gaps and no overlaps.
        int64_t next = 0;
        for (int32_t j = 0; j < jobs; ++j)
        {
            EXPECT_EQ(ranges[j].m_Start, next) << j;
            EXPECT_GT(ranges[j].m_Count, 0) << j;
            next = ranges[j].m_Start + ranges[j].m_Count;
        }
        EXPECT_EQ(next, row.nodes);
        // The rows with more nodes check the ranges alone; a full build, with one renderer per
        // node, is done for the smaller ones.
        if (row.nodes <= 10000)
        {
            CullResults results;
            m_Nodes[1].clear();
            m_Bounds[1].clear();
            MakeVisibleJobNodes(results, int(row.nodes));
            const std::vector<const RendererInterface*> built = BuildQueueRenderers(results);
            ASSERT_EQ(built.size(), size_t(row.nodes));
            bool inOrder = true;
            // The handler writes a node for each item, so the regions have no holes and nothing is
            // moved. That is why the full order can be expected here on any number of workers.
            for (size_t n = 0; n < built.size() && inOrder; ++n)
                inOrder = built[n] == m_Nodes[1][n].m_Renderer;
            EXPECT_TRUE(inOrder);
        }
        if (row.workers > 0)
            DestroyJobQueue();
    }
}

std::atomic<int32_t> g_SceneCullingHeapAllocations{0};
// The label of the latest counted allocation is kept for the failure message alone. The -1 stands
// for none so far.
std::atomic<int32_t> g_SceneCullingLastLabel{-1};

// The job system's own pooled records (label Thread) are left out: its pools grow once when more
// job groups are in flight than ever before, which depends on how the workers happen to be
// scheduled, not on the build.
void CountSceneCullingHeapAllocation(size_t, MemLabelIdentifier label)
{
    if (label != kMemTempJobAlloc && label != kMemThread)
    {
        g_SceneCullingLastLabel = static_cast<int32_t>(label);
        g_SceneCullingHeapAllocations.fetch_add(1, std::memory_order_relaxed);
    }
}

TEST_F(RenderNodeQueueBuildConcurrency, AWarmBuildOfManyNodesTakesNoMemoryOutsideThePerFrameBlocks)
{
    // More visible nodes than one per-frame block holds items for, on one job and on several.
    BuildOnOneJobAndOnSeveral(60000, [&](CullResults& results, RenderNodeQueue& queue) {
        // The first build grows the node array, which the queue keeps for the next one.
        ASSERT_TRUE(results.BuildRenderNodeQueue(0, queue));
        // The cleanup empties the queue but lets it keep its node array, which is what makes the
        // second build a warm one.
        queue.Cleanup();
        g_SceneCullingHeapAllocations = 0;
        SetAllocationCountHook(&CountSceneCullingHeapAllocation);
        // The answer is stored and checked after the hook is removed, so nothing the test
        // framework allocates falls into the counted stretch.
        const bool built = results.BuildRenderNodeQueue(0, queue);
        SetAllocationCountHook(nullptr);
        EXPECT_TRUE(built);
        EXPECT_EQ(queue.GetNodeCount(), 60000u);
        EXPECT_EQ(g_SceneCullingHeapAllocations.load(), 0) << "the last one under label " << g_SceneCullingLastLabel.load();
        bool inOrder = true;
        for (uint32_t n = 0; n < queue.GetNodeCount() && inOrder; ++n)
            inOrder = queue.GetNode(n).m_Renderer == m_Nodes[1][n].m_Renderer;
        EXPECT_TRUE(inOrder) << "every job wrote all its nodes, so the queue keeps the visible order";
    });
}

// A renderer type's handler as the renderers write theirs: an item marked for no node gets none.
void FlattenSceneCullingJobItemsHonouringNoNode(RenderBatchBuilder& builder)
{
    for (; builder.HasItem(); ++builder.m_Position)
    {
        const RenderBatchItem& item = builder.GetCurrentItem();
        if (item.m_Renderer->GetRendererType() != kSceneCullingJobType)
            return;
        // The item is passed over without starting a node, so the position moves on while the node
        // count does not, and the following items take the next free slots.
        if ((item.m_Flags & kRenderBatchItemNoNode) != 0)
            continue;
        builder.StartNextNode().m_Renderer = item.m_Renderer;
        ++builder.m_NodeCount;
    }
}

TEST_F(RenderNodeQueueBuildConcurrency, ANodeWhoseRemovalIsPendingGetsNoNodeFromARegisteredHandler)
{
    // A script destroyed the renderer after culling: its node waits for removal, still visible.
    RegisterRenderNodeCallbacks(kSceneCullingJobType, &FlattenSceneCullingJobItemsHonouringNoNode,
        &FlattenSceneCullingJobItemsHonouringNoNode);
    CullResults results;
    MakeVisibleJobNodes(results, 4);
    // The flag is set once the node is already in the visible list, so the build itself has to
    // notice it and mark the item. The renderers 0, 1 and 3 are expected in their order, with no
    // empty node in place of 2.
    m_Nodes[1][2].SetPendingRemoval(true);
    const std::vector<const RendererInterface*> expected = {
        m_Nodes[1][0].m_Renderer, m_Nodes[1][1].m_Renderer, m_Nodes[1][3].m_Renderer};
    EXPECT_EQ(BuildQueueRenderers(results), expected);
}

// One node per item holding values no default node has, in jobs and on the main thread.
void FlattenSceneCullingJobItemsMarked(RenderBatchBuilder& builder)
{
    for (; builder.HasItem(); ++builder.m_Position)
    {
        RenderNode& node = builder.StartNextNode();
        node.m_Renderer = builder.GetCurrentItem().m_Renderer;
        node.m_DrawFlags = 0xFFu;
        node.m_Layer = 31;
        node.m_MeshBatchID = 77;
        node.m_LightProbeProxyVolumeIndex = 5;
        ++builder.m_NodeCount;
    }
}

TEST_F(RenderNodeQueueBuildConcurrency, AQueueBuiltAgainHandsOutDefaultNodesWhateverTheLastBuildLeftInTheirSlots)
{
    // The second build reuses the first's storage; its handler writes only the renderer, and the
    // main-thread case has every second item deferred to the pass that grows the array.
    for (const bool deferHalf : {false, true})
    {
        SCOPED_TRACE(deferHalf);
        BuildOnOneJobAndOnSeveral(600, [&](CullResults& results, RenderNodeQueue& queue) {
            // The marking handlers are registered inside the callback because it runs twice,
            // without workers and with three, and the second half of each run replaces them.
            RegisterRenderNodeCallbacks(kSceneCullingJobType, &FlattenSceneCullingJobItemsMarked,
                &FlattenSceneCullingJobItemsMarked);
            ASSERT_TRUE(results.BuildRenderNodeQueue(0, queue));
            ASSERT_EQ(queue.GetNodeCount(), 600u);
            queue.Cleanup();
            RegisterRenderNodeCallbacks(kSceneCullingJobType, &FlattenSceneCullingJobItems,
                deferHalf ? &FlattenSceneCullingTwoNodesPerItem : &FlattenSceneCullingJobItems);
            ASSERT_TRUE(results.BuildRenderNodeQueue(0, queue));
            const RenderNode fresh;
            uint32_t stale = 0;
            for (uint32_t n = 0; n < queue.GetNodeCount(); ++n)
            {
                const RenderNode& node = queue.GetNode(n);
                // Each node adds at most 1, whatever the number of fields that differ. A null
                // renderer counts as well, since it would mean a slot that was handed out and
                // never written.
                stale += node.m_DrawFlags != fresh.m_DrawFlags || node.m_Layer != fresh.m_Layer ||
                    node.m_MeshBatchID != fresh.m_MeshBatchID ||
                    node.m_LightProbeProxyVolumeIndex != fresh.m_LightProbeProxyVolumeIndex ||
                    node.m_CleanupCallback != nullptr || node.m_Materials != nullptr || node.m_Renderer == nullptr;
            }
            EXPECT_EQ(stale, 0u) << "of " << queue.GetNodeCount() << " nodes";
            // With two nodes per item, 300 of the 600 items fill the 600 slots and the other 300
            // get one node each from the main thread: 600 + 300 = 900.
            EXPECT_EQ(queue.GetNodeCount(), deferHalf ? 900u : 600u);
        });
    }
}

TEST_F(RenderNodeQueueBuildConcurrency, TheSharedSceneDataListsEachNodesLightsOnlyForAViewWithLights)
{
    RegisterRenderNodeCallbacks(kSceneCullingJobType, &FlattenSceneCullingJobItemsHonouringNoNode,
        &FlattenSceneCullingJobItemsHonouringNoNode);
    for (const bool withLight : {true, false})
    {
        SCOPED_TRACE(withLight);
        CullResults results;
        m_Nodes[1].clear();
        m_Bounds[1].clear();
        MakeVisibleJobNodes(results, 5);
        results.m_Parameters.m_RenderPath = 1;
        if (withLight)
        {
            SharedLightData* light = SharedLightData::Create(kMemTempJobAlloc);
            light->Reset();
            light->m_Type = kLightDirectional;
            VisibleLight visible;
            visible.m_LightData = light; // the reference Create gave stands for the culling's
            results.m_VisibleLights.m_Lights.push_back(visible);
            // The light was added to the list by hand, so its count by kind has to be raised by
            // hand too; the directional light goes into the first entry.
            results.m_VisibleLights.m_KindCounts[0] = 1;
        }
        SharedSceneData& shared = results.GetOrCreateSharedSceneData();
        const uint32_t nodes = shared.m_RenderNodeQueue.GetNodeCount();
        ASSERT_EQ(nodes, 5u);
        if (!withLight)
        {
            // Without visible lights no per-object list may be created, so there is no fence to
            // wait for either.
            EXPECT_EQ(shared.m_PerObjectLights, nullptr);
            continue;
        }
        ASSERT_NE(shared.m_PerObjectLights, nullptr);
        // The lists are written by jobs and may be read only after this fence.
        SyncFence(shared.m_PerObjectLightsFence);
        // There is one offset more than there are nodes, so the lights of node n are the entries
        // from offsets[n] up to offsets[n + 1]. A single directional light reaches all five nodes,
        // which gives 0, 1, 2, 3, 4, 5, and each entry names light 0.
        ASSERT_EQ(shared.m_PerObjectLights->offsets.size(), nodes + 1);
        for (uint32_t n = 0; n <= nodes; ++n)
            EXPECT_EQ(shared.m_PerObjectLights->offsets[n], n);
        for (const LightEntry& entry : shared.m_PerObjectLights->entries)
            EXPECT_EQ(entry.lightIndex, 0);
    }
    EXPECT_EQ(GetMemoryLabelLiveBytes(kMemTempJobAlloc), m_TempJobBytesAtStart);
}

TEST_F(RenderNodeQueueBuildConcurrency, RemovedNodesAndRenderersWithNothingToDrawAddNoNode)
{
    // Without handlers even the job type's renderers go through AddAsRenderNode on the main
    // thread, which is where a fake can refuse its node.
    RegisterRenderNodeCallbacks(kSceneCullingJobType, nullptr, nullptr);
    CullResults results;
    MakeVisibleJobNodes(results, 6);
    m_Nodes[1][1].SetPendingRemoval(true);
    m_Fakes.push_back(std::make_unique<SceneCullingFakeRenderer>(kSceneCullingJobType, true));
    // The replacement draws nothing and answers kNoRenderNode, so node 4 drops out for another
    // reason than node 1, whose removal is pending. The nodes behind both move up without a gap.
    m_Nodes[1][4].m_Renderer = m_Fakes.back().get();
    const std::vector<const RendererInterface*> expected = {
        m_Nodes[1][0].m_Renderer, m_Nodes[1][2].m_Renderer, m_Nodes[1][3].m_Renderer, m_Nodes[1][5].m_Renderer};
    EXPECT_EQ(BuildQueueRenderers(results), expected);
}
} // namespace

TEST(SceneCullingShadowRecords, OnlyLightsWithBothFlagsWhoseDataCastsShadowsGetARecordInRange)
{
    SharedLightData* casting = SharedLightData::Create(kMemTempJobAlloc);
    casting->m_Shadows.m_Type = 1;
    SharedLightData* plain = SharedLightData::Create(kMemTempJobAlloc);
    struct Case { SharedLightData* data; uint8_t flags[2]; int32_t record; };
    // Light 0 lies before the range and 6 after it: both keep what they held.
    const Case cases[] = {
        {casting, {1, 1}, 7},  // before the range
        {casting, {1, 1}, 0},
        {casting, {1, 0}, -1},
        {casting, {0, 1}, -1},
        {plain, {1, 1}, -1},   // casts no shadows
        {casting, {1, 1}, 1},
        {casting, {1, 1}, 7},  // after the range
    };
    VisibleLightList lights;
    for (const Case& c : cases)
    {
        VisibleLight light;
        light.m_LightData = c.data;
        light.m_ShadowFlags[0] = c.flags[0];
        light.m_ShadowFlags[1] = c.flags[1];
        // The 7 is a marker that no record here reaches: a light outside the range keeps it, while
        // a light inside gets a record index or -1.
        light.m_ShadowCullingIndex = 7;
        lights.m_Lights.push_back(light);
    }
    dynamic_array<ShadowCullingData> shadows(kMemTempJobAlloc);
    // The end is exclusive: the range covers lights 1 to 5. Light 1 gets record 0 and light 5
    // record 1, and the three between them get -1.
    PrepareShadowCullingRecords(lights, shadows, 1, 6);
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(lights.m_Lights[i].m_ShadowCullingIndex, cases[i].record) << "light " << i;
    ASSERT_EQ(shadows.size(), 2u);
    EXPECT_EQ(shadows[0].m_LightIndex, 1);
    EXPECT_EQ(shadows[1].m_LightIndex, 5);
    // The caster bounds start inverted, with the minimum at plus infinity and the maximum at minus
    // infinity, so the first box merged into them replaces both.
    EXPECT_EQ(shadows[1].m_CasterBounds.m_Min.x, std::numeric_limits<float>::infinity());
    EXPECT_EQ(shadows[1].m_CasterBounds.m_Max.y, -std::numeric_limits<float>::infinity());
    EXPECT_EQ(shadows[1].m_ShadowCullingBuffer, nullptr);
    // An end past the list stops at its last light.
    PrepareShadowCullingRecords(lights, shadows, 5, 100);
    // Records are appended to the two already there. The call covers lights 5 and 6, which take
    // records 2 and 3, and the array ends with four.
    EXPECT_EQ(lights.m_Lights[6].m_ShadowCullingIndex, 3);
    EXPECT_EQ(shadows.size(), 4u);
    // The list entries share two data objects without having taken references of their own. The
    // pointers are cleared before the list is destroyed, and each object is then released once,
    // matching its Create.
    for (VisibleLight& light : lights.m_Lights)
        light.m_LightData = nullptr;
    casting->Release();
    plain->Release();
}

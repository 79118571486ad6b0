// The caster tests and filters on small node sets: which nodes each rule keeps, in order, and
// the bounds of a list.
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <vector>

#include "Runtime/Math/Geometry/Frustum.h"
#include "Runtime/Rendering/Culling/CullingNode.h"
#include "Runtime/Rendering/Culling/CullingPrimitives.h"
#include "Runtime/Rendering/Culling/Lights/ShadowCasterFilters.h"
#include "Runtime/Rendering/Culling/Lights/Tests/CullingTestRenderer.h"

namespace
{
/// Nodes on a line along x, one unit boxes, every one casting (mode 1) on layer 0.
struct CasterScene
{
    explicit CasterScene(int32_t count)
    {
        for (int32_t i = 0; i < count; ++i)
            renderers.push_back(std::make_unique<CullingTestRenderer>());
        for (int32_t i = 0; i < count; ++i)
        {
            CullingNode node(renderers[i].get(), 0);
            node.SetShadowCastingMode(1);
            nodes.push_back(node);
            bounds.push_back(AABB(Vector3f(float(i) * 10.0f, 0.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f)));
            RendererData& data = renderers[i]->GetRendererData();
            data.m_WorldMatrix.SetTranslate(bounds.back().m_Center);
            data.m_LocalBounds = AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f));
        }
    }
    std::vector<int32_t> All() const
    {
        std::vector<int32_t> indices;
        for (size_t i = 0; i < nodes.size(); ++i)
            indices.push_back(static_cast<int32_t>(i));
        return indices;
    }
    std::vector<std::unique_ptr<CullingTestRenderer>> renderers;
    std::vector<CullingNode> nodes;
    std::vector<AABB> bounds;
};

using CasterFilter = int32_t (*)(const ShadowCasterCullContext&, const CullingNode*, const AABB*, int32_t*, int32_t);

std::vector<int32_t> RunCasterFilter(CasterFilter filter, const ShadowCasterCullContext& context, const CasterScene& scene)
{
    std::vector<int32_t> indices = scene.All();
    indices.resize(filter(context, scene.nodes.data(), scene.bounds.data(), indices.data(), int32_t(indices.size())));
    return indices;
}

TEST(ShadowCasterFilters, KeepCastersInOrderAndDropNonCastersExcludedAndFilteredLayers)
{
    CasterScene scene(6);
    scene.nodes[1].SetShadowCastingMode(0); // casts nothing
    scene.nodes[2].SetShadowCastingMode(3); // shadows only: still a caster
    scene.nodes[3].m_Layer = 5;             // outside the light's layers
    const int16_t exclusion[6] = {-1, -1, -1, -1, 7, -1};
    ShadowCasterCullContext context;
    context.m_LayerMask = ~(1u << 5);
    context.m_ExclusionValues = exclusion;
    EXPECT_EQ(RunCasterFilter(&FilterShadowCasters, context, scene), (std::vector<int32_t>{0, 2, 4, 5}));
    context.m_UseExclusion = 1;
    EXPECT_EQ(RunCasterFilter(&FilterShadowCasters, context, scene), (std::vector<int32_t>{0, 2, 5}));

    // A shadows-only node casts but is never visible to a camera.
    CullingNodeTests tests;
    EXPECT_TRUE(IsCullingNodeVisible(scene.nodes[2], tests));
    EXPECT_FALSE(IsCullingNodeAccepted(scene.nodes[2], tests));
    std::vector<int32_t> visible = scene.All();
    LayerCullDistances none;
    visible.resize(FilterVisibleNodes(scene.nodes.data(), scene.bounds.data(), visible.data(), 6, tests, none));
    EXPECT_EQ(visible.size(), 6u);
}

TEST(ShadowCasterFilters, LayerShadowDistanceBySphereOrPlane)
{
    CasterScene scene(4); // centres at x = 0, 10, 20, 30
    scene.nodes[3].m_Layer = 1;
    float distances[32] = {};
    distances[0] = 15.0f; // layer 1 keeps 0: no limit
    ShadowCasterCullContext context;
    context.m_LayerShadowCullDistances = distances;
    context.m_ShadowSphere = 1;
    context.m_ShadowReferencePosition = Vector3f(0.0f, 0.0f, 0.0f);
    EXPECT_EQ(RunCasterFilter(&FilterShadowCasters, context, scene), (std::vector<int32_t>{0, 1, 3}));

    // Plane mode: the box must reach the plane -x + (15 + 6) >= 0, so up to x = 21 plus the extent.
    context.m_ShadowSphere = 0;
    context.m_ShadowPlaneNormal = Vector3f(-1.0f, 0.0f, 0.0f);
    context.m_ShadowPlaneOffset = 6.0f;
    EXPECT_EQ(RunCasterFilter(&FilterShadowCasters, context, scene), (std::vector<int32_t>{0, 1, 2, 3}));
    context.m_ShadowPlaneOffset = 0.0f;
    EXPECT_EQ(RunCasterFilter(&FilterShadowCasters, context, scene), (std::vector<int32_t>{0, 1, 3}));

    // Bad layers never index the distance table.
    CullingNode bad = scene.nodes[0];
    bad.m_Layer = 40;
    EXPECT_FALSE(CasterPassesLayerShadowDistance(context, bad, scene.bounds[0]));
}

TEST(ShadowCasterFilters, SphereAndFrustumVariantsKeepWhatTheLightReaches)
{
    CasterScene scene(4);
    ShadowCasterCullContext context;
    context.m_LightSphere = Sphere(Vector3f(5.0f, 0.0f, 0.0f), 5.5f);
    EXPECT_EQ(RunCasterFilter(&FilterShadowCastersInSphere, context, scene), (std::vector<int32_t>{0, 1}));

    // A spot looking down +x from x = 15: its frustum holds the nodes at 20 and 30.
    Matrix4x4f projection;
    projection.SetPerspective(60.0f, 1.0f, 0.1f, 100.0f);
    Matrix4x4f view; // camera space -z is world +x
    view.SetIdentity();
    view.Get(0, 0) = 0.0f;
    view.Get(0, 2) = 1.0f;
    view.Get(2, 0) = -1.0f;
    view.Get(2, 2) = 0.0f;
    Matrix4x4f translate;
    translate.SetTranslate(Vector3f(-15.0f, 0.0f, 0.0f));
    context.m_LightMatrices[0] = projection;
    context.m_LightMatrices[1] = view * translate;
    ExtractProjectionPlanes(projection * view * translate, context.m_LightFrustumPlanes);
    EXPECT_EQ(RunCasterFilter(&FilterShadowCastersInFrustum, context, scene), (std::vector<int32_t>{2, 3}));

    // The local-bounds test catches a renderer whose own bounds lie elsewhere than its world box.
    scene.renderers[3]->GetRendererData().m_WorldMatrix.SetTranslate(Vector3f(-30.0f, 0.0f, 0.0f));
    EXPECT_EQ(RunCasterFilter(&FilterShadowCastersInFrustum, context, scene), (std::vector<int32_t>{2}));
}

TEST(ShadowCasterFilters, BoundsOfIndicesGrowByEachBoxAndStartInverted)
{
    const AABB boxes[2] = {AABB(Vector3f(1.0f, 2.0f, 3.0f), Vector3f(1.0f, 1.0f, 1.0f)),
        AABB(Vector3f(-5.0f, 0.0f, 0.0f), Vector3f(0.5f, 0.5f, 0.5f))};
    const int32_t first[1] = {0};
    const MinMaxAABB one = ComputeBoundsOfIndices(boxes, first, 1);
    EXPECT_EQ(one.m_Min, Vector3f(0.0f, 1.0f, 2.0f));
    EXPECT_EQ(one.m_Max, Vector3f(2.0f, 3.0f, 4.0f));
    const int32_t both[2] = {1, 0};
    const MinMaxAABB two = ComputeBoundsOfIndices(boxes, both, 2);
    EXPECT_EQ(two.m_Min, Vector3f(-5.5f, -0.5f, -0.5f));
    EXPECT_EQ(two.m_Max, Vector3f(2.0f, 3.0f, 4.0f));
    const MinMaxAABB empty = ComputeBoundsOfIndices(boxes, both, 0);
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_EQ(empty.m_Min, Vector3f(inf, inf, inf));
    EXPECT_EQ(empty.m_Max, Vector3f(-inf, -inf, -inf));
}
} // namespace

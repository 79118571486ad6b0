// A Transform hierarchy of three mesh renderers (a plane at the root, a cube under it and a cube
// under that one) flattened from the registry: moving the root reaches both children's nodes after
// one renderer update, with world bounds |M| · e around M · c, and a warm flatten makes no heap
// allocation on any thread.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNodeQueue.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Rendering/Culling/RendererRegistry.h"
#include "Runtime/Rendering/Culling/Tests/ExpectedWorldBounds.h"
#include "Runtime/Rendering/Culling/Tests/RegistryFlattenRun.h"
#include "Runtime/Rendering/Renderers/Tests/MeshRendererTestSupport.h"

namespace
{
std::atomic<uint64_t> g_RegistryFlattenAllocations{0};

// The job system's own pool is left out: a claimed-iteration job group goes back to its pool only
// once every worker has let go of it, which a worker still asleep may do a frame later, so the
// pool can grow by a group in any frame however long the warm-up.
void CountRegistryFlattenAllocation(size_t, MemLabelIdentifier label)
{
    if (label == kMemThread)
        return;
    g_RegistryFlattenAllocations.fetch_add(1, std::memory_order_relaxed);
}

// A translation by t after a scale by s, as this test composes the hierarchy itself.
Matrix4x4f TranslateScale(const Vector3f& t, float s)
{
    Matrix4x4f matrix = Matrix4x4f::identity;
    for (int axis = 0; axis < 3; ++axis)
    {
        matrix.Get(axis, axis) = s;
        matrix.Get(axis, 3) = t[axis];
    }
    return matrix;
}

class RegistryFlattenTest : public MeshRendererTest
{
protected:
    void SetUp() override
    {
        MeshRendererTest::SetUp();
        Mesh& cube = MakeCubeMesh(true);
        GameObject* parent = nullptr;
        for (GameObject*& level : m_Levels)
        {
            level = &MakeGameObjectWith(
                {Transform::GetClassTypeRecord(), MeshFilter::GetClassTypeRecord(), MeshRenderer::GetClassTypeRecord()});
            FilterOf(*level).SetSharedMesh(cube.GetInstanceID());
            if (parent != nullptr)
            {
                ASSERT_TRUE(TransformOf(*level).SetParent(&TransformOf(*parent), 2));
            }
            level->Activate();
            parent = level;
        }
        // The plane: the cube flattened to a slab; below it a cube one unit up, half its size
        // under that one.
        TransformOf(*m_Levels[0]).SetLocalScale(Vector3f(4.0f, 0.1f, 4.0f));
        TransformOf(*m_Levels[1]).SetLocalScale(Vector3f(0.25f, 10.0f, 0.25f));
        TransformOf(*m_Levels[1]).SetLocalPosition(Vector3f(0.0f, 10.0f, 0.0f));
        TransformOf(*m_Levels[2]).SetLocalScale(Vector3f(0.5f, 0.5f, 0.5f));
        TransformOf(*m_Levels[2]).SetLocalPosition(Vector3f(2.0f, 0.0f, 0.0f));
    }
    void TearDown() override
    {
        m_Queue.Cleanup();
        MeshRendererTest::TearDown();
    }

    static Transform& TransformOf(GameObject& gameObject)
    {
        return *static_cast<Transform*>(FindComponentOfType(gameObject, *Transform::GetClassTypeRecord()));
    }
    const RenderNode* NodeOf(GameObject& gameObject) const
    {
        const int32_t id = RendererOf(gameObject).GetInstanceID();
        for (uint32_t i = 0; i < m_Queue.GetNodeCount(); ++i)
            if (m_Queue.GetNode(i).m_ComponentInstanceID == id)
                return &m_Queue.GetNode(i);
        return nullptr;
    }

    GameObject* m_Levels[3] = {};
    RegistryFlattenRun m_Run;
    RenderNodeQueue m_Queue;
};

TEST_F(RegistryFlattenTest, MovingTheRootReachesBothChildrensNodesAfterOneRendererUpdate)
{
    RegistryFlattenRun::UpdateRenderers(GetRendererRegistry());
    m_Run.Flatten(GetRendererRegistry(), m_Queue);
    TransformOf(*m_Levels[0]).SetLocalPosition(Vector3f(5.0f, -1.0f, 2.0f));
    RegistryFlattenRun::UpdateRenderers(GetRendererRegistry());
    ASSERT_GE(m_Run.Flatten(GetRendererRegistry(), m_Queue), 3u);

    const Matrix4x4f root = TranslateScale(Vector3f(5.0f, -1.0f, 2.0f), 1.0f) * [] {
        Matrix4x4f scale = Matrix4x4f::identity;
        scale.Get(0, 0) = 4.0f;
        scale.Get(1, 1) = 0.1f;
        scale.Get(2, 2) = 4.0f;
        return scale;
    }();
    Matrix4x4f childLocal = Matrix4x4f::identity;
    childLocal.Get(0, 0) = 0.25f;
    childLocal.Get(1, 1) = 10.0f;
    childLocal.Get(2, 2) = 0.25f;
    childLocal.Get(1, 3) = 10.0f;
    const Matrix4x4f child = root * childLocal;
    const Matrix4x4f grandchild = child * TranslateScale(Vector3f(2.0f, 0.0f, 0.0f), 0.5f);
    const AABB local = RendererOf(*m_Levels[0]).GetRendererData().m_LocalBounds;

    const Matrix4x4f* expected[3] = {&root, &child, &grandchild};
    for (int level = 0; level < 3; ++level)
    {
        SCOPED_TRACE(level);
        const RenderNode* node = NodeOf(*m_Levels[level]);
        ASSERT_NE(node, nullptr);
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column)
                EXPECT_NEAR(node->GetWorldMatrix().Get(row, column), expected[level]->Get(row, column), 1e-5f);
        ExpectBoundsNear(node->m_RendererData.m_WorldBounds, ExpectedWorldBounds(*expected[level], local), 1e-4f);
    }
}

// The flatten's workers run here, so the suite is one the race detector's build runs.
class RegistryFlattenConcurrency : public RegistryFlattenTest
{
};

TEST_F(RegistryFlattenConcurrency, AWarmFlattenMakesNoHeapAllocationOnAnyThread)
{
    for (const int32_t workers : {0, 7})
    {
        SCOPED_TRACE(workers);
        if (workers > 0)
            CreateJobQueue("Flatten Allocation Jobs", "Flatten Worker", workers);
        RegistryFlattenRun::UpdateRenderers(GetRendererRegistry());
        m_Run.Flatten(GetRendererRegistry(), m_Queue, 1);
        m_Queue.Cleanup();
        g_RegistryFlattenAllocations = 0;
        SetAllocationCountHook(&CountRegistryFlattenAllocation);
        const uint32_t nodes = m_Run.Flatten(GetRendererRegistry(), m_Queue, 1);
        SetAllocationCountHook(nullptr);
        EXPECT_GE(nodes, 3u);
        EXPECT_EQ(g_RegistryFlattenAllocations.load(), 0u);
        m_Queue.Cleanup();
        if (workers > 0)
            DestroyJobQueue();
    }
}
} // namespace

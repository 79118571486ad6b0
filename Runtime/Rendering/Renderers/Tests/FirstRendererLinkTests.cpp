// The link from a Transform to its GameObject's first renderer, through which the moved mesh
// renderers are reached: it is set only while that renderer listens, it never outlives the
// renderer's place in the list, and whatever the link holds, a move updates the renderer the
// component search would find.
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/RectTransform/RectTransform.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Rendering/Core/RendererUpdateManager.h"
#include "Runtime/Rendering/Culling/RendererRegistry.h"
#include "Runtime/Rendering/Renderers/BillboardRenderer.h"
#include "Runtime/Rendering/Renderers/Tests/MeshRendererTestSupport.h"

namespace
{
class FirstRendererLinkTest : public MeshRendererTest
{
protected:
    void SetUp() override
    {
        MeshRendererTest::SetUp();
        // The billboard is the other kind of renderer put first below.
        BillboardRenderer::InitializeClass();
        ASSERT_NE(GetRendererUpdateManager(), nullptr);
        ASSERT_GE(GetRendererUpdateManager()->GetSlot(MeshRenderer::kRendererType).m_SystemHandle, 0);
    }

    void TearDown() override
    {
        BillboardRenderer::CleanupClass();
        MeshRendererTest::TearDown();
    }

    GameObject& MakeActive(std::initializer_list<const TypeRecord*> renderers)
    {
        std::vector<const TypeRecord*> components{Transform::GetClassTypeRecord()};
        components.insert(components.end(), renderers.begin(), renderers.end());
        GameObject& gameObject = MakeGameObjectWith({});
        for (const TypeRecord* type : components)
            Attach(gameObject, *type);
        gameObject.Activate();
        return gameObject;
    }

    static void Dispatch() { DispatchTransformChanges(*GetRendererUpdateManager(), GetRendererRegistry()); }

    static void MoveAndDispatch(GameObject& gameObject, float x)
    {
        gameObject.GetTransform()->SetLocalPosition(Vector3f(x, 0.0f, 0.0f));
        Dispatch();
    }

    static float CachedX(const Renderer& renderer) { return renderer.GetRendererData().m_WorldMatrix.GetPosition().x; }
};

TEST_F(FirstRendererLinkTest, AListeningFirstRendererIsLinkedAndMovedThroughTheLink)
{
    GameObject& gameObject = MakeActive({MeshRenderer::GetClassTypeRecord()});
    MeshRenderer& renderer = RendererOf(gameObject);
    ASSERT_TRUE(renderer.IsInScene());
    EXPECT_EQ(gameObject.GetTransform()->GetFirstRendererLink(), &renderer);
    MoveAndDispatch(gameObject, 4.0f);
    EXPECT_EQ(CachedX(renderer), 4.0f);

    // An appended component comes after the renderer: the link stays.
    Attach(gameObject, *MeshFilter::GetClassTypeRecord());
    EXPECT_EQ(gameObject.GetTransform()->GetFirstRendererLink(), &renderer);
}

// Every way the renderer stops listening or leaves the list takes the link with it; a later move
// reads nothing of it (the sanitizer build sees a read of a destroyed one).
TEST_F(FirstRendererLinkTest, TheLinkGoesWhenTheRendererStopsListeningOrLeavesTheList)
{
    struct Case
    {
        const char* name;
        void (*leave)(GameObject&, MeshRenderer&);
        void (*restore)(GameObject&, MeshRenderer&);
    };
    const Case cases[] = {
        {"disabled", [](GameObject&, MeshRenderer& renderer) { renderer.SetEnabled(false); }, nullptr},
        {"GameObject deactivated", [](GameObject& gameObject, MeshRenderer&) { gameObject.SetActive(false); }, nullptr},
        {"destroyed", [](GameObject&, MeshRenderer& renderer) { DestroyObject(&renderer); }, nullptr},
        // What moving it to another GameObject starts with: it leaves this one's list.
        {"taken out of the list",
            [](GameObject& gameObject, MeshRenderer& renderer) {
                gameObject.RemoveComponentAtIndex(gameObject.GetComponentIndex(&renderer));
            },
            [](GameObject& gameObject, MeshRenderer& renderer) { gameObject.AppendComponent(renderer); }},
    };
    for (const Case& row : cases)
    {
        SCOPED_TRACE(row.name);
        GameObject& gameObject = MakeActive({MeshRenderer::GetClassTypeRecord()});
        MeshRenderer& renderer = RendererOf(gameObject);
        ASSERT_EQ(gameObject.GetTransform()->GetFirstRendererLink(), &renderer);
        row.leave(gameObject, renderer);
        EXPECT_EQ(gameObject.GetTransform()->GetFirstRendererLink(), nullptr);
        MoveAndDispatch(gameObject, 2.0f);
        if (row.restore != nullptr)
        {
            row.restore(gameObject, renderer);
            // Still listening but no longer linked: found by the search.
            MoveAndDispatch(gameObject, 3.0f);
            EXPECT_EQ(CachedX(renderer), 3.0f);
        }
    }
}

// A billboard renderer first: the link holds it, and the mesh renderer after it is still found
// and moved.
TEST_F(FirstRendererLinkTest, AMeshRendererBehindAnotherKindOfRendererIsStillFound)
{
    GameObject& gameObject = MakeActive({BillboardRenderer::GetClassTypeRecord(), MeshRenderer::GetClassTypeRecord()});
    auto& billboard = *static_cast<BillboardRenderer*>(FindComponentOfType(gameObject, *BillboardRenderer::GetClassTypeRecord()));
    MeshRenderer& renderer = RendererOf(gameObject);
    ASSERT_TRUE(renderer.IsInScene());
    EXPECT_EQ(gameObject.GetTransform()->GetFirstRendererLink(), &billboard);
    MoveAndDispatch(gameObject, 6.0f);
    EXPECT_EQ(CachedX(renderer), 6.0f);
}

// A RectTransform taking the Transform's place keeps the renderers' order: it takes the link over.
TEST_F(FirstRendererLinkTest, AReplacingRectTransformTakesTheLinkOver)
{
    GameObject& gameObject = MakeActive({MeshRenderer::GetClassTypeRecord()});
    MeshRenderer& renderer = RendererOf(gameObject);
    auto& rect = *static_cast<RectTransform*>(CreateObjectOfType(RectTransform::GetClassTypeRecord()));
    rect.Reset();
    gameObject.ReplaceTransformComponent(rect);
    ASSERT_EQ(gameObject.GetTransform(), &rect);
    EXPECT_EQ(rect.GetFirstRendererLink(), &renderer);
    rect.SetLocalPosition(Vector3f(5.0f, 0.0f, 0.0f));
    Dispatch();
    EXPECT_EQ(CachedX(renderer), 5.0f);
}
} // namespace

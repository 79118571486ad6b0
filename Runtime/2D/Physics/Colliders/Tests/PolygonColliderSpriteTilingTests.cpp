// A polygon collider beside a sprite renderer: a new one takes the sprite's physics outline and
// the renderer's tiling record, and with auto tiling on its pieces cover the sliced or tiled
// drawing (the tiled outline united first), until the renderer draws simple again.
#include <gtest/gtest.h>

#include "Runtime/2D/Physics/Colliders/PolygonCollider2D.h"
#include "Runtime/2D/Physics/Colliders/Tests/ColliderPieceChecks.h"
#include "Runtime/2D/Physics/Colliders/Tests/SpriteColliderTest.h"
#include "Runtime/Objects/GameObject/GameObject.h"

TEST_F(SpriteColliderTest, APolygonTakesTheSpriteOutlineAndFollowsTheTiledDrawingWithAutoTiling)
{
    Sprite* sprite = MakeBorderedSprite();
    GameObject* node = scope->MakeNode("tiled");
    auto* renderer = scope->Add<SpriteRenderer>(*node);
    renderer->SetSprite(sprite->GetInstanceID());
    renderer->SetDrawMode(kSpriteDrawModeTiled);
    renderer->SetSize(Vector2f(1.92f, 1.28f));
    // The renderer kept its world size across the draw mode by scaling the Transform; unscaled,
    // the collider's pieces read in sprite units.
    node->GetTransform()->SetLocalScale(Vector3f(1.0f, 1.0f, 1.0f));

    auto* polygon = AddColliderAsObjectModel<PolygonCollider2D>(*node);
    ASSERT_NE(polygon, nullptr);
    polygon->SetEnabled(true);
    ASSERT_GE(polygon->GetPoints().GetPathCount(), 1u) << "the sprite's outline";
    EXPECT_EQ(polygon->GetTilingProperty().drawMode, kSpriteDrawModeTiled) << "taken from the renderer";
    // An opaque sprite's outline is its rectangle, 0.64 on a side around the pivot.
    EXPECT_NEAR(CheckConvexPieces(*polygon), 0.64 * 0.64, 0.64 * 0.64 * 0.01);

    polygon->SetAutoTiling(true);
    EXPECT_EQ(polygon->GetErrorState(), kCollider2DErrorNone);
    EXPECT_NEAR(CheckConvexPieces(*polygon), 1.92 * 1.28, 1.92 * 1.28 * 0.01) << "the tiles united, not overlapping";
    ExpectPiecesCoverOddRegion(*polygon, {{{-0.95f, -0.63f}, {0.95f, -0.63f}, {0.95f, 0.63f}, {-0.95f, 0.63f}}},
        Vector2f(-0.95f, -0.63f), Vector2f(0.95f, 0.63f), 20);
    for (const Vector2f& outside : {Vector2f(-0.98f, 0.0f), Vector2f(0.0f, 0.66f), Vector2f(0.98f, -0.66f)})
        EXPECT_EQ(PiecesHolding(*polygon, outside), 0) << outside.x << ", " << outside.y;

    // Drawn simple again (the renderer scales the Transform to keep its world size; undone here
    // and the paths refreshed as the manager would on the scale change): the untiled outline.
    renderer->SetDrawMode(kSpriteDrawModeSimple);
    EXPECT_EQ(polygon->GetTilingProperty().drawMode, kSpriteDrawModeSimple);
    node->GetTransform()->SetLocalScale(Vector3f(1.0f, 1.0f, 1.0f));
    polygon->RefreshPoints();
    EXPECT_NEAR(CheckConvexPieces(*polygon), 0.64 * 0.64, 0.64 * 0.64 * 0.01);
}

// A box collider beside a sprite renderer: it takes the renderer's tiling record when it is added
// and fits itself to the drawn bounds, and with auto tiling on it follows the tiled drawing the
// renderer sends, cut into the tiling job's rectangles, until the renderer draws simple again.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Runtime/2D/Physics/Colliders/BoxCollider2D.h"
#include "Runtime/2D/Physics/Colliders/Tests/Collider2DTestSupport.h"
#include "Runtime/2D/Physics/Colliders/Tests/SpriteColliderTest.h"
#include "Runtime/2D/Physics/Manager/Tests/Physics2DTestScope.h"
#include "Runtime/2D/Solver/Dynamics/Fixture.h"
#include "Runtime/2D/Solver/Shapes/PolygonShape.h"
#include "Runtime/2D/Sprites/Sprite.h"
#include "Runtime/2D/Sprites/SpriteBoxOutlineTiling.h"
#include "Runtime/2D/Sprites/SpriteRenderer.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Rendering/Renderers/Renderer.h"
#include "Runtime/Rendering/Textures/TexelAccess.h"
#include "Runtime/Rendering/Textures/Texture2D.h"
#include "Runtime/Rendering/Textures/TextureFormat.h"


TEST_F(SpriteColliderTest, ATiledSpriteRendererCutsTheAutoTiledBoxIntoTheJobsRectangles)
{
    Sprite* sprite = MakeBorderedSprite();
    GameObject* node = scope->MakeNode("tiled");
    auto* renderer = scope->Add<SpriteRenderer>(*node);
    renderer->SetSprite(sprite->GetInstanceID());
    renderer->SetDrawMode(kSpriteDrawModeTiled);
    renderer->SetSize(Vector2f(1.92f, 1.28f));

    auto* box = AddColliderAsObjectModel<BoxCollider2D>(*node);
    ASSERT_NE(box, nullptr);
    box->SetEnabled(true);
    EXPECT_EQ(box->GetTilingProperty().drawMode, kSpriteDrawModeTiled) << "taken from the renderer when added";
    EXPECT_NEAR(box->GetSize().x, 1.92f, 1e-5f) << "fitted to the drawn bounds";
    EXPECT_NEAR(box->GetSize().y, 1.28f, 1e-5f);
    ASSERT_EQ(box->GetShapes().size(), 1u) << "the plain box while auto tiling is off";

    // From the sprite's middle to its top-right corner: the centre band is tiled, one quad a tile.
    box->SetSize(Vector2f(0.32f, 0.32f));
    box->SetOffset(Vector2f(0.16f, 0.16f));
    box->SetAutoTiling(true);
    SpriteTilingProperty record;
    renderer->GetSpriteTilingProperty(record);
    Polygon2D expected(kMemTempAlloc);
    const Vector2f half(box->GetSize().x * 0.5f, box->GetSize().y * 0.5f);
    const Vector2f& o = box->GetOffset();
    SpriteTiling::TileBoxOutline(record, Vector4f(o.x - half.x, o.y - half.y, o.x + half.x, o.y + half.y), expected,
        0.0025f);
    ASSERT_GT(expected.GetPathCount(), 1u);
    ASSERT_EQ(box->GetShapes().size(), expected.GetPathCount());
    for (size_t i = 0; i < expected.GetPathCount(); ++i)
    {
        SCOPED_TRACE(testing::Message() << "rectangle " << i);
        const auto& polygon = static_cast<const solver2d::b2PolygonShape&>(*box->GetShapes()[i]->GetShape());
        const Polygon2D::Path& path = expected.GetPath(i);
        ASSERT_EQ(polygon.m_pointCount, 4);
        for (const Vector2f& corner : path)
        {
            bool found = false;
            for (int32_t p = 0; p < 4; ++p)
                found = found || (std::fabs(polygon.m_points[p].x - corner.x) < 1e-5f &&
                                     std::fabs(polygon.m_points[p].y - corner.y) < 1e-5f);
            EXPECT_TRUE(found) << "(" << corner.x << ", " << corner.y << ")";
        }
    }

    // The renderer going back to simple drawing sends its record; the collider is one box again.
    renderer->SetDrawMode(kSpriteDrawModeSimple);
    renderer->SetSize(Vector2f(0.64f, 0.64f));
    EXPECT_EQ(box->GetTilingProperty().drawMode, kSpriteDrawModeSimple);
    EXPECT_EQ(box->GetShapes().size(), 1u);
}

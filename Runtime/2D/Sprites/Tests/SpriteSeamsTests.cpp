// The seams the sprites subsystem fills for the layers below: the bindings' sprite and atlas
// operations reach real sprites and atlases, RectTransform fitting reads a sprite's geometry, the
// splash reads its render data, and a texture reload marks every sprite stale.
#include <gtest/gtest.h>

#include "Runtime/2D/Sprites/Sprite.h"
#include "Runtime/2D/Sprites/SpriteAtlas.h"
#include "Runtime/2D/Sprites/Tests/SpriteTestFixture.h"
#include "Runtime/Objects/RectTransform/SpriteServices.h"
#include "Runtime/Rendering/Core/SpriteRenderDataServices.h"
#include "Runtime/Rendering/Meshes/MeshGeometry.h"
#include "Runtime/Rendering/Sprites/SpriteAtlasScriptOperations.h"
#include "Runtime/Rendering/Sprites/SpriteScriptOperations.h"
#include "Runtime/Rendering/Textures/TextureReloadHooks.h"

namespace
{
// Makes its sprites through the script operations instead of calling Sprite directly, so each test
// built on it also exercises creation and initialisation across that seam.
class SpriteSeamsTest : public SpriteTest
{
protected:
    Sprite* MakeSprite()
    {
        SpriteScriptOperations* operations = GetSpriteScriptOperations();
        Object* object = operations->NewSprite();
        // Handed to the fixture right after creation; TearDown destroys what is listed here and
        // then checks that no bytes are left.
        m_Objects.push_back(object);
        object->Reset();
        object->ApplyLoadedState(4);
        // The four border values differ, so a component that ends up in the wrong place can be
        // noticed.
        operations->Initialize(*object, *MakeTexture(64, 32), Rectf(0, 0, 64, 32), Vector2f(0.5f, 0.5f), 0, 0, 100.0f, -1,
            Vector4f(1, 2, 3, 4), false);
        return static_cast<Sprite*>(object);
    }
};
} // namespace

TEST_F(SpriteSeamsTest, TheBindingsReachRealSprites)
{
    SpriteScriptOperations* operations = GetSpriteScriptOperations();
    ASSERT_NE(operations, nullptr);
    Sprite* sprite = MakeSprite();
    SpriteScriptValues values;
    ASSERT_TRUE(operations->GetSpriteValues(*sprite, values));
    EXPECT_EQ(values.rect.width, 64.0f);
    EXPECT_EQ(values.border.w, 4.0f);
    EXPECT_EQ(values.textureID, sprite->GetRenderData().m_Texture);
    // An object of another type has to be refused with false, not read as if it were a sprite.
    EXPECT_FALSE(operations->GetSpriteValues(*MakeTexture(4, 4), values)) << "a texture is no sprite";
    // Half the width in units: 64 / 100 / 2 = 0.32.
    EXPECT_EQ(operations->GetBounds(*sprite).m_Extent.x, 0.32f);
    EXPECT_TRUE(operations->UpdateRenderDataUV(*sprite));
    SharedMeshGeometry* geometry = operations->AcquireSharedGeometry(*sprite);
    ASSERT_NE(geometry, nullptr);
    EXPECT_EQ(geometry->m_VertexData.GetVertexCount(), 4u);
    // The acquired geometry carries a reference that the caller has to give back; a kept one could
    // leave vertex bytes alive and fail the check in TearDown. It comes after the last read, as
    // the geometry may not survive it.
    geometry->Release();
    EXPECT_FALSE(operations->IsSpriteRenderer(*sprite));
}

TEST_F(SpriteSeamsTest, TheAtlasBindingsReachRealAtlases)
{
    SpriteAtlasScriptOperations* operations = GetSpriteAtlasScriptOperations();
    ASSERT_NE(operations, nullptr);
    SpriteAtlas* atlas = static_cast<SpriteAtlas*>(CreateObjectOfType(SpriteAtlas::GetClassTypeRecord()));
    m_Objects.push_back(atlas);
    atlas->SetTag(core::string("ui"));
    // The 5 is just an ID: the test makes no sprite for it, and the lookup by name has to return
    // it as it was entered.
    atlas->AddPackedSprite(5, core::string("a"));
    EXPECT_TRUE(operations->IsSpriteAtlas(*atlas));
    EXPECT_EQ(operations->GetTag(*atlas), core::string("ui"));
    dynamic_array<int32_t> ids(kMemTempAlloc);
    operations->FindSpritesByName(*atlas, ids, core::string("a"), true);
    ASSERT_EQ(ids.size(), 1u);
    EXPECT_EQ(ids[0], 5);
    Sprite* sprite = MakeSprite();
    operations->SetSpriteAtlas(*sprite, atlas->GetInstanceID());
    EXPECT_EQ(sprite->GetAtlasID(), atlas->GetInstanceID());
    // The reverse check to the one above: a sprite must not pass for an atlas.
    EXPECT_FALSE(operations->IsSpriteAtlas(*sprite));
}

TEST_F(SpriteSeamsTest, FittingSplashAndReloadsSeeRealSprites)
{
    Sprite* sprite = MakeSprite();
    SpriteGeometry geometry;
    ASSERT_TRUE(GetSpriteGeometry(*sprite, geometry));
    EXPECT_EQ(geometry.rect.width, 64.0f);
    EXPECT_EQ(geometry.pixelsPerUnit, 100.0f);
    // Half the height in units: 32 / 100 / 2 = 0.16.
    EXPECT_FLOAT_EQ(geometry.boundsExtent.y, 0.16f);

    SplashSpriteData splash;
    ASSERT_TRUE(GetSpriteRenderData(*sprite, splash));
    EXPECT_EQ(splash.textureRect.width, 64.0f);
    EXPECT_EQ(LoadEngineLogoSprite(), nullptr) << "the test's built-in resources hold no logo";

    // The data is brought up to date and checked first; otherwise a sprite that was stale from the
    // start would satisfy the last check without the hook doing anything.
    ASSERT_TRUE(sprite->UpdateRenderData(true));
    ASSERT_TRUE(sprite->IsRenderDataUpToDate());
    // The hook is a plain function pointer, so it is checked before the call through it.
    ASSERT_NE(GetTextureReloadHooks().refreshAllSprites, nullptr);
    GetTextureReloadHooks().refreshAllSprites();
    EXPECT_FALSE(sprite->IsRenderDataUpToDate());
}

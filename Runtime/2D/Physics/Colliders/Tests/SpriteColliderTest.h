#pragma once
// A 2D physics test with sprite renderers: the renderer, texture and sprite renderer classes set up
// beside the collider handlers, and a bordered sprite to draw. Test thread.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Runtime/2D/Physics/Colliders/Tests/Collider2DTestSupport.h"
#include "Runtime/2D/Physics/Manager/Tests/Physics2DTestScope.h"
#include "Runtime/2D/Sprites/Sprite.h"
#include "Runtime/2D/Sprites/SpriteRenderer.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Rendering/Renderers/Renderer.h"
#include "Runtime/Rendering/Textures/TexelAccess.h"
#include "Runtime/Rendering/Textures/Texture2D.h"
#include "Runtime/Rendering/Textures/TextureFormat.h"

inline void RegisterSpriteColliderHandlers(MessageHandlerTable& table)
{
    Renderer::InitializeClass();
    Texture::InitializeClass();
    SpriteRenderer::InitializeClass();
    RegisterCollider2DTestHandlers(table);
}

class SpriteColliderTest : public testing::Test
{
protected:
    void TearDown() override
    {
        for (auto it = m_AddedColliders.rbegin(); it != m_AddedColliders.rend(); ++it)
            DestroyObject(*it);
        scope.reset();
        SpriteRenderer::CleanupClass();
        Renderer::CleanupClass();
    }

    // A 64 x 64 white sprite of 100 pixels per unit with a 16-pixel border all round.
    Sprite* MakeBorderedSprite()
    {
        auto* texture = static_cast<Texture2D*>(scope->MakeObject(Texture2D::GetClassTypeRecord()));
        EXPECT_TRUE(texture->CreatePixelStorage(64, 64, kTexFormatRGBA32, 0, 1, 1, 0));
        std::vector<ByteColorRGBA> colors(64 * 64, ByteColorRGBA{255, 255, 255, 255});
        texture->SetPixels32(0, colors.data(), int64_t(colors.size()));
        auto* sprite = static_cast<Sprite*>(scope->MakeObject(Sprite::GetClassTypeRecord()));
        sprite->ApplyLoadedState(4);
        sprite->Initialize(*texture, Rectf(0, 0, 64, 64), Vector2f(0.5f, 0.5f), 0, 0, 100.0f, -1.0f,
            Vector4f(16, 16, 16, 16));
        return sprite;
    }

    // Added as the object model adds a component: attached first, so its post-reset sees the
    // renderer. The scope destroys only what it made: the fixture destroys the collider after the
    // test body, before the scope goes.
    template<class Collider>
    Collider* AddColliderAsObjectModel(GameObject& node)
    {
        auto* collider = static_cast<Collider*>(node.AddComponentUnchecked(Collider::GetClassTypeRecord()));
        if (collider != nullptr)
            m_AddedColliders.push_back(collider);
        return collider;
    }

    std::unique_ptr<Physics2DTestScope> scope = std::make_unique<Physics2DTestScope>(&RegisterSpriteColliderHandlers);

private:
    std::vector<Object*> m_AddedColliders;
};

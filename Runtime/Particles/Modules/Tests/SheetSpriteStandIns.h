/*
 * Lets tests hand sprites to the particle code without real sprite objects. Both seams answer from
 * one map keyed by the object's address: the script operations through the virtual
 * GetSpriteValues, the render data through a function table whose static entry finds the instance
 * by s_Current. Construction installs both and destruction removes both, so only one instance may
 * live at a time.
 */
#pragma once
// Sprites as the texture sheet sees them through the rendering seams: any object the test names
// becomes a sprite with a texture, a rectangle in its pixels and a pivot. Installed for the life
// of the object; the seams are emptied again afterwards.
#include <map>

#include "Runtime/Rendering/Core/SpriteRenderDataServices.h"
#include "Runtime/Rendering/Sprites/SpriteScriptOperations.h"

class SheetSpriteStandIns : public SpriteScriptOperations
{
public:
    struct Sprite
    {
        // Held by pointer only; the test keeps the texture alive and frees it.
        Texture* texture = nullptr;
        Rectf textureRect;
        Vector2f pivot{0.5f, 0.5f};
    };

    SheetSpriteStandIns()
    {
        // Set before the table is installed, because RenderData uses s_Current without a null
        // check.
        s_Current = this;
        m_Services.getRenderData = &RenderData;
        // The table is a member and its address is handed out, so the object has to stay at one
        // place while installed.
        SetSpriteRenderDataServices(&m_Services);
        SetSpriteScriptOperations(this);
    }
    ~SheetSpriteStandIns() override
    {
        // The seams are emptied before s_Current, so no call can reach RenderData without an
        // instance.
        SetSpriteScriptOperations(nullptr);
        SetSpriteRenderDataServices(nullptr);
        s_Current = nullptr;
    }

    // Adding the same object again replaces its sprite. Only the address is kept, so the object
    // must outlive its use as a key.
    void Add(const Object& object, Texture* texture, const Rectf& rect, const Vector2f& pivot = Vector2f(0.5f, 0.5f))
    {
        m_Sprites[&object] = Sprite{texture, rect, pivot};
    }

    // An object that was never added gives false and leaves the values untouched. A sprite with a
    // null texture still succeeds here, unlike in RenderData.
    bool GetSpriteValues(const Object& object, SpriteScriptValues& values) override
    {
        const auto found = m_Sprites.find(&object);
        if (found == m_Sprites.end())
            return false;
        values.rect = found->second.textureRect;
        values.textureRect = found->second.textureRect;
        values.pivot = found->second.pivot;
        return true;
    }

    // Nothing below is asked by the particle module.
    Object* NewSprite() override { return nullptr; }
    void Initialize(Object&, Texture2D&, const Rectf&, const Vector2f&, uint32_t, int32_t, float, int32_t, const Vector4f&, bool) override {}
    AABB GetBounds(Object&) override { return AABB(); }
    bool UpdateRenderDataUV(Object&) override { return false; }
    SharedMeshGeometry* AcquireSharedGeometry(Object&) override { return nullptr; }
    void OverrideGeometry(Object&, const Vector2f*, int32_t, const uint16_t*, int32_t) override {}
    Vector4f GetInnerUV(Object&) override { return Vector4f(); }
    Vector4f GetOuterUV(Object&) override { return Vector4f(); }
    Vector4f GetPadding(Object&) override { return Vector4f(); }
    bool IsSpriteRenderer(const Object&) override { return false; }
    RendererFields GetRendererFields(Object&) override { return RendererFields{m_Color, m_MaskInteraction}; }
    int32_t GetDrawMode(Object&) override { return 0; }
    void SetDrawMode(Object&, int32_t) override {}
    bool ShouldSupportTiling(Object&) override { return false; }
    Vector2f GetSize(Object&) override { return Vector2f(); }
    void SetSize(Object&, const Vector2f&) override {}
    float GetAdaptiveModeThreshold(Object&) override { return 0.0f; }
    void SetAdaptiveModeThreshold(Object&, float) override {}
    int32_t GetTileMode(Object&) override { return 0; }
    void SetTileMode(Object&, int32_t) override {}
    int32_t GetSpriteID(Object&) override { return 0; }
    void SetSprite(Object&, int32_t) override {}
    bool GetFlipX(Object&) override { return false; }
    void SetFlipX(Object&, bool) override {}
    bool GetFlipY(Object&) override { return false; }
    void SetFlipY(Object&, bool) override {}
    void RefreshPropertyBlock(Object&) override {}
    AABB GetSpriteBounds(Object&) override { return AABB(); }

private:
    // Static because the table holds a plain function pointer, which carries no instance.
    static bool RenderData(Object& object, SplashSpriteData& out)
    {
        const auto found = s_Current->m_Sprites.find(&object);
        if (found == s_Current->m_Sprites.end())
            return false;
        out.texture = found->second.texture;
        out.textureRect = found->second.textureRect;
        out.rect = found->second.textureRect;
        // A known object without a texture has its rectangles filled in but still reports that
        // there is nothing to draw.
        return out.texture != nullptr;
    }

    // Inline, so that the header can define it in several test sources without a clash at link
    // time.
    static inline SheetSpriteStandIns* s_Current = nullptr;
    SpriteRenderDataServices m_Services;
    std::map<const Object*, Sprite> m_Sprites;
    ColorRGBAf m_Color;
    int32_t m_MaskInteraction = 0;
};

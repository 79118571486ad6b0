#pragma once
// A test of sprite renderers: the object model with GameObjects and Transforms (GridTest), the
// renderer and sprite renderer classes set up, the batching test device installed with the
// meshes' draw services, sprites over solid textures, and a component that records every
// "OnSpriteTilingPropertyChange" its GameObject receives. Test thread.
#include <cstdint>
#include <vector>

#include "Runtime/2D/Grid/Tests/GridTestSupport.h"
#include "Runtime/2D/Sprites/SpriteRenderer.h"
#include "Runtime/GfxDevice/TestSupport/Tests/BatchingTestDevice.h"
#include "Runtime/Math/Rect.h"

class Sprite;
struct MeshDrawServices;

/// Notes the tiling records its GameObject is sent.
class SpriteTilingRecorder : public Component
{
    QUELT_DECLARE_OBJECT_CLASS(SpriteTilingRecorder, Component)
public:
    SpriteTilingRecorder(MemLabelIdentifier label, ObjectCreationMode mode) : Component(label, mode) {}

    static std::vector<SpriteTilingProperty>& Heard();
};

class SpriteRendererTest : public GridTest
{
protected:
    void SetUp() override;
    void TearDown() override;
    void RegisterHandlers(MessageHandlerTable& table) override;
    void TearDownClasses() override;

    /// A sprite over `rect` of a solid `width` x `height` texture, pivot `pivot`, 100 pixels per
    /// unit, the quad mesh, `border` in pixels.
    Sprite* MakeSprite(const Rectf& rect, const Vector2f& pivot = Vector2f(0.5f, 0.5f), int32_t width = 64,
        int32_t height = 64, const Vector4f& border = Vector4f());
    /// A renderer of `sprite` on a new active GameObject (with a tiling recorder beside it).
    SpriteRenderer& MakeRenderer(Sprite* sprite, const char* name = "sprite");

    /// Keeps the chunks and sheets the draws gave it.
    BatchingTestDevice m_Device;

private:
    const MeshDrawServices* m_PreviousServices = nullptr;
};

/*
 * Builds the sprites and renderers that the sprite renderer tests work on, and brackets each test
 * with the global state they share. SetUp saves the current mesh draw services, installs the
 * meshes' own and then lets GridTest build the object model; TearDown unwinds this and puts the
 * saved pointer back. A tiling message sent to a GameObject made by MakeRenderer reaches
 * RecordTilingProperty, which appends the record to one static list that tests read and clear
 * through Heard().
 */
#include "Runtime/2D/Sprites/Tests/SpriteRendererTestFixture.h"

#include "Runtime/2D/Sprites/Sprite.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/Services/MeshDrawServices.h"
#include "Runtime/GfxDevice/TestSupport/Tests/GpuCapabilitiesPresets.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Messages/EngineMessages.h"
#include "Runtime/Objects/Messages/MessageData.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Rendering/Meshes/MeshBuffers.h"
#include "Runtime/Rendering/Meshes/MeshDrawData.h"
#include "Runtime/Rendering/Textures/TexelAccess.h"
#include "Runtime/Rendering/Textures/Texture2D.h"
#include "Runtime/Rendering/Textures/TextureFormat.h"

QUELT_IMPLEMENT_OBJECT_CLASS(SpriteTilingRecorder, 1740213417, false)

namespace
{
void RecordTilingProperty(Object*, int32_t, MessageData* data)
{
    // The message carries a pointer; dereferencing it stores a copy, so the list does not depend
    // on how long the sender keeps its record.
    SpriteTilingRecorder::Heard().push_back(*data->GetValue<const SpriteTilingProperty*>());
}
} // namespace

std::vector<SpriteTilingProperty>& SpriteTilingRecorder::Heard()
{
    // One list serves all recorders, so records of several renderers in a test end up side by
    // side.
    static std::vector<SpriteTilingProperty> s_Heard;
    return s_Heard;
}

void SpriteRendererTest::RegisterHandlers(MessageHandlerTable& table)
{
    Renderer::InitializeClass();
    Texture::InitializeClass();
    SpriteRenderer::InitializeClass();
    table.RegisterHandler(*SpriteTilingRecorder::GetClassTypeRecord(), g_OnSpriteTilingPropertyChangeMessage,
        &RecordTilingProperty, nullptr);
}

void SpriteRendererTest::TearDownClasses()
{
    // The derived class is cleaned up before its base, the reverse of the set-up order.
    SpriteRenderer::CleanupClass();
    Renderer::CleanupClass();
}

void SpriteRendererTest::SetUp()
{
    GpuCapabilities caps;
    MakeGpuCapabilitiesPreset(GpuCapabilitiesPreset::kLlvmpipeLike, caps);
    m_Device.SetCaps(caps);
    m_PreviousServices = GetMeshDrawServices();
    SetMeshDrawServices(&GetMeshesDrawServices());
    GridTest::SetUp();
    SpriteTilingRecorder::Heard().clear();
}

void SpriteRendererTest::TearDown()
{
    // Objects and detached buffers go while the services installed by SetUp are still in place.
    GridTest::TearDown();
    FreeDetachedMeshBuffers();
    SetMeshDrawServices(m_PreviousServices);
    SpriteTilingRecorder::Heard().clear();
}

Sprite* SpriteRendererTest::MakeSprite(const Rectf& rect, const Vector2f& pivot, int32_t width, int32_t height,
    const Vector4f& border)
{
    auto* texture = static_cast<Texture2D*>(MakeObject(Texture2D::GetClassTypeRecord()));
    EXPECT_TRUE(texture->CreatePixelStorage(width, height, kTexFormatRGBA32, 0, 1, 1, 0));
    std::vector<ByteColorRGBA> colors(size_t(width) * size_t(height), ByteColorRGBA{255, 255, 255, 255});
    texture->SetPixels32(0, colors.data(), int64_t(colors.size()));
    auto* sprite = static_cast<Sprite*>(MakeObject(Sprite::GetClassTypeRecord()));
    sprite->ApplyLoadedState(4);
    sprite->Initialize(*texture, rect, pivot, 0, 0, 100.0f, -1.0f, border);
    return sprite;
}

SpriteRenderer& SpriteRendererTest::MakeRenderer(Sprite* sprite, const char* name)
{
    GameObject* node = MakeNode(name);
    // The recorder is added before SetSprite runs, so a record sent by that first assignment is
    // heard too.
    Add<SpriteTilingRecorder>(*node);
    SpriteRenderer* renderer = Add<SpriteRenderer>(*node);
    if (sprite != nullptr)
        renderer->SetSprite(sprite->GetInstanceID());
    return *renderer;
}

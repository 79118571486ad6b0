/*
 * Hands out the texture a grab pass copies the current picture into, sized after the target being
 * drawn. Named grabs are looked up by their id and shared, while an unnamed grab gives back the
 * previous texture and takes a new one. The caller learns from `reused` whether a texture from an
 * earlier grab came back.
 */
#include "Runtime/Math/Geometry/RectRounding.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/CameraStackRenderState.h"
#include "Runtime/Rendering/Shaders/GrabPassTextures.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTexture.h"
#include "Runtime/Rendering/Textures/RenderTextures/TempRenderTexturePool.h"

namespace
{
constexpr const char* kGrabTextureName = "GrabPass Temp";
constexpr int32_t kGrabFilterBilinear = 1;

RenderTexture* TakeGrabTexture(TempRenderTexturePool& pool, int32_t width, int32_t height, int32_t format)
{
    RenderTexture* texture = pool.GetTempBufferForEye(width, height, 0, format, 0, 0, 1, 0);
    if (texture != nullptr)
        texture->SetName(kGrabTextureName);
    return texture;
}
} // namespace

RenderTexture* Camera::GetGrabPassTexture(int32_t nameID, bool unnamed, bool copyNow, bool& reused)
{
    reused = false;
    TempRenderTexturePool* pool = GetTempRenderTexturePool();
    if (pool == nullptr)
        return nullptr;
    RectInt region;
    // An active render texture is grabbed at its full size; otherwise the camera's pixel rectangle
    // supplies the size and the offset of the copy.
    if (const RenderTexture* active = RenderTexture::GetActive())
    {
        region.width = active->GetWidth();
        region.height = active->GetHeight();
    }
    else
        region = RectfToRectInt(GetPixelRect());
    const int32_t format = GetCameraTargetFormat(m_HDR, false, true);

    RenderTexture* texture = nullptr;
    if (unnamed)
    {
        if (RenderTexture* previous = GetUnnamedGrabPassTexture())
        {
            // Given back before the next request, so two unnamed grabs are not held at once. The
            // contents of an unnamed grab therefore last only until the next one.
            pool->ReleaseTempBuffer(previous);
            SetUnnamedGrabPassTexture(nullptr);
        }
        texture = TakeGrabTexture(*pool, region.width, region.height, format);
        SetUnnamedGrabPassTexture(texture);
    }
    else
    {
        if (NamedGrabPassTexture* entry = FindNamedGrabPassTexture(nameID); entry != nullptr && entry->texture != nullptr)
        {
            // Returns before the copy below, even with `copyNow`, so later users of the name see
            // the first grab's picture.
            reused = true;
            return entry->texture;
        }
        texture = TakeGrabTexture(*pool, region.width, region.height, format);
        AppendNamedGrabPassTexture(nameID, texture);
    }
    if (texture == nullptr)
        return nullptr;

    RenderTexture::EnsureCreated(texture);
    // The copy keeps its source's rows as they are stored: a flipped texture holds its top row first
    // where texture coordinates start at the top, so its grab is marked so too.
    const RenderTexture* source = RenderTexture::GetActive();
    texture->SetTexelSizeFlip(source != nullptr && source->NeedsVerticalFlip());
    // GrabIntoTexture clips the region to the texture.
    if (copyNow)
        texture->GrabIntoTexture(region.x, region.y, region.width, region.height);
    texture->SetFilterMode(kGrabFilterBilinear);
    return texture;
}

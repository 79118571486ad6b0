/*
 * Owns up to three plane textures for a memory output and moves decoded frames into them or into
 * an RGBA target. StartPlanes replaces the textures and must run before ComposePlanes, which
 * copies each plane, uploads it and blits the result into the plane target. CopyRGBA needs no
 * start, as it writes straight into the texture given at construction. Textures are held by
 * instance ID and looked up at each use, so one destroyed elsewhere turns up as null instead of a
 * dangling pointer.
 */
#include "Runtime/Video/Output/VideoMediaPlaneTextures.h"

#include <algorithm>
#include <cstring>

#include "Runtime/GfxDevice/Formats/ImageView.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTexture.h"
#include "Runtime/Rendering/Textures/SharedPixelData.h"
#include "Runtime/Rendering/Textures/Texture2D.h"
#include "Runtime/Rendering/Textures/TextureFormat.h"
#include "Runtime/Video/Decoding/VideoImage.h"
#include "Runtime/Video/Output/VideoDecodePasses.h"
#include "Runtime/Video/Output/VideoMediaMemoryOutput.h"

namespace
{
// Hidden and never saved, as the engine's own run-time objects are.
constexpr uint32_t kPlaneTextureHideFlags = 61;
// The object model's apply mode for objects made at run time.
constexpr int32_t kRunTimeApplyMode = 4;
constexpr int32_t kPointFilter = 0;

// Returns the new texture's instance ID, or 0 when the size is empty or creation fails.
// PlaneTexture turns 0 back into null.
int32_t MakePlaneTexture(const char* name, int32_t width, int32_t height)
{
    if (width <= 0 || height <= 0)
        return 0;
    auto* texture = static_cast<Texture2D*>(CreateObjectOfType(Texture2D::GetClassTypeRecord()));
    if (texture == nullptr)
        return 0;
    texture->Reset();
    texture->ApplyLoadedState(kRunTimeApplyMode);
    texture->SetHideFlags(kPlaneTextureHideFlags);
    texture->SetName(name);
    if (!texture->CreatePixelStorage(width, height, kTexFormatAlpha8, 0, 1, 1, 0))
    {
        // The object already exists at this point, so it must be destroyed here: its ID is never
        // handed out and DestroyTextures could not find it.
        DestroyObjectInstance(texture);
        return 0;
    }
    texture->SetFilterMode(kPointFilter);
    return texture->GetInstanceID();
}

Texture2D* PlaneTexture(int32_t id)
{
    // The cast also gives null if the ID now belongs to an object of another type.
    return id != 0 ? dynamic_cast<Texture2D*>(FindRegisteredObject(id)) : nullptr;
}

// Copies the rows both sides hold: a plane whose size differs from the texture's (a stream that
// changed size mid-way) fills what overlaps and no more.
bool CopyIntoTexture(Texture2D& texture, const VideoImage& image, int32_t bytesPerPixel)
{
    // Pixel data is made unique before its view is taken, because the view's pointer is what gets
    // written to.
    if (image.data == nullptr || !texture.MakePixelDataUnique() || texture.GetPixelData() == nullptr)
        return false;
    ImageView view;
    if (!texture.GetPixelData()->GetImageView(0, 0, view) || view.data == nullptr)
        return false;
    // A 640 x 360 plane in a 1280 x 720 one-byte texture copies 640 bytes in each of 360 rows; the
    // rest of the texture keeps its earlier contents.
    const int32_t rows = std::min(view.height, image.height);
    const size_t rowBytes = size_t(std::min(view.width, image.width)) * size_t(bytesPerPixel);
    auto* destination = static_cast<uint8_t*>(view.data);
    // Copied row by row because the image's stride and the texture's row size may differ.
    for (int32_t y = 0; y < rows; ++y)
        std::memcpy(destination + size_t(y) * size_t(view.rowBytes), image.data + size_t(y) * size_t(image.rowStride), rowBytes);
    texture.UploadWithoutMipRebuild();
    return true;
}
} // namespace

// The two targets are borrowed: the destructor destroys only the plane textures.
VideoMediaPlaneTextures::VideoMediaPlaneTextures(RenderTexture* planeTarget, Texture2D* rgbaTarget)
    : m_PlaneTarget(planeTarget)
    , m_RGBATarget(rgbaTarget)
{
}

VideoMediaPlaneTextures::~VideoMediaPlaneTextures()
{
    DestroyTextures();
}

bool VideoMediaPlaneTextures::StartPlanes(int32_t width, int32_t height, bool alpha, bool planarChroma)
{
    // Old textures go first, since overwriting their IDs would leave them with no owner.
    DestroyTextures();
    m_PlanarChroma = planarChroma;
    // Sizes that cannot be used make no textures, but the answer still reports only whether the
    // decode material exists. ComposePlanes then returns false because the IDs are 0.
    if (width < 0 || height < 0 || (alpha && width > INT32_MAX / 2))
        return HasVideoDecodeMaterial();
    const int32_t lumaWidth = alpha ? 2 * width : width;
    m_Y = MakePlaneTexture("VideoMediaMemoryOutput_YTex", lumaWidth, height);
    if (planarChroma)
    {
        // Halves rounded up, as the output's chroma planes are.
        const int32_t chromaWidth = lumaWidth / 2 + lumaWidth % 2;
        const int32_t chromaHeight = height / 2 + height % 2;
        m_U = MakePlaneTexture("VideoMediaMemoryOutput_UTex", chromaWidth, chromaHeight);
        m_V = MakePlaneTexture("VideoMediaMemoryOutput_VTex", chromaWidth, chromaHeight);
    }
    else
    {
        m_U = MakePlaneTexture("VideoMediaMemoryOutput_UTex", width, height / 2);
    }
    // A texture that could not be made does not change this result either; it shows up later as a
    // failed ComposePlanes.
    return HasVideoDecodeMaterial();
}

Texture2D* VideoMediaPlaneTextures::GetYTexture() const
{
    return PlaneTexture(m_Y);
}
Texture2D* VideoMediaPlaneTextures::GetUTexture() const
{
    return PlaneTexture(m_U);
}
Texture2D* VideoMediaPlaneTextures::GetVTexture() const
{
    return PlaneTexture(m_V);
}

void VideoMediaPlaneTextures::DestroyTextures()
{
    // Walks pointers to the members so that each ID is reset to 0, which makes a repeated call
    // harmless.
    for (int32_t* id : {&m_Y, &m_U, &m_V})
    {
        if (Texture2D* texture = PlaneTexture(*id))
            DestroyObjectInstance(texture);
        *id = 0;
    }
}

bool VideoMediaPlaneTextures::ComposePlanes(const VideoMediaFrame& frame, int32_t pass)
{
    Texture2D* y = GetYTexture();
    Texture2D* u = GetUTexture();
    Texture2D* v = GetVTexture();
    // A missing V texture is an error only with planar chroma; with interleaved chroma v is null
    // and is passed on to the blit as such.
    if (frame.mainImage.data == nullptr || y == nullptr || frame.uImage.data == nullptr || u == nullptr
        || (m_PlanarChroma && v == nullptr))
        return false;
    if (!CopyIntoTexture(*y, frame.mainImage, 1) || !CopyIntoTexture(*u, frame.uImage, 1))
        return false;
    if (m_PlanarChroma && !CopyIntoTexture(*v, frame.vImage, 1))
        return false;
    // Checked after the copies, so the plane textures hold the new frame even when there is no
    // target to compose into.
    if (m_PlaneTarget == nullptr)
        return false;
    return BlitVideoDecodePass3(pass, y, u, v, m_PlaneTarget);
}

bool VideoMediaPlaneTextures::CopyRGBA(const VideoMediaFrame& frame)
{
    // The target must already have pixel data in system memory; nothing is created for it here.
    if (m_RGBATarget == nullptr || frame.mainImage.data == nullptr || m_RGBATarget->GetPixelData() == nullptr)
        return false;
    // Four bytes per RGBA pixel, against one for each plane above.
    return CopyIntoTexture(*m_RGBATarget, frame.mainImage, 4);
}

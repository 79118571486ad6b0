/*
 * Keeps equally sized 2D images in one pixel block and hands the whole block to the graphics
 * device in a single call. Creation asks a shared helper for a block and changes the object only
 * once that block exists. The pixel calls pass a lookup to shared read and write helpers; that
 * lookup, FindLevel, turns an element and a level into a place in the block. Storage, format and
 * level count come from the base class while the sizes sit here, so both must change together or
 * level positions come out wrong.
 */
#include "Runtime/Rendering/Textures/Kinds/Texture2DArray.h"

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/Formats/GraphicsFormatSizes.h"
#include "Runtime/GfxDevice/Formats/ImageView.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Rendering/Textures/Image.h"
#include "Runtime/Rendering/Textures/SharedPixelData.h"
#include "Runtime/Rendering/Textures/TextureFormat.h"

QUELT_IMPLEMENT_CATALOGUE_CLASS(Texture2DArray, 187)

namespace
{
void Report2DArrayError(const core::string& message, int32_t instanceID)
{
    ReportFixedPlace(message.c_str(), kLogModeError, "", 0, instanceID);
}
} // namespace

Texture2DArray::Texture2DArray(MemLabelIdentifier label, ObjectCreationMode mode)
    : StoredPixelsTexture(label, mode)
{
}

bool Texture2DArray::CanUploadPixels() const
{
    return m_Storage.CanUpload(GetGpuCapabilities().supports2DArrayTextures, m_Depth);
}

bool Texture2DArray::CreatePixelStorage(int32_t width, int32_t height, int32_t depth, int32_t format, bool mipmap)
{
    const GpuCapabilities& caps = GetGpuCapabilities();
    ArrayTextureCreation creation;
    creation.kind = "Texture2DArray";
    creation.countName = "depth";
    creation.deviceSupportsKind = caps.supports2DArrayTextures;
    creation.width = width;
    creation.height = creation.checkedHeight = height;
    creation.count = depth;
    creation.maxCount = caps.maxTextureArraySlices;
    creation.format = format;
    creation.mipmap = mipmap;
    const ArrayTextureBlock created = CreateArrayTextureBlock(creation, GetInstanceID());
    // Nothing in this object has been written yet, so a refusal leaves the former block and its
    // sizes in agreement.
    if (created.block == nullptr)
        return false;
    AdoptCreatedBlock(created, format);
    m_Width = width;
    m_Height = height;
    m_Depth = depth;
    // The size of one texel in 0 to 1 coordinates: a 4 x 2 texture stores 0.25 and 0.5.
    SetTexelSize(1.0f / float(width), 1.0f / float(height));
    return true;
}

void Texture2DArray::RebuildMips()
{
    // Slices are not halved from level to level as they are in a volume: level 1 of five 8 x 8
    // elements is still five images, each 4 x 4.
    m_Storage.RebuildLayerMips(m_Depth, m_Width, m_Height, m_Format, GetMipmapCount(),
        "Rebuilding mipmaps of compressed 2DArray textures is not supported", GetInstanceID());
}

bool Texture2DArray::CheckElementAndMip(int32_t element, int32_t mip) const
{
    return CheckArrayElementAndMip("Texture2DArray", element, GetSliceCount(), mip, GetMipmapCount(), GetInstanceID());
}

ArrayTextureLevel Texture2DArray::FindLevel(int32_t element, int32_t mip) const
{
    // Missing storage is tested before the indices, so a bad element on a texture without pixels
    // is reported as missing data.
    if (m_Storage.data == nullptr)
    {
        Report2DArrayError("Texture2DArray has no data", GetInstanceID());
        return ArrayTextureLevel();
    }
    if (!CheckElementAndMip(element, mip))
        return ArrayTextureLevel();
    const ArrayTextureLevel level = m_Storage.GetLevel(element, m_Width, m_Height, m_Format, mip);
    if (level.data == nullptr)
        Report2DArrayError("Texture2DArray has no data", GetInstanceID());
    return level;
}

void Texture2DArray::SetPixels(int32_t count, const ColorRGBAf* colors, int32_t element, int32_t mip)
{
    // The lookup goes in as a lambda, so WriteFoundLevel decides when FindLevel and its messages
    // run.
    WriteFoundLevel(count, colors, [&] { return FindLevel(element, mip); });
}

void Texture2DArray::SetPixels32(int32_t count, const ColorRGBA32* colors, int32_t element, int32_t mip)
{
    WriteFoundLevel(count, colors, [&] { return FindLevel(element, mip); });
}

bool Texture2DArray::GetPixels(int32_t count, ColorRGBAf* out, int32_t element, int32_t mip) const
{
    return ReadFoundLevel(count, out, [&] { return FindLevel(element, mip); });
}

bool Texture2DArray::GetPixels32(int32_t count, ColorRGBA32* out, int32_t element, int32_t mip) const
{
    return ReadFoundLevel(count, out, [&] { return FindLevel(element, mip); });
}

void Texture2DArray::UploadToDevice()
{
    GfxDevice* device = GetGfxDeviceOrMainDevice();
    // Without a device FinishUpload is skipped as well, and the storage stays as it was.
    if (device == nullptr)
        return;
    const int32_t graphicsFormat = ArrayTextureGraphicsFormat(m_Format, GetActiveSamplingColorSpace());
    // The layer size is the distance in bytes from one element to the next, mip chain included.
    device->UploadTexture2DArray(GetOwnTextureID(), m_Storage.data, size_t(m_Storage.layerSize), m_Width, m_Height, m_Depth,
        graphicsFormat, GetMipmapCount(), 0);
    m_Storage.FinishUpload(*this);
}

bool Texture2DArray::CopyMipToImage(ImageView& image, int32_t blitMode, bool chooseLevelBySize, int32_t imageIndex)
{
    (void)chooseLevelBySize;
    (void)imageIndex;
    // The image is taken from element 0, level 0, whatever level choice or image index the caller
    // passes.
    return BlitStoredLevel(image, m_Storage.GetLevel(0, m_Width, m_Height, m_Format, 0), m_Height, blitMode);
}

void Texture2DArray::FillAsyncUploadRequest(AsyncUploadRequest& request, int32_t argument)
{
    (void)argument;
    FillArrayUploadRequest(*this, m_Storage, m_Format, GetSliceCount(), request);
}

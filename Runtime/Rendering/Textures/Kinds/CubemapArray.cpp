/*
 * Keeps the pixels of a cubemap array as one block of layers, one layer per face, and turns a
 * face, cubemap and mip request into a layer index for the shared array-texture storage. The block
 * comes either from CreatePixelStorage, to be filled through SetPixels or SetPixels32, or from a
 * file through Transfer; both routes also settle m_FaceSize and m_CubemapCount, on which the later
 * layer arithmetic rests. Pixel reads and writes pass through FindLevel, which does the checking
 * and the error reports. UploadToDevice hands over the whole block at once and then lets the
 * storage finish.
 */
#include "Runtime/Rendering/Textures/Kinds/CubemapArray.h"

#include <algorithm>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/Formats/GraphicsFormatSizes.h"
#include "Runtime/GfxDevice/Formats/ImageView.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Rendering/Textures/GLTextureSettingsTransfer.h"
#include "Runtime/Rendering/Textures/Image.h"
#include "Runtime/Rendering/Textures/Kinds/ArrayTextureStoredForm.h"
#include "Runtime/Rendering/Textures/SharedPixelData.h"
#include "Runtime/Rendering/Textures/TextureFormat.h"
#include "Runtime/Serialization/FieldTypes/StringTransfer.h"

QUELT_IMPLEMENT_CATALOGUE_CLASS(CubemapArray, 188)

namespace
{
// Must stay equal to the 6 in GetSliceCount: offsets are computed with this constant, while layer
// counts come from that method.
constexpr int32_t kCubemapArrayFaces = 6;

void ReportCubeArrayError(const core::string& message, int32_t instanceID)
{
    ReportFixedPlace(message.c_str(), kLogModeError, "", 0, instanceID);
}
} // namespace

CubemapArray::CubemapArray(MemLabelIdentifier label, ObjectCreationMode mode)
    : StoredPixelsTexture(label, mode)
{
}

bool CubemapArray::CanUploadPixels() const
{
    return m_Storage.CanUpload(GetGpuCapabilities().supportsCubemapArrayTextures, GetSliceCount());
}

// Nothing in this object changes until the new block exists, so a failed call leaves the earlier
// pixels and sizes in place.
bool CubemapArray::CreatePixelStorage(int32_t faceSize, int32_t height, int32_t cubemapCount, int32_t format, bool mipmap)
{
    const GpuCapabilities& caps = GetGpuCapabilities();
    ArrayTextureCreation creation;
    creation.kind = "TextureCubeArray";
    creation.countName = "cubemap count";
    creation.deviceSupportsKind = caps.supportsCubemapArrayTextures;
    creation.width = creation.height = faceSize;
    creation.checkedHeight = height;
    creation.count = cubemapCount;
    // The device limit counts faces, so it is divided down to whole cubemaps: a limit of 2048
    // slices allows 341 cubemaps, which take 2046.
    creation.maxCount = caps.maxTextureArraySlices / kCubemapArrayFaces;
    creation.layersPerCount = kCubemapArrayFaces;
    creation.format = format;
    creation.mipmap = mipmap;
    const ArrayTextureBlock created = CreateArrayTextureBlock(creation, GetInstanceID());
    if (created.block == nullptr)
        return false;
    AdoptCreatedBlock(created, format);
    m_FaceSize = faceSize;
    m_CubemapCount = cubemapCount;
    SetTexelSize(1.0f / float(faceSize), 1.0f / float(faceSize));
    return true;
}

// Each face is a layer of its own here, so its mip chain is built from its own level 0 and nothing
// is blended across cube edges.
void CubemapArray::RebuildMips()
{
    m_Storage.RebuildLayerMips(GetSliceCount(), m_FaceSize, m_FaceSize, m_Format, GetMipmapCount(),
        "Rebuilding mipmaps of compressed CubemapArray textures is not supported", GetInstanceID());
}

// Stops at a bad face, so a call that also has a bad element or mip reports just the face.
bool CubemapArray::CheckFaceElementAndMip(int32_t face, int32_t element, int32_t mip) const
{
    if (face < 0 || face >= kCubemapArrayFaces)
    {
        ReportCubeArrayError(FormatString("Invalid CubemapArray face %i", face), GetInstanceID());
        return false;
    }
    return CheckArrayElementAndMip("CubemapArray", element, GetCubemapCount(), mip, GetMipmapCount(), GetInstanceID());
}

// Negative arguments count as 0, but there is no upper check, so the caller must keep both in
// range. Face 2 of cubemap 3 is layer 3 x 6 + 2 = 20; with layers of 1000 bytes it starts at byte
// 20000. The product is formed in 64 bits because large arrays can pass 4 GB.
uint64_t CubemapArray::GetFaceOffset(int32_t face, int32_t element) const
{
    return (uint64_t(std::max(element, 0)) * kCubemapArrayFaces + uint64_t(std::max(face, 0))) * m_Storage.layerSize;
}

// Returns an empty level on failure, after the error has been reported. With a valid face but no
// pixel data, the element and mip checks are skipped, so the caller hears about the lack of data
// and not about an index.
ArrayTextureLevel CubemapArray::FindLevel(int32_t face, int32_t element, int32_t mip) const
{
    // The face is judged first, before anything else about the call.
    if (face < 0 || face >= kCubemapArrayFaces || m_Storage.data != nullptr)
    {
        if (!CheckFaceElementAndMip(face, element, mip))
            return ArrayTextureLevel();
    }
    // The element may still be unchecked here when there is no data, so it is widened before
    // multiplying; six times a large int would overflow 32 bits.
    const ArrayTextureLevel level =
        m_Storage.GetLevel(int64_t(element) * kCubemapArrayFaces + face, m_FaceSize, m_FaceSize, m_Format, mip);
    if (level.data == nullptr)
        ReportCubeArrayError("CubemapArray has no data", GetInstanceID());
    return level;
}

void CubemapArray::SetPixels(int32_t count, const ColorRGBAf* colors, int32_t face, int32_t element, int32_t mip)
{
    // The lookup is handed over as a callable, so the shared helper decides when it runs, and
    // FindLevel's errors appear at that point. The other three pixel methods work the same way.
    WriteFoundLevel(count, colors, [&] { return FindLevel(face, element, mip); });
}

void CubemapArray::SetPixels32(int32_t count, const ColorRGBA32* colors, int32_t face, int32_t element, int32_t mip)
{
    WriteFoundLevel(count, colors, [&] { return FindLevel(face, element, mip); });
}

bool CubemapArray::GetPixels(int32_t count, ColorRGBAf* out, int32_t face, int32_t element, int32_t mip) const
{
    return ReadFoundLevel(count, out, [&] { return FindLevel(face, element, mip); });
}

bool CubemapArray::GetPixels32(int32_t count, ColorRGBA32* out, int32_t face, int32_t element, int32_t mip) const
{
    return ReadFoundLevel(count, out, [&] { return FindLevel(face, element, mip); });
}

void CubemapArray::UploadToDevice()
{
    GfxDevice* device = GetGfxDeviceOrMainDevice();
    if (device == nullptr)
        return;
    const int32_t graphicsFormat = ArrayTextureGraphicsFormat(m_Format, GetActiveSamplingColorSpace());
    device->UploadTextureCubeArray(GetOwnTextureID(), m_Storage.data, size_t(m_Storage.layerSize), m_FaceSize,
        m_CubemapCount, graphicsFormat, GetMipmapCount(), 0);
    // Must follow the device call, which still reads the data pointer and layer size. Without a
    // device the method has already returned, and the storage stays as it was.
    m_Storage.FinishUpload(*this);
}

bool CubemapArray::CopyMipToImage(ImageView& image, int32_t blitMode, bool chooseLevelBySize, int32_t imageIndex)
{
    (void)chooseLevelBySize;
    (void)imageIndex;
    // Whatever level or image is asked for, the source is level 0 of layer 0, the first face of
    // the first cubemap.
    return BlitStoredLevel(image, m_Storage.GetLevel(0, m_FaceSize, m_FaceSize, m_Format, 0), m_FaceSize, blitMode);
}

void CubemapArray::FillAsyncUploadRequest(AsyncUploadRequest& request, int32_t argument)
{
    (void)argument;
    // The request carries both counts: two cubemaps give a cubemapCount of 2 beside 12 slices.
    request.cubemapCount = m_CubemapCount;
    FillArrayUploadRequest(*this, m_Storage, m_Format, GetSliceCount(), request);
}

// "CubemapArray" version 1: the base part, "m_Width" (the face size), "m_CubemapCount" (int,
// meta 16), "m_Format" (int), "m_MipCount", "m_DataSize" (unsigned int, 16), "m_TextureSettings",
// "m_ColorSpace", "m_IsReadable" (bool, aligned), "image data" and "m_StreamData", checked as
// Texture2DArray's are.
template<class TransferFunction>
void CubemapArray::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(1);
    // Locals serve both directions: a write sends the object's values, while a read overwrites the
    // locals and leaves the object's mip count alone until the geometry has been judged.
    int32_t mipCount = GetMipmapCount();
    uint32_t storedDataSize = uint32_t(m_Storage.dataSize);
    transfer.Transfer(m_FaceSize, "m_Width", kArrayTextureMetaSize);
    transfer.Transfer(m_CubemapCount, "m_CubemapCount", kArrayTextureMetaSize);
    TransferArrayFields(transfer, mipCount, storedDataSize);
    if constexpr (TransferFunction::kIsReading)
    {
        // The sizes just read come from the file, so they are judged together with the format, mip
        // count and byte count, against the same cubemap limit as at creation.
        StoredArrayGeometry stored;
        stored.width = stored.height = m_FaceSize;
        stored.count = m_CubemapCount;
        stored.layersPerCount = kCubemapArrayFaces;
        stored.maxCount = GetGpuCapabilities().maxTextureArraySlices / kCubemapArrayFaces;
        stored.format = m_Format;
        stored.mipCount = mipCount;
        stored.storedDataSize = storedDataSize;
        const bool fits = ReadArrayTexturePixels(transfer, *this, m_Storage, stored, "CubemapArray");
        // Rejected pixels must not leave sizes behind, or GetSliceCount would promise faces that
        // have no data. This comes before SettleStoredGeometry so that it receives the zeros too.
        if (!fits)
            m_FaceSize = m_CubemapCount = 0;
        SettleStoredGeometry(fits, mipCount, m_FaceSize, m_FaceSize);
    }
    else
        WriteArrayTexturePixels(transfer, *this, m_Storage);
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(CubemapArray)

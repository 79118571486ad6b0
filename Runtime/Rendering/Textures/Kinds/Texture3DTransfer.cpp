// Texture3D's stored form, "Texture3D" version 2:
//   the base part, "m_Width", "m_Height", "m_Depth" (int, meta 16), "m_Format" (int),
//   "m_MipCount" (int, 16, aligned after; version 1 stored "m_MipMap", a bool), "m_DataSize"
//   (unsigned int, 16: written, not used when read), "m_TextureSettings", "m_IsReadable" (bool,
//   aligned), "image data" (TypelessData, 1) and "m_StreamData" (StreamingInfo). No colour space:
//   the texture is always linear.
// The stored geometry is checked as creation would check it, and the inline byte count must be 0
// or the size of the chain it describes, before any pixel memory is sized from it: a record that
// does not fit loads without pixel data and says what disagreed.
#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/GfxDevice/Formats/GraphicsFormatSizes.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Rendering/Textures/GLTextureSettingsTransfer.h"
#include "Runtime/Rendering/Textures/Kinds/ArrayTextureStoredForm.h"
#include "Runtime/Rendering/Textures/Kinds/Texture3D.h"
#include "Runtime/Rendering/Textures/SharedPixelData.h"
#include "Runtime/Rendering/Textures/TextureFormat.h"
#include "Runtime/Serialization/FieldTypes/StringTransfer.h"

namespace
{
// What of a stored volume disagrees with what creation accepts, or empty; `chainSize` gets the
// bytes of the chain when the block is to hold it.
core::string CheckStoredVolume(int32_t width, int32_t height, int32_t depth, int32_t format, int32_t mipCount,
    uint32_t byteCount, uint64_t& chainSize)
{
    chainSize = 0;
    if (width < 0 || height < 0 || depth < 0 || width > kTexture3DMaxSize || height > kTexture3DMaxSize ||
        depth > kTexture3DMaxSize)
        return core::string(FormatString("size %d x %d x %d", width, height, depth).c_str());
    if (!IsValidTextureFormat(format))
        return core::string(FormatString("format %d", format).c_str());
    if (mipCount < 1 || mipCount > CountMipLevels(std::max(width, 1), std::max(height, 1), std::max(depth, 1)))
        return core::string(FormatString("mip count %d", mipCount).c_str());
    const uint64_t chain = ComputeVolumeChainSize(width, height, depth, format, mipCount);
    if (chain > kArrayTextureMaxBytes)
        return core::string("size over 2GB");
    if (byteCount != 0 && byteCount != chain)
        return core::string(
            FormatString("image data length %u (expected %llu)", byteCount, (unsigned long long)chain).c_str());
    if (byteCount != 0)
        chainSize = chain;
    return core::string();
}
} // namespace

template<class TransferFunction>
void Texture3D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    int32_t mipCount = GetMipmapCount();
    uint32_t storedDataSize = uint32_t(m_Storage.dataSize);
    transfer.Transfer(m_Width, "m_Width", kArrayTextureMetaSize);
    transfer.Transfer(m_Height, "m_Height", kArrayTextureMetaSize);
    transfer.Transfer(m_Depth, "m_Depth", kArrayTextureMetaSize);
    transfer.Transfer(m_Format, "m_Format");
    bool oldMipMap = false;
    bool readOldMipMap = false;
    if constexpr (requires { transfer.IsVersionAtMost(1); })
    {
        if (transfer.IsVersionAtMost(1))
        {
            transfer.Transfer(oldMipMap, "m_MipMap");
            readOldMipMap = true;
        }
        else
            transfer.Transfer(mipCount, "m_MipCount", kArrayTextureMetaSize | kTransferMetaAlignBytes);
    }
    else
        transfer.Transfer(mipCount, "m_MipCount", kArrayTextureMetaSize | kTransferMetaAlignBytes);
    transfer.Align();
    transfer.Transfer(storedDataSize, "m_DataSize", kArrayTextureMetaSize);
    transfer.Transfer(m_TextureSettings, "m_TextureSettings");
    transfer.Transfer(m_Storage.readable, "m_IsReadable", kTransferMetaAlignBytes);
    transfer.Align();
    if constexpr (TransferFunction::kIsReading)
    {
        if (readOldMipMap)
            mipCount = oldMipMap ? CountMipLevels(m_Width, m_Height, m_Depth) : 1;
        const int32_t spare = IsValidTextureFormat(m_Format) ? BytesPerPixelOfFormat(m_Format) : 0;
        const bool fits = ReadCheckedTexturePixels(
            transfer, *this, m_Storage,
            [&](uint32_t byteCount, uint64_t& chainSize) {
                return CheckStoredVolume(m_Width, m_Height, m_Depth, m_Format, mipCount, byteCount, chainSize);
            },
            [] { return core::string(); }, "Texture3D", uint64_t(spare));
        if (!fits)
            m_Width = m_Height = m_Depth = 0;
        SettleStoredGeometry(fits, mipCount, m_Width, m_Height);
    }
    else
        WriteArrayTexturePixels(transfer, *this, m_Storage);
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(Texture3D)

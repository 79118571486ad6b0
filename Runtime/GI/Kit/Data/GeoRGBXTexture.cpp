/*
 * Owns a four-byte-per-texel image and moves it to and from a stream. The texel pointer, width and
 * height change together: either null with zero sizes, or a block of width * height * 4 bytes.
 * Resize is where such a block is made, and Load goes through it before reading the texels in.
 */
#include "Runtime/GI/Kit/Data/GeoRGBXTexture.h"

#include <cstring>

#include "Runtime/GI/Kit/Data/KitStreamIO.h"
#include "Runtime/GI/Kit/GeoMemory.h"

namespace Geo
{
namespace
{
constexpr uint32_t kRGBXTextureMagic = Enlighten::MakeKitMagic('Q', 'R', 'G', 'B');
constexpr uint32_t kRGBXTextureVersion = 1;
} // namespace

GeoRGBXTexture* GeoRGBXTexture::Create()
{
    return GeoNew<GeoRGBXTexture>("GeoRGBXTexture");
}

GeoRGBXTexture::~GeoRGBXTexture()
{
    FreeTexels();
}

void GeoRGBXTexture::FreeTexels()
{
    GeoFree(m_Texels, __FILE__, __LINE__, "GeoRGBXTexture texels");
    m_Texels = nullptr;
    m_Width = 0;
    m_Height = 0;
}

bool GeoRGBXTexture::Resize(uint32_t width, uint32_t height)
{
    // The size limit also keeps the byte count below in range: 16384 * 16384 * 4 is 1073741824,
    // which fits even a 32-bit size_t.
    if (width == 0 || height == 0 || width > Enlighten::kMaxKitTextureSize || height > Enlighten::kMaxKitTextureSize)
        return false;
    const size_t bytes = size_t(width) * height * 4;
    void* texels = GeoAlignedMalloc(bytes, 16, __FILE__, __LINE__, "GeoRGBXTexture texels");
    if (texels == nullptr)
        return false;
    std::memset(texels, 0, bytes);
    // The old texels are dropped only once the new block exists, so a failed allocation keeps the
    // current image.
    FreeTexels();
    m_Texels = static_cast<uint8_t*>(texels);
    m_Width = width;
    m_Height = height;
    return true;
}

bool GeoRGBXTexture::Load(IGeoInputStream* stream, int32_t version)
{
    // The old image goes first, so every refusal below leaves the texture empty.
    FreeTexels();
    if (stream == nullptr || (version != -1 && uint32_t(version) != kRGBXTextureVersion))
        return false;
    Enlighten::KitStreamReader reader(*stream);
    uint32_t width = 0;
    uint32_t height = 0;
    // Fits is asked before Resize, so it can refuse the sizes before memory is taken for them;
    // Resize then applies the limits on width and height.
    if (!reader.ReadHeader(kRGBXTextureMagic, kRGBXTextureVersion) || !reader.ReadU32(width) || !reader.ReadU32(height) ||
        !reader.Fits(uint64_t(width) * height, 4) || !Resize(width, height))
    {
        Enlighten::ReportKitReadFailure("GeoRGBXTexture::Load", "invalid data format");
        return false;
    }
    if (!reader.ReadBytes(m_Texels, uint64_t(width) * height * 4))
    {
        Enlighten::ReportKitReadFailure("GeoRGBXTexture::Load", "corrupt data");
        // Resize has already set the sizes, so without this a failed read would leave a partly
        // filled image behind.
        FreeTexels();
        return false;
    }
    return true;
}

bool GeoRGBXTexture::Save(IGeoStream& stream) const
{
    Enlighten::KitStreamWriter writer(stream);
    writer.WriteHeader(kRGBXTextureMagic, kRGBXTextureVersion);
    writer.WriteU32(m_Width);
    writer.WriteU32(m_Height);
    writer.WriteBytes(m_Texels, uint64_t(m_Width) * m_Height * 4);
    return writer.IsOk();
}

// The object is destroyed here, so the caller must not use its pointer afterwards.
void GeoRGBXTexture::Release()
{
    GeoDelete(this, "GeoRGBXTexture");
}
} // namespace Geo

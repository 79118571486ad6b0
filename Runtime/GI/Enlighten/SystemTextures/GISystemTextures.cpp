/*
 * Builds zero-filled 2D textures for the kinds of GI data and describes their pixels to the GI
 * kit. BuildSystemTexture takes format, colour space and filtering from a table indexed by kind,
 * except for irradiance, where the device decides. CreateQueltGPUTextureFor then records a
 * texture's pixel pointer, pitch and size in an updater and wraps that in a QueltGPUTexture, which
 * owns it. The updater holds a raw pointer, so it is good only while the Texture2D keeps the same
 * pixel block.
 */
#include "Runtime/GI/Enlighten/SystemTextures/GISystemTextures.h"

#include <cstring>

#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/GI/Kit/GeoMemory.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/Formats/ImageView.h"
#include "Runtime/Math/ColorUtilities.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Rendering/Textures/SharedPixelData.h"
#include "Runtime/Rendering/Textures/Texture2D.h"
#include "Runtime/Rendering/Textures/TextureFormat.h"

namespace
{
constexpr uint32_t kGITextureHideFlags = 61;
constexpr int32_t kFilterPoint = 0;
constexpr int32_t kWrapClamp = 1;
// The lightmap format of the RGBM-encoded outputs and the baked lightmap.
constexpr int32_t kLightmapFormatRGBM = 2;

struct SystemTextureSettings
{
    // Appended directly to the size in the texture's name, hence the leading space in the table's
    // entries.
    const char* suffix;
    int32_t format;
    int32_t colorSpace;
    int32_t lightmapFormat;
    bool pointFilter;
};

// Indexed by kind; kind 8 is the fallback of every unhandled kind.
const SystemTextureSettings kSystemTextureSettings[] = {
    {" Charting", kTexFormatRGBA32, kTexColorSpaceSRGB, 0, true},
    {" Albedo", kTexFormatRGBA32, kTexColorSpaceSRGB, 0, true},
    {" Emissive fp16", kTexFormatRGBAHalf, kTexColorSpaceLinear, 0, true},
    {nullptr, 0, kTexColorSpaceLinear, 0, false}, // irradiance: chosen from the device
    {" Directionality RGBM", kTexFormatRGBA32, kTexColorSpaceLinear, kLightmapFormatRGBM, false},
    {" Baked", kTexFormatRGBA32, kTexColorSpaceSRGB, kLightmapFormatRGBM, false},
    {" Baked Dir", kTexFormatRGBA32, kTexColorSpaceSRGB, 0, false},
    {" Input Workspace", kTexFormatRGBA32, kTexColorSpaceSRGB, 0, true},
    {"", kTexFormatRGBA32, kTexColorSpaceSRGB, 0, false},
    {" Baked Albedo", kTexFormatARGB32, kTexColorSpaceSRGB, 0, true},
    {" Baked Emissive fp16", kTexFormatRGBAHalf, kTexColorSpaceLinear, 0, true},
    {" Baked Charting", kTexFormatRGBA32, kTexColorSpaceSRGB, 0, true},
    {" Baked Texel Validity", kTexFormatRGBA32, kTexColorSpaceSRGB, 0, true},
};
// Derived from the table, so a new row widens the accepted range of kinds by itself.
constexpr int32_t kSystemTextureKindCount = int32_t(sizeof(kSystemTextureSettings) / sizeof(kSystemTextureSettings[0]));

// Returns a copy because the irradiance settings are put together on the spot. That branch comes
// first, so the null suffix in the irradiance row never gets into a texture name.
SystemTextureSettings GetSystemTextureSettings(int32_t kind)
{
    if (kind == kGITextureIrradiance)
    {
        const bool rgb9e5 = GetGIIrradianceTextureFormat() == kTexFormatRGB9E5;
        return {rgb9e5 ? " Irradiance RGB9e5" : " Irradiance RGBM", rgb9e5 ? kTexFormatRGB9E5 : kTexFormatRGBA32,
            kTexColorSpaceLinear, rgb9e5 ? 0 : kLightmapFormatRGBM, false};
    }
    // An unknown kind is reported but still gets usable settings. The table has 13 rows, 0 to 12,
    // so kind 13 or -1 ends up with the fallback row.
    if (kind < 0 || kind >= kSystemTextureKindCount || kind == kGITextureUnhandled)
    {
        ReportError("Explicitly handle all the GI texture types in BuildSystemTexture.");
        return kSystemTextureSettings[kGITextureUnhandled];
    }
    return kSystemTextureSettings[kind];
}
} // namespace

// The shared-exponent format is used where the device supports it; otherwise plain RGBA32 carries
// RGBM-encoded values.
int32_t GetGIIrradianceTextureFormat()
{
    return GetGpuCapabilities().supportsTextureFormat[kTexFormatRGB9E5] ? int32_t(kTexFormatRGB9E5)
                                                                        : int32_t(kTexFormatRGBA32);
}

int32_t GetGIKitFormatCode(int32_t textureFormat)
{
    return textureFormat == kTexFormatRGB9E5 ? kGIKitFormatRGB9E5 : kGIKitFormatRGBM;
}

// Returns a finished texture or null, never one without pixels. Kind 1 at 256 by 128 is named
// "Quelt GI (256x128) Albedo".
Texture2D* BuildSystemTexture(int32_t width, int32_t height, int32_t kind)
{
    const SystemTextureSettings settings = GetSystemTextureSettings(kind);
    Object* object = CreateObjectOfType(Texture2D::GetClassTypeRecord());
    if (object == nullptr)
        return nullptr;
    Texture2D* texture = static_cast<Texture2D*>(object);
    texture->Reset();
    texture->ApplyLoadedState(4);
    texture->SetHideFlags(kGITextureHideFlags);

    // A texture without its pixels would hand the kit a pointer to nothing as its output.
    if (!texture->CreatePixelStorage(width, height, settings.format, 0, 1, -1, 0) || !texture->MakePixelDataUnique() ||
        texture->GetPixelData() == nullptr || texture->GetPixelData()->GetBytes() == nullptr)
    {
        DestroyObjectInstance(texture);
        return nullptr;
    }

    texture->SetName(FormatString("Quelt GI (%dx%d)%s", width, height, settings.suffix).c_str());
    texture->SetLightmapFormat(settings.lightmapFormat);
    texture->SetWrapMode(kWrapClamp);
    texture->SetStoredColorSpace(settings.colorSpace);
    SharedPixelData& pixels = *texture->GetPixelData();
    // Cleared before the upload, so neither the kit nor the GPU starts out with whatever the new
    // storage contained.
    std::memset(pixels.GetBytes(), 0, size_t(pixels.GetByteSize()));
    texture->UploadWithoutMipRebuild();
    if (settings.pointFilter)
        texture->SetFilterMode(kFilterPoint);
    return texture;
}

QueltGPUTextureUpdater::QueltGPUTextureUpdater(int32_t kitFormat, int32_t rowPitch, void* pixels, int32_t width,
    int32_t height, int32_t colorSpace, int32_t outputIndex)
    : m_KitFormat(kitFormat)
    , m_RowPitch(rowPitch)
    , m_Width(width)
    , m_Height(height)
    , m_Pixels(pixels)
    , m_ColorSpace(colorSpace)
    , m_OutputIndex(outputIndex)
{
}

// The object comes from GeoNew, so it is destroyed by hand and its memory goes back through
// GeoFree; plain delete would use the wrong allocator. The pointer is dead afterwards.
void QueltGPUTextureUpdater::Release()
{
    this->~QueltGPUTextureUpdater();
    Geo::GeoFree(this, __FILE__, __LINE__, "QueltGPUTextureUpdater");
}

Enlighten::SolutionOutputTexture QueltGPUTextureUpdater::GetSolutionOutputTexture() const
{
    Enlighten::SolutionOutputTexture output;
    output.m_Pixels = m_Pixels;
    // Values that are not positive become 0, because a cast of -1 to unsigned would give
    // 4294967295.
    output.m_RowBytes = m_RowPitch > 0 ? uint32_t(m_RowPitch) : 0;
    output.m_Width = m_Width > 0 ? uint32_t(m_Width) : 0;
    output.m_Height = m_Height > 0 ? uint32_t(m_Height) : 0;
    return output;
}

// The updater belongs to this object and is released first, while the member can still be read.
void QueltGPUTexture::Release()
{
    if (m_Updater != nullptr)
        m_Updater->Release();
    m_Updater = nullptr;
    this->~QueltGPUTexture();
    Geo::GeoFree(this, __FILE__, __LINE__, "QueltGPUTexture");
}

QueltGPUTextureUpdater* CreateQueltGPUTextureUpdater(int32_t kitFormat, int32_t rowPitch, void* pixels, int32_t width,
    int32_t height, int32_t colorSpace, int32_t outputIndex)
{
    return Geo::GeoNew<QueltGPUTextureUpdater>("QueltGPUTextureUpdater", kitFormat, rowPitch, pixels, width, height,
        colorSpace, outputIndex);
}

// Takes over the updater even on failure: if the wrapper cannot be allocated, the updater is
// released here and the caller must not use it again. A null updater just gives null.
QueltGPUTexture* CreateQueltGPUTexture(QueltGPUTextureUpdater* updater)
{
    if (updater == nullptr)
        return nullptr;
    QueltGPUTexture* texture = Geo::GeoNew<QueltGPUTexture>("QueltGPUTexture", updater);
    if (texture == nullptr)
        updater->Release();
    return texture;
}

QueltGPUTexture* CreateQueltGPUTextureFor(Texture2D& texture, int32_t outputIndex)
{
    SharedPixelData* pixels = texture.GetPixelData();
    if (pixels == nullptr || pixels->GetBytes() == nullptr || !texture.MakePixelDataUnique())
        return nullptr;
    // Fetched again because MakePixelDataUnique may have put another block in place of a shared
    // one.
    pixels = texture.GetPixelData();
    const int32_t format = texture.GetTextureFormat();
    // Only the irradiance output follows the texture's format; the other outputs are described as
    // RGBM whatever the texture holds.
    const int32_t kitFormat = outputIndex == kGIOutputIrradiance ? GetGIKitFormatCode(format) : kGIKitFormatRGBM;
    // Bytes in one row of texels: a width of 256 in RGBA32, at 4 bytes each, gives 1024.
    const int32_t rowPitch = int32_t(RowByteSizeOfFormat(texture.GetWidth(), format));
    return CreateQueltGPUTexture(CreateQueltGPUTextureUpdater(kitFormat, rowPitch, pixels->GetBytes(),
        texture.GetWidth(), texture.GetHeight(), GetActiveColorSpace(), outputIndex));
}

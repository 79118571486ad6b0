/*
 * Keeps one device texture for a material output and moves it between three contents: the
 * placeholder, pixels stored with the asset, and generated pixels. ApplyLoadedState chooses
 * between the first two, and UploadSubstanceTexture later brings in generated levels. The flags in
 * m_Record tell whether the device holds a texture, and its uploadState tells which content that
 * is. m_BakedData has two uses: stored bytes waiting for their upload, and the kept level 0 that
 * GetPixels32 and CopyMipToImage read. A clone waits with a pending flag until its first generated
 * upload, then replaces its source in the owner's properties.
 */
#include "Runtime/Procedural/Texture/ProceduralTexture.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/GfxDevice/Formats/GraphicsFormatSizes.h"
#include "Runtime/GfxDevice/Formats/ImageView.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Objects/BaseLevels/StoredReference.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Procedural/Kit/KitInterface.h"
#include "Runtime/Procedural/Material/ProceduralMaterial.h"
#include "Runtime/Procedural/Texture/SubstanceFormatMaps.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Textures/Compression/Texture2DUploadRequest.h"
#include "Runtime/Rendering/Textures/Image.h"
#include "Runtime/Rendering/Textures/TextureFormat.h"

QUELT_IMPLEMENT_CATALOGUE_CLASS(ProceduralTexture, 186)

namespace
{
// Both formats take 4 bytes per pixel, so UploadSubstanceTexture can keep either by a plain copy,
// and GetPixels32 accepts no others.
constexpr int32_t kRGBA32 = 4;
constexpr int32_t kARGB32 = 5;
// The device's code for "ARGB 32 bit" in linear space: the placeholder goes straight to the
// device, past the format tables.
constexpr int32_t kPlaceholderDeviceFormat = 85;
// Opaque red, the colour of a texture the player could not make, in that format's byte order
// (alpha first): the bytes 255, 0, 0, 255 read as alpha, red, green, blue would show opaque blue.
constexpr uint8_t kPlaceholderTexel[4] = {255, 255, 0, 0};
constexpr const char* kNotAccessible = "Texture data not accessible.";

// Formats 1 and 3 share the default with any value out of range. Format 2 gives 10, the one result
// that UpdateEngineFormat may turn into 12.
int32_t EngineFormatOfOutputFormat(int32_t format)
{
    switch (format)
    {
    case 0: return 12;
    case 2: return 10;
    default: return kRGBA32;
    }
}

// The bytes of `mipLevels` levels (at least one); 0 for sizes or formats without a byte size.
uint64_t LevelsByteSize(const ProceduralTextureParameters& parameters)
{
    if (parameters.width <= 0 || parameters.height <= 0)
        return 0;
    // A count above the full chain is cut down and one below 1 is raised: 4 x 2 has 3 levels, so a
    // stored 10 becomes 3 and a stored 0 becomes 1.
    const int32_t levels = std::max(1, std::min(parameters.mipLevels,
        CountMipLevels(parameters.width, parameters.height, 1)));
    // The offset of the level after the last is the size of all levels before it: 4 x 2 in RGBA32
    // with 3 levels gives 32 + 8 + 4 = 44 bytes.
    return ComputeMipLevelOffset(parameters.width, parameters.height, parameters.textureFormat, levels);
}

bool SideIsPowerOfTwo(int32_t side)
{
    // Clearing the lowest set bit of a power of two leaves nothing: 8 & 7 is 0, while 6 & 5 is 4.
    // Zero would pass the bit test, hence the sign check before it.
    return side > 0 && (side & (side - 1)) == 0;
}
} // namespace

ProceduralTexture::ProceduralTexture(MemLabelIdentifier label, ObjectCreationMode mode)
    : Texture(label, mode)
    , m_BakedData(kMemTexture)
{
}

ProceduralTexture::~ProceduralTexture() = default;

void ProceduralTexture::ReleaseBeforeDestroy()
{
    ReleaseDeviceTexture(true);
    Texture::ReleaseBeforeDestroy();
}

// Clears just the on-device bit, so a pending rebind survives. uploadState is left for the caller
// to set.
void ProceduralTexture::DeleteDeviceTexture()
{
    if ((m_Record.flags & kProceduralTextureOnDevice) == 0)
        return;
    if (GfxDevice* device = GetGfxDeviceOrMainDevice(); device != nullptr && GetOwnTextureID() != 0)
        device->DeleteTexture(GetOwnTextureID());
    m_Record.flags &= ~uint32_t(kProceduralTextureOnDevice);
}

// Going back to state 0 is what lets the next ApplyLoadedState upload something again. When the
// device holds nothing, the state stays as it is.
void ProceduralTexture::ReleaseDeviceTexture(bool)
{
    if ((m_Record.flags & kProceduralTextureOnDevice) == 0)
        return;
    DeleteDeviceTexture();
    m_Record.uploadState = kProceduralNothingUploaded;
}

void ProceduralTexture::ApplyLoadedState(int32_t mode)
{
    m_Record.textureID = GetInstanceID();
    if ((mode & 2) == 0 && m_SubstanceMaterial != 0)
        DereferencePPtr(m_SubstanceMaterial);
    // Calling this again uploads only what is missing. Baked pixels replace nothing or a
    // placeholder (states 0 and 1) but not baked or generated content (3 and 4); the placeholder
    // goes up from state 0 alone.
    if (m_BakedParameters.width != 0 && !m_BakedData.empty())
    {
        if (m_Record.uploadState < 2)
            UploadBakedData();
    }
    else if (m_Record.uploadState == kProceduralNothingUploaded)
        UploadPlaceholder();
    UpdateEngineFormat();
}

void ProceduralTexture::UpdateEngineFormat()
{
    m_Record.engineFormat = EngineFormatOfOutputFormat(m_Record.format);
    // A normal map (usage 3 or 4) keeps its alpha: the usage seen by the previous call decides,
    // so a usage change shows from the next computation on.
    if ((m_Record.lastUsageMode == 3 || m_Record.lastUsageMode == 4) && m_Record.engineFormat == 10)
        m_Record.engineFormat = 12;
    // Stored last because the test above needs the value of the previous call: format 2 with usage
    // 3 gives 10 at first and 12 the next time.
    m_Record.lastUsageMode = m_LightmapFormat;
}

void ProceduralTexture::UploadPlaceholder()
{
    // The texture in place may have another size and format, so it is deleted and not written
    // over.
    DeleteDeviceTexture();
    GfxDevice* device = GetGfxDeviceOrMainDevice();
    if (device == nullptr || GetOwnTextureID() == 0)
        return;
    device->UploadTexture2D(GetOwnTextureID(), kTexDim2D, kPlaceholderTexel, sizeof(kPlaceholderTexel), 1, 1,
        kPlaceholderDeviceFormat, 1, 0, m_LightmapFormat);
    RegisterTextureID(GetOwnTextureID(), this);
    m_Record.flags |= kProceduralTextureOnDevice;
    m_Record.uploadState = kProceduralPlaceholderUploaded;
    m_TextureSettings.Apply(GetOwnTextureID(), kTexDim2D, false, 0, GetShadowSamplingMode(), false);
}

// The common end of the baked and generated paths. It neither deletes an old texture nor sets
// uploadState or m_TextureParameters; the callers do that around it.
void ProceduralTexture::UploadLevels(const uint8_t* data, uint64_t size, const ProceduralTextureParameters& parameters)
{
    SetTexelSize(1.0f / float(parameters.width), 1.0f / float(parameters.height));
    // Made without a device: nothing to upload to or register.
    if (GetOwnTextureID() == 0)
        return;
    Texture2DUploadRequest request;
    request.textureID = GetOwnTextureID();
    request.data = data;
    request.dataSize = size;
    request.width = parameters.width;
    request.height = parameters.height;
    request.mipCount = std::max(1, parameters.mipLevels);
    request.format = parameters.textureFormat;
    request.usageMode = m_LightmapFormat;
    request.colorSpace = GetActiveSamplingColorSpace();
    request.mipSkip = GetMasterTextureLimit();
    request.device = GetGfxDeviceOrMainDevice();
    request.Upload();
    RegisterTextureID(GetOwnTextureID(), this);
    m_Record.flags |= kProceduralTextureOnDevice;
    // The last argument is true as soon as one side is not a power of two, as with 256 x 100.
    m_TextureSettings.Apply(GetOwnTextureID(), kTexDim2D, parameters.mipLevels != 1, GetActiveSamplingColorSpace(),
        GetShadowSamplingMode(), !SideIsPowerOfTwo(parameters.width) || !SideIsPowerOfTwo(parameters.height));
}

void ProceduralTexture::UploadBakedData()
{
    // Baked data comes from files: pixels shorter than their parameters say are not uploaded
    // (the device would read past them); the placeholder stands in.
    const uint64_t needed = LevelsByteSize(m_BakedParameters);
    if (needed == 0 || m_BakedData.size() < needed)
    {
        ReportFixedPlace(kNotAccessible, kLogModeError, "", 0, GetInstanceID());
        // With the bytes gone but the parameters still set, a later UploadPixelsToDevice reads the
        // object from its file and does not try the short pixels again.
        m_BakedData.clear();
        UploadPlaceholder();
        return;
    }
    DeleteDeviceTexture();
    // Passes the computed size and not the array's, so bytes beyond the last level are not handed
    // over.
    UploadLevels(m_BakedData.data(), needed, m_BakedParameters);
    m_Record.uploadState = kProceduralBakedUploaded;
    m_TextureParameters = m_BakedParameters;
    SetMipCount(std::max(1, m_TextureParameters.mipLevels));
    // Read again from the file when needed next; the storage stays for that read.
    m_BakedData.resize_uninitialized(0);
}

// The baked parameters outlive the baked bytes, which are dropped after their upload. A width
// without bytes therefore means that the file must be read again, and a width of 0 that there is
// nothing to restore.
void ProceduralTexture::UploadPixelsToDevice()
{
    if (m_BakedParameters.width == 0)
        return;
    if (m_BakedData.empty())
    {
        ReloadFromStoredFile(false, false);
        return;
    }
    UploadBakedData();
}

void ProceduralTexture::UploadSubstanceTexture(SubstanceTexture& texture)
{
    // The full chain's count is written back into the caller's struct: 8 x 4 with a count of 0
    // comes back with 4.
    if (texture.mipCount == 0)
        texture.mipCount = uint8_t(CountMipLevels(texture.width, texture.height, 1));
    bool known = true;
    const int32_t format = KitToEngineTextureFormat(texture.pixelFormat, known);
    if (!known)
        ReportFixedPlace(FormatString("Substance output format %d is not supposed to be generated by the Substance engine",
                             int(texture.pixelFormat)).c_str(),
            kLogModeError, "", 0, GetInstanceID());
    ProceduralTextureParameters parameters {texture.width, texture.height, int32_t(texture.mipCount), format};
    // Has to run before m_Generated and m_TextureParameters are overwritten below, since it
    // compares with the previous upload. While m_Generated is false, as with a first placeholder,
    // the old texture goes; a generated one of equal shape stays and takes the new levels.
    if ((m_Record.flags & kProceduralTextureOnDevice) != 0 && (!m_Generated || !(parameters == m_TextureParameters)))
        DeleteDeviceTexture();
    const uint64_t size = LevelsByteSize(parameters);
    UploadLevels(static_cast<const uint8_t*>(texture.buffer), size, parameters);
    m_Generated = texture.width != 0;
    m_TextureParameters = parameters;
    SetMipCount(std::max(1, parameters.mipLevels));

    ProceduralMaterial* owner = ResolveOwner();
    // The caller keeps its buffer, so later reads need a copy. Only level 0 is copied: an 8 x 4
    // output with 4 levels has 172 bytes, of which 128 are kept.
    if (owner != nullptr && owner->IsReadable() && (format == kRGBA32 || format == kARGB32))
    {
        const size_t level0 = size_t(parameters.width) * size_t(parameters.height) * 4;
        m_BakedData.resize_uninitialized(level0);
        std::memcpy(m_BakedData.data(), texture.buffer, level0);
        m_BakedParameters = parameters;
    }
    // Comes after the upload, so the material goes on showing the source texture until this one
    // has generated pixels.
    if ((m_Record.flags & kProceduralTextureRebindPending) != 0)
        BindToMaterial();
    m_Record.uploadState = kProceduralGeneratedUploaded;
    // Needs m_Generated and m_TextureParameters, both set above.
    RecordGeneratedContent();
}

// Looks the ID up at each call and stores no pointer, so a material destroyed in the meantime
// gives null and not a dangling pointer.
ProceduralMaterial* ProceduralTexture::ResolveOwner() const
{
    if (m_OwnerMaterialID == 0)
        return nullptr;
    return static_cast<ProceduralMaterial*>(
        ResolveReferenceOfClass(m_OwnerMaterialID, ProceduralMaterial::GetClassTypeRecord()));
}

core::string ProceduralTexture::OwnerName() const
{
    const ProceduralMaterial* owner = ResolveOwner();
    return core::string(owner != nullptr ? owner->GetName() : GetName());
}

// The checks go from the settings to the data, and the first failure ends the call. A wrong output
// format, an unreadable owner and a size mismatch are logged; absent pixels and an unsupported
// pixel format return false silently.
bool ProceduralTexture::GetPixels32(ColorRGBA32* destination, size_t destinationCount)
{
    if (m_Record.format != 1)
    {
        ReportFixedPlace(FormatString("Substance %s should be set to RAW in order to use GetPixels32 on its texture outputs.",
                             OwnerName().c_str()).c_str(),
            kLogModeWarning, "", 0, GetInstanceID());
        return false;
    }
    // An owner ID that no longer resolves is no refusal: pixels kept earlier can still be read.
    if (m_OwnerMaterialID != 0)
    {
        ProceduralMaterial* owner = ResolveOwner();
        if (owner != nullptr && !owner->IsReadable())
        {
            ReportFixedPlace(FormatString("The isReadable property of Substance %s should be set to true in order to use "
                                          "GetPixels32 on its texture outputs.",
                                 owner->GetName()).c_str(),
                kLogModeWarning, "", 0, GetInstanceID());
            return false;
        }
    }
    if (m_BakedData.empty())
        return false;
    const int32_t format = m_BakedParameters.textureFormat;
    if (format != kRGBA32 && format != kARGB32)
        return false;
    const int32_t width = m_BakedParameters.width;
    const int32_t height = m_BakedParameters.height;
    // The kept pixels and the destination both come from outside this call: neither may be read or
    // written past its end.
    const uint64_t pixels = width > 0 && height > 0 ? uint64_t(width) * uint64_t(height) : 0;
    if (pixels == 0 || m_BakedData.size() < pixels * 4 || destination == nullptr || destinationCount < pixels)
    {
        ReportFixedPlace(kNotAccessible, kLogModeError, "", 0, GetInstanceID());
        return false;
    }
    ImageView source {format, width, height, width * 4, m_BakedData.data()};
    ImageView target {kRGBA32, width, height, width * 4, destination};
    BlitImage(target, source, 0);
    return true;
}

bool ProceduralTexture::CopyMipToImage(ImageView& image, int32_t blitMode, bool, int32_t)
{
    if (image.data == nullptr)
        return false;
    const int32_t width = m_BakedParameters.width;
    const int32_t height = m_BakedParameters.height;
    // GetPixels32 writes tightly packed RGBA32 rows, so it can fill the image itself only if the
    // image has that layout. A 4 pixel wide image with rows of 20 bytes takes the detour through
    // the temporary array.
    const bool direct = image.format == kRGBA32 && image.width == width && image.height == height
        && image.rowBytes == width * 4;
    dynamic_array<ColorRGBA32> temporary(kMemTempAlloc);
    ColorRGBA32* pixels = static_cast<ColorRGBA32*>(image.data);
    size_t count = size_t(std::max(image.width, 0)) * size_t(std::max(image.height, 0));
    if (!direct)
    {
        count = width > 0 && height > 0 ? size_t(width) * size_t(height) : 0;
        temporary.resize_uninitialized(count);
        pixels = temporary.data();
    }
    if (!GetPixels32(pixels, count))
    {
        // Logged for every refusal, so the silent ones of GetPixels32 leave a message here too.
        ReportFixedPlace(kNotAccessible, kLogModeError, "", 0, GetInstanceID());
        return false;
    }
    if (!direct)
    {
        ImageView source {kRGBA32, width, height, width * 4, temporary.data()};
        BlitImage(image, source, blitMode);
    }
    return true;
}

// Neither uploads nor compares the size with the parameters; UploadBakedData and GetPixels32 make
// that comparison when they use the bytes.
void ProceduralTexture::SetBakedData(const uint8_t* bytes, size_t size, const ProceduralTextureParameters& parameters)
{
    m_BakedData.resize_uninitialized(size);
    if (size != 0)
        std::memcpy(m_BakedData.data(), bytes, size);
    m_BakedParameters = parameters;
}

void ProceduralTexture::RecordGeneratedContent()
{
    m_Record.hasGeneratedContent = m_Generated && m_TextureParameters.width != 0;
}

void ProceduralTexture::FillOutputRecord(SubstanceOutputRecord& record, const ProceduralTexture* texture)
{
    if (texture == nullptr)
    {
        record = SubstanceOutputRecord();
        return;
    }
    // selectUID belongs to the receiving record, so it is saved across the whole-struct copy.
    const uint32_t selected = record.selectUID;
    record = texture->m_Record;
    record.selectUID = selected;
    // Computed afresh because ClearGenerated changes m_Generated without touching m_Record.
    record.hasGeneratedContent = texture->m_Generated && texture->m_TextureParameters.width != 0;
    record.lastUsageMode = texture->m_LightmapFormat;
}

void ProceduralTexture::ApplyOutputRecord(const SubstanceOutputRecord& record)
{
    const uint32_t flags = m_Record.flags;
    const int32_t uploadState = m_Record.uploadState;
    m_Record = record;
    m_Record.flags = flags;
    m_Record.uploadState = uploadState;
    // The incoming value speaks of the texture the record was filled from, so it is replaced by
    // what this texture really holds.
    RecordGeneratedContent();
}

void ProceduralTexture::SetOutputUID(SubstanceOutputRecord& record, uint32_t uid)
{
    record.substanceTextureUID = (record.substanceTextureUID & 0xFFFFFFFF00000000ull) | uid;
}

void ProceduralTexture::SetOwnerMaterial(int32_t materialID)
{
    if (m_OwnerMaterialID != 0 && ResolveOwner() != nullptr)
        return;
    m_OwnerMaterialID = materialID;
}

void ProceduralTexture::ResetAlphaSourceFromMaterial()
{
    m_Record.alphaSource = 0;
    m_Record.alphaSourceIsInverted = false;
    const uint64_t high = m_Record.substanceTextureUID & 0xFFFFFFFF00000000ull;
    // Joins the upper half of this texture's UID to the lower half of the alpha UID:
    // 0x0000000500000007 and 0x0000000200000009 give 0x0000000500000009.
    m_Record.alphaSourceUID = high | (m_Record.alphaSourceUID & 0xFFFFFFFFull);
    ProceduralMaterial* owner = ResolveOwner();
    m_Record.alphaSourceIsGrayscale = owner != nullptr && owner->GetOutputGrayscale(uint32_t(high >> 32));
}

void ProceduralTexture::BindToMaterial()
{
    ProceduralMaterial* owner = ResolveOwner();
    if (owner != nullptr)
    {
        // The saved entries name textures by instance ID; collect first, as SetTexture rewrites them.
        dynamic_array<int32_t> names(kMemTempAlloc);
        for (const auto& [nameID, texEnv] : owner->GetSavedProperties().m_TexEnvs)
        {
            const Texture* current = static_cast<const Texture*>(
                ResolveReferenceOfClass(texEnv.m_Texture, Texture::GetClassTypeRecord()));
            // Compares device texture IDs, and several properties may match, so all their names
            // are gathered.
            if (current != nullptr && current->GetOwnTextureID() == m_ReplacedTextureID)
                names.push_back(nameID);
        }
        owner->BuildProperties();
        owner->UnshareSharedData();
        for (int32_t nameID : names)
            owner->SetTexture(nameID, this);
    }
    // Cleared even when no owner was found: the rebind is tried once, not at every upload.
    m_Record.flags &= ~uint32_t(kProceduralTextureRebindPending);
}

ProceduralTexture* ProceduralTexture::CloneForMaterial(const ProceduralTexture& source, Material* material)
{
    ProceduralTexture* clone = static_cast<ProceduralTexture*>(CreateObjectOfType(GetClassTypeRecord()));
    if (clone == nullptr)
        return nullptr;
    clone->Reset();
    // Puts up the placeholder, as the new object has no baked bytes. m_SubstanceMaterial is still
    // 0 here, so no material gets loaded.
    clone->ApplyLoadedState(4);
    const int32_t materialID = InstanceIDOrZero(material);
    clone->m_SubstanceMaterial = materialID;
    clone->m_OwnerMaterialID = materialID;
    SubstanceOutputRecord record;
    FillOutputRecord(record, &source);
    // Keeps the flags and uploadState that the clone got from its own placeholder. With the
    // source's values it could claim a device texture that it does not have.
    clone->ApplyOutputRecord(record);
    // The applied record brought the source's textureID along, so the clone's own has to be put
    // back.
    clone->m_Record.textureID = clone->GetInstanceID();
    clone->m_ReplacedTextureID = source.GetOwnTextureID();
    clone->SetName(source.GetName());
    clone->m_Record.flags |= kProceduralTextureRebindPending;
    clone->SetLightmapFormat(source.m_LightmapFormat);
    clone->m_ColorSpace = source.m_ColorSpace;
    return clone;
}

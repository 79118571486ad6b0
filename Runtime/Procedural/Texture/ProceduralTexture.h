#pragma once
// One output of a procedural material (class 186, a Texture of dimension 2): the device texture
// holding the material's generated pixels, or until then the pixels baked with the asset or a
// 1 x 1 red placeholder. A readable material's texture keeps a CPU copy of its last generated
// level 0 for GetPixels32. The processing thread never touches it: it works on copies of the
// output description (SubstanceOutputRecord). Main thread, except the transfers and the
// after-read step, which run on the thread that reads the object.
#include <cstddef>
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Procedural/Material/SubstanceOutputRecord.h"
#include "Runtime/Rendering/Textures/Texture.h"

class Material;
class ProceduralMaterial;
struct ColorRGBA32;
struct SubstanceTexture;

/// A device texture's size, levels and format ("TextureParameters").
struct ProceduralTextureParameters
{
    int32_t width = 0;
    int32_t height = 0;
    int32_t mipLevels = 0;
    int32_t textureFormat = 64;

    static const char* GetTypeString() { return "TextureParameters"; }
    static constexpr size_t kTransferMinimumBytes = 16;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(width, "width");
        transfer.Transfer(height, "height");
        transfer.Transfer(mipLevels, "mipLevels");
        transfer.Transfer(textureFormat, "textureFormat");
    }
    bool operator==(const ProceduralTextureParameters&) const = default;
};

/// `flags` bits of the output description.
enum ProceduralTextureFlags : uint32_t
{
    kProceduralTextureOnDevice = 0x1,
    kProceduralTextureRebindPending = 0x2,
};

/// `uploadState` values.
enum ProceduralTextureUploadState : int32_t
{
    kProceduralNothingUploaded = 0,
    kProceduralPlaceholderUploaded = 1,
    kProceduralBakedUploaded = 3,
    kProceduralGeneratedUploaded = 4,
};

class ProceduralTexture : public Texture
{
    QUELT_DECLARE_OBJECT_CLASS(ProceduralTexture, Texture)

public:
    ProceduralTexture(MemLabelIdentifier label, ObjectCreationMode mode);
    ~ProceduralTexture() override;

    void ReleaseBeforeDestroy() override;
    /// Takes its instance ID, loads its material unless `mode` has bit 2, uploads the baked
    /// pixels or the placeholder, and settles the engine format.
    void ApplyLoadedState(int32_t mode) override;
    void ApplyLoadedStateThreaded() override { UpdateEngineFormat(); }
    bool HasClassFlag() const override { return false; }

    /// The base part, then the 15 fields of ProceduralTextureTransfer.cpp.
    QUELT_DECLARE_OBJECT_TRANSFERS

    bool HasMipMap() const override { return m_TextureParameters.mipLevels != 1; }
    int32_t GetMipmapCount() const override { return m_TextureParameters.mipLevels; }
    int32_t GetWidth() const override { return m_TextureParameters.width; }
    int32_t GetHeight() const override { return m_TextureParameters.height; }
    int32_t GetDimension() const override { return kTexDim2D; }
    void ReleaseDeviceTexture(bool force) override;
    /// Nothing without baked parameters; re-reads the object from its file when the baked pixels
    /// were given up after their upload.
    void UploadPixelsToDevice() override;
    bool CopyMipToImage(ImageView& image, int32_t blitMode, bool chooseLevelBySize, int32_t imageIndex) override;

    /// Uploads one generated output (main thread); the caller keeps the buffer.
    void UploadSubstanceTexture(SubstanceTexture& texture);
    /// The whole level 0 as `destinationCount` RGBA32 pixels; false (with the warnings of a texture
    /// not RAW or a material not readable) when the pixels are not kept.
    bool GetPixels32(ColorRGBA32* destination, size_t destinationCount);
    /// A new texture for `material` (may be null) with the source's output description, which
    /// takes the source's place in the material's properties at its first generated upload.
    static ProceduralTexture* CloneForMaterial(const ProceduralTexture& source, Material* material);

    /// The output description; `texture` null gives the default record.
    static void FillOutputRecord(SubstanceOutputRecord& record, const ProceduralTexture* texture);
    /// Every field but `flags` and `uploadState`.
    void ApplyOutputRecord(const SubstanceOutputRecord& record);
    /// Replaces the UID in the linked binary (the low half).
    static void SetOutputUID(SubstanceOutputRecord& record, uint32_t uid);

    /// Keeps a current owner that still resolves.
    void SetOwnerMaterial(int32_t materialID);
    void ClearGenerated() { m_Generated = false; }
    void ResetAlphaSourceFromMaterial();
    void UpdateEngineFormat();
    void UploadPlaceholder();
    void UploadBakedData();
    /// Points the owner's texture properties that still show the cloned texture at this one.
    void BindToMaterial();

    // Fields as the material and the bindings see them.
    int32_t GetOwnerMaterialID() const { return m_OwnerMaterialID; }
    int32_t GetSubstanceMaterialID() const { return m_SubstanceMaterial; }
    void SetSubstanceMaterialID(int32_t id) { m_SubstanceMaterial = id; }
    int32_t GetOutputType() const { return m_Record.type; }
    void SetOutputType(int32_t type) { m_Record.type = type; }
    int32_t GetOutputFormat() const { return m_Record.format; }
    void SetOutputFormat(int32_t format) { m_Record.format = format; }
    bool HasAlpha() const { return m_Record.format <= 1; }
    bool HasBeenGenerated() const { return m_Record.uploadState == kProceduralGeneratedUploaded; }
    int32_t GetUploadState() const { return m_Record.uploadState; }
    uint32_t GetFlags() const { return m_Record.flags; }
    int32_t GetEngineFormat() const { return m_Record.engineFormat; }
    void SetEngineFormat(int32_t format) { m_Record.engineFormat = format; }
    uint64_t GetSubstanceTextureUID() const { return m_Record.substanceTextureUID; }
    void SetSubstanceTextureUID(uint64_t uid) { m_Record.substanceTextureUID = uid; }
    const SubstanceOutputRecord& GetRecord() const { return m_Record; }
    bool IsGenerated() const { return m_Generated; }
    TextureID GetReplacedTextureID() const { return m_ReplacedTextureID; }
    const ProceduralTextureParameters& GetTextureParameters() const { return m_TextureParameters; }
    const ProceduralTextureParameters& GetBakedParameters() const { return m_BakedParameters; }
    void SetBakedData(const uint8_t* bytes, size_t size, const ProceduralTextureParameters& parameters);
    const dynamic_array<uint8_t>& GetBakedData() const { return m_BakedData; }

private:
    ProceduralMaterial* ResolveOwner() const;
    /// The owner's name for the messages, this texture's own without an owner.
    core::string OwnerName() const;
    void DeleteDeviceTexture();
    void UploadLevels(const uint8_t* data, uint64_t size, const ProceduralTextureParameters& parameters);
    void RecordGeneratedContent();

    int32_t m_SubstanceMaterial = 0;
    int32_t m_OwnerMaterialID = 0;
    ProceduralTextureParameters m_TextureParameters;
    dynamic_array<uint8_t> m_BakedData;
    ProceduralTextureParameters m_BakedParameters;
    TextureID m_ReplacedTextureID = 0;
    SubstanceOutputRecord m_Record;
    bool m_Generated = false;
};

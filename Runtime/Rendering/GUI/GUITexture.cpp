#include "Runtime/Rendering/GUI/GUITexture.h"

#include <algorithm>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/GfxDevice/Batching/InstancingProps.h"
#include "Runtime/GfxDevice/ShaderState/ShaderParameterSheet.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/BaseLevels/StoredReference.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/TypeRecord.h"
#include "Runtime/Rendering/Core/DrawTexture.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Shaders/Shader.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"
#include "Runtime/Rendering/Textures/Texture.h"
#include "Runtime/Rendering/Textures/TextureSheetProperties.h"
#include "Runtime/Serialization/MathTypes/ColorTransfer.h"
#include "Runtime/Serialization/MathTypes/RectTransfer.h"

QUELT_IMPLEMENT_CATALOGUE_CLASS(GUITexture, 131)

namespace
{
struct GUITextureTextureReferenceNames
{
    static constexpr const char* kTypeString = "PPtr<Texture>";
};

bool GUITextureSideIsPowerOfTwo(int32_t side)
{
    return side > 0 && (side & (side - 1)) == 0;
}

// The region of the padded pixel data that the texture's own size covers, at the mip level drawn.
float GUITexturePaddedScale(int32_t side, int32_t dataSide, int32_t mipSkip)
{
    // The skip is the master texture limit a script sets: a negative one skips nothing, and no
    // shift reaches 32 bits (past 30 every side is below a texel anyway).
    const int32_t shift = std::clamp(mipSkip, 0, 31);
    const int32_t divisor = dataSide >> shift;
    if (divisor < 1)
        return 1.0f;
    return float(side >> shift) / float(divisor);
}
} // namespace

GUITexture::GUITexture(MemLabelIdentifier label, ObjectCreationMode mode)
    : GUIElement(label, mode)
    , m_TextureMipSkip(Texture::GetMasterTextureLimit())
{
}

GUITexture::~GUITexture()
{
    ReleaseSharedParameterSheet(m_PropertySheet);
    m_PropertySheet = nullptr;
}

void GUITexture::Reset()
{
    Super::Reset();
    m_Color = ColorRGBAf(0.5f, 0.5f, 0.5f, 0.5f);
    m_PixelInset = Rectf(0.0f, 0.0f, 0.0f, 0.0f);
    m_LeftBorder = m_RightBorder = m_TopBorder = m_BottomBorder = 0;
}

void GUITexture::ApplyLoadedState(int32_t mode)
{
    Super::ApplyLoadedState(mode);
    // Stored data may name an object that is no texture: it is never drawn as one, and the
    // reference is kept as stored so that nothing is lost when the object is written again.
    if (m_Texture != 0 && GetTexture() == nullptr)
    {
        if (const Object* other = ResolveReferenceOfClass(m_Texture, Object::GetClassTypeRecord()))
        {
            ReportLogEntry(FormatString("GUITexture: the texture reference names a %s, not a texture; nothing is drawn.",
                               other->GetTypeRecord()->className).c_str(),
                0, __FILE__, __LINE__, kLogModeError, GetInstanceID());
        }
    }
    RefreshPropertySheet();
}

Texture* GUITexture::GetTexture() const
{
    return static_cast<Texture*>(ResolveReferenceOfClass(m_Texture, Texture::GetClassTypeRecord()));
}

void GUITexture::SetTexture(Texture* texture)
{
    m_Texture = texture != nullptr ? texture->GetInstanceID() : 0;
    m_TextureWidth = texture != nullptr ? texture->GetWidth() : 0;
    m_TextureHeight = texture != nullptr ? texture->GetHeight() : 0;
    m_TextureMipSkip = texture != nullptr && !texture->HasMipMap() ? 0 : Texture::GetMasterTextureLimit();
    RefreshPropertySheet();
}

void GUITexture::SetBorders(int32_t left, int32_t right, int32_t top, int32_t bottom)
{
    m_LeftBorder = left;
    m_RightBorder = right;
    m_TopBorder = top;
    m_BottomBorder = bottom;
}

void GUITexture::RefreshPropertySheet()
{
    Texture* texture = GetTexture();
    if (texture == nullptr)
        return;
    const Material* material = GetGUITextureMaterial();
    const Shader* shader = material != nullptr ? material->GetShader() : nullptr;
    if (shader == nullptr)
        return;
    ShaderParameterSheet* sheet = shader->CloneDefaultProperties(GetMemoryLabel());
    if (sheet == nullptr)
        return;
    ReleaseSharedParameterSheet(m_PropertySheet);
    m_PropertySheet = sheet;

    m_TextureWidth = texture->GetWidth();
    m_TextureHeight = texture->GetHeight();
    m_TextureMipSkip = texture->HasMipMap() ? Texture::GetMasterTextureLimit() : 0;

    static const TexturePropertyNames s_MainTexNames(PropertyNameToId("_MainTex"), PropertyNameToId("_MainTex_ST"),
        PropertyNameToId("_MainTex_TexelSize"), PropertyNameToId("_MainTex_HDR"));
    Vector2f scale(1.0f, 1.0f);
    const bool padded = texture->GetDimension() == kTexDim2D && !texture->CanUseNonPowerOfTwoSize()
        && (!GUITextureSideIsPowerOfTwo(m_TextureWidth) || !GUITextureSideIsPowerOfTwo(m_TextureHeight));
    if (padded && sheet->HasProperty(s_MainTexNames.name))
    {
        scale = Vector2f(GUITexturePaddedScale(m_TextureWidth, texture->GetPixelDataWidth(), m_TextureMipSkip),
            GUITexturePaddedScale(m_TextureHeight, texture->GetPixelDataHeight(), m_TextureMipSkip));
    }
    SetTextureWithScaleOffset(*sheet, s_MainTexNames, texture, scale, Vector2f(0.0f, 0.0f), false);
}

template<class TransferFunction>
void GUITexture::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    StoredReference<GUITextureTextureReferenceNames> texture;
    texture.m_InstanceID = m_Texture;
    transfer.Transfer(texture, "m_Texture");
    m_Texture = texture.m_InstanceID;
    transfer.Transfer(m_Color, "m_Color");
    transfer.Transfer(m_PixelInset, "m_PixelInset");
    transfer.Transfer(m_LeftBorder, "m_LeftBorder");
    transfer.Transfer(m_RightBorder, "m_RightBorder");
    transfer.Transfer(m_TopBorder, "m_TopBorder");
    transfer.Transfer(m_BottomBorder, "m_BottomBorder");
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(GUITexture)

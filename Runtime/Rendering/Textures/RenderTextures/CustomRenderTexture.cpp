/*
 * Holds the life cycle, double buffering, update requests and setters of a texture that a material
 * draws into. Setters rarely act at once: they store the value and then notify the update manager,
 * mark the zones dirty or zero the material hash, and the manager does the work later. Updates
 * draw into GetRenderTarget, and SwapBuffers then copies the result into this texture.
 * UpdateDoubleBuffer has to run after a change of descriptor or of the double-buffer setting, as
 * nothing else here brings the second texture into line.
 */
#include "Runtime/Rendering/Textures/RenderTextures/CustomRenderTexture.h"

#include <cmath>
#include <cstring>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Objects/BaseLevels/StoredReference.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Rendering/CustomRenderTextures/CustomRenderTextureDependencies.h"
#include "Runtime/Rendering/CustomRenderTextures/CustomRenderTextureManager.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Textures/TextureCopy.h"

QUELT_IMPLEMENT_CATALOGUE_CLASS(CustomRenderTexture, 86)

namespace
{
// The second texture is neither shown nor saved.
constexpr uint32_t kCustomTextureSecondHideFlags = 61;
// The mode objects made at run time are applied with.
constexpr int32_t kCustomTextureRunTimeApplyMode = 4;
// A custom render texture never has a depth buffer.
constexpr int32_t kCustomTextureDepthFormat = 0;
constexpr int32_t kCustomTextureInitFromMaterial = 1;
} // namespace

// Both zone space fields start equal, so CheckConsistency converts nothing until a loaded value
// makes them differ.
CustomRenderTexture::CustomRenderTexture(MemLabelIdentifier label, ObjectCreationMode mode)
    : RenderTexture(label, mode)
    , m_InitColor(1.0f, 1.0f, 1.0f, 1.0f)
    , m_InitializationMode(2)
    , m_InitSource(0)
    , m_UpdateMode(0)
    , m_UpdatePeriod(0.0f)
    , m_UpdateZoneSpace(0)
    , m_CurrentUpdateZoneSpace(0)
    , m_CubemapFaceMask(-1)
    , m_DoubleBuffered(false)
    , m_WrapUpdateZones(false)
    , m_UpdateZoneCenters(kMemDynamicArray)
    , m_UpdateZoneSizesAndRotations(kMemDynamicArray)
    , m_UpdateZonePrimitiveIDs(kMemDynamicArray)
    , m_UpdateZoneRuns(kMemDynamicArray)
    , m_UpdateZones(label)
    , m_Dependencies(kMemDynamicArray)
    , m_Dependents(kMemDynamicArray)
{
}

// The second texture is a raw pointer that is not freed here; ReleaseBeforeDestroy must have run
// first.
CustomRenderTexture::~CustomRenderTexture() = default;

void CustomRenderTexture::ReleaseBeforeDestroy()
{
    // Leaving the manager comes before the base class release, so the links are gone while this
    // texture is still whole.
    if (CustomRenderTextureManager* manager = GetCustomRenderTextureManager())
        manager->Unregister(*this);
    else
    {
        // Without a manager the links are still two-way: the textures on either side forget this one.
        ClearCustomRenderTextureDependencies(*this);
        ClearCustomRenderTextureDependents(*this);
    }
    RenderTexture::ReleaseBeforeDestroy();
    // The object registry's lock is held while an object is destroyed.
    if (m_SecondTexture != nullptr)
    {
        if (m_SecondTexture->IsCreated())
            RenderTexture::Release(m_SecondTexture);
        // DropDoubleBuffer is not used here because it destroys through DestroyObjectInstance
        // rather than the unlocked call.
        DeleteObjectUnlocked(m_SecondTexture);
        m_SecondTexture = nullptr;
    }
}

void CustomRenderTexture::ApplyLoadedState(int32_t mode)
{
    // Set before the base class applies the state, so that it already works with the depthless
    // descriptor. A texture that is already created keeps its format.
    if (!IsCreated())
        SetDepthFormat(kCustomTextureDepthFormat);
    RenderTexture::ApplyLoadedState(mode);
    // The lookup keeps an ID that is already mapped from being registered a second time.
    if (Texture::LookupByTextureID(GetTextureID()) == nullptr)
        Texture::RegisterTextureID(GetTextureID(), this);
    if (CustomRenderTextureManager* manager = GetCustomRenderTextureManager())
        manager->Register(*this);
}

void CustomRenderTexture::CheckConsistency()
{
    RenderTexture::CheckConsistency();
    NotifySettingsChanged();
    // Passing the loaded value through its own setter turns a negative or NaN period into 0.
    SetUpdatePeriod(m_UpdatePeriod);
    m_UpdateZonesChanged = true;
    // The current space says what the stored zones are expressed in, the other field what they
    // should be in. Conversion always goes from the other space, so running it twice would shift
    // the zones again; recording the new space prevents that.
    if (m_UpdateZoneSpace != m_CurrentUpdateZoneSpace)
    {
        ConvertUpdateZonesToCurrentSpace();
        m_CurrentUpdateZoneSpace = m_UpdateZoneSpace;
    }
}

void CustomRenderTexture::NotifySettingsChanged()
{
    if (CustomRenderTextureManager* manager = GetCustomRenderTextureManager())
        manager->OnTextureSettingsChanged(*this);
}

// Double buffering

void CustomRenderTexture::CreateDoubleBuffer()
{
    if (m_SecondTexture != nullptr)
        DropDoubleBuffer();
    Object* object = RenderTexture::CreateInstance(kMemBaseObject, kCreateObjectDefault);
    // The member stays null here, so GetRenderTarget falls back to this texture and the next
    // UpdateDoubleBuffer tries again.
    if (object == nullptr)
        return;
    AssignNewInstanceID(object);
    object->Reset();
    object->ApplyLoadedState(kCustomTextureRunTimeApplyMode);
    object->SetHideFlags(kCustomTextureSecondHideFlags);
    object->SetName(FormatString("%s_2", GetName()).c_str());

    RenderTexture* second = static_cast<RenderTexture*>(object);
    const RenderTextureDescriptor& desc = GetDescriptor();
    // The descriptor is filled in completely before EnsureCreated, which makes the texture from
    // it.
    second->SetColorFormat(desc.colorFormat);
    second->SetWidth(desc.width);
    second->SetHeight(desc.height);
    second->SetVolumeDepth(desc.volumeDepth);
    second->SetSRGBReadWrite((desc.flags & kRTFlagSRGB) != 0);
    second->SetMipMap((desc.flags & kRTFlagUseMipMap) != 0);
    second->SetAutoGenerateMips((desc.flags & kRTFlagAutoGenerateMips) != 0);
    second->SetDepthFormat(desc.depthFormat);
    second->SetDimension(desc.dimension);
    m_SecondTexture = second;
    RenderTexture::EnsureCreated(second);
}

// Needs a second texture to exist; callers test for null first.
void CustomRenderTexture::DropDoubleBuffer()
{
    // A dropped buffer is destroyed too: one kept alive per descriptor change would pile up.
    RenderTexture* second = m_SecondTexture;
    m_SecondTexture = nullptr;
    if (second->IsCreated())
        RenderTexture::Release(second);
    DestroyObjectInstance(second);
}

// Compares the same fields that CreateDoubleBuffer copies, and the two must stay in step. A field
// compared but not copied would rebuild the texture on every call, and one copied but not compared
// would go stale. Requires a second texture.
bool CustomRenderTexture::DoubleBufferMatches() const
{
    constexpr uint32_t kCompared = kRTFlagSRGB | kRTFlagUseMipMap | kRTFlagAutoGenerateMips;
    const RenderTextureDescriptor& own = GetDescriptor();
    const RenderTextureDescriptor& other = m_SecondTexture->GetDescriptor();
    return own.width == other.width && own.height == other.height && own.volumeDepth == other.volumeDepth
        && own.colorFormat == other.colorFormat && own.dimension == other.dimension
        && (own.flags & kCompared) == (other.flags & kCompared) && own.depthFormat == other.depthFormat;
}

void CustomRenderTexture::UpdateDoubleBuffer()
{
    if (!m_DoubleBuffered)
    {
        if (m_SecondTexture != nullptr)
            DropDoubleBuffer();
        return;
    }
    // Cheap to call repeatedly: a match changes nothing. If the width went from 512 to 1024, the
    // comparison fails and CreateDoubleBuffer drops the 512 one before making its successor.
    if (m_SecondTexture != nullptr && DoubleBufferMatches())
        return;
    CreateDoubleBuffer();
}

RenderTexture* CustomRenderTexture::GetRenderTarget()
{
    return m_DoubleBuffered && m_SecondTexture != nullptr ? m_SecondTexture : this;
}

// This copies rather than exchanging pointers, so whoever holds this texture keeps a valid
// reference and sees the new picture.
void CustomRenderTexture::SwapBuffers()
{
    if (m_DoubleBuffered && m_SecondTexture != nullptr)
        CopyTexture(m_SecondTexture, this);
}

bool CustomRenderTexture::UsesInitializationMaterial() const
{
    // The source is tested first, so a material is resolved, and possibly loaded, only when it
    // would be used.
    return m_InitSource == kCustomTextureInitFromMaterial && ResolveInitializationMaterial() != nullptr;
}

Material* CustomRenderTexture::ResolveMaterial() const
{
    // The cast relies on the class check in the resolve call, which gives null for an object of
    // another class.
    return static_cast<Material*>(ResolveReferenceOfClass(m_MaterialID, Material::GetClassTypeRecord()));
}

Material* CustomRenderTexture::ResolveInitializationMaterial() const
{
    return static_cast<Material*>(ResolveReferenceOfClass(m_InitMaterialID, Material::GetClassTypeRecord()));
}

Texture* CustomRenderTexture::ResolveInitializationTexture() const
{
    return static_cast<Texture*>(ResolveReferenceOfClass(m_InitTextureID, Texture::GetClassTypeRecord()));
}

// Requests and zones

void CustomRenderTexture::Update(int32_t count)
{
    if (count > 0)
        m_RequestedUpdateCount = count > INT32_MAX - m_RequestedUpdateCount ? INT32_MAX : m_RequestedUpdateCount + count;
}

void CustomRenderTexture::Initialize()
{
    // A flag, not a count: several calls before the manager takes the requests give one
    // initialisation.
    m_InitializationRequested = true;
}

void CustomRenderTexture::SetUpdateZones(const CustomRenderTextureUpdateZoneRecord* zones, int32_t count)
{
    m_UpdateZonesChanged = true;
    // A null pointer or a count of 0 or less empties the list, which also keeps memcpy from seeing
    // a null source.
    const size_t size = zones != nullptr && count > 0 ? static_cast<size_t>(count) : 0;
    if (m_UpdateZones.capacity() < size)
        m_UpdateZones.reserve(size);
    // The new elements can stay uninitialised because the copy below overwrites every one. The
    // source must not point into this array, as reserve may have moved its storage.
    m_UpdateZones.resize_uninitialized(size);
    if (size != 0)
        std::memcpy(m_UpdateZones.data(), zones, size * sizeof(CustomRenderTextureUpdateZoneRecord));
}

void CustomRenderTexture::ClearUpdateZones()
{
    // The temporary takes over the old block and frees it at the end of the statement.
    dynamic_array<CustomRenderTextureUpdateZoneRecord>(GetMemoryLabel()).swap(m_UpdateZones);
    m_UpdateZonesChanged = true;
}

// Settings

void CustomRenderTexture::SetMaterial(int32_t materialID)
{
    if (materialID == m_MaterialID)
        return;
    m_MaterialID = materialID;
    // Set before the notification, so a manager that reacts at once already sees the new ID and
    // the flag.
    m_MaterialChanged = true;
    NotifySettingsChanged();
}

void CustomRenderTexture::SetInitializationMaterial(int32_t materialID)
{
    if (materialID == m_InitMaterialID)
        return;
    m_InitMaterialID = materialID;
    // Only a material in memory counts: setting a reference does not load it.
    Object* loaded = materialID != 0 ? FindRegisteredObject(materialID) : nullptr;
    // If the material is not in memory, the texture and colour stay as they were and only the
    // reference changes.
    if (loaded != nullptr && loaded->IsDerivedFrom(*Material::GetClassTypeRecord()))
    {
        if (m_InitTextureID != 0)
        {
            m_InitTextureID = 0;
            // The texture just dropped may have been a link, so the links are rebuilt. With no
            // texture set before, nothing is lost and the hash stays.
            m_MaterialHash = 0;
        }
        m_InitColor = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    }
    NotifySettingsChanged();
}

void CustomRenderTexture::SetInitializationTexture(int32_t textureID)
{
    if (textureID == m_InitTextureID)
        return;
    m_InitTextureID = textureID;
    m_MaterialHash = 0;
}

void CustomRenderTexture::SetInitializationSource(int32_t source)
{
    if (source == m_InitSource)
        return;
    m_InitSource = source;
    // The source decides which initialisation input counts, so the links may change with it.
    m_MaterialHash = 0;
}

void CustomRenderTexture::SetInitializationColor(const ColorRGBAf& color)
{
    // Exact comparison: a NaN component never equals itself, so such a colour is stored and
    // notified on every call.
    if (color.r == m_InitColor.r && color.g == m_InitColor.g && color.b == m_InitColor.b && color.a == m_InitColor.a)
        return;
    m_InitColor = color;
    NotifySettingsChanged();
}

void CustomRenderTexture::SetUpdateMode(int32_t mode)
{
    if (mode == m_UpdateMode)
        return;
    m_UpdateMode = mode;
    NotifySettingsChanged();
}

void CustomRenderTexture::SetInitializationMode(int32_t mode)
{
    if (mode == m_InitializationMode)
        return;
    m_InitializationMode = mode;
    NotifySettingsChanged();
}

void CustomRenderTexture::SetUpdateZoneSpace(int32_t space)
{
    if (space == m_UpdateZoneSpace)
        return;
    m_UpdateZoneSpace = space;
    // Both fields move together, so a later CheckConsistency finds them equal and does not convert
    // the zones a second time.
    m_CurrentUpdateZoneSpace = space;
    ConvertUpdateZonesToCurrentSpace();
    m_UpdateZonesChanged = true;
}

void CustomRenderTexture::SetCubemapFaceMask(int32_t mask)
{
    if (mask == m_CubemapFaceMask)
        return;
    m_CubemapFaceMask = mask;
    NotifySettingsChanged();
}

void CustomRenderTexture::SetDoubleBuffered(bool doubleBuffered)
{
    // Turning this off makes GetRenderTarget return this texture immediately, though the second
    // one lives on until UpdateDoubleBuffer.
    m_DoubleBuffered = doubleBuffered;
}

void CustomRenderTexture::SetWrapUpdateZones(bool wrap)
{
    if (wrap == m_WrapUpdateZones)
        return;
    m_WrapUpdateZones = wrap;
    // Wrapped copies exist only in the derived lists, so rebuilding those is enough and the stored
    // zones stay untouched.
    m_UpdateZonesChanged = true;
}

void CustomRenderTexture::SetUpdatePeriod(float seconds)
{
    // A NaN from a file or a script would never compare as due.
    m_UpdatePeriod = seconds > 0.0f ? seconds : 0.0f;
}

void CustomRenderTexture::SetShaderPass(int32_t pass)
{
    if (pass == m_ShaderPass)
        return;
    const Material* material = ResolveMaterial();
    // The unsigned cast catches negative passes in the same test: -1 becomes 4294967295. With 3
    // passes, 2 is kept while 3 and -1 become 0. Without a material that resolves, the pass is
    // stored unchecked.
    if (material != nullptr && static_cast<uint32_t>(pass) >= static_cast<uint32_t>(material->GetPassCount()))
    {
        ReportLogEntry(FormatString("Trying to set a non existing pass %d on material %s for Custom Render Texture %s. "
                                    "Setting pass to 0 instead.",
                           pass, material->GetName(), GetName())
                           .c_str(),
            0, __FILE__, __LINE__, kLogModeWarning, GetInstanceID());
        pass = 0;
    }
    m_ShaderPass = pass;
}

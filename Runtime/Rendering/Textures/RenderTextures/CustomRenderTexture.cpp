#include "Runtime/Rendering/Textures/RenderTextures/CustomRenderTexture.h"

#include <cstring>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Serialization/Remap/PPtrRemapTransfer.h"

QUELT_IMPLEMENT_CATALOGUE_CLASS(CustomRenderTexture, 86)

namespace
{
// The second texture is neither shown nor saved.
constexpr uint32_t kCustomTextureSecondHideFlags = 61;
// The mode objects made at run time are applied with.
constexpr int32_t kCustomTextureRunTimeApplyMode = 4;
} // namespace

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
{
}

CustomRenderTexture::~CustomRenderTexture() = default;

void CustomRenderTexture::ReleaseBeforeDestroy()
{
    // The object registry's lock is held while an object is destroyed.
    if (m_SecondTexture != nullptr)
    {
        DeleteObjectUnlocked(m_SecondTexture);
        m_SecondTexture = nullptr;
    }
    RenderTexture::ReleaseBeforeDestroy();
}

template<class TransferFunction>
void CustomRenderTexture::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if constexpr (TransferFunction::kKind == TransferKind::ReferenceRemap)
    {
        transfer.TransferObjectReference(m_MaterialID);
        transfer.TransferObjectReference(m_InitMaterialID);
        transfer.TransferObjectReference(m_InitTextureID);
    }
}
QUELT_IMPLEMENT_OBJECT_TRANSFERS(CustomRenderTexture)

void CustomRenderTexture::CreateDoubleBuffer()
{
    if (m_SecondTexture != nullptr)
    {
        DestroyObjectInstance(m_SecondTexture);
        m_SecondTexture = nullptr;
    }
    Object* object = RenderTexture::CreateInstance(kMemBaseObject, kCreateObjectDefault);
    if (object == nullptr)
        return;
    AssignNewInstanceID(object);
    object->Reset();
    object->ApplyLoadedState(kCustomTextureRunTimeApplyMode);
    object->SetHideFlags(kCustomTextureSecondHideFlags);
    object->SetName(FormatString("%s_2", GetName()).c_str());

    RenderTexture* second = static_cast<RenderTexture*>(object);
    const RenderTextureDescriptor& desc = GetDescriptor();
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

bool CustomRenderTexture::PassesMatch(int32_t a, int32_t b) const
{
    if (a == b)
        return true;
    // -1 stands for the texture's own pass.
    const bool aIsOwn = a == -1 || a == m_ShaderPass;
    const bool bIsOwn = b == -1 || b == m_ShaderPass;
    return aIsOwn && bIsOwn;
}

void CustomRenderTexture::AddUpdateZone(const Vector4f& center, const Vector4f& sizeAndRotation,
    int32_t primitiveID, int32_t pass, bool needsSwap)
{
    m_UpdateZoneCenters.push_back(center);
    m_UpdateZoneSizesAndRotations.push_back(sizeAndRotation);
    m_UpdateZonePrimitiveIDs.push_back(static_cast<float>(primitiveID));

    if (!m_UpdateZoneRuns.empty())
    {
        CustomRenderTextureZoneRun& last = m_UpdateZoneRuns.back();
        if (last.zoneCount != kMaxZonesPerRun && !needsSwap && PassesMatch(last.pass, pass))
        {
            ++last.zoneCount;
            return;
        }
    }
    m_UpdateZoneRuns.push_back(CustomRenderTextureZoneRun{pass, 1, static_cast<uint8_t>(needsSwap ? 1 : 0)});
}

void CustomRenderTexture::ClearUpdateZoneLists()
{
    dynamic_array<Vector4f>(kMemDynamicArray).swap(m_UpdateZoneCenters);
    dynamic_array<Vector4f>(kMemDynamicArray).swap(m_UpdateZoneSizesAndRotations);
    dynamic_array<float>(kMemDynamicArray).swap(m_UpdateZonePrimitiveIDs);
}

void CustomRenderTexture::Update(int32_t count)
{
    if (count > 0)
        m_RequestedUpdateCount = count > INT32_MAX - m_RequestedUpdateCount ? INT32_MAX : m_RequestedUpdateCount + count;
}

void CustomRenderTexture::Initialize()
{
    m_InitializationRequested = true;
}

void CustomRenderTexture::SetUpdateZones(const CustomRenderTextureUpdateZoneRecord* zones, int32_t count)
{
    m_UpdateZonesChanged = true;
    const size_t size = zones != nullptr && count > 0 ? static_cast<size_t>(count) : 0;
    if (m_UpdateZones.capacity() < size)
        m_UpdateZones.reserve(size);
    m_UpdateZones.resize_uninitialized(size);
    if (size != 0)
        std::memcpy(m_UpdateZones.data(), zones, size * sizeof(CustomRenderTextureUpdateZoneRecord));
}

void CustomRenderTexture::ClearUpdateZones()
{
    dynamic_array<CustomRenderTextureUpdateZoneRecord>(GetMemoryLabel()).swap(m_UpdateZones);
    m_UpdateZonesChanged = true;
}

void CustomRenderTexture::SetMaterial(int32_t materialID)
{
    if (materialID == m_MaterialID)
        return;
    m_MaterialID = materialID;
    m_MaterialChanged = true;
}

void CustomRenderTexture::SetShaderPass(int32_t pass)
{
    const Material* material = static_cast<const Material*>(DereferencePPtr(m_MaterialID));
    if (material != nullptr && (pass < 0 || pass >= material->GetPassCount()))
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

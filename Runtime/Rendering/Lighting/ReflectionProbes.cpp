#include "Runtime/Rendering/Lighting/ReflectionProbes.h"

#include <new>

#include "Runtime/GfxDevice/Formats/HDRDecodeValues.h"
#include "Runtime/Math/ColorUtilities.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/BaseLevels/StoredReference.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Lighting/Probes/ReflectionProbe.h"
#include "Runtime/Rendering/Textures/BuiltinTextures.h"
#include "Runtime/Rendering/Textures/Texture.h"

namespace
{
ReflectionProbes* g_ReflectionProbes = nullptr;
/// Hide and don't save: the capture camera is the engine's own.
constexpr uint32_t kReflectionCaptureCameraHideFlags = 61;

GameObject* FindReflectionCaptureCameraObject(int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    return dynamic_cast<GameObject*>(FindRegisteredObject(instanceID));
}
} // namespace

ReflectionProbes::~ReflectionProbes()
{
    for (ReflectionProbe* probe : m_Probes)
        probe->SetEntryIndex(-1);
    if (GameObject* gameObject = FindReflectionCaptureCameraObject(m_CaptureCameraObject))
        DestroyGameObject(*gameObject);
    m_CaptureCameraObject = 0;
}

Camera* ReflectionProbes::GetCaptureCamera()
{
    GameObject* gameObject = FindReflectionCaptureCameraObject(m_CaptureCameraObject);
    if (gameObject == nullptr)
    {
        gameObject = &CreateGameObjectWithHideFlags("Reflection Probes Camera", true, kReflectionCaptureCameraHideFlags,
            {"Transform", "Camera"});
        m_CaptureCameraObject = gameObject->GetInstanceID();
        // Captures render it on demand; the render manager's passes never do.
        if (Camera* camera = static_cast<Camera*>(FindComponentOfType(*gameObject, *Camera::GetClassTypeRecord())))
            camera->SetEnabled(false);
    }
    return static_cast<Camera*>(FindComponentOfType(*gameObject, *Camera::GetClassTypeRecord()));
}

void ReflectionProbes::SetDefaultTexture(int32_t textureInstanceID, float intensity)
{
    m_DefaultTextureID = textureInstanceID;
    m_DefaultIntensity = intensity;
}

Texture* ReflectionProbes::GetDefaultReflectionTexture() const
{
    if (Texture* texture = static_cast<Texture*>(ResolveReferenceOfClass(m_DefaultTextureID, Texture::GetClassTypeRecord())))
        return texture;
    return GetBuiltinBlackCubeTexture();
}

void ReflectionProbes::AddProbe(ReflectionProbe& probe)
{
    if (probe.GetEntryIndex() >= 0)
        return;
    probe.SetEntryIndex(int64_t(m_Probes.size()));
    m_Probes.push_back(&probe);
}

void ReflectionProbes::RemoveProbe(ReflectionProbe& probe)
{
    const int64_t index = probe.GetEntryIndex();
    if (index < 0 || size_t(index) >= m_Probes.size() || m_Probes[size_t(index)] != &probe)
        return;
    ReflectionProbe* last = m_Probes.back();
    m_Probes[size_t(index)] = last;
    last->SetEntryIndex(index);
    m_Probes.pop_back();
    probe.SetEntryIndex(-1);
}

Vector4f ReflectionProbes::GetTextureHDRDecodeValues(const Texture* texture) const
{
    Vector4f decode;
    if (texture == nullptr)
    {
        GetHDRDecodeValues(decode, kHDREncodingNone, false);
        return decode;
    }
    const int32_t colorSpace = GetActiveColorSpace();
    // Gamma-encoded data decode with a linearised range only when the project renders linear.
    const bool linearise = colorSpace == 1 && texture->GetStoredColorSpace() != 0;
    GetHDRDecodeValuesWithIntensity(decode, texture->GetLightmapFormat(), linearise, colorSpace, m_DefaultIntensity);
    return decode;
}

ReflectionProbes* GetReflectionProbes()
{
    return g_ReflectionProbes;
}

void CreateReflectionProbes()
{
    if (g_ReflectionProbes != nullptr)
        return;
    void* memory = AllocateMemory(sizeof(ReflectionProbes), alignof(ReflectionProbes), kMemRenderer,
        kAllocateOptionNone, __FILE__, __LINE__);
    g_ReflectionProbes = new (memory) ReflectionProbes();
}

void DestroyReflectionProbes()
{
    if (g_ReflectionProbes == nullptr)
        return;
    g_ReflectionProbes->~ReflectionProbes();
    FreeMemory(g_ReflectionProbes, kMemRenderer);
    g_ReflectionProbes = nullptr;
}

void QueryRenderNodeReflectionProbes(const Vector3f* anchorPosition, const AABB& worldBounds, AABB& outSamplingBounds,
    int16_t outProbeIndices[2])
{
    outSamplingBounds = worldBounds;
    if (anchorPosition != nullptr)
        outSamplingBounds.m_Center = *anchorPosition;
    // No probe exists yet that a node could sample.
    outProbeIndices[0] = -1;
    outProbeIndices[1] = -1;
}

/*
 * Fits a box around the renderers that use the volume, chooses a probe count for each axis and
 * keeps two 3D textures of matching size for the coefficients. The update steps feed each other
 * and have to run in order: UpdateBoundingBox writes m_BoundsLocal, UpdateResolution derives
 * m_TextureResolution from it, and UpdateCoefficientTextures sizes the textures from that.
 * FillRenderData then packs the current texture, the grid box and the matrix into a record for
 * rendering. In refresh mode 0, a changed world box or resolution sets m_Dirty. Textures are held
 * by instance ID and resolved at each use.
 */
#include "Runtime/Rendering/Lighting/LightProbeProxyVolume.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Rendering/Lighting/LightProbeProxyVolumeManager.h"
#include "Runtime/Rendering/Renderers/Renderer.h"
#include "Runtime/Rendering/Textures/BuiltinTextures.h"
#include "Runtime/Rendering/Textures/Kinds/Texture3D.h"
#include "Runtime/Rendering/Textures/Texture.h"
#include "Runtime/Rendering/Textures/TextureFormat.h"

QUELT_IMPLEMENT_CATALOGUE_CLASS(LightProbeProxyVolume, 259)

namespace
{
// Compared with a squared length, so the cut-off for an extent vector is its square root, about
// 0.000345 units.
constexpr float kProbeVolumeEmptyExtent = 1.1920929e-7f;
constexpr uint32_t kProbeVolumeTextureHideFlags = 61;
constexpr int32_t kProbeVolumeRunTimeApplyMode = 4;
constexpr int32_t kProbeVolumeFilterBilinear = 1;
constexpr int32_t kProbeVolumeWrapClamp = 1;
constexpr uint32_t kProbeVolumeLightProbeUsage = 2;

// Marks a custom box whose size has not been set. CheckConsistency and UpdateBoundingBox test for
// exactly this value and then measure the hierarchy instead.
const Vector3f kProbeVolumeInfinity(std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(),
    std::numeric_limits<float>::infinity());

/// The renderer of a component that passes the volume's filter, else null.
Renderer* ProbeVolumeUsingRenderer(Component& component)
{
    // The type test has to come before the static_cast, because the component loops pass in
    // components of every kind.
    if (!component.IsDerivedFrom(*Renderer::GetClassTypeRecord()))
        return nullptr;
    Renderer& renderer = static_cast<Renderer&>(component);
    GameObject* gameObject = renderer.GetGameObjectPtr();
    if (gameObject == nullptr || !gameObject->IsActiveInHierarchy())
        return nullptr;
    return renderer.GetLightProbeUsage() == kProbeVolumeLightProbeUsage ? &renderer : nullptr;
}

// Recognises a box that no point has been added to: its minimum is still at plus infinity or its
// maximum at minus infinity on all three axes. A box around a single point has finite corners and
// does not count as empty.
bool ProbeVolumeBoxIsEmpty(const MinMaxAABB& box)
{
    constexpr float kInf = std::numeric_limits<float>::infinity();
    const bool minUnset = box.m_Min.x == kInf && box.m_Min.y == kInf && box.m_Min.z == kInf;
    const bool maxUnset = box.m_Max.x == -kInf && box.m_Max.y == -kInf && box.m_Max.z == -kInf;
    return minUnset || maxUnset;
}

// Takes 64 bits so that both signed and unsigned callers fit. An unsigned 4000000000 stays large
// and clamps to the maximum; squeezed into 32 signed bits it would turn negative and clamp to 1.
int32_t ProbeVolumeClampResolution(int64_t value)
{
    return int32_t(std::clamp<int64_t>(value, 1, kProbeVolumeMaxResolution));
}

const Transform* ProbeVolumeTransform(const LightProbeProxyVolume& volume)
{
    const GameObject* gameObject = volume.GetGameObjectPtr();
    return gameObject != nullptr ? gameObject->GetTransform() : nullptr;
}

/// The automatic grid of one axis: the probe count the density gives, to the nearer power of
/// two (a tie goes up), at least 1 and at most 32. A NaN size gives 1, an infinite one 32.
int32_t ProbeVolumeAutomaticResolution(float size, float density)
{
    // Adding 0.5 makes the later truncation round to nearest. Size 20 at density 0.25 gives 5.5,
    // so n is 5.
    const float probes = size * density + 0.5f;
    if (!(probes >= 1.0f))
        return 1;
    // Past 64 probes every axis ends at 32; the bound also keeps the conversion defined.
    const int32_t n = probes < 64.0f ? int32_t(probes) : 64;
    int32_t p = 1;
    while (p < n)
        p *= 2;
    // p is the first power of two not below n, so the candidates are p / 2 and p. For n = 5 they
    // are 4 and 8, at distances 1 and 3, and 4 wins. For n = 6 both are 2 away; the strict
    // comparison fails and 8 is taken.
    const int32_t chosen = n - p / 2 < p - n ? p / 2 : p;
    return ProbeVolumeClampResolution(chosen);
}

// Exact comparison, without a tolerance. Writing it as a negated equality makes a NaN component
// count as different, where a plain test for equality of NaN would fail in the same way.
bool ProbeVolumeBoxesDiffer(const AABB& a, const AABB& b)
{
    for (int axis = 0; axis < 3; ++axis)
        if (!(a.m_Center[axis] == b.m_Center[axis]) || !(a.m_Extent[axis] == b.m_Extent[axis]))
            return true;
    return false;
}

// Gives null for ID 0, for an object that no longer exists and for an object of another type, so
// callers handle all three as "no texture".
Texture3D* ProbeVolumeResolveTexture(int32_t instanceID)
{
    Object* object = instanceID != 0 ? ResolveInstanceID(instanceID) : nullptr;
    if (object == nullptr || !object->IsDerivedFrom(*Texture3D::GetClassTypeRecord()))
        return nullptr;
    return static_cast<Texture3D*>(object);
}
} // namespace

LightProbeProxyVolumeRenderData GetDefaultLightProbeProxyVolumeRenderData()
{
    LightProbeProxyVolumeRenderData record;
    record.textureID = int32_t(GetDefaultTextureBinding(kTexDim3D).m_TextureID);
    record.texelWidth = 1.0f;
    for (int i = 0; i < 3; ++i)
    {
        record.gridCenter[i] = 0.0f;
        record.gridExtent[i] = std::numeric_limits<float>::infinity();
    }
    record.worldToVolume = Matrix4x4f::identity;
    record.localSpace = 1;
    return record;
}

LightProbeProxyVolume::LightProbeProxyVolume(MemLabelIdentifier label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_BoundingBoxSize(kProbeVolumeInfinity), m_BoundingBoxOrigin(0.0f, 0.0f, 0.0f)
{
}

LightProbeProxyVolume::~LightProbeProxyVolume()
{
    // A volume destroyed without deactivation leaves the list here, so no dangling entry stays.
    if (LightProbeProxyVolumeManager* manager = GetLightProbeProxyVolumeManager())
        manager->Remove(*this);
}

void LightProbeProxyVolume::Reset()
{
    Behaviour::Reset();
    m_BoundingBoxMode = kBoundingBoxAutomaticLocal;
    m_ResolutionMode = 0;
    m_RefreshMode = 0;
    m_ResolutionX = m_ResolutionY = m_ResolutionZ = 2;
    m_ResolutionProbesPerUnit = 0.25f;
    m_BoundingBoxSize = kProbeVolumeInfinity;
    m_BoundingBoxOrigin = Vector3f(0.0f, 0.0f, 0.0f);
    m_ProbePositionMode = 0;
    m_Dirty = true;
}

// Brings stored settings into range: a known box mode, resolutions from 1 to the maximum and a
// density from 0.01 to 1. The mode is corrected first, because the custom box test below reads it.
void LightProbeProxyVolume::CheckConsistency()
{
    Behaviour::CheckConsistency();
    m_BoundingBoxMode = ProbeVolumeBoundingBoxModeOrLocal(m_BoundingBoxMode);
    m_ResolutionX = uint32_t(ProbeVolumeClampResolution(m_ResolutionX));
    m_ResolutionY = uint32_t(ProbeVolumeClampResolution(m_ResolutionY));
    m_ResolutionZ = uint32_t(ProbeVolumeClampResolution(m_ResolutionZ));
    // NaN becomes the lower bound.
    m_ResolutionProbesPerUnit = m_ResolutionProbesPerUnit >= 0.01f ? std::min(m_ResolutionProbesPerUnit, 1.0f) : 0.01f;
    // Measuring needs a hierarchy to walk, so without a game object the infinite size stays in
    // place and UpdateBoundingBox tries again later.
    if (m_BoundingBoxMode == kBoundingBoxCustom && m_BoundingBoxSize == kProbeVolumeInfinity &&
        GetGameObjectPtr() != nullptr)
        ComputeCustomBoundsFromHierarchy();
}

void LightProbeProxyVolume::SetResolution(uint32_t x, uint32_t y, uint32_t z)
{
    SetIfChanged(m_ResolutionX, uint32_t(ProbeVolumeClampResolution(x)));
    SetIfChanged(m_ResolutionY, uint32_t(ProbeVolumeClampResolution(y)));
    SetIfChanged(m_ResolutionZ, uint32_t(ProbeVolumeClampResolution(z)));
}

void LightProbeProxyVolume::SetTextureResolution(int32_t x, int32_t y, int32_t z)
{
    m_TextureResolution[0] = ProbeVolumeClampResolution(x);
    m_TextureResolution[1] = ProbeVolumeClampResolution(y);
    m_TextureResolution[2] = ProbeVolumeClampResolution(z);
}

// Clears the slot even when the texture is already gone, so a stale ID is never resolved again and
// a second call does nothing.
void LightProbeProxyVolume::DestroyTexture(int32_t slot)
{
    if (Texture3D* texture = ProbeVolumeResolveTexture(m_Textures[slot]))
        DestroyObjectInstance(texture);
    m_Textures[slot] = 0;
}

void LightProbeProxyVolume::ReleaseCoefficientTextures()
{
    DestroyTexture(0);
    DestroyTexture(1);
}

void LightProbeProxyVolume::ReleaseBeforeDestroy()
{
    ReleaseCoefficientTextures();
    Behaviour::ReleaseBeforeDestroy();
}

void LightProbeProxyVolume::AddToManager()
{
    if (LightProbeProxyVolumeManager* manager = GetLightProbeProxyVolumeManager())
        manager->Add(*this);
}

void LightProbeProxyVolume::RemoveFromManager()
{
    m_IndexInManager = -1;
    if (LightProbeProxyVolumeManager* manager = GetLightProbeProxyVolumeManager())
        manager->Remove(*this);
}

// Grows one shared box through the whole recursion, using the world bounds the renderers already
// hold. An inactive object is skipped together with its children.
void LightProbeProxyVolume::ComputeWorldBounds(Transform& transform, MinMaxAABB& box) const
{
    GameObject* gameObject = transform.GetGameObjectPtr();
    if (gameObject != nullptr && gameObject->IsActiveInHierarchy())
    {
        for (int32_t i = 0; i < gameObject->GetComponentCount(); ++i)
        {
            Renderer* renderer = ProbeVolumeUsingRenderer(gameObject->GetComponentAtIndex(i));
            if (renderer == nullptr)
                continue;
            const AABB& bounds = renderer->GetTransformInfo().m_WorldBounds;
            if (SqrMagnitude(bounds.m_Extent) > kProbeVolumeEmptyExtent)
            {
                box.Encapsulate(bounds.GetMin());
                box.Encapsulate(bounds.GetMax());
            }
        }
        for (Transform* child : transform.GetChildrenInternal())
            ComputeWorldBounds(*child, box);
    }
    // Nothing has been added so far, so a unit cube about this transform's position keeps the box
    // from staying infinite. At position (2, 0, 0) it runs from (1.5, -0.5, -0.5) to (2.5, 0.5,
    // 0.5).
    if (ProbeVolumeBoxIsEmpty(box))
    {
        const Vector3f position = transform.GetPosition();
        box.Encapsulate(position - Vector3f(0.5f, 0.5f, 0.5f));
        box.Encapsulate(position + Vector3f(0.5f, 0.5f, 0.5f));
    }
}

// Same walk as ComputeWorldBounds, but in the space of worldToLocal. The matrix is passed down
// unchanged, so children are measured in the volume's space and not in their own.
void LightProbeProxyVolume::ComputeLocalBounds(const Matrix4x4f& worldToLocal, Transform& transform, MinMaxAABB& box) const
{
    GameObject* gameObject = transform.GetGameObjectPtr();
    if (gameObject != nullptr && gameObject->IsActiveInHierarchy())
    {
        for (int32_t i = 0; i < gameObject->GetComponentCount(); ++i)
        {
            Renderer* renderer = ProbeVolumeUsingRenderer(gameObject->GetComponentAtIndex(i));
            if (renderer == nullptr)
                continue;
            const RendererData& info = renderer->GetTransformInfo();
            if (SqrMagnitude(info.m_LocalBounds.m_Extent) <= kProbeVolumeEmptyExtent)
                continue;
            // Applied right to left: renderer space to world, then world to volume.
            const Matrix4x4f toVolume = worldToLocal * info.m_WorldMatrix;
            Vector3f corners[8];
            // All eight corners are needed because the renderer may be rotated against the volume.
            // A square of half-width 1 turned by 45 degrees reaches about 1.414 along each axis,
            // which its transformed minimum and maximum corners alone would not show.
            info.m_LocalBounds.GetVertices(corners);
            for (const Vector3f& corner : corners)
                box.Encapsulate(toVolume.MultiplyPoint3(corner));
        }
        for (Transform* child : transform.GetChildrenInternal())
            ComputeLocalBounds(worldToLocal, *child, box);
    }
    if (ProbeVolumeBoxIsEmpty(box))
    {
        box.Encapsulate(Vector3f(-0.5f, -0.5f, -0.5f));
        box.Encapsulate(Vector3f(0.5f, 0.5f, 0.5f));
    }
}

// Replaces origin and size with the measured box, which also removes the infinite marker. A box
// from (1, 0, 0) to (3, 2, 4) gives origin (2, 1, 2) and size (2, 2, 4).
void LightProbeProxyVolume::ComputeCustomBoundsFromHierarchy()
{
    GameObject* gameObject = GetGameObjectPtr();
    Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    if (transform == nullptr)
        return;
    MinMaxAABB box;
    ComputeLocalBounds(transform->GetWorldToLocalMatrix(), *transform, box);
    m_BoundingBoxOrigin = (box.m_Min + box.m_Max) * 0.5f;
    m_BoundingBoxSize = box.m_Max - box.m_Min;
}

AABB LightProbeProxyVolume::GetProbeGridBox() const
{
    AABB box = m_BoundsLocal;
    if (m_ProbePositionMode == 0)
    {
        for (int axis = 0; axis < 3; ++axis)
        {
            const int32_t r = m_TextureResolution[axis];
            // Texel centres lie half a cell inside the texture's edge. Widening the extent by r /
            // (r - 1) puts the first and last centres on the faces of the box: with r = 2 and
            // extent 1 the grid extent is 2, its cells are 2 wide and their centres fall at -1 and
            // 1. A single probe stays in the middle, and skipping it avoids a division by zero.
            if (r > 1)
                box.m_Extent[axis] *= float(r) / float(r - 1);
        }
    }
    return box;
}

// In custom mode the origin is subtracted after the change to local space, which matches the
// zero-centred box UpdateBoundingBox stores. With origin (5, 0, 0), local point (5, 0, 0) becomes
// (0, 0, 0).
Matrix4x4f LightProbeProxyVolume::GetWorldToVolumeMatrix() const
{
    const Transform* transform = ProbeVolumeTransform(*this);
    Matrix4x4f worldToLocal = transform != nullptr ? transform->GetWorldToLocalMatrix() : Matrix4x4f::identity;
    if (m_BoundingBoxMode == kBoundingBoxCustom)
    {
        Matrix4x4f translation = Matrix4x4f::identity;
        translation.SetTranslate(-m_BoundingBoxOrigin);
        return translation * worldToLocal;
    }
    return worldToLocal;
}

Matrix4x4f LightProbeProxyVolume::GetVolumeToWorldMatrix() const
{
    // In this mode m_BoundsLocal was measured in world space already, so applying the transform
    // would move the box twice.
    if (m_BoundingBoxMode == kBoundingBoxAutomaticWorld)
        return Matrix4x4f::identity;
    const Transform* transform = ProbeVolumeTransform(*this);
    Matrix4x4f toWorld = transform != nullptr ? transform->GetLocalToWorldMatrix() : Matrix4x4f::identity;
    if (m_BoundingBoxMode == kBoundingBoxCustom)
    {
        Matrix4x4f translation = Matrix4x4f::identity;
        translation.SetTranslate(m_BoundingBoxOrigin);
        // The origin is a local offset, so it is applied before the transform, and the object's
        // rotation and scale act on it too.
        toWorld = toWorld * translation;
    }
    return toWorld;
}

// Refreshes both boxes: m_BoundsLocal in the space of the box mode, and m_BoundsGlobal as its
// world-space enclosure.
void LightProbeProxyVolume::UpdateBoundingBox()
{
    GameObject* gameObject = GetGameObjectPtr();
    Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    if (m_BoundingBoxMode == kBoundingBoxCustom && m_BoundingBoxSize == kProbeVolumeInfinity)
        ComputeCustomBoundsFromHierarchy();
    if (m_BoundingBoxMode == kBoundingBoxCustom)
    {
        // The origin is applied by the box matrix.
        m_BoundsLocal = AABB(Vector3f(0.0f, 0.0f, 0.0f), m_BoundingBoxSize * 0.5f);
    }
    else if (transform == nullptr)
    {
        // Without a hierarchy: the empty hierarchy's box about the origin.
        m_BoundsLocal = AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.5f, 0.5f, 0.5f));
    }
    else
    {
        MinMaxAABB box;
        if (m_BoundingBoxMode == kBoundingBoxAutomaticWorld)
            ComputeWorldBounds(*transform, box);
        else
            ComputeLocalBounds(transform->GetWorldToLocalMatrix(), *transform, box);
        m_BoundsLocal = AABB(box.GetCenter(), box.GetExtent());
    }
    AABB world;
    // The comparison uses the world box, so moving the object is noticed even when its local box
    // stays the same. Outside refresh mode 0 the new box is stored without setting the flag.
    TransformAABBByCorners(m_BoundsLocal, GetVolumeToWorldMatrix(), world);
    if (m_RefreshMode == 0 && ProbeVolumeBoxesDiffer(world, m_BoundsGlobal))
        m_Dirty = true;
    m_BoundsGlobal = world;
}

void LightProbeProxyVolume::UpdateResolution()
{
    int32_t resolution[3];
    if (m_ResolutionMode == 0)
    {
        // Extents are half sizes, hence the doubling.
        Vector3f size = m_BoundsLocal.m_Extent * 2.0f;
        if (m_BoundingBoxMode != kBoundingBoxAutomaticWorld)
        {
            // Local boxes do not include the object's scale, while world boxes do. A local size of
            // 8 with scale 2 counts as 16, and density 0.25 then gives 4 probes.
            const Transform* transform = ProbeVolumeTransform(*this);
            const Vector3f scale = transform != nullptr ? transform->GetLocalScale() : Vector3f(1.0f, 1.0f, 1.0f);
            for (int axis = 0; axis < 3; ++axis)
                size[axis] *= scale[axis];
        }
        // Repeats the clamp of CheckConsistency, so a density that did not pass through it is
        // still limited here. NaN fails the comparison and becomes 0.01.
        const float density = m_ResolutionProbesPerUnit >= 0.01f ? std::min(m_ResolutionProbesPerUnit, 1.0f) : 0.01f;
        // A mirrored object has a negative scale; without the absolute value its size would be
        // negative and the axis would drop to one probe.
        for (int axis = 0; axis < 3; ++axis)
            resolution[axis] = ProbeVolumeAutomaticResolution(std::fabs(size[axis]), density);
    }
    else
    {
        resolution[0] = ProbeVolumeClampResolution(m_ResolutionX);
        resolution[1] = ProbeVolumeClampResolution(m_ResolutionY);
        resolution[2] = ProbeVolumeClampResolution(m_ResolutionZ);
    }
    // Has to run before SetTextureResolution overwrites the old values, or no change would ever be
    // found.
    if (m_RefreshMode == 0 && (resolution[0] != m_TextureResolution[0] || resolution[1] != m_TextureResolution[1] ||
                                  resolution[2] != m_TextureResolution[2]))
        m_Dirty = true;
    SetTextureResolution(resolution[0], resolution[1], resolution[2]);
}

// Returns either a complete texture or null. When pixel storage cannot be created, the new object
// is destroyed here, so the caller has nothing to clean up.
Texture3D* LightProbeProxyVolume::CreateCoefficientTexture(const char* name) const
{
    Texture3D* texture = static_cast<Texture3D*>(CreateObjectOfType(Texture3D::GetClassTypeRecord()));
    if (texture == nullptr)
        return nullptr;
    texture->Reset();
    texture->ApplyLoadedState(kProbeVolumeRunTimeApplyMode);
    texture->SetHideFlags(kProbeVolumeTextureHideFlags);
    if (!texture->CreatePixelStorage(kProbeVolumeTexelsPerCell * m_TextureResolution[0], m_TextureResolution[1],
            m_TextureResolution[2], kTexFormatARGBFloat, false))
    {
        DestroyObjectInstance(texture);
        return nullptr;
    }
    texture->SetName(name);
    texture->SetFilterMode(kProbeVolumeFilterBilinear);
    texture->SetAnisoLevel(0);
    texture->SetWrapMode(kProbeVolumeWrapClamp);
    return texture;
}

// Keeps a slot's texture while all three dimensions still match and rebuilds it otherwise. The old
// texture is destroyed first, which sets the slot to 0, so a failed creation leaves an empty slot
// that the next call tries again.
void LightProbeProxyVolume::UpdateCoefficientTextures()
{
    const int32_t width = kProbeVolumeTexelsPerCell * m_TextureResolution[0];
    for (int32_t slot = 0; slot < 2; ++slot)
    {
        const Texture3D* texture = ProbeVolumeResolveTexture(m_Textures[slot]);
        if (texture != nullptr && texture->GetWidth() == width && texture->GetHeight() == m_TextureResolution[1] &&
            texture->GetDepth() == m_TextureResolution[2])
            continue;
        DestroyTexture(slot);
        if (Texture3D* created = CreateCoefficientTexture(kProbeVolumeTextureName))
            m_Textures[slot] = created->GetInstanceID();
    }
}

Texture3D* LightProbeProxyVolume::GetCurrentTextureObject() const
{
    // The mask keeps the index at 0 or 1 whatever the counter holds, so it cannot run past the two
    // slots.
    return ProbeVolumeResolveTexture(m_Textures[m_CurrentTexture & 1]);
}

// Borrows the probe hint of the first renderer in the hierarchy that uses the volume, as a
// starting cell for the probe search; -1 when there is none.
int32_t LightProbeProxyVolume::FindTetrahedronHint() const
{
    GameObject* root = GetGameObjectPtr();
    Transform* transform = root != nullptr ? root->GetTransform() : nullptr;
    if (transform == nullptr)
        return -1;
    // Depth first: a transform's components before its children.
    dynamic_array<Transform*> pending(kMemTempAlloc);
    pending.push_back(transform);
    while (!pending.empty())
    {
        Transform* current = pending.back();
        pending.pop_back();
        GameObject* gameObject = current->GetGameObjectPtr();
        if (gameObject == nullptr || !gameObject->IsActiveInHierarchy())
            continue;
        for (int32_t i = 0; i < gameObject->GetComponentCount(); ++i)
            if (Renderer* renderer = ProbeVolumeUsingRenderer(gameObject->GetComponentAtIndex(i)))
                return renderer->GetRendererData().m_LightProbeHint;
        const dynamic_array<Transform*>& children = current->GetChildrenInternal();
        // The stack hands out the last entry first, so children go in backwards to be visited in
        // their natural order: A, B, C are pushed as C, B, A and A is popped next.
        for (size_t c = children.size(); c > 0; --c)
            pending.push_back(children[c - 1]);
    }
    return -1;
}

// Needs the box and resolution from the update steps, since the grid box is computed from both.
void LightProbeProxyVolume::FillRenderData(LightProbeProxyVolumeRenderData& record) const
{
    const Texture3D* texture = GetCurrentTextureObject();
    if (texture == nullptr)
    {
        record = GetDefaultLightProbeProxyVolumeRenderData();
        return;
    }
    record.textureID = int32_t(texture->GetTextureID());
    record.texelWidth = texture->GetWidth() > 0 ? 1.0f / float(texture->GetWidth()) : 1.0f;
    const AABB box = GetProbeGridBox();
    for (int i = 0; i < 3; ++i)
    {
        record.gridCenter[i] = box.m_Center[i];
        record.gridExtent[i] = box.m_Extent[i];
    }
    record.worldToVolume = GetWorldToVolumeMatrix();
    // World-mode boxes are already in world space and are flagged 0; the other modes are flagged 1
    // because their box is relative to worldToVolume.
    record.localSpace = m_BoundingBoxMode == kBoundingBoxAutomaticWorld ? 0 : 1;
}

// Requires a device, one of the listed renderers, 3D textures and at least one of the two
// four-channel float formats. A renderer that is not listed is refused whatever its capabilities
// say.
bool IsLightProbeProxyVolumeSupported()
{
    const GfxDevice* device = GetMainGfxDevice();
    if (device == nullptr)
        return false;
    switch (device->GetRenderer())
    {
        case kGfxRendererD3D11:
        case kGfxRendererPS4:
        case kGfxRendererXboxOne:
        case kGfxRendererMetal:
        case kGfxRendererOpenGLCore:
        case kGfxRendererD3D12:
        case kGfxRendererVulkan:
            break;
        default:
            return false;
    }
    const GpuCapabilities& caps = GetGpuCapabilities();
    return caps.supports3DTextures &&
        (caps.supportsTextureFormat[kTexFormatARGBFloat] || caps.supportsTextureFormat[kTexFormatRGBAFloat]);
}

// Writes one probe as four texels, one for each colour channel and one for occlusion. Each index
// counts texels, not floats, so the caller is free to place the four blocks apart from each other.
void WriteProbeVolumeTexels(float* texels, const uint32_t indices[4], const float coefficients[27],
    const float occlusion[4])
{
    float values[4][4];
    for (int channel = 0; channel < 3; ++channel)
    {
        // Each colour owns nine consecutive coefficients: 0 to 8, 9 to 17 and 18 to 26.
        const float* c = coefficients + channel * 9;
        values[channel][0] = c[3];
        values[channel][1] = c[1];
        values[channel][2] = c[2];
        // Only the first four coefficients and the seventh are used. In the usual ordering the
        // seventh belongs to a 3z^2 - 1 term, whose constant part is folded into the constant
        // coefficient here.
        values[channel][3] = c[0] - c[6];
    }
    for (int i = 0; i < 4; ++i)
        values[3][i] = occlusion[i];
    for (int block = 0; block < 4; ++block)
    {
        // Four floats make a texel, so index 5 starts at float 20. Widening to size_t first keeps
        // the product from wrapping in 32 bits on 64-bit targets.
        float* texel = texels + size_t(indices[block]) * 4;
        const float* v = values[block];
        // The fourth value goes first because the textures are created as ARGB, with alpha
        // leading. The constant term, or the fourth occlusion channel, therefore lands in alpha
        // and the other three in red, green and blue.
        texel[0] = v[3];
        texel[1] = v[0];
        texel[2] = v[1];
        texel[3] = v[2];
    }
}

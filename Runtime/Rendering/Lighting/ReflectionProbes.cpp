/*
 * Keeps the list of reflection probes with a snapshot of them in flat arrays, and answers which
 * probes affect a given box. A probe of type 0 has a slot in the parallel arrays boxes and entries
 * and stores its index; adding a probe appends a slot, while removing one rebuilds the arrays so
 * that the indices stay right. Queries try the probe on the anchor's game object first and
 * otherwise weigh the listed probes' boxes. One global instance lives between the create and
 * destroy calls, and engine callbacks reach it through the global pointer. It also holds the
 * hidden camera that captures render with, made on first use.
 */
#include "Runtime/Rendering/Lighting/ReflectionProbes.h"

#include <algorithm>
#include <limits>
#include <new>

#include "Runtime/Core/Callbacks/CallbackRegistry.h"
#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/GfxDevice/Formats/HDRDecodeValues.h"
#include "Runtime/Math/ColorUtilities.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/BaseLevels/StoredReference.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Types/TypeRecord.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Lighting/Probes/ReflectionProbe.h"
#include "Runtime/Rendering/Lighting/ReflectionProbeCapture.h"
#include "Runtime/Rendering/Textures/BuiltinTextures.h"
#include "Runtime/Rendering/Textures/Texture.h"

namespace
{
// Null before creation and after destruction, so the callbacks and the render node query check it.
ReflectionProbes* g_ReflectionProbes = nullptr;
/// Hide and don't save: the capture camera is the engine's own.
constexpr uint32_t kReflectionCaptureCameraHideFlags = 61;
/// The camera type of reflection captures: no game camera, so no XR device takes its view over.
constexpr int32_t kReflectionCaptureCameraType = 16;

/// The terrain component's class: only that class, not one derived from it, anchors by the terrain's box.
constexpr int32_t kTerrainPersistentTypeID = 218;

const Component* FindExactTerrainComponent(const GameObject& gameObject)
{
    for (int32_t i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        const Component& component = gameObject.GetComponentAtIndex(i);
        const TypeRecord* type = component.GetTypeRecord();
        // Comparing the type ID instead of asking for a derived type is what keeps subclasses out.
        if (type != nullptr && type->persistentTypeID == kTerrainPersistentTypeID)
            return &component;
    }
    return nullptr;
}

/// Removes the steps of `probe` from `first` on, the others keeping their order.
void DropStepsOfProbe(dynamic_array<ProbeRefreshStep>& steps, size_t first, const ReflectionProbe& probe)
{
    // remove_if moves the kept steps forward and returns their new end: dropping A from A B A C
    // leaves B C, or A B C when first is 1.
    const ProbeRefreshStep* kept = std::remove_if(steps.begin() + first, steps.end(),
        [&probe](const ProbeRefreshStep& step) { return step.probe == &probe; });
    const size_t size = size_t(kept - steps.begin());
    // Cuts off the leftover tail behind the kept steps; the array only shrinks here.
    while (steps.size() > size)
        steps.pop_back();
}

// A plain function, so that the same address can be registered and later unregistered.
void ReflectionProbesHeardActiveSceneChange(SceneRecord*, SceneRecord*)
{
    if (g_ReflectionProbes != nullptr)
        g_ReflectionProbes->OnActiveSceneChanged();
}

void ReflectionProbesHeardResolutionChange(int32_t, int32_t, bool)
{
    if (g_ReflectionProbes != nullptr)
        g_ReflectionProbes->OnScreenResolutionChanged();
}

GameObject* FindReflectionCaptureCameraObject(int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    return dynamic_cast<GameObject*>(FindRegisteredObject(instanceID));
}
} // namespace

// Undoes the links in order: probes let go of their targets, then the pool is emptied, then the
// camera object is destroyed.
ReflectionProbes::~ReflectionProbes()
{
    for (ReflectionProbe* probe : m_Probes)
    {
        // The probes can outlive the manager, so their index, rented targets and pending flag must
        // not refer to it any more.
        probe->SetEntryIndex(-1);
        probe->SetRentedTargets(nullptr);
        probe->SetRefreshPending(false);
    }
    // No probe holds a target now, so each record can be marked free before the release of free
    // targets.
    for (ReflectionProbeCaptureRecord* record : m_TargetPool)
        record->free = true;
    ReleaseFreeTargets(true);
    // Looking the object up by ID covers a camera that was never made or is already gone.
    if (GameObject* gameObject = FindReflectionCaptureCameraObject(m_CaptureCameraObject))
        DestroyGameObject(*gameObject);
    m_CaptureCameraObject = 0;
}

// Creates the camera object when the stored ID resolves to nothing, which also replaces one
// destroyed from outside. An object that exists but has lost its Camera component is not replaced,
// and the result is then null, so callers must check it.
Camera* ReflectionProbes::GetCaptureCamera()
{
    GameObject* gameObject = FindReflectionCaptureCameraObject(m_CaptureCameraObject);
    if (gameObject == nullptr)
    {
        gameObject = &CreateGameObjectWithHideFlags("Reflection Probes Camera", true, kReflectionCaptureCameraHideFlags,
            {"Transform", "Camera"});
        // Stored at once, so the next call finds this object instead of making another.
        m_CaptureCameraObject = gameObject->GetInstanceID();
        // Captures render it on demand; the render manager's passes never do.
        if (Camera* camera = static_cast<Camera*>(FindComponentOfType(*gameObject, *Camera::GetClassTypeRecord())))
        {
            camera->SetEnabled(false);
            camera->SetCameraType(kReflectionCaptureCameraType);
        }
    }
    return static_cast<Camera*>(FindComponentOfType(*gameObject, *Camera::GetClassTypeRecord()));
}

void ReflectionProbes::SetDefaultTexture(int32_t textureInstanceID, float intensity)
{
    m_DefaultTextureID = textureInstanceID;
    m_DefaultIntensity = intensity;
    // The default texture is copied into the snapshot's default blend data, which would otherwise
    // keep showing the old one.
    RebuildEntries();
}

Texture* ReflectionProbes::GetDefaultReflectionTexture() const
{
    if (Texture* texture = static_cast<Texture*>(ResolveReferenceOfClass(m_DefaultTextureID, Texture::GetClassTypeRecord())))
        return texture;
    return GetBuiltinBlackCubeTexture();
}

// Adding a listed probe again changes nothing, which keeps one slot for each probe.
void ReflectionProbes::AddProbe(ReflectionProbe& probe)
{
    if (std::find(m_Probes.begin(), m_Probes.end(), &probe) != m_Probes.end())
        return;
    m_Probes.push_back(&probe);
    // An index equal to the current size makes UpdateProbeEntry append a slot. Probes of other
    // types get index 0 without owning a slot, so check the type before using an index.
    if (probe.GetSettings().m_Type == 0)
        UpdateProbeEntry(probe, int64_t(m_Snapshot.boxes.size()));
    else
        probe.SetEntryIndex(0);
}

// Steps and targets are dropped before the list is searched, so this also happens for a probe that
// is not listed.
void ReflectionProbes::RemoveProbe(ReflectionProbe& probe)
{
    probe.SetEntryIndex(-1);
    DropStepsOfProbe(m_ImmediateSteps, 0, probe);
    // Starting at m_SlicedHead leaves the steps before it in place, so the head index stays valid.
    DropStepsOfProbe(m_SlicedSteps, m_SlicedHead, probe);
    ReleaseTargets(probe);
    ReflectionProbe** found = std::find(m_Probes.begin(), m_Probes.end(), &probe);
    if (found == m_Probes.end())
        return;
    *found = m_Probes.back();
    m_Probes.pop_back();
    // The last probe has moved into the gap, so indices must be given out again: removing A from A
    // B C leaves C B, with C now first.
    RebuildEntries();
}

bool ReflectionProbes::IsListed(const ReflectionProbe& probe) const
{
    return std::find(m_Probes.begin(), m_Probes.end(), &probe) != m_Probes.end();
}

// Fills each slot with the same default reflection, for use where no probe applies.
void ReflectionProbes::BuildDefaultBlendData()
{
    ReflectionProbeBlendData& data = m_Snapshot.defaultBlendData;
    ClearReflectionProbeBlendData(data);
    const Object* object = ResolveInstanceID(m_DefaultTextureID);
    const Texture* texture = object != nullptr && object->IsDerivedFrom(*Texture::GetClassTypeRecord())
        ? static_cast<const Texture*>(object)
        : nullptr;
    // An infinite extent makes the default's box contain every position.
    const float infinity = std::numeric_limits<float>::infinity();
    for (ReflectionProbeSlot& slot : data.slots)
    {
        slot.box = AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(infinity, infinity, infinity));
        slot.textureID = int32_t(texture != nullptr ? texture->GetTextureID() : GetBuiltinBlackCubeTextureID());
        // The texture may be null here; the decode values are then those for no HDR encoding, to
        // go with the black cube.
        slot.decode = GetTextureHDRDecodeValues(texture);
    }
}

// Clears and refills both arrays in list order. Only probes of type 0 take slots: types 0, 1, 0
// give the first probe slot 0 and the third slot 1, while the second owns none.
void ReflectionProbes::RebuildEntries()
{
    m_Snapshot.boxes.clear();
    m_Snapshot.entries.clear();
    m_Snapshot.boxes.reserve(m_Probes.size());
    m_Snapshot.entries.reserve(m_Probes.size());
    BuildDefaultBlendData();
    for (ReflectionProbe* probe : m_Probes)
    {
        if (probe->GetSettings().m_Type != 0)
            probe->SetEntryIndex(0);
        else
            UpdateProbeEntry(*probe, int64_t(m_Snapshot.boxes.size()));
    }
}

// Overwrites the slot at index, or appends one when index equals the size. A negative or larger
// index is stored on the probe, but no slot is written.
void ReflectionProbes::UpdateProbeEntry(ReflectionProbe& probe, int64_t index)
{
    probe.SetEntryIndex(index);
    const ReflectionProbeSettings& settings = probe.GetSettings();
    if (settings.m_Type != 0 || index < 0 || size_t(index) > m_Snapshot.boxes.size())
        return;
    if (size_t(index) == m_Snapshot.boxes.size())
    {
        // Both arrays grow together, because one index addresses the two of them.
        m_Snapshot.boxes.push_back(AABB());
        m_Snapshot.entries.push_back(ReflectionProbeEntry());
    }
    const int32_t textureInstanceID = probe.GetTexture();
    const Object* object = ResolveInstanceID(textureInstanceID);
    // The type check comes first because static_cast does not verify the class itself.
    const Texture* texture = object != nullptr && object->IsDerivedFrom(*Texture::GetClassTypeRecord())
        ? static_cast<const Texture*>(object)
        : nullptr;
    const GameObject* gameObject = probe.GetGameObjectPtr();
    const Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    ReflectionProbeEntry& entry = m_Snapshot.entries[size_t(index)];
    // Without a texture the slot shows the black cube, and textureInstanceID below is 0 to tell
    // the two cases apart.
    entry.textureID = texture != nullptr ? texture->GetTextureID() : GetBuiltinBlackCubeTextureID();
    entry.decode = probe.GetTextureHDRDecodeValues();
    entry.boxOffset = settings.m_BoxOffset;
    entry.blendDistance = settings.m_BlendDistance;
    // A probe without a game object or transform gets the identity matrix and a null transform.
    entry.localToWorld = transform != nullptr ? transform->GetLocalToWorldMatrix() : Matrix4x4f::identity;
    entry.importance = settings.m_Importance;
    entry.textureInstanceID = texture != nullptr ? textureInstanceID : 0;
    entry.boxProjection = settings.m_BoxProjection ? 1 : 0;
    entry.probeInstanceID = probe.GetInstanceID();
    entry.valid = 1;
    entry.transform = transform;
    m_Snapshot.boxes[size_t(index)] = probe.GetWorldBounds();
}

// Swaps the texture and decode values of an existing slot for the given texture, without
// recomputing the rest.
void ReflectionProbes::UpdateProbeEntryTexture(const ReflectionProbe& probe, const Texture* texture)
{
    const int64_t index = probe.GetEntryIndex();
    // Unlike UpdateProbeEntry this never appends, so an index equal to the size is refused too.
    if (probe.GetSettings().m_Type != 0 || index < 0 || size_t(index) >= m_Snapshot.entries.size())
        return;
    ReflectionProbeEntry& entry = m_Snapshot.entries[size_t(index)];
    entry.textureID = texture != nullptr ? texture->GetTextureID() : GetBuiltinBlackCubeTextureID();
    entry.decode = probe.GetTextureHDRDecodeValues(texture);
}

// Finds what stands for an object when probes are chosen. A usable probe on the anchor is returned
// with its index and importance; otherwise the result is null, both numbers are -1, and
// referenceBox tells which box to weigh probes against.
ReflectionProbe* ReflectionProbes::ResolveProbeAnchor(const Transform* anchor, const AABB& bounds, AABB& referenceBox,
    int16_t& anchorIndex, int16_t& anchorImportance) const
{
    // Set before the first return, so a null anchor leaves the object's own bounds and -1 in the
    // outputs.
    referenceBox = bounds;
    anchorIndex = -1;
    anchorImportance = -1;
    if (anchor == nullptr)
        return nullptr;
    const GameObject* gameObject = anchor->GetGameObjectPtr();
    Component* component =
        gameObject != nullptr ? FindComponentOfType(*gameObject, *ReflectionProbe::GetClassTypeRecord()) : nullptr;
    ReflectionProbe* probe = static_cast<ReflectionProbe*>(component);
    // The probe must own a slot: type 0 rules out the placeholder index 0, and -1 marks a probe
    // that is not listed.
    if (probe != nullptr && probe->GetSettings().m_Type == 0 && probe->GetEntryIndex() != -1)
    {
        anchorIndex = int16_t(probe->GetEntryIndex());
        anchorImportance = probe->GetSettings().m_Importance;
        return probe;
    }
    if (gameObject != nullptr)
    {
        // A terrain replaces the box with its own world bounds. If the module is absent or gives
        // no bounds, the assignment below sets the box instead.
        TerrainModuleInterface& terrainModule = GetTerrainModuleInterface();
        if (const Component* terrain = FindExactTerrainComponent(*gameObject);
            terrain != nullptr && terrainModule.IsModulePresent() &&
            terrainModule.GetTerrainWorldBounds(*terrain, referenceBox))
            return nullptr;
    }
    // Keeps the object's size but moves it to the anchor: bounds centred at x 10 with extent 1 and
    // an anchor at x 3 give a box around x 3 with extent 1.
    referenceBox = AABB(anchor->GetPosition(), bounds.m_Extent);
    return nullptr;
}

// Fills out with the probes that affect the bounds, strongest first, and turns their weights into
// blend weights. With usage off it returns before clearing, so out keeps its earlier contents.
void ReflectionProbes::GetClosestProbes(const AABB& bounds, const Transform* anchor, int32_t usage,
    dynamic_array<ReflectionProbeBlendInfo>& out) const
{
    if (usage == kReflectionProbeUsageOff)
        return;
    out.clear();
    out.shrink_to_fit();
    AABB reference;
    int16_t anchorIndex = -1;
    int16_t anchorImportance = -1;
    if (ReflectionProbe* anchorProbe = ResolveProbeAnchor(anchor, bounds, reference, anchorIndex, anchorImportance))
    {
        // A probe on the anchor wins outright, with full weight and whatever the other probes'
        // importance.
        out.push_back(ReflectionProbeBlendInfo {anchorProbe, 1.0f});
        return;
    }
    for (ReflectionProbe* probe : m_Probes)
    {
        const float weight = ReflectionProbeWeight(reference, probe->GetWorldBounds());
        if (weight > 0.0f)
            out.push_back(ReflectionProbeBlendInfo {probe, weight});
    }
    // The code below reads out[0], so an empty list must stop here.
    if (out.empty())
        return;
    const Vector3f center = reference.m_Center;
    // Orders by higher importance, then higher weight, then the box centre nearer to the reference
    // box.
    std::sort(out.begin(), out.end(), [&center](const ReflectionProbeBlendInfo& a, const ReflectionProbeBlendInfo& b) {
        const int32_t importanceA = a.probe->GetSettings().m_Importance;
        const int32_t importanceB = b.probe->GetSettings().m_Importance;
        if (importanceA != importanceB)
            return importanceA > importanceB;
        const float difference = a.weight - b.weight;
        // The squared difference is compared, so the sign does not matter: 0.50 against 0.51 gives
        // 0.0001 and the weight decides, while 0.500 against 0.502 gives 0.000004 and distance
        // decides.
        if (difference * difference > 0.00001f)
            return a.weight > b.weight;
        const Vector3f da = a.probe->GetBoxCenter() - center;
        const Vector3f db = b.probe->GetBoxCenter() - center;
        return Dot(da, da) < Dot(db, db);
    });
    if (usage == kReflectionProbeUsageSingle)
    {
        // The other probes stay in the list with weight 0, so callers can still see them.
        for (size_t i = 0; i < out.size(); ++i)
            out[i].weight = i == 0 ? 1.0f : 0.0f;
        return;
    }
    const bool hasSecond = out.size() > 1;
    const AABB none(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
    // A missing second probe is replaced by importance -1, an empty box and weight 0; the probe
    // refuses negative importance, so -1 ranks below a real one.
    const float t = ReflectionProbeBlendFactor(out[0].probe->GetSettings().m_Importance, out[0].probe->GetWorldBounds(),
        hasSecond ? out[1].probe->GetSettings().m_Importance : -1, hasSecond ? out[1].probe->GetWorldBounds() : none,
        reference, usage, out[0].weight, hasSecond ? out[1].weight : 0.0f);
    out[0].weight = t;
    // The first two weights add up to 1: t = 0.7 leaves 0.3 for the second. A lone probe keeps t,
    // and the remainder is given to no entry here.
    if (hasSecond)
        out[1].weight = 1.0f - t;
    // At most two probes blend; from the third on they are listed with weight 0.
    for (size_t i = 2; i < out.size(); ++i)
        out[i].weight = 0.0f;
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
    // The default intensity goes into the decode values of whichever texture is passed, while a
    // null texture returned above without it.
    GetHDRDecodeValuesWithIntensity(decode, texture->GetLightmapFormat(), linearise, colorSpace, m_DefaultIntensity);
    return decode;
}

ReflectionProbes* GetReflectionProbes()
{
    return g_ReflectionProbes;
}

// A second call does nothing. The entries are rebuilt even though no probe is listed yet, because
// that is what fills the default blend data.
void CreateReflectionProbes()
{
    if (g_ReflectionProbes != nullptr)
        return;
    void* memory = AllocateMemory(sizeof(ReflectionProbes), alignof(ReflectionProbes), kMemRenderer,
        kAllocateOptionNone, __FILE__, __LINE__);
    g_ReflectionProbes = new (memory) ReflectionProbes();
    g_ReflectionProbes->RebuildEntries();
    CallbackRegistry& callbacks = GetCallbackRegistry();
    // Registered last, when the manager is complete; DestroyReflectionProbes must unregister the
    // same two functions.
    callbacks.activeSceneChanged.Register(&ReflectionProbesHeardActiveSceneChange);
    callbacks.resolutionChanged.Register(&ReflectionProbesHeardResolutionChange);
}

void DestroyReflectionProbes()
{
    if (g_ReflectionProbes == nullptr)
        return;
    CallbackRegistry& callbacks = GetCallbackRegistry();
    // The callbacks go first, so neither can reach the manager while it is being torn down.
    callbacks.activeSceneChanged.Unregister(&ReflectionProbesHeardActiveSceneChange);
    callbacks.resolutionChanged.Unregister(&ReflectionProbesHeardResolutionChange);
    // The object was built by placement new, so its destructor is called by hand and the memory
    // freed under the same label.
    g_ReflectionProbes->~ReflectionProbes();
    FreeMemory(g_ReflectionProbes, kMemRenderer);
    // Cleared last, so code run by the destructor still finds the manager through
    // GetReflectionProbes.
    g_ReflectionProbes = nullptr;
}

// outAnchorProbe receives the anchor probe's index first and its importance second, or -1 in both
// when the anchor has no usable probe.
void QueryRenderNodeReflectionProbes(const Transform* anchor, const AABB& worldBounds, AABB& outSamplingBounds,
    int16_t outAnchorProbe[2])
{
    if (const ReflectionProbes* manager = GetReflectionProbes())
    {
        manager->ResolveProbeAnchor(anchor, worldBounds, outSamplingBounds, outAnchorProbe[0], outAnchorProbe[1]);
        return;
    }
    // Without the manager no probe is listed: only the anchor's position counts.
    outSamplingBounds = anchor != nullptr ? AABB(anchor->GetPosition(), worldBounds.m_Extent) : worldBounds;
    outAnchorProbe[0] = -1;
    outAnchorProbe[1] = -1;
}

// Flattening renderers into render nodes: the data copy, the probe sample and the material entries.
#include <new>
#include <optional>

#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/GfxDevice/Batching/InstancingProps.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNodeQueue.h"
#include "Runtime/GfxDevice/ShaderState/ShaderParameterSheet.h"
#include "Runtime/Memory/Startup/RuntimeInitializeAndCleanup.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Rendering/Core/RendererInterface.h"
#include "Runtime/Rendering/Lighting/LightProbes.h"
#include "Runtime/Rendering/Lighting/LightmapSettings.h"
#include "Runtime/Rendering/Lighting/ReflectionProbes.h"
#include "Runtime/Rendering/Materials/DefaultMaterials.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Materials/MaterialSharedState.h"
#include "Runtime/Rendering/RenderSettings/RenderSettings.h"
#include "Runtime/Rendering/Renderers/Renderer.h"

namespace
{
// Guards AsComponent: the component types are numbered first, so one comparison decides whether
// the downcast is valid.
bool IsComponentRenderer(const RendererInterface& renderer)
{
    return renderer.GetRendererType() <= kRendererTypeLastComponent;
}

// Types 0 to 10 are renderer components (a Renderer's second base).
const Renderer& AsComponent(const RendererInterface& renderer)
{
    // The cast moves the pointer from the second base back to the start of the Renderer, so it is
    // valid only after IsComponentRenderer has answered true.
    return static_cast<const Renderer&>(renderer);
}

// The registered object of an ID, never loaded: under the registry lock off the main thread.
Object* FindRegisteredObjectAnyThread(int32_t instanceID)
{
    ObjectRegistryAutoLock lock;
    // The lock covers only the lookup and is dropped on return; it does not keep the object alive
    // for the caller.
    return FindRegisteredObject(instanceID);
}

// Drops the references of the first count entries. Entries with a null state are skipped, and a
// null array is fine when count is 0.
void ReleaseMaterialEntries(RenderNodeMaterial* entries, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
    {
        if (entries[i].m_SharedState != nullptr)
            entries[i].m_SharedState->Release();
        entries[i].m_SharedState = nullptr;
    }
}

// Carves the node's n material entries; null (and the node without entries) when no page can be had.
RenderNodeMaterial* ReserveMaterialEntries(PageAllocatorCursor& cursor, RenderNode& node, int32_t count)
{
    // The count is set here but m_Materials stays null. Callers set the pointer once the entries
    // are filled, so a node never points at half-written entries.
    node.m_MaterialCount = count;
    node.m_Materials = nullptr;
    if (count < 1)
    {
        node.m_MaterialCount = 0;
        return nullptr;
    }
    RenderNodeMaterial* entries = AllocateFromPageCursor<RenderNodeMaterial>(cursor, static_cast<uint32_t>(count));
    if (entries == nullptr)
    {
        node.m_MaterialCount = 0;
        return nullptr;
    }
    // Each entry starts from its default value, so callers write only the two fields they have
    // values for.
    for (int32_t i = 0; i < count; ++i)
        entries[i] = RenderNodeMaterial();
    return entries;
}

// A failed worker flatten gives its slot back holding nothing: the material references taken so
// far and the custom-properties reference the copy took.
bool FailWorkerFlatten(RenderNode& node, RenderNodeMaterial* entries, int32_t taken)
{
    ReleaseMaterialEntries(entries, taken);
    node.m_Materials = nullptr;
    node.m_MaterialCount = 0;
    ReleaseSharedParameterSheet(node.m_RendererData.m_CustomProperties);
    // The pointer is cleared along with the reference; if it stayed, whoever drops the node's
    // references later would release the sheet a second time.
    node.m_RendererData.m_CustomProperties = nullptr;
    node.m_CustomPropertiesHash = 0;
    node.m_CustomPropertiesLayoutHash = 0;
    node.m_CustomPropertiesValueSize = 0;
    return false;
}

void ReleaseNodeMaterialState(MaterialSharedState* state)
{
    state->Release();
}

void InstallNodeMaterialRelease(void*)
{
    SetRenderNodeMaterialReleaseHook(&ReleaseNodeMaterialState);
}

void RemoveNodeMaterialRelease(void*)
{
    SetRenderNodeMaterialReleaseHook(nullptr);
}

// Installs the release hook at runtime initialisation and removes it at cleanup. Through the hook,
// node code can drop a material state without calling MaterialSharedState itself.
RegisterRuntimeInitializeAndCleanup s_NodeMaterialReleaseRegistration(&InstallNodeMaterialRelease,
    &RemoveNodeMaterialRelease, 0);
} // namespace

void RenderNodeMaterialLookups::AddPendingReferences()
{
    for (Slot& slot : m_Slots)
    {
        if (slot.m_PendingReferences != 0 && slot.m_SharedState != nullptr)
            slot.m_SharedState->AddRef(slot.m_PendingReferences);
        // Zeroing the count makes repeated calls harmless: after a failed flatten has settled the
        // references, the destructor adds nothing more.
        slot.m_PendingReferences = 0;
    }
}

namespace
{
// What CopyRendererDataToRenderNode writes besides the data block, which `node` already holds.
void FillRenderNodeFromRenderer(const RendererInterface& renderer, RenderNode& node, float lodFade, int32_t layer)
{
    // The data block was copied with the renderer's sheet pointer in it, and this AddRef makes
    // that pointer a reference of the node's own. The hashes and the value size are stored beside
    // it, so reading them later does not touch the sheet.
    if (ShaderParameterSheet* sheet = node.m_RendererData.m_CustomProperties)
    {
        sheet->AddRef();
        node.m_CustomPropertiesHash = sheet->GetHash();
        node.m_CustomPropertiesLayoutHash = sheet->GetLayoutHash();
        node.m_CustomPropertiesValueSize = sheet->GetValueByteSize();
    }
    else
    {
        node.m_CustomPropertiesHash = 0;
        node.m_CustomPropertiesLayoutHash = 0;
        node.m_CustomPropertiesValueSize = 0;
    }

    node.m_ClearedWord0 = 0;
    node.m_LODFade = lodFade;
    node.m_Layer = layer;
    // Renderers that are not components have no instance ID and store 0.
    node.m_ComponentInstanceID = IsComponentRenderer(renderer) ? AsComponent(renderer).GetInstanceID() : 0;
    // A plain back pointer without a reference; the renderer must outlive the node's use of it.
    node.m_Renderer = &renderer;
}
} // namespace

void CopyRendererDataToRenderNode(const RendererInterface& renderer, RenderNode& node, float lodFade)
{
    // The node already exists and may carry values from an earlier use, so these fields are reset
    // by hand. The previous sheet pointer is overwritten without a release, so the node must not
    // own one at this point.
    node.m_MeshBatchID = 0;
    node.m_RendererHalfword = 0;
    node.m_RendererWord = 0;
    node.m_LightProbeProxyVolumeIndex = -1;
    node.m_ReflectionProbeIndices[0] = -1;
    node.m_DrawFlags = 0;
    node.m_ClearedWord1 = 0;
    node.m_RendererData = renderer.GetRendererData();
    FillRenderNodeFromRenderer(renderer, node, lodFade, renderer.GetLayer());
}

RenderNode& ConstructRenderNodeFromRenderer(void* slot, const RendererInterface& renderer, float lodFade)
{
    return ConstructRenderNodeFromRenderer(slot, renderer, lodFade, renderer.GetLayer());
}

RenderNode& ConstructRenderNodeFromRenderer(void* slot, const RendererInterface& renderer, float lodFade, int32_t layer)
{
    // The constructor takes the data block directly, which saves writing a default block first and
    // then copying over it. The previous bytes of the slot are never read.
    RenderNode& node = *::new (slot) RenderNode(renderer.GetRendererData());
    FillRenderNodeFromRenderer(renderer, node, lodFade, layer);
    return node;
}

namespace
{
// `getContext` gives the probe context, asked for only by a node that interpolates probes.
template<class GetContext>
void FillRenderNodeLightProbesWith(RendererInterface& renderer, const GetContext& getContext, RenderNode& node)
{
    // This is the renderer's own block, not the node's copy, because the light-probe hint is
    // written back to it at the end. Two threads must therefore not fill probes for the same
    // renderer at once.
    RendererData& data = renderer.GetRendererData();
    const AABB worldBounds = node.m_RendererData.m_WorldBounds;

    // An ID that is not registered, or that belongs to something other than a Transform, counts as
    // no anchor, and sampling falls back to the bounds centre.
    const Transform* anchor = data.m_ProbeAnchor != 0
        ? dynamic_cast<const Transform*>(FindRegisteredObjectAnyThread(data.m_ProbeAnchor))
        : nullptr;
    const bool hasAnchor = anchor != nullptr;
    const Vector3f anchorPosition = hasAnchor ? anchor->GetPosition() : Vector3f();
    QueryRenderNodeReflectionProbes(anchor, worldBounds, node.m_ProbeSamplingBounds, node.m_ReflectionProbeIndices);

    uint32_t usage = node.m_RendererData.GetLightProbeUsage();
    const int32_t gameObjectID = IsComponentRenderer(renderer) ? AsComponent(renderer).GetGameObjectInstanceID() : 0;
    const int32_t volumeIndex = FindLightProbeProxyVolumeIndex(usage, gameObjectID, data.m_LightProbeVolumeOverride);
    node.m_LightProbeProxyVolumeIndex = static_cast<int16_t>(volumeIndex);
    // Without a proxy volume the node blends probes instead. Only the node's flags change: the
    // renderer keeps asking for a proxy volume and gets one in a later flatten if it exists by
    // then.
    if (usage == kLightProbeUsageProxyVolume && volumeIndex == -1)
    {
        usage = kLightProbeUsageBlendProbes;
        node.m_RendererData.m_FlagsB =
            static_cast<uint8_t>((node.m_RendererData.m_FlagsB & ~kRendererLightProbeUsageMask) | usage);
    }
    if (usage == kLightProbeUsageOff || usage == kLightProbeUsageCustom)
        return;

    // A renderer with a fixed index uses its hint as the tetrahedron itself. Nothing is
    // interpolated, the hint stays as it is and the probe context is never asked for.
    if ((data.m_FlagsA & kRendererFixedLightProbeIndex) != 0)
    {
        node.m_LightProbeSample = LightProbeSample();
        node.m_LightProbeSample.m_TetrahedronIndex = data.m_LightProbeHint;
        return;
    }
    const Vector3f position = hasAnchor ? anchorPosition : worldBounds.m_Center;
    // The search starts from the last tetrahedron found and stores the new one, so a renderer that
    // moves little starts close to its answer next time.
    data.m_LightProbeHint = InterpolateLightProbes(getContext(), position, data.m_LightProbeHint, node.m_LightProbeSample);
}
} // namespace

void FillRenderNodeLightProbes(RendererInterface& renderer, const LightProbeContext& context, RenderNode& node)
{
    FillRenderNodeLightProbesWith(renderer, [&context]() -> const LightProbeContext& { return context; }, node);
}

uint32_t FlattenRendererToRenderNode(RenderNodeQueue& queue, const RenderNodeFlattenContext& context)
{
    RenderNode& node = queue.GetNode(context.m_NodeIndex);
    RendererInterface& renderer = *context.m_Renderer;
    CopyRendererDataToRenderNode(renderer, node, context.m_LODFade);

    // Most nodes sample no probes; the context (the ambient probe copied and the probe set's
    // views) is made only for one that does.
    std::optional<LightProbeContext> probes;
    // Each call of this lambda would build the context again, which is fine because the fill asks
    // for it at most once. The optional lives in this function, so the returned reference stays
    // valid throughout the fill.
    FillRenderNodeLightProbesWith(renderer, [&probes]() -> const LightProbeContext& {
        InitLightProbeContext(probes.emplace(), GetLightmapSettings(), GetRenderSettings());
        return *probes;
    }, node);

    // Callers without a page cursor of their own share the queue's cursor 0.
    PageAllocatorCursor& cursor = context.m_PageCursor != nullptr ? *context.m_PageCursor : queue.GetPageCursor(0);
    FlattenRendererMaterialsShared(renderer, cursor, node);

    node.m_CustomData = nullptr;
    node.m_DrawCallback = nullptr;
    node.m_AlternativeDrawCallback = nullptr;
    node.m_BatchedDrawCallback = nullptr;
    node.m_CleanupCallback = nullptr;
    node.m_DrawFlags = 0;
    node.m_ClearedWord1 = 0;
    return context.m_NodeIndex;
}

// Fills the entries in slot order and stops at the first material that cannot be flattened. A
// material found in the lookups is answered without the lock; any other is looked up in the
// registry and then remembered. The node gets its entries only if every slot succeeded.
bool FlattenRendererMaterials(const RendererInterface& renderer, PageAllocatorCursor& cursor, RenderNode& node,
    RenderNodeMaterialLookups* lookups)
{
    const int32_t count = renderer.GetMaterialCount();
    RenderNodeMaterial* entries = ReserveMaterialEntries(cursor, node, count);
    // A renderer without materials succeeds with an empty node, so this test must come before the
    // null check, which would treat it as a failed allocation.
    if (count < 1)
        return true;
    if (entries == nullptr)
        return FailWorkerFlatten(node, nullptr, 0);

    // The registry lock is taken at the first lookup miss and held until the loop ends, so a
    // renderer with several unknown materials locks once, and one whose materials are all
    // remembered never locks.
    bool locked = false;
    bool flattened = true;
    int32_t taken = 0;
    for (; taken < count; ++taken)
    {
        const int32_t instanceID = renderer.GetMaterialID(taken);
        // Each ID has exactly one possible slot. IDs 10 and 14 both map to slot 2 and displace
        // each other, while 10 and 11 are kept side by side. The unsigned cast keeps negative IDs
        // in range: -1 becomes 4294967295 and maps to slot 3.
        RenderNodeMaterialLookups::Slot* slot =
            lookups != nullptr ? &lookups->m_Slots[uint32_t(instanceID) % RenderNodeMaterialLookups::kSlots] : nullptr;
        if (slot == nullptr || !slot->m_Used || slot->m_InstanceID != instanceID)
        {
            if (!locked)
            {
                LockObjectRegistry();
                locked = true;
            }
            Material* material = nullptr;
            if (instanceID == 0)
                material = GetFallbackMaterial();
            else
                material = dynamic_cast<Material*>(FindRegisteredObject(instanceID));
            MaterialSharedState* state = material != nullptr ? material->GetSharedDataIfReady() : nullptr;
            // An empty material slot still flattens when there is no fallback material, giving an
            // entry with a null state. A non-zero ID without a ready state makes the whole flatten
            // fail, and that answer is remembered too.
            const bool flattens = state != nullptr || (instanceID == 0 && material == nullptr);
            const int32_t customRenderQueue = instanceID == 0 || material == nullptr ? -1 : material->GetCustomRenderQueue();
            if (slot != nullptr)
            {
                // The references counted for the displaced material must reach its state before
                // the slot is overwritten, since the count and the pointer are both lost there.
                // For IDs 10, 10, 14 the second 10 leaves one pending reference, which is added
                // here when 14 takes the slot.
                if (slot->m_PendingReferences != 0 && slot->m_SharedState != nullptr)
                    slot->m_SharedState->AddRef(slot->m_PendingReferences);
                *slot = {instanceID, true, flattens, customRenderQueue, state};
            }
            if (!flattens)
            {
                flattened = false;
                // The failing entry is not counted in taken, so only the entries before it are
                // released.
                break;
            }
            entries[taken].m_SharedState = state;
            entries[taken].m_CustomRenderQueue = customRenderQueue;
            continue;
        }
        if (!slot->m_Flattens)
        {
            flattened = false;
            break;
        }
        // The entry's reference is only counted here and added to the state later in one step. The
        // entry that filled the slot has its reference already.
        if (slot->m_SharedState != nullptr)
            ++slot->m_PendingReferences;
        entries[taken].m_SharedState = slot->m_SharedState;
        entries[taken].m_CustomRenderQueue = slot->m_CustomRenderQueue;
    }
    // The lock is released before the failure path, so references are settled and dropped outside
    // it.
    if (locked)
        UnlockObjectRegistry();
    if (!flattened)
    {
        // The entries about to be released may hold references still counted in the lookups.
        if (lookups != nullptr)
            lookups->AddPendingReferences();
        return FailWorkerFlatten(node, entries, taken);
    }
    node.m_Materials = entries;
    return true;
}

namespace
{
// Main-thread fill shared by whole renderers and single materials; materialIDAt supplies the ID of
// each slot. Running out of pages leaves the node without entries but still answers true, and
// unlike the worker path it keeps the custom-properties reference.
template<class MaterialIDAt>
bool FlattenMaterialsShared(int32_t count, MaterialIDAt materialIDAt, PageAllocatorCursor& cursor, RenderNode& node)
{
    RenderNodeMaterial* entries = ReserveMaterialEntries(cursor, node, count);
    if (entries == nullptr)
        return true;
    for (int32_t i = 0; i < count; ++i)
    {
        const int32_t instanceID = materialIDAt(i);
        Material* material = instanceID != 0 ? dynamic_cast<Material*>(ResolveInstanceID(instanceID)) : nullptr;
        // ID 0, an ID that resolves to nothing and an object that is not a Material all end here.
        // The fallback uses queue -1, the value the worker path gives empty slots; without a
        // fallback material the state is null.
        if (material == nullptr)
        {
            Material* fallback = GetFallbackMaterial();
            entries[i].m_SharedState = fallback != nullptr ? fallback->AcquireSharedData() : nullptr;
            entries[i].m_CustomRenderQueue = -1;
            continue;
        }
        entries[i].m_SharedState = material->AcquireSharedData();
        entries[i].m_CustomRenderQueue = material->GetCustomRenderQueue();
    }
    node.m_Materials = entries;
    return true;
}
} // namespace

bool FlattenRendererMaterialsShared(const RendererInterface& renderer, PageAllocatorCursor& cursor, RenderNode& node)
{
    return FlattenMaterialsShared(renderer.GetMaterialCount(), [&renderer](int32_t i) { return renderer.GetMaterialID(i); },
        cursor, node);
}

bool FlattenMaterialShared(int32_t materialInstanceID, PageAllocatorCursor& cursor, RenderNode& node)
{
    // The ID function ignores its index, as the count of 1 means only slot 0 is asked for.
    return FlattenMaterialsShared(1, [materialInstanceID](int32_t) { return materialInstanceID; }, cursor, node);
}

// The occlusion culling module and the interface object it publishes. The object has no state:
// each operation forwards to the back end's loading, visibility and query code.
#include "Runtime/Rendering/Occlusion/OcclusionCullingModule.h"

#include <new>

#include "Runtime/Core/Callbacks/ModuleCallbacks.h"
#include "Runtime/Core/Callbacks/ModuleRegistration.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Rendering/Culling/CullingParameters.h"
#include "Runtime/Rendering/Occlusion/OcclusionBlobView.h"
#include "Runtime/Rendering/Occlusion/OcclusionCullingSettings.h"
#include "Runtime/Rendering/Occlusion/OcclusionPortalState.h"
#include "Runtime/Rendering/Occlusion/OcclusionQuery.h"
#include "Runtime/Rendering/Occlusion/OcclusionVisibility.h"

namespace
{
// Callers hold the back end's objects only as void pointers: loaded data, visibility records,
// shadow buffers and portal states. Each method casts its pointer back itself or passes it on, so
// a pointer of one kind must never be given where another is expected.
class OcclusionCullingModule final : public OcclusionCullingInterface
{
public:
    bool IsModulePresent() const override { return true; }
    const void* LoadOcclusionData(const void* blob, int32_t size) override { return LoadOcclusionBlob(blob, size); }
    void UnloadOcclusionData(const void* data) override { UnloadOcclusionBlob(data); }
    int32_t GetOcclusionDataSize(const void* data) const override
    {
        // Data without a readable header gives size 0. The asset's Transfer copies bytes only for
        // a size above 0, so it then stores an empty blob.
        const OcclusionBlobView view = ViewOcclusionBlob(data);
        return view.header != nullptr ? static_cast<int32_t>(view.header->size) : 0;
    }
    int32_t GetObjectCount(const void* data) const override
    {
        const OcclusionBlobView view = ViewOcclusionBlob(data);
        return view.header != nullptr ? view.header->objectCount : 0;
    }
    uint32_t GetObjectUserIndex(const void* data, int32_t objectIndex) const override
    {
        const OcclusionBlobView view = ViewOcclusionBlob(data);
        // Zero is a real user index, that of global renderer 0, so a missing header, a blob
        // without user indices and an index outside [0, objectCount) are all answered with
        // 0xFFFFFFFF instead.
        if (view.header == nullptr || (view.header->flags & kOcclusionBlobHasUserIndices) == 0 || objectIndex < 0 ||
            objectIndex >= view.header->objectCount)
            return 0xFFFFFFFFu;
        return view.objects[objectIndex].userIndex;
    }
    void* CreateShadowCullingBuffer() override { return CreateOcclusionShadowBuffer(); }
    void FreeShadowCullingBuffer(void* buffer) override { FreeOcclusionShadowBuffer(buffer); }
    const void* GetOcclusionBuffer(const void* visibility) const override
    {
        // The result is the buffer held in the record, not a copy, so it must not be used after
        // DestroyVisibility has been called for that record.
        return visibility != nullptr ? static_cast<const OcclusionVisibilityRecord*>(visibility)->buffer : nullptr;
    }
    void* CreateVisibility(const void* data, int32_t* objectBuffer, MemLabelIdentifier label) override
    {
        // The object count comes through the interface's own table, as every caller sees it.
        return CreateOcclusionVisibility(data, GetObjectCount(data), objectBuffer, label);
    }
    void DestroyVisibility(void* visibility, bool freeObjectBuffer, MemLabelIdentifier label) override
    {
        DestroyOcclusionVisibility(visibility, freeObjectBuffer, label);
    }
    void SetPortalOpen(const void* data, void* portalState, int32_t portalIndex, bool open) override
    {
        // Missing data or a null portal state is ignored silently; only an index outside the
        // portal count is reported.
        const OcclusionBlobView view = ViewOcclusionBlob(data);
        if (view.header == nullptr || portalState == nullptr)
            return;
        // Compared unsigned, so a negative index is refused as well.
        if (static_cast<uint32_t>(portalIndex) >= static_cast<uint32_t>(view.header->portalCount))
        {
            ReportError("Invalid portal index");
            return;
        }
        // One bit per portal, 32 to a word: portal 37 is bit 5 of word 1, mask 0x20. Opening sets
        // that bit, closing clears it, and the other 31 portals of the word keep their state. The
        // word is read, changed and written back without a lock, so changes to portals that share
        // a word must not run at the same time.
        uint32_t& word = static_cast<uint32_t*>(portalState)[portalIndex / 32];
        const uint32_t bit = 1u << (portalIndex % 32);
        word = open ? (word | bit) : (word & ~bit);
    }
    void* CreatePortalState(const void* data) override { return BuildOcclusionPortalState(data); }
    void TestSphereRangeVisibility(const SphereCullingContext& context, JobRange& range) override
    {
        // The range is passed on by non-const reference, so a caller has to read it again after
        // the call. The shadow caster version below takes its range const and answers through the
        // return value.
        RunOcclusionSphereRangeTest(context, range);
    }
    int32_t CullShadowCasterRange(const ShadowCasterCullingContext& context, const JobRange& range,
        int32_t jobIndex) override
    {
        return RunOcclusionShadowCasterRange(context, range, jobIndex);
    }
    void MergeVisibility(CullingOutput& output, const void* data, void* const* visibilities, int32_t count) override
    {
        MergeOcclusionVisibility(output, data, visibilities, count);
    }
    bool QueryCameraVisibility(void* visibility, const CullingParameters& parameters, int32_t flags, int32_t jobIndex,
        int32_t jobCount) override
    {
        // Bit 1 is set whatever the caller passed, so flags 4 goes on as 6. True means that the
        // query returned kOcclusionQueryNotCompleted; any other result becomes false, so true must
        // not be read as a finished query.
        return RunOcclusionCameraQuery(visibility, parameters, flags | 2, jobIndex, jobCount, parameters.m_OcclusionTuning,
                   -1.0f) == kOcclusionQueryNotCompleted;
    }
    int32_t PrepareShadowCulling(void* shadowBuffer, const void* visibility, const CullingParameters& parameters,
        const float lightVector[3], const Vector3f* receiverBoxes, int32_t boxCount) override
    {
        return PrepareOcclusionShadowBuffer(shadowBuffer, visibility, parameters, lightVector, receiverBoxes, boxCount);
    }
    void TestBoundsVisibility(const AABB* bounds, const void* occlusionBuffer, int32_t* indices,
        int32_t& count) const override
    {
        // Both the index list and the count can change in the call, so a count read before it is
        // out of date afterwards.
        TestOcclusionBounds(bounds, occlusionBuffer, indices, count);
    }
    void TestSphereVisibilityFlags(const Vector4f* spheres, const void* occlusionBuffer, int32_t first, int32_t end,
        uint8_t* flags, uint8_t mask, bool clearHidden) const override
    {
        TestOcclusionSphereFlags(spheres, occlusionBuffer, first, end, flags, mask, clearHidden);
    }
};

// Owns the published object. It is null before initialisation and after clean-up, and both
// functions use it to tell whether there is work to do.
OcclusionCullingModule* s_OcclusionCullingModule = nullptr;

void AfterOcclusionCullingClassRegistration() {}

struct OcclusionCullingModuleRegistration
{
    // Runs during static initialisation, when the order between source files is not fixed. It
    // therefore only stores a function pointer; the class and the callbacks are registered when
    // the hook is called.
    OcclusionCullingModuleRegistration()
    {
        SetModuleRegistrationHook(kModuleSlotOcclusionCulling, &RegisterOcclusionCullingModule);
    }
};
OcclusionCullingModuleRegistration s_OcclusionCullingModuleRegistration;
} // namespace

void InitializeOcclusionCullingModule()
{
    // A repeated call keeps the existing object, so interface pointers already handed out stay
    // valid and no second block is allocated.
    if (s_OcclusionCullingModule != nullptr)
        return;
    void* memory = AllocateMemory(sizeof(OcclusionCullingModule), 16, kMemCulling);
    // Nothing is published when the allocation fails, and as the pointer stays null a later call
    // can try again.
    if (memory == nullptr)
        return;
    s_OcclusionCullingModule = new (memory) OcclusionCullingModule;
    SetOcclusionCullingInterface(s_OcclusionCullingModule);
}

void CleanupOcclusionCullingModule()
{
    if (s_OcclusionCullingModule != nullptr)
    {
        // The object was built with placement new in memory from AllocateMemory, so it is
        // destroyed by hand and its block returned under the same label; a plain delete would not
        // match that allocation.
        s_OcclusionCullingModule->~OcclusionCullingModule();
        FreeMemory(s_OcclusionCullingModule, kMemCulling);
        s_OcclusionCullingModule = nullptr;
    }
    // Stands outside the test, so clean-up without an earlier initialisation withdraws the
    // interface too.
    SetOcclusionCullingInterface(nullptr);
}

void RegisterOcclusionCullingModule()
{
    // The settings class has no registrar of its own, so it becomes known to the type system here.
    RegisterOcclusionCullingSettingsClass();
    // A full list reports "Callback registration failed. Increase kMaxCallback." and refuses.
    ModuleCallbacks& callbacks = GetModuleCallbacks();
    // The module registers no script bindings: its entry in that list does nothing.
    callbacks.registerScriptBindings.Register(&AfterOcclusionCullingClassRegistration);
    // Should these two be listed twice, the second initialise returns early and the second
    // clean-up finds a null pointer and frees nothing.
    callbacks.initialize.Register(&InitializeOcclusionCullingModule);
    callbacks.cleanup.Register(&CleanupOcclusionCullingModule);
}

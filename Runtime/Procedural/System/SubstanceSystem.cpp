/*
 * Runs the links and computations of procedural materials on a thread of its own while the main
 * thread asks and collects. Requests gather in m_ToProcessingThread, and UpdateStep swaps them
 * into m_ProcessingList and wakes the thread when it is idle. Answers come back through
 * m_ToMainThread, guarded by the m_ToMainLock flag, and are dispatched from m_MainList a share at
 * a time. Finished pixels wait in m_FinishedOutputs until they are uploaded, a limited number of
 * materials per step. Counters of pending commands, outputs and fences tell IsBusy, and through it
 * WaitForAll, when the work has settled.
 */
#include "Runtime/Procedural/System/SubstanceSystem.h"

#include <algorithm>
#include <new>
#include <utility>

#include "Runtime/Core/Logging/Assert.h"
#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Threads/CurrentThread.h"
#include "Runtime/Bundles/CachingManager.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Object/WorldState.h"
#include "Runtime/Player/Time/TimeManager.h"
#include "Runtime/Procedural/Material/ProceduralMaterial.h"
#include "Runtime/Procedural/Material/ProceduralMaterialData.h"
#include "Runtime/Procedural/Texture/ProceduralTexture.h"
#include "Runtime/Rendering/Textures/Image.h"
#include "Runtime/Rendering/Textures/ImagePasses.h"
#include "Runtime/Rendering/Textures/Texture2D.h"

namespace
{
SubstanceSystem* g_System = nullptr;

/// Lists keep their storage between batches unless a burst made them this large.
constexpr size_t kKeptCommandStorage = 32;
// In seconds, as WaitForMaterial adds it up and compares the sum with a watchdog that it reports
// in seconds.
constexpr double kWaitPoll = 0.001;

void* OnMalloc(size_t size, size_t alignment)
{
    void* memory = AllocateMemory(size, alignment, kMemSubstance, kAllocateOptionReturnNullIfOutOfMemory);
    if (memory == nullptr)
        ReportLogEntry(FormatString("Could not allocate %d bytes in OnMalloc (SubstanceSystem)", int32_t(uint32_t(size))).c_str(),
            0, __FILE__, __LINE__, kLogModeError, 0);
    return memory;
}

void OnFree(void* pointer)
{
    FreeMemory(pointer, kMemSubstance);
}

void EmptyCallback()
{
}

/// The registered procedural material of an ID, loaded when `load` and it is not in memory.
ProceduralMaterial* ResolveMaterial(int32_t id, bool load)
{
    if (id == 0)
        return nullptr;
    Object* object = load ? ResolveInstanceID(id) : FindRegisteredObject(id);
    if (object == nullptr || !object->IsDerivedFrom(*ProceduralMaterial::GetClassTypeRecord()))
        return nullptr;
    return static_cast<ProceduralMaterial*>(object);
}

ProceduralTexture* FindTexture(int32_t id)
{
    Object* object = id != 0 ? FindRegisteredObject(id) : nullptr;
    if (object == nullptr || !object->IsDerivedFrom(*ProceduralTexture::GetClassTypeRecord()))
        return nullptr;
    return static_cast<ProceduralTexture*>(object);
}

/// Keeps the order of the rest.
void EraseAt(dynamic_array<int32_t>& ids, size_t index)
{
    // The index must lie inside the list, because the last element is dropped in any case; 4, 7, 9
    // without index 1 becomes 4, 9.
    for (size_t j = index; j + 1 < ids.size(); ++j)
        ids[j] = ids[j + 1];
    ids.pop_back();
}

// The kinds whose command owns a record. A new kind that carries one has to be listed here, or
// FreeCommand drops the pointer without destroying the record.
bool CarriesData(int32_t kind)
{
    return kind == kSubstanceReleaseCache || kind == kSubstanceCompute || kind == kSubstanceLink
        || kind == kSubstanceApplyAndCompute || kind == kSubstanceApply;
}
} // namespace

SubstanceSystem* GetSubstanceSystem()
{
    return g_System;
}

SubstanceSystem::SubstanceSystem(const SubstanceOutputCache* cache)
    : m_Computation(m_Budget, cache), m_GivenCache(cache)
{
    // `this` travels as the context's user data and comes back as userData in the static
    // callbacks.
    KitCreateContext(&m_KitContext, this, kKitEngineVersion, 0);
    KitSetCallback(m_KitContext, kKitCallbackMalloc, reinterpret_cast<void*>(&OnMalloc));
    KitSetCallback(m_KitContext, kKitCallbackFree, reinterpret_cast<void*>(&OnFree));
    KitSetCallback(m_KitContext, kKitCallbackImageInput, reinterpret_cast<void*>(&SubstanceSystem::OnImageInputRequest));
    m_Computation.SetTextureRequester(&SubstanceSystem::RequestTextureInputOf, this);
    KitSetCallback(m_KitContext, kKitCallbackEmpty, reinterpret_cast<void*>(&EmptyCallback));
    KitSetCallback(m_KitContext, kKitCallbackBudgetExceeded, reinterpret_cast<void*>(&SubstanceSystem::OnBudgetExceeded));
    KitSetCallback(m_KitContext, kKitCallbackOutputCompleted, reinterpret_cast<void*>(&SubstanceSystem::OnOutputCompleted));
    m_Budget.m_ProcessorUsage.store(m_ProcessorUsage, std::memory_order_relaxed);
    m_Thread.SetName("QueltSubstanceThread");
    // Started after the callbacks are in place, because the loop uses this object and its kit
    // context from then on.
    m_Thread.Run(&SubstanceSystem::ProcessingLoop, this, 0, -1);
    m_Thread.SetPriority(kLowPriority);
}

SubstanceSystem::~SubstanceSystem()
{
    Uninstall();
    // Quit is signalled before the wake-up, so the loop finds it set once it wakes. After
    // WaitForExit the processing thread no longer touches the lists, which is why they are emptied
    // without taking the flag.
    m_Thread.SignalQuit();
    m_WakeThread.Signal();
    // A batch still running may be waiting for the answer flag: the handshake lets it go on.
    m_MainHandshake.Signal();
    m_Thread.WaitForExit(false);
    {
        MutexAutoLock lock(m_HandleUsersLock);
        m_HandleUsers.clear();
    }
    for (dynamic_array<SubstanceCommand>* list : {&m_ToProcessingThread, &m_ProcessingList, &m_ToMainThread, &m_MainList})
    {
        for (SubstanceCommand& command : *list)
            FreeCommand(command);
        list->clear();
        list->shrink_to_fit();
    }
    for (ProceduralMaterialData* data : m_LinkQueue)
        DestroyData(data);
    m_LinkQueue.clear();
    m_LinkQueue.shrink_to_fit();
    for (FinishedOutput& output : m_FinishedOutputs)
        OnFree(output.texture.buffer);
    m_FinishedOutputs.clear();
    m_FinishedOutputs.shrink_to_fit();
    for (SubstanceCachedTexture& output : m_CurrentOutputs)
        OnFree(output.texture.buffer);
    m_CurrentOutputs.clear();
    m_CurrentOutputs.shrink_to_fit();
    m_AnimatedMaterials.clear();
    m_AnimatedMaterials.shrink_to_fit();
    if (m_KitContext != nullptr)
        KitReleaseContext(m_KitContext);
    m_KitContext = nullptr;
    // Built with placement new in m_OutputCacheStorage, so it is destroyed by hand and its storage
    // is not freed.
    if (m_OutputCache != nullptr)
        m_OutputCache->~SubstanceOutputCache();
    m_OutputCache = nullptr;
}

void SubstanceSystem::Install()
{
    if (m_Installed)
        return;
    // Uninstall puts these three back, so systems installed over one another have to be removed in
    // reverse order.
    m_PreviousQueue = GetSubstanceMaterialQueue();
    m_PreviousOwner = GetSubstanceHolderOwner();
    m_PreviousSystem = g_System;
    SetSubstanceMaterialQueue(this);
    SetSubstanceHolderOwner(this);
    g_System = this;
    m_Installed = true;
}

void SubstanceSystem::Uninstall()
{
    if (!m_Installed)
        return;
    SetSubstanceMaterialQueue(m_PreviousQueue);
    SetSubstanceHolderOwner(m_PreviousOwner);
    g_System = m_PreviousSystem;
    m_Installed = false;
}

// Counterpart of SnapshotOf, which places the record in raw memory: destructor first, then the
// memory under the same label.
void SubstanceSystem::DestroyData(ProceduralMaterialData* data)
{
    if (data == nullptr)
        return;
    data->~ProceduralMaterialData();
    FreeMemory(data, kMemSubstance);
}

void SubstanceSystem::FreeCommand(SubstanceCommand& command)
{
    if (CarriesData(command.kind))
        DestroyData(command.data);
    command.data = nullptr;
    if (command.kind == kSubstanceOutput)
        OnFree(command.texture.buffer);
    command.texture.buffer = nullptr;
}

// The snapshot is a record of its own, so the processing thread can work on it while the main
// thread goes on changing the material. Whoever receives the pointer must pass it on or call
// DestroyData.
ProceduralMaterialData* SubstanceSystem::SnapshotOf(const ProceduralMaterial& material) const
{
    void* memory = AllocateMemory(sizeof(ProceduralMaterialData), 16, kMemSubstance);
    ProceduralMaterialData* data = new (memory) ProceduralMaterialData();
    material.SnapshotInto(*data);
    return data;
}

// Main thread only, hence no lock on the list. The command is counted before it is stored and
// counted off by DispatchSome after it ran, so IsBusy covers it for its whole life.
void SubstanceSystem::PushToProcessing(const SubstanceCommand& command)
{
    m_PendingCommands.fetch_add(1, std::memory_order_acq_rel);
    m_ToProcessingThread.push_back(command);
}

// The caller holds m_ToMainLock, taken with TakeToMainLock and returned with GiveToMainLock around
// a whole group of pushes, so the main thread swaps out a group complete or not at all.
void SubstanceSystem::PushToMainLocked(const SubstanceCommand& command)
{
    m_PendingCommands.fetch_add(1, std::memory_order_acq_rel);
    m_ToMainThread.push_back(command);
}

// Flag 0 is free and 1 is taken. The main thread tries it just once in UpdateStep and does not
// block, so it is this side that sleeps until the handshake.
void SubstanceSystem::TakeToMainLock()
{
    int32_t expected = 0;
    while (!m_ToMainLock.compare_exchange_strong(expected, 1, std::memory_order_acquire))
    {
        // A failed exchange has stored the 1 it found in `expected`; without the reset the next
        // try would match a taken flag and enter while it is held.
        expected = 0;
        m_ToMainWaiter.store(1, std::memory_order_release);
        // The main thread may have given the flag back before it saw the waiter: try once more
        // before sleeping, or the wait lasts until the next Update.
        if (m_ToMainLock.compare_exchange_strong(expected, 1, std::memory_order_acquire))
            break;
        expected = 0;
        if (m_Thread.IsQuitSignaled())
        {
            // Shutdown: the main thread no longer drains; take the flag without the hand-shake.
            while (!m_ToMainLock.compare_exchange_weak(expected, 1, std::memory_order_acquire))
                expected = 0;
            break;
        }
        // The same signal also answers texture requests and shutdown, so waking proves nothing and
        // the loop tries the flag again.
        m_MainHandshake.WaitForSignal();
    }
}

void* SubstanceSystem::ProcessingLoop(void* userData)
{
    SubstanceSystem& system = *static_cast<SubstanceSystem*>(userData);
    while (!system.m_Thread.IsQuitSignaled())
    {
        system.m_WakeThread.WaitForSignal();
        // m_ProcessingList belongs to this thread while m_ProcessingThreadBusy is 1. The flag is
        // cleared after the dispatch has emptied the list, which lets UpdateStep swap in the next
        // batch. The wake-up of a shutdown may find the list empty.
        if (!system.m_ProcessingList.empty())
            system.Dispatch(system.m_ProcessingList, true);
        system.m_ProcessingThreadBusy.exchange(0, std::memory_order_acq_rel);
    }
    return nullptr;
}

void SubstanceSystem::OnOutputCompleted(KitHandle* handle, uint32_t outputIndex, void* userData)
{
    static_cast<SubstanceSystem*>(userData)->m_Computation.OnOutputCompleted(handle, outputIndex);
}

void SubstanceSystem::OnImageInputRequest(KitHandle* handle, uint32_t inputIndex, const KitImageRequest* request, void* userData)
{
    SubstanceComputation::ImageInputCallback(handle, inputIndex, request, &static_cast<SubstanceSystem*>(userData)->m_Computation);
}

void SubstanceSystem::RequestTextureInputOf(void* user, int32_t materialID, int32_t textureID, ImageView* image)
{
    static_cast<SubstanceSystem*>(user)->RequestTextureInput(materialID, textureID, image);
}

void SubstanceSystem::RequestTextureInput(int32_t materialID, int32_t textureID, ImageView* image)
{
    m_TextureRequestMaterial = materialID;
    m_TextureRequestTexture = textureID;
    m_TextureRequestImage = image;
    // Raised last: the release ordering makes the three fields above visible to the main thread
    // before it can see the request.
    m_TextureRequestPending.exchange(1, std::memory_order_acq_rel);
    // The main thread serves the request in its next Update (or wait step) and posts the
    // handshake; a destruction posts it too, so this never outlives the system.
    m_MainHandshake.WaitForSignal();
}

void SubstanceSystem::ServeTextureRequest()
{
    int32_t pending = 1;
    if (!m_TextureRequestPending.compare_exchange_strong(pending, 0, std::memory_order_acq_rel))
        return;
    static const uint8_t kMissing[4] = {255, 0, 0, 255};
    ImageView& image = *m_TextureRequestImage;
    Object* object = m_TextureRequestTexture != 0 ? ResolveInstanceID(m_TextureRequestTexture) : nullptr;
    Texture* texture = object != nullptr && object->IsDerivedFrom(*Texture::GetClassTypeRecord()) ? static_cast<Texture*>(object) : nullptr;
    if (texture == nullptr)
        FillColor(image, kMissing, 3);
    else if (texture->CopyMipToImage(image, 2, true, 0))
    {
        if (texture->GetLightmapFormat() == 3)
            ExpandPackedNormals(image);
        // Textures keep their bottom row first; the kit reads the top row first.
        FlipVertically(image);
    }
    else
    {
        const ProceduralMaterial* material = ResolveMaterial(m_TextureRequestMaterial, true);
        const char* name = material != nullptr ? material->GetName() : "INVALID";
        const Texture2D* plain = texture->IsDerivedFrom(*Texture2D::GetClassTypeRecord()) ? static_cast<const Texture2D*>(texture) : nullptr;
        // The copy failed, and this decides which message fits: pixels in memory point to a format
        // that cannot be unpacked, none to a texture that was not kept in RAM.
        const bool inMemory = plain != nullptr ? plain->GetPixelData() != nullptr : texture->IsReadable();
        ReportLogEntry(
            FormatString(inMemory ? "ProceduralMaterial(%s): Texture input is compressed in undecompressable format, you should "
                                    "switch it to RAW, then reimport the material"
                                  : "ProceduralMaterial(%s): Unexpected error (Texture input is not in RAM), try a reimport",
                name)
                .c_str(),
            0, __FILE__, __LINE__, kLogModeError, texture->GetInstanceID());
        FillColor(image, kMissing, 3);
    }
    // Sent on success and failure alike, because the processing thread sleeps until the image has
    // been filled.
    m_MainHandshake.Signal();
}

void SubstanceSystem::OnBudgetExceeded(void* userData)
{
    SubstanceSystem& system = *static_cast<SubstanceSystem*>(userData);
    // m_CurrentData is set only while Compute runs; outside it there is no holder to name and the
    // call does nothing.
    if (system.m_CurrentData != nullptr)
        system.m_Budget.OnBudgetExceeded(system.m_CurrentData->GetHolder());
}

// ---- main-thread requests ----

void SubstanceSystem::QueueSubstance(ProceduralMaterial& material, bool rebuildHandle)
{
    // The request goes one of three ways: without a kit handle the material is linked first, with
    // rebuildHandle the handle's budget is reset through a release-cache command, and otherwise a
    // computation is queued. A request that finds its like still waiting in m_ToProcessingThread
    // is folded into it, so that list holds at most one computation per material.
    if (material.IsBroken())
        return;
    // Scripts meet the frozen check in the operation they call. Requests that reach here from a
    // load, an animation step or a processed answer have no script to receive an exception (it
    // would end the process), so a frozen material is simply not queued and the computation its
    // caller counted is given back (a handle rebuild counts none).
    if (material.IsFrozen())
    {
        if (!rebuildHandle)
            material.FinishRebuild();
        return;
    }
    ProceduralMaterialData& own = material.GetData();
    SubstanceHandleHolder* holder = own.GetHolder();
    if (holder == nullptr || holder->m_KitHandle == nullptr)
    {
        const bool playing = IsWorldPlaying();
        // Set before QueueLink, because the snapshot taken there carries the flag to LinkQueued,
        // which otherwise ends such a material after the link without computing.
        if (playing && (own.m_LoadingBehavior == 0 || own.m_LoadingBehavior == 5))
            own.m_Flags |= kProceduralComputeAfterLink;
        // False means the new link command now carries the caller's counted rebuild on. True means
        // an earlier link is still waiting, and this request's count is given back except in the
        // bake-and-discard case below.
        if (!QueueLink(material))
            return;
        if (!(playing && own.m_LoadingBehavior == kProceduralBakeAndDiscard))
            material.FinishRebuild();
        return;
    }
    if (rebuildHandle)
    {
        InvalidateHandleUsers(holder->m_KitHandle);
        // One waiting command per holder is enough, since the handle it resets is shared by the
        // holder's users.
        for (const SubstanceCommand& command : m_ToProcessingThread)
            if (command.kind == kSubstanceReleaseCache && command.data->GetHolder() == holder)
                return;
        SubstanceCommand command;
        command.kind = kSubstanceReleaseCache;
        command.data = SnapshotOf(material);
        PushToProcessing(command);
        return;
    }
    for (SubstanceCommand& command : m_ToProcessingThread)
        if (command.kind == kSubstanceCompute && command.data->m_MaterialID == own.m_MaterialID)
        {
            // The waiting command takes the newest values and will answer for both requests, so
            // one of the two counted rebuilds ends here.
            material.SnapshotInto(*command.data);
            material.FinishRebuild();
            return;
        }
    SubstanceCommand command;
    command.kind = kSubstanceCompute;
    command.data = SnapshotOf(material);
    PushToProcessing(command);
}

bool SubstanceSystem::QueueLink(ProceduralMaterial& material)
{
    const ProceduralMaterialData& own = material.GetData();
    if (material.IsBroken() || (own.GetHolder() != nullptr && own.GetHolder()->m_KitHandle != nullptr))
        return false;
    for (const SubstanceCommand& command : m_ToProcessingThread)
        if (command.kind == kSubstanceLink && command.data->m_MaterialID == own.m_MaterialID)
            return true;
    SubstanceCommand command;
    command.kind = kSubstanceLink;
    command.data = SnapshotOf(material);
    PushToProcessing(command);
    // UpdateStep turns any number of these into one link-pending command behind the link commands,
    // so materials requested together are packed as one batch.
    m_LinkRequests.fetch_add(1, std::memory_order_acq_rel);
    return false;
}

void SubstanceSystem::ClearProcessingQueue()
{
    // Takes effect at once, while the command that undoes it waits at the end of the list. With
    // computations A and B queued before it and not yet begun, and C queued after it, A and B are
    // answered as skipped and C is computed.
    m_ProcessingEnabled.exchange(0, std::memory_order_acq_rel);
    SubstanceCommand command;
    command.kind = kSubstanceEnableProcessing;
    PushToProcessing(command);
}

bool SubstanceSystem::IsCachedDataAvailable(const ProceduralMaterialData& data) const
{
    // Only the main thread changes the computation's cache, so reading it here races with nothing.
    const SubstanceOutputCache* cache = m_Computation.GetCache();
    return cache != nullptr && cache->IsCachedDataAvailable(data.m_Hash, SubstanceComputation::DescribeOutputs(data));
}

void SubstanceSystem::SetProcessorUsage(int32_t usage)
{
    m_ProcessorUsage = usage;
    m_Budget.m_ProcessorUsage.store(usage, std::memory_order_relaxed);
    m_Thread.SetPriority(usage == 2 || usage == 3 ? kNormalPriority : kLowPriority);
}

bool SubstanceSystem::IsBusy() const
{
    // The counters are read in the order work moves through them, and the next counter is raised
    // before the previous one is lowered, so work on its way is not missed.
    return m_PendingCommands.load(std::memory_order_acquire) > 0 || m_PendingOutputs.load(std::memory_order_acquire) > 0
        || m_PendingFences.load(std::memory_order_acquire) > 0;
}

void SubstanceSystem::AddAnimatedMaterial(ProceduralMaterial& material)
{
    if ((material.GetData().m_Flags & kProceduralAnimated) == 0)
        return;
    const int32_t id = material.GetInstanceID();
    for (int32_t animated : m_AnimatedMaterials)
        if (animated == id)
            return;
    m_AnimatedMaterials.push_back(id);
}

void SubstanceSystem::RemoveAnimatedMaterial(int32_t materialID)
{
    for (size_t i = 0; i < m_AnimatedMaterials.size(); ++i)
        if (m_AnimatedMaterials[i] == materialID)
        {
            EraseAt(m_AnimatedMaterials, i);
            if (m_AnimatedMaterials.empty())
                m_AnimatedMaterials.shrink_to_fit();
            return;
        }
}

void SubstanceSystem::RemoveHandleUser(KitHandle* handle, int32_t materialID)
{
    MutexAutoLock lock(m_HandleUsersLock);
    m_HandleUsers[uintptr_t(handle)].erase(materialID);
}

void SubstanceSystem::InvalidateHandleUsers(KitHandle* handle)
{
    dynamic_array<int32_t> users(kMemTempAlloc);
    {
        MutexAutoLock lock(m_HandleUsersLock);
        // Copied out so that the lock is held for the list alone and not while ResolveMaterial may
        // load objects.
        for (int32_t id : m_HandleUsers[uintptr_t(handle)])
            if (id != 0)
                users.push_back(id);
    }
    for (int32_t id : users)
        if (ProceduralMaterial* material = ResolveMaterial(id, true))
            material->GetData().ReleaseInputImages();
}

void SubstanceSystem::ForgetHolder(SubstanceHandleHolder* holder)
{
    if (holder->m_KitHandle != nullptr)
    {
        MutexAutoLock lock(m_HandleUsersLock);
        // The map is keyed by the handle's address, which a later handle may be given again; a
        // stale entry would then list the wrong materials as its users.
        m_HandleUsers.erase(uintptr_t(holder->m_KitHandle));
    }
    m_Budget.ForgetOwner(holder);
}

void SubstanceSystem::ReleaseKitHandle(KitHandle* handle)
{
    // On the main thread the handle may be in use by the running batch, so while the processing
    // thread is busy the release waits in the queue. With that thread idle it is done directly:
    // only UpdateStep starts a batch, so none can begin meanwhile.
    if (!CurrentThread::IsMainThread() || m_ProcessingThreadBusy.load(std::memory_order_acquire) == 0)
    {
        KitReleaseHandle(handle);
        return;
    }
    SubstanceCommand command;
    command.kind = kSubstanceReleaseHandle;
    command.handle = handle;
    PushToProcessing(command);
}

// ---- the per-frame step ----

void SubstanceSystem::Update(bool skipAnimation)
{
    UpdateStep(skipAnimation);
}

void SubstanceSystem::UpdateStep(bool skipAnimation)
{
    // Added before the hand-over below, so it lands behind the link commands it is for and leaves
    // in the same batch.
    if (m_LinkRequests.exchange(0, std::memory_order_acq_rel) > 0)
    {
        SubstanceCommand command;
        command.kind = kSubstanceLinkPending;
        PushToProcessing(command);
    }

    int32_t unlocked = 0;
    // One try without waiting: if the processing thread is filling the list, its answers are
    // collected in a later step.
    if (m_ToMainLock.compare_exchange_strong(unlocked, 1, std::memory_order_acquire))
    {
        // Swapped out so the flag is held only for the exchange, not for the dispatch; answers
        // still left from an earlier frame go first.
        if (m_MainList.empty() && !m_ToMainThread.empty())
            m_ToMainThread.swap(m_MainList);
        GiveToMainLock();
        int32_t waiter = 1;
        if (m_ToMainWaiter.compare_exchange_strong(waiter, 0, std::memory_order_acq_rel))
            m_MainHandshake.Signal();
    }
    // A bounded share of the answers a frame, so a thousand materials finishing together spread
    // over frames instead of stalling one.
    if (!m_MainList.empty())
        DispatchSome(m_MainList, false, m_MainListNext, kSubstanceAnswersPerUpdate);

    int32_t idle = 0;
    // Moving the flag from 0 to 1 gives the main thread m_ProcessingList and the computation's
    // cache until the wake-up signal. If the thread is still busy, the commands stay and gather
    // for a later step.
    if (!m_ToProcessingThread.empty() && m_ProcessingThreadBusy.compare_exchange_strong(idle, 1, std::memory_order_acq_rel))
    {
        FollowCurrentCache();
        m_ToProcessingThread.swap(m_ProcessingList);
        m_WakeThread.Signal();
    }

    ServeTextureRequest();

    // Left out during a wait, since animation queues new computations that the wait would then
    // have to sit out as well.
    if (!m_WaitingForCompletion && !skipAnimation && IsWorldPlaying())
        AnimateMaterials();

    IntegrateFinishedOutputs();
}

void SubstanceSystem::FollowCurrentCache()
{
    if (!m_UseAssetBundleCache)
    {
        // Back to the cache the system was made with.
        if (m_OutputCache != nullptr)
        {
            m_OutputCache->~SubstanceOutputCache();
            m_OutputCache = nullptr;
            m_FollowedCache = nullptr;
            m_Computation.SetCache(m_GivenCache);
        }
        return;
    }
    // The asset-bundle cache is made on first use over the user's folder: only a batch with a
    // caching material's computation makes it.
    bool caching = false;
    for (const SubstanceCommand& command : m_ToProcessingThread)
        caching = caching || (command.kind == kSubstanceCompute && (command.data->m_LoadingBehavior == 4 || command.data->m_LoadingBehavior == 5));
    CachingManager* manager = caching ? &GetCachingManager() : FindCachingManager();
    Cache* current = manager != nullptr ? manager->GetCurrentCacheForWriting() : nullptr;
    if (current == m_FollowedCache)
        return;
    // The old cache has to be destroyed first because the new one is built in the same storage.
    if (m_OutputCache != nullptr)
        m_OutputCache->~SubstanceOutputCache();
    m_OutputCache = current != nullptr ? new (m_OutputCacheStorage) SubstanceOutputCache(*current, &OnMalloc, &OnFree) : nullptr;
    m_FollowedCache = current;
    m_Computation.SetCache(m_OutputCache);
}

void SubstanceSystem::AnimateMaterials()
{
    const TimeManager* time = GetTimeManagerForReading();
    const float now = time != nullptr ? float(time->GetCurTime()) : 0.0f;
    for (size_t i = 0; i < m_AnimatedMaterials.size();)
    {
        ProceduralMaterial* material = ResolveMaterial(m_AnimatedMaterials[i], true);
        if (material == nullptr)
        {
            // The next ID has moved to index i, so i is not advanced.
            EraseAt(m_AnimatedMaterials, i);
            continue;
        }
        material->UpdateAnimation(now);
        ++i;
    }
}

void SubstanceSystem::IntegrateFinishedOutputs()
{
    if (m_FinishedOutputs.empty())
        return;
    // One flat list, ordered by material and then arrival, keeps its storage between frames: a
    // map of lists allocated a node and a list for every material that finished. Answers arrive
    // mostly in material order, so the sort runs only when one came out of order.
    if (!m_FinishedOutputsSorted)
    {
        // std::sort does not keep equal elements in order, so the arrival number decides within a
        // material; a texture finished twice then ends up with the later pixels.
        std::sort(m_FinishedOutputs.begin(), m_FinishedOutputs.end(), [](const FinishedOutput& a, const FinishedOutput& b) {
            return a.materialID != b.materialID ? a.materialID < b.materialID : a.sequence < b.sequence;
        });
        m_FinishedOutputsSorted = true;
    }
    // Counted before the last output is counted off, so another thread's IsBusy never sees every
    // counter at 0 between the last upload and its fence.
    m_PendingFences.fetch_add(1, std::memory_order_acq_rel);
    size_t first = 0;
    for (size_t n = 0; n < kSubstanceMaterialsPerUpdate && first < m_FinishedOutputs.size(); ++n)
    {
        const int32_t materialID = m_FinishedOutputs[first].materialID;
        size_t end = first;
        while (end < m_FinishedOutputs.size() && m_FinishedOutputs[end].materialID == materialID)
            ++end;
        // Not loaded for this: a material that has left memory needs no textures, and its outputs
        // are only counted off and freed.
        if (ProceduralMaterial* material = ResolveMaterial(materialID, false))
        {
            for (size_t i = first; i < end; ++i)
            {
                m_PendingOutputs.fetch_sub(1, std::memory_order_acq_rel);
                if (ProceduralTexture* texture = FindTexture(m_FinishedOutputs[i].textureID))
                    texture->UploadSubstanceTexture(m_FinishedOutputs[i].texture);
            }
            ProceduralMaterialData& data = material->GetData();
            if ((data.m_Flags & kProceduralLinked) != 0)
            {
                // Cleared together with the count, so that one link gives back exactly the one
                // user PackSubstances added.
                data.m_Flags &= ~uint32_t(kProceduralLinked);
                if (SubstanceHandleHolder* holder = data.GetHolder())
                    holder->m_UserCount.fetch_sub(1, std::memory_order_acq_rel);
            }
            material->FinishRebuild();
        }
        else
            m_PendingOutputs.fetch_sub(int32_t(end - first), std::memory_order_acq_rel);
        for (size_t i = first; i < end; ++i)
            OnFree(m_FinishedOutputs[i].texture.buffer);
        first = end;
    }
    // The rest moves to the front and is still sorted, which leaves m_FinishedOutputsSorted valid.
    // If 3 of 5 outputs were handled, the last 2 become the first.
    std::move(m_FinishedOutputs.begin() + first, m_FinishedOutputs.end(), m_FinishedOutputs.begin());
    m_FinishedOutputs.resize_uninitialized(m_FinishedOutputs.size() - first);
    // Outputs are still waiting, so the fence counted above is given back. Only when the last one
    // is done is a fence inserted, and its count then stays until WaitOnFence.
    if (m_PendingOutputs.load(std::memory_order_acquire) != 0)
    {
        m_PendingFences.fetch_sub(1, std::memory_order_acq_rel);
        return;
    }
    {
        GfxDevice* device = GetGfxDeviceOrMainDevice();
        SubstanceCommand command;
        command.kind = kSubstanceWaitFence;
        command.code = device != nullptr ? device->InsertCPUFence() : 0;
        PushToProcessing(command);
    }
}

void SubstanceSystem::WaitOnFence(uint32_t fence, bool onProcessingThread)
{
    // Only the threaded device's fence wait may be called from another thread; a direct device is
    // waited on by the main thread, which the command is handed back to.
    GfxDevice* main = GetMainGfxDevice();
    const bool threaded = main != nullptr && GetExecutingGfxDevice() != main;
    if (onProcessingThread && main != nullptr && !threaded)
    {
        // m_PendingFences is left alone here: the main thread's pass through this function waits
        // and counts it off.
        SubstanceCommand back;
        back.kind = kSubstanceWaitFence;
        back.code = fence;
        TakeToMainLock();
        PushToMainLocked(back);
        GiveToMainLock();
        return;
    }
    if (GfxDevice* device = GetGfxDeviceOrMainDevice())
        device->WaitOnCPUFence(fence);
    m_PendingFences.fetch_sub(1, std::memory_order_acq_rel);
}

// ---- the dispatcher, both threads ----

void SubstanceSystem::Dispatch(dynamic_array<SubstanceCommand>& commands, bool onProcessingThread)
{
    size_t next = 0;
    DispatchSome(commands, onProcessingThread, next, commands.size());
}

// Runs up to `limit` commands from `next`, which the caller keeps between calls; the list is
// cleared and `next` returns to 0 once the last command has run. Both threads come here, each with
// its own list.
void SubstanceSystem::DispatchSome(dynamic_array<SubstanceCommand>& commands, bool onProcessingThread, size_t& next, size_t limit)
{
    // Written as a subtraction so that a huge limit cannot overflow. With 100 commands and a limit
    // of 32, a `next` of 40 ends at 72 and a `next` of 80 ends at 100.
    const size_t end = commands.size() - next > limit ? next + limit : commands.size();
    for (size_t i = next; i < end; ++i)
    {
        SubstanceCommand& command = commands[i];
        switch (command.kind)
        {
            case kSubstanceAddHandleUser:
            {
                MutexAutoLock lock(m_HandleUsersLock);
                m_HandleUsers[uintptr_t(command.handle)].insert(command.materialID);
                break;
            }
            case kSubstanceReleaseCache:
                // The holder is reached through the snapshot, so the record is destroyed after the
                // call.
                m_Budget.SetMemoryBudget(command.data->GetHolder(), false, false);
                DestroyData(command.data);
                break;
            case kSubstanceError:
            {
                const ProceduralMaterial* material = ResolveMaterial(command.materialID, true);
                ReportLogEntry(FormatString("%s Material(%s) Error Code (%u)", command.message,
                                   material != nullptr ? material->GetName() : "INVALID", command.code)
                                   .c_str(),
                    0, __FILE__, __LINE__, kLogModeError, material != nullptr ? command.materialID : 0);
                break;
            }
            case kSubstanceLinkPending:
                LinkQueued();
                break;
            case kSubstanceEnableProcessing:
                m_ProcessingEnabled.exchange(1, std::memory_order_acq_rel);
                break;
            case kSubstanceCompute:
                Compute(command.data);
                break;
            case kSubstanceRelink:
                if (ProceduralMaterial* material = ResolveMaterial(command.materialID, true); material != nullptr && !material->IsBroken() && !material->IsFrozen())
                    QueueSubstance(*material, true);
                break;
            case kSubstanceLink:
                m_LinkQueue.push_back(command.data);
                break;
            case kSubstanceApplyAndCompute:
            case kSubstanceApply:
                ApplyReturned(command.data, command.kind == kSubstanceApplyAndCompute, command.code != 0);
                break;
            case kSubstanceReleaseHandle:
                KitReleaseHandle(command.handle);
                break;
            case kSubstanceOutput:
            {
                FinishedOutput output;
                output.materialID = command.materialID;
                output.textureID = command.textureID;
                output.sequence = m_FinishedSequence++;
                output.texture = command.texture;
                // Comparing with the last element is enough: a sorted list stays sorted if the new
                // ID is not lower, and an equal ID has the higher sequence.
                if (!m_FinishedOutputs.empty() && m_FinishedOutputs.back().materialID > output.materialID)
                    m_FinishedOutputsSorted = false;
                m_FinishedOutputs.push_back(output);
                m_PendingOutputs.fetch_add(1, std::memory_order_acq_rel);
                break;
            }
            case kSubstanceWaitFence:
                WaitOnFence(command.code, onProcessingThread);
                break;
            case kSubstanceSkipped:
                if (ProceduralMaterial* material = ResolveMaterial(command.materialID, false))
                    material->FinishRebuild();
                break;
            default:
                break;
        }
        // The command's data and pixels now belong to whoever it was given to.
        command.data = nullptr;
        command.texture.buffer = nullptr;
        // Counted off last, after the work has raised the counters of whatever it caused.
        m_PendingCommands.fetch_sub(1, std::memory_order_acq_rel);
    }
    next = end;
    if (next < commands.size())
        return;
    next = 0;
    if (commands.size() > kKeptCommandStorage)
    {
        commands.clear();
        commands.shrink_to_fit();
    }
    commands.clear();
}

void SubstanceSystem::ApplyReturned(ProceduralMaterialData* data, bool compute, bool linkAnsweredAlone)
{
    ProceduralMaterial* material = ResolveMaterial(data->m_MaterialID, true);
    if (material != nullptr)
        material->ApplyProcessedData(*data);
    DestroyData(data);
    // No computation follows a link that broke the material or that it asked for alone: the
    // rebuild counted for the link ends here, or the material would stay processing and a wait
    // for it would never return.
    if (linkAnsweredAlone && material != nullptr)
        material->FinishRebuild();
    if (compute && material != nullptr && !material->IsBroken())
        QueueSubstance(*material, false);
}

// ---- the processing thread's work ----

void SubstanceSystem::LinkQueued()
{
    if (m_LinkQueue.empty())
        return;
    // Runs before the flag is taken, so the main thread can collect answers while the linker
    // works.
    PackSubstances(m_LinkQueue, m_KitContext, m_LinkerCalls);
    bool relink = false;
    TakeToMainLock();
    const bool playing = IsWorldPlaying();
    for (ProceduralMaterialData* data : m_LinkQueue)
    {
        SubstanceCommand command;
        command.data = data;
        // Marks an answer no computation follows.
        command.code = 1;
        if ((data->m_Flags & kProceduralBroken) != 0)
            command.kind = kSubstanceApply;
        else
        {
            const bool doNothing = data->m_LoadingBehavior == 0 || data->m_LoadingBehavior == 5;
            // While playing, a material with behaviour 0 is computed only if it carries the
            // compute-after-link flag, whereas one with behaviour 4 is computed anyway and also
            // asks for a relink. Outside play each unbroken material is computed.
            if ((data->m_Flags & kProceduralComputeAfterLink) != 0 || !playing || !doNothing)
            {
                command.kind = kSubstanceApplyAndCompute;
                command.code = 0;
                relink = relink || !doNothing;
            }
            else
                command.kind = kSubstanceApply;
        }
        PushToMainLocked(command);
    }
    if (relink)
    {
        // Posted behind the answers, so the link's result has been applied by the time the relink
        // runs.
        SubstanceCommand command;
        command.kind = kSubstanceRelink;
        command.materialID = m_LinkQueue.back()->m_MaterialID;
        PushToMainLocked(command);
    }
    GiveToMainLock();
    // The records now belong to the commands, so the list is emptied without destroying them.
    m_LinkQueue.clear();
    m_LinkQueue.shrink_to_fit();
}

void SubstanceSystem::Compute(ProceduralMaterialData* data)
{
    // Processing is switched off: the material gets no textures, but a skipped answer is still
    // sent so that its rebuild ends.
    if (m_ProcessingEnabled.load(std::memory_order_acquire) <= 0)
    {
        SubstanceCommand skipped;
        skipped.kind = kSubstanceSkipped;
        skipped.materialID = data->m_MaterialID;
        DestroyData(data);
        TakeToMainLock();
        PushToMainLocked(skipped);
        GiveToMainLock();
        return;
    }
    m_CurrentData = data;
    m_CurrentOutputs.clear();
    m_Computation.ClearPostedErrors();
    m_Computation.ClearHandleUsers();
    const bool settled = m_Computation.StartComputation(*data, m_CurrentOutputs);
    const int32_t materialID = data->m_MaterialID;
    TakeToMainLock();
    // Answers run in the order they are pushed: errors and handle users, then the record, then its
    // textures, so the material has its returned state before they are integrated.
    for (const SubstancePostedError& error : m_Computation.GetPostedErrors())
    {
        SubstanceCommand command;
        command.kind = kSubstanceError;
        command.materialID = error.materialID;
        command.code = error.code;
        command.message = error.message;
        PushToMainLocked(command);
    }
    for (const SubstanceHandleUser& user : m_Computation.GetHandleUsers())
    {
        SubstanceCommand command;
        command.kind = kSubstanceAddHandleUser;
        command.handle = user.handle;
        command.materialID = user.materialID;
        PushToMainLocked(command);
    }
    SubstanceCommand apply;
    apply.kind = kSubstanceApply;
    apply.data = data;
    PushToMainLocked(apply);
    if (settled)
    {
        std::sort(m_CurrentOutputs.begin(), m_CurrentOutputs.end(),
            [](const SubstanceCachedTexture& a, const SubstanceCachedTexture& b) { return a.textureID < b.textureID; });
        for (const SubstanceCachedTexture& output : m_CurrentOutputs)
        {
            SubstanceCommand command;
            command.kind = kSubstanceOutput;
            command.materialID = materialID;
            command.textureID = output.textureID;
            command.texture = output.texture;
            PushToMainLocked(command);
        }
    }
    else
    {
        // An unsettled computation hands over no textures, so a skipped answer ends the rebuild
        // that the uploads would have ended.
        SubstanceCommand skipped;
        skipped.kind = kSubstanceSkipped;
        skipped.materialID = materialID;
        PushToMainLocked(skipped);
    }
    GiveToMainLock();
    m_Computation.ReleaseScratch();
    // The pixel buffers of a settled computation belong to the output commands by now, so the list
    // is emptied without freeing them; left in it, they would be freed again by the destructor.
    m_CurrentOutputs.clear();
    m_CurrentOutputs.shrink_to_fit();
    m_CurrentData = nullptr;
}

// ---- waits ----

void SubstanceSystem::WaitForAll()
{
    const bool onMain = CurrentThread::IsMainThread();
    if (onMain)
        m_WaitingForCompletion = true;
    while (IsBusy())
    {
        // The main thread has to drive the steps itself, for commands move between the threads
        // only in UpdateStep; another thread can just sleep and look again while the main thread
        // updates.
        if (onMain)
            UpdateStep(false);
        Thread::Sleep(kWaitPoll);
    }
    if (onMain)
        m_WaitingForCompletion = false;
}

void SubstanceSystem::WaitForMaterial(ProceduralMaterial& material)
{
    // Read beforehand, because a step can destroy the material, and then just the ID and the
    // address may be used.
    const int32_t id = material.GetInstanceID();
    const bool onMain = CurrentThread::IsMainThread();
    if (onMain)
        m_WaitingForCompletion = true;
    double waited = 0.0;
    bool warned = false;
    // Looping on "not zero" would hang for ever on a count that went below zero.
    while (material.GetPendingRebuilds() > 0)
    {
        if (onMain)
            UpdateStep(false);
        // The material may have been destroyed by what the step ran.
        if (onMain && FindRegisteredObject(id) != &material)
            break;
        Thread::Sleep(kWaitPoll);
        waited += kWaitPoll;
        // Only warns, and once; the wait goes on. The sum holds the sleeps alone, not the time
        // spent in UpdateStep, so a watchdog of 10 needs about 10000 passes.
        if (!warned && waited >= m_WaitWatchdog)
        {
            warned = true;
            ReportLogEntry(FormatString("ProceduralMaterial(%s): still waiting for its textures after %.0f s",
                               material.GetName(), m_WaitWatchdog)
                               .c_str(),
                0, __FILE__, __LINE__, kLogModeWarning, id);
        }
    }
    // The tests stop at the first that holds, so on the main thread a destroyed material is not
    // read.
    QUELT_ASSERT(!onMain || FindRegisteredObject(id) != &material || material.GetPendingRebuilds() >= 0,
        "a procedural material's rebuilds were counted off more often than they were asked for");
    if (onMain)
        m_WaitingForCompletion = false;
}

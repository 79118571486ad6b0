#pragma once
// The one object that turns procedural materials into textures. Materials hand copies of their
// data over; one processing thread, "QueltSubstanceThread", links and computes them with the kit,
// and the main thread's Update uploads the computed pixels into the materials' textures, at most
// 40 materials a frame.
//
// Threads: the public operations, Update and the waits on the main thread (the waits only sleep
// on any other thread); the dispatch of a batch, the links and the computations on the processing
// thread; the load count on the preload thread. Batches are handed over by swapping whole arrays
// once the processing thread is idle; its answers come back under a spin flag the main thread
// only ever tries once per Update, so Update never blocks.
#include <atomic>
#include <cstdint>
#include <map>
#include <set>

#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Threads/Semaphore.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Procedural/Cache/SubstanceOutputCache.h"
#include "Runtime/Procedural/Inputs/SubstanceComputation.h"
#include "Runtime/Procedural/System/SubstanceBudget.h"
#include "Runtime/Procedural/System/SubstanceCommand.h"
#include "Runtime/Procedural/System/SubstanceHandleHolder.h"
#include "Runtime/Procedural/System/SubstanceMaterialQueue.h"
#include "Runtime/Procedural/System/SubstancePacking.h"

class ProceduralMaterial;

/// Materials whose outputs are integrated by one Update at most.
constexpr size_t kSubstanceMaterialsPerUpdate = 40;
/// Answers of the processing thread one Update takes at most: those of 40 materials of four
/// outputs (an apply and four outputs each), with room for their errors.
constexpr size_t kSubstanceAnswersPerUpdate = 256;

class SubstanceSystem final : public SubstanceMaterialQueue, public SubstanceHolderOwner
{
public:
    /// Creates the kit context and starts the processing thread. `cache` may be null (no output
    /// cache); it must outlive the system.
    explicit SubstanceSystem(const SubstanceOutputCache* cache = nullptr);
    /// Stops the thread, frees every pending command, output and the kit context.
    ~SubstanceSystem() override;
    SubstanceSystem(const SubstanceSystem&) = delete;
    SubstanceSystem& operator=(const SubstanceSystem&) = delete;

    /// Makes this the system the materials, the holders and GetSubstanceSystem see; Uninstall
    /// puts back what was there. Main thread.
    void Install();
    void Uninstall();

    // SubstanceMaterialQueue. The caller has already counted the rebuild; a request that merges
    // with one still queued gives the count back.
    void QueueSubstance(ProceduralMaterial& material, bool rebuildHandle) override;
    bool QueueLink(ProceduralMaterial& material) override;
    void WaitForMaterial(ProceduralMaterial& material) override;
    void WaitForAll() override;
    void AddAnimatedMaterial(ProceduralMaterial& material) override;
    void RemoveAnimatedMaterial(int32_t materialID) override;
    void RemoveHandleUser(KitHandle* handle, int32_t materialID) override;

    // SubstanceHolderOwner, any thread.
    void ForgetHolder(SubstanceHandleHolder* holder) override;
    /// At once, unless the main thread calls while a batch runs: then between two commands.
    void ReleaseKitHandle(KitHandle* handle) override;

    /// The per-frame step. Main thread.
    void Update(bool skipAnimation);
    /// Any command, finished output or fence wait pending. Any thread.
    bool IsBusy() const;
    /// Every computation queued before this call ends skipped ("StopRebuilds").
    void ClearProcessingQueue();
    void SetProcessorUsage(int32_t usage);
    int32_t GetProcessorUsage() const { return m_ProcessorUsage; }
    /// Whether the output cache the system computes with holds every output of `data`; false
    /// without a cache. Main thread.
    bool IsCachedDataAvailable(const ProceduralMaterialData& data) const;
    /// The next computations of the materials that used the handle's input images fetch them again.
    void InvalidateHandleUsers(KitHandle* handle);

    /// One more asset load started (preload thread).
    void CountLoad() { m_LoadCounter.fetch_add(1, std::memory_order_relaxed); }
    uint32_t GetLoadCount() const { return m_LoadCounter.load(std::memory_order_relaxed); }

    /// The budget the computations use; tests count its kit runs through `m_Start`.
    SubstanceBudget& GetBudget() { return m_Budget; }
    /// The outputs of caching materials go to the current asset-bundle cache from the next batch
    /// on (the player's system; tests give their own cache or none).
    void UseAssetBundleCache(bool use) { m_UseAssetBundleCache = use; }
    /// Replaces the link calls (tests break single steps). Before any link.
    void SetLinkerCalls(const SubstanceLinkerCalls& calls) { m_LinkerCalls = calls; }
    /// The watchdog of WaitForMaterial, seconds.
    void SetWaitWatchdog(double seconds) { m_WaitWatchdog = seconds; }

    int32_t GetPendingCommands() const { return m_PendingCommands.load(std::memory_order_acquire); }
    int32_t GetPendingOutputs() const { return m_PendingOutputs.load(std::memory_order_acquire); }
    int32_t GetPendingFences() const { return m_PendingFences.load(std::memory_order_acquire); }
    size_t GetAnimatedCount() const { return m_AnimatedMaterials.size(); }
    /// A batch handed over and not yet dispatched to its end.
    bool IsProcessingThreadBusy() const { return m_ProcessingThreadBusy.load(std::memory_order_acquire) != 0; }

private:
    struct FinishedOutput
    {
        int32_t materialID = 0;
        int32_t textureID = 0;
        /// Arrival order, which the outputs of one material keep.
        uint32_t sequence = 0;
        SubstanceTexture texture;
    };

    static void* ProcessingLoop(void* userData);
    static void OnOutputCompleted(KitHandle* handle, uint32_t outputIndex, void* userData);
    static void OnBudgetExceeded(void* userData);
    static void OnImageInputRequest(KitHandle* handle, uint32_t inputIndex, const KitImageRequest* request, void* userData);
    static void RequestTextureInputOf(void* user, int32_t materialID, int32_t textureID, ImageView* image);
    /// Processing thread: blocks until the main thread has copied the texture into `image`.
    void RequestTextureInput(int32_t materialID, int32_t textureID, ImageView* image);
    /// Main thread, once an Update: copies a requested texture (or the missing colour) and lets
    /// the processing thread go on.
    void ServeTextureRequest();

    void PushToProcessing(const SubstanceCommand& command);
    /// Processing thread; the caller holds the spin flag.
    void PushToMainLocked(const SubstanceCommand& command);
    void TakeToMainLock();
    void GiveToMainLock() { m_ToMainLock.store(0, std::memory_order_release); }
    void Dispatch(dynamic_array<SubstanceCommand>& commands, bool onProcessingThread);
    /// At most `limit` commands from `next` on; the list is emptied once all are dispatched.
    void DispatchSome(dynamic_array<SubstanceCommand>& commands, bool onProcessingThread, size_t& next, size_t limit);
    void LinkQueued();
    void Compute(ProceduralMaterialData* data);
    void ApplyReturned(ProceduralMaterialData* data, bool compute, bool linkAnsweredAlone);
    void IntegrateFinishedOutputs();
    void UpdateStep(bool skipAnimation);
    void AnimateMaterials();
    void WaitOnFence(uint32_t fence, bool onProcessingThread);
    /// Main thread, while the processing thread is idle.
    void FollowCurrentCache();
    ProceduralMaterialData* SnapshotOf(const ProceduralMaterial& material) const;
    static void DestroyData(ProceduralMaterialData* data);
    static void FreeCommand(SubstanceCommand& command);

    KitContext* m_KitContext = nullptr;
    std::atomic<uint32_t> m_LoadCounter{0};
    Semaphore m_WakeThread;
    Semaphore m_MainHandshake;
    std::atomic<int32_t> m_PendingCommands{0};
    std::atomic<int32_t> m_ProcessingThreadBusy{0};
    dynamic_array<SubstanceCommand> m_ToProcessingThread{kMemDynamicArray};
    dynamic_array<SubstanceCommand> m_ProcessingList{kMemDynamicArray};
    dynamic_array<SubstanceCommand> m_ToMainThread{kMemDynamicArray};
    /// What the main thread drains, swapped out of m_ToMainThread under the flag.
    dynamic_array<SubstanceCommand> m_MainList{kMemDynamicArray};
    size_t m_MainListNext = 0;
    std::atomic<int32_t> m_ToMainLock{0};
    std::atomic<int32_t> m_ToMainWaiter{0};
    std::atomic<int32_t> m_LinkRequests{0};
    dynamic_array<ProceduralMaterialData*> m_LinkQueue{kMemSubstance};
    ProceduralMaterialData* m_CurrentData = nullptr;
    dynamic_array<SubstanceCachedTexture> m_CurrentOutputs{kMemSubstance};
    /// By material instance ID, then arrival (once sorted).
    dynamic_array<FinishedOutput> m_FinishedOutputs{kMemSubstance};
    bool m_FinishedOutputsSorted = true;
    uint32_t m_FinishedSequence = 0;
    std::atomic<int32_t> m_PendingOutputs{0};
    std::atomic<int32_t> m_PendingFences{0};
    std::atomic<int32_t> m_ProcessingEnabled{1};
    // The texture-input request: written by the processing thread before it raises the pending
    // flag, read by the main thread once it has taken the flag down.
    int32_t m_TextureRequestMaterial = 0;
    int32_t m_TextureRequestTexture = 0;
    ImageView* m_TextureRequestImage = nullptr;
    std::atomic<int32_t> m_TextureRequestPending{0};
    dynamic_array<int32_t> m_AnimatedMaterials{kMemSubstance};
    /// The handle users are written by the main thread and forgotten by the last holder release,
    /// which may run on the processing thread: hence the lock.
    Mutex m_HandleUsersLock;
    std::map<uintptr_t, std::set<int32_t>> m_HandleUsers;
    Thread m_Thread;
    int32_t m_ProcessorUsage = 1;
    bool m_WaitingForCompletion = false;
    double m_WaitWatchdog = 10.0;

    SubstanceBudget m_Budget;
    SubstanceComputation m_Computation;
    SubstanceLinkerCalls m_LinkerCalls;

    bool m_UseAssetBundleCache = false;
    const SubstanceOutputCache* m_GivenCache = nullptr;
    Cache* m_FollowedCache = nullptr;
    /// The output cache over m_FollowedCache, made in place when the current cache changes.
    alignas(SubstanceOutputCache) unsigned char m_OutputCacheStorage[sizeof(SubstanceOutputCache)];
    SubstanceOutputCache* m_OutputCache = nullptr;

    SubstanceMaterialQueue* m_PreviousQueue = nullptr;
    SubstanceHolderOwner* m_PreviousOwner = nullptr;
    SubstanceSystem* m_PreviousSystem = nullptr;
    bool m_Installed = false;
};

/// The installed system, or null before start-up and after shutdown.
SubstanceSystem* GetSubstanceSystem();

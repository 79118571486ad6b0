/*
 * Runs asset loads and unloads against the real preload and stored-object managers, with fakes for
 * texture uploads, the unload hook and procedural work. Globals steer the fakes: names choose
 * which asset has an upload or stops the loading thread, atomics open the gate and finish the
 * upload, and the rest record what was seen. Some tests call Perform and UpdateIntegration
 * directly on the test's thread; others step the manager until an operation is done. The plain
 * globals that the upload hook reads must be set before reading starts, because a preload thread
 * reads them without a lock.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Threads/Tests/PollUntil.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Player/Loading/LoadObjectsOperation.h"
#include "Runtime/Player/Loading/LoadResourceAsync.h"
#include "Runtime/Player/Loading/PreloadData.h"
#include "Runtime/Player/Loading/PreloadManager.h"
#include "Runtime/Player/Loading/ProceduralMaterialServices.h"
#include "Runtime/Player/Loading/TextureUploadServices.h"
#include "Runtime/Player/Loading/UnloadUnusedAssetsOperation.h"
#include "Runtime/Player/Resources/ResourceManager.h"
#include "Runtime/Serialization/CacheIO/Tests/ScratchFileFixture.h"
#include "Runtime/Serialization/StoredObjects/StoredObjectManager.h"
#include "Runtime/Serialization/StoredObjects/Tests/StoredObjectScratchFixture.h"
#include "Runtime/Serialization/Tests/TransferTestSupport.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

namespace
{
// The fake upload manager: the asset named `g_LoadTestUploadName` has an upload in flight until
// `g_LoadTestUploadFinished`, the ones named in `g_LoadTestFinishedUploadNames` an upload that
// has already finished (asking about one takes `g_LoadTestUploadCheckMs`); the loading thread waits at the asset named `g_LoadTestGateName` until
// `g_LoadTestGateOpen`. While `g_LoadTestProgressOf` is set, the hook records its progress as each
// object is handed over.
std::string g_LoadTestUploadName;
std::set<std::string> g_LoadTestFinishedUploadNames;
// Above 0 makes the question itself cost time on the thread that asks it, which lets a test use up
// an integration budget predictably.
int32_t g_LoadTestUploadCheckMs = 0;
std::string g_LoadTestGateName;
std::atomic<bool> g_LoadTestUploadFinished{false};
// Atomic because the test thread opens the gate while the loading thread is polling it.
std::atomic<bool> g_LoadTestGateOpen{true};
std::atomic<bool> g_LoadTestAtGate{false};
// Null outside the progress test, which sets it around its own call of Perform.
const PreloadManagerOperation* g_LoadTestProgressOf = nullptr;
std::vector<float> g_LoadTestProgressSeen;

// Two distinct fences, so that the ticket alone tells an upload that waits for the flag from one
// that counts as finished at once.
constexpr uint64_t kLoadTestInFlightFence = 77;
constexpr uint64_t kLoadTestFinishedFence = 78;

// Runs on the thread that performs the operation, as each object is handed over. The progress is
// recorded before the gate, so a sample exists even for an object that is held there. False means
// that the object has no upload, and the ticket is left untouched.
bool LoadTestGetPendingUpload(Object& object, TextureUploadTicket& ticket)
{
    if (g_LoadTestProgressOf != nullptr)
        g_LoadTestProgressSeen.push_back(g_LoadTestProgressOf->GetProgress());
    const std::string name = object.GetName();
    if (name == g_LoadTestGateName)
    {
        // Raised before the wait, so a test that sees it knows that the loading thread is inside
        // the hook with this asset and goes no further until the gate opens.
        g_LoadTestAtGate.store(true);
        while (!g_LoadTestGateOpen.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (name != g_LoadTestUploadName && g_LoadTestFinishedUploadNames.count(name) == 0)
        return false;
    // The address of this global marks the ticket as ours; LoadTestIsUploadFinished answers false
    // for any other request.
    ticket.request = &g_LoadTestUploadName;
    // An asset named in both places counts as in flight, because the single upload name is
    // compared first.
    ticket.fence = name == g_LoadTestUploadName ? kLoadTestInFlightFence : kLoadTestFinishedFence;
    return true;
}

bool LoadTestIsUploadFinished(const TextureUploadTicket& ticket)
{
    // This check comes before the delay, so a foreign ticket is turned away without any cost in
    // time.
    if (ticket.request != &g_LoadTestUploadName)
        return false;
    if (g_LoadTestUploadCheckMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(g_LoadTestUploadCheckMs));
    return ticket.fence == kLoadTestFinishedFence ||
        (ticket.fence == kLoadTestInFlightFence && g_LoadTestUploadFinished.load());
}

const TextureUploadServices kLoadTestUploads = {&LoadTestGetPendingUpload, &LoadTestIsUploadFinished};

std::vector<bool> g_LoadTestUnloads;
std::vector<int32_t> g_LoadTestStatesAtUnload;
PreloadManagerOperation* g_LoadTestWatchedAtUnload = nullptr;

void LoadTestRecordUnload(bool includeManagedReferences)
{
    g_LoadTestUnloads.push_back(includeManagedReferences);
    // Captures the watched operation's state at the very moment of the unload, which a check made
    // after the frame could no longer tell.
    if (g_LoadTestWatchedAtUnload != nullptr)
        g_LoadTestStatesAtUnload.push_back(g_LoadTestWatchedAtUnload->GetState());
}

// A file of assets (preload data named "1", "2", ...) at local IDs 1..count, a resource index over
// them in slot 12, and the process's preload manager, all gone after the test.
class LoadObjectsFixture : public StoredObjectScratchTest
{
protected:
    void SetUp() override
    {
        StoredObjectScratchTest::SetUp();
        FillGlobalManagerTableTypes();
        g_LoadTestUploadName.clear();
        g_LoadTestFinishedUploadNames.clear();
        g_LoadTestUploadCheckMs = 0;
        g_LoadTestGateName.clear();
        g_LoadTestProgressOf = nullptr;
        g_LoadTestProgressSeen.clear();
        // The flags start with no upload finished and the gate open, so a test that names no gate
        // asset runs straight through.
        g_LoadTestUploadFinished = false;
        g_LoadTestGateOpen = true;
        g_LoadTestAtGate = false;
        g_LoadTestUnloads.clear();
        g_LoadTestStatesAtUnload.clear();
        g_LoadTestWatchedAtUnload = nullptr;
        SetTextureUploadServices(&kLoadTestUploads);
        SetUnloadUnusedAssetsHook(&LoadTestRecordUnload);
        m_Path = WriteAssets("sharedassets0.assets", 6);
    }

    void TearDown() override
    {
        // Opened before Stop: a test that ended early may have left the loading thread at the gate
        // or an upload in flight, and the drain would then wait for work that cannot finish.
        g_LoadTestGateOpen = true;
        g_LoadTestUploadFinished = true;
        GetPreloadManager().Stop();
        DestroyPreloadManager();
        // These are the references that Keep collected. They are given back after the manager is
        // gone, when no preload thread can still be using the operations.
        for (PreloadManagerOperation* operation : m_Operations)
            operation->Release();
        SetTextureUploadServices(nullptr);
        SetUnloadUnusedAssetsHook(nullptr);
        if (m_Resources != nullptr)
        {
            // The table entry is cleared before the object is destroyed, so the slot does not keep
            // a dangling pointer.
            SetGlobalManagerByIndex(kGlobalManagerResourceManager, nullptr);
            DestroyObjectInstance(m_Resources);
        }
        // Objects that were read but not yet integrated become registered here, so that the sweep
        // by type on the next line finds them too.
        m_Manager->IntegrateAllPending();
        DestroyObjectsOfType(PreloadData::GetClassTypeRecord());
        StoredObjectScratchTest::TearDown();
    }

    // Writes a scratch file of `count` assets and returns its path. Local IDs run from 1 and each
    // name is the local ID as text, which is how the upload fakes pick out an asset; a count below
    // 1 gives a file without assets.
    core::string WriteAssets(const char* name, int64_t count)
    {
        SerializedFileFixture fixture;
        for (int64_t localID = 1; localID <= count; ++localID)
        {
            auto* asset = static_cast<PreloadData*>(CreateObjectOfType(PreloadData::GetClassTypeRecord()));
            asset->SetName(std::to_string(localID).c_str());
            fixture.AddObject(*asset, localID);
            DestroyObjectInstance(asset);
        }
        return core::string(WriteScratchFile(name, WriteSerializedFile(fixture)).c_str());
    }

    // Looks in the fixture's own file, so assets in a file that a test writes itself need a lookup
    // with that file's path.
    int32_t ID(int64_t localID) { return m_Manager->GetInstanceIDForPathAndLocalID(m_Path, localID); }

    // The index: "other" -> 4; "textures/a" -> 1, which needs 2 and 3; 3 needs 1 (a cycle).
    void InstallResources()
    {
        StoredBytes bytes(false);
        // The path table: a count of 2, then for each entry the path, an instance ID and a 64-bit
        // zero. "textures/a" is written first, yet the empty path lists "other" first, so the
        // order of results does not follow these bytes.
        bytes.I32(2).Text("textures/a").I32(ID(1)).Value<int64_t>(0).Text("other").I32(ID(4)).Value<int64_t>(0);
        // The dependency table: a count of 2, then for each entry an object, the number of objects
        // it needs and those objects. Asset 1 names 2 and 3, and asset 3 names 1, which closes the
        // cycle that a closure walk has to survive.
        bytes.I32(2);
        bytes.I32(ID(1)).Value<int64_t>(0).I32(2).I32(ID(2)).Value<int64_t>(0).I32(ID(3)).Value<int64_t>(0).Pad();
        bytes.I32(ID(3)).Value<int64_t>(0).I32(1).I32(ID(1)).Value<int64_t>(0).Pad();
        bytes.Pad();
        m_Resources = static_cast<ResourceManager*>(CreateObjectOfType(ResourceManager::GetClassTypeRecord()));
        ASSERT_NE(m_Resources, nullptr);
        const StoredReadResult result = ReadStoredBytes<BinaryStreamReadTransfer>(bytes.Bytes(), *m_Resources);
        // Catches a layout that no longer agrees with the reader, which would otherwise leave a
        // half-filled index in the table.
        ASSERT_FALSE(result.outOfRange);
        ASSERT_TRUE(SetGlobalManagerByIndex(kGlobalManagerResourceManager, m_Resources));
    }

    // Takes over the caller's reference until TearDown, so a test must not release an operation
    // that it has kept. The vector also keeps the pointers valid for checks after the operation
    // has left the manager.
    template<typename Operation>
    Operation* Keep(Operation* operation)
    {
        m_Operations.push_back(operation);
        return operation;
    }

    // Runs frames of the preload step until the operation is done; false when it never is.
    bool StepUntilDone(PreloadManagerOperation* operation)
    {
        // Each poll plays one frame. Integration happens on this thread inside UpdatePreloading,
        // so merely waiting for IsDone would not get the operation finished.
        return PollUntil([&] {
            GetPreloadManager().UpdatePreloading();
            return operation->IsDone();
        });
    }

    ResourceManager* m_Resources = nullptr;
    core::string m_Path;
    std::vector<PreloadManagerOperation*> m_Operations;
};

using LoadResourceAsyncTest = LoadObjectsFixture;
using LoadObjectsOperationTest = LoadObjectsFixture;
using LoadObjectsOperationConcurrency = LoadObjectsFixture;

TEST_F(LoadResourceAsyncTest, ThePathPicksTheResourcesWhoseClosuresAreListed)
{
    InstallResources();
    struct Row
    {
        const char* path;
        std::vector<int64_t> listed;  // local IDs
    };
    // "textures/a" gives asset 1, then its needs 2 and 3; 3 needs 1 again, which is already
    // listed, so the walk ends with three IDs. The empty path matches both entries and gives 4
    // before that closure. An unknown path still yields an operation, with an empty list.
    const Row rows[] = {
        {"textures/a", {1, 2, 3}},
        // Only the query's ASCII capitals are folded, and '\' reads as '/'.
        {"Textures\\A", {1, 2, 3}},
        {"", {4, 1, 2, 3}},
        {"missing", {}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.path);
        // The preload thread starts only with the first frame's step, so the list can be read here.
        LoadObjectsOperation* operation = Keep(LoadResourceAsync(core::string(row.path)));
        ASSERT_NE(operation, nullptr);
        EXPECT_EQ(operation->GetMemoryLabel(), kMemFile);
        EXPECT_FALSE(operation->GetDontSortByFile());
        std::vector<int32_t> expected;
        for (const int64_t localID : row.listed)
            expected.push_back(ID(localID));
        const dynamic_array<int32_t>& listed = operation->GetInstanceIDs();
        EXPECT_EQ(std::vector<int32_t>(listed.begin(), listed.end()), expected);
        // True although nothing has been read: no step runs in this test, so the operation is
        // still in the queue.
        EXPECT_TRUE(GetPreloadManager().IsLoadingLevel());
    }
}

TEST_F(LoadObjectsOperationConcurrency, WithoutAResourceIndexTheRequestCompletesWithNothing)
{
    LoadObjectsOperation* operation = Keep(LoadResourceAsync(core::string("textures/a")));
    ASSERT_NE(operation, nullptr);
    // InstallResources was not called, so no path can be resolved. The empty request must still
    // pass through the thread and the integration, or a caller waiting on it would hang.
    EXPECT_TRUE(operation->GetInstanceIDs().empty());
    ASSERT_TRUE(StepUntilDone(operation));
    EXPECT_EQ(operation->GetProgress(), 1.0f);
}

TEST_F(LoadObjectsOperationConcurrency, AResourceLoadRisesToAtMostNineTenthsThenOneAndNeverBlocksTheFrame)
{
    InstallResources();
    // The loading thread stops at the second asset, which keeps an upload in flight; the third's
    // upload has finished at once.
    g_LoadTestGateName = "2";
    g_LoadTestGateOpen = false;
    g_LoadTestUploadName = "2";
    // Three cases in one load: asset 1 has no upload, 2 has one in flight, and 3 has one that is
    // already finished.
    g_LoadTestFinishedUploadNames = {"3"};
    LoadObjectsOperation* operation = Keep(LoadResourceAsync(core::string("textures/a")));
    // No step has run yet, so the preload thread cannot have begun reading.
    EXPECT_EQ(operation->GetProgress(), 0.0f);

    std::vector<float> seen;
    // Stepping is part of the wait, because the first step is what starts the preload thread.
    ASSERT_TRUE(PollUntil([&] {
        GetPreloadManager().UpdatePreloading();
        seen.push_back(operation->GetProgress());
        return g_LoadTestAtGate.load();
    }));
    // Frames go on while the thread reads; the progress so far is a share of 0.9.
    for (int frame = 0; frame < 5; ++frame)
    {
        GetPreloadManager().UpdatePreloading();
        seen.push_back(operation->GetProgress());
    }
    // The loading thread is stuck at the gate, yet the five steps above returned; a step that
    // waited for the thread would have hung the test there.
    EXPECT_FALSE(operation->IsDone());
    EXPECT_GT(seen.back(), 0.0f);
    for (const float progress : seen)
        EXPECT_LE(progress, 0.9f);

    g_LoadTestGateOpen = true;
    // Polls the state without stepping, so the operation cannot be integrated before the next
    // checks look at it.
    ASSERT_TRUE(PollUntil([&] { return operation->GetState() == kPreloadOperationPerformed; }));
    // Progress reaches 1 when reading ends, before integration, so a progress of 1 does not mean
    // that the operation is done.
    EXPECT_EQ(operation->GetProgress(), 1.0f);
    // The upload in flight holds the operation, and everything queued behind it, frame after frame:
    // the finished upload behind it and the objects waiting in the other queue.
    for (int frame = 0; frame < 5; ++frame)
        GetPreloadManager().UpdatePreloading();
    EXPECT_FALSE(operation->IsDone());
    // Assets 1 and 3 would be ready by themselves; they must stay unregistered as long as asset 2
    // waits for its upload.
    for (const int64_t localID : {1, 2, 3})
        EXPECT_EQ(FindRegisteredObject(ID(localID)), nullptr) << localID;

    g_LoadTestUploadFinished = true;
    ASSERT_TRUE(StepUntilDone(operation));
    for (const int64_t localID : {1, 2, 3})
        EXPECT_NE(FindRegisteredObject(ID(localID)), nullptr);
    // Asset 4 is in the same file but outside the closure of "textures/a", so it must not be
    // loaded along with the rest.
    EXPECT_EQ(FindRegisteredObject(ID(4)), nullptr);
    EXPECT_FALSE(GetPreloadManager().IsLoadingLevel());
}

TEST_F(LoadObjectsOperationConcurrency, IntegrationIsSlicedByTheBudgetAndSkipsABusyLock)
{
    LoadObjectsOperation* operation = Keep(CreateAsyncOperation<LoadObjectsOperation>(kMemFile));
    for (const int64_t localID : {5, 6, 1})
        operation->GetInstanceIDs().push_back(ID(localID));
    // Read here, not on the preload thread: the queues then hold everything read.
    operation->Perform();
    EXPECT_EQ(operation->GetProgress(), 1.0f);
    // Perform uses up the ID list; what was read now waits in the queues for UpdateIntegration.
    EXPECT_TRUE(operation->GetInstanceIDs().empty());

    // No time at all: nothing is integrated.
    EXPECT_FALSE(operation->UpdateIntegration(0));
    EXPECT_EQ(FindRegisteredObject(ID(5)), nullptr);

    // Another thread holds the integration lock: the step ends at once instead of waiting.
    std::atomic<bool> holding{false};
    std::atomic<bool> release{false};
    // Holds the lock until the test raises `release`, so the lock is busy for the whole of the
    // step under test.
    std::thread holder([&] {
        m_Manager->GetPendingMutex().Lock();
        holding = true;
        while (!release.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        m_Manager->GetPendingMutex().Unlock();
    });
    // Without this wait the step could run before the thread has the lock, and would then
    // integrate everything.
    ASSERT_TRUE(PollUntil([&] { return holding.load(); }));
    // The budget of 1000 ms is far more than three small assets need, so a false here comes from
    // the busy lock and not from lack of time.
    EXPECT_FALSE(operation->UpdateIntegration(1000));
    EXPECT_EQ(FindRegisteredObject(ID(5)), nullptr);
    // Must be set before the join, as the holder loops until it sees the flag.
    release = true;
    holder.join();

    // The same budget with the lock free: all three objects are integrated in one step, which
    // shows that the two refused steps lost nothing.
    EXPECT_TRUE(operation->UpdateIntegration(1000));
    for (const int64_t localID : {5, 6, 1})
        EXPECT_NE(FindRegisteredObject(ID(localID)), nullptr);
    // Called by hand because this operation was never queued, so no manager will do it.
    operation->IntegrateMainThread();
}

TEST_F(LoadObjectsOperationTest, TheReadingProgressRisesToExactlyNineTenthsWhateverTheCount)
{
    // Counts whose last share of 0.9 would round above it when multiplied before dividing.
    for (const int64_t count : {int64_t(19), int64_t(38), int64_t(43)})
    {
        SCOPED_TRACE(count);
        // The fixture's file holds six assets, so each count gets a file of its own, such as
        // "sharedassets19.assets" for 19.
        const core::string path = WriteAssets(("sharedassets" + std::to_string(count) + ".assets").c_str(), count);
        LoadObjectsOperation* operation = Keep(CreateAsyncOperation<LoadObjectsOperation>(kMemFile));
        for (int64_t localID = 1; localID <= count; ++localID)
            operation->GetInstanceIDs().push_back(m_Manager->GetInstanceIDForPathAndLocalID(path, localID));
        // Cleared for each count; samples left from the previous one would break both the size
        // check and the rising order.
        g_LoadTestProgressSeen.clear();
        g_LoadTestProgressOf = operation;

        operation->Perform();

        g_LoadTestProgressOf = nullptr;
        // The hook runs once for each object, so 19 assets must leave 19 samples.
        ASSERT_EQ(g_LoadTestProgressSeen.size(), static_cast<size_t>(count));
        for (size_t k = 0; k < g_LoadTestProgressSeen.size(); ++k)
        {
            EXPECT_GT(g_LoadTestProgressSeen[k], 0.0f) << k;
            EXPECT_LE(g_LoadTestProgressSeen[k], 0.9f) << k;
            if (k > 0)
            {
                // Equal neighbours are allowed; a drop is not, since a progress bar would visibly
                // go back.
                EXPECT_GE(g_LoadTestProgressSeen[k], g_LoadTestProgressSeen[k - 1]) << k;
            }
        }
        // Exact equality is intended. With the division done first, the last share of 19 objects
        // is 19 / 19 = 1, and 1 × 0.9 is 0.9 without rounding.
        EXPECT_EQ(g_LoadTestProgressSeen.back(), 0.9f);
        EXPECT_EQ(operation->GetProgress(), 1.0f);
        // Polled because one step may end early, on a busy lock or a spent budget, with objects
        // still waiting.
        ASSERT_TRUE(PollUntil([&] { return operation->UpdateIntegration(1000); }));
        operation->IntegrateMainThread();
    }
}

TEST_F(LoadObjectsOperationTest, EachStepEndsOnceItsBudgetIsSpent)
{
    // Every upload has finished, but asking about one takes longer than the whole budget: each step
    // integrates the one object it had time to start, and the next step goes on from there.
    g_LoadTestFinishedUploadNames = {"5", "6", "1"};
    // 250 ms for each question against a budget of 200 ms: after a single object the time is
    // already over, whatever the speed of the machine.
    g_LoadTestUploadCheckMs = 250;
    constexpr int32_t kBudgetMs = 200;
    LoadObjectsOperation* operation = Keep(CreateAsyncOperation<LoadObjectsOperation>(kMemFile));
    for (const int64_t localID : {5, 6, 1})
        operation->GetInstanceIDs().push_back(ID(localID));
    operation->Perform();

    std::vector<int64_t> integrated;
    for (const int64_t localID : {5, 6, 1})
    {
        SCOPED_TRACE(localID);
        // The first step starts on 5, is 250 ms in when it has the answer, integrates 5 and stops.
        // The second does the same for 6 and the third for 1. Even the third answers false,
        // because its time ran out before it could see that nothing was left.
        EXPECT_FALSE(operation->UpdateIntegration(kBudgetMs));
        integrated.push_back(localID);
        for (const int64_t other : {5, 6, 1})
        {
            // Checks both sides after each step: objects whose turn has come are registered, and
            // the later ones are not yet.
            const bool expected = std::find(integrated.begin(), integrated.end(), other) != integrated.end();
            EXPECT_EQ(FindRegisteredObject(ID(other)) != nullptr, expected) << other;
        }
    }
    // Only the hand-over at the end of the reading is left, and it costs nothing.
    EXPECT_TRUE(operation->UpdateIntegration(kBudgetMs));
    operation->IntegrateMainThread();
}

// SetUp does not reset this flag or the counter below, so a test that installs these services sets
// both first.
bool g_LoadTestProceduralBusy = false;
// A plain integer although the preload thread raises it: the test reads it after seeing the
// performed state, whose acquire load makes the earlier write visible.
int32_t g_LoadTestProceduralLoads = 0;

// In member order: busy, update, count. The update does nothing, so the busy flag changes when the
// test changes it and not as a side effect of a step.
const ProceduralMaterialServices kLoadTestProcedural = {
    [] { return g_LoadTestProceduralBusy; },
    [](bool) {},
    [] { ++g_LoadTestProceduralLoads; },
};

TEST_F(LoadObjectsOperationConcurrency, ARequestForLoadedObjectsCompletesWithNothingToIntegrateAndWaitsForProceduralWork)
{
    InstallResources();
    // Brings asset 4 into memory, so that the second request for the same path finds its object
    // already loaded.
    LoadObjectsOperation* first = Keep(LoadResourceAsync(core::string("other")));
    ASSERT_TRUE(StepUntilDone(first));
    Object* loaded = FindRegisteredObject(ID(4));
    ASSERT_NE(loaded, nullptr);

    g_LoadTestProceduralLoads = 0;
    g_LoadTestProceduralBusy = true;
    SetProceduralMaterialServices(&kLoadTestProcedural);
    LoadObjectsOperation* again = Keep(LoadResourceAsync(core::string("other")));
    // The busy flag keeps these steps from integrating the operation. Were it integrated here, the
    // state would jump to done and the poll could miss the performed state.
    ASSERT_TRUE(PollUntil([&] {
        GetPreloadManager().UpdatePreloading();
        return again->GetState() == kPreloadOperationPerformed;
    }));
    EXPECT_EQ(again->GetProgress(), 1.0f);
    EXPECT_EQ(g_LoadTestProceduralLoads, 1);
    // Nothing to integrate, but the procedural-material system still has work.
    EXPECT_TRUE(again->UpdateIntegration(0) == false);
    g_LoadTestProceduralBusy = false;
    // True even with a budget of 0, unlike the sliced load above, because here no object is
    // waiting in the queues.
    EXPECT_TRUE(again->UpdateIntegration(0));
    const bool done = StepUntilDone(again);
    // Taken out before the assertion, which would leave the test on failure and keep the services
    // installed for the tests that follow.
    SetProceduralMaterialServices(nullptr);
    ASSERT_TRUE(done);
    // The same pointer as before: the second request kept the loaded object instead of replacing
    // it.
    EXPECT_EQ(FindRegisteredObject(ID(4)), loaded);
}

TEST_F(LoadObjectsOperationConcurrency, AnUnloadBehindALoadRunsAfterItAndHoldsTheThreadUntilIntegrated)
{
    InstallResources();
    LoadObjectsOperation* load = Keep(LoadResourceAsync(core::string("textures/a")));
    UnloadUnusedAssetsOperation* unload = Keep(QueueUnloadUnusedAssets(true));
    LoadObjectsOperation* after = Keep(LoadResourceAsync(core::string("other")));
    // The third operation is watched from inside the unload hook. Setting this after queueing is
    // early enough, because no step has run and so no unload can have happened.
    g_LoadTestWatchedAtUnload = after;
    EXPECT_EQ(unload->GetMemoryLabel(), kMemDefault);
    // This answer makes the preload thread stop after the unload until the main thread has
    // integrated it; otherwise it could read new objects while unused ones are being removed.
    EXPECT_FALSE(unload->CanPerformWhileWaitingForIntegration());

    // Waiting for the last of the three is enough: they share priority 0 and are taken in the
    // order in which they were queued.
    ASSERT_TRUE(StepUntilDone(after));
    EXPECT_TRUE(load->IsDone());
    EXPECT_TRUE(unload->IsDone());
    EXPECT_EQ(unload->GetProgress(), 1.0f);
    // One entry shows that the hook ran once, and its value is the flag given to
    // QueueUnloadUnusedAssets.
    EXPECT_EQ(g_LoadTestUnloads, (std::vector<bool>{true}));
    // While the unload was integrated the next load had not even been performed.
    EXPECT_EQ(g_LoadTestStatesAtUnload, (std::vector<int32_t>{kPreloadOperationQueued}));
    EXPECT_NE(FindRegisteredObject(ID(4)), nullptr);
}

TEST_F(LoadObjectsOperationConcurrency, WithoutAnUnloadInstalledTheOperationStillCompletes)
{
    // Replaces the hook from SetUp with none, so integration has nothing to call and must still
    // finish the operation, as a caller may be waiting for it.
    SetUnloadUnusedAssetsHook(nullptr);
    UnloadUnusedAssetsOperation* unload = Keep(QueueUnloadUnusedAssets(false));
    EXPECT_FALSE(unload->GetIncludeManagedReferences());
    ASSERT_TRUE(StepUntilDone(unload));
    EXPECT_EQ(unload->GetProgress(), 1.0f);
    EXPECT_TRUE(g_LoadTestUnloads.empty());
}
} // namespace

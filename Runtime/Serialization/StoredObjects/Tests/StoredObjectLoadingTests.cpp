/*
 * Loads objects from small serialized files in a scratch folder and follows them through their
 * stages: mapped to a location, produced, read while pending, then integrated, which registers
 * them and applies their loaded state. WriteAssets builds the files, IDOf maps locations to
 * instance IDs, and counters on the test asset tell how often it was read and applied. Loading a
 * single object integrates it at once, while bulk loads leave objects in the pending table until a
 * dereference or a hand-over takes them. Hooks on the asset run checks in the middle of a read or
 * an apply. Later tests add a second thread, and the last two check the services installed for
 * lower layers.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Objects/GameObject/ApplyLoadedStateQueue.h"
#include "Runtime/Objects/Managers/ManagerFileServices.h"
#include "Runtime/Objects/Object/StoredObjectServices.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Scripting/ScriptComponentServices.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Serialization/CacheIO/Tests/ScratchFileFixture.h"
#include "Runtime/Serialization/ObjectReferenceServices.h"
#include "Runtime/Serialization/Remap/PPtrRemapTransfer.h"
#include "Runtime/Serialization/Remap/RemapFunctor.h"
#include "Runtime/Serialization/StoredObjects/InstanceIDQueueWriter.h"
#include "Runtime/Serialization/StoredObjects/InstanceIDRemapper.h"
#include "Runtime/Serialization/StoredObjects/StoredObjectLoadProgress.h"
#include "Runtime/Serialization/StoredObjects/StoredObjectManager.h"
#include "Runtime/Serialization/StoredObjects/StoredObjectSeams.h"
#include "Runtime/Serialization/StoredObjects/Tests/StoredObjectScratchFixture.h"
#include "Runtime/Serialization/StoredObjects/Tests/StoredObjectTestClasses.h"
#include "Runtime/Serialization/Utilities/Tests/SerializedStateTestObjects.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

namespace
{
// One stored test asset: its local ID, its value and the local ID (same file) it refers to.
struct AssetRow
{
    int64_t localID;
    int32_t value;
    // Zero stands for no reference.
    int64_t otherLocalID;
};

// The instance ID a row's reference has while the file is written; mapped to the other row's
// local ID, so nothing of it reaches the file.
int32_t WriteTimeReferenceID(int64_t localID)
{
    // Local ID 2 gives -100004 and local ID 3 gives -100006, so rows get distinct IDs far below
    // zero.
    return -100000 - 2 * static_cast<int32_t>(localID);
}

LoadingTestAsset* AsAsset(Object* object)
{
    // Answers null for a null pointer as well as for an object of another class, so callers check
    // the result once.
    return dynamic_cast<LoadingTestAsset*>(object);
}

// The global manager with its seams installed, over a scratch folder.
class StoredObjectLoadingTest : public StoredObjectScratchTest
{
protected:
    void SetUp() override
    {
        StoredObjectScratchTest::SetUp();
        m_Folder = m_Root;
    }

    void TearDown() override
    {
        // The hooks go first. Integrating what is pending runs ApplyLoadedState, and a hook left
        // in place would use local variables of a test that has already ended.
        LoadingTestAsset::s_OnRead = nullptr;
        LoadingTestAsset::s_OnApply = nullptr;
        SetScriptComponentServices(nullptr);
        // Whatever a test left pending is integrated, then every loaded object goes while the
        // manager can still forget it.
        m_Manager->IntegrateAllPending();
        DestroyObjectsOfType(LoadingTestAsset::GetClassTypeRecord());
        DestroyObjectsOfType(&GetScriptComponentTypeRecord());
        DestroyObjectsOfType(TestScriptAsset::GetClassTypeRecord());
        StoredObjectScratchTest::TearDown();
    }

    // Writes the assets into a file of the test folder and answers its path.
    core::string WriteAssets(const char* name, const std::vector<AssetRow>& rows)
    {
        SerializedFileFixture fixture;
        // The references are mapped in a pass of their own, before an object is added, so that a
        // row may refer to one further down or back to an earlier one.
        for (const AssetRow& row : rows)
        {
            if (row.otherLocalID != 0)
                fixture.MapReference(WriteTimeReferenceID(row.otherLocalID), 0, row.otherLocalID);
        }
        for (const AssetRow& row : rows)
        {
            auto* asset = static_cast<LoadingTestAsset*>(CreateObjectOfType(LoadingTestAsset::GetClassTypeRecord()));
            asset->m_Value = row.value;
            asset->m_OtherID = row.otherLocalID != 0 ? WriteTimeReferenceID(row.otherLocalID) : 0;
            fixture.AddObject(*asset, row.localID);
            // The object is needed only while the fixture takes its data, so it can be destroyed
            // before the file is written.
            DestroyObjectInstance(asset);
        }
        return WriteFixture(name, fixture);
    }

    core::string WriteFixture(const char* name, const SerializedFileFixture& fixture)
    {
        return core::string(WriteScratchFile(name, WriteSerializedFile(fixture)).c_str());
    }

    int32_t IDOf(const core::string& path, int64_t localID)
    {
        // Asking for an ID creates the mapping if the location has none, even for a local ID that
        // the file does not hold. Repeated calls give the same ID until it is forgotten, so tests
        // can use this call in their expectations.
        return m_Manager->GetInstanceIDForPathAndLocalID(path, localID);
    }

    // Has no slash at the end; tests append names such as "/missing" themselves.
    std::string m_Folder;
};

TEST_F(StoredObjectLoadingTest, LoadingAnObjectAlsoReadsAndIntegratesTheObjectOfItsFileItRefersTo)
{
    const core::string path = WriteAssets("level0", {{1, 10, 2}, {2, 20, 0}});
    const int32_t firstID = IDOf(path, 1);
    // Taken before the load, so the second object can be looked up afterwards by an ID that the
    // load must have used as well.
    const int32_t secondID = IDOf(path, 2);

    // Through the object model's entry point, as a dereference reaches it.
    LoadingTestAsset* first = AsAsset(LoadObjectForInstanceID(firstID));

    ASSERT_NE(first, nullptr);
    LoadingTestAsset* second = AsAsset(FindRegisteredObject(secondID));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(FindRegisteredObject(firstID), first);
    EXPECT_EQ(first->m_Value, 10);
    EXPECT_EQ(second->m_Value, 20);
    // The reference read inside the first read resolved to the very object integrated later.
    EXPECT_EQ(first->m_Other, second);
    EXPECT_EQ(first->m_OtherID, secondID);
    for (const LoadingTestAsset* asset : {first, second})
    {
        // One of each for both objects: the referenced object goes through the same steps as the
        // requested one, and neither goes through them twice.
        EXPECT_EQ(asset->m_ReadCount, 1);
        EXPECT_EQ(asset->m_ThreadedCount, 1);
        EXPECT_EQ(asset->m_AppliedCount, 1);
        EXPECT_EQ(asset->m_LastAppliedMode, 3);
        EXPECT_TRUE(asset->m_RegisteredWhenApplied);
        EXPECT_TRUE(asset->IsPersistent());
    }
    EXPECT_FALSE(m_Manager->HasPendingObjects());
    // Loading it again finds the registered object and reads nothing.
    EXPECT_EQ(DereferencePPtr(firstID), first);
    EXPECT_EQ(first->m_ReadCount, 1);
}

TEST_F(StoredObjectLoadingTest, DereferencingAnObjectReadButNotIntegratedIntegratesItWithoutReadingAgain)
{
    const core::string path = WriteAssets("level0", {{1, 10, 2}, {2, 20, 0}});
    const int32_t firstID = IDOf(path, 1);
    const int32_t secondID = IDOf(path, 2);
    StoredObjectLoadProgress progress;
    // A bulk load stops after reading, which leaves both objects in the pending table. That is the
    // state the test needs before it dereferences.
    m_Manager->LoadObjectsByInstanceID(&firstID, 1, progress, false);

    // Read (the referenced one too) but handed to nobody yet.
    EXPECT_EQ(FindRegisteredObject(firstID), nullptr);
    // The second argument lets the lookup answer a pending object that has been read. The registry
    // alone, asked just above, does not know it yet.
    LoadingTestAsset* pending = AsAsset(FindObjectByInstanceID(firstID, true));
    ASSERT_NE(pending, nullptr);
    EXPECT_EQ(pending->m_ReadCount, 1);
    EXPECT_EQ(pending->m_AppliedCount, 0);
    ASSERT_NE(m_Manager->FindPendingObjectIfRead(secondID), nullptr);

    // The same pointer comes back, so the dereference moved the pending object into the registry
    // and did not make a second one.
    EXPECT_EQ(DereferencePPtr(firstID), pending);
    EXPECT_EQ(FindRegisteredObject(firstID), pending);
    EXPECT_EQ(pending->m_ReadCount, 1);
    EXPECT_EQ(pending->m_AppliedCount, 1);
    EXPECT_TRUE(pending->m_RegisteredWhenApplied);
}

TEST_F(StoredObjectLoadingTest, AReferenceProducedDuringAReadIsPendingUnreadUntilItsOwnTurn)
{
    const core::string path = WriteAssets("level0", {{1, 10, 2}, {2, 20, 0}});
    const int32_t secondID = IDOf(path, 2);
    // The hook runs after the value was read, which is how it tells the first asset from the
    // second. For the second asset it returns at once, since by then its own read has taken place.
    LoadingTestAsset::s_OnRead = [&](LoadingTestAsset& asset) {
        if (asset.m_Value != 10)
            return;
        // While the first object is read, its target is produced (not read) and only the lookup
        // that asks for any pending object sees it.
        EXPECT_NE(m_Manager->FindPendingObject(secondID), nullptr);
        EXPECT_EQ(m_Manager->FindPendingObjectIfRead(secondID), nullptr);
        EXPECT_EQ(FindObjectByInstanceID(secondID, true), nullptr);
        EXPECT_TRUE(m_Manager->HasUnrequestedPendingObjects());
    };
    const int64_t localIDs[] = {1};
    int32_t instanceIDs[1] = {};
    StoredObjectLoadProgress progress;

    // Bulk loads answer true on failure, so false is the good result. Only local ID 1 is listed;
    // the second object is read because the first refers to it.
    EXPECT_FALSE(m_Manager->LoadFileObjects(path, localIDs, instanceIDs, 1, false, progress));

    EXPECT_FALSE(m_Manager->HasUnrequestedPendingObjects());
    const LoadingTestAsset* second = AsAsset(m_Manager->FindPendingObjectIfRead(secondID));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->m_Value, 20);
}

TEST_F(StoredObjectLoadingTest, AReferencedObjectThatCanNoLongerBeReadDoesNotKeepTheLoadGoing)
{
    struct Row
    {
        const char* what;
        bool forget;
    };
    const Row rows[] = {
        {"its instance ID lost its location", true},
        {"its file is gone from disk", false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        StartAfresh();
        const core::string path = WriteAssets("level0", {{1, 10, 0}, {2, 20, 0}});
        const int32_t secondID = IDOf(path, 2);
        // Produced as a reference read would produce it (that thread holds the main mutex):
        // pending, not asked for, not read.
        m_Manager->Lock();
        // Leaves an object in the table that no load has asked for. This is the state in which a
        // reference met during a read leaves its target.
        Object* produced = m_Manager->GetOrProduceObject(secondID);
        m_Manager->Unlock();
        ASSERT_NE(produced, nullptr);
        ASSERT_TRUE(m_Manager->HasUnrequestedPendingObjects());
        // Only the location is lost. The produced object itself stays in the table, and a later
        // load has nowhere to read it from.
        if (row.forget)
            m_Manager->ForgetInstanceID(secondID, 1);
        else
        {
            // The file is closed before it is removed. An open file could still serve the read,
            // and then the row would not test a vanished file.
            m_Manager->UnloadStream(path, false);
            std::remove(path.c_str());
        }

        // The call works until no unrequested object is left, so an object that cannot be read
        // must be settled too. If it kept its unrequested state, the call would find it again and
        // again and not return.
        m_Manager->LoadReferencedObjects();

        EXPECT_FALSE(m_Manager->HasUnrequestedPendingObjects());
        EXPECT_EQ(m_Manager->FindPendingObjectIfRead(secondID), nullptr);
        // The object was given up without a read, so its fields hold no stored data. The lookup
        // for read objects must not hand it out, as the check above makes sure.
        EXPECT_EQ(AsAsset(produced)->m_ReadCount, 0);
    }
}

// An object is produced from the class ID in its type entry before its data is read. When that
// fails there must be a message, no object in the pending table and none in the registry.
TEST_F(StoredObjectLoadingTest, AnObjectWhoseClassCannotBeProducedIsReportedAndNotLoaded)
{
    struct Row
    {
        const char* name;
        int32_t storedClassID;
        const char* message;
    };
    const Row rows[] = {
        // Unknown to this program: the file keeps a record without a factory for it.
        {"unknown", 990499, "Could not produce class with ID 990499."},
        // EditorExtension: known, but abstract, so its factory makes nothing.
        {"abstract", 18, "Could not produce class with ID 18."},
        // A type entry that names no class at all.
        {"classless", -1, "Could not produce class with NULL type."},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        SerializedFileFixture fixture;
        auto* asset = static_cast<LoadingTestAsset*>(CreateObjectOfType(LoadingTestAsset::GetClassTypeRecord()));
        const size_t index = fixture.AddObject(*asset, 1);
        DestroyObjectInstance(asset);
        // The data is written for a real class and only the type entry is changed afterwards. The
        // file is well formed apart from the class it names, so it opens and the failure comes
        // from producing the object.
        fixture.types[fixture.objects[index].type].typeID = row.storedClassID;
        const core::string path = WriteFixture(row.name, fixture);
        const int32_t instanceID = IDOf(path, 1);
        LogCapture capture;

        EXPECT_EQ(m_Manager->LoadObject(instanceID), nullptr);

        EXPECT_TRUE(capture.Contains(row.message));
        EXPECT_FALSE(m_Manager->HasPendingObjects());
        EXPECT_EQ(FindRegisteredObject(instanceID), nullptr);
    }
}

TEST_F(StoredObjectLoadingTest, FreshIDsComeFromABlockThatIsClearedAfterTheLoad)
{
    std::vector<AssetRow> rows;
    for (int64_t localID = 1; localID <= 10; ++localID)
        rows.push_back({localID, static_cast<int32_t>(100 + localID), localID == 3 ? 4 : 0});
    const core::string path = WriteAssets("sharedassets0.assets", rows);
    // An earlier mapping of the same location keeps its ID.
    const int32_t mappedID = IDOf(path, 3);
    // Loading with fresh IDs sets aside a block that starts one step of 2 above the highest ID in
    // use. An object's ID in it is the block's first ID plus twice its local ID.
    const int32_t blockFirst = m_Manager->GetRemapper().GetHighestInstanceID() + 2;
    const int64_t localIDs[] = {3, 4, 10};
    int32_t instanceIDs[3] = {};
    float reported = -1.0f;
    // Three objects are listed and the total is 3, so the reported progress has to end at 1.
    StoredObjectLoadProgress progress;
    progress.progress = &reported;
    progress.total = 3.0f;
    std::vector<int32_t> notified;
    // The callback is a plain function with a user pointer, so the list of IDs is passed through
    // that pointer and not captured.
    progress.callbacks.push_back({[](Object& object, void* userData, const LoadedObjectCallback&) {
                                      static_cast<std::vector<int32_t>*>(userData)->push_back(object.GetInstanceID());
                                  },
        &notified});

    EXPECT_FALSE(m_Manager->LoadFileObjects(path, localIDs, instanceIDs, 3, true, progress));

    // Local ID 3 gives an offset of 6, 4 gives 8 and 10 gives 20. Local ID 3 gets a block ID
    // although it was mapped before, so the load makes a copy beside the mapped object.
    EXPECT_EQ(instanceIDs[0], blockFirst + 6);
    EXPECT_EQ(instanceIDs[1], blockFirst + 8);
    EXPECT_EQ(instanceIDs[2], blockFirst + 20);
    EXPECT_EQ(notified, std::vector<int32_t>(instanceIDs, instanceIDs + 3));
    EXPECT_FLOAT_EQ(reported, 1.0f);
    // The block has to be gone when the load returns. While it is set, locations of that file lead
    // to block IDs, and a later ordinary load would get them too.
    EXPECT_EQ(m_Manager->GetRemapper().GetBlockFileIndex(), -1);
    m_Manager->IntegrateAllPending();
    const LoadingTestAsset* third = AsAsset(FindRegisteredObject(instanceIDs[0]));
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third->m_Value, 103);
    // A copy with a fresh ID has no stored location once the block is cleared, so it must not pass
    // for a persistent object.
    EXPECT_FALSE(third->IsPersistent());
    // Its reference inside the file reached the fresh copy of the fourth object.
    EXPECT_EQ(third->m_Other, FindRegisteredObject(instanceIDs[1]));
    StoredObjectLocation location;
    EXPECT_FALSE(m_Manager->GetLocationOfInstanceID(instanceIDs[0], location));
    // The earlier ID still leads to local ID 3, yet no object was loaded under it: the load filled
    // the copy only.
    ASSERT_TRUE(m_Manager->GetLocationOfInstanceID(mappedID, location));
    EXPECT_EQ(location.localID, 3);
    EXPECT_EQ(FindRegisteredObject(mappedID), nullptr);
}

TEST_F(StoredObjectLoadingTest, FreshIDsFallBackToNewMappedIDsWhenTheBlockWouldPassTheLargestID)
{
    const core::string path = WriteAssets("sharedassets0.assets", {{3, 103, 10}, {10, 110, 0}});
    const int32_t mappedID = IDOf(path, 3);
    // Room for a few IDs, not for a block over local IDs 0 .. 10.
    const int32_t highest = InstanceIDRemapper::kLargestInstanceID - 8;
    m_Manager->Lock();
    m_Manager->GetRemapper().SetHighestInstanceID(highest);
    m_Manager->Unlock();
    const int64_t localIDs[] = {3, 10};
    int32_t instanceIDs[2] = {};
    StoredObjectLoadProgress progress;

    EXPECT_FALSE(m_Manager->LoadFileObjects(path, localIDs, instanceIDs, 2, true, progress));

    for (const int32_t instanceID : instanceIDs)
    {
        SCOPED_TRACE(instanceID);
        // Above the old highest ID means the ID is new, and the upper limit shows that the counter
        // did not wrap. Stored objects have even IDs, so the fallback must keep to that as well.
        EXPECT_GT(instanceID, highest);
        EXPECT_LE(instanceID, InstanceIDRemapper::kLargestInstanceID);
        EXPECT_EQ(instanceID % 2, 0);
    }
    EXPECT_NE(instanceIDs[0], instanceIDs[1]);
    m_Manager->IntegrateAllPending();
    const LoadingTestAsset* third = AsAsset(FindRegisteredObject(instanceIDs[0]));
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third->m_Value, 103);
    EXPECT_FALSE(third->IsPersistent());
    // The reference from local ID 3 to 10 has to lead to the fresh copy here too, and not to an
    // object under an earlier mapping. For that, the fallback must have assigned both IDs before
    // the data is read.
    EXPECT_EQ(third->m_Other, FindRegisteredObject(instanceIDs[1]));
    // As after a block: the fresh IDs lose their locations, the earlier mapping is back.
    StoredObjectLocation location;
    EXPECT_FALSE(m_Manager->GetLocationOfInstanceID(instanceIDs[0], location));
    EXPECT_FALSE(m_Manager->GetLocationOfInstanceID(instanceIDs[1], location));
    ASSERT_TRUE(m_Manager->GetLocationOfInstanceID(mappedID, location));
    EXPECT_EQ(location.localID, 3);
}

TEST_F(StoredObjectLoadingTest, FreshIDsThatRunOutAreReportedAndTheirObjectsSkipped)
{
    const core::string path = WriteAssets("sharedassets0.assets", {{3, 103, 0}, {10, 110, 0}});
    // Local ID 10 already has an ID, so its fresh one must be new; there is room for one more ID.
    const int32_t mappedID = IDOf(path, 10);
    m_Manager->Lock();
    // Leaves exactly one even ID, the largest itself. Local ID 3 comes first in the list and takes
    // it, so none is left for local ID 10.
    m_Manager->GetRemapper().SetHighestInstanceID(InstanceIDRemapper::kLargestInstanceID - 2);
    m_Manager->Unlock();
    const int64_t localIDs[] = {3, 10};
    int32_t instanceIDs[2] = {};
    StoredObjectLoadProgress progress;
    LogCapture capture;

    EXPECT_FALSE(m_Manager->LoadFileObjects(path, localIDs, instanceIDs, 2, true, progress));

    EXPECT_EQ(instanceIDs[0], InstanceIDRemapper::kLargestInstanceID);
    // Zero in the answered list marks an object that got no ID. A caller has to skip such an
    // entry; the other objects of the list are still loaded.
    EXPECT_EQ(instanceIDs[1], 0);
    EXPECT_TRUE(capture.Contains(
        "LoadFileObjects: no instance ID is left for local ID 10 of a file loaded with fresh IDs."));
    // Running out of IDs is no failure of the whole call: it answered false, and the first object
    // was read and is pending.
    EXPECT_NE(m_Manager->FindPendingObjectIfRead(instanceIDs[0]), nullptr);
    // Nothing wrapped past the largest ID, and the earlier mapping is untouched.
    EXPECT_EQ(m_Manager->GetRemapper().GetHighestInstanceID(), InstanceIDRemapper::kLargestInstanceID);
    StoredObjectLocation location;
    ASSERT_TRUE(m_Manager->GetLocationOfInstanceID(mappedID, location));
    EXPECT_EQ(location.localID, 10);
}

TEST_F(StoredObjectLoadingTest, BulkLoadsOfAFileThatCannotBeOpenedOrAfterAnAbortReadNothing)
{
    struct Row
    {
        const char* what;
        // With missingFile set, the path names a file that is not there; otherwise a good file is
        // written.
        bool missingFile;
        bool abort;
        bool fresh;
        bool expectedFailure;
    };
    const Row rows[] = {
        {"a missing file fails", true, false, false, true},
        {"an abort returns at once after opening", false, true, false, false},
        {"an abort with fresh IDs too, and leaves no block", false, true, true, false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        StartAfresh();
        const core::string path =
            row.missingFile ? core::string((m_Folder + "/missing").c_str()) : WriteAssets("level1", {{1, 10, 2}, {2, 20, 0}});
        if (row.abort)
            m_Manager->SetAbortLoading();
        StoredObjectLoadProgress progress;

        // A count of -1 with null lists asks for the whole file. The result tells only whether the
        // file could be opened, so an aborted load is not a failure although it read nothing.
        EXPECT_EQ(m_Manager->LoadFileObjects(path, nullptr, nullptr, -1, row.fresh, progress), row.expectedFailure);

        EXPECT_FALSE(m_Manager->HasPendingObjects());
        EXPECT_EQ(FindRegisteredObject(IDOf(path, 1)), nullptr);
        // An early return must clear the block as well, or the file would stay tied to fresh IDs
        // after an aborted load.
        EXPECT_EQ(m_Manager->GetRemapper().GetBlockFileIndex(), -1);
    }
}

TEST_F(StoredObjectLoadingTest, LoadingAllObjectsOfAPathIntegratesThemAndTheSeamsReachTheManager)
{
    // Assets 1 and 2 refer to each other. The read count of 1 checked below shows that such a
    // cycle ends and reads neither of them twice.
    const core::string path = WriteAssets("globalgamemanagers", {{1, 10, 2}, {2, 20, 1}, {5, 50, 0}});
    const ManagerFileServices* services = GetManagerFileServices();
    ASSERT_NE(services, nullptr);
    const int32_t firstID = services->instanceIDForPathAndLocalID(path.c_str(), 1);
    EXPECT_EQ(firstID, IDOf(path, 1));

    // The service answers true on success, the opposite of the manager's own bulk loads.
    EXPECT_TRUE(services->loadFileCompletely(path.c_str()));

    EXPECT_FALSE(m_Manager->HasPendingObjects());
    for (const AssetRow& row : std::vector<AssetRow>{{1, 10, 2}, {2, 20, 1}, {5, 50, 0}})
    {
        SCOPED_TRACE(row.localID);
        const LoadingTestAsset* asset = AsAsset(FindRegisteredObject(IDOf(path, row.localID)));
        ASSERT_NE(asset, nullptr);
        EXPECT_EQ(asset->m_Value, row.value);
        EXPECT_EQ(asset->m_ReadCount, 1);
        EXPECT_EQ(asset->m_AppliedCount, 1);
        // A reference is read back as the instance ID of its target, or as 0 when the row has
        // none. The ID used while writing must not come back.
        EXPECT_EQ(asset->m_OtherID, row.otherLocalID != 0 ? IDOf(path, row.otherLocalID) : 0);
    }
    // The object model's view of the stored location and availability.
    StoredObjectPathLocation location{};
    InstanceIDToFileAndPathID(firstID, location);
    ASSERT_NE(location.filePath, nullptr);
    EXPECT_STREQ(location.filePath, path.c_str());
    EXPECT_EQ(location.localPathID, 1);
    EXPECT_TRUE(GetStoredObjectServices()->isObjectAvailable(IDOf(path, 5)));
    EXPECT_FALSE(GetStoredObjectServices()->isObjectAvailable(IDOf(path, 6)));
    EXPECT_FALSE(services->loadFileCompletely((m_Folder + "/missing").c_str()));

    // A list of objects comes back registered, with what they refer to.
    const core::string other = WriteAssets("sharedassets0.assets", {{4, 40, 6}, {6, 60, 0}, {8, 80, 0}});
    // Only 4 and 8 are listed. Asset 6 is expected too, because 4 refers to it.
    const int32_t listed[] = {IDOf(other, 4), IDOf(other, 8)};
    services->loadObjects(listed, 2);
    EXPECT_FALSE(m_Manager->HasPendingObjects());
    for (const int64_t localID : {4, 6, 8})
    {
        SCOPED_TRACE(localID);
        const LoadingTestAsset* asset = AsAsset(FindRegisteredObject(IDOf(other, localID)));
        ASSERT_NE(asset, nullptr);
        EXPECT_EQ(asset->m_Value, 10 * localID);
    }
}

TEST_F(StoredObjectLoadingTest, TheTransfersReferenceServicesConvertFindAndRemapThroughTheManager)
{
    const core::string path = WriteAssets("level0", {{1, 10, 2}, {2, 20, 0}, {3, 30, 0}});
    const int32_t firstID = IDOf(path, 1);
    const int32_t secondID = IDOf(path, 2);
    const ObjectReferenceServices& services = GetObjectReferenceServices();

    // Outside a read or a write there is no file to convert against.
    EXPECT_EQ(services.FileReferenceToInstanceID(0, 2, kTransferFileReferences), 0);
    // Both start with values that are not the answer, so the zeros below show that the call wrote
    // them.
    int32_t fileID = -1;
    int64_t pathID = -1;
    services.InstanceIDToFileReference(secondID, kTransferFileReferences, fileID, pathID);
    EXPECT_EQ(fileID, 0);
    EXPECT_EQ(pathID, 0);
    // While the (open) file is written, its own objects are (0, local ID).
    m_Manager->Lock();
    ASSERT_NE(m_Manager->GetSerializedFileOfPath(path), nullptr);
    // The conversion needs to know which file is being written, and the write slot says so. It is
    // cleared again right after the call, since the conversions outside a write depend on its
    // being empty.
    m_Manager->SetActiveFile(StoredObjectManager::kWriteFileSlot, m_Manager->PathToIndex(path, true));
    services.InstanceIDToFileReference(secondID, kTransferFileReferences, fileID, pathID);
    m_Manager->ClearActiveFile(StoredObjectManager::kWriteFileSlot);
    m_Manager->Unlock();
    EXPECT_EQ(fileID, 0);
    // File ID 0 means the file itself, so the same instance ID that gave (0, 0) outside a write
    // now gives (0, 2).
    EXPECT_EQ(pathID, 2);

    // The thread-safe resolve outside a read only looks: nothing is produced.
    EXPECT_EQ(ResolveInstanceID(IDOf(path, 3), true), nullptr);
    EXPECT_FALSE(m_Manager->HasPendingObjects());

    EXPECT_TRUE(services.FindOrLoadObject(firstID));
    EXPECT_NE(FindRegisteredObject(firstID), nullptr);
    // Having an instance ID is not enough: the file holds no object with local ID 9, so nothing
    // can be loaded.
    EXPECT_FALSE(services.FindOrLoadObject(IDOf(path, 9)));
    EXPECT_FALSE(services.FindOrLoadObject(0));

    struct RecordingRemap : RemapFunctor
    {
        int32_t Remap(int32_t instanceID, uint32_t) override
        {
            // Returning the ID unchanged keeps the visited object as it was, so the functor only
            // records what it is shown.
            ids.push_back(instanceID);
            return instanceID;
        }
        std::vector<int32_t> ids;
    } recording;
    PPtrRemapTransfer transfer;
    transfer.Init(kNoTransferOptions, false);
    transfer.SetRemapFunctor(&recording);
    services.RemapObjectReferences(firstID, transfer);
    // The object's one reference is visited once, and the object's own ID is not among what the
    // functor sees.
    EXPECT_EQ(recording.ids, std::vector<int32_t>{secondID});
}

TEST_F(StoredObjectLoadingTest, ABehaviourWhoseScriptIsMissingKeepsTheScriptIDAndGetsAClasslessInstance)
{
    ScriptBehaviourStandIn standIn;
    struct Calls
    {
        int32_t scriptID = 0;
        int32_t referenceCalls = 0;
        int32_t instanceCalls = 0;
        // The class and the script start as non-null pointers. A null found afterwards therefore
        // proves that the hook was called with null, and not merely that nothing was written.
        ScriptingClassPtr instanceClass = reinterpret_cast<ScriptingClassPtr>(1);
        Object* instanceScript = reinterpret_cast<Object*>(1);
        Object* behaviour = nullptr;
    };
    // The hooks capture nothing and can reach this variable only because it is static. It is reset
    // before use, since a static keeps its value when the test runs again in the same process.
    static Calls s_Calls;
    s_Calls = Calls();
    ScriptComponentServices scripting{};
    scripting.setLoadedScriptReference = [](Component& behaviour, int32_t scriptID) {
        ++s_Calls.referenceCalls;
        s_Calls.scriptID = scriptID;
        s_Calls.behaviour = &behaviour;
    };
    scripting.createManagedInstance = [](Component&, ScriptingClassPtr scriptClass, Object* script) {
        ++s_Calls.instanceCalls;
        s_Calls.instanceClass = scriptClass;
        s_Calls.instanceScript = script;
    };
    SetScriptComponentServices(&scripting);

    SerializedFileFixture fixture;
    Object* written = CreateObjectOfType(&GetScriptComponentTypeRecord());
    ASSERT_NE(written, nullptr);
    const size_t index = fixture.AddObject(*written, 5);
    DestroyObjectInstance(written);
    // The behaviour's script is local ID 99 of its own file, which holds no such object.
    fixture.scriptTypes.push_back(ScriptTypeReference{0, 99});
    // The behaviour's type entry points at the first script reference of the file. The entry is
    // found through the object's own type index and not assumed to be the first.
    fixture.types[fixture.objects[index].type].scriptTypeIndex = 0;
    const core::string path = WriteFixture("level2", fixture);

    Object* behaviour = m_Manager->LoadObject(IDOf(path, 5));

    ASSERT_NE(behaviour, nullptr);
    EXPECT_TRUE(IsScriptComponent(*behaviour));
    EXPECT_EQ(s_Calls.referenceCalls, 1);
    EXPECT_EQ(s_Calls.behaviour, behaviour);
    // The ID of the missing script is kept and not replaced by 0, so the reference is not lost
    // just because its target cannot be loaded now.
    EXPECT_EQ(s_Calls.scriptID, IDOf(path, 99));
    EXPECT_EQ(s_Calls.instanceCalls, 1);
    // The managed instance is still requested exactly once, without a class or a script. The hook
    // behind this service must therefore accept null for both.
    EXPECT_EQ(s_Calls.instanceClass, nullptr);
    EXPECT_EQ(s_Calls.instanceScript, nullptr);
}

TEST_F(StoredObjectLoadingTest, ABehaviourGetsItsScriptAndItsManagedClassWhenTheScriptIsPendingOrRegistered)
{
    struct Row
    {
        const char* where;
        bool pending;
    };
    const Row rows[] = {
        {"the script was read by the same bulk load and is pending", true},
        {"the script was loaded before and is registered", false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.where);
        StartAfresh();
        ScriptBehaviourStandIn behaviourStandIn;
        struct Calls
        {
            int32_t scriptID = 0;
            ScriptingClassPtr instanceClass = nullptr;
            Object* instanceScript = nullptr;
        };
        static Calls s_Calls;
        s_Calls = Calls();
        // Serves as an identity to compare with. The hooks of this test pass it along and do not
        // look behind it.
        static const ScriptingClassPtr kScriptClass = reinterpret_cast<ScriptingClassPtr>(0x5c);
        ScriptComponentServices scripting{};
        // Answers the class whatever script it is asked about; which script was found is checked
        // through createManagedInstance.
        scripting.getScriptClass = [](const Object&) { return kScriptClass; };
        scripting.setLoadedScriptReference = [](Component&, int32_t scriptID) { s_Calls.scriptID = scriptID; };
        scripting.createManagedInstance = [](Component&, ScriptingClassPtr scriptClass, Object* script) {
            s_Calls.instanceClass = scriptClass;
            s_Calls.instanceScript = script;
        };
        SetScriptComponentServices(&scripting);

        // The object table is kept in local-ID order.
        SerializedFileFixture fixture;
        Object* written = CreateObjectOfType(&GetScriptComponentTypeRecord());
        ASSERT_NE(written, nullptr);
        const size_t index = fixture.AddObject(*written, 5);
        DestroyObjectInstance(written);
        Object* script = CreateObjectOfType(TestScriptAsset::GetClassTypeRecord());
        ASSERT_NE(script, nullptr);
        fixture.AddObject(*script, 7);
        DestroyObjectInstance(script);
        // File ID 0 and local ID 7: the script lies in the behaviour's own file.
        fixture.scriptTypes.push_back(ScriptTypeReference{0, 7});
        fixture.types[fixture.objects[index].type].scriptTypeIndex = 0;
        const core::string path = WriteFixture("level3", fixture);
        const int32_t scriptID = IDOf(path, 7);

        Object* loadedScript = nullptr;
        if (row.pending)
        {
            // The script first, so it is read and pending when the behaviour is produced.
            const int64_t localIDs[] = {7, 5};
            int32_t instanceIDs[2] = {};
            StoredObjectLoadProgress progress;
            // Nothing is integrated here, so the script can be found only in the pending table.
            // The behaviour must look there as well as in the registry.
            ASSERT_FALSE(m_Manager->LoadFileObjects(path, localIDs, instanceIDs, 2, false, progress));
            loadedScript = m_Manager->FindPendingObject(scriptID);
        }
        else
        {
            // A load of a single object integrates it, so the script is registered and no longer
            // pending when the behaviour's load begins.
            loadedScript = m_Manager->LoadObject(scriptID);
            ASSERT_EQ(FindRegisteredObject(scriptID), loadedScript);
            ASSERT_NE(m_Manager->LoadObject(IDOf(path, 5)), nullptr);
        }

        ASSERT_NE(loadedScript, nullptr);
        EXPECT_EQ(s_Calls.scriptID, scriptID);
        EXPECT_EQ(s_Calls.instanceScript, loadedScript);
        EXPECT_EQ(s_Calls.instanceClass, kScriptClass);
        // The services are a local of this loop pass and only their address was handed over, so it
        // has to be withdrawn before the pass ends.
        SetScriptComponentServices(nullptr);
    }
}

TEST_F(StoredObjectLoadingTest, DereferencingAnObjectFromInsideAReadIsRefused)
{
    const core::string path = WriteAssets("level0", {{1, 10, 0}, {2, 20, 0}});
    const int32_t secondID = IDOf(path, 2);
    // Starts as a non-null pointer, so the null checked below shows that the hook ran and that its
    // load was refused.
    Object* loadedInside = reinterpret_cast<Object*>(1);
    LoadingTestAsset::s_OnRead = [&](LoadingTestAsset& asset) {
        // Called while the outer object is still being read. A nested load here would start a
        // second read on top of an unfinished one, so it must answer null and log the reason.
        if (asset.m_Value == 10)
            loadedInside = LoadObjectForInstanceID(secondID);
    };
    LogCapture capture;

    LoadingTestAsset* first = AsAsset(m_Manager->LoadObject(IDOf(path, 1)));

    EXPECT_EQ(loadedInside, nullptr);
    EXPECT_TRUE(capture.Contains("Recursive Serialization is not supported. You can't dereference a PPtr while "
                                 "loading. (Constructors of C# classes may not load objects either. See stacktrace.)"));
    // The outer load is unharmed, and the refused object loads normally afterwards.
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->m_Value, 10);
    LoadingTestAsset::s_OnRead = nullptr;
    const LoadingTestAsset* second = AsAsset(LoadObjectForInstanceID(secondID));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->m_Value, 20);
}

TEST_F(StoredObjectLoadingTest, ReloadingReadsTheStoredDataAgainOrReportsWhyItCannot)
{
    const core::string path = WriteAssets("level0", {{1, 10, 0}});
    LoadingTestAsset* stored = AsAsset(m_Manager->LoadObject(IDOf(path, 1)));
    ASSERT_NE(stored, nullptr);
    // Changes the object in memory only, so the value 10 after the reload must have come from the
    // file.
    stored->m_Value = 77;

    EXPECT_TRUE(m_Manager->ReloadFromDisk(*stored));

    EXPECT_EQ(stored->m_Value, 10);
    // The reload fills the same object and takes it through the read, threaded and apply steps
    // once more; no new object is made.
    EXPECT_EQ(stored->m_ReadCount, 2);
    EXPECT_EQ(stored->m_ThreadedCount, 2);
    EXPECT_EQ(stored->m_AppliedCount, 2);

    auto* unstored = static_cast<LoadingTestAsset*>(CreateObjectOfType(LoadingTestAsset::GetClassTypeRecord()));
    auto* missing = static_cast<LoadingTestAsset*>(CreateObjectOfType(LoadingTestAsset::GetClassTypeRecord()));
    // A location the file does not hold.
    m_Manager->Lock();
    // Gives the object a location in a real file at a local ID that is not there. The reload then
    // gets past the check for a location and fails at the lookup in the file.
    m_Manager->GetRemapper().SetMapping(missing->GetInstanceID(), StoredObjectLocation{m_Manager->PathToIndex(path, true), 42});
    m_Manager->Unlock();
    struct Row
    {
        LoadingTestAsset* object;
        const char* message;
    };
    const Row rows[] = {
        {unstored, "Trying to reload asset from disk that is not stored on disk"},
        {missing, "Trying to reload asset but can't find object on disk"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.message);
        LogCapture capture;

        EXPECT_FALSE(m_Manager->ReloadFromDisk(*row.object));

        const std::vector<CapturedLogEntry> entries = capture.Entries();
        // Exactly one message per refusal, carrying the object's ID, and the object is left
        // unread.
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].message, row.message);
        EXPECT_EQ(entries[0].type, kLogTypeError);
        EXPECT_EQ(entries[0].instanceID, row.object->GetInstanceID());
        EXPECT_EQ(row.object->m_ReadCount, 0);
    }
    DestroyObjectInstance(unstored);
    DestroyObjectInstance(missing);
}

TEST_F(StoredObjectLoadingTest, ReloadingLoadsAndIntegratesWhatTheReloadedDataRefersTo)
{
    const core::string path = WriteAssets("level0", {{1, 10, 2}, {2, 20, 0}});
    const int32_t secondID = IDOf(path, 2);
    LoadingTestAsset* first = AsAsset(m_Manager->LoadObject(IDOf(path, 1)));
    ASSERT_NE(first, nullptr);
    // The referenced object goes from memory without losing its stored location.
    Object* gone = FindRegisteredObject(secondID);
    ASSERT_NE(gone, nullptr);
    // The manager leaves the location of a non-persistent live object alone. With the bit still
    // set, destroying the object would also forget its ID, and the reload could not find it again.
    gone->SetIsPersistent(false);
    DestroyObjectInstance(gone);
    ASSERT_EQ(FindRegisteredObject(secondID), nullptr);

    // Reading the reference again produces its target as a pending object. The reload has to
    // finish that load and integrate the result as well, or the caller would be left with a
    // pointer to an unread object.
    EXPECT_TRUE(m_Manager->ReloadFromDisk(*first));

    EXPECT_FALSE(m_Manager->HasPendingObjects());
    const LoadingTestAsset* second = AsAsset(FindRegisteredObject(secondID));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->m_Other, second);
    EXPECT_EQ(second->m_Value, 20);
    // The counts belong to a new object, as the earlier one was destroyed, so 1 means that it was
    // read and applied once.
    EXPECT_EQ(second->m_ReadCount, 1);
    EXPECT_EQ(second->m_AppliedCount, 1);
}

TEST_F(StoredObjectLoadingTest, BulkLoadsCountEveryListedIDIntoTheProgressAndNotifyEveryLoadedObject)
{
    struct Row
    {
        const char* what;
        float scale;
        float total;
        float expectedDone;
        float expectedProgress;
    };
    // Three IDs are listed, so done would reach 3. With a total of 6 that is a half, scaled by 0.5
    // to 0.25. With a total of 2 it is held at 2, a full share scaled by 0.8. A total of 0 allows
    // no division, so 1 is reported without regard to the scale.
    const Row rows[] = {
        {"a share of a larger total, scaled", 0.5f, 6.0f, 3.0f, 0.25f},
        {"a total of 0 reports completion", 0.5f, 0.0f, 0.0f, 1.0f},
        {"done never passes the total", 0.8f, 2.0f, 2.0f, 0.8f},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        StartAfresh();
        const core::string path = WriteAssets("level0", {{1, 10, 0}, {2, 20, 0}});
        // The unknown ID counts as a step but loads nothing.
        const int32_t instanceIDs[] = {IDOf(path, 2), 0, IDOf(path, 1)};
        float reported = -1.0f;
        StoredObjectLoadProgress progress;
        progress.progress = &reported;
        progress.scale = row.scale;
        progress.total = row.total;
        std::vector<int32_t> notified;
        // An entry without a function has to be passed over, and the one after it must still be
        // called.
        progress.callbacks.push_back({nullptr, nullptr});
        progress.callbacks.push_back({[](Object& object, void* userData, const LoadedObjectCallback&) {
                                          static_cast<std::vector<int32_t>*>(userData)->push_back(object.GetInstanceID());
                                      },
            &notified});

        m_Manager->LoadObjectsByInstanceID(instanceIDs, 3, progress, true);

        EXPECT_FLOAT_EQ(progress.done, row.expectedDone);
        EXPECT_FLOAT_EQ(reported, row.expectedProgress);
        // Sorted into file order.
        EXPECT_EQ(notified, (std::vector<int32_t>{IDOf(path, 1), IDOf(path, 2)}));
    }
}

TEST_F(StoredObjectLoadingTest, ApplyLoadedStateRunsWithThePendingTableFreeForOtherThreads)
{
    enum class Ending
    {
        kLoadOnDemand,
        kDereferenceOfAReadObject,
        kLoadWholeFile,
        kReload,
    };
    struct Row
    {
        const char* what;
        Ending ending;
        int32_t expectedApplies;
    };
    // The expected counts differ because a dereference of an object already read integrates that
    // one alone; what it refers to stays pending. The other endings integrate both assets, and the
    // reload applies its object again besides the one it has to load anew.
    const Row rows[] = {
        {"an on-demand load and what it brings along", Ending::kLoadOnDemand, 2},
        {"a dereference of an object read but not handed over", Ending::kDereferenceOfAReadObject, 1},
        {"loading a whole file", Ending::kLoadWholeFile, 2},
        {"a reload and the object it loads again", Ending::kReload, 2},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        StartAfresh();
        const core::string path = WriteAssets("level0", {{1, 10, 2}, {2, 20, 0}});
        const int32_t firstID = IDOf(path, 1);
        LoadingTestAsset* first = nullptr;
        if (row.ending == Ending::kDereferenceOfAReadObject)
        {
            StoredObjectLoadProgress progress;
            m_Manager->LoadObjectsByInstanceID(&firstID, 1, progress, false);
        }
        // The first load happens before the hook is installed, so its applies are not counted. The
        // second asset is then destroyed without losing its location, which makes the reload load
        // it again.
        if (row.ending == Ending::kReload)
        {
            first = AsAsset(m_Manager->LoadObject(firstID));
            ASSERT_NE(first, nullptr);
            Object* second = FindRegisteredObject(IDOf(path, 2));
            ASSERT_NE(second, nullptr);
            second->SetIsPersistent(false);
            DestroyObjectInstance(second);
        }
        // Another thread, as the main thread's time-sliced hand-over or a lookup would, must be
        // able to take the pending mutex while an object applies its loaded state.
        int32_t applies = 0;
        int32_t appliesWithThePendingTableLocked = 0;
        LoadingTestAsset::s_OnApply = [&](LoadingTestAsset&) {
            ++applies;
            bool taken = false;
            // The probe needs a thread of its own. On this thread it could not tell a free mutex
            // from one that this thread holds itself. It is joined at once, so taken may be a
            // plain variable.
            std::thread other([&] {
                taken = m_Manager->GetPendingMutex().TryLock();
                if (taken)
                    m_Manager->GetPendingMutex().Unlock();
            });
            other.join();
            if (!taken)
                ++appliesWithThePendingTableLocked;
        };

        switch (row.ending)
        {
        case Ending::kLoadOnDemand:
            EXPECT_NE(m_Manager->LoadObject(firstID), nullptr);
            break;
        case Ending::kDereferenceOfAReadObject:
            EXPECT_NE(DereferencePPtr(firstID), nullptr);
            break;
        case Ending::kLoadWholeFile:
            EXPECT_FALSE(m_Manager->LoadAllObjectsOfPath(path));
            break;
        case Ending::kReload:
            EXPECT_TRUE(m_Manager->ReloadFromDisk(*first));
            break;
        }

        EXPECT_EQ(applies, row.expectedApplies);
        // Had one of the four ways kept the pending mutex during an apply, the probe would have
        // failed and been counted. An apply that waits for another thread which needs that mutex
        // would then deadlock.
        EXPECT_EQ(appliesWithThePendingTableLocked, 0);
        // The hook refers to counters of this loop pass, so it goes before they do.
        LoadingTestAsset::s_OnApply = nullptr;
    }
}

TEST_F(StoredObjectLoadingTest, TheTimeSlicedHandOverIntegratesOnlyReadObjectsAndAlwaysReleasesThePendingMutex)
{
    const core::string path = WriteAssets("level0", {{1, 10, 2}, {2, 20, 0}, {3, 30, 0}});
    const int32_t firstID = IDOf(path, 1);
    const int32_t thirdID = IDOf(path, 3);
    StoredObjectLoadProgress progress;
    m_Manager->LoadObjectsByInstanceID(&firstID, 1, progress, false);
    // Produced for a reference, never read.
    m_Manager->Lock();
    ASSERT_NE(m_Manager->GetOrProduceObject(thirdID), nullptr);
    m_Manager->Unlock();
    struct Row
    {
        const char* what;
        int32_t instanceID;
        bool integrated;
    };
    // The order of the rows matters: the second asks again for the object that the first has just
    // integrated, so it is no longer pending.
    const Row rows[] = {
        {"a read object", firstID, true},
        {"one integrated already", firstID, false},
        {"one produced but not read", thirdID, false},
        {"one that was never pending", IDOf(path, 9), false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        // As the main thread's step does it: a try-lock, then the hand-over releases the mutex.
        ASSERT_TRUE(m_Manager->GetPendingMutex().TryLock());

        // Entered with the pending mutex held and left with it released, whether or not an object
        // was integrated. A caller must not unlock it again.
        Object* object = m_Manager->IntegratePendingObject(row.instanceID);

        bool freeForOthers = false;
        std::thread other([&] {
            freeForOthers = m_Manager->GetPendingMutex().TryLock();
            if (freeForOthers)
                m_Manager->GetPendingMutex().Unlock();
        });
        other.join();
        EXPECT_TRUE(freeForOthers);
        // Null covers three cases: integrated before, produced but not read, and not pending at
        // all.
        EXPECT_EQ(object != nullptr, row.integrated);
        if (row.integrated)
        {
            EXPECT_EQ(FindRegisteredObject(row.instanceID), object);
            EXPECT_EQ(AsAsset(object)->m_AppliedCount, 1);
            EXPECT_EQ(m_Manager->FindPendingObject(row.instanceID), nullptr);
        }
    }
    // An unread object has to stay in the table, so the load that reads it later can still find
    // it. Integrating it now would register an object without its data.
    EXPECT_NE(m_Manager->FindPendingObject(thirdID), nullptr);
    EXPECT_EQ(FindRegisteredObject(thirdID), nullptr);
}

TEST_F(StoredObjectLoadingTest, OnlyAPendingObjectWhoseDataWasReadIsCheckedForConsistency)
{
    const core::string path = WriteAssets("level0", {{1, 10, 0}, {2, 20, 0}});
    const int32_t readID = IDOf(path, 1);
    const int32_t producedID = IDOf(path, 2);
    StoredObjectLoadProgress progress;
    m_Manager->LoadObjectsByInstanceID(&readID, 1, progress, false);
    m_Manager->Lock();
    // Produced only, so its fields hold no stored data and a consistency check could judge nothing
    // but defaults.
    LoadingTestAsset* produced = AsAsset(m_Manager->GetOrProduceObject(producedID));
    m_Manager->Unlock();
    LoadingTestAsset* read = AsAsset(m_Manager->FindPendingObjectIfRead(readID));
    ASSERT_NE(read, nullptr);
    ASSERT_NE(produced, nullptr);

    // The last ID has a location but no pending object; the call must ignore it.
    for (const int32_t instanceID : {readID, producedID, IDOf(path, 9)})
        m_Manager->CheckConsistencyOfPendingObject(instanceID);

    EXPECT_EQ(read->m_ConsistencyChecks, 1);
    EXPECT_EQ(produced->m_ConsistencyChecks, 0);
    // Moving everything into a queue empties the table; the objects are the caller's to integrate.
    ApplyLoadedStateQueue queue(kMemTempAlloc);
    // Takes unread objects as well as read ones: both assets are expected in the queue below.
    m_Manager->TakeAllPendingObjects(queue);
    EXPECT_FALSE(m_Manager->HasPendingObjects());
    std::vector<Object*> queued;
    for (int32_t bucket = 0; bucket < ApplyLoadedStateQueue::kBucketCount; ++bucket)
    {
        for (const ApplyLoadedStateQueue::Item& item : queue.GetBucket(bucket))
        {
            queued.push_back(item.object);
            // The objects have left the pending table and are not yet registered, so the test
            // takes over the step that the manager would otherwise have done.
            ObjectRegistry::InsertLocked(item.object);
        }
    }
    EXPECT_EQ(queued, (std::vector<Object*>{read, produced}));
}

TEST_F(StoredObjectLoadingTest, FilteringKeepsOnlyIDsThatAreNeitherPendingNorRegistered)
{
    const core::string path = WriteAssets("level0", {{1, 10, 0}, {2, 20, 0}, {3, 30, 0}});
    ASSERT_NE(m_Manager->LoadObject(IDOf(path, 1)), nullptr);
    const int32_t secondID = IDOf(path, 2);
    StoredObjectLoadProgress progress;
    m_Manager->LoadObjectsByInstanceID(&secondID, 1, progress, false);
    Object* runtimeObject = CreateObjectOfType(LoadingTestAsset::GetClassTypeRecord());
    ASSERT_NE(runtimeObject, nullptr);
    struct Row
    {
        const char* what;
        int32_t instanceID;
        int32_t expected;
    };
    // Each row puts its ID in a different state. Only the third and the last may pass, because the
    // filter asks whether an object is in memory already and not whether the ID has a location.
    const Row rows[] = {
        {"registered after a load", IDOf(path, 1), 0},
        {"pending after a bulk load", secondID, 0},
        {"mapped, not loaded", IDOf(path, 3), IDOf(path, 3)},
        {"a registered run-time object", runtimeObject->GetInstanceID(), 0},
        {"unknown", 123456, 123456},
    };
    std::vector<int32_t> ids;
    for (const Row& row : rows)
        ids.push_back(row.instanceID);

    // Works in place: an ID to leave out becomes 0 and the others keep their positions. The list
    // does not get shorter, so the loader has to skip the zeros.
    m_Manager->FilterPendingInstanceIDs(ids.data(), static_cast<int32_t>(ids.size()));

    for (size_t k = 0; k < ids.size(); ++k)
    {
        SCOPED_TRACE(rows[k].what);
        EXPECT_EQ(ids[k], rows[k].expected);
    }
    DestroyObjectInstance(runtimeObject);
}

TEST_F(StoredObjectLoadingTest, PendingObjectsAreHandedOverByQueueOrByList)
{
    const core::string path = WriteAssets("level0", {{1, 10, 0}, {2, 20, 0}, {3, 30, 0}});
    StoredObjectLoadProgress progress;
    ASSERT_FALSE(m_Manager->LoadFileObjects(path, nullptr, nullptr, -1, false, progress));
    // The total was not set by the test. For a whole file the load fills it in itself, here with
    // the three objects.
    EXPECT_FLOAT_EQ(progress.total, 3.0f);

    struct CollectingWriter : InstanceIDQueueWriter
    {
        void Append(int32_t instanceID) override { ids.push_back(instanceID); }
        std::vector<int32_t> ids;
    } writer;
    // Passes on the IDs alone, so a consumer can take the objects later, one at a time; they stay
    // in the table until then.
    m_Manager->QueuePendingInstanceIDs(writer);
    // One class, so one bucket in instance-ID order; nothing leaves the table.
    EXPECT_EQ(writer.ids, (std::vector<int32_t>{IDOf(path, 1), IDOf(path, 2), IDOf(path, 3)}));
    EXPECT_TRUE(m_Manager->HasPendingObjects());

    // IDs already pending are not loaded twice.
    int32_t again[] = {IDOf(path, 2), IDOf(path, 3)};
    m_Manager->FilterPendingInstanceIDs(again, 2);
    EXPECT_EQ(again[0], 0);
    EXPECT_EQ(again[1], 0);

    ApplyLoadedStateQueue queue(kMemTempAlloc);
    const int32_t taken[] = {IDOf(path, 1), IDOf(path, 3), 12345};
    m_Manager->TakePendingObjects(taken, 3, queue);
    size_t queued = 0;
    for (int32_t bucket = 0; bucket < ApplyLoadedStateQueue::kBucketCount; ++bucket)
        queued += queue.GetBucket(bucket).size();
    // Two of the three IDs were pending. The third, 12345, is unknown and is passed over.
    EXPECT_EQ(queued, 2u);
    EXPECT_EQ(m_Manager->FindPendingObject(IDOf(path, 1)), nullptr);
    EXPECT_NE(m_Manager->FindPendingObject(IDOf(path, 2)), nullptr);
    // The taker integrates what it took.
    for (int32_t bucket = 0; bucket < ApplyLoadedStateQueue::kBucketCount; ++bucket)
    {
        // The objects are registered before the queue is applied, so that code run while one
        // object applies its state can already look up the others.
        for (const ApplyLoadedStateQueue::Item& item : queue.GetBucket(bucket))
            ObjectRegistry::InsertLocked(item.object);
    }
    queue.ApplyAllWithMode(3);
    EXPECT_EQ(AsAsset(FindRegisteredObject(IDOf(path, 3)))->m_AppliedCount, 1);
}

// The two-thread case in a suite of its own, which the thread-sanitizer run picks up by name.
class StoredObjectLoadingConcurrency : public StoredObjectLoadingTest
{
};

TEST_F(StoredObjectLoadingConcurrency, TheMainThreadDereferencesWhileAnotherThreadLoadsTheFile)
{
    constexpr int32_t kObjectCount = 40;
    std::vector<AssetRow> rows;
    for (int32_t localID = 1; localID <= kObjectCount; ++localID)
        rows.push_back({localID, 1000 + localID, localID < kObjectCount ? localID + 1 : 0});
    const core::string path = WriteAssets("level0", rows);
    std::vector<int32_t> ids;
    for (int32_t localID = 1; localID <= kObjectCount; ++localID)
        ids.push_back(IDOf(path, localID));
    StoredObjectManager* manager = m_Manager;

    std::atomic<bool> started{false};
    std::thread loader([&] {
        manager->Lock();
        // Set once the main mutex is held, so the first dereference comes when the loader already
        // owns the manager.
        started.store(true);
        StoredObjectLoadProgress progress;
        manager->LoadFileObjects(path, nullptr, nullptr, -1, false, progress);
        manager->Unlock();
    });
    while (!started.load())
        std::this_thread::yield();
    // From the back, so some dereferences meet objects the loader has not reached yet and some
    // meet objects it read but has not handed over.
    std::vector<Object*> found;
    // found is filled from the last ID to the first, so the object for ids[k] is at kObjectCount -
    // 1 - k, as the checks below use it.
    for (int32_t k = kObjectCount - 1; k >= 0; --k)
        found.push_back(DereferencePPtr(ids[static_cast<size_t>(k)]));
    loader.join();

    for (int32_t k = 0; k < kObjectCount; ++k)
    {
        SCOPED_TRACE(k);
        const LoadingTestAsset* asset = AsAsset(found[static_cast<size_t>(kObjectCount - 1 - k)]);
        ASSERT_NE(asset, nullptr);
        EXPECT_EQ(asset, FindRegisteredObject(ids[static_cast<size_t>(k)]));
        EXPECT_EQ(asset->m_Value, 1000 + k + 1);
        // The two threads may meet at the same object in an order that differs from run to run.
        // Whatever the order, it must be read once and applied once, and the pointer handed out
        // must be the registered object.
        EXPECT_EQ(asset->m_ReadCount, 1);
        EXPECT_EQ(asset->m_AppliedCount, 1);
    }
}
} // namespace

namespace
{
// Polls until `done` answers true or a few seconds have passed; answers the last value.
template<class Done>
bool WaitFor(Done&& done)
{
    // The steady clock is not moved by changes of the system time, so the wait cannot end early or
    // run on because of one.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done())
    {
        // The limit is checked after done has answered false, so a condition that already holds
        // succeeds at once. The limit makes a hand-over that never comes a failed check and not a
        // hung test.
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

TEST_F(StoredObjectLoadingConcurrency, AnObjectTheLoaderHasReadIsHandedToTheMainThreadWhileTheLoaderStillRuns)
{
    const core::string path = WriteAssets("level0", {{1, 10, 0}, {2, 20, 0}, {3, 30, 0}});
    const int32_t firstID = IDOf(path, 1);
    StoredObjectManager* manager = m_Manager;
    std::atomic<bool> handedOver{false};
    // Written by the loader's thread and read after the join, which orders the two, so it need not
    // be atomic.
    bool handedOverDuringTheLoad = false;
    // The loader stops inside its last read, holding the main mutex, until the main thread has the
    // first object; a dereference that waited for the main mutex would never get it in time.
    LoadingTestAsset::s_OnRead = [&](LoadingTestAsset& asset) {
        // Value 30 is the last asset, so the first two have been read by then and the first can be
        // handed over.
        if (asset.m_Value == 30)
            handedOverDuringTheLoad = WaitFor([&] { return handedOver.load(); });
    };
    std::thread loader([&] {
        manager->Lock();
        StoredObjectLoadProgress progress;
        manager->LoadFileObjects(path, nullptr, nullptr, -1, false, progress);
        manager->Unlock();
    });
    // Waits for the first object to be read and not just produced. A dereference before that would
    // have to wait for the loader, and the loader is waiting for this thread.
    ASSERT_TRUE(WaitFor([&] { return manager->FindPendingObjectIfRead(firstID) != nullptr; }));

    LoadingTestAsset* first = AsAsset(DereferencePPtr(firstID));
    handedOver.store(true);
    loader.join();

    EXPECT_TRUE(handedOverDuringTheLoad);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(FindRegisteredObject(firstID), first);
    EXPECT_EQ(first->m_Value, 10);
    EXPECT_EQ(first->m_ReadCount, 1);
    EXPECT_EQ(first->m_AppliedCount, 1);
    EXPECT_TRUE(first->m_RegisteredWhenApplied);
    // The rest stays with the loader's hand-over.
    EXPECT_EQ(FindRegisteredObject(IDOf(path, 3)), nullptr);
    // Only the dereferenced object was integrated. The third was read by the bulk load, which does
    // not integrate, so it is still pending.
    EXPECT_NE(manager->FindPendingObjectIfRead(IDOf(path, 3)), nullptr);
}

TEST_F(StoredObjectLoadingConcurrency, AnObjectLoadedWhileAnotherThreadWaitedForTheManagerIsNotReadAgain)
{
    const core::string path = WriteAssets("level0", {{1, 10, 0}});
    const int32_t instanceID = IDOf(path, 1);
    StoredObjectManager* manager = m_Manager;
    manager->Lock();
    std::atomic<bool> asking{false};
    Object* foundByOther = nullptr;
    std::thread other([&] {
        asking.store(true);
        // The other thread finds nothing at first and then waits for the main mutex. Once it has
        // the mutex it must look again, because the object may have been loaded in the meantime.
        foundByOther = DereferencePPtr(instanceID);
    });
    ASSERT_TRUE(WaitFor([&] { return asking.load(); }));
    // Time for the other thread to miss the object and wait for the main mutex this one holds.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));

    // Loads the object while the other thread waits. If the sleep was too short for it to get that
    // far, the checks below still hold, but the second look is not exercised.
    LoadingTestAsset* loaded = AsAsset(manager->LoadObject(instanceID));
    manager->Unlock();
    other.join();

    ASSERT_NE(loaded, nullptr);
    // Both threads end with one object that was read once. A second read would show as a count of
    // 2 or as another pointer.
    EXPECT_EQ(foundByOther, loaded);
    EXPECT_EQ(FindRegisteredObject(instanceID), loaded);
    EXPECT_EQ(loaded->m_ReadCount, 1);
    EXPECT_FALSE(manager->HasPendingObjects());
}
// Integration takes an object out of the pending table and puts it into the registry. A lookup
// that checks the two places in turn could miss it in both if it fell between the steps, so this
// test polls one object during the whole load.
TEST_F(StoredObjectLoadingConcurrency, AnObjectBeingIntegratedStaysVisibleToLookupsFromAnotherThread)
{
    struct Row
    {
        const char* lookup;
        // A plain function pointer is enough, since neither lookup captures anything.
        Object* (*find)(int32_t instanceID);
    };
    const Row rows[] = {
        {"the lookup that allows read pending objects",
            [](int32_t instanceID) { return FindObjectByInstanceID(instanceID, true); }},
        {"the resolve from any thread", [](int32_t instanceID) { return ResolveInstanceID(instanceID, true); }},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.lookup);
        StartAfresh();
        // Many objects keep the load and its integration busy for a while, and the watched one is
        // the last of them, so the polling has time to catch the change from pending to
        // registered.
        constexpr int32_t kObjectCount = 400;
        std::vector<AssetRow> assets;
        for (int32_t localID = 1; localID <= kObjectCount; ++localID)
            assets.push_back({localID, localID, 0});
        const core::string path = WriteAssets("globalgamemanagers", assets);
        const int32_t watchedID = IDOf(path, kObjectCount);
        StoredObjectManager* manager = m_Manager;
        std::atomic<bool> loaded{false};
        std::thread loader([&] {
            manager->LoadAllObjectsOfPath(path);
            loaded.store(true);
        });
        // Once found, the object is either pending or registered; between the two it must not
        // vanish.
        bool seen = false;
        int32_t vanished = 0;
        // Misses before the first sighting are normal, as the object has not been read yet. Only a
        // miss after a sighting counts, since from then on the object has to stay visible.
        while (!loaded.load())
        {
            const bool found = row.find(watchedID) != nullptr;
            if (seen && !found)
                ++vanished;
            seen = seen || found;
        }
        loader.join();

        EXPECT_EQ(vanished, 0);
        // Makes sure that the watched object really was integrated, even if the polling did not
        // catch it during the load.
        EXPECT_NE(FindRegisteredObject(watchedID), nullptr);
    }
}
} // namespace

namespace
{
void ListTwoPreloadAssetsForSeamTest(Object& preloadData, dynamic_array<int32_t>& instanceIDs)
{
    instanceIDs.clear();
    instanceIDs.push_back(preloadData.GetInstanceID());
    instanceIDs.push_back(42);
}

TEST(StoredObjectSeams, ThePreloadAssetListIsTheInstalledHooksAndEmptyWithoutOne)
{
    EnsureAllClassesRegistered();
    CreateStoredObjectManager();
    const ManagerFileServices* files = GetManagerFileServices();
    ASSERT_NE(files, nullptr);
    Object* preloadData = CreateObjectOfType(LoadingTestAsset::GetClassTypeRecord());
    dynamic_array<int32_t> assets(kMemTempAlloc);
    // A leftover entry that the call has to remove in both cases below.
    assets.push_back(7);

    // Without a hook a stale list is emptied, so the loader loads nothing it was not told to.
    SetPreloadAssetListHook(nullptr);
    files->getPreloadAssetInstanceIDs(*preloadData, assets);
    EXPECT_TRUE(assets.empty());

    SetPreloadAssetListHook(&ListTwoPreloadAssetsForSeamTest);
    files->getPreloadAssetInstanceIDs(*preloadData, assets);
    // The hook is cleared before the assertions, so a failing check that ends the test cannot
    // leave it installed for later ones.
    SetPreloadAssetListHook(nullptr);
    // The leftover 7 is gone, and just the two IDs of the hook remain.
    ASSERT_EQ(assets.size(), 2u);
    EXPECT_EQ(assets[0], preloadData->GetInstanceID());
    EXPECT_EQ(assets[1], 42);

    DestroyObjectInstance(preloadData);
    DestroyStoredObjectManager();
}

TEST(StoredObjectSeams, TheManagerAnswersTheLowerLayersWhileItLivesAndNoLonger)
{
    // The comparison needs the state without a manager, so one left over from another test would
    // spoil it.
    ASSERT_EQ(GetStoredObjectManager(), nullptr);
    // Kept by value, so it still holds the earlier functions when the manager has installed its
    // own.
    const ObjectReferenceServices defaults = GetObjectReferenceServices();
    EXPECT_EQ(GetStoredObjectServices(), nullptr);
    EXPECT_EQ(GetManagerFileServices(), nullptr);

    CreateStoredObjectManager();
    const StoredObjectServices* stored = GetStoredObjectServices();
    const ManagerFileServices* files = GetManagerFileServices();
    // Copied while the manager exists. Its destruction puts the defaults back, and the functions
    // could not be compared afterwards.
    const ObjectReferenceServices installed = GetObjectReferenceServices();
    DestroyStoredObjectManager();

    ASSERT_NE(stored, nullptr);
    ASSERT_NE(files, nullptr);
    // Two of the functions stand for the set: they must differ while the manager lives and be the
    // defaults again once it is gone.
    EXPECT_NE(installed.FileReferenceToInstanceID, defaults.FileReferenceToInstanceID);
    EXPECT_NE(installed.FindOrLoadObject, defaults.FindOrLoadObject);
    // The preload data's class lives above this layer: until it installs its list, none is given.
    ASSERT_NE(files->getPreloadAssetInstanceIDs, nullptr);
    // Withdrawn with the manager: the object model falls back to what it has of its own.
    EXPECT_EQ(GetStoredObjectServices(), nullptr);
    EXPECT_EQ(GetManagerFileServices(), nullptr);
    EXPECT_EQ(GetObjectReferenceServices().FileReferenceToInstanceID, defaults.FileReferenceToInstanceID);
    EXPECT_EQ(GetObjectReferenceServices().FindOrLoadObject, defaults.FindOrLoadObject);
}
} // namespace

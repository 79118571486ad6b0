/*
 * Checks that PreloadData keeps its asset references and dependency names through writing, reading
 * and remapping, and that its assets are requested when the global managers load. The first tests
 * work in memory: they build an object, stream it to bytes, and read those bytes back plainly or
 * through a type tree. The later ones write a serialized file to a scratch folder and load it
 * through the stored-object manager, so file-local IDs become instance IDs. The last test swaps in
 * a table of services that records each load request before forwarding it to the real one.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Objects/Managers/GlobalManagerLoading.h"
#include "Runtime/Objects/Managers/ManagerFileServices.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Objects/Types/TypeRecord.h"
#include "Runtime/Player/Loading/PreloadData.h"
#include "Runtime/Serialization/CacheIO/Tests/ScratchFileFixture.h"
#include "Runtime/Serialization/Remap/PPtrRemapTransfer.h"
#include "Runtime/Serialization/Remap/RemapFunctor.h"
#include "Runtime/Serialization/StoredObjects/StoredObjectManager.h"
#include "Runtime/Serialization/StoredObjects/Tests/StoredObjectScratchFixture.h"
#include "Runtime/Serialization/Tests/TransferTestSupport.h"
#include "Runtime/Serialization/TypeChecked/Tests/TypeCheckedTestSupport.h"
#include "Runtime/Serialization/TransferOptions.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

namespace
{
// Registers the classes before creating the object from its type record. The caller owns the
// result and ends it with DestroyObjectInstance, unless a fixture's TearDown destroys all objects
// of the type.
PreloadData* NewPreloadData(const char* name)
{
    EnsureAllClassesRegistered();
    auto* data = static_cast<PreloadData*>(CreateObjectOfType(PreloadData::GetClassTypeRecord()));
    data->SetName(name);
    return data;
}

// Copies the IDs out of the temporary array into a standard vector, so that order, duplicates and
// zeros can be compared with a plain equality check.
std::vector<int32_t> PreloadAssetIDs(const PreloadData& data)
{
    dynamic_array<int32_t> ids(kMemTempAlloc);
    data.GetAssetInstanceIDs(ids);
    return std::vector<int32_t>(ids.begin(), ids.end());
}

TEST(PreloadData, TheClassIsTheCatalogues150WithTheNoSweepAttributeAndTheClassFlag)
{
    // Created before the type record is inspected, because NewPreloadData is what makes sure the
    // classes are registered.
    PreloadData* data = NewPreloadData("");
    const TypeRecord* type = PreloadData::GetClassTypeRecord();
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->persistentTypeID, 150);
    EXPECT_STREQ(type->className, "PreloadData");
    EXPECT_TRUE(data->HasClassFlag());
    EXPECT_TRUE(data->IsDerivedFrom(*NamedObject::GetClassTypeRecord()));
    bool hasNoSweepAttribute = false;
    // Attribute kinds are told apart by address, so the match is against the one object the getter
    // returns; the position in the list does not matter.
    for (uint64_t i = 0; i < type->attributeCount; ++i)
        hasNoSweepAttribute |= type->attributes[i].kind == &GetNoReferenceSweepAttributeKind();
    EXPECT_TRUE(hasNoSweepAttribute);
    DestroyObjectInstance(data);
}

TEST(PreloadData, TheBinaryFormIsNameAssetsThenDependenciesAndReadsBackByteForByte)
{
    PreloadData* data = NewPreloadData("level1");
    // A null reference and a negative ID sit beside an ordinary one, to show that neither is
    // dropped or altered.
    const int32_t assets[] = {1234, 0, -6};
    data->SetAssetInstanceIDs(assets, 3);
    data->AddDependency("bundle-a");
    data->AddDependency("sky");

    const std::vector<uint8_t> written = WriteStoredBytes<BinaryStreamWriteTransfer>(*data);
    // Without file references a reference is the raw instance ID and a path ID of 0.
    StoredBytes expected(false);
    // The count precedes the elements: 3, then 1234, 0 and -6, each as four bytes of instance ID
    // and eight of path ID, 36 bytes for the references.
    expected.Text("level1").I32(3);
    for (const int32_t id : assets)
        expected.I32(id).Value<int64_t>(0);
    expected.I32(2).Text("bundle-a").Text("sky");
    EXPECT_EQ(written, expected.Bytes());

    PreloadData* copy = NewPreloadData("");
    const StoredReadResult result = ReadStoredBytes<BinaryStreamReadTransfer>(written, *copy);
    EXPECT_FALSE(result.outOfRange);
    EXPECT_EQ(result.endPosition, written.size());
    EXPECT_STREQ(copy->GetName(), "level1");
    EXPECT_EQ(PreloadAssetIDs(*copy), (std::vector<int32_t>{1234, 0, -6}));
    ASSERT_EQ(copy->GetDependencies().size(), 2u);
    EXPECT_STREQ(copy->GetDependencies()[1].c_str(), "sky");
    // Writing the copy again also covers what the checks above leave out, such as the first
    // dependency, "bundle-a".
    EXPECT_EQ(WriteStoredBytes<BinaryStreamWriteTransfer>(*copy), written);

    DestroyObjectInstance(copy);
    DestroyObjectInstance(data);
}

TEST(PreloadData, TheTypeCheckedReadFindsEveryFieldByItsStoredTree)
{
    PreloadData* data = NewPreloadData("checked");
    const int32_t assets[] = {2, 4};
    data->SetAssetInstanceIDs(assets, 2);
    data->AddDependency("one");
    TypeTree tree;
    // The tree is built from the same object that gets written, so it describes exactly the layout
    // of the bytes.
    BuildCurrentTypeTree(*data, tree);
    const std::vector<uint8_t> bytes = WriteStoredBytes<BinaryStreamWriteTransfer>(*data);

    PreloadData* copy = NewPreloadData("");
    StoredSource source(bytes);
    TypeCheckedReadTransfer transfer;
    BlockCacheReader& reader = source.Bind(transfer, tree);
    TypeConverter converter = nullptr;
    // The root field has to be entered before the object's own fields are looked up, and left
    // again with EndField. A negative result ends the test here, as the reads below would have no
    // field to work in.
    ASSERT_GE(transfer.BeginField("Base", "PreloadData", &converter, true), 0);
    copy->TransferTypeCheckedRead(transfer);
    transfer.EndField();

    EXPECT_FALSE(reader.IsOutOfRange());
    EXPECT_STREQ(copy->GetName(), "checked");
    EXPECT_EQ(PreloadAssetIDs(*copy), (std::vector<int32_t>{2, 4}));
    ASSERT_EQ(copy->GetDependencies().size(), 1u);
    EXPECT_STREQ(copy->GetDependencies()[0].c_str(), "one");
    DestroyObjectInstance(copy);
    DestroyObjectInstance(data);
}

// The stream ends with the second reference (12 bytes) and a dependency count of 0 (4 bytes).
// Cutting 10 bytes removes the count and 6 bytes of the path ID, leaving 2 of its 8 bytes to read.
TEST(PreloadData, ATruncatedStreamIsReportedOutOfRangeWithoutReadingPastIt)
{
    PreloadData* data = NewPreloadData("x");
    const int32_t assets[] = {10, 12};
    data->SetAssetInstanceIDs(assets, 2);
    std::vector<uint8_t> written = WriteStoredBytes<BinaryStreamWriteTransfer>(*data);
    // Cut inside the second reference.
    written.resize(written.size() - 10);

    PreloadData* copy = NewPreloadData("");
    // Has to exist before the read, or the message logged during it would be missed.
    LogCapture capture;
    const StoredReadResult result = ReadStoredBytes<BinaryStreamReadTransfer>(written, *copy);
    EXPECT_TRUE(result.outOfRange);
    EXPECT_TRUE(capture.Contains("[Position out of bounds!]"));

    DestroyObjectInstance(copy);
    DestroyObjectInstance(data);
}

// Counts the references a remap visits and moves each by one step of 2.
class PreloadDataShiftingFunctor : public RemapFunctor
{
public:
    // Shifts a zero ID like any other, so a visited null reference shows up as 2 instead of
    // staying hidden.
    int32_t Remap(int32_t instanceID, uint32_t /*metaFlags*/) override
    {
        ++visits;
        return instanceID + 2;
    }
    int32_t visits = 0;
};

// Three visits for {4, 8, 0} show that the null reference is visited and the dependency string is
// not. Both passes use the same object, visit-only first: if that pass wrote back too, the list
// would end as {8, 12, 4} and not {6, 10, 2}.
TEST(PreloadData, TheRemapVisitsEveryAssetAndWritesBackOnlyWhenAsked)
{
    PreloadData* data = NewPreloadData("remap");
    const int32_t assets[] = {4, 8, 0};
    data->SetAssetInstanceIDs(assets, 3);
    data->AddDependency("not-a-reference");

    for (const bool writeBack : {false, true})
    {
        SCOPED_TRACE(writeBack ? "write-back" : "visit only");
        PreloadDataShiftingFunctor functor;
        PPtrRemapTransfer transfer;
        transfer.Init(0, writeBack);
        transfer.SetRemapFunctor(&functor);
        data->TransferReferenceRemap(transfer);
        EXPECT_EQ(functor.visits, 3);
    }
    EXPECT_EQ(PreloadAssetIDs(*data), (std::vector<int32_t>{6, 10, 2}));
    DestroyObjectInstance(data);
}

// A stored-object manager over a scratch folder.
class PreloadDataFileTest : public StoredObjectScratchTest
{
protected:

    void TearDown() override
    {
        SetManagerFileServices(m_Manager != nullptr ? m_RealServices : nullptr);
        m_Manager->IntegrateAllPending();
        // Loaded objects belong to no test variable, so they are cleared by type here, before the
        // base fixture is torn down.
        DestroyObjectsOfType(PreloadData::GetClassTypeRecord());
        StoredObjectScratchTest::TearDown();
    }

    // A file whose local ID 1 is preload data listing the local IDs `listed` of the same file,
    // which hold further (empty) preload data named after their local IDs.
    core::string WritePreloadFile(const char* name, const std::vector<int64_t>& listed, int64_t lastLocalID)
    {
        SerializedFileFixture fixture;
        std::vector<int32_t> writeTimeIDs;
        for (const int64_t localID : listed)
        {
            const int32_t id = -90000 - 2 * static_cast<int32_t>(localID);
            fixture.MapReference(id, 0, localID);
            writeTimeIDs.push_back(id);
        }
        PreloadData* list = NewPreloadData("list");
        list->SetAssetInstanceIDs(writeTimeIDs.data(), writeTimeIDs.size());
        list->AddDependency("needed-bundle");
        fixture.AddObject(*list, 1);
        // The object is gone before WriteSerializedFile runs, so the fixture must have taken all
        // it needs by the end of AddObject.
        DestroyObjectInstance(list);
        // Starts at 2 because the list itself holds local ID 1. A last ID of 3 writes objects
        // named "2" and "3"; listed IDs must fall within this range to refer to a written object.
        for (int64_t localID = 2; localID <= lastLocalID; ++localID)
        {
            PreloadData* asset = NewPreloadData(std::to_string(localID).c_str());
            fixture.AddObject(*asset, localID);
            DestroyObjectInstance(asset);
        }
        return core::string(WriteScratchFile(name, WriteSerializedFile(fixture)).c_str());
    }

    // Set by the test that swaps the services, so that TearDown can put the real table back; null
    // in a test that never sets it.
    const ManagerFileServices* m_RealServices = nullptr;
};

// Lists {3, 2, 3} so that sorting the references or removing duplicates on load would change the
// result.
TEST_F(PreloadDataFileTest, AStoredListReadsAsTheInstanceIDsOfItsFileObjects)
{
    const core::string path = WritePreloadFile("sharedassets0.assets", {3, 2, 3}, 3);
    const int32_t listID = m_Manager->GetInstanceIDForPathAndLocalID(path, 1);

    auto* list = dynamic_cast<PreloadData*>(LoadObjectForInstanceID(listID));

    ASSERT_NE(list, nullptr);
    EXPECT_STREQ(list->GetName(), "list");
    const int32_t second = m_Manager->GetInstanceIDForPathAndLocalID(path, 2);
    const int32_t third = m_Manager->GetInstanceIDForPathAndLocalID(path, 3);
    EXPECT_EQ(PreloadAssetIDs(*list), (std::vector<int32_t>{third, second, third}));
    ASSERT_EQ(list->GetDependencies().size(), 1u);
    EXPECT_STREQ(list->GetDependencies()[0].c_str(), "needed-bundle");
}

// What the loader asked the files for, on top of the stored-object manager's own answers.
std::vector<std::vector<int32_t>> g_PreloadDataLoadRequests;
// Must be set before the recording table is installed, since the functions below dereference it
// unchecked.
const ManagerFileServices* g_PreloadDataRealServices = nullptr;

// Stores one inner vector per call, so the outer size counts requests, not objects. Forwarding
// afterwards keeps the load real, which lets the test look for the loaded objects.
void RecordPreloadDataLoadRequest(const int32_t* instanceIDs, size_t count)
{
    g_PreloadDataLoadRequests.emplace_back(instanceIDs, instanceIDs + count);
    g_PreloadDataRealServices->loadObjects(instanceIDs, count);
}

// Like the two functions after it, passes the call on unchanged; free functions are used because
// the table takes plain function pointers and cannot carry state.
int32_t ForwardPreloadDataInstanceID(const char* path, int64_t localID)
{
    return g_PreloadDataRealServices->instanceIDForPathAndLocalID(path, localID);
}

bool ForwardPreloadDataLoadFile(const char* path)
{
    return g_PreloadDataRealServices->loadFileCompletely(path);
}

void ForwardPreloadDataAssets(Object& preloadData, dynamic_array<int32_t>& instanceIDs)
{
    g_PreloadDataRealServices->getPreloadAssetInstanceIDs(preloadData, instanceIDs);
}

// Filled by position, so the entries must stay in the order of the struct's members.
constexpr ManagerFileServices kPreloadDataRecordingServices = {
    &ForwardPreloadDataInstanceID,
    &RecordPreloadDataLoadRequest,
    &ForwardPreloadDataLoadFile,
    &ForwardPreloadDataAssets,
    nullptr,
};

struct PreloadDataManagerRow
{
    const char* name;
    std::vector<int64_t> listed;
    // Local IDs of the load request the loader makes before it reads the whole file; empty: none.
    std::vector<int64_t> requested;
};

// The first list runs downwards, so loading in local ID order would give {2, 3} and fail.
const PreloadDataManagerRow kPreloadDataManagerRows[] = {
    {"the listed assets are loaded first, in list order", {3, 2}, {3, 2}},
    {"an empty list asks for nothing", {}, {}},
};

TEST_F(PreloadDataFileTest, LoadingTheGlobalManagersLoadsThePreloadDatasAssetsFirst)
{
    m_RealServices = GetManagerFileServices();
    ASSERT_NE(m_RealServices, nullptr);
    ASSERT_NE(m_RealServices->getPreloadAssetInstanceIDs, nullptr);
    g_PreloadDataRealServices = m_RealServices;
    for (const PreloadDataManagerRow& row : kPreloadDataManagerRows)
    {
        SCOPED_TRACE(row.name);
        // The list length goes into the file name, giving endings of 2 and 0 for these rows. A new
        // row with a length already used would share its file name with the earlier row.
        const core::string assetsPath =
            WritePreloadFile((std::string("globalgamemanagers.assets.") + std::to_string(row.listed.size())).c_str(),
                row.listed, 3);
        g_PreloadDataLoadRequests.clear();
        // Installed just around the load, so the ID lookups and checks below add nothing to the
        // record.
        SetManagerFileServices(&kPreloadDataRecordingServices);

        const core::string failure = LoadGlobalManagers("globalgamemanagers", assetsPath.c_str(), 0);

        SetManagerFileServices(m_RealServices);
        EXPECT_STREQ(failure.c_str(), "");
        if (row.requested.empty())
        {
            EXPECT_TRUE(g_PreloadDataLoadRequests.empty());
            continue;
        }
        std::vector<int32_t> expected;
        for (const int64_t localID : row.requested)
            expected.push_back(m_Manager->GetInstanceIDForPathAndLocalID(assetsPath, localID));
        // Stops the test unless there was exactly one request, as the next line indexes the first.
        ASSERT_EQ(g_PreloadDataLoadRequests.size(), 1u);
        EXPECT_EQ(g_PreloadDataLoadRequests[0], expected);
        // Being requested is not enough: each listed asset must also exist as a registered object
        // after the load.
        for (const int32_t id : expected)
            EXPECT_NE(FindRegisteredObject(id), nullptr);
    }
}
} // namespace

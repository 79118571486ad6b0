/*
 * Checks how a director is stored: its bytes in both byte orders, its type tree, the remapping of
 * its references, the reading of older versions, and whole files written and loaded through the
 * stored-object manager. A helper spells the expected bytes field by field, so reading and writing
 * are held against a form that does not come from the director's own code. Older versions are made
 * by a separate struct that stores itself under the director's type name. Directors also serve as
 * the assets and scene objects. The last case writes seed files only when an environment variable
 * asks for them.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Objects/BaseLevels/ObjectReference.h"
#include "Runtime/Objects/BaseLevels/Tests/StoredFormTestSupport.h"
#include "Runtime/Objects/GameObject/Tests/ObjectModelTestSetup.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Object/Tests/NotedTestObjects.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Playables/Director/PlayableDirector.h"
#include "Runtime/Serialization/Binary/BinaryStreamReadTransfer.h"
#include "Runtime/Serialization/Binary/BinaryStreamWriteTransfer.h"
#include "Runtime/Serialization/CacheIO/Tests/ScratchFileFixture.h"
#include "Runtime/Serialization/FieldTypes/VectorTransfer.h"
#include "Runtime/Serialization/Remap/PPtrRemapTransfer.h"
#include "Runtime/Serialization/StoredObjects/StoredObjectManager.h"
#include "Runtime/Serialization/Tests/TransferTestSupport.h"
#include "Runtime/Serialization/TransferMetaFlags.h"
#include "Runtime/Serialization/TransferOptions.h"
#include "Runtime/Serialization/TypeChecked/Tests/TypeCheckedTestSupport.h"
#include "Runtime/Serialization/TypeTrees/FindTypeTreeNodeByPath.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

namespace
{
using GameObjectReference = StoredReference<GameObjectReferenceNames>;

struct Binding
{
    int32_t key;
    int32_t value;
};
struct Reference
{
    int32_t id;
    int32_t object;
};

/// A director's stored bytes spelled field by field, references as instance IDs.
std::vector<uint8_t> DirectorStored(bool swapped, const std::vector<Binding>& bindings,
    const std::vector<Reference>& references, int32_t asset = 0)
{
    // A reference takes 12 bytes here: an int32 for the instance ID and an int64 left at 0. The
    // fixed part is 12 + 4 + 12 + 12 + 8 = 48 bytes, so the binding count sits at offset 48,
    // whatever the lists hold.
    StoredBytes b(swapped);
    b.I32(0).Value(int64_t(0)); // m_GameObject
    b.U8(1).Pad();              // m_Enabled
    b.I32(asset).Value(int64_t(0));
    b.I32(0).I32(1).I32(3); // paused, loop, manual
    b.Value(1.5);
    b.I32(int32_t(bindings.size()));
    for (const Binding& binding : bindings)
        b.I32(binding.key).Value(int64_t(0)).I32(binding.value).Value(int64_t(0));
    // A binding takes 12 + 12 = 24 bytes, a reference 4 + 12 = 16, as its first number is a plain
    // ID and not a reference.
    b.I32(int32_t(references.size()));
    for (const Reference& reference : references)
        b.I32(reference.id).I32(reference.object).Value(int64_t(0));
    return b.Bytes();
}

std::vector<Reference> ReferencesOf(const PlayableDirector& director)
{
    // Keeps the table's own order, so a comparison also checks the sorting.
    std::vector<Reference> out;
    for (const ExposedReference& entry : director.GetExposedReferences().GetEntries())
        out.push_back({entry.m_Key, entry.m_InstanceID});
    return out;
}

std::vector<std::pair<int32_t, int32_t>> BindingsOf(const PlayableDirector& director)
{
    std::vector<std::pair<int32_t, int32_t>> out;
    for (const DirectorGenericBinding& binding : director.GetSceneBindings())
        out.emplace_back(binding.key.m_InstanceID, binding.value.m_InstanceID);
    return out;
}

bool operator==(const Reference& a, const Reference& b)
{
    return a.id == b.id && a.object == b.object;
}

// The director's asset and scene lists as the oldest files kept them.
struct OldSceneReferences
{
    // One element names an asset and the scene objects it was used with; a director that reads it
    // keeps at most one of them.
    ObjectReference asset;
    std::vector<GameObjectReference> sceneReferences;

    static const char* GetTypeString() { return "DirectorSceneReferences"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(asset, "asset");
        transfer.Transfer(sceneReferences, "sceneReferences");
    }
};

// A director of stored version 1 or 2, or a version-3 one that also carries the old list.
struct OldDirector
{
    // The version picks the form: 1 and 2 differ in the name of the wrap mode field, and 3 adds
    // the scene bindings. Only the members are varied by tests; the other fields are written from
    // locals with fixed values.
    int32_t version = 2;
    int32_t wrapMode = 0;
    std::vector<Binding> bindings;
    std::vector<OldSceneReferences> sceneReferences;

    static const char* GetTypeString() { return "PlayableDirector"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        GameObjectReference gameObject;
        transfer.Transfer(gameObject, "m_GameObject");
        uint8_t enabled = 1;
        transfer.Transfer(enabled, "m_Enabled");
        // Pads the single byte of m_Enabled, so the reference after it starts on a multiple of 4.
        transfer.Align();
        ObjectReference asset;
        transfer.Transfer(asset, "m_PlayableAsset");
        int32_t initialState = 1;
        transfer.Transfer(initialState, "m_InitialState");
        transfer.Transfer(wrapMode, version == 1 ? "m_ExtrapolationMode" : "m_WrapMode");
        int32_t updateMode = 1;
        transfer.Transfer(updateMode, "m_DirectorUpdateMode");
        double initialTime = 0.0;
        transfer.Transfer(initialTime, "m_InitialTime");
        if (version == 3)
        {
            std::vector<DirectorGenericBinding> stored;
            for (const Binding& binding : bindings)
                stored.push_back({ObjectReference{binding.key}, ObjectReference{binding.value}});
            transfer.Transfer(stored, "m_SceneBindings");
            transfer.Align();
        }
        // Written in each version, also in 3, where it must lose against the bindings above.
        transfer.Transfer(sceneReferences, "m_SceneReferences");
    }
};

class PlayableDirectorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetUpObjectModelForTest().Build();
        // Taken before a test makes anything and compared in TearDown after the objects are
        // destroyed, so a director that keeps memory under its label fails the test that leaked
        // it.
        m_DirectorAtStart = GetMemoryLabelLiveBytes(kMemDirector);
    }
    void TearDown() override
    {
        // Objects first, then the object model they live in, and only then the count: earlier it
        // would still include live directors.
        DestroyObjectsMadeForTest(m_Objects);
        TearDownObjectModelForTest();
        EXPECT_EQ(GetMemoryLabelLiveBytes(kMemDirector), m_DirectorAtStart);
    }
    PlayableDirector& MakeDirector()
    {
        return *static_cast<PlayableDirector*>(MakeNotedTestObject(PlayableDirector::GetClassTypeRecord(), m_Objects));
    }
    // Any object stands in for an asset or a scene object.
    int32_t MakeStandIn() { return MakeDirector().GetInstanceID(); }

    std::vector<Object*> m_Objects;
    size_t m_DirectorAtStart = 0;
};
} // namespace

TEST_F(PlayableDirectorTest, AFreshDirectorHasItsDefaultsAndLoadingTakesTheInitialTimeAndState)
{
    const TypeRecord* record = PlayableDirector::GetClassTypeRecord();
    ASSERT_NE(record, nullptr);
    // The type ID goes into stored files, so it must stay as it is; the seed writer below stores
    // its old directors under the same 320.
    EXPECT_EQ(record->persistentTypeID, 320);
    EXPECT_STREQ(record->className, "PlayableDirector");
    EXPECT_EQ(record->factory, &PlayableDirector::CreateInstance);
    EXPECT_TRUE(record->base == Behaviour::GetClassTypeRecord());

    PlayableDirector& director = MakeDirector();
    EXPECT_EQ(director.GetPlayableAsset(), 0);
    EXPECT_EQ(director.GetInitialState(), PlayableDirector::kPlaying);
    EXPECT_EQ(director.GetCurrentState(), PlayableDirector::kPlaying);
    EXPECT_EQ(director.GetWrapMode(), PlayableDirector::kWrapFinish);
    EXPECT_EQ(director.GetDirectorUpdateMode(), PlayableDirector::kUpdateGameTime);
    EXPECT_EQ(director.GetInitialTime(), 0.0);
    EXPECT_EQ(director.GetCurrentTime(), 0.0);
    EXPECT_TRUE(director.GetSceneBindings().empty());
    EXPECT_TRUE(director.GetExposedReferences().GetEntries().empty());
    EXPECT_EQ(director.GetGraph().m_Version, kNullPlayableGraphHandle.m_Version);

    director.SetInitialTime(2.25);
    director.SetInitialState(PlayableDirector::kPaused);
    // Stands for the step after the fields are read: the current time and state take over the
    // initial ones, here 2.25 and paused in place of 0.0 and playing.
    director.ApplyLoadedState(0);
    EXPECT_EQ(director.GetCurrentTime(), 2.25);
    EXPECT_EQ(director.GetCurrentState(), PlayableDirector::kPaused);
}

// An entry with a null value is not the same as no entry: FindSceneBinding gives null for both,
// and only HasSceneBinding tells them apart. Setting null therefore keeps the key, and entries
// keep their places when their value changes.
TEST_F(PlayableDirectorTest, SceneBindingsReplaceTheFirstEntryOfAKeyAndAreNeverRemoved)
{
    PlayableDirector& director = MakeDirector();
    Object* first = FindRegisteredObject(MakeStandIn());
    Object* second = FindRegisteredObject(MakeStandIn());
    Object* scene = FindRegisteredObject(MakeStandIn());
    const int32_t a = first->GetInstanceID();
    const int32_t b = second->GetInstanceID();
    const int32_t s = scene->GetInstanceID();

    // A null key adds no entry, while a null value, as set further down, is stored as 0.
    director.SetSceneBinding(nullptr, scene);
    EXPECT_TRUE(director.GetSceneBindings().empty());
    EXPECT_FALSE(director.HasSceneBinding(nullptr));
    EXPECT_EQ(director.FindSceneBinding(first), nullptr);

    director.SetSceneBinding(first, scene);
    director.SetSceneBinding(second, nullptr);
    EXPECT_EQ(BindingsOf(director), (std::vector<std::pair<int32_t, int32_t>>{{a, s}, {b, 0}}));
    EXPECT_TRUE(director.HasSceneBinding(second));
    EXPECT_EQ(director.FindSceneBinding(second), nullptr);
    EXPECT_EQ(director.FindSceneBinding(first), scene);

    director.SetSceneBinding(second, scene);
    director.SetSceneBinding(first, nullptr);
    EXPECT_EQ(BindingsOf(director), (std::vector<std::pair<int32_t, int32_t>>{{a, 0}, {b, s}}));
    EXPECT_TRUE(director.HasSceneBinding(first));
    EXPECT_EQ(director.FindSceneBinding(second), scene);

    // Stored data may repeat a key: the first entry answers and is the one replaced.
    PlayableDirector& stored = MakeDirector();
    // Here a, b and s are instance IDs; the bytes hold the key a twice, first with s and then with
    // b. After the set the first entry goes from s to b and the second is left, so both read {a,
    // b}.
    ASSERT_FALSE(ReadStoredBytes<BinaryStreamReadTransfer>(DirectorStored(false, {{a, s}, {a, b}}, {}), stored).outOfRange);
    EXPECT_EQ(stored.FindSceneBinding(first), scene);
    stored.SetSceneBinding(first, second);
    EXPECT_EQ(BindingsOf(stored), (std::vector<std::pair<int32_t, int32_t>>{{a, b}, {a, b}}));
}

// Reading sorts the references by ID as signed numbers, so -90 comes before -3 and 700 last;
// writing then gives the sorted bytes and not those read. Bindings keep their stored order.
TEST_F(PlayableDirectorTest, StoredDirectorsReadAndWriteTheSameBytesInEitherByteOrderWithTheReferencesSorted)
{
    const std::vector<Binding> bindings = {{11, 12}, {13, 0}};
    const std::vector<Reference> unsorted = {{700, 5}, {-3, 6}, {20, 0}, {-90, 7}};
    const std::vector<Reference> sorted = {{-90, 7}, {-3, 6}, {20, 0}, {700, 5}};
    for (bool swapped : {false, true})
    {
        SCOPED_TRACE(swapped ? "other order" : "machine order");
        PlayableDirector& director = MakeDirector();
        const std::vector<uint8_t> stored = DirectorStored(swapped, bindings, unsorted, 42);
        StoredReadResult read = swapped ? ReadStoredBytes<SwappedBinaryStreamReadTransfer>(stored, director)
                                        : ReadStoredBytes<BinaryStreamReadTransfer>(stored, director);
        ASSERT_FALSE(read.outOfRange);
        EXPECT_EQ(read.endPosition, stored.size());
        EXPECT_EQ(director.GetPlayableAsset(), 42);
        EXPECT_EQ(director.GetInitialState(), PlayableDirector::kPaused);
        EXPECT_EQ(director.GetWrapMode(), PlayableDirector::kWrapLoop);
        EXPECT_EQ(director.GetDirectorUpdateMode(), PlayableDirector::kUpdateManual);
        EXPECT_EQ(director.GetInitialTime(), 1.5);
        EXPECT_EQ(BindingsOf(director), (std::vector<std::pair<int32_t, int32_t>>{{11, 12}, {13, 0}}));
        EXPECT_EQ(ReferencesOf(director), sorted);
        // Every lookup bisects the sorted table.
        for (const Reference& reference : sorted)
        {
            bool found = false;
            // The returned object is not looked at: the stored IDs are made up, and 20 holds 0 on
            // purpose. Only the found flag shows that the entry is there.
            director.GetExposedReferences().Get(reference.id, found);
            EXPECT_TRUE(found) << reference.id;
        }
        const std::vector<uint8_t> written = swapped ? WriteStoredBytes<SwappedBinaryStreamWriteTransfer>(director)
                                                     : WriteStoredBytes<BinaryStreamWriteTransfer>(director);
        EXPECT_EQ(written, DirectorStored(swapped, bindings, sorted, 42));
    }
}

// The tree is what files with type trees carry and what a type-checked reader goes by, so a
// changed name, order or type here changes the stored form. A reference is an int and an SInt64,
// the 12 bytes spelled above.
TEST_F(PlayableDirectorTest, TheStoredTreeNamesEveryFieldInOrderWithItsType)
{
    PlayableDirector& director = MakeDirector();
    TypeTree tree;
    BuildStoredTree(tree, director, "PlayableDirector");
    EXPECT_EQ(tree.Root().GetNode().m_Version, 3);
    std::vector<std::string> fields;
    for (TypeTreeIterator child = tree.Root().FirstChild(); !child.IsNull(); child = child.Next())
        fields.push_back(child.Name());
    EXPECT_EQ(fields, (std::vector<std::string>{"m_GameObject", "m_Enabled", "m_PlayableAsset", "m_InitialState",
                          "m_WrapMode", "m_DirectorUpdateMode", "m_InitialTime", "m_SceneBindings",
                          "m_ExposedReferences"}));
    struct Case
    {
        const char* path;
        const char* type;
    };
    const Case cases[] = {
        {"m_PlayableAsset", "PPtr<Object>"},
        {"m_PlayableAsset.m_FileID", "int"},
        {"m_PlayableAsset.m_PathID", "SInt64"},
        {"m_InitialState", "int"},
        {"m_WrapMode", "int"},
        {"m_DirectorUpdateMode", "int"},
        {"m_InitialTime", "double"},
        {"m_SceneBindings", "vector"},
        {"m_SceneBindings.Array", "Array"},
        {"m_SceneBindings.Array.data", "DirectorGenericBinding"},
        {"m_SceneBindings.Array.data.key", "PPtr<Object>"},
        {"m_SceneBindings.Array.data.value.m_PathID", "SInt64"},
        {"m_ExposedReferences", "ExposedReferenceTable"},
        {"m_ExposedReferences.m_References", "map"},
        {"m_ExposedReferences.m_References.Array.data", "pair"},
        {"m_ExposedReferences.m_References.Array.data.first", "string"},
        {"m_ExposedReferences.m_References.Array.data.first.id", "int"},
        {"m_ExposedReferences.m_References.Array.data.second", "PPtr<Object>"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        const TypeTreeIterator node = FindTypeTreeNodeByPath(tree.Root(), c.path);
        ASSERT_FALSE(node.IsNull());
        EXPECT_STREQ(node.Type(), c.type);
    }
    // The binding list and the reference table are followed by padding.
    for (const char* path : {"m_SceneBindings", "m_ExposedReferences.m_References",
             "m_ExposedReferences.m_References.Array.data.first.id"})
    {
        SCOPED_TRACE(path);
        // The meta flag can hold several bits, so only the align bit is tested.
        EXPECT_NE(FindTypeTreeNodeByPath(tree.Root(), path).GetNode().m_MetaFlag & kTransferMetaAlignBytes, 0u);
    }
}

// A count is overwritten in otherwise good bytes. The read must say out of range, name the field
// and leave both lists empty, even the bindings when only the reference count is bad.
TEST_F(PlayableDirectorTest, ACountTheBytesCannotHoldRefusesTheTablesWithTheirField)
{
    struct Case
    {
        const char* what;
        // One reference is 16 bytes and its count 4, so that count starts 16 + 4 = 20 from the
        // end. The binding before it takes 24 and its count 4, giving 20 + 24 + 4 = 48.
        size_t countOffset; // from the end of the bytes
        int32_t count;
        const char* field;
    };
    // Bytes of one binding and one reference: the reference count sits 20 bytes before the end,
    // the binding count 24 + 24 before it.
    const Case cases[] = {
        {"bindings beyond the data", 20 + 4 + 24, 0x10000000, "m_SceneBindings"},
        {"a negative binding count", 20 + 4 + 24, -1, "m_SceneBindings"},
        {"references beyond the data", 20, 0x7FFFFFFF, "m_ExposedReferences"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> stored = DirectorStored(false, {{11, 12}}, {{4, 5}});
        std::memcpy(stored.data() + stored.size() - c.countOffset, &c.count, sizeof(c.count));
        PlayableDirector& director = MakeDirector();
        // Fills both lists beforehand, so finding them empty afterwards shows that the failed read
        // cleared them rather than never touched them.
        director.SetSceneBinding(FindRegisteredObject(MakeStandIn()), nullptr);
        director.GetExposedReferences().SetInstanceID(9, 0);
        LogCapture capture;
        EXPECT_TRUE(ReadStoredBytes<BinaryStreamReadTransfer>(stored, director).outOfRange);
        EXPECT_TRUE(capture.Contains(std::string("PlayableDirector data is truncated (") + c.field + ")"))
            << (capture.Empty() ? "" : capture.Messages().front());
        EXPECT_TRUE(director.GetSceneBindings().empty());
        EXPECT_TRUE(director.GetExposedReferences().GetEntries().empty());
    }
}

// The visiting order follows the stored order. References come by sorted ID: -2 with object 22
// before 8 with 21, so 22 is seen before 21. The IDs -2 and 8 are keys, not references, and are
// neither visited nor changed.
TEST_F(PlayableDirectorTest, TheRemapVisitsTheAssetThenTheBindingsThenTheReferencesAndWritesBackOnlyWhenAsked)
{
    PlayableDirector& director = MakeDirector();
    ASSERT_FALSE(ReadStoredBytes<BinaryStreamReadTransfer>(
        DirectorStored(false, {{11, 12}, {13, 0}}, {{8, 21}, {-2, 22}}, 10), director)
                     .outOfRange);
    const std::map<int32_t, int32_t> table = {{10, 110}, {11, 111}, {12, 112}, {21, 121}, {22, 122}};
    // Reading only comes first because it leaves the director as it was; after a write back the
    // second round would see 110 and on instead of 10.
    for (bool writeBack : {false, true})
    {
        SCOPED_TRACE(writeBack ? "write back" : "read only");
        TableRemap remap(table);
        PPtrRemapTransfer transfer;
        transfer.Init(0, writeBack);
        transfer.SetRemapFunctor(&remap);
        director.TransferReferenceRemap(transfer);
        // The behaviour's GameObject comes first.
        ASSERT_FALSE(remap.m_Seen.empty());
        // The 0 is the null value bound to 13, so null references are visited too. 13 has no entry
        // in the table and comes out as 13.
        EXPECT_EQ(std::vector<int32_t>(remap.m_Seen.begin() + 1, remap.m_Seen.end()),
            (std::vector<int32_t>{10, 11, 12, 13, 0, 22, 21}));
        if (!writeBack)
        {
            EXPECT_EQ(director.GetPlayableAsset(), 10);
            EXPECT_EQ(BindingsOf(director), (std::vector<std::pair<int32_t, int32_t>>{{11, 12}, {13, 0}}));
            EXPECT_EQ(ReferencesOf(director), (std::vector<Reference>{{-2, 22}, {8, 21}}));
        }
    }
    EXPECT_EQ(director.GetPlayableAsset(), 110);
    EXPECT_EQ(BindingsOf(director), (std::vector<std::pair<int32_t, int32_t>>{{111, 112}, {13, 0}}));
    EXPECT_EQ(ReferencesOf(director), (std::vector<Reference>{{-2, 122}, {8, 121}}));
}

// Versions 1 and 2 have no bindings, so reading them makes bindings out of the old list. An asset
// gets one entry, from the first object of its element; a second element for the same asset
// matters only when the first gave a missing object. An asset with just a missing object is still
// entered, with 0.
TEST_F(PlayableDirectorTest, OldStoredVersionsTakeTheFormerWrapModeAndTheFirstSceneObjectOfEachAsset)
{
    const int32_t asset = MakeStandIn();
    const int32_t other = MakeStandIn();
    const int32_t first = MakeStandIn();
    const int32_t second = MakeStandIn();
    const int32_t missing = 0x7FFFFF00;
    struct Case
    {
        const char* what;
        int32_t version;
        std::vector<OldSceneReferences> sceneReferences;
        std::vector<Binding> storedBindings;
        int32_t wrapMode;
        std::vector<std::pair<int32_t, int32_t>> bindings;
    };
    auto element = [](int32_t a, std::vector<int32_t> scene) {
        OldSceneReferences out;
        out.asset.m_InstanceID = a;
        for (int32_t id : scene)
            out.sceneReferences.push_back(GameObjectReference{id});
        return out;
    };
    const Case cases[] = {
        {"version 1: the extrapolation mode is the wrap mode", 1, {}, {}, 1, {}},
        {"an asset named twice binds its first element's first object", 2,
            {element(asset, {first, second}), element(asset, {second})}, {}, 0, {{asset, first}}},
        {"a first element whose object is missing gives way to the second", 2,
            {element(asset, {missing}), element(asset, {second})}, {}, 0, {{asset, second}}},
        {"a missing object alone binds nothing", 2, {element(asset, {missing})}, {}, 0, {{asset, 0}}},
        {"empty lists and missing assets add nothing", 2, {element(other, {}), element(missing, {first})}, {}, 0, {}},
        {"version 3 keeps its bindings and ignores the old list", 3, {element(asset, {first})}, {{asset, second}}, 0,
            {{asset, second}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        OldDirector old;
        old.version = c.version;
        old.wrapMode = c.wrapMode;
        old.sceneReferences = c.sceneReferences;
        old.bindings = c.storedBindings;
        // Stores the old form as a tree and bytes. The type-checked reader below goes by the tree,
        // so it sees the old field names and version and can convert; the plain binary reader
        // expects the current layout.
        const StoredObject stored = StoreObject(old);
        PlayableDirector& director = MakeDirector();
        LogCapture capture;
        ASSERT_FALSE(ReadTypeChecked(stored.tree, stored.bytes, director, 0, nullptr, "PlayableDirector").outOfRange);
        EXPECT_EQ(director.GetWrapMode(), c.wrapMode);
        EXPECT_EQ(BindingsOf(director), c.bindings);
    }
}

namespace
{
// The director read back from a serialized file through the stored-object manager.
class PlayableDirectorFileTest : public ScratchFileTest
{
protected:
    void SetUp() override
    {
        ScratchFileTest::SetUp();
        SetUpObjectModelForTest().Build();
        CreateStoredObjectManager();
    }
    void TearDown() override
    {
        // Finishes loads still waiting, so that the search below finds those objects too and
        // destroys them while the manager and the object model are up.
        GetStoredObjectManager()->IntegrateAllPending();
        dynamic_array<Object*> objects(kMemTempAlloc);
        // Searches by type because loaded objects were made by the manager and noted nowhere by
        // the test.
        FindObjectsOfType(PlayableDirector::GetClassTypeRecord(), objects);
        for (Object* object : objects)
            DestroyObjectInstance(object);
        DestroyStoredObjectManager();
        TearDownObjectModelForTest();
        ScratchFileTest::TearDown();
    }
    static PlayableDirector* Make()
    {
        return static_cast<PlayableDirector*>(CreateObjectOfType(PlayableDirector::GetClassTypeRecord()));
    }
    Object* Load(const SerializedFileFixture& fixture, int64_t pathID)
    {
        // Each file gets a new name, director0, director1 and so on, so the manager cannot take
        // objects of an earlier row for this one. The path is kept for InstanceIDInLastFile, which
        // has an answer only after a Load.
        m_LastPath = WriteScratchFile("director" + std::to_string(m_Files++), WriteSerializedFile(fixture));
        return ResolveInstanceID(InstanceIDInLastFile(pathID));
    }
    int32_t InstanceIDInLastFile(int64_t localID) const
    {
        return GetStoredObjectManager()->GetInstanceIDForPathAndLocalID(core::string(m_LastPath.c_str()), localID);
    }

    int m_Files = 0;
    std::string m_LastPath;
};
} // namespace

// Writes three directors, loads them back and writes them again. The loaded objects may have other
// instance IDs, but both files name them by the path IDs 1, 2 and 3, so the bytes must be equal.
TEST_F(PlayableDirectorFileTest, AFileRoundTripIsByteIdenticalInEitherOrderWithAndWithoutTypeTrees)
{
    struct Row
    {
        const char* name;
        bool typeTrees;
        bool bigEndian;
    };
    const Row rows[] = {
        {"machine order, type trees", true, false},
        {"machine order, no type trees", false, false},
        // The other order is read only type-checked.
        {"other order, type trees", true, true},
    };
    constexpr int64_t kDirector = 1;
    constexpr int64_t kKey = 2;
    constexpr int64_t kValue = 3;
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        PlayableDirector* source = Make();
        PlayableDirector* key = Make();
        PlayableDirector* value = Make();
        source->SetWrapMode(PlayableDirector::kWrapLoop);
        source->SetDirectorUpdateMode(PlayableDirector::kUpdateUnscaledGameTime);
        source->SetInitialTime(0.75);
        source->SetInitialState(PlayableDirector::kPaused);
        source->SetSceneBinding(key, value);
        source->SetSceneBinding(value, nullptr);
        source->GetExposedReferences().Set(PropertyNameOf("door"), key);
        // A bare negative ID beside hashed names and a null object, so sorting by signed ID and
        // empty entries pass through the file as well.
        source->GetExposedReferences().Set(-5, value);
        source->GetExposedReferences().Set(PropertyNameOf("unset"), nullptr);
        auto write = [&](PlayableDirector& director, PlayableDirector& k, PlayableDirector& v) {
            SerializedFileFixture fixture;
            fixture.typeTrees = row.typeTrees;
            fixture.bigEndian = row.bigEndian;
            // Turns an instance ID into file 0, this file, and a path ID. The source itself is
            // named by no field and needs no mapping.
            fixture.MapReference(k.GetInstanceID(), 0, kKey);
            fixture.MapReference(v.GetInstanceID(), 0, kValue);
            fixture.AddObject(director, kDirector);
            fixture.AddObject(k, kKey);
            fixture.AddObject(v, kValue);
            return fixture;
        };
        const SerializedFileFixture first = write(*source, *key, *value);
        const std::vector<uint8_t> firstBytes = WriteSerializedFile(first);
        // The bytes are final by now. Destroying the sources makes sure that what is found after
        // loading came from the file.
        DestroyObjectInstance(source);
        DestroyObjectInstance(key);
        DestroyObjectInstance(value);

        LogCapture capture;
        auto* loaded = dynamic_cast<PlayableDirector*>(Load(first, kDirector));
        ASSERT_NE(loaded, nullptr);
        auto* loadedKey = dynamic_cast<PlayableDirector*>(ResolveInstanceID(InstanceIDInLastFile(kKey)));
        auto* loadedValue = dynamic_cast<PlayableDirector*>(ResolveInstanceID(InstanceIDInLastFile(kValue)));
        ASSERT_NE(loadedKey, nullptr);
        ASSERT_NE(loadedValue, nullptr);
        EXPECT_EQ(loaded->GetWrapMode(), PlayableDirector::kWrapLoop);
        EXPECT_EQ(loaded->GetDirectorUpdateMode(), PlayableDirector::kUpdateUnscaledGameTime);
        EXPECT_EQ(loaded->GetInitialTime(), 0.75);
        EXPECT_EQ(loaded->GetInitialState(), PlayableDirector::kPaused);
        EXPECT_EQ(loaded->FindSceneBinding(loadedKey), loadedValue);
        EXPECT_TRUE(loaded->HasSceneBinding(loadedValue));
        bool found = false;
        EXPECT_EQ(loaded->GetExposedReferences().Get(PropertyNameOf("door"), found), loadedKey);
        EXPECT_EQ(loaded->GetExposedReferences().Get(-5, found), loadedValue);
        EXPECT_EQ(loaded->GetExposedReferences().Get(PropertyNameOf("unset"), found), nullptr);
        EXPECT_TRUE(found);
        EXPECT_TRUE(capture.Empty()) << (capture.Empty() ? "" : capture.Messages().front());

        EXPECT_EQ(WriteSerializedFile(write(*loaded, *loadedKey, *loadedValue)), firstBytes);
    }
}

namespace
{
// The reference services below are plain lambdas without captures, so the IDs reach them through
// this variable. It must be filled before an old director is written.
std::map<int32_t, int64_t> s_SeedPathIDs;
const ObjectReferenceServices kSeedReferences = {
    [](int32_t instanceID, uint32_t, int32_t& fileID, int64_t& pathID) {
        // An instance ID not in the map, 0 among them, is written as path ID 0, the null
        // reference. The other services give fixed answers or do nothing, since seeds are only
        // written with them.
        fileID = 0;
        const auto found = s_SeedPathIDs.find(instanceID);
        pathID = found != s_SeedPathIDs.end() ? found->second : 0;
    },
    [](int32_t, int64_t, uint32_t) { return 0; },
    [](int32_t) { return false; },
    [](int32_t, PPtrRemapTransfer&) {},
};
} // namespace

// The director read fuzz target's seeds are written by the fixture writer: run this case with
// QUELT_WRITE_DIRECTOR_FUZZ_SEEDS naming the corpus folder (Fuzz/Corpus/PlayableDirectorReadFuzzer).
// Each seed is a file of a director of stored version 1, 2 or 3 and two objects its fields name,
// in either byte order; version 3 also without type trees.
TEST_F(PlayableDirectorFileTest, ReadFuzzSeedsComeFromTheFixtureWriterWhenAsked)
{
    const char* folder = std::getenv("QUELT_WRITE_DIRECTOR_FUZZ_SEEDS");
    // Skips in ordinary runs, before anything is made, so files are written only on request.
    if (folder == nullptr)
        GTEST_SKIP() << "no seed folder asked for";
    PlayableDirector* source = Make();
    PlayableDirector* key = Make();
    PlayableDirector* value = Make();
    source->SetSceneBinding(key, value);
    source->GetExposedReferences().Set(PropertyNameOf("door"), key);
    source->GetExposedReferences().Set(-5, value);
    struct Seed
    {
        const char* name;
        int32_t version;
        bool bigEndian;
        bool typeTrees;
    };
    const Seed seeds[] = {
        {"v1-little", 1, false, true},
        {"v1-big", 1, true, true},
        {"v2-little", 2, false, true},
        {"v2-big", 2, true, true},
        {"v3-little", 3, false, true},
        {"v3-big", 3, true, true},
        {"v3-little-no-trees", 3, false, false},
    };
    for (const Seed& seed : seeds)
    {
        SCOPED_TRACE(seed.name);
        SerializedFileFixture fixture;
        fixture.bigEndian = seed.bigEndian;
        fixture.typeTrees = seed.typeTrees;
        fixture.MapReference(key->GetInstanceID(), 0, 2);
        fixture.MapReference(value->GetInstanceID(), 0, 3);
        // Version 3 is the form the director writes itself. For the older ones OldDirector spells
        // the fields, and the finished tree and bytes are added to the file.
        if (seed.version == 3)
            fixture.AddObject(*source, 1);
        else
        {
            OldDirector old;
            old.version = seed.version;
            old.wrapMode = 1;
            OldSceneReferences element;
            element.asset.m_InstanceID = key->GetInstanceID();
            // One living object and one null, and the element is listed twice below, so the seed
            // also holds a repeated asset.
            element.sceneReferences = {GameObjectReference{value->GetInstanceID()}, GameObjectReference{0}};
            old.sceneReferences = {element, element};
            // Written as the file stores references: the key and value at path IDs 2 and 3.
            s_SeedPathIDs = {{key->GetInstanceID(), 2}, {value->GetInstanceID(), 3}};
            StoredObject stored;
            BuildStoredTree(stored.tree, old, "PlayableDirector");
            // The services are in place only for this write, where kTransferFileReferences asks
            // for path IDs instead of instance IDs; they are taken away again before the fixture
            // writes the other objects.
            SetObjectReferenceServices(&kSeedReferences);
            stored.bytes = WriteStoredBytes<BinaryStreamWriteTransfer>(old, kTransferFileReferences);
            SetObjectReferenceServices(nullptr);
            // The old form was written in machine order; for the other order its values are
            // swapped in place, with the tree telling where each starts and how wide it is. This
            // must come before the bytes are added.
            if (seed.bigEndian)
            {
                ASSERT_TRUE(SwapStoredObjectBytes(stored.tree, stored.bytes));
            }
            fixture.AddStoredObject(320, stored.tree, stored.bytes, 1);
        }
        fixture.AddObject(*key, 2);
        fixture.AddObject(*value, 3);
        const std::vector<uint8_t> bytes = WriteSerializedFile(fixture);
        ASSERT_FALSE(bytes.empty());
        const std::string path = std::string(folder) + "/director-" + seed.name;
        // Binary mode keeps the bytes from being altered as line ends on platforms that do so.
        FILE* file = std::fopen(path.c_str(), "wb");
        ASSERT_NE(file, nullptr) << path;
        EXPECT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
        std::fclose(file);
    }
}

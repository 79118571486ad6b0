/*
 * Tests the terrain asset against stored bytes spelled out by hand, so that a change in the field
 * order or padding shows up as a byte difference. The fixture sets up the object model and records
 * the change messages that reach a Transform. Its helpers read the bytes straight into an asset or
 * pass an asset through a serialized file, whose type tree a test may alter to imitate older data.
 * Further cases cover the user list, the quit sweep and the writing of fuzz seeds. Objects made
 * through the helpers are noted in one list, which TearDown destroys.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/Callbacks/CallbackRegistry.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/GameObject/Tests/ObjectModelTestSetup.h"
#include "Runtime/Objects/Messages/EngineMessages.h"
#include "Runtime/Objects/Messages/MessageData.h"
#include "Runtime/Objects/BaseLevels/Tests/StoredFormTestSupport.h"
#include "Runtime/Objects/Object/Tests/NotedTestObjects.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Serialization/Binary/BinaryStreamReadTransfer.h"
#include "Runtime/Serialization/Binary/BinaryStreamWriteTransfer.h"
#include "Runtime/Serialization/SerializedFile/Tests/OpenedFileFixture.h"
#include "Runtime/Serialization/Tests/TransferTestSupport.h"
#include "Runtime/Serialization/TypeTrees/FindTypeTreeNodeByPath.h"
#include "Runtime/Terrain/TerrainData/TerrainChangedFlags.h"
#include "Runtime/Terrain/TerrainData/TerrainData.h"
#include "Runtime/Terrain/Trees/Tree.h"
#include "Runtime/Terrain/Wind/SpeedTreeWindAsset.h"
#include "Runtime/Terrain/Wind/WindZone.h"

namespace
{
/// What a stored asset holds beyond the defaults.
struct TerrainStoredContent
{
    // False leaves the lists of layers, details and trees empty and the samples zero; true fills
    // each with one or two entries whose values can be told apart.
    bool rich = false;
    // Use 1 or 2: the patch count written for the heightmap is 5 for 1 and 21 for anything else,
    // which fits no other level count.
    int32_t levels = 1;
    // Written for each patch's error, whatever the samples would give, so that a test can see
    // whether a read kept or recomputed it.
    float storedError = 0.0f;
};

// Writes a null reference: a 32-bit file ID and a 64-bit path ID, both 0. It returns the same
// builder, so more fields can be chained on.
StoredBytes& TerrainStoredReference(StoredBytes& bytes)
{
    return bytes.I32(0).Value(int64_t(0));
}

/// The stored bytes of an asset named "Hills", spelled field by field in the machine's order.
std::vector<uint8_t> TerrainDataStored(const TerrainStoredContent& content)
{
    StoredBytes b(false);
    b.Text("Hills");
    // m_SplatDatabase
    if (content.rich)
    {
        b.I32(1);
        TerrainStoredReference(b);
        TerrainStoredReference(b);
        b.Value(10.0f).Value(20.0f).Value(1.0f).Value(2.0f);
        b.Value(0.1f).Value(0.2f).Value(0.3f).Value(0.4f).Value(0.5f);
        b.I32(1);
        TerrainStoredReference(b);
    }
    else
        b.I32(0).I32(0);
    b.I32(512).I32(512).I32(-1).U8(1).U8(1).Pad();
    // m_DetailDatabase
    if (content.rich)
    {
        b.I32(1);
        for (float v : {1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f})
            b.Value(v);
        // Two byte lists of the one patch, each with its count in front and padding behind so that
        // the next 32-bit field starts on a word. The second holds 5 and 7, the two object counts
        // that the round-trip test looks for.
        b.I32(1).U8(0).Pad().I32(2).U8(5).U8(7).Pad();
        b.I32(1);
        TerrainStoredReference(b);
        TerrainStoredReference(b);
        for (float v : {1.5f, 2.5f, 1.25f, 2.25f, 9.0f, 0.75f, 0.1f, 0.2f, 0.3f, 1.0f, 0.4f, 0.5f, 0.6f, 1.0f, 0.9f})
            b.Value(v);
        // The upgrade test needs usePrototypeMesh to read back as 1 from this prototype, so that a
        // change to 0 can be seen.
        b.I32(1).I32(1);
    }
    else
        b.I32(0).I32(0);
    b.I32(content.rich ? 1 : 0).I32(8);
    if (content.rich)
        b.I32(1).Value(0.5f).Value(0.25f).Value(0.125f);
    else
        b.I32(0);
    b.Value(0.7f).Value(0.6f).Value(0.5f).Value(0.0f).Value(0.5f).Value(0.5f).Value(0.5f);
    if (content.rich)
    {
        b.I32(2);
        // The two trees differ in x (0.25 and 0.5) and in colour (0x11223344 and 0x11223345), so
        // swapped or repeated instances would show.
        for (int i = 0; i < 2; ++i)
            b.Value(0.25f * float(i + 1)).Value(0.0f).Value(0.5f).Value(1.0f).Value(1.5f).Value(0.3f)
                .Value(uint32_t(0x11223344u + uint32_t(i))).Value(uint32_t(0xffffffffu)).I32(0);
        b.I32(1);
        TerrainStoredReference(b).Value(0.8f);
    }
    else
        b.I32(0).I32(0);
    b.I32(0);
    // m_Heightmap
    const int32_t size = 16 * (1 << content.levels) + 1;
    // With 16 cells to a patch, one level gives 33 samples a side and 4 + 1 = 5 patches; two
    // levels give 65 samples and 16 + 4 + 1 = 21 patches.
    const int32_t patches = content.levels == 1 ? 5 : 21;
    b.I32(size * size);
    // The remainder keeps the samples within 16 signed bits. It first matters at 65 samples a
    // side: x = 64, z = 64 gives 2368 + 45056 = 47424, stored as 17424.
    for (int32_t x = 0; x < size; ++x)
        for (int32_t z = 0; z < size; ++z)
            b.Value(int16_t(content.rich ? (x * 37 + z * z * 11) % 30000 : 0));
    // The side is odd, so the sample count is odd as well: 33 * 33 = 1089 samples take 2178 bytes,
    // and two bytes of padding bring the next count onto a word.
    b.Pad().I32(patches);
    for (int32_t i = 0; i < patches; ++i)
        b.Value(content.storedError);
    // Two values for each patch, its lowest and highest height, hence twice the patch count.
    b.I32(2 * patches);
    for (int32_t i = 0; i < 2 * patches; ++i)
        b.Value(content.rich ? 0.5f : 0.0f);
    // The level count must stay followed by exactly three 4-byte values: the bad-levels test finds
    // it 16 bytes before the end.
    b.I32(size).I32(size).Value(1.0f).I32(content.levels).Value(1.0f).Value(1.0f).Value(1.0f);
    return b.Bytes();
}

/// The change flags each Transform received through "OnTerrainChanged", in order.
std::vector<std::pair<Object*, int32_t>>& TerrainDataReceivedFlags()
{
    // The message handler is a plain function with no way to reach the fixture, so what it
    // receives is kept in a static. It outlives a test, which is why SetUp and TearDown both clear
    // it.
    static std::vector<std::pair<Object*, int32_t>> received;
    return received;
}

void TerrainDataRecordChange(Object* receiver, int32_t, MessageData* data)
{
    TerrainDataReceivedFlags().push_back({receiver, int32_t(data->m_Value)});
}

// Owns the object model for one test. Objects made through MakeTerrainData and MakeUser land in
// m_Objects, and a test needn't delete them itself.
class TerrainDataTest : public OpenedFileTest
{
protected:
    void SetUp() override
    {
        OpenedFileTest::SetUp();
        MessageHandlerTable& table = SetUpObjectModelForTest();
        // A Transform stands in for every component that handles the message.
        table.RegisterHandler(*Transform::GetClassTypeRecord(), g_OnTerrainChangedMessage, &TerrainDataRecordChange,
            g_OnTerrainChangedMessage.m_ParameterType);
        table.Build();
        TerrainDataReceivedFlags().clear();
    }
    void TearDown() override
    {
        // Objects go while the object model still stands. The recorded flags are cleared
        // afterwards, because releasing an asset can send its users one more message.
        DestroyObjectsMadeForTest(m_Objects);
        TearDownObjectModelForTest();
        TerrainDataReceivedFlags().clear();
        OpenedFileTest::TearDown();
    }
    TerrainData* MakeTerrainData()
    {
        return static_cast<TerrainData*>(MakeNotedTestObject(TerrainData::GetClassTypeRecord(), m_Objects));
    }
    /// A GameObject holding one Transform.
    GameObject* MakeUser()
    {
        auto* gameObject = static_cast<GameObject*>(MakeNotedTestObject(GameObject::GetClassTypeRecord(), m_Objects));
        gameObject->Reset();
        auto* transform = static_cast<Transform*>(MakeNotedTestObject(Transform::GetClassTypeRecord(), m_Objects));
        transform->Reset();
        gameObject->InsertComponentFirst(*transform);
        return gameObject;
    }
    /// The asset read from `stored` with the binary read.
    TerrainData* ReadTerrainData(const std::vector<uint8_t>& stored)
    {
        TerrainData* data = MakeTerrainData();
        const StoredReadResult result = ReadStoredBytes<BinaryStreamReadTransfer>(stored, *data);
        // The two checks work together: the read neither ran past the bytes nor stopped short of
        // their end, so the field list and the spelled layout agree in length.
        EXPECT_FALSE(result.outOfRange);
        EXPECT_EQ(result.endPosition, stored.size());
        return data;
    }
    /// `source` written into a serialized file and read back from it; `tweakTree` may change the
    /// stored type tree first.
    template<class Tweak>
    TerrainData* ThroughFile(TerrainData& source, bool bigEndian, bool expectTypeChecked, Tweak tweakTree)
    {
        SerializedFileFixture fixture;
        fixture.bigEndian = bigEndian;
        fixture.AddObject(source, 1);
        // The tweak has to come between these steps: AddObject makes the type tree, and
        // OpenFixture turns the fixture into the file that is read.
        tweakTree(fixture.types[0].tree);
        SerializedFile& file = NewFile();
        EXPECT_EQ(OpenFixture(file, fixture), 0);
        TerrainData* loaded = MakeTerrainData();
        // Starts as the opposite of the expected answer, so the check below fails if ReadObject
        // leaves it untouched.
        bool typeChecked = !expectTypeChecked;
        file.ReadObject(1, 1, true, nullptr, &typeChecked, *loaded);
        EXPECT_EQ(typeChecked, expectTypeChecked);
        return loaded;
    }

    // Destroyed in TearDown. A test that deletes one of these objects itself must take it out of
    // the list, or it would be destroyed twice.
    std::vector<Object*> m_Objects;
};
} // namespace

TEST_F(TerrainDataTest, AScriptSizedAssetWritesTheDefaultLayout)
{
    TerrainData* data = MakeTerrainData();
    data->SetName("Hills");
    // Asking for 0 has to end at 33 samples a side with one level, since that is what the default
    // content spells.
    data->GetHeightmap().SetResolution(0);
    EXPECT_EQ(WriteStoredBytes<BinaryStreamWriteTransfer>(*data), TerrainDataStored({}));
}

TEST_F(TerrainDataTest, StoredAssetsReadBackToTheSameBytesInEitherByteOrder)
{
    const std::vector<uint8_t> stored = TerrainDataStored({true, 1, 0.25f});
    TerrainData* source = ReadTerrainData(stored);
    // Writing back what was read proves that the read lost nothing; the checks after it make sure
    // a few values also reached the right members.
    EXPECT_EQ(WriteStoredBytes<BinaryStreamWriteTransfer>(*source), stored);
    EXPECT_EQ(source->GetSplatDatabase().GetSplatPrototypes().size(), 1u);
    EXPECT_EQ(source->GetDetailDatabase().GetPatches()[0].numberOfObjects.size(), 2u);
    EXPECT_EQ(source->GetTreeDatabase().GetInstances()[1].color.ToPacked(), 0x11223345u);
    EXPECT_EQ(source->GetTreeDatabase().GetTreePrototypes()[0].bendFactor, 0.8f);

    for (bool bigEndian : {false, true})
    {
        SCOPED_TRACE(bigEndian ? "big-endian" : "little-endian");
        LogCapture log;
        // A little-endian file with an unaltered tree is expected to take the plain read, and a
        // big-endian one the type-checked read. Both results are written out in the machine's
        // order, so one set of bytes serves for comparison.
        TerrainData* loaded = ThroughFile(*source, bigEndian, bigEndian, [](TypeTree&) {});
        EXPECT_TRUE(log.Entries().empty());
        EXPECT_EQ(WriteStoredBytes<BinaryStreamWriteTransfer>(*loaded), stored);
    }
}

// A script may give an asset more layers than a terrain draws; the file read keeps the drawable
// ones, in either byte order, and leaves the stored alphamap list alone.
TEST_F(TerrainDataTest, AFileWithMoreSplatLayersThanATerrainDrawsIsReadWithTheDrawableOnes)
{
    TerrainData* source = MakeTerrainData();
    SplatDatabase& splats = source->GetSplatDatabase();
    splats.SetAlphamapResolution(16);
    splats.SetBaseMapResolution(16);
    std::vector<SplatPrototype> layers(size_t(kMaxSplatLayers) + 8);
    // Steps of 1/64 are exact in a float and give each layer its own value, so the test can tell
    // which layers were kept.
    for (size_t k = 0; k < layers.size(); ++k)
        layers[k].smoothness = float(k) / 64.0f;
    splats.SetSplatPrototypes(layers.data(), layers.size());
    // One alphamap serves four layers, so the eight layers past the limit need two more alphamaps.
    ASSERT_EQ(splats.GetAlphaTextures().size(), size_t(kMaxSplatAlphamaps) + 2);

    for (bool bigEndian : {false, true})
    {
        SCOPED_TRACE(bigEndian ? "big-endian" : "little-endian");
        LogCapture log;
        TerrainData* loaded = ThroughFile(*source, bigEndian, bigEndian, [](TypeTree&) {});
        ASSERT_EQ(log.Entries().size(), 1u);
        EXPECT_EQ(log.Entries()[0].type, kLogTypeError);
        // The error must name the asset being read, not the one that was written.
        EXPECT_EQ(log.Entries()[0].instanceID, loaded->GetInstanceID());
        const SplatDatabase& read = loaded->GetSplatDatabase();
        ASSERT_EQ(read.GetSplatPrototypes().size(), size_t(kMaxSplatLayers));
        // The last kept layer still has its own value, so the surplus is dropped from the end and
        // not from the front.
        EXPECT_EQ(read.GetSplatPrototypes()[kMaxSplatLayers - 1].smoothness, float(kMaxSplatLayers - 1) / 64.0f);
        EXPECT_EQ(read.GetAlphaTextures().size(), size_t(kMaxSplatAlphamaps) + 2);
    }
    // The alphamaps are objects of their own and aren't in m_Objects, so TearDown wouldn't destroy
    // them.
    for (const Texture2DReference& alphamap : splats.GetAlphaTextures())
        DestroyObjectByInstanceID(alphamap.m_InstanceID);
}

TEST_F(TerrainDataTest, OlderBlocksAreUpgradedWhenRead)
{
    TerrainData* source = ReadTerrainData(TerrainDataStored({true, 1, 0.25f}));
    TerrainData* loaded = ThroughFile(*source, false, true, [](TypeTree& tree) {
        for (const char* path : {"m_Heightmap", "m_DetailDatabase.m_DetailPrototypes.Array.data"})
        {
            const TypeTreeIterator node = FindTypeTreeNodeByPath(tree.Root(), path);
            ASSERT_FALSE(node.IsNull()) << path;
            // Just the version number is lowered; the stored fields keep their current layout.
            // That is enough to send the read through its upgrade for version 1. The ASSERT above
            // leaves only this lambda, not the test.
            tree.GetNode(node).m_Version = 1;
        }
    });
    // The stored errors are replaced by the ones the samples give.
    const Heightmap& heightmap = loaded->GetHeightmap();
    ASSERT_EQ(heightmap.GetPrecomputedErrors().size(), 5u);
    // Patch 0 is at level 0, which leaves out no samples and so has no error.
    EXPECT_EQ(heightmap.GetPrecomputedErrors()[0], 0.0f);
    // Index 4 is the one level 1 patch, stored after the four of level 0.
    EXPECT_EQ(heightmap.GetPrecomputedErrors()[4], heightmap.GetMaximumHeightError(0, 0, 1));
    // Guards the check above: were the computed error 0.25 too, a read that kept the stored value
    // would pass unnoticed.
    EXPECT_NE(heightmap.GetPrecomputedErrors()[4], 0.25f);
    EXPECT_NE(heightmap.GetMinMaxPatchHeights()[1], 0.5f);
    // A first-form detail prototype whose prefab does not exist draws no mesh.
    EXPECT_EQ(loaded->GetDetailDatabase().GetDetailPrototypes()[0].usePrototypeMesh, 0);
    // The source still says 1, so the 0 came from the upgrade and not from the stored bytes.
    EXPECT_EQ(source->GetDetailDatabase().GetDetailPrototypes()[0].usePrototypeMesh, 1);
}

TEST_F(TerrainDataTest, ALoadedHeightmapWithBadLevelsIsResetWithTheAssetAsContext)
{
    TerrainData* data = ReadTerrainData(TerrainDataStored({false, 2, 0.0f}));
    std::vector<uint8_t> stored = TerrainDataStored({false, 1, 0.0f});
    // m_Levels is the fourth word from the end.
    const int32_t levels = 12;
    // Twelve levels would need 16 * 4096 + 1 = 65537 samples a side, while the stored width is 33.
    // The read accepts the number as it is, and CheckConsistency is what has to notice the
    // mismatch.
    std::memcpy(stored.data() + stored.size() - 16, &levels, 4);
    ReadStoredBytes<BinaryStreamReadTransfer>(stored, *data);
    // Capturing starts after the read, so the single entry must come from CheckConsistency.
    LogCapture log;
    data->CheckConsistency();
    ASSERT_EQ(log.Entries().size(), 1u);
    EXPECT_EQ(log.Entries()[0].instanceID, data->GetInstanceID());
    EXPECT_EQ(data->GetHeightmap().GetWidth(), 33);
    EXPECT_EQ(data->GetHeightmap().GetLevels(), 1);
}

TEST_F(TerrainDataTest, TheUserListStaysSortedWithoutDuplicates)
{
    TerrainData* data = MakeTerrainData();
    GameObject* users[3] = {MakeUser(), MakeUser(), MakeUser()};
    // Added in the order 2, 0, 1, so merely appending would leave the list unsorted whether the
    // IDs were handed out rising or falling.
    data->AddUser(users[2]);
    data->AddUser(users[0]);
    data->AddUser(users[1]);
    data->AddUser(users[0]);
    ASSERT_EQ(data->GetUsers().size(), 3u);
    EXPECT_LT(data->GetUsers()[0], data->GetUsers()[1]);
    EXPECT_LT(data->GetUsers()[1], data->GetUsers()[2]);
    EXPECT_TRUE(data->HasUser(users[1]));
    data->RemoveUser(users[1]);
    // The second removal finds nothing and must leave the other two users in place.
    data->RemoveUser(users[1]);
    EXPECT_FALSE(data->HasUser(users[1]));
    EXPECT_EQ(data->GetUsers().size(), 2u);
    EXPECT_TRUE(data->HasUser(users[0]));
    EXPECT_TRUE(data->HasUser(users[2]));
}

TEST_F(TerrainDataTest, EveryChangeFlagReachesTheUsersComponents)
{
    TerrainData* data = MakeTerrainData();
    // The heightmap needs samples before SetHeights can write the one at (1, 1).
    data->GetHeightmap().SetResolution(0);
    GameObject* user = MakeUser();
    data->AddUser(user);
    Transform* receiver = user->GetTransform();

    const float value[] = {0.5f};
    // The last argument picks the flag: false sends 1, true puts off the level-of-detail work and
    // sends 4.
    data->GetHeightmap().SetHeights(1, 1, 1, 1, value, false);
    data->GetHeightmap().SetHeights(1, 1, 1, 1, value, true);
    data->NotifyTreeInstanceChanged(0);
    data->ApplyLoadedState(0);
    data->NotifyUsers(kTerrainDetailLayersChanged);
    data->SetPatchBoundsMultiplier(Vector3f(2.0f, 2.0f, 2.0f));
    data->ReleaseBeforeDestroy();
    // Applying the loaded state refreshes the tree prototypes, which tells EverythingChanged too.
    const std::vector<std::pair<Object*, int32_t>> expected = {{receiver, 1}, {receiver, 4}, {receiver, 2},
        {receiver, 8}, {receiver, 8}, {receiver, 16}, {receiver, 1}, {receiver, 256}};
    // Compares the whole sequence, so a missing, extra or reordered message fails as well as a
    // wrong flag.
    EXPECT_EQ(TerrainDataReceivedFlags(), expected);
    // A patch of 16 cells has half-size 8, doubled by the multiplier.
    EXPECT_EQ(data->GetHeightmap().GetPatchBounds(0, 0, 0).m_Extent.x, 16.0f);
}

// Readers of the stored tree find the tree arrays' fields by these flags: a position node flagged
// alone (its x, y, z are not) and hidden colour words and reference halves.
TEST_F(TerrainDataTest, TheTreeArraysStoredNodesCarryTheirMetaFlags)
{
    TypeTree tree;
    // An empty asset is enough: the tree describes an array's element type under "Array.data" even
    // when the array holds nothing.
    BuildStoredTree(tree, *MakeTerrainData(), "TerrainData");
    struct FlagCase
    {
        const char* path;
        const char* type;
        uint32_t mask;
        uint32_t flags;
    };
    const FlagCase cases[] = {
        {"m_DetailDatabase.m_TreeInstances.Array.data.position", "Vector3f", 0x200000, 0x200000},
        {"m_DetailDatabase.m_TreeInstances.Array.data.position.x", "float", 0x200000, 0},
        {"m_DetailDatabase.m_TreeInstances.Array.data.color.rgba", "unsigned int", 1, 1},
        {"m_DetailDatabase.m_TreeInstances.Array.data.lightmapColor.rgba", "unsigned int", 1, 1},
        {"m_DetailDatabase.m_TreePrototypes.Array.data.prefab.m_FileID", "int", 1, 1},
        {"m_DetailDatabase.m_TreePrototypes.Array.data.prefab.m_PathID", "SInt64", 1, 1},
    };
    for (const FlagCase& entry : cases)
    {
        SCOPED_TRACE(entry.path);
        const TypeTreeIterator node = FindTypeTreeNodeByPath(tree.Root(), entry.path);
        ASSERT_FALSE(node.IsNull());
        EXPECT_STREQ(node.Type(), entry.type);
        // The mask limits the check to one bit, so other flags on the node don't matter. For
        // position.x the bit must be clear, which proves that the flag isn't passed down from
        // position.
        EXPECT_EQ(tree.GetNode(node).m_MetaFlag & entry.mask, entry.flags);
    }
    EXPECT_EQ(tree.GetNode(FindTypeTreeNodeByPath(tree.Root(), "m_DetailDatabase.m_TreeInstances.Array.data.color"))
                  .m_Version,
        2);
}

TEST_F(TerrainDataTest, TheQuitSweepDeletesEveryAssetWithoutTellingItsUsers)
{
    TerrainData* assets[2] = {MakeTerrainData(), MakeTerrainData()};
    GameObject* user = MakeUser();
    assets[0]->AddUser(user);
    // Taken now because the assets can't be asked for their IDs once the sweep has deleted them.
    const int32_t ids[2] = {assets[0]->GetInstanceID(), assets[1]->GetInstanceID()};

    // The class initialiser lists the sweep with the quit sequence's object clean-up once.
    CallbackArray<>& cleanup = GetCallbackRegistry().cleanupStage2;
    // Remembers whether the sweep was already listed and then removes it, so that the counts below
    // measure InitializeClass and CleanupClass alone. The earlier state is put back afterwards.
    const bool listed = cleanup.Contains(&DestroyAllTerrainData);
    cleanup.Unregister(&DestroyAllTerrainData);
    const int count = cleanup.GetCount();
    TerrainData::InitializeClass();
    EXPECT_EQ(cleanup.GetCount(), count + 1);
    EXPECT_TRUE(cleanup.Contains(&DestroyAllTerrainData));
    TerrainData::CleanupClass();
    EXPECT_EQ(cleanup.GetCount(), count);
    EXPECT_FALSE(cleanup.Contains(&DestroyAllTerrainData));
    if (listed)
        cleanup.Register(&DestroyAllTerrainData);

    // The quit sequence holds the registry's lock while it runs the list.
    LockObjectRegistry();
    DestroyAllTerrainData();
    UnlockObjectRegistry();
    for (int32_t id : ids)
        EXPECT_EQ(FindRegisteredObject(id), nullptr);
    // The user outlives the sweep, so the empty list of flags means that no message was sent, not
    // that nobody was left to receive it.
    EXPECT_NE(FindRegisteredObject(user->GetInstanceID()), nullptr);
    EXPECT_TRUE(TerrainDataReceivedFlags().empty());
    // Compares addresses without touching the deleted objects; left in the list, they would be
    // destroyed again in TearDown.
    std::erase_if(m_Objects, [&](const Object* object) { return object == assets[0] || object == assets[1]; });
}

// The terrain read fuzz target's seeds are written by the fixture writer: run this case with
// QUELT_WRITE_TERRAIN_FUZZ_SEEDS naming the corpus folder (Fuzz/Corpus/TerrainDataReadFuzzer):
// terrain assets, and a file of a wind zone, a wind asset and a tree.
TEST_F(TerrainDataTest, FuzzSeedsComeFromTheFixtureWriterWhenAsked)
{
    // An ordinary run has no such variable and skips the case, so nothing is written to disk
    // unless asked for.
    const char* folder = std::getenv("QUELT_WRITE_TERRAIN_FUZZ_SEEDS");
    if (folder == nullptr)
        GTEST_SKIP() << "no seed folder asked for";
    // One file to write: its name, byte order and heightmap levels, and which blocks are marked as
    // version 1.
    struct Seed
    {
        const char* name;
        bool bigEndian;
        int32_t levels;
        bool oldHeightmap;
        bool oldDetailPrototype;
    };
    const Seed seeds[] = {
        {"current-little", false, 1, false, false},
        {"current-big", true, 1, false, false},
        {"heightmap-v1-little", false, 2, true, false},
        {"heightmap-v1-big", true, 1, true, false},
        {"detail-prototype-v1-little", false, 1, false, true},
        {"detail-prototype-v1-big", true, 1, false, true},
    };
    for (const Seed& seed : seeds)
    {
        TerrainData* source = ReadTerrainData(TerrainDataStored({true, seed.levels, 0.25f}));
        SerializedFileFixture fixture;
        fixture.bigEndian = seed.bigEndian;
        fixture.AddObject(*source, 1);
        TypeTree& tree = fixture.types[0].tree;
        // As in the upgrade test, the node is only relabelled, which steers the reader into its
        // path for old data while the fields keep today's layout.
        if (seed.oldHeightmap)
            tree.GetNode(FindTypeTreeNodeByPath(tree.Root(), "m_Heightmap")).m_Version = 1;
        if (seed.oldDetailPrototype)
            tree.GetNode(FindTypeTreeNodeByPath(tree.Root(), "m_DetailDatabase.m_DetailPrototypes.Array.data")).m_Version = 1;
        const std::vector<uint8_t> bytes = WriteSerializedFile(fixture);
        ASSERT_FALSE(bytes.empty());
        const std::string path = std::string(folder) + "/" + seed.name;
        // Opening for writing doesn't create folders, so the named folder must exist already; a
        // file of the same name is replaced.
        FILE* file = std::fopen(path.c_str(), "wb");
        ASSERT_NE(file, nullptr) << path;
        EXPECT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
        std::fclose(file);
    }
    // A spherical wind zone, a wind asset of blowing parameters and a tree, as the classes write
    // them, in both byte orders.
    auto* zone = static_cast<WindZone*>(MakeNotedTestObject(WindZone::GetClassTypeRecord(), m_Objects));
    zone->Reset();
    zone->SetMode(WindZone::kSpherical);
    zone->SetRadius(12.0f);
    zone->SetWindMain(0.75f);
    auto* wind = static_cast<SpeedTreeWindAsset*>(MakeNotedTestObject(SpeedTreeWindAsset::GetClassTypeRecord(), m_Objects));
    wind->Reset();
    SpeedTreeWind::SParams& parameters = wind->GetWind().m_sParams;
    parameters.m_fStrengthResponse = 0.5f;
    parameters.m_fDirectionResponse = 1.5f;
    // Gives the curve rising samples, 0, 0.1, 0.2 and so on, so that the seed holds more than
    // zeros.
    for (int k = 0; k < SpeedTreeWind::kCurveSamples; ++k)
        parameters.m_afGlobalDistance[k] = 0.1f * float(k);
    auto* tree = static_cast<Tree*>(MakeNotedTestObject(Tree::GetClassTypeRecord(), m_Objects));
    tree->Reset();
    for (const bool bigEndian : {false, true})
    {
        SerializedFileFixture fixture;
        fixture.bigEndian = bigEndian;
        // The three objects share one file under the IDs 1, 2 and 3, so a single seed covers three
        // classes.
        fixture.AddObject(*zone, 1);
        fixture.AddObject(*wind, 2);
        fixture.AddObject(*tree, 3);
        const std::vector<uint8_t> bytes = WriteSerializedFile(fixture);
        ASSERT_FALSE(bytes.empty());
        const std::string path = std::string(folder) + "/" + (bigEndian ? "wind-and-tree-big" : "wind-and-tree-little");
        FILE* file = std::fopen(path.c_str(), "wb");
        ASSERT_NE(file, nullptr) << path;
        EXPECT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
        std::fclose(file);
    }
}

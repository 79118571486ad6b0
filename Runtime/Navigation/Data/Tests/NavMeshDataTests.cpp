/*
 * Stores navigation data objects, reads them back and checks their values, byte layout, type tree,
 * upgrade from version 1, destruction and class registration. For whole-file tests the fixture
 * writes a serialized file to a scratch folder and resolves an object by path and local id, so
 * loading goes through the stored-object manager. One helper fills an object with distinctive
 * values and another checks them after loading; the two must be changed together. The manager is
 * shared global state, so set-up and tear-down keep a fixed order and end with a memory check.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/Callbacks/ModuleRegistration.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Navigation/Data/NavMeshData.h"
#include "Runtime/Navigation/Data/NavigationModule.h"
#include "Runtime/Navigation/Tiles/NavMeshTileFormat.h"
#include "Runtime/Navigation/Tiles/Tests/NavTestTiles.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Serialization/CacheIO/Tests/ScratchFileFixture.h"
#include "Runtime/Serialization/FieldTypes/StringTransfer.h"
#include "Runtime/Serialization/StoredObjects/StoredObjectManager.h"
#include "Runtime/Serialization/Tests/TransferTestSupport.h"
#include "Runtime/Serialization/TypeTrees/FindTypeTreeNodeByPath.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeBuildTransfer.h"
#include "Runtime/Serialization/TypeChecked/Tests/TypeCheckedTestSupport.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

namespace
{
// Local ids name objects within one file. The two must differ, because the byte-order test puts
// both objects in the same file.
constexpr int64_t kNavDataLocalID = 2;
constexpr int64_t kTerrainStandInLocalID = 3;

std::vector<uint8_t> NavDataTileBytes(const dynamic_array<uint8_t>& blob)
{
    return std::vector<uint8_t>(blob.begin(), blob.end());
}

dynamic_array<uint8_t> NavDataTileBlob(const std::vector<uint8_t>& bytes)
{
    dynamic_array<uint8_t> blob;
    for (uint8_t b : bytes)
        blob.push_back(b);
    return blob;
}

// The grid tile as a file of the other byte order holds it.
std::vector<uint8_t> NavDataTileInOtherOrder(std::vector<uint8_t> bytes)
{
    // The body is swapped first, while the header still holds its counts in machine order; once
    // swapped, the header no longer describes the body in a readable way. The parameter is a copy,
    // so the caller keeps its native bytes for comparison.
    EXPECT_TRUE(NavMeshDataSwapEndian(bytes.data(), bytes.size()));
    EXPECT_TRUE(NavMeshHeaderSwapEndian(bytes.data()));
    return bytes;
}

// What version-1 data stored: the name and the old agent record, each of its fields optional.
struct NavMeshDataV1Stored
{
    core::string m_Name;
    bool hasParams = true;
    // Leaving a field out removes it from the stored bytes and the type tree alike, so the reader
    // meets a record that never had it.
    bool hasHeight = true;
    // The version-1 test expects these four values back, so its table has to follow any change
    // here.
    float walkableHeight = 1.8f;
    float walkableRadius = 0.3f;
    float walkableClimb = 0.5f;
    float cellSize = 0.1f;

    // Borrows its owner and a local array for the length of one Transfer call and must not outlive
    // it.
    struct Params
    {
        const NavMeshDataV1Stored* owner;
        float* values;
        static const char* GetTypeString() { return "NavMeshParams"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            // The indices follow the array built in the outer Transfer: height, radius, climb,
            // cell size. Skipping the height does not shift the others, since values[1] is still
            // the radius.
            if (owner->hasHeight)
                transfer.Transfer(values[0], "walkableHeight");
            transfer.Transfer(values[1], "walkableRadius");
            transfer.Transfer(values[2], "walkableClimb");
            transfer.Transfer(values[3], "cellSize");
        }
    };

    static const char* GetTypeString() { return "NavMeshData"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The version sets this record apart from the current layout, which is stored as version
        // 2.
        transfer.SetVersion(1);
        transfer.Transfer(m_Name, "m_Name");
        // Text can end off a boundary: "Old nav" takes 4 + 7 = 11 bytes, so padding is needed
        // before the floats.
        transfer.Align();
        if (hasParams)
        {
            float values[4] = {walkableHeight, walkableRadius, walkableClimb, cellSize};
            Params params{this, values};
            transfer.Transfer(params, "m_NavMeshParams");
        }
    }
};

// The registered classes and the stored-object manager over a scratch folder; every navigation
// data object made or loaded is destroyed at the end, and "AI" is back where it started.
class NavMeshDataTest : public ScratchFileTest
{
protected:
    // The scratch folder is prepared before anything that may use it. The byte count is read last,
    // so what registration and the manager allocate is not held against the test.
    void SetUp() override
    {
        ScratchFileTest::SetUp();
        EnsureAllClassesRegistered();
        CreateStoredObjectManager();
        m_AIAtStart = GetMemoryLabelLiveBytes(kMemAI);
    }
    void TearDown() override
    {
        // Finishes loads still under way, so that their objects can be found and destroyed below.
        GetStoredObjectManager()->IntegrateAllPending();
        // The list uses the temporary label, so it does not disturb the byte count being checked.
        dynamic_array<Object*> objects(kMemTempAlloc);
        // Searching by type finds objects the manager loaded as well as those a test made and did
        // not destroy. Objects already destroyed by a test are no longer found, so none is
        // destroyed twice.
        FindObjectsOfType(NavMeshData::GetClassTypeRecord(), objects);
        for (Object* object : objects)
            DestroyObjectInstance(object);
        // The manager goes after the objects and the memory check after both, so bytes still
        // counted then were left behind by neither.
        DestroyStoredObjectManager();
        EXPECT_EQ(GetMemoryLabelLiveBytes(kMemAI), m_AIAtStart);
        ScratchFileTest::TearDown();
    }

    static NavMeshData* Make()
    {
        return static_cast<NavMeshData*>(CreateObjectOfType(NavMeshData::GetClassTypeRecord()));
    }
    // Returns null when the id does not resolve or names an object of another class, since
    // dynamic_cast passes null through.
    NavMeshData* Load(const SerializedFileFixture& fixture)
    {
        // The counter gives each file its own name, navdata0, navdata1 and so on, so a later row
        // cannot be answered with an object already loaded from an earlier path.
        m_LastPath = WriteScratchFile("navdata" + std::to_string(m_Files++), WriteSerializedFile(fixture));
        return dynamic_cast<NavMeshData*>(ResolveInstanceID(InstanceIDInLastFile(kNavDataLocalID)));
    }
    // Meaningful only after Load, which sets the path. An instance id belongs to the running
    // process, so the test has to look it up by path and local id.
    int32_t InstanceIDInLastFile(int64_t localID) const
    {
        return GetStoredObjectManager()->GetInstanceIDForPathAndLocalID(core::string(m_LastPath.c_str()), localID);
    }

    size_t m_AIAtStart = 0;
    int m_Files = 0;
    std::string m_LastPath;
};

// Every stored value of the asset, with the first tile's blob given in the order the file keeps.
void FillNavMeshData(NavMeshData& data, const std::vector<uint8_t>& firstTile)
{
    data.SetName("Level nav");
    NavMeshTileData tile;
    tile.m_MeshData = NavDataTileBlob(firstTile);
    // Byte 15 becomes 15 * 3 + 1 = 46, the value checked after loading. Since the bytes all
    // differ, a shifted or reversed hash would show.
    for (int i = 0; i < 16; ++i)
        tile.m_Hash.hashData.bytes[i] = uint8_t(i * 3 + 1);
    data.GetTiles().push_back(std::move(tile));
    data.GetTiles().push_back(NavMeshTileData()); // an empty record is stored as it is

    NavMeshBuildSettings& settings = data.GetBuildSettings();
    // The agent height is left alone, so the check also sees a default survive among changed
    // values.
    settings.agentTypeID = 7;
    settings.agentRadius = 0.25f;
    settings.tileSize = 128;
    settings.manualTileSize = 1;
    settings.debug.m_Flags = 3;

    HeightmapData heightmap;
    heightmap.position = Vector3f(1.0f, 2.0f, 3.0f);
    data.GetHeightmaps().push_back(heightmap);

    HeightMeshData mesh;
    mesh.m_Vertices.push_back(Vector3f(0.0f, 0.5f, 0.0f));
    mesh.m_Vertices.push_back(Vector3f(1.0f, 0.5f, 0.0f));
    mesh.m_Vertices.push_back(Vector3f(0.0f, 0.5f, 1.0f));
    // The order 0, 2, 1 is not ascending, so the check that the second index is 2 would notice
    // sorted or renumbered indices.
    for (int32_t index : {0, 2, 1})
        mesh.m_Indices.push_back(index);
    mesh.m_Bounds = AABB(Vector3f(0.5f, 0.5f, 0.5f), Vector3f(0.5f, 0.0f, 0.5f));
    HeightMeshBVNode node;
    node.min = Vector3f(0.0f, 0.5f, 0.0f);
    node.max = Vector3f(1.0f, 0.5f, 1.0f);
    node.i = 0;
    node.n = 1;
    mesh.m_Nodes.push_back(node);
    data.GetHeightMeshes().push_back(std::move(mesh));

    AutoOffMeshLinkData link;
    link.m_Start = Vector3f(1.0f, 0.0f, 1.0f);
    link.m_End = Vector3f(2.0f, -1.0f, 1.0f);
    link.m_Radius = 0.75f;
    // 513 is 0x0201, so its two bytes differ: without the byte swap it would read as 258, and kept
    // in a single byte it would become 1.
    link.m_LinkType = 513;
    link.m_Area = 4;
    link.m_LinkDirection = 1;
    data.GetOffMeshLinks().push_back(link);

    data.SetSourceBounds(AABB(Vector3f(4.0f, 0.0f, 4.0f), Vector3f(4.0f, 1.0f, 4.0f)));
    // 0.70710677 is the sine and cosine of 45 degrees, which makes this a quarter turn about the y
    // axis.
    data.SetRotation(Quaternionf(0.0f, 0.70710677f, 0.0f, 0.70710677f));
    data.SetPosition(Vector3f(10.0f, 0.0f, -5.0f));
    // Stored separately from the agentTypeID inside the settings, although both are 7 here.
    data.SetAgentTypeID(7);
}

// Expects the tile in machine order even when the file used the other one, since the loader has to
// turn it back. Sizes are asserted before elements are indexed, and a failed ASSERT leaves this
// helper only, not the calling test.
void ExpectFilledNavMeshData(const NavMeshData& data, const std::vector<uint8_t>& nativeTile)
{
    EXPECT_STREQ(data.GetName(), "Level nav");
    ASSERT_EQ(data.GetTiles().size(), 2u);
    EXPECT_EQ(NavDataTileBytes(data.GetTiles()[0].m_MeshData), nativeTile);
    EXPECT_EQ(data.GetTiles()[0].m_Hash.hashData.bytes[15], 46);
    EXPECT_TRUE(data.GetTiles()[1].m_MeshData.empty());

    const NavMeshBuildSettings& settings = data.GetBuildSettings();
    EXPECT_EQ(settings.agentTypeID, 7);
    EXPECT_EQ(settings.agentRadius, 0.25f);
    EXPECT_EQ(settings.agentHeight, 2.0f);
    EXPECT_EQ(settings.tileSize, 128);
    EXPECT_EQ(settings.manualTileSize, 1);
    EXPECT_EQ(settings.debug.m_Flags, 3);

    ASSERT_EQ(data.GetHeightmaps().size(), 1u);
    EXPECT_EQ(data.GetHeightmaps()[0].position.z, 3.0f);

    ASSERT_EQ(data.GetHeightMeshes().size(), 1u);
    const HeightMeshData& mesh = data.GetHeightMeshes()[0];
    ASSERT_EQ(mesh.m_Vertices.size(), 3u);
    EXPECT_EQ(mesh.m_Vertices[1].x, 1.0f);
    ASSERT_EQ(mesh.m_Indices.size(), 3u);
    EXPECT_EQ(mesh.m_Indices[1], 2);
    EXPECT_EQ(mesh.m_Bounds.m_Extent.x, 0.5f);
    ASSERT_EQ(mesh.m_Nodes.size(), 1u);
    EXPECT_EQ(mesh.m_Nodes[0].max.z, 1.0f);
    EXPECT_EQ(mesh.m_Nodes[0].n, 1);

    ASSERT_EQ(data.GetOffMeshLinks().size(), 1u);
    const AutoOffMeshLinkData& link = data.GetOffMeshLinks()[0];
    EXPECT_EQ(link.m_End.y, -1.0f);
    EXPECT_EQ(link.m_Radius, 0.75f);
    EXPECT_EQ(link.m_LinkType, 513);
    EXPECT_EQ(link.m_Area, 4);
    EXPECT_EQ(link.m_LinkDirection, 1);

    EXPECT_EQ(data.GetSourceBounds().m_Extent.y, 1.0f);
    EXPECT_EQ(data.GetRotation().y, 0.70710677f);
    EXPECT_EQ(data.GetRotation().w, 0.70710677f);
    EXPECT_EQ(data.GetPosition().z, -5.0f);
    EXPECT_EQ(data.GetAgentTypeID(), 7);
}

// Copying with memcpy works at any alignment. The offset plus 4 must stay within the bytes, which
// the caller ensures by asserting the total size first.
float NavDataFloatAt(const std::vector<uint8_t>& bytes, size_t offset)
{
    float value;
    std::memcpy(&value, bytes.data() + offset, 4);
    return value;
}

int32_t NavDataIntAt(const std::vector<uint8_t>& bytes, size_t offset)
{
    int32_t value;
    std::memcpy(&value, bytes.data() + offset, 4);
    return value;
}
} // namespace

TEST_F(NavMeshDataTest, ADefaultObjectStoresItsNameTheDefaultSettingsZeroCountsAndTheIdentityPose)
{
    NavMeshData* data = Make();
    ASSERT_NE(data, nullptr);
    const std::vector<uint8_t> stored = WriteStoredBytes<BinaryStreamWriteTransfer>(*data);
    NavMeshBuildSettings defaults;
    const std::vector<uint8_t> settings = WriteStoredBytes<BinaryStreamWriteTransfer>(defaults);
    ASSERT_EQ(settings.size(), 56u);
    // Name, tile count, settings, three counts, bounds, rotation, position, agent type.
    ASSERT_EQ(stored.size(), 4u + 4u + 56u + 12u + 24u + 16u + 12u + 4u);
    // The sizes above add up to 132 bytes: name length at 0, tile count at 4, settings from 8 to
    // 63, three counts at 64, bounds at 76, rotation at 100, position at 116 and agent type at
    // 128.
    EXPECT_EQ(NavDataIntAt(stored, 0), 0);
    EXPECT_EQ(NavDataIntAt(stored, 4), 0);
    EXPECT_EQ(std::vector<uint8_t>(stored.begin() + 8, stored.begin() + 64), settings);
    // Covers the three counts, the bounds and the x, y and z of the rotation. Reading floats as
    // integers demands that all bits are zero, so -0.0 would fail too.
    for (size_t offset = 64; offset < 112; offset += 4)
        EXPECT_EQ(NavDataIntAt(stored, offset), 0) << "at " << offset;
    // The rotation starts at 100 and w is its fourth float: 100 + 3 * 4 = 112.
    EXPECT_EQ(NavDataFloatAt(stored, 112), 1.0f) << "rotation w";
    for (size_t offset = 116; offset < 132; offset += 4)
        EXPECT_EQ(NavDataIntAt(stored, offset), 0) << "at " << offset;

    NavMeshData* back = Make();
    // Values unlike the stored ones go in first, so a field that the read skipped would show when
    // the object is written again.
    back->SetAgentTypeID(3);
    back->SetPosition(Vector3f(1.0f, 1.0f, 1.0f));
    ReadStoredBytes<BinaryStreamReadTransfer>(stored, *back);
    EXPECT_EQ(WriteStoredBytes<BinaryStreamWriteTransfer>(*back), stored);
}

TEST_F(NavMeshDataTest, AFileWrittenInEitherByteOrderReadsBackEqual)
{
    const std::vector<uint8_t> nativeTile = NavDataTileBytes(MakeGridTile(NavTestGrid{}));
    struct Row
    {
        const char* name;
        bool typeTrees;
        bool bigEndian;
    };
    // A tile blob is just a run of bytes to the serializer, so swapping numbers field by field
    // leaves it untouched. The data object has to turn the tile itself, which is why the last row
    // stores a swapped one.
    const Row rows[] = {
        {"machine order, type trees", true, false},
        {"machine order, no type trees", false, false},
        // The reader takes objects of the other order only with their stored trees.
        {"other order, type trees", true, true},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        NavMeshData* source = Make();
        // A file of the other order holds the tile in that order too: the reader turns it back.
        FillNavMeshData(*source, row.bigEndian ? NavDataTileInOtherOrder(nativeTile) : nativeTile);
        SerializedFileFixture fixture;
        fixture.typeTrees = row.typeTrees;
        fixture.bigEndian = row.bigEndian;
        // The heightmap's terrain data: any object of the same file stands in for it.
        NavMeshData* terrainStandIn = Make();
        // In memory the reference is an instance id, in the file a file index and a local id.
        // MapReference supplies the translation, here index 0 and local id 3, before AddObject
        // takes in the object that holds the reference.
        source->GetHeightmaps()[0].terrainData.m_InstanceID = terrainStandIn->GetInstanceID();
        fixture.MapReference(terrainStandIn->GetInstanceID(), 0, kTerrainStandInLocalID);
        fixture.AddObject(*source, kNavDataLocalID);
        fixture.AddObject(*terrainStandIn, kTerrainStandInLocalID);
        // The originals are gone before the load, so the fixture must already hold their bytes,
        // and what comes back can only stem from the file.
        DestroyObjectInstance(source);
        DestroyObjectInstance(terrainStandIn);

        LogCapture capture;
        NavMeshData* loaded = Load(fixture);
        ASSERT_NE(loaded, nullptr);
        ExpectFilledNavMeshData(*loaded, nativeTile);
        EXPECT_EQ(loaded->GetHeightmaps()[0].terrainData.m_InstanceID, InstanceIDInLastFile(kTerrainStandInLocalID));
        // Without this check, an unresolved 0 on both sides would satisfy the comparison above.
        EXPECT_NE(loaded->GetHeightmaps()[0].terrainData.m_InstanceID, 0);
        EXPECT_TRUE(capture.Empty()) << (capture.Empty() ? "" : capture.Messages().front());
    }
}

TEST_F(NavMeshDataTest, TheStoredLayoutNamesEveryFieldInOrderWithItsTypeAndVectorFlag)
{
    NavMeshData* data = Make();
    StoredObject stored;
    TypeTreeBuildTransfer build;
    // The tree comes from running the object's own Transfer with a transfer that records fields,
    // so it describes the same fields that writing visits.
    build.Init(&stored.tree, 0, data, int32_t(sizeof(NavMeshData)));
    build.TransferRoot(*data, "NavMeshData");
    std::vector<std::string> fields;
    // Walks the root's direct children as siblings, in the order in which they were transferred.
    for (TypeTreeIterator child = stored.tree.Root().FirstChild(); !child.IsNull(); child = child.Next())
        fields.push_back(child.Name());
    EXPECT_EQ(fields, (std::vector<std::string>{"m_Name", "m_NavMeshTiles", "m_NavMeshBuildSettings", "m_Heightmaps",
                          "m_HeightMeshes", "m_OffMeshLinks", "m_SourceBounds", "m_Rotation", "m_Position",
                          "m_AgentTypeID"}));
    EXPECT_EQ(stored.tree.Root().GetNode().m_Version, 2);

    struct Row
    {
        const char* path;
        const char* type;
        bool vectorFlag;
    };
    // In a path, "Array.data" steps from a container into its element. The flag sits on the node
    // that directly holds the components: m_SourceBounds lacks it, its m_Extent has it, and
    // m_Extent.x lacks it again.
    const Row rows[] = {
        {"m_NavMeshTiles.Array.data.m_MeshData", "vector", false},
        {"m_NavMeshTiles.Array.data.m_Hash", "Hash128", false},
        {"m_Heightmaps.Array.data.position", "Vector3f", true},
        {"m_Heightmaps.Array.data.terrainData", "PPtr<Object>", false},
        {"m_HeightMeshes.Array.data.m_Bounds.m_Center", "Vector3f", true},
        {"m_HeightMeshes.Array.data.m_Nodes.Array.data.max", "Vector3f", true},
        {"m_HeightMeshes.Array.data.m_Nodes.Array.data.i", "int", false},
        {"m_OffMeshLinks.Array.data.m_End", "Vector3f", true},
        {"m_OffMeshLinks.Array.data.m_LinkType", "UInt16", false},
        {"m_OffMeshLinks.Array.data.m_LinkDirection", "UInt8", false},
        {"m_SourceBounds", "AABB", false},
        {"m_SourceBounds.m_Extent", "Vector3f", true},
        {"m_SourceBounds.m_Extent.x", "float", false},
        {"m_Rotation", "Quaternionf", true},
        {"m_Rotation.w", "float", false},
        {"m_Position", "Vector3f", true},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.path);
        const TypeTreeIterator node = FindTypeTreeNodeByPath(stored.tree.Root(), row.path);
        ASSERT_FALSE(node.IsNull());
        EXPECT_STREQ(node.Type(), row.type);
        // The mask singles out one bit, so other flags on the node do not affect the result.
        EXPECT_EQ((node.GetNode().m_MetaFlag & 0x200000u) != 0, row.vectorFlag);
    }
    // The bounds come before the nodes in a height mesh.
    const TypeTreeIterator bounds = FindTypeTreeNodeByPath(stored.tree.Root(), "m_HeightMeshes.Array.data.m_Bounds");
    ASSERT_FALSE(bounds.IsNull());
    // Next gives the following sibling, so this pins the order of the two fields, on which reading
    // without a type tree depends.
    EXPECT_STREQ(bounds.Next().Name(), "m_Nodes");
}

TEST_F(NavMeshDataTest, VersionOneDataTakesItsAgentSizeAndCellSizeFromTheOldRecord)
{
    struct Row
    {
        const char* name;
        bool hasParams;
        bool hasHeight;
        // These four are the expected results and not input; the stored numbers come from the
        // initial values of NavMeshDataV1Stored.
        float height;
        float radius;
        float climb;
        float cellSize;
    };
    const NavMeshBuildSettings defaults;
    // The second row shows that fields are taken over one by one: a missing height falls back to
    // the default of 2.0 while the other three still come from the old record.
    const Row rows[] = {
        {"the whole record", true, true, 1.8f, 0.3f, 0.5f, 0.1f},
        {"a record without walkableHeight", true, false, defaults.agentHeight, 0.3f, 0.5f, 0.1f},
        {"no record", false, false, defaults.agentHeight, defaults.agentRadius, defaults.agentClimb,
            defaults.cellSize},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        NavMeshDataV1Stored old;
        old.m_Name = "Old nav";
        old.hasParams = row.hasParams;
        old.hasHeight = row.hasHeight;
        // Gives both the bytes and the type tree. The file needs the tree as well, because it
        // tells the reader which of the old fields are present.
        const StoredObject stored = StoreObject(old);

        SerializedFileFixture fixture;
        FixtureType type;
        // The persistent type id under which NavMeshData is registered; it ties the stored object
        // to that class.
        type.typeID = 238;
        type.hasTree = true;
        type.tree = stored.tree;
        fixture.types.push_back(type);
        FixtureObject object;
        object.pathID = kNavDataLocalID;
        // An index into fixture.types and not a type id.
        object.type = 0;
        object.data = stored.bytes;
        fixture.objects.push_back(object);

        NavMeshData* loaded = Load(fixture);
        ASSERT_NE(loaded, nullptr);
        EXPECT_STREQ(loaded->GetName(), "Old nav");
        const NavMeshBuildSettings& settings = loaded->GetBuildSettings();
        EXPECT_EQ(settings.agentHeight, row.height);
        EXPECT_EQ(settings.agentRadius, row.radius);
        EXPECT_EQ(settings.agentClimb, row.climb);
        EXPECT_EQ(settings.cellSize, row.cellSize);
        // The old cell size is taken over without being marked as manual. In the first row it also
        // agrees with the automatic rule: 0.3 * 2 / 6 = 0.1.
        EXPECT_EQ(settings.manualCellSize, 0);
        EXPECT_EQ(settings.agentSlope, defaults.agentSlope);
        EXPECT_EQ(settings.tileSize, defaults.tileSize);
        EXPECT_TRUE(loaded->GetTiles().empty());
    }
}

TEST_F(NavMeshDataTest, TheDestroyHookHearsOfTheDataBeforeItGoes)
{
    // Static, because a lambda passed as a plain function pointer cannot capture a local. It
    // outlives the test, so it is cleared in case the test is repeated in the same process.
    static std::vector<NavMeshData*> s_Destroyed;
    s_Destroyed.clear();
    EXPECT_EQ(GetNavMeshDataDestroyHook(), nullptr);
    SetNavMeshDataDestroyHook([](NavMeshData& data) {
        // The 9 is set just before destruction, so reading it here shows that the hook runs while
        // the members are still intact.
        EXPECT_EQ(data.GetAgentTypeID(), 9) << "the data is still whole";
        s_Destroyed.push_back(&data);
    });
    NavMeshData* data = Make();
    data->SetAgentTypeID(9);
    DestroyObjectInstance(data);
    // Removed before any other object is destroyed: the hook expects agent type 9, which the
    // object below and those cleaned up in TearDown need not have.
    SetNavMeshDataDestroyHook(nullptr);
    ASSERT_EQ(s_Destroyed.size(), 1u);
    // Compares the address only; the object is already gone and must not be dereferenced.
    EXPECT_EQ(s_Destroyed[0], data);

    // Without a hook nothing refers to the data.
    DestroyObjectInstance(Make());
    // The count is still 1, so clearing the hook really stopped the calls.
    EXPECT_EQ(s_Destroyed.size(), 1u);
}

TEST_F(NavMeshDataTest, TheNavigationSlotRegistersClass238OnceKeepingItsNumbering)
{
    EXPECT_EQ(GetModuleRegistrationHook(kModuleSlotNavigation), &RegisterNavigationModule);
    const TypeRecord* record = NavMeshData::GetClassTypeRecord();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->persistentTypeID, 238);
    EXPECT_STREQ(record->className, "NavMeshData");
    EXPECT_EQ(record->factory, &NavMeshData::CreateInstance);
    // The classes were already registered in SetUp, so the direct call below is a repeat. A
    // changed index would mean that the class had been registered afresh.
    const RuntimeTypeIndex index = record->runtimeTypeIndex;
    RegisterNavigationModule();
    EXPECT_EQ(record->runtimeTypeIndex, index);
    EXPECT_EQ(record->factory, &NavMeshData::CreateInstance);
}

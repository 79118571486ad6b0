// Preparing build sources from their records: meshes by instance ID (missing, foreign and
// unreadable ones reported and skipped), terrains into the pieces the terrain module hands out,
// shapes as they are; and whole builds from mesh and terrain records.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Navigation/Building/Runtime/NavMeshBuildQueue.h"
#include "Runtime/Navigation/Building/Runtime/NavMeshBuildSource.h"
#include "Runtime/Navigation/Building/Runtime/NavMeshBuildState.h"
#include "Runtime/Navigation/Building/Runtime/RuntimeNavMeshBuilder.h"
#include "Runtime/Navigation/Building/Runtime/Tests/ShapeScene.h"
#include "Runtime/Navigation/Data/NavMeshData.h"
#include "Runtime/Navigation/Tests/FakeTerrainModule.h"
#include "Runtime/Navigation/Tiles/NavMeshTileFormat.h"
#include "Runtime/Rendering/Meshes/MeshGeometry.h"
#include "Runtime/Rendering/Meshes/Tests/MeshTestFixtures.h"

namespace
{
using namespace NavBuild;

// The transform stays as a default-constructed record leaves it; a test that needs the mesh placed
// sets it afterwards.
NavMeshBuildSource MeshSource(int32_t meshID, int32_t area = 0)
{
    NavMeshBuildSource source;
    source.shape = kBuildSourceMesh;
    source.sourceObjectID = meshID;
    source.area = area;
    return source;
}

// The box lies at (1, 2, 3) with size (4, 5, 6), all different numbers, so a check on one element
// of the matrix or size can't pass by reading its neighbour.
NavMeshBuildSource ShapeSource(int32_t shape, int32_t area)
{
    NavMeshBuildSource source = BoxBuildSourceAt(1, 2, 3, 4, 5, 6);
    source.shape = shape;
    source.area = area;
    return source;
}

// A unit box as a mesh, its triangles those of a box source.
void MakeUnitBox(Mesh& mesh)
{
    Vector3f corners[8];
    // Bits 0, 1 and 2 of the index choose the sign of x, y and z, a set bit meaning the negative
    // half: corner 5 (binary 101) is (-0.5, 0.5, -0.5). The index table below depends on this
    // numbering.
    for (int32_t i = 0; i < 8; ++i)
        corners[i] = Vector3f((i & 1) ? -0.5f : 0.5f, (i & 2) ? -0.5f : 0.5f, (i & 4) ? -0.5f : 0.5f);
    mesh.SetVertices(corners, 8);
    static const uint16_t kTriangles[36] = {0, 1, 2, 3, 2, 1, 4, 0, 6, 6, 0, 2, 5, 1, 4, 4, 1, 0, 7, 3, 1, 7, 1, 5, 5, 4, 7, 7, 4,
        6, 7, 2, 3, 7, 6, 2};
    // A failed assertion returns from this helper only; the calling test carries on with the mesh
    // as it is.
    ASSERT_TRUE(mesh.SetIndices16(kTriangles, 36, 0, kPrimitiveTriangles, true));
    mesh.RecalculateBounds();
}

// Gives each test a fresh asset and build state on top of the mesh fixture. Prepare fills the
// state for tests of single records, while BuildTiles bypasses that state and runs a whole build
// into the asset.
class BuildSourcePreparationTest : public MeshTestBase
{
protected:
    void SetUp() override
    {
        MeshTestBase::SetUp();
        m_Asset = static_cast<NavMeshData*>(CreateObjectOfType(NavMeshData::GetClassTypeRecord()));
        m_State = CreateBuildState();
    }
    void TearDown() override
    {
        // The state and the asset go before the base fixture is torn down, the reverse of the
        // set-up order.
        FreeBuildState(m_State);
        DestroyObjectInstance(m_Asset);
        MeshTestBase::TearDown();
    }

    void Prepare(const std::vector<NavMeshBuildSource>& sources, const Vector3f& position = Vector3f(0, 0, 0),
        const AABB& bounds = AABB(Vector3f(0, 0, 0), Vector3f(100, 100, 100)))
    {
        PrepareSources(*m_State, sources.data(), sources.size(), position, Quaternionf(0, 0, 0, 1), bounds);
    }

    // Builds `sources` into the asset synchronously; answers its tile blobs.
    std::vector<std::vector<uint8_t>> BuildTiles(const std::vector<NavMeshBuildSource>& sources, const AABB& bounds)
    {
        NavMeshBuildSettings settings;
        settings.manualTileSize = 1;
        settings.tileSize = 32;
        // EXPECT rather than ASSERT, because a fatal assertion can't be used in a function that
        // returns a value.
        EXPECT_TRUE(UpdateNavMeshDataSync(*m_Asset, settings, sources.data(), sources.size(), bounds, nullptr));
        // The bytes are copied out because a test may build into the same asset again and then
        // compare both results.
        std::vector<std::vector<uint8_t>> blobs;
        for (const NavMeshTileData& tile : m_Asset->GetTiles())
            blobs.emplace_back(tile.m_MeshData.begin(), tile.m_MeshData.end());
        return blobs;
    }

    static int32_t PolygonCount(const std::vector<std::vector<uint8_t>>& blobs)
    {
        int32_t count = 0;
        for (const std::vector<uint8_t>& blob : blobs)
        {
            TileHeader header;
            EXPECT_GE(blob.size(), sizeof(header));
            // The blob is plain bytes, so the header is copied into a real TileHeader instead of
            // being read through a cast pointer.
            std::memcpy(&header, blob.data(), sizeof(header));
            count += header.polygonCount;
        }
        return count;
    }

    NavMeshData* m_Asset = nullptr;
    NavMeshBuildState* m_State = nullptr;
};

TEST_F(BuildSourcePreparationTest, MeshesResolveByInstanceIDAndTheRestIsReportedAndSkipped)
{
    Mesh& cube = *MakeMesh();
    MakeCube(cube);
    Mesh& locked = *MakeMesh();
    MakeCube(locked);
    locked.SetName("Locked");
    locked.SetIsReadable(false);
    // Taken before preparing, so the later checks show exactly one reference gained and then given
    // back.
    const int32_t references = cube.GetGeometry().GetRefCount();

    LogCapture capture;
    // Nine records go in and four drop out: ID 0, an ID expected to match no object, the ID of an
    // object that is not a mesh, and a mesh without read access. The first three are reported
    // alike, by their index in this list.
    Prepare({MeshSource(0), MeshSource(0x7FFFFFF0), MeshSource(m_Asset->GetInstanceID()), MeshSource(locked.GetInstanceID()),
        MeshSource(cube.GetInstanceID(), 3), ShapeSource(kBuildSourceBox, 40), ShapeSource(kBuildSourceCapsule, -3),
        ShapeSource(kBuildSourceModifierBox, 5), ShapeSource(9, 2)});
    EXPECT_EQ(capture.Messages(), (std::vector<std::string>{"RuntimeNavMeshBuilder. Source Mesh missing at index: 0",
                                     "RuntimeNavMeshBuilder. Source Mesh missing at index: 1",
                                     "RuntimeNavMeshBuilder. Source Mesh missing at index: 2",
                                     "RuntimeNavMeshBuilder: Source mesh Locked is skipped because it does not allow read access"}));

    // Fatal, since the checks below index slots 0 to 4.
    ASSERT_EQ(m_State->sources.size(), 5u);
    const PreparedSource& mesh = m_State->sources[0];
    EXPECT_EQ(mesh.kind, kPreparedSourceMesh);
    // The prepared source points at the mesh's own geometry instead of a copy, and the extra
    // reference is what it holds on it.
    EXPECT_EQ(mesh.geometry, &cube.GetGeometry());
    EXPECT_EQ(cube.GetGeometry().GetRefCount(), references + 1);
    EXPECT_EQ(mesh.area, 3);
    for (int32_t axis = 0; axis < 3; ++axis)
    {
        EXPECT_EQ(mesh.geometryCentre[axis], cube.GetBounds().m_Center[axis]);
        EXPECT_EQ(mesh.geometryExtent[axis], cube.GetBounds().m_Extent[axis]);
    }
    // Areas outside the 32 the masks hold count as the default; shapes keep matrix and size.
    const uint8_t kinds[4] = {kPreparedSourceBox, kPreparedSourceCapsule, kPreparedSourceModifierBox, 9};
    // The inputs were 40, -3, 5 and 2: the first two fall outside 0 to 31 and become 0, the others
    // pass through. Shape 9 likewise arrives as kind 9, with no message logged for it.
    const uint8_t areas[4] = {0, 0, 5, 2};
    for (size_t i = 0; i < 4; ++i)
    {
        // Slot 0 is the mesh, so the shapes start at 1 and keep their input order.
        const PreparedSource& shape = m_State->sources[i + 1];
        EXPECT_EQ(shape.kind, kinds[i]) << i;
        EXPECT_EQ(shape.area, areas[i]) << i;
        EXPECT_EQ(shape.geometry, nullptr) << i;
        EXPECT_EQ(shape.size[2], 6.0f) << i;
        // Elements 12, 13 and 14 of the matrix hold the translation, so 13 is the y of 2.
        EXPECT_EQ(shape.matrix.m_Data[13], 2.0f) << i;
    }
    ReleaseSources(*m_State);
    EXPECT_EQ(cube.GetGeometry().GetRefCount(), references);
}

TEST_F(BuildSourcePreparationTest, ATerrainBecomesThePiecesWithinTheBoundsAndNothingWithoutATerrainModule)
{
    Mesh& data = *MakeMesh(); // stands for the terrain data
    NavMeshBuildSource terrain;
    terrain.shape = kBuildSourceTerrain;
    terrain.sourceObjectID = data.GetInstanceID();
    terrain.area = 4;
    terrain.transform.SetTranslate(Vector3f(10, 0, 20));
    const Vector3f assetPosition(10, 0, 20);
    // Spans 0.5 to 3.5 along x and z.
    const AABB firstPieceOnly(Vector3f(2, 0, 2), Vector3f(1.5f, 1, 1.5f)); // local to the asset

    LogCapture capture;
    // No terrain module exists yet, so the record yields no source.
    Prepare({terrain}, assetPosition, firstPieceOnly);
    EXPECT_TRUE(m_State->sources.empty());

    // Nothing hands the fake to Prepare, so its mere construction makes it the module in use; it
    // has to stay in scope for the calls below.
    FakeTerrainModule terrains;
    FakeTerrainModule::Terrain placed;
    placed.data = &data;
    placed.position = Vector3f(10, 0, 20);
    terrains.terrains.push_back(placed);
    Prepare({terrain}, assetPosition, firstPieceOnly);
    // The module is asked in world space: the local centre (2, 0, 2) plus the asset's position
    // (10, 0, 20) gives (12, 0, 22). The extent is unchanged because the rotation is identity.
    EXPECT_EQ(terrains.lastPieceBounds.m_Center, Vector3f(12, 0, 22));
    EXPECT_EQ(terrains.lastPieceBounds.m_Extent, Vector3f(1.5f, 1, 1.5f));
    ASSERT_EQ(m_State->sources.size(), 1u);
    const PreparedSource& piece = m_State->sources[0];
    EXPECT_EQ(piece.kind, kPreparedSourceMesh);
    EXPECT_NE(piece.geometry, nullptr);
    EXPECT_EQ(piece.area, 4);
    EXPECT_EQ(piece.matrix.m_Data[12], 10.0f);
    EXPECT_EQ(piece.matrix.m_Data[14], 20.0f);
    // The piece's box relative to the terrain, which the matrix places.
    EXPECT_EQ(piece.geometryCentre[0], 2.0f);
    EXPECT_EQ(piece.geometryCentre[2], 2.0f);
    // Centre 2 and extent 2 span 0 to 4 along x, which contains the requested 0.5 to 3.5. The zero
    // height extent means a flat piece.
    EXPECT_EQ(piece.geometryExtent[0], 2.0f);
    EXPECT_EQ(piece.geometryExtent[1], 0.0f);

    // Emptied first, so that the next count is that of the second call alone.
    ReleaseSources(*m_State);
    // This box reaches from -6 to 14 along x and z and so takes in four pieces.
    Prepare({terrain}, assetPosition, AABB(Vector3f(4, 0, 4), Vector3f(10, 1, 10)));
    EXPECT_EQ(m_State->sources.size(), 4u);
    // The capture covers the whole test, so the call without a module was silent too, unlike a
    // missing mesh.
    EXPECT_TRUE(capture.Messages().empty());
}

TEST_F(BuildSourcePreparationTest, AMeshFloorBuildsTheTilesOfTheSameBoxAndATerrainBuildsWalkableTiles)
{
    Mesh& cube = *MakeMesh();
    MakeUnitBox(cube);
    NavMeshBuildSource floor = MeshSource(cube.GetInstanceID());
    // Scaling the unit box by (8, 0.2, 8) about y -0.1 gives a floor from 0 to 8 along x and z
    // with its top at y 0, the same box as the shape source below.
    floor.transform.SetTRS(Vector3f(4, -0.1f, 4), Quaternionf(0, 0, 0, 1), Vector3f(8, 0.2f, 8));
    const AABB bounds(Vector3f(0, 0, 0), Vector3f(50, 20, 50));
    const std::vector<std::vector<uint8_t>> fromMesh = BuildTiles({floor}, bounds);
    const std::vector<std::vector<uint8_t>> fromBox = BuildTiles({BoxBuildSourceAt(4, -0.1f, 4, 8, 0.2f, 8)}, bounds);
    EXPECT_EQ(fromMesh.size(), 4u); // 8 m over 5.33 m tiles: 2 × 2
    // Rules out two results that match only because neither has a polygon.
    EXPECT_GT(PolygonCount(fromMesh), 0);
    // Compares whole blobs byte for byte, in tile order.
    EXPECT_EQ(fromMesh, fromBox);

    FakeTerrainModule terrains;
    Mesh& data = *MakeMesh();
    FakeTerrainModule::Terrain placed;
    placed.data = &data;
    terrains.terrains.push_back(placed);
    NavMeshBuildSource terrain;
    terrain.shape = kBuildSourceTerrain;
    terrain.sourceObjectID = data.GetInstanceID();
    const std::vector<std::vector<uint8_t>> fromTerrain = BuildTiles({terrain}, bounds);
    EXPECT_EQ(fromTerrain.size(), 4u);
    EXPECT_GT(PolygonCount(fromTerrain), 0);
}
} // namespace

/*
 * Checks the geometry generated for single detail patches against values worked out again in the
 * tests: placement, colour, density, size limits, bounds and byte order. A test sets prototypes,
 * then the grid, then cell counts, since setting the grid leaves its patches empty.
 * CountPatchGeometry gives the vertex and index numbers, GenerateDetailPatch fills plain arrays,
 * and BuildPatchMesh returns a mesh, or null when there is nothing to draw. The same inputs must
 * give the same bytes, whatever ran before and on whatever thread, and several tests lean on that
 * by comparing the results of separate calls.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Jobs/JobScheduling.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Math/PerlinNoise.h"
#include "Runtime/Terrain/Details/Tests/DetailTestSupport.h"

namespace
{
// Tests count the log entries that contain this text, so it has to change together with the
// message that the patch code logs.
const char* const kVertexLimitWarning = "The combined number of detail object vertices in one single patch is exceeding "
                                        "the limit (65k). Try decreasing detail density or detail resolution per patch.";

/// The generator the patches use, written out again: xorshift128 with the engine's seeding.
struct ReferenceRandom
{
    uint32_t s[4];
    // Each word comes from the one before it, in unsigned arithmetic that wraps at 32 bits, so one
    // seed fixes the whole sequence.
    explicit ReferenceRandom(uint32_t seed)
    {
        s[0] = seed;
        for (int i = 1; i < 4; ++i)
            s[i] = s[i - 1] * 1812433253u + 1u;
    }
    // Moves the state on by one step and keeps the low 23 bits. Dividing by 2^23 - 1 makes both 0
    // and 1 possible results. The order of calls matters: a reader that takes one value too many
    // gets different numbers from there on.
    double Float()
    {
        uint32_t t = s[0] ^ (s[0] << 11);
        s[0] = s[1];
        s[1] = s[2];
        s[2] = s[3];
        s[3] = s[3] ^ (s[3] >> 19) ^ t ^ (t >> 8);
        return double(s[3] & 0x7FFFFF) / 8388607.0;
    }
};

class DetailPatchMeshTest : public DetailTestBase
{
protected:
    Vector3f TerrainSize() const { return m_Terrain->GetHeightmap().GetSize(); }
    /// One textured quad layer per render mode given, on a grid of P x P patches of R samples.
    void UseQuadLayers(std::initializer_list<int32_t> modes, int32_t patches = 4, int32_t samples = 8)
    {
        Texture2D* texture = MakeLayerTexture({120, 200, 80, 255});
        std::vector<DetailPrototype> prototypes;
        for (int32_t mode : modes)
            prototypes.push_back(Quad(texture, mode));
        UsePrototypes(prototypes);
        Details().SetDetailResolution(patches, samples);
    }
    /// Destroys the mesh with the test.
    Mesh* Keep(Mesh* mesh)
    {
        // Null passes through, so the result of BuildPatchMesh can be wrapped directly and still
        // be tested for null.
        if (mesh != nullptr)
            m_Assets.push_back(mesh);
        return mesh;
    }
};

// Gives the threaded test a suite name of its own, by which it can be selected or left out.
class DetailPatchMeshConcurrency : public DetailPatchMeshTest
{
};

// Input and output of one run over all patches. The vectors must have one element for each patch
// before any job starts, because Run does not resize them. The database is borrowed and must stay
// unchanged while jobs read it.
struct PatchJob
{
    const DetailDatabase* details;
    Vector3f size;
    int32_t renderMode;
    float density;
    std::vector<int32_t> vertexCounts, indexCounts;
    std::vector<DetailPatchArrays> out;
    static void Run(void* userData, uint32_t index)
    {
        // Patches are numbered along x first: on a grid of 4, index 6 is patch (2, 1). A call uses
        // only the elements at its own index, so jobs running side by side need no lock.
        auto& job = *static_cast<PatchJob*>(userData);
        const int32_t patches = job.details->GetPatchCount();
        GenerateDetailPatch(*job.details, int32_t(index) % patches, int32_t(index) / patches, job.size, job.renderMode,
            job.density, job.vertexCounts[index], job.indexCounts[index], job.out[index]);
    }
};
} // namespace

TEST_F(DetailPatchMeshTest, OneObjectSitsWhereTheCellsSeedPutsIt)
{
    // A count of 1 in cell (3, 5) of patch (1, 2): slot 0, so the cell's seed is
    // 43 + 1013 · (py + P · px) with P = 4.
    for (const int32_t mode : {int32_t(kDetailRenderModeBillboard), int32_t(kDetailRenderModeGrass)})
    {
        SCOPED_TRACE(mode);
        UseQuadLayers({mode});
        const DetailPrototype& prototype = Details().GetDetailPrototypes()[0];
        // SetCell takes cells of the whole terrain, so the patch offset is added: cell (11, 21).
        SetCell(1 * 8 + 3, 2 * 8 + 5, 0, 1);
        const DetailPatchArrays patch = GenerateDetailPatch(Details(), 1, 2, TerrainSize(), mode, 1.0f);
        ASSERT_EQ(patch.generated.vertexCount, 4);
        ASSERT_EQ(patch.generated.indexCount, 6);

        // The seed is 43 + 1013 · 6 = 6121. The generator gives the offset in x first, then the
        // one in z, then the turn of a grass quad, so the calls below must keep that order.
        ReferenceRandom random(43u + 1013u * (2u + 4u * 1u));
        // Patch corner, cell corner and an offset within the cell, as fractions of the terrain. A
        // cell is 1/32 wide, so nx lies between 0.34375 and 0.375.
        const double nx = 1.0 / 4 + 3.0 / 32 + random.Float() / 32;
        const double nz = 2.0 / 4 + 5.0 / 32 + random.Float() / 32;
        const Heightmap& heightmap = m_Terrain->GetHeightmap();
        const Vector3f size = TerrainSize();
        const Vector3f ground(float(nx * size.x), heightmap.GetInterpolatedHeight(float(nx), float(nz)), float(nz * size.z));
        // Shifts and scales the noise to about 0 to 1: -0.69 gives 0 and 0.793 gives 1. The same
        // value drives both colour and size.
        const double healthy = (PerlinNoise(ground.x * 10.0f, ground.z * 10.0f) + 0.69) / 1.483;
        const Vector3f normal = heightmap.GetInterpolatedNormal(float(nx), float(nz));
        for (int k = 0; k < 4; ++k)
        {
            // The second uv set holds the object's place on the terrain, the same for all four
            // corners.
            EXPECT_NEAR(patch.uv1[size_t(k)].x, nx, 1e-6);
            EXPECT_NEAR(patch.uv1[size_t(k)].y, nz, 1e-6);
            EXPECT_NEAR(patch.normals[size_t(k)].x, normal.x, 1e-5);
            EXPECT_NEAR(patch.normals[size_t(k)].y, normal.y, 1e-5);
            EXPECT_EQ(patch.uv0[size_t(k)], prototype.uvs[size_t(k)]) << "uvs already point into the atlas";
        }
        // Colour: between dry and healthy by the noise, times the quad's own colours.
        const auto tint = [&](float dry, float lush) {
            // Clamped because the noise can leave 0 to 1 slightly, then rounded to the nearest
            // byte.
            return int(std::clamp(dry * (1.0 - healthy) + lush * healthy, 0.0, 1.0) * 255.0 + 0.5);
        };
        const ColorRGBAf& h = prototype.healthyColor;
        const ColorRGBAf& d = prototype.dryColor;
        const int red = tint(d.r, h.r), green = tint(d.g, h.g);
        // A byte product in integers: with red = 199 and a quad colour of 160 it is (200 · 160) >>
        // 8 = 125. Adding 1 keeps a factor of 255 from darkening. The tolerance of 1 covers
        // rounding in the tint.
        EXPECT_NEAR(patch.colors[0].r, ((red + 1) * 160) >> 8, 1);
        EXPECT_NEAR(patch.colors[1].g, ((green + 1) * 255) >> 8, 1);
        // Alpha is 0 at vertex 0, on the ground, and full at vertex 1, at the top of the quad.
        EXPECT_EQ(patch.colors[0].a, 0);
        EXPECT_NEAR(patch.colors[1].a, 255, 1);
        EXPECT_EQ(std::vector<uint16_t>(patch.indices.begin(), patch.indices.begin() + 6),
            (std::vector<uint16_t>{0, 1, 2, 2, 3, 0}));

        if (mode == kDetailRenderModeBillboard)
        {
            // Sizes run from 1 to 2 with the noise: healthy = 0.5 gives a half width of 0.75 and a
            // height of 1.5.
            const double halfWidth = 1.0 * 0.5 + (2.0 - 1.0) * 0.5 * healthy;
            const double height = 1.0 + (2.0 - 1.0) * healthy;
            const double corners[4][2] = {{-halfWidth, 0.0}, {-halfWidth, height}, {halfWidth, height}, {halfWidth, 0.0}};
            for (int k = 0; k < 4; ++k)
            {
                // All four vertices stand on the ground point, and the offsets to the corners
                // travel in the tangents. Adding them to the positions as well would count them
                // twice.
                EXPECT_NEAR(patch.positions[size_t(k)].x, ground.x, 1e-4);
                EXPECT_NEAR(patch.positions[size_t(k)].y, ground.y, 1e-4);
                EXPECT_NEAR(patch.positions[size_t(k)].z, ground.z, 1e-4);
                EXPECT_NEAR(patch.tangents[size_t(k)].x, corners[k][0], 1e-5);
                EXPECT_NEAR(patch.tangents[size_t(k)].y, corners[k][1], 1e-5);
            }
            EXPECT_NEAR(patch.generated.maxHeight, height, 1e-5);
            EXPECT_NEAR(patch.generated.maxHalfWidth, halfWidth, 1e-5);
        }
        else
        {
            // Turned about the up axis by the third random value, scaled by width and height.
            const double angle = random.Float() * 6.283185;
            const double width = 1.0 * (1.0 - healthy) + 2.0 * healthy;
            const double height = 1.0 * (1.0 - healthy) + 2.0 * healthy;
            for (int k = 0; k < 4; ++k)
            {
                const Vector3f& corner = prototype.vertices[size_t(k)];
                // Only the corner's x is turned, and it yields both horizontal coordinates: after
                // a quarter turn, a corner at x = 0.5 with width 1 lies 0.5 below ground.z.
                const double x = corner.x * width;
                EXPECT_NEAR(patch.positions[size_t(k)].x, ground.x + x * std::cos(angle), 1e-4);
                EXPECT_NEAR(patch.positions[size_t(k)].y, ground.y + corner.y * height, 1e-4);
                EXPECT_NEAR(patch.positions[size_t(k)].z, ground.z - x * std::sin(angle), 1e-4);
            }
        }
    }
}

TEST_F(DetailPatchMeshTest, DensityThinsEveryCellWithTheDitherTable)
{
    UseQuadLayers({kDetailRenderModeGrass}, 2, 8);
    FillLayer(0, 10);
    struct DensityCase
    {
        float density;
        int32_t objects;
    };
    // Per cell trunc(10·d + (B − 0.5)/64) over the 64 thresholds 1-64 of one 8 x 8 patch.
    auto expected = [](float density) {
        int32_t total = 0;
        for (int b = 1; b <= 64; ++b)
            total += int32_t(10.0f * density + (float(b) - 0.5f) * 0.015625f);
        return total;
    };
    for (const DensityCase& entry :
        {DensityCase{0.0f, 0}, DensityCase{1.0f, 640}, DensityCase{0.55f, expected(0.55f)}, DensityCase{0.05f, expected(0.05f)}})
    {
        SCOPED_TRACE(entry.density);
        int32_t vertices = -1, indices = -1;
        // The outputs start at -1, so a 0 at density 0 must have been written by the call.
        Details().CountPatchGeometry(1, 1, kDetailRenderModeGrass, entry.density, vertices, indices);
        EXPECT_EQ(vertices, entry.objects * 4);
        EXPECT_EQ(indices, entry.objects * 6);
        const DetailPatchArrays patch = GenerateDetailPatch(Details(), 1, 1, TerrainSize(), kDetailRenderModeGrass, entry.density);
        EXPECT_EQ(patch.generated.vertexCount, vertices);
        // Without objects there is no mesh at all, rather than an empty one.
        EXPECT_EQ(Keep(Details().BuildPatchMesh(1, 1, TerrainSize(), kDetailRenderModeGrass, entry.density)) != nullptr,
            entry.objects > 0);
    }

    // The table is read at [column mod 8][row mod 8]: one object at 0.586 needs a threshold of
    // at least 27; cell (1, 3) has 29, cell (3, 1) has 25.
    struct CellCase
    {
        int32_t x, y, objects;
    };
    for (const CellCase& entry : {CellCase{1, 3, 1}, CellCase{3, 1, 0}})
    {
        // Setting the grid again empties it. Otherwise the cell of the round before would still
        // add its object to the count.
        Details().SetDetailResolution(1, 8);
        SetCell(entry.x, entry.y, 0, 1);
        int32_t vertices = -1, indices = -1;
        // Cell (1, 3) reaches 0.586 + 28.5/64 = 1.03 and keeps its object; cell (3, 1) reaches
        // 0.586 + 24.5/64 = 0.97 and loses it. Reading the table with row and column exchanged
        // would swap the two results.
        Details().CountPatchGeometry(0, 0, kDetailRenderModeGrass, 0.586f, vertices, indices);
        EXPECT_EQ(vertices, entry.objects * 4) << entry.x << ", " << entry.y;
    }
}

TEST_F(DetailPatchMeshTest, AFullPatchIsCutAtTheVertexLimitWithOneWarningPerLayer)
{
    // 64 cells of 255 quads are 16,320 quads: 16,250 fit under 65,000 vertices.
    UseQuadLayers({kDetailRenderModeGrass, kDetailRenderModeGrass});
    FillLayer(0, 255);
    {
        LogCapture log;
        Mesh* mesh = Keep(Details().BuildPatchMesh(0, 0, TerrainSize(), kDetailRenderModeGrass, 1.0f));
        ASSERT_NE(mesh, nullptr);
        EXPECT_EQ(mesh->GetVertexCount(), 65000u);
        // Two triangles for each quad, 32,500 in all.
        EXPECT_EQ(mesh->GetPrimitiveCount(), 2u * 16250u);
        EXPECT_EQ(log.CountContaining(kVertexLimitWarning), 1u);
    }
    // The first layer already uses up all the room, so the second adds no vertices and yet gets
    // its own warning.
    FillLayer(1, 255);
    LogCapture log;
    int32_t vertices = 0, indices = 0;
    Details().CountPatchGeometry(0, 0, kDetailRenderModeGrass, 1.0f, vertices, indices);
    EXPECT_EQ(vertices, 65000);
    EXPECT_EQ(log.CountContaining(kVertexLimitWarning), 2u) << "once for each layer over the limit";
    const DetailPatchArrays patch = GenerateDetailPatch(Details(), 0, 0, TerrainSize(), kDetailRenderModeGrass, 1.0f);
    EXPECT_EQ(patch.generated.vertexCount, 65000);
    // The cut keeps every index within 16 bits: the highest is 64,999 and the type ends at 65,535.
    EXPECT_EQ(*std::max_element(patch.indices.begin(), patch.indices.end()), 64999);

    // A 255 cell of one layer alone stays whole.
    UseQuadLayers({kDetailRenderModeGrass});
    SetCell(0, 0, 0, 255);
    log.Clear();
    Details().CountPatchGeometry(0, 0, kDetailRenderModeGrass, 1.0f, vertices, indices);
    EXPECT_EQ(vertices, 255 * 4);
    EXPECT_TRUE(log.Empty());
}

TEST_F(DetailPatchMeshTest, AMeshOfFewVerticesAndManyTrianglesIsCutAtTheIndexLimit)
{
    // Three vertices and 1000 copies of their triangle: 130 objects reach 390,000 indices.
    Mesh& mesh = MakeTriangleMesh();
    // Every index names vertex 0, so the triangles have no area. Only their number matters here.
    const std::vector<uint16_t> indices(3000, 0);
    mesh.SetIndices16(indices.data(), uint32_t(indices.size()), 0, kPrimitiveTriangles, true);
    UsePrototypes({MeshPrototype(MakePrefab("Pebbles", {"Transform", "MeshFilter", "MeshRenderer"}, &mesh, 1), 2)});
    Details().SetDetailResolution(1, 8);
    // 64 cells of 5 ask for 320 objects, or 960,000 indices, though they have only 960 vertices.
    // The vertex limit alone would let them all through.
    FillLayer(0, 5);
    LogCapture log;
    int32_t vertices = 0, indexCount = 0;
    Details().CountPatchGeometry(0, 0, kDetailRenderModeGrass, 1.0f, vertices, indexCount);
    EXPECT_EQ(vertices, 130 * 3);
    EXPECT_EQ(indexCount, 390000);
    EXPECT_EQ(log.CountContaining(kVertexLimitWarning), 1u);
    const DetailPatchArrays patch = GenerateDetailPatch(Details(), 0, 0, TerrainSize(), kDetailRenderModeGrass, 1.0f);
    // The generated arrays must stop at the same object as the count, since the counts tell how
    // much is to be written.
    EXPECT_EQ(patch.generated.vertexCount, 130 * 3);
    EXPECT_EQ(patch.generated.indexCount, 390000);
}

TEST_F(DetailPatchMeshTest, AMeshTakesOnlyTheLayersOfItsRenderMode)
{
    UseQuadLayers({kDetailRenderModeBillboard, kDetailRenderModeVertexLit, kDetailRenderModeGrass});
    // Layer n holds n + 1 objects, so the vertex number tells which layer was used: 4, 8 or 12.
    // The loop below relies on the mode numbers 0, 1 and 2 matching the layer order.
    SetCell(0, 0, 0, 1);
    SetCell(1, 0, 1, 2);
    SetCell(2, 0, 2, 3);
    for (const int32_t mode : {0, 1, 2})
    {
        SCOPED_TRACE(mode);
        int32_t vertices = 0, indices = 0;
        Details().CountPatchGeometry(0, 0, mode, 1.0f, vertices, indices);
        EXPECT_EQ(vertices, (mode + 1) * 4);
        Mesh* mesh = Keep(Details().BuildPatchMesh(0, 0, TerrainSize(), mode, 1.0f));
        ASSERT_NE(mesh, nullptr);
        // The billboard mesh has one channel more than the other two: 0x9F is 0x1F with the bit
        // 0x80 added.
        EXPECT_EQ(mesh->GetVertexData().GetChannelMask(), mode == 0 ? 0x9Fu : 0x1Fu);
        EXPECT_EQ(mesh->GetHideFlags(), 61u);
        EXPECT_EQ(mesh->GetVertexCount(), uint32_t(vertices));
    }
    // A layer naming no prototype (the list was shortened) and a patch off the grid give nothing.
    UsePrototypes({Details().GetDetailPrototypes()[0]});
    int32_t vertices = -1, indices = -1;
    Details().CountPatchGeometry(0, 0, kDetailRenderModeGrass, 1.0f, vertices, indices);
    EXPECT_EQ(vertices, 0);
    Details().CountPatchGeometry(4, 0, kDetailRenderModeBillboard, 1.0f, vertices, indices);
    EXPECT_EQ(vertices, 0);
    EXPECT_EQ(Details().BuildPatchMesh(-1, 0, TerrainSize(), kDetailRenderModeBillboard, 1.0f), nullptr);
}

TEST_F(DetailPatchMeshTest, LitMeshesTurnTheirOwnNormalsAndGrassTakesTheTerrainNormal)
{
    // The same cell holds 5 objects of each layer, and every mesh has 3 vertices, so each mode
    // yields 15.
    UsePrototypes({MeshPrototype(MakeMeshPrefab("Rock"), kDetailRenderModeVertexLit),
        MeshPrototype(MakeMeshPrefab("Fern"), kDetailRenderModeGrass)});
    Details().SetDetailResolution(2, 8);
    SetCell(3, 4, 0, 5);
    SetCell(3, 4, 1, 5);
    const DetailPrototype& rock = Details().GetDetailPrototypes()[0];
    const DetailPatchArrays lit = GenerateDetailPatch(Details(), 0, 0, TerrainSize(), kDetailRenderModeVertexLit, 1.0f);
    ASSERT_EQ(lit.generated.vertexCount, 15);
    for (int32_t v = 0; v < 15; ++v)
    {
        // A turn about the up axis keeps the height and the length of every normal.
        const Vector3f& own = rock.normals[size_t(v % 3)];
        const Vector3f& turned = lit.normals[size_t(v)];
        EXPECT_NEAR(turned.y, own.y, 1e-6);
        EXPECT_NEAR(turned.x * turned.x + turned.z * turned.z, own.x * own.x + own.z * own.z, 1e-5);
    }
    const DetailPatchArrays grass = GenerateDetailPatch(Details(), 0, 0, TerrainSize(), kDetailRenderModeGrass, 1.0f);
    ASSERT_EQ(grass.generated.vertexCount, 15);
    for (int32_t v = 0; v < 15; ++v)
    {
        // Looked up at the object's place on the terrain, which uv1 carries, and not at the turned
        // vertex. All three corners of an object therefore share one normal.
        const Vector3f expected =
            m_Terrain->GetHeightmap().GetInterpolatedNormal(grass.uv1[size_t(v)].x, grass.uv1[size_t(v)].y);
        EXPECT_NEAR(grass.normals[size_t(v)].x, expected.x, 1e-6);
        EXPECT_NEAR(grass.normals[size_t(v)].z, expected.z, 1e-6);
        // The mesh's own indices are moved up by the vertices already written: the third object
        // uses 6, 7 and 8.
        EXPECT_EQ(grass.indices[size_t(v)], uint16_t(v)) << "each triangle after the one before";
    }
}

TEST_F(DetailPatchMeshTest, BillboardBoundsHoldTheQuadsStandingOnTheirGroundPoints)
{
    UseQuadLayers({kDetailRenderModeBillboard}, 2, 8);
    FillLayer(0, 3);
    Mesh* mesh = Keep(Details().BuildPatchMesh(1, 0, TerrainSize(), kDetailRenderModeBillboard, 1.0f));
    ASSERT_NE(mesh, nullptr);
    // Generated with the same arguments as the mesh, so these arrays stand for the vertices inside
    // it.
    const DetailPatchArrays patch = GenerateDetailPatch(Details(), 1, 0, TerrainSize(), kDetailRenderModeBillboard, 1.0f);
    const AABB& bounds = mesh->GetBounds();
    for (int32_t v = 0; v < patch.generated.vertexCount; ++v)
    {
        const Vector3f& p = patch.positions[size_t(v)];
        const Vector4f& corner = patch.tangents[size_t(v)];
        // Compares with the first vertex of the same quad: vertex 6 belongs to the quad that
        // starts at 4.
        EXPECT_EQ(p, patch.positions[size_t(v - v % 4)]) << "every vertex of a billboard on one point";
        // The quad turns to face the camera: its corner may reach out in any horizontal direction.
        const float reach = std::fabs(corner.x);
        // Bounds around the positions alone would be too small, because the width and height are
        // only in the tangents. The small margin allows for float rounding.
        EXPECT_LE(p.x + reach, bounds.m_Center.x + bounds.m_Extent.x + 1e-4f);
        EXPECT_GE(p.x - reach, bounds.m_Center.x - bounds.m_Extent.x - 1e-4f);
        EXPECT_LE(p.z + reach, bounds.m_Center.z + bounds.m_Extent.z + 1e-4f);
        EXPECT_LE(p.y + corner.y, bounds.m_Center.y + bounds.m_Extent.y + 1e-4f);
        EXPECT_GE(p.y, bounds.m_Center.y - bounds.m_Extent.y - 1e-4f);
    }
}

TEST_F(DetailPatchMeshTest, BlueFirstDevicesGetTheColourBytesSwapped)
{
    UsePrototypes({MeshPrototype(MakeMeshPrefab("Flower", true), kDetailRenderModeGrass)});
    Details().SetDetailResolution(2, 8);
    FillLayer(0, 2);
    const DetailPatchArrays plain = GenerateDetailPatch(Details(), 0, 1, TerrainSize(), kDetailRenderModeGrass, 1.0f);
    // The flag is read at generation time, so the same patch can be made once in each order and
    // compared.
    Caps().swapRedBlueInColors = true;
    const DetailPatchArrays swapped = GenerateDetailPatch(Details(), 0, 1, TerrainSize(), kDetailRenderModeGrass, 1.0f);
    ASSERT_EQ(plain.generated.vertexCount, swapped.generated.vertexCount);
    ASSERT_GT(plain.generated.vertexCount, 0);
    for (int32_t v = 0; v < plain.generated.vertexCount; ++v)
    {
        const ColorRGBA32& a = plain.colors[size_t(v)];
        EXPECT_EQ(swapped.colors[size_t(v)], ColorRGBA32(a.b, a.g, a.r, a.a));
    }
    Mesh* mesh = Keep(Details().BuildPatchMesh(0, 1, TerrainSize(), kDetailRenderModeGrass, 1.0f));
    ASSERT_NE(mesh, nullptr);
    EXPECT_NE(mesh->GetFlags() & kMeshColorsSwizzled, 0) << "the mesh knows its bytes are in the device's order";
    std::vector<ColorRGBA32> read(mesh->GetVertexCount());
    // Reading through the mesh undoes the swap, so callers see red first whatever order the device
    // wants.
    mesh->GetColors32(read.data());
    EXPECT_EQ(read[0], plain.colors[0]);
    Caps().swapRedBlueInColors = false;
}

TEST_F(DetailPatchMeshTest, APatchComesOutTheSameWhateverWasBuiltBefore)
{
    UseQuadLayers({kDetailRenderModeGrass, kDetailRenderModeBillboard}, 3, 8);
    FillLayer(0, 7);
    FillLayer(1, 2);
    // Kept as the reference. The nine builds that follow draw random numbers too, so a generator
    // shared between patches would change the second result.
    const DetailPatchArrays first = GenerateDetailPatch(Details(), 2, 1, TerrainSize(), kDetailRenderModeGrass, 0.8f);
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 3; ++x)
            Keep(Details().BuildPatchMesh(x, y, TerrainSize(), kDetailRenderModeBillboard, 1.0f));
    EXPECT_EQ(GenerateDetailPatch(Details(), 2, 1, TerrainSize(), kDetailRenderModeGrass, 0.8f).Bytes(), first.Bytes());
    // Patches (2, 1) and (1, 2) are each other's mirror, so mixing up x and y in the seed or the
    // placement would show here: 1 + 3 · 2 = 7 against 2 + 3 · 1 = 5.
    EXPECT_NE(GenerateDetailPatch(Details(), 1, 2, TerrainSize(), kDetailRenderModeGrass, 0.8f).Bytes(), first.Bytes())
        << "another patch is seeded differently";
}

TEST_F(DetailPatchMeshConcurrency, PatchesBuiltOnAnyNumberOfWorkersMatchThoseBuiltInOrder)
{
    UsePrototypes({Quad(MakeLayerTexture({90, 160, 40, 255}), kDetailRenderModeGrass),
        MeshPrototype(MakeMeshPrefab("Rock", true), kDetailRenderModeGrass)});
    Details().SetDetailResolution(4, 8);
    FillLayer(0, 6);
    FillLayer(1, 3);
    // The density and mode given here must match those in the counting loop below, because the
    // counts are handed on to GenerateDetailPatch.
    PatchJob job{&Details(), TerrainSize(), kDetailRenderModeGrass, 0.7f, {}, {}, {}};
    const uint32_t patches = 16;
    job.vertexCounts.resize(patches);
    job.indexCounts.resize(patches);
    job.out.resize(patches);
    // Counting is finished on this thread before any job runs, so the jobs find their sizes ready.
    for (uint32_t p = 0; p < patches; ++p)
        Details().CountPatchGeometry(int32_t(p % 4), int32_t(p / 4), kDetailRenderModeGrass, 0.7f, job.vertexCounts[p],
            job.indexCounts[p]);
    std::vector<std::vector<uint8_t>> inOrder;
    for (uint32_t p = 0; p < patches; ++p)
    {
        PatchJob::Run(&job, p);
        inOrder.push_back(job.out[p].Bytes());
        // Keeps the comparison meaningful: two empty patches would match without proving anything.
        ASSERT_GT(job.out[p].generated.vertexCount, 0);
    }
    for (const int32_t workers : {0, 1, 3, 7})
    {
        SCOPED_TRACE(workers);
        // Cleared for each round, so results left from the round before cannot pass for new ones.
        job.out.assign(patches, DetailPatchArrays());
        // Each round has a queue with its own number of workers. With 0 workers no queue is made,
        // and the patches run on this thread.
        if (workers > 0)
        {
            CreateJobQueue("Test Job System", "Worker Thread", workers);
            JobFence fence;
            ScheduleJobForEach(fence, &PatchJob::Run, &job, patches);
            // Waits for all patches. Without it the queue could be torn down, or the results
            // compared, while jobs are still writing.
            SyncFence(fence);
            DestroyJobQueue();
        }
        else
        {
            // Backwards on this thread: the order makes no difference either.
            for (uint32_t p = patches; p-- > 0;)
                PatchJob::Run(&job, p);
        }
        for (uint32_t p = 0; p < patches; ++p)
            EXPECT_EQ(job.out[p].Bytes(), inOrder[p]) << "patch " << p;
    }
}

/*
 * Checks the writers that copy one mesh into the vertex buffer for one particle. A small mesh with
 * chosen channels is built, the stream list is turned into destinations and a row buffer, and the
 * selected writer runs on both. The helper runs the plain encoding and the default one on equal
 * inputs and requires equal bytes, so each layout test covers both. Tests then read single parts
 * of a vertex by byte offset and compare them with values worked out by hand. In the custom layout
 * the writer also fills the particle's row, which is copied into each vertex.
 */
#include <gtest/gtest.h>

#include <limits>

#include <cstring>
#include <vector>

#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Particles/Geometry/ParticleBillboards.h"
#include "Runtime/Particles/Geometry/ParticleMeshVertexWriter.h"
#include "Runtime/Particles/Storage/ParticleSystemParticles.h"
#include "Runtime/Particles/Streams/ParticleVertexStreamWriter.h"
#include "Runtime/Rendering/Meshes/VertexData.h"

namespace
{
// A mesh of three vertices with the channels of `mask`: vertex j at (j, 2j, 3j), normal (0, 0, 1),
// colour (0, 127, 255, 255), set s at (s + j/4, s + 0.5), tangent (1, 0, 0, -1).
struct WriterMesh
{
    VertexData data;
    explicit WriterMesh(uint32_t mask, uint32_t count = 3)
    {
        // The channels share stream 0, so they are interleaved and each has to be walked with its
        // stride.
        const uint32_t streams[kMaxVertexStreams] = {mask, 0, 0, 0};
        data.Resize(count, mask, 0, streams, kDefaultChannelFormats);
        for (uint32_t j = 0; j < count; ++j)
        {
            Put(kVertexChannelVertex, j, {float(j), float(2 * j), float(3 * j)});
            Put(kVertexChannelNormal, j, {0.0f, 0.0f, 1.0f});
            Put(kVertexChannelTangent, j, {1.0f, 0.0f, 0.0f, -1.0f});
            for (int s = 0; s < 4; ++s)
                Put(kVertexChannelTexCoord0 + s, j, {float(s) + 0.25f * float(j), float(s) + 0.5f});
            // Colour is stored as four bytes rather than floats, so it cannot go through Put.
            if (data.HasChannel(kVertexChannelColor))
            {
                const uint8_t color[4] = {0, 127, 255, 255};
                std::memcpy(data.GetChannelDataPtr(kVertexChannelColor) + j * data.GetChannelStride(kVertexChannelColor), color, 4);
            }
        }
    }
    void Put(int channel, uint32_t j, std::initializer_list<float> values)
    {
        // An absent channel is skipped, which lets the constructor list its channels without
        // testing the mask for each one.
        if (!data.HasChannel(channel))
            return;
        std::memcpy(data.GetChannelDataPtr(channel) + j * data.GetChannelStride(channel), values.begin(),
            values.size() * sizeof(float));
    }
};

constexpr uint32_t kPos = VertexChannelBit(kVertexChannelVertex);
constexpr uint32_t kNormal = VertexChannelBit(kVertexChannelNormal);
constexpr uint32_t kColor = VertexChannelBit(kVertexChannelColor);
constexpr uint32_t kTangent = VertexChannelBit(kVertexChannelTangent);
constexpr uint32_t UV(int s) { return VertexChannelBit(kVertexChannelTexCoord0 + s); }

class ParticleMeshVertexWriterTest : public testing::Test
{
protected:
    void SetUp() override
    {
        particles = ParticleSystemParticles::Create(kMemParticles);
        // Two particles are enough to tell whether a writer uses the requested particle's data or
        // always the first one's.
        particles->ReserveForCount(2);
        particles->Resize(2);
        for (size_t i = 0; i < 2; ++i)
        {
            for (ParticleFloat3Arrays* a : {&particles->position, &particles->velocity, &particles->moduleVelocity})
                a->x[i] = a->y[i] = a->z[i] = 0.0f;
            // Neutral values: unit size, no rotation, no velocity, white, and at the start of
            // life. A test changes only what it is about.
            particles->size.x[i] = 1.0f;
            particles->rotation.z[i] = 0.0f;
            particles->agePercent[i] = 0.0f;
            particles->randomSeed[i] = uint32_t(i);
            particles->color[i] = ColorRGBA32(255, 255, 255, 255);
            particles->inverseStartLifetime[i] = 1.0f;
        }
        std::memset(streams, kParticleVertexStreamEnd, sizeof(streams));
    }
    void TearDown() override { particles->Release(); }

    // Fills the destinations (and rows) for `list`, then writes particle `i` of `mesh`.
    std::vector<float> Write(const WriterMesh& mesh, const std::vector<uint8_t>& list, uint32_t sets, bool custom,
        uint32_t i = 0, const ParticleBillboardSheet* sheet = nullptr, uint32_t color = 0xFFFFFFFFu)
    {
        size_t n = 0;
        // A list left by an earlier call in the same test may have been longer, so the end marker
        // is restored before the new entries go in.
        std::memset(streams, kParticleVertexStreamEnd, sizeof(streams));
        for (uint8_t s : list)
            streams[n++] = s;
        rowBytes = 0;
        // The row holds only streams with packed floats. Position and tangent add nothing to it,
        // as they are fixed parts of the vertex; the custom test counts 40 bytes for a list that
        // contains both.
        for (uint8_t s : list)
            rowBytes += uint32_t(4 * GetParticleStreamPackedFloats(s));
        // There is more room than the two particles need, and the pattern makes slots that were
        // never written recognisable.
        rows.assign(size_t(rowBytes) * 4 + 16, 0xAB);
        // This call fills the destinations, which tell the writer which streams are present.
        // Without custom streams there is no row buffer to pass.
        WriteParticleVertexStreams(streams, custom ? rows.data() : nullptr, custom ? rowBytes : 1u, false, 0.0f, *particles,
            nullptr, destinations);
        ParticleMeshVertexInput in;
        in.mesh = &mesh.data;
        in.particleIndex = i;
        in.color = color;
        in.customStreams = custom;
        in.texCoordSets = sets;
        in.particles = particles;
        in.rowBytes = custom ? rowBytes : 0;
        in.destinations = &destinations;
        in.sheet = sheet;
        // Matrix, rotation and pivot come from the fixture, so a test sets them before it calls
        // Write.
        in.matrix = matrix;
        in.rotation = rotation;
        in.pivotOffset = pivot;
        // The parts of a vertex follow from the destinations and so from the stream list, while
        // the number of texture sets is passed separately.
        const bool normal = destinations.Has(kParticleStreamNormal);
        const bool colored = destinations.Has(kParticleStreamColor);
        const bool tangent = destinations.Has(kParticleStreamTangent);
        stride = GetMeshParticleVertexStride(normal, colored, tangent, sets, custom, in.rowBytes);
        const uint32_t count = mesh.data.GetVertexCount();
        // One float of guard past the vertices: nothing may touch it.
        std::vector<float> out(size_t(count) * stride / 4 + 1, -7.0f);
        // Both encodings of the writer (the same one where the processor has no AVX): byte for byte
        // alike, the rows included.
        const std::vector<uint8_t> rowsBefore = rows;
        // The copy includes the guard float, so both runs start from the same content.
        std::vector<float> plain = out;
        float* cursor = plain.data();
        SelectMeshVertexWriter(sheet != nullptr, destinations, false)(in, cursor);
        // The writer has to leave the cursor just past the last vertex, where the next particle's
        // copy would begin.
        EXPECT_EQ(reinterpret_cast<uint8_t*>(cursor) - reinterpret_cast<uint8_t*>(plain.data()), ptrdiff_t(count) * stride);
        const std::vector<uint8_t> plainRows = rows;
        // The first run may have filled slots in the rows, so they are put back; otherwise the
        // second run could pass on leftovers from the first.
        rows = rowsBefore;
        cursor = out.data();
        SelectMeshVertexWriter(sheet != nullptr, destinations)(in, cursor);
        EXPECT_EQ(reinterpret_cast<uint8_t*>(cursor) - reinterpret_cast<uint8_t*>(out.data()), ptrdiff_t(count) * stride);
        // Only the second output is checked here. The comparison below spans the guard as well and
        // so covers the first.
        EXPECT_EQ(out.back(), -7.0f) << "written past the vertices";
        // Bytes are compared, not floats: a packed colour such as (0, 127, 255, 255) reads as a
        // NaN, which is unequal even to itself.
        EXPECT_EQ(std::memcmp(plain.data(), out.data(), out.size() * sizeof(float)), 0) << "the encodings differ";
        EXPECT_EQ(rows, plainRows) << "the encodings fill the rows differently";
        return out;
    }
    // Both stride and byte have to be multiples of four. Vertex 2 at stride 52 and byte 12 starts
    // at float (104 + 12) / 4 = 29.
    static std::vector<float> Floats(const std::vector<float>& out, uint32_t stride, uint32_t vertex, uint32_t byte, int n)
    {
        const float* v = out.data() + (vertex * stride + byte) / 4;
        return std::vector<float>(v, v + n);
    }

    ParticleSystemParticles* particles = nullptr;
    uint8_t streams[kParticleVertexStreamListBytes];
    std::vector<uint8_t> rows;
    uint32_t rowBytes = 0;
    uint32_t stride = 0;
    ParticleStreamDestinations destinations;
    Matrix4x4f matrix = Matrix4x4f::identity;
    Matrix3x3f rotation = Matrix3x3f::identity;
    Vector3f pivot{0.0f, 0.0f, 0.0f};
};
} // namespace

TEST(ParticleMeshVertexStride, CountsEachPartAndSetOneAsSixteenBytes)
{
    struct Case
    {
        bool normal, color, tangent;
        uint32_t sets;
        bool custom;
        uint32_t rowBytes;
        uint32_t stride;
    };
    // Position and normal take 12 bytes each, colour 4, tangent 16, a set 8 and set 1 16. All
    // parts with two sets make 12 + 12 + 4 + 8 + 16 + 16 = 68. Nine sets count as four: 44 + 8 +
    // 16 + 8 + 8 = 84. In custom mode the set count is ignored and 18 row bytes are cut to 16,
    // giving 12 + 12 + 4 + 16 = 44; with an empty row only 12 + 16 = 28 remain.
    const Case cases[] = {
        {false, false, false, 0, false, 0, 12},
        {true, true, false, 1, false, 0, 36},
        {true, true, true, 2, false, 0, 68},
        {false, false, false, 3, false, 0, 44},
        {true, false, true, 4, false, 0, 80},
        {true, true, true, 9, false, 0, 84},
        // Custom: the row's whole words in place of the sets.
        {true, true, false, 2, true, 18, 44},
        {false, false, true, 1, true, 0, 28},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetMeshParticleVertexStride(c.normal, c.color, c.tangent, c.sets, c.custom, c.rowBytes), c.stride)
            << c.normal << c.color << c.tangent << " sets " << c.sets << " custom " << c.custom;
}

// Position through M after the pivot, normal and tangent through N (tangent w kept), the colour
// tinted, the set copied: in that order.
TEST_F(ParticleMeshVertexWriterTest, WritesTheDefaultLayoutInOrder)
{
    WriterMesh mesh(kPos | kNormal | kColor | UV(0) | kTangent);
    // Scale and translation sit in the matrix only, and the turn in the rotation only, so a part
    // sent through the wrong one of the two shows up.
    matrix.SetScale(Vector3f(2.0f, 2.0f, 2.0f));
    matrix.Get(0, 3) = 10.0f;
    // A quarter turn about z: x goes to y.
    rotation = Matrix3x3f(0, -1, 0, 1, 0, 0, 0, 0, 1);
    pivot = Vector3f(1.0f, 0.0f, 0.0f);
    const std::vector<float> out = Write(mesh,
        {kParticleStreamPosition, kParticleStreamNormal, kParticleStreamColor, kParticleStreamUV, kParticleStreamTangent}, 1,
        false, 0, nullptr, 0xFF00FF80u);
    // 12 position + 12 normal + 4 colour + 8 set + 16 tangent, so the parts start at bytes 0, 12,
    // 24, 28 and 36.
    ASSERT_EQ(stride, 52u);
    // Mesh vertex 2 is (2, 4, 6). The pivot makes its x 3 before the scale of 2 and the shift of
    // 10 apply, giving 16, 8, 12.
    EXPECT_EQ(Floats(out, stride, 2, 0, 3), (std::vector<float>{10.0f + 2.0f * 3.0f, 8.0f, 12.0f}));
    // The normal lies on the turning axis and stays as it was; the tangent below is the part that
    // shows the turn.
    EXPECT_EQ(Floats(out, stride, 2, 12, 3), (std::vector<float>{0.0f, 0.0f, 1.0f}));
    uint8_t color[4];
    std::memcpy(color, reinterpret_cast<const uint8_t*>(out.data()) + 2 * stride + 24, 4);
    // (0, 127, 255, 255) tinting (128, 255, 0, 255): ((a + 1) × b) >> 8.
    EXPECT_EQ((std::vector<int>{color[0], color[1], color[2], color[3]}), (std::vector<int>{0, 127, 0, 255}));
    EXPECT_EQ(Floats(out, stride, 2, 28, 2), (std::vector<float>{0.5f, 0.5f}));
    // The tangent (1, 0, 0) turns to (0, 1, 0), and its w of -1 passes through unchanged.
    EXPECT_EQ(Floats(out, stride, 2, 36, 4), (std::vector<float>{0.0f, 1.0f, 0.0f, -1.0f}));
}

TEST_F(ParticleMeshVertexWriterTest, AbsentChannelsReadTheirDefaults)
{
    WriterMesh mesh(kPos);
    const std::vector<float> out = Write(mesh,
        {kParticleStreamPosition, kParticleStreamNormal, kParticleStreamColor, kParticleStreamTangent}, 0, false, 0, nullptr,
        0x00FF80FFu);
    ASSERT_EQ(stride, 44u);
    for (uint32_t j = 0; j < 3; ++j)
    {
        // A missing normal or tangent reads as zeros, w included, yet still takes up its place in
        // the vertex.
        EXPECT_EQ(Floats(out, stride, j, 12, 3), (std::vector<float>{0, 0, 0})) << j;
        EXPECT_EQ(Floats(out, stride, j, 28, 4), (std::vector<float>{0, 0, 0, 0})) << j;
        uint32_t color;
        std::memcpy(&color, reinterpret_cast<const uint8_t*>(out.data()) + j * stride + 24, 4);
        // A missing mesh colour counts as white, and (255 + 1) × b >> 8 is exactly b.
        EXPECT_EQ(color, 0x00FF80FFu) << "white mesh colour keeps the particle's";
    }
}

TEST_F(ParticleMeshVertexWriterTest, ColourBytesMultiplyByTheRoundedProduct)
{
    WriterMesh mesh(kPos | kColor);
    // The lowest byte is the first colour component, so this tint reads (255, 128, 255, 0).
    const uint32_t particle = uint32_t(255) | (128u << 8) | (255u << 16) | (0u << 24);
    const std::vector<float> out = Write(mesh, {kParticleStreamPosition, kParticleStreamColor}, 0, false, 0, nullptr, particle);
    uint8_t color[4];
    std::memcpy(color, reinterpret_cast<const uint8_t*>(out.data()) + 12, 4);
    // The 1 is added to the mesh byte: (127 + 1) × 128 >> 8 = 64, while adding it to the
    // particle's byte would give 129 × 127 >> 8 = 63.
    EXPECT_EQ((std::vector<int>{color[0], color[1], color[2], color[3]}), (std::vector<int>{0, 64, 255, 0}));
}

TEST_F(ParticleMeshVertexWriterTest, MissingTextureSetsWalkWithTheNearestLowerSet)
{
    struct Case
    {
        uint32_t mask;
        uint32_t sets;
        // Per set, the (u, v) of vertex 1; set 1 is followed by its two frame floats.
        std::vector<float> uv;
    };
    // Vertex 1 has set s at (s + 0.25, s + 0.5). With sets 0 and 2 present, set 1 repeats set 0
    // and set 3 repeats set 2. With only set 1 present, set 0 has no lower set to take and reads
    // zeros. Set 1's two frame floats are zero because no sheet is given.
    const Case cases[] = {
        {kPos | UV(0) | UV(2), 4, {0.25f, 0.5f, 0.25f, 0.5f, 0.0f, 0.0f, 2.25f, 2.5f, 2.25f, 2.5f}},
        {kPos | UV(1), 2, {0.0f, 0.0f, 1.25f, 1.5f, 0.0f, 0.0f}},
        {kPos, 1, {0.0f, 0.0f}},
    };
    for (const Case& c : cases)
    {
        WriterMesh mesh(c.mask);
        const std::vector<float> out = Write(mesh, {kParticleStreamPosition}, c.sets, false);
        EXPECT_EQ(Floats(out, stride, 1, 12, int(c.uv.size())), c.uv) << "mask " << c.mask;
    }
}

TEST_F(ParticleMeshVertexWriterTest, SheetSetsShowTheFrameAndTheNextOne)
{
    WriterMesh mesh(kPos | UV(0) | UV(1));
    // One sheet position per particle, from 0 to 1 across the whole animation.
    const float frames[2] = {0.3f, 0.3f};
    ParticleBillboardSheet grid;
    grid.tilesX = 4;
    grid.tilesY = 2;
    grid.frameCount = 8.0f;
    grid.frames = frames;
    // Each bit switches one texture set: 3 maps sets 0 and 1 onto the sheet.
    grid.uvChannelMask = 3;
    // Vertex 0 has set 0 at (0, 0.5), set 1 at (1, 1.5): f = 2.4, frame 2 and then frame 3 of row 0.
    std::vector<float> out = Write(mesh, {kParticleStreamPosition}, 2, false, 0, &grid);
    // Frame 2 is column 2 of row 0, so u starts at 2 / 4 and v at 0.5, since rows count from the
    // top while v grows upwards. A tile is 0.25 wide and 0.5 high. The last two floats are the
    // blend towards the next frame, 0.4, and the frame position itself, 2.4.
    const std::vector<float> uv = Floats(out, stride, 0, 12, 6);
    EXPECT_FLOAT_EQ(uv[0], 0.5f);
    EXPECT_FLOAT_EQ(uv[1], 0.5f + 0.5f * 0.5f);
    EXPECT_FLOAT_EQ(uv[2], 0.75f + 0.25f);
    EXPECT_FLOAT_EQ(uv[3], 0.5f + 1.5f * 0.5f);
    EXPECT_NEAR(uv[4], 0.4f, 1e-6f);
    EXPECT_FLOAT_EQ(uv[5], 2.4f);

    // Set 1's bit clear: copied as it is, with zero extras.
    grid.uvChannelMask = 1;
    out = Write(mesh, {kParticleStreamPosition}, 2, false, 0, &grid);
    // Set 1 follows the position and set 0, at byte 12 + 8 = 20.
    EXPECT_EQ(Floats(out, stride, 0, 20, 4), (std::vector<float>{1.0f, 1.5f, 0.0f, 0.0f}));

    // Three sprites at f = 2.5: both sets take sprite 2 (the last).
    const float sprites[3 * kParticleSpriteFloats] = {0, 0, 0.5f, 0.5f, 0, 0, 1, 1, 0.5f, 0, 1, 0.5f, 0, 0, 1, 1, 0.25f, 0.5f,
        0.75f, 1.0f, 0, 0, 1, 1};
    // The product with the frame count is 2.5, so the next frame would be sprite 3. That is past
    // the list, and the last sprite is used again.
    const float late[2] = {2.5f / 3.0f, 0.0f};
    ParticleBillboardSheet sprite;
    sprite.frames = late;
    sprite.frameCount = 3.0f;
    sprite.sprites = sprites;
    sprite.spriteCount = 3;
    sprite.uvChannelMask = 3;
    out = Write(mesh, {kParticleStreamPosition}, 2, false, 0, &sprite);
    // Sprite 2 spans u from 0.25 to 0.75 and v from 0.5 to 1, so both sets are scaled by 0.5 and
    // shifted by (0.25, 0.5).
    const std::vector<float> s = Floats(out, stride, 0, 12, 4);
    EXPECT_FLOAT_EQ(s[0], 0.25f);
    EXPECT_FLOAT_EQ(s[1], 0.5f + 0.5f * 0.5f);
    EXPECT_FLOAT_EQ(s[2], 0.25f + 0.5f * 1.0f);
    EXPECT_FLOAT_EQ(s[3], 0.5f + 0.5f * 1.5f);
}

// The last grid frame's next frame lies in the row below the sheet; a sheet of no tiles maps
// nothing.
TEST_F(ParticleMeshVertexWriterTest, GridFramesDoNotWrapAndAnEmptyGridMapsNothing)
{
    WriterMesh mesh(kPos | UV(0) | UV(1));
    // The position gives f = 7.5, so set 0 shows frame 7, the last, and set 1 asks for frame 8.
    const float frames[2] = {7.5f / 8.0f, 0.0f};
    ParticleBillboardSheet grid;
    grid.tilesX = 4;
    grid.tilesY = 2;
    grid.frameCount = 8.0f;
    grid.frames = frames;
    grid.uvChannelMask = 3;
    std::vector<float> out = Write(mesh, {kParticleStreamPosition}, 2, false, 0, &grid);
    // Set 1 of vertex 0 is (1, 1.5): frame 8 is column 0 of row 2.
    EXPECT_FLOAT_EQ(Floats(out, stride, 0, 20, 1)[0], 0.25f);
    // A row's lower edge drops by 0.5 each time: 0.5 for row 0, 0 for row 1 and -0.5 for row 2.
    // Unlike sprites, the next grid frame is not held at the last one.
    EXPECT_FLOAT_EQ(Floats(out, stride, 0, 24, 1)[0], -0.5f + 1.5f * 0.5f);

    grid.tilesX = 0;
    out = Write(mesh, {kParticleStreamPosition}, 2, false, 0, &grid);
    // Without tiles there is no tile size to divide by, so the set keeps the mesh's own
    // coordinates.
    EXPECT_EQ(Floats(out, stride, 0, 12, 2), (std::vector<float>{0.0f, 0.5f}));
}

// A position of exactly 1 names the frame past the last and one that is no number none at all: the
// particle's own frame stays on the sheet's frames (the last and the first), for grids and sprites.
TEST_F(ParticleMeshVertexWriterTest, APositionOfOneOrNoNumberKeepsTheFrameOnTheSheet)
{
    WriterMesh mesh(kPos | UV(0));
    ParticleBillboardSheet grid;
    grid.tilesX = 4;
    grid.tilesY = 2;
    grid.frameCount = 8.0f;
    grid.uvChannelMask = 1;
    const float sprites[2 * kParticleSpriteFloats] = {0, 0, 0.5f, 0.5f, 0, 0, 1, 1, 0.5f, 0.5f, 1, 1, 0, 0, 1, 1};
    ParticleBillboardSheet sprite;
    sprite.frameCount = 2.0f;
    sprite.sprites = sprites;
    sprite.spriteCount = 2;
    sprite.uvChannelMask = 1;
    struct Case
    {
        float position;
        // Vertex 0's set 0 (its UV is (0, 0.5)).
        float gridU, gridV, spriteU, spriteV;
    };
    // Position 1 gives frame 7 of the grid, column 3 of row 1: u = 0.75 and v = 0 + 0.5 × 0.5 =
    // 0.25. In the sprite list it gives sprite 1, at (0.5, 0.5 + 0.5 × 0.5). NaN and negative
    // positions both end on frame 0, with v = 0.5 + 0.5 × 0.5 = 0.75 on the grid.
    const Case cases[] = {{1.0f, 0.75f, 0.25f, 0.5f, 0.75f}, {std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.75f, 0.0f, 0.25f},
        {-0.3f, 0.0f, 0.75f, 0.0f, 0.25f}};
    for (const Case& c : cases)
    {
        const float frames[2] = {c.position, c.position};
        grid.frames = frames;
        sprite.frames = frames;
        // Only vertex 0 can be read in this form. Write sets stride while the arguments are
        // evaluated in no fixed order, and for vertex 0 the stride is multiplied by zero.
        EXPECT_EQ(Floats(Write(mesh, {kParticleStreamPosition}, 2, false, 0, &grid), stride, 0, 12, 2),
            (std::vector<float>{c.gridU, c.gridV})) << c.position;
        EXPECT_EQ(Floats(Write(mesh, {kParticleStreamPosition}, 2, false, 0, &sprite), stride, 0, 12, 2),
            (std::vector<float>{c.spriteU, c.spriteV})) << c.position;
    }
}

// The custom layout: the sets go into the particle's row, the corner index and the per-particle
// slots are filled, and the row follows the fixed part of each vertex; the tangent ends it.
TEST_F(ParticleMeshVertexWriterTest, CustomStreamsCarryTheParticlesRow)
{
    WriterMesh mesh(kPos | UV(0) | kTangent);
    // The two velocities add up to (3, 4, 0), which makes the speed a round 5.
    particles->velocity.x[1] = 3.0f;
    particles->moduleVelocity.y[1] = 4.0f;
    // The particle's stored position is zero, so the 5 expected in the centre can only come from
    // the matrix.
    matrix.Get(0, 3) = 5.0f;
    const std::vector<float> out = Write(mesh,
        {kParticleStreamPosition, kParticleStreamUV, kParticleStreamCornerIndex, kParticleStreamVelocity, kParticleStreamSpeed,
            kParticleStreamCenter, kParticleStreamTangent},
        1, true, 1);
    // Set, corner index, velocity, speed and centre, in list order; position and tangent are not
    // part of the row.
    ASSERT_EQ(rowBytes, 8u + 4u + 12u + 4u + 12u);
    ASSERT_EQ(stride, 12u + rowBytes + 16u);
    for (uint32_t j = 0; j < 3; ++j)
    {
        const std::vector<float> row = Floats(out, stride, j, 12, int(rowBytes / 4));
        // Set and corner index change with each vertex while the rest repeats, so the writer has
        // to refresh the row before it copies it.
        EXPECT_EQ(row, (std::vector<float>{0.25f * float(j), 0.5f, float(j), 3.0f, 4.0f, 0.0f, 5.0f, 5.0f, 0.0f, 0.0f}))
            << "vertex " << j;
        EXPECT_EQ(Floats(out, stride, j, 12 + rowBytes, 4), (std::vector<float>{1, 0, 0, -1}));
    }
    // The row written is particle 1's: particle 0's row is untouched by the per-vertex slots.
    float first;
    std::memcpy(&first, rows.data(), 4);
    // The last vertex's u is 0.5. Finding it here would mean that the set went into the first row
    // instead of the second.
    EXPECT_NE(first, 0.5f);
}

TEST_F(ParticleMeshVertexWriterTest, AnEmptyMeshWritesNothingButFillsTheParticleSlots)
{
    WriterMesh mesh(kPos, 0);
    // The centre is to come from the matrix's translation, which differs from the particle's
    // stored position at the origin.
    matrix.Get(1, 3) = 2.0f;
    Write(mesh, {kParticleStreamPosition, kParticleStreamCenter}, 0, true, 0);
    // The 12 bytes of position and the 12 of the centre; the stride does not depend on the vertex
    // count.
    EXPECT_EQ(stride, 24u);
    float centre[3];
    std::memcpy(centre, rows.data(), sizeof(centre));
    EXPECT_EQ((std::vector<float>{centre[0], centre[1], centre[2]}), (std::vector<float>{0.0f, 2.0f, 0.0f}));
}

// Every writer over every part that can end a vertex: each vertex holds exactly its parts in order
// (a part stored four lanes wide is overwritten by the next), and the last part of the last vertex
// stops at the reservation's end (Write checks the guard float after it).
TEST_F(ParticleMeshVertexWriterTest, EveryWriterLaysOutEachVertexExactlyUpToItsLastPart)
{
    WriterMesh mesh(kPos | kNormal | kColor | kTangent | UV(0) | UV(1), 4);
    matrix.SetTranslate(Vector3f(1.0f, 2.0f, 3.0f));
    // The bits of parts switch normal, colour and tangent. With 0, 1 or 2 sets this makes 24
    // layouts, among them ones ending in each kind of part.
    for (int parts = 0; parts < 8; ++parts)
    {
        for (uint32_t sets = 0; sets <= 2; ++sets)
        {
            const bool normal = (parts & 1) != 0, colored = (parts & 2) != 0, tangent = (parts & 4) != 0;
            std::vector<uint8_t> list{kParticleStreamPosition};
            if (normal)
                list.push_back(kParticleStreamNormal);
            if (colored)
                list.push_back(kParticleStreamColor);
            if (tangent)
                list.push_back(kParticleStreamTangent);
            const std::vector<float> out = Write(mesh, list, sets, false);
            for (uint32_t j = 0; j < 4; ++j)
            {
                const float f = float(j);
                // The expected vertex is put together in the writer's order; the translation is
                // added to mesh position (j, 2j, 3j).
                std::vector<float> expected{f + 1.0f, 2.0f * f + 2.0f, 3.0f * f + 3.0f};
                if (normal)
                    expected.insert(expected.end(), {0.0f, 0.0f, 1.0f});
                if (colored)
                {
                    // The tint defaults to white, so the mesh colour arrives unchanged.
                    const uint8_t bytes[4] = {0, 127, 255, 255};
                    float packed;
                    std::memcpy(&packed, bytes, 4);
                    expected.push_back(packed);
                }
                for (uint32_t s = 0; s < sets; ++s)
                {
                    expected.insert(expected.end(), {float(s) + 0.25f * f, float(s) + 0.5f});
                    // Set 1 carries its two frame floats even without a sheet, and they are zero
                    // then.
                    if (s == 1)
                        expected.insert(expected.end(), {0.0f, 0.0f});
                }
                if (tangent)
                    expected.insert(expected.end(), {1.0f, 0.0f, 0.0f, -1.0f});
                // This checks the stride against the parts, and it has to stop the test because
                // the comparison below reads stride bytes from both lists.
                ASSERT_EQ(expected.size() * 4, stride) << parts << " " << sets;
                const std::vector<float> got = Floats(out, stride, j, 0, int(expected.size()));
                EXPECT_EQ(std::memcmp(got.data(), expected.data(), stride), 0)
                    << "parts " << parts << ", sets " << sets << ", vertex " << j;
            }
        }
    }
}

// The flare geometry job's vertices: element placement on the flare line, sizes from depth, zoom
// and fog, colours with and without the owner's colour, the texture layouts' cells, the rotated
// corners and what a point behind the camera writes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "Runtime/GfxDevice/Geometry/GeometryJobs.h"
#include "Runtime/Math/ColorUtilities.h"
#include "Runtime/Rendering/Lighting/FlareGeometry.h"

namespace
{
/// A record and its elements in one aligned block, as the job data holds them.
class FlareGeometryRecordBlock
{
public:
    // The size in bytes is cut down to whole 16-byte chunks, so two more are added: 100 bytes give
    // 6 + 2 chunks, 128 bytes, which always covers the remainder.
    explicit FlareGeometryRecordBlock(std::vector<FlareElement> elements)
        : m_Storage((sizeof(FlareDrawRecord) + sizeof(FlareElement) * elements.size()) / 16 + 2)
    {
        m_Record = new (m_Storage.data()) FlareDrawRecord();
        // With both matrices the identity, world space is camera space: a position set by a test
        // is a camera-space point, and a negative z lies in front of the camera.
        m_Record->worldToCamera = Matrix4x4f::identity;
        m_Record->cameraToWorld = Matrix4x4f::identity;
        m_Record->brightness = 1.0f;
        m_Record->color = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
        m_Record->elementCount = int32_t(elements.size());
        // The elements must follow the record without a gap, since WriteFlareVertices gets nothing
        // but the record and finds them there.
        std::memcpy(static_cast<void*>(reinterpret_cast<uint8_t*>(m_Record + 1)), elements.data(),
            sizeof(FlareElement) * elements.size());
    }
    FlareDrawRecord& Record() { return *m_Record; }
    // Reads the record as it stands at the call, so a test may change fields and write again. Each
    // element has four vertices, whether or not its flare can be seen.
    std::vector<FlareVertex> Write()
    {
        std::vector<FlareVertex> vertices(size_t(m_Record->elementCount) * 4);
        WriteFlareVertices(*m_Record, vertices.data());
        return vertices;
    }

private:
    struct alignas(16) Chunk16
    {
        uint8_t bytes[16];
    };
    std::vector<Chunk16> m_Storage;
    FlareDrawRecord* m_Record = nullptr;
};

FlareElement FlarePlainElement(float position, float size = 1.0f)
{
    FlareElement element;
    element.m_Position = position;
    element.m_Size = size;
    element.m_Color = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    element.m_Zoom = false;
    return element;
}

/// The centre of quad `quad` (the mean of its four corners).
Vector3f FlareQuadCentre(const std::vector<FlareVertex>& vertices, size_t quad)
{
    Vector3f sum(0.0f, 0.0f, 0.0f);
    for (size_t i = 0; i < 4; ++i)
    {
        const FlareVertex& v = vertices[quad * 4 + i];
        sum += Vector3f(v.position[0], v.position[1], v.position[2]);
    }
    return sum * 0.25f;
}

float FlareQuadHalfWidth(const std::vector<FlareVertex>& vertices, size_t quad)
{
    return std::fabs(vertices[quad * 4 + 1].position[0] - vertices[quad * 4 + 0].position[0]) * 0.5f;
}

int s_FlareGeometryColorSpace = 0;
int FlareGeometryColorSpace()
{
    return s_FlareGeometryColorSpace;
}
} // namespace

TEST(FlareGeometry, ElementsLieOnTheLineFromTheLightsImageThroughTheViewAxis)
{
    FlareGeometryRecordBlock block({FlarePlainElement(0.0f), FlarePlainElement(1.0f), FlarePlainElement(2.0f),
        FlarePlainElement(0.5f)});
    block.Record().position = Vector3f(2.0f, -1.0f, -10.0f);
    const std::vector<FlareVertex> vertices = block.Write();
    const Vector3f expected[] = {{2.0f, -1.0f, -10.0f}, {0.0f, 0.0f, -10.0f}, {-2.0f, 1.0f, -10.0f}, {1.0f, -0.5f, -10.0f}};
    for (size_t quad = 0; quad < 4; ++quad)
    {
        SCOPED_TRACE(quad);
        const Vector3f centre = FlareQuadCentre(vertices, quad);
        EXPECT_NEAR(centre.x, expected[quad].x, 1e-5f);
        EXPECT_NEAR(centre.y, expected[quad].y, 1e-5f);
        for (size_t corner = 0; corner < 4; ++corner)
            EXPECT_EQ(vertices[quad * 4 + corner].position[2], -10.0f) << "all corners at the flare's depth";
    }
}

TEST(FlareGeometry, HalfSizeFollowsDepthZoomAndFog)
{
    struct Row
    {
        const char* what;
        bool zoom;
        float brightness;
        bool fog;
        float halfSize;
    };
    // Depth 10, size 1: half size 10 x 1 x 0.01 = 0.1, times the brightness when zooming.
    const Row rows[] = {
        {"no zoom ignores brightness", false, 0.5f, false, 0.1f},
        {"zoom at brightness 1", true, 1.0f, false, 0.1f},
        {"zoom at brightness 0.5 is half as large", true, 0.5f, false, 0.05f},
        {"fog 0.1 at depth 10 multiplies brightness by exp(-1)", true, 1.0f, true, 0.1f * std::exp(-1.0f)},
        {"fog does not size an element that does not zoom", false, 1.0f, true, 0.1f},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        FlareElement element = FlarePlainElement(0.0f);
        element.m_Zoom = row.zoom;
        FlareGeometryRecordBlock block({element});
        block.Record().position = Vector3f(0.0f, 0.0f, -10.0f);
        block.Record().brightness = row.brightness;
        block.Record().useFog = row.fog;
        // Set in every row, so useFog alone decides. At depth 10 the factor is exp(-0.1 x 10) =
        // 0.368, which takes the half size of a zooming element from 0.1 to about 0.037.
        block.Record().fogDensity = 0.1f;
        EXPECT_NEAR(FlareQuadHalfWidth(block.Write(), 0), row.halfSize, 1e-6f);
    }
}

TEST(FlareGeometry, ColoursUseTheOwnersColourAndTheEncodedBrightnessAsTheFlagsSay)
{
    struct Row
    {
        const char* what;
        bool useLightColor;
        bool fade;
        uint8_t expected[4];
    };
    // Element (1, 0.5, 1, 1), owner (0.5, 1, 1, 1), brightness 0.25: encoded 1.055 x 0.25^(1/2.4) - 0.055.
    const float g = EncodeFlareBrightness(0.25f);
    const auto byte = [](float v) { return uint8_t(std::floor(255.0f * v + 0.5f)); };
    // g comes to about 0.537. In the first row red is 1 x 0.5 x g, so byte 68, and blue is g, byte
    // 137; alpha is darkened like the colour channels. Without the light colour the owner's 0.5
    // drops out and red is 137.
    const Row rows[] = {
        {"light colour with fade", true, true, {byte(0.5f * g), byte(0.5f * g), byte(g), byte(g)}},
        {"light colour without fade ignores brightness", true, false, {byte(0.5f), byte(0.5f), 255, 255}},
        {"no light colour darkens whatever fade says", false, false, {byte(g), byte(0.5f * g), byte(g), byte(g)}},
        {"no light colour with fade", false, true, {byte(g), byte(0.5f * g), byte(g), byte(g)}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        FlareElement element = FlarePlainElement(0.0f);
        element.m_Color = ColorRGBAf(1.0f, 0.5f, 1.0f, 1.0f);
        element.m_UseLightColor = row.useLightColor;
        element.m_Fade = row.fade;
        FlareGeometryRecordBlock block({element});
        block.Record().position = Vector3f(0.0f, 0.0f, -10.0f);
        block.Record().color = ColorRGBAf(0.5f, 1.0f, 1.0f, 1.0f);
        block.Record().brightness = 0.25f;
        const std::vector<FlareVertex> vertices = block.Write();
        for (size_t corner = 0; corner < 4; ++corner)
            for (int channel = 0; channel < 4; ++channel)
                EXPECT_EQ(vertices[corner].color[channel], row.expected[channel]) << corner << " " << channel;
    }
}

// Stored colours are any floats: a channel that is not a number draws as 0, infinities clamp.
TEST(FlareGeometry, ColoursThatAreNotNumbersOrInfiniteGiveBytesInRange)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    FlareElement element = FlarePlainElement(0.0f);
    element.m_Color = ColorRGBAf(nan, inf, -inf, nan);
    element.m_UseLightColor = true;
    element.m_Fade = false;
    FlareGeometryRecordBlock block({element});
    block.Record().position = Vector3f(0.0f, 0.0f, -10.0f);
    block.Record().color = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    const std::vector<FlareVertex> vertices = block.Write();
    // Converting a NaN or an infinity to an integer type is undefined in C++, so the channel has
    // to be brought into 0..255 before the cast.
    const uint8_t expected[4] = {0, 255, 0, 0};
    for (size_t corner = 0; corner < 4; ++corner)
        for (int channel = 0; channel < 4; ++channel)
            EXPECT_EQ(vertices[corner].color[channel], expected[channel]) << corner << " " << channel;
}

TEST(FlareGeometry, LinearColourSpaceStoresTheLinearFormOfTheEncodedBytes)
{
    FlareElement element = FlarePlainElement(0.0f);
    element.m_Color = ColorRGBAf(0.5f, 1.0f, 0.02f, 0.5f);
    element.m_UseLightColor = true;
    element.m_Fade = false;
    FlareGeometryRecordBlock block({element});
    block.Record().position = Vector3f(0.0f, 0.0f, -10.0f);
    s_FlareGeometryColorSpace = 1;
    SetActiveColorSpaceHook(&FlareGeometryColorSpace);
    const std::vector<FlareVertex> vertices = block.Write();
    // The hook is global, so it is taken out as soon as the vertices are written; the checks below
    // need only the stored bytes.
    SetActiveColorSpaceHook(nullptr);
    // 0.5 -> byte 128 -> ((128/255 + 0.055) / 1.055)^2.4 = 0.2158 -> 55; 0.02 -> 5 -> 5/255/12.92 -> 0.
    EXPECT_EQ(vertices[0].color[0], 55);
    EXPECT_EQ(vertices[0].color[1], 255) << "1 stays 1";
    EXPECT_EQ(vertices[0].color[2], 0);
    EXPECT_EQ(vertices[0].color[3], 128) << "alpha keeps its first byte";
}

// The curve has three pieces: a straight line near 0, the 1.055 power curve up to 1, and a plain
// power above it. 0.003 gives 0.03876, 0.5 about 0.735 and 4 about 1.88, so brightness over 1 is
// not cut off here.
TEST(FlareGeometry, EncodedBrightnessFollowsTheCurveAndItsEnds)
{
    EXPECT_EQ(EncodeFlareBrightness(0.0f), 0.0f);
    EXPECT_EQ(EncodeFlareBrightness(-1.0f), 0.0f);
    EXPECT_FLOAT_EQ(EncodeFlareBrightness(0.003f), 12.92f * 0.003f);
    EXPECT_FLOAT_EQ(EncodeFlareBrightness(0.5f), 1.055f * std::pow(0.5f, 0.41666669f) - 0.055f);
    EXPECT_EQ(EncodeFlareBrightness(1.0f), 1.0f);
    EXPECT_FLOAT_EQ(EncodeFlareBrightness(4.0f), std::pow(4.0f, 1.0f / 2.2f));
}

TEST(FlareGeometry, LayoutCellsCoverTheirImagesInsetByHalfATexel)
{
    struct Row
    {
        const char* what;
        int32_t layout;
        int32_t index;
        // In the order u0, u1, t0, t1, with t running downwards from the top edge.
        FlareImageCell cell;
    };
    const float h = 0.01f;
    // Layouts 2, 3 and 4 are square grids of layout - 1 images a side, counted row by row: index 4
    // of layout 4 is column 4 % 3 = 1 and row 4 / 3 = 1. Layout 0 has one wide image above two
    // columns of small ones, each a quarter high: index 5 is column 0 of small row 2, so its top
    // is 0.5 + 2 x 0.25 = 1, past the texture's end.
    const Row rows[] = {
        {"layout 3 index 3 is the bottom-right quarter", 3, 3, {0.5f + h, 1.0f - h, 0.5f + h, 1.0f - h}},
        {"layout 2 index 0 is the whole texture", 2, 0, {h, 1.0f - h, h, 1.0f - h}},
        {"layout 0 index 0 is the top half", 0, 0, {h, 1.0f - h, h, 0.5f - h}},
        {"layout 0 index 2 is the right image of the first small row", 0, 2, {0.5f + h, 1.0f - h, 0.5f + h, 0.75f - h}},
        {"layout 0 index 5 lies below the texture", 0, 5, {h, 0.5f - h, 1.0f + h, 1.25f - h}},
        {"layout 1 index 0 keeps its left and top edges", 1, 0, {0.0f, 1.0f - h, 0.0f, 0.5f - h}},
        {"layout 1 index 2", 1, 2, {0.0f, 0.5f - h, 0.75f, 1.0f - h}},
        {"layout 1 index 10 is the last small image", 1, 10, {0.75f + h, 1.0f - h, 0.875f + h, 1.0f - h}},
        {"layout 4 index 4 is the centre of a 3 x 3 grid", 4, 4, {1.0f / 3 + h, 2.0f / 3 - h, 1.0f / 3 + h, 2.0f / 3 - h}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        const FlareImageCell cell = GetFlareImageCell(row.layout, row.index, h, h);
        EXPECT_NEAR(cell.u0, row.cell.u0, 1e-6f);
        EXPECT_NEAR(cell.u1, row.cell.u1, 1e-6f);
        EXPECT_NEAR(cell.t0, row.cell.t0, 1e-6f);
        EXPECT_NEAR(cell.t1, row.cell.t1, 1e-6f);
    }
    // Stored values at the ends of the range give finite cells, no overflow.
    for (int32_t layout : {INT32_MIN, -1, INT32_MAX})
        for (int32_t index : {INT32_MIN, -1, INT32_MAX})
        {
            // Signed overflow is undefined in C++, and a step as small as INT32_MIN - 1 is one, so
            // plain 32-bit arithmetic on these stored values will not do.
            const FlareImageCell cell = GetFlareImageCell(layout, index, h, h);
            EXPECT_TRUE(std::isfinite(cell.u0) && std::isfinite(cell.t1)) << layout << " " << index;
        }
}

TEST(FlareGeometry, VerticesTakeTheirCornersAndTextureCoordinatesInOrder)
{
    FlareElement element = FlarePlainElement(0.0f);
    FlareGeometryRecordBlock block({element});
    block.Record().position = Vector3f(1.0f, 2.0f, -10.0f);
    block.Record().textureLayout = 2;
    const std::vector<FlareVertex> v = block.Write();
    // h = -0.1 (negative in front), a = b = h; v = 1 - t.
    const float expected[4][4] = {
        {1.1f, 2.1f, 1.0f, 1.0f}, {0.9f, 2.1f, 0.0f, 1.0f}, {0.9f, 1.9f, 0.0f, 0.0f}, {1.1f, 1.9f, 1.0f, 0.0f}};
    // Corners run right-top, left-top, left-bottom, right-bottom: subtracting the negative offset
    // puts corner 0 at (1 + 0.1, 2 + 0.1). The top edge has t = 0 and therefore v = 1.
    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_NEAR(v[size_t(i)].position[0], expected[i][0], 1e-5f);
        EXPECT_NEAR(v[size_t(i)].position[1], expected[i][1], 1e-5f);
        EXPECT_NEAR(v[size_t(i)].uv[0], expected[i][2], 1e-6f);
        EXPECT_NEAR(v[size_t(i)].uv[1], expected[i][3], 1e-6f);
    }
}

TEST(FlareGeometry, RotatedElementsFollowTheFlareLineAndAPointOnTheAxisTurnsAsIfToTheRight)
{
    struct Row
    {
        const char* what;
        Vector3f position;
        // The unit direction of the flare line on the screen. On the axis the line has no length
        // to divide by, so (1, 0) stands in for it.
        float dx, dy;
    };
    const Row rows[] = {
        {"on the view axis", {0.0f, 0.0f, -10.0f}, 1.0f, 0.0f},
        {"up the screen", {0.0f, 3.0f, -10.0f}, 0.0f, 1.0f},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        FlareElement element = FlarePlainElement(0.0f);
        element.m_Rotate = true;
        FlareGeometryRecordBlock block({element});
        block.Record().position = row.position;
        const std::vector<FlareVertex> v = block.Write();
        // Negative in front of the camera, so corner 0 lies ahead on the line: (0.14, 0) in the
        // first row, (0, 3.14) in the second. The quad stands on a corner, and 0.14 nearly matches
        // the 0.1414 from centre to corner of an unrotated quad, so turning hardly changes the
        // size.
        const float h = -0.1f;
        // Vertex 0 sits at (X - b, Y - a) with a = 1.4 h dy, b = 1.4 h dx.
        EXPECT_NEAR(v[0].position[0], row.position.x - 1.4f * h * row.dx, 1e-5f);
        EXPECT_NEAR(v[0].position[1], row.position.y - 1.4f * h * row.dy, 1e-5f);
    }
}

// Depth 0 counts as behind. The quads still take up their vertices, four for each element; all
// corners share one x and y and are fully transparent, so nothing is drawn.
TEST(FlareGeometry, APointAtOrBehindTheCameraWritesEmptyQuads)
{
    for (float z : {0.0f, 5.0f})
    {
        SCOPED_TRACE(z);
        FlareGeometryRecordBlock block({FlarePlainElement(0.0f), FlarePlainElement(2.0f)});
        block.Record().position = Vector3f(1.0f, 1.0f, z);
        const std::vector<FlareVertex> vertices = block.Write();
        for (const FlareVertex& vertex : vertices)
        {
            EXPECT_EQ(vertex.position[0], 0.0f);
            EXPECT_EQ(vertex.position[1], 0.0f);
            EXPECT_EQ(vertex.color[3], 0);
        }
    }
    // A directional flare's point is against its direction: a light shining along -Z sits behind.
    FlareGeometryRecordBlock block({FlarePlainElement(0.0f)});
    // Here position is a direction and the flare's point is -direction x distance: (0, 0, -1) with
    // 0.6 gives z = 0.6, behind the camera, and (0, 0, 1) gives z = -0.6, in front.
    block.Record().directional = true;
    block.Record().directionalDistance = 0.6f;
    block.Record().position = Vector3f(0.0f, 0.0f, -1.0f);
    EXPECT_EQ(block.Write()[0].color[3], 0);
    block.Record().position = Vector3f(0.0f, 0.0f, 1.0f);
    const std::vector<FlareVertex> front = block.Write();
    EXPECT_NEAR(FlareQuadCentre(front, 0).z, -0.6f, 1e-6f);
    EXPECT_EQ(front[0].color[3], 255);
}

TEST(FlareGeometry, TheJobFindsItsRecordThroughTheRootAndSkipsAnInstructionWithoutMemory)
{
    // Root, two instructions, data area: offsets then the records.
    struct alignas(16) FlareGeometryTestBlock
    {
        FlareGeometryJobRoot root;
        TransientGeometryJobData jobs[2];
        uint8_t data[1024];
    };
    // The job gets only the instruction array and an index and reaches the root from there, so no
    // padding may come between the root and the array.
    static_assert(offsetof(FlareGeometryTestBlock, jobs) == sizeof(FlareGeometryJobRoot));
    FlareGeometryTestBlock block{};
    block.root.data = block.data;
    block.root.flareCount = 2;
    // Offsets count from the start of the data area. The offset table itself takes 8 bytes, so the
    // first record starts at the next multiple of 16; 16 + 256 = 272 is a multiple of 16 as well
    // and leaves 256 bytes for the first record and its element.
    const int32_t offsets[2] = {16, 16 + 256};
    std::memcpy(block.data, offsets, sizeof(offsets));
    for (int i = 0; i < 2; ++i)
    {
        FlareDrawRecord* record = new (block.data + offsets[i]) FlareDrawRecord();
        record->worldToCamera = Matrix4x4f::identity;
        record->cameraToWorld = Matrix4x4f::identity;
        record->brightness = 1.0f;
        record->position = Vector3f(float(i + 1), 0.0f, -10.0f);
        record->elementCount = 1;
        const FlareElement element = FlarePlainElement(0.0f);
        std::memcpy(static_cast<void*>(reinterpret_cast<uint8_t*>(record + 1)), &element, sizeof(element));
    }
    FlareVertex written[4] = {};
    block.jobs[0].m_VertexOutput = nullptr;
    block.jobs[1].m_VertexOutput = written;
    GenerateFlareGeometryJob(block.jobs, 0);
    GenerateFlareGeometryJob(block.jobs, 1);
    EXPECT_NEAR((written[0].position[0] + written[2].position[0]) * 0.5f, 2.0f, 1e-5f) << "the second record's flare";
}

namespace
{
/// A camera-to-world rotation with these world axes for the camera's x, y and z.
Matrix4x4f FlareStereoCameraToWorld(const Vector3f& x, const Vector3f& y, const Vector3f& z)
{
    Matrix4x4f m = Matrix4x4f::identity;
    for (int r = 0; r < 3; ++r)
    {
        // The axes go in as columns and the translation stays zero, so the camera sits at the
        // world's origin.
        m.Get(r, 0) = x[r];
        m.Get(r, 1) = y[r];
        m.Get(r, 2) = z[r];
    }
    return m;
}
} // namespace

TEST(FlareGeometry, StereoQuadsAreInWorldSpaceFacingTheCameraAlongTheUpAxisTheElementAsksFor)
{
    struct Row
    {
        const char* what;
        Vector3f cameraX, cameraY, cameraZ;
        /// The flare's world position; its camera-space depth is -10 in every row.
        Vector3f position;
        bool rotate;
        /// The quad's axes across and up, and the corner offsets a and b.
        Vector3f r0, r1;
        // Both are -0.1 without rotation. The two rotated rows lie on the view axis, where the
        // flare line counts as pointing right, so a = 0 and b = 1.4 x -0.1 = -0.14.
        float a, b;
    };
    // The across axis must be at right angles to the line from the flare at (2, 0, -10) to the
    // camera: the cross product of (0, 1, 0) and (-2, 0, 10) is (10, 0, 2), divided here by its
    // length, the root of 104.
    const float across = 10.0f / std::sqrt(104.0f);
    const float lean = 2.0f / std::sqrt(104.0f);
    // In the last row the view line is parallel to the world's up, so their cross product would be
    // zero and give no axis. The x axis takes over, and (1, 0, 0) crossed with (0, -1, 0) gives
    // (0, 0, -1).
    const Row rows[] = {
        {"off the axis, the camera's up", {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {2, 0, -10}, false, {across, 0, lean}, {0, 1, 0},
            -0.1f, -0.1f},
        {"a rolled camera without rotation keeps its own up", {0, 1, 0}, {-1, 0, 0}, {0, 0, 1}, {0, 0, -10}, false,
            {0, 1, 0}, {-1, 0, 0}, -0.1f, -0.1f},
        {"a rolled camera with rotation takes the world's up", {0, 1, 0}, {-1, 0, 0}, {0, 0, 1}, {0, 0, -10}, true,
            {1, 0, 0}, {0, 1, 0}, 0.0f, -0.14f},
        {"straight up the world's up is refused and the x axis asked", {1, 0, 0}, {0, 0, 1}, {0, -1, 0}, {0, 10, 0}, true,
            {0, 0, -1}, {1, 0, 0}, 0.0f, -0.14f},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        FlareElement element = FlarePlainElement(0.0f);
        element.m_Rotate = row.rotate;
        FlareGeometryRecordBlock block({element});
        const Matrix4x4f cameraToWorld = FlareStereoCameraToWorld(row.cameraX, row.cameraY, row.cameraZ);
        block.Record().cameraToWorld = cameraToWorld;
        cameraToWorld.Invert(block.Record().worldToCamera);
        block.Record().position = row.position;
        block.Record().textureLayout = 2;
        block.Record().stereo = true;
        ASSERT_NEAR(block.Record().worldToCamera.MultiplyPoint3(row.position).z, -10.0f, 1e-5f);
        const std::vector<FlareVertex> v = block.Write();
        const Vector3f& w = row.position;
        // Corners 0 and 2 are opposite, as are 1 and 3. In the third row corner 0 is w + 0.14 x
        // (1, 0, 0) = (0.14, 0, -10) and corner 1 is (0, 0.14, -10).
        const Vector3f expected[4] = {w - row.r0 * row.b - row.r1 * row.a, w + row.r0 * row.a - row.r1 * row.b,
            w + row.r0 * row.b + row.r1 * row.a, w - row.r0 * row.a + row.r1 * row.b};
        // Stereo corners take the cell's left edge first, the mirror of the camera-space order.
        const float uv[4][2] = {{0.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, 0.0f}, {0.0f, 0.0f}};
        for (int i = 0; i < 4; ++i)
        {
            SCOPED_TRACE(i);
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(v[size_t(i)].position[c], expected[i][c], 1e-5f);
            EXPECT_NEAR(v[size_t(i)].uv[0], uv[i][0], 1e-6f);
            EXPECT_NEAR(v[size_t(i)].uv[1], uv[i][1], 1e-6f);
        }
    }
}

/*
 * Turns the text of a sample game table into a SampleGameTable, projects its meshes into clip
 * space and draws them in software, so that a frame can be compared with a picture worked out from
 * the table alone. ParseSampleGameTable first collects the records line by line and then resolves
 * the references between them, so a record may name a node, texture or material listed further
 * down. ProjectSampleGameTable relies on the checks made there and writes one clip vertex per
 * triangle index, grouped in a range per mesh. The edge mask and the rasterizer both walk those
 * ranges through ForEachSampleGameTriangle, which clips and converts to pixels, so their triangles
 * coincide. RasterizeSampleGame needs the finished mask as input, because it picks its check
 * pixels away from the marked edges.
 */
#include "Tests/GfxScene/GfxSceneSampleGameTable.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>
#include <unordered_map>

namespace
{
// A texture this large is no sample game's: refused before its file is read.
constexpr int32_t kSampleGameMaxTextureSide = 16384;
constexpr double kSampleGamePi = 3.14159265358979323846;

// Splits on whitespace after dropping everything from the first '#', even one inside quotes.
// Quotes do not group words, so a node name with a space arrives as several tokens and the node
// record has to join them again. A line with no '#' is kept whole, as find then returns npos.
std::vector<std::string> SampleGameTokens(const std::string& line)
{
    const std::string text = line.substr(0, line.find('#'));
    std::istringstream stream(text);
    return std::vector<std::string>(std::istream_iterator<std::string>(stream), std::istream_iterator<std::string>());
}

// Accepts a token only when strtod consumes all of it: "1.5" passes, "1.5x" and an empty token do
// not. "inf" and "nan" are spellings strtod understands, so isfinite has to turn them away; later
// range checks can therefore count on finite numbers.
bool SampleGameNumber(const std::string& token, double& value)
{
    // strtod sets errno on a range error but does not clear it on success, so an earlier failure
    // would otherwise be taken for this token's.
    errno = 0;
    char* end = nullptr;
    value = std::strtod(token.c_str(), &end);
    return errno == 0 && end != token.c_str() && *end == '\0' && std::isfinite(value);
}

// Reads a whole decimal token within [minimum, maximum] and leaves `value` untouched on failure.
// The bounds must themselves fit an int32_t, since the narrowing cast below relies on them.
bool SampleGameInteger(const std::string& token, int64_t minimum, int64_t maximum, int32_t& value)
{
    errno = 0;
    char* end = nullptr;
    const long long parsed = std::strtoll(token.c_str(), &end, 10);
    if (errno != 0 || end == token.c_str() || *end != '\0' || parsed < minimum || parsed > maximum)
        return false;
    value = int32_t(parsed);
    return true;
}

// Reads `count` numbers from tokens[first...] into out; false when one is not a number.
bool SampleGameNumbers(const std::vector<std::string>& tokens, size_t first, size_t count, double* out)
{
    // The tokens are indexed without a bounds check, so the caller has to test the token count
    // first; the parser's conditions put that test ahead of this call and let || stop there.
    // Numbers before a bad one have already been written to out.
    for (size_t i = 0; i < count; ++i)
    {
        if (!SampleGameNumber(tokens[first + i], out[i]))
            return false;
    }
    return true;
}

// A mesh line as read, held back until the whole text is in, because its node, material and
// vertices may be listed after it. The line number is kept for errors found only then.
struct SampleGameMeshRecord
{
    int32_t node = 0;
    std::string kind;
    double size = 0;
    size_t line = 0;
};

// A material line as read. It is tied to a mesh through the node they both name, and its texture
// stays a name until the textures are loaded.
struct SampleGameMaterialRecord
{
    int32_t node = 0;
    std::string texture;
    double color[4] = {};
    // Stays black when the line gives no specular colour.
    double specular[3] = {};
    size_t line = 0;
};

// A light line as read. The cookie stays a name until the textures are loaded and then becomes an
// index in the table's light.
struct SampleGameLightRecord
{
    SampleGameTableLight light;
    /// A spot light's cookie texture by name; empty for none.
    std::string cookie;
    size_t line = 0;
};

// A texture line as read: the size is known from the line, the bytes are loaded from `file`, a
// path relative to the table's folder, once all lines have been parsed.
struct SampleGameTextureRecord
{
    SampleGameTableTexture texture;
    std::string file;
    size_t line = 0;
};

// The node's own vertices and triangles, when the table lists them.
struct SampleGameOwnGeometry
{
    std::vector<SampleGameTableVertex> vertices;
    std::vector<uint32_t> indices;
};

// Appends four vertices of its own and two triangles, 0 1 2 and 0 2 3, that share the diagonal
// from corner 0 to corner 2. Corners are not shared with earlier quads, so each face keeps its own
// normal and texture coordinates. The indices are offset by the vertices already present: a cube's
// second face starts at 4 and uses 4 5 6 and 4 6 7.
void AddSampleGameQuad(SampleGameTableMesh& mesh, const double (&corners)[4][3], const double (&normal)[3])
{
    static const double kQuadUV[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    const uint32_t base = uint32_t(mesh.vertices.size());
    for (int i = 0; i < 4; ++i)
    {
        SampleGameTableVertex vertex;
        std::copy_n(corners[i], 3, vertex.position);
        std::copy_n(kQuadUV[i], 2, vertex.uv);
        std::copy_n(normal, 3, vertex.normal);
        vertex.hasNormal = true;
        mesh.vertices.push_back(vertex);
    }
    for (uint32_t index : {0u, 1u, 2u, 0u, 2u, 3u})
        mesh.indices.push_back(base + index);
}

// The plane's texture coordinates run along +x and +z from its (-x, -z) corner.
void MakeSampleGamePlane(SampleGameTableMesh& mesh, double side)
{
    // The side is centred on the node: a side of 10 runs from -5 to 5 in x and z, at y = 0.
    const double h = side * 0.5;
    const double corners[4][3] = {{-h, 0, -h}, {h, 0, -h}, {h, 0, h}, {-h, 0, h}};
    AddSampleGameQuad(mesh, corners, {0, 1, 0});
}

// Builds six quads, two per axis, which gives 24 vertices and 36 indices. Both faces of an axis
// list their corners in the same order, so seen from outside they wind opposite ways. That has no
// effect on drawing here, because the rasterizer takes triangles of either winding and the normals
// are given explicitly.
void MakeSampleGameCube(SampleGameTableMesh& mesh, double side)
{
    const double h = side * 0.5;
    for (int axis = 0; axis < 3; ++axis)
    {
        for (double sign : {-1.0, 1.0})
        {
            // The other two axes in cyclic order: for axis 1 (y), u is 2 (z) and v is 0 (x). The
            // texture's first coordinate runs along u and its second along v.
            const int u = (axis + 1) % 3;
            const int v = (axis + 2) % 3;
            double corners[4][3] = {};
            double normal[3] = {};
            normal[axis] = sign;
            const double square[4][2] = {{-h, -h}, {h, -h}, {h, h}, {-h, h}};
            for (int i = 0; i < 4; ++i)
            {
                corners[i][axis] = sign * h;
                corners[i][u] = square[i][0];
                corners[i][v] = square[i][1];
            }
            AddSampleGameQuad(mesh, corners, normal);
        }
    }
}

// Reads the file unchanged: binary mode matters because a texture's byte count has to match its
// size exactly, and newline translation could alter it. An empty file is a success with no bytes.
bool ReadSampleGameFile(const std::string& path, std::string& bytes)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return !file.bad();
}

std::string SampleGameLineError(size_t line, const std::string& what)
{
    return "line " + std::to_string(line) + ": " + what;
}

using SampleGamePose = SampleGameWorldPose;

// The normal of the triangle a, b, c, unit length, on the side from which its corners run
// clockwise (the front faces of the engine's left-handed space); up for a triangle of no area.
void SampleGameFaceNormal(const double (&a)[3], const double (&b)[3], const double (&c)[3], double (&out)[3])
{
    const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const double v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    // This is (c - a) x (b - a), the reverse of the usual order, to suit the clockwise front. With
    // a = (0,0,0), b = (1,0,0) and c = (0,0,1) it gives (0,1,0), up.
    double n[3] = {v[1] * u[2] - v[2] * u[1], v[2] * u[0] - v[0] * u[2], v[0] * u[1] - v[1] * u[0]};
    const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    if (length > 0)
    {
        for (double& value : n)
            value /= length;
        std::copy_n(n, 3, out);
        return;
    }
    out[0] = 0;
    out[1] = 1;
    out[2] = 0;
}

// The node's pose relative to its parent, a rotation and a translation without scale. The
// quaternion is brought to unit length first, because the matrix below is a pure rotation only for
// a unit quaternion. One of all zeros has no direction, so the pose then keeps the rotation it was
// created with.
SampleGamePose SampleGameLocalPose(const SampleGameTableNode& node)
{
    double x = node.rotation[0], y = node.rotation[1], z = node.rotation[2], w = node.rotation[3];
    const double length = std::sqrt(x * x + y * y + z * z + w * w);
    SampleGamePose pose;
    if (length > 0)
    {
        x /= length;
        y /= length;
        z /= length;
        w /= length;
        // Rows of a matrix applied to column vectors. A quarter turn about y, (0, 0.7071, 0,
        // 0.7071), gives m[0][2] = 2 * 0.5 = 1 and m[2][2] = 1 - 2 * 0.5 = 0, so local +z turns to
        // +x.
        const double m[3][3] = {
            {1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y)},
            {2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x)},
            {2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y)},
        };
        std::copy(&m[0][0], &m[0][0] + 9, &pose.r[0][0]);
    }
    std::copy_n(node.position, 3, pose.t);
    return pose;
}

// Applies the child first and the parent second; swapping the arguments gives a different pose.
// With a parent at (1,0,0) turned a quarter about y and a child at (0,0,2), the child's offset
// turns to (2,0,0) and its origin lands at (3,0,0).
SampleGamePose SampleGameCompose(const SampleGamePose& parent, const SampleGamePose& child)
{
    SampleGamePose pose;
    for (int row = 0; row < 3; ++row)
    {
        for (int column = 0; column < 3; ++column)
        {
            pose.r[row][column] = parent.r[row][0] * child.r[0][column] + parent.r[row][1] * child.r[1][column] +
                                  parent.r[row][2] * child.r[2][column];
        }
    }
    parent.Apply(child.t, pose.t);
    return pose;
}

// The node's world pose through its parents (the table was checked for cycles).
SampleGamePose SampleGameRowWorldPose(const SampleGameTable& table, size_t row)
{
    // Starts from the node itself and puts each ancestor on the left in turn, until a negative
    // parent marks the root.
    SampleGamePose pose = SampleGameLocalPose(table.nodes[row]);
    for (int32_t parent = table.nodes[row].parent; parent >= 0;)
    {
        size_t parentRow = 0;
        // The search has no end test: it depends on every parent index being in the table, which
        // ParseSampleGameTable verifies. A table put together by other means has to keep that
        // rule.
        while (table.nodes[parentRow].index != parent)
            ++parentRow;
        pose = SampleGameCompose(SampleGameLocalPose(table.nodes[parentRow]), pose);
        parent = table.nodes[parentRow].parent;
    }
    return pose;
}

// A clip-space point with the attributes the rasterizer interpolates: u, v, world position, normal.
constexpr size_t kSampleGameAttributes = SampleGameSurfaces::kAttributes;
// A corner before the perspective divide. Position and attributes are still linear along an edge
// at this stage, so clipping can interpolate both with one fraction.
struct SampleGameClipPoint
{
    double clip[4];
    double attributes[kSampleGameAttributes];
};

// Fixes the attribute order for everything downstream: 0 and 1 are the texture coordinates, 2 to 4
// the world position, 5 to 7 the normal. RasterizeSampleGame reads 0 and 1 by number.
void SampleGameVertexAttributes(const SampleGameClipVertex& vertex, double (&out)[kSampleGameAttributes])
{
    std::copy_n(vertex.uv, 2, out);
    std::copy_n(vertex.world, 3, out + 2);
    std::copy_n(vertex.normal, 3, out + 5);
}

// The triangle clipped to the near plane (z >= -w): at most four corners.
size_t ClipSampleGameTriangle(const SampleGameClipVertex* corners, SampleGameClipPoint (&out)[4])
{
    // Walks the three edges, emitting a corner that is in front of the plane and then the point
    // where its edge crosses it. One corner behind the plane leaves four points, two behind leave
    // three, and all three behind leave none.
    size_t count = 0;
    for (int i = 0; i < 3; ++i)
    {
        const SampleGameClipVertex& a = corners[i];
        const SampleGameClipVertex& b = corners[(i + 1) % 3];
        double aAttributes[kSampleGameAttributes], bAttributes[kSampleGameAttributes];
        SampleGameVertexAttributes(a, aAttributes);
        SampleGameVertexAttributes(b, bAttributes);
        // Signed distance to the near plane, z + w, negative behind it. In the perspective case a
        // point on that plane has w equal to the near distance, so whatever is kept has a w above
        // 0 and ToSampleGameScreen can divide by it.
        const double da = a.clip[2] + a.clip[3];
        const double db = b.clip[2] + b.clip[3];
        if (da >= 0 && count < 4)
        {
            std::copy_n(a.clip, 4, out[count].clip);
            std::copy_n(aAttributes, kSampleGameAttributes, out[count].attributes);
            ++count;
        }
        if ((da >= 0) != (db >= 0) && count < 4)
        {
            // The fraction of the way from a to b at which z + w reaches 0: with da = 3 and db =
            // -1 it is 3 / 4. The two lie on different sides here, so da - db cannot be 0.
            const double f = da / (da - db);
            for (int c = 0; c < 4; ++c)
                out[count].clip[c] = a.clip[c] + (b.clip[c] - a.clip[c]) * f;
            for (size_t c = 0; c < kSampleGameAttributes; ++c)
                out[count].attributes[c] = aAttributes[c] + (bAttributes[c] - aAttributes[c]) * f;
            ++count;
        }
    }
    return count;
}

// A clipped corner in pixels (rows top first), with its depth and the perspective-divided
// attributes.
struct SampleGameScreenPoint
{
    double x, y, z, inverseW;
    double attributes[kSampleGameAttributes];
};

// Divides by w and maps -1..1 to pixels, with y turned over because image rows count from the top.
// In a 640 by 480 target, x = 0.5 and y = 0.5 after the divide become pixel position (480, 120).
SampleGameScreenPoint ToSampleGameScreen(const SampleGameClipPoint& p, int32_t width, int32_t height)
{
    const double inverseW = 1.0 / p.clip[3];
    SampleGameScreenPoint s;
    s.x = (p.clip[0] * inverseW + 1.0) * 0.5 * width;
    s.y = (1.0 - p.clip[1] * inverseW) * 0.5 * height;
    s.z = p.clip[2] * inverseW;
    s.inverseW = inverseW;
    // An attribute itself is not linear across the screen, but attribute / w and 1 / w are. The
    // rasterizer interpolates both and divides one by the other to get the attribute back.
    for (size_t c = 0; c < kSampleGameAttributes; ++c)
        s.attributes[c] = p.attributes[c] * inverseW;
    return s;
}

// Calls visit(polygon corners, count) for each triangle of the scene, clipped and in pixels.
template <class Visit>
void ForEachSampleGameTriangle(const SampleGameClipScene& scene, Visit&& visit)
{
    // The visitor also receives the range's index ahead of the corners, which leads it to the
    // mesh. The corners live in a local array, so the pointer is good only during the call.
    for (size_t r = 0; r < scene.ranges.size(); ++r)
    {
        const SampleGameClipScene::Range& range = scene.ranges[r];
        // Takes the vertices three at a time; a leftover of one or two at the end of a range is
        // passed over.
        for (uint32_t i = 0; i + 2 < range.count; i += 3)
        {
            SampleGameClipPoint clipped[4];
            const size_t count = ClipSampleGameTriangle(&scene.vertices[range.first + i], clipped);
            SampleGameScreenPoint screen[4];
            for (size_t c = 0; c < count; ++c)
                screen[c] = ToSampleGameScreen(clipped[c], scene.width, scene.height);
            // A triangle wholly behind the near plane comes back with no corners and is not
            // reported.
            if (count >= 3)
                visit(r, screen, count);
        }
    }
}

// Whitens each pixel whose centre lies within one pixel of the segment. A horizontal segment at y
// = 10 marks the rows with centres 9.5 and 10.5; at y = 10.5 it marks three, with centres 9.5,
// 10.5 and 11.5.
void MarkSampleGameSegment(ComparedImage& mask, const SampleGameScreenPoint& a, const SampleGameScreenPoint& b)
{
    const double reach = 1.0;
    // The box around the segment is padded by the reach and one more pixel, then cut to the image.
    // For a segment well outside the image the lower bound exceeds the upper one and the loops do
    // nothing.
    const int32_t x0 = std::max<int32_t>(0, int32_t(std::floor(std::min(a.x, b.x) - reach - 1)));
    const int32_t y0 = std::max<int32_t>(0, int32_t(std::floor(std::min(a.y, b.y) - reach - 1)));
    const int32_t x1 = std::min<int32_t>(int32_t(mask.width) - 1, int32_t(std::ceil(std::max(a.x, b.x) + reach + 1)));
    const int32_t y1 = std::min<int32_t>(int32_t(mask.height) - 1, int32_t(std::ceil(std::max(a.y, b.y) + reach + 1)));
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double lengthSquared = dx * dx + dy * dy;
    for (int32_t y = y0; y <= y1; ++y)
    {
        for (int32_t x = x0; x <= x1; ++x)
        {
            const double px = x + 0.5 - a.x, py = y + 0.5 - a.y;
            // Position along the segment of the point nearest the pixel centre, held to 0..1 so
            // that distance beyond an end is measured to that end. A segment of no length would
            // divide by 0 and is treated as a single point.
            const double f = lengthSquared > 0 ? std::clamp((px * dx + py * dy) / lengthSquared, 0.0, 1.0) : 0.0;
            const double ex = px - f * dx, ey = py - f * dy;
            if (ex * ex + ey * ey <= reach * reach)
            {
                uint8_t* p = mask.Pixel(uint32_t(x), uint32_t(y));
                p[0] = p[1] = p[2] = 255;
            }
        }
    }
}

// Repeats the texture in both directions. The remainder of a negative number is negative or zero
// in C++, hence the added width: x = -1 in a texture 4 wide gives (-1 + 4) % 4 = 3. The result
// points into the texture's own bytes and lasts as long as they do.
const uint8_t* SampleGameTexel(const SampleGameTableTexture& texture, int64_t x, int64_t y)
{
    const int64_t wx = ((x % texture.width) + texture.width) % texture.width;
    const int64_t wy = ((y % texture.height) + texture.height) % texture.height;
    return texture.rgba.data() + (size_t(wy) * size_t(texture.width) + size_t(wx)) * 4;
}

// The texel coordinates below the sample's bilinear footprint and the weights of the next texel.
void SampleGameFootprint(const SampleGameTableTexture& texture, double u, double v, int64_t& x, int64_t& y, double& fx, double& fy)
{
    // Texel centres sit at half coordinates, hence the -0.5. In a texture 4 wide, u = 0.5 gives s
    // = 1.5, so texels 1 and 2 are mixed half and half. With u = 0, s is -0.5 and floor gives x =
    // -1, which wraps to texel 3; truncating would give 0 and a negative weight.
    const double s = u * texture.width - 0.5;
    const double t = v * texture.height - 0.5;
    x = int64_t(std::floor(s));
    y = int64_t(std::floor(t));
    fx = s - double(x);
    fy = t - double(y);
}

// The sampled colour as bytes. The clamp is needed because a material's colour has no range check
// in the parser and can carry the product outside 0..1. Rounding is to nearest, so 0.5 becomes
// 127.5 and then 128.
void SampleGameShade(const SampleGameTableMesh& mesh, const SampleGameTableTexture& texture, double u, double v, uint8_t (&out)[4])
{
    double value[4];
    SampleGameTexture(mesh, texture, u, v, value);
    for (int c = 0; c < 4; ++c)
        out[c] = uint8_t(std::lround(std::clamp(value[c], 0.0, 1.0) * 255.0));
}
} // namespace

// Samples the texture bilinearly and multiplies by the mesh's colour. The result is a fraction,
// not a byte, and is not clamped, so a caller that needs bytes has to limit it as SampleGameShade
// does.
void SampleGameTexture(const SampleGameTableMesh& mesh, const SampleGameTableTexture& texture, double u, double v, double (&out)[4])
{
    int64_t x, y;
    double fx, fy;
    SampleGameFootprint(texture, u, v, x, y, fx, fy);
    const uint8_t* t00 = SampleGameTexel(texture, x, y);
    const uint8_t* t10 = SampleGameTexel(texture, x + 1, y);
    const uint8_t* t01 = SampleGameTexel(texture, x, y + 1);
    const uint8_t* t11 = SampleGameTexel(texture, x + 1, y + 1);
    for (int c = 0; c < 4; ++c)
    {
        // Mixes along u in the two rows, then along v between them. With texels 0 and 100 below,
        // 200 and 200 above, fx = 0.5 and fy = 0.25, the rows give 50 and 200 and the sample is
        // 87.5 before the division by 255.
        const double bottom = t00[c] + (t10[c] - t00[c]) * fx;
        const double top = t01[c] + (t11[c] - t01[c]) * fx;
        out[c] = (bottom + (top - bottom) * fy) / 255.0 * mesh.color[c];
    }
}

// Tells whether a small shift of the sample would leave its colour alone. The sample itself uses
// texels x to x + 1; the test covers x - 1 to x + 2 in both directions, one more texel on each
// side, wrapping at the borders as sampling does.
bool IsSampleGameTextureFlatAt(const SampleGameTableTexture& texture, double u, double v)
{
    int64_t x, y;
    double fx, fy;
    SampleGameFootprint(texture, u, v, x, y, fx, fy);
    const uint8_t* first = SampleGameTexel(texture, x, y);
    for (int64_t dy = -1; dy <= 2; ++dy)
    {
        for (int64_t dx = -1; dx <= 2; ++dx)
        {
            if (!std::equal(first, first + 4, SampleGameTexel(texture, x + dx, y + dy)))
                return false;
        }
    }
    return true;
}

// Compares each texel with the first one, alpha included. A texture of one texel is flat.
// RasterizeSampleGame uses the answer to decide whether a second check pixel of another colour is
// worth looking for.
bool IsSampleGameTextureFlat(const SampleGameTableTexture& texture)
{
    for (size_t i = 4; i < texture.rgba.size(); i += 4)
    {
        if (!std::equal(texture.rgba.begin(), texture.rgba.begin() + 4, texture.rgba.begin() + std::ptrdiff_t(i)))
            return false;
    }
    return true;
}

// Works in two passes: the loop checks each line by itself and stores it, the code after it
// resolves the references and builds lights, textures and meshes in the table. The table is
// emptied first, and on failure it may be left partly filled, so its contents count only when the
// result is true.
bool ParseSampleGameTable(const std::string& text, const std::string& folder, SampleGameTable& table, std::string& error)
{
    table = SampleGameTable();
    std::vector<SampleGameMeshRecord> meshes;
    std::vector<SampleGameMaterialRecord> materials;
    std::vector<SampleGameTextureRecord> textures;
    std::vector<SampleGameLightRecord> lights;
    std::vector<std::pair<int32_t, SampleGameTableVertex>> vertices;
    std::vector<std::pair<int32_t, std::array<int32_t, 3>>> triangles;
    bool haveCamera = false;
    int32_t cameraIndex = 0;
    std::istringstream lines(text);
    std::string line;
    size_t lineNumber = 0;
    while (std::getline(lines, line))
    {
        // Counted before blank and comment lines are skipped, so that error messages give the line
        // as an editor shows it.
        ++lineNumber;
        const std::vector<std::string> t = SampleGameTokens(line);
        if (t.empty())
            continue;
        const std::string& kind = t[0];
        // Sets the message and yields false, so each check can end with `return fail(...)`. It
        // captures by reference and so uses the current line's number.
        const auto fail = [&](const std::string& what) {
            error = SampleGameLineError(lineNumber, what);
            return false;
        };
        // The node is kept as an index here and looked up after the loop, because its line may
        // come later.
        if (kind == "camera")
        {
            double values[7] = {};
            if (t.size() != 9 || !SampleGameNumbers(t, 1, 7, values) || !SampleGameInteger(t[8], 0, INT32_MAX, cameraIndex))
                return fail("camera wants FOV NEAR FAR CLEAR_R CLEAR_G CLEAR_B CLEAR_A NODE");
            if (haveCamera)
                return fail("a second camera");
            if (!(values[0] > 0 && values[0] < 180) || !(values[1] > 0) || !(values[2] > values[1]))
                return fail("the camera wants 0 < FOV < 180 and 0 < NEAR < FAR");
            table.fieldOfView = values[0];
            table.nearClip = values[1];
            table.farClip = values[2];
            for (int c = 0; c < 4; ++c)
                table.clear[c] = float(values[3 + c]);
            haveCamera = true;
        }
        else if (kind == "node")
        {
            // The name may span several tokens, so the fields after it are counted from the end:
            // the parent is eighth from last, then come three position and four rotation numbers.
            // The least is 11 tokens, with a name of one word. For `node 3 "Main Camera" -1` and
            // seven numbers there are 12 tokens, the parent is t[4] and the name is joined from
            // t[2] and t[3].
            SampleGameTableNode node;
            if (t.size() < 11 || !SampleGameInteger(t[1], 0, INT32_MAX, node.index) ||
                !SampleGameInteger(t[t.size() - 8], -1, INT32_MAX, node.parent) ||
                !SampleGameNumbers(t, t.size() - 7, 3, node.position) || !SampleGameNumbers(t, t.size() - 4, 4, node.rotation))
                return fail("node wants INDEX NAME PARENT PX PY PZ QX QY QZ QW");
            // The pieces are joined with one space each, so a longer run of spaces in the name
            // shrinks to one.
            for (size_t i = 2; i + 8 < t.size(); ++i)
                node.name += (i > 2 ? " " : "") + t[i];
            // Quotes are removed only as a pair; the length test keeps a name that is a lone quote
            // mark from counting as both ends.
            if (node.name.size() >= 2 && node.name.front() == '"' && node.name.back() == '"')
                node.name = node.name.substr(1, node.name.size() - 2);
            // Unique indices let parents, meshes and lights refer to a node without ambiguity.
            for (const SampleGameTableNode& other : table.nodes)
            {
                if (other.index == node.index)
                    return fail("node " + std::to_string(node.index) + " is listed twice");
            }
            table.nodes.push_back(node);
        }
        else if (kind == "mesh")
        {
            SampleGameMeshRecord mesh;
            mesh.line = lineNumber;
            if (t.size() != 4 || !SampleGameInteger(t[1], 0, INT32_MAX, mesh.node) || !SampleGameNumber(t[3], mesh.size) ||
                !(mesh.size > 0))
                return fail("mesh wants NODE KIND SIZE (SIZE above 0)");
            mesh.kind = t[2];
            // The kind and size are required even for a node that lists its own vertices, though
            // the shape is then built from those alone.
            if (mesh.kind != "plane" && mesh.kind != "cube")
                return fail("mesh kind '" + mesh.kind + "' is neither plane nor cube");
            meshes.push_back(mesh);
        }
        else if (kind == "vertex")
        {
            std::pair<int32_t, SampleGameTableVertex> vertex;
            if ((t.size() != 7 && t.size() != 10) || !SampleGameInteger(t[1], 0, INT32_MAX, vertex.first) ||
                !SampleGameNumbers(t, 2, 3, vertex.second.position) || !SampleGameNumbers(t, 5, 2, vertex.second.uv) ||
                (t.size() == 10 && !SampleGameNumbers(t, 7, 3, vertex.second.normal)))
                return fail("vertex wants NODE X Y Z U V [NX NY NZ]");
            if (t.size() == 10)
            {
                const double* n = vertex.second.normal;
                // The normal may have any length above about 1e-6, since ProjectSampleGameTable
                // scales it to 1; a shorter one gives no dependable direction.
                if (!(n[0] * n[0] + n[1] * n[1] + n[2] * n[2] > 1e-12))
                    return fail("the vertex's normal has no length");
                vertex.second.hasNormal = true;
            }
            vertices.push_back(vertex);
        }
        else if (kind == "triangle")
        {
            // The three numbers count within the node's own vertices, in the order they are
            // listed. They can be checked against the vertex count only after the loop, when all
            // vertices are known.
            std::pair<int32_t, std::array<int32_t, 3>> triangle;
            if (t.size() != 5 || !SampleGameInteger(t[1], 0, INT32_MAX, triangle.first) ||
                !SampleGameInteger(t[2], 0, INT32_MAX, triangle.second[0]) ||
                !SampleGameInteger(t[3], 0, INT32_MAX, triangle.second[1]) ||
                !SampleGameInteger(t[4], 0, INT32_MAX, triangle.second[2]))
                return fail("triangle wants NODE I0 I1 I2");
            triangles.push_back(triangle);
        }
        else if (kind == "texture")
        {
            SampleGameTextureRecord record;
            record.line = lineNumber;
            if ((t.size() != 5 && t.size() != 7) || !SampleGameInteger(t[2], 1, kSampleGameMaxTextureSide, record.texture.width) ||
                !SampleGameInteger(t[3], 1, kSampleGameMaxTextureSide, record.texture.height))
                return fail("texture wants NAME WIDTH HEIGHT FILE [FILTER WRAP] (sides 1 to " +
                    std::to_string(kSampleGameMaxTextureSide) + ")");
            // SampleGameTexel wraps and SampleGameTexture blends four texels, so a table that asks
            // for another filter or wrap mode would be compared with the wrong picture. The short
            // form without the two words is taken as bilinear with repeat.
            if (t.size() == 7 && (t[5] != "bilinear" || t[6] != "repeat"))
                return fail("texture '" + t[1] + "' is sampled " + t[5] + " with " + t[6] + "; the reference samples bilinear with repeat");
            record.texture.name = t[1];
            record.file = t[4];
            textures.push_back(record);
        }
        else if (kind == "material")
        {
            SampleGameMaterialRecord material;
            material.line = lineNumber;
            if ((t.size() != 7 && t.size() != 10) || !SampleGameInteger(t[1], 0, INT32_MAX, material.node) ||
                !SampleGameNumbers(t, 3, 4, material.color) || (t.size() == 10 && !SampleGameNumbers(t, 7, 3, material.specular)))
                return fail("material wants NODE TEXTURE COLOR_R COLOR_G COLOR_B COLOR_A [SPEC_R SPEC_G SPEC_B]");
            for (const double c : material.specular)
            {
                if (!(c >= 0 && c <= 1))
                    return fail("the material's specular colour wants channels from 0 to 1");
            }
            material.texture = t[2];
            materials.push_back(material);
        }
        else if (kind == "orthographic")
        {
            double size = 0;
            if (t.size() != 2 || !SampleGameNumbers(t, 1, 1, &size) || !(size > 0 && size < 1e6))
                return fail("orthographic wants SIZE (0 < SIZE < 1e6)");
            // A size above 0 is also the sign that the camera is orthographic, so no separate flag
            // is needed to spot a second record.
            if (table.orthographicSize > 0)
                return fail("a second orthographic");
            table.orthographicSize = size;
        }
        else if (kind == "viewport")
        {
            // X and Y are measured from the bottom left corner of the target, as
            // SampleGameEdgeMask reads them. The target's size is not known here, so the rectangle
            // is not checked against it.
            int32_t values[4] = {};
            if (t.size() != 5 || !SampleGameInteger(t[1], 0, INT32_MAX, values[0]) ||
                !SampleGameInteger(t[2], 0, INT32_MAX, values[1]) || !SampleGameInteger(t[3], 1, INT32_MAX, values[2]) ||
                !SampleGameInteger(t[4], 1, INT32_MAX, values[3]))
                return fail("viewport wants X Y WIDTH HEIGHT (X, Y at least 0, WIDTH, HEIGHT at least 1)");
            if (table.hasViewport)
                return fail("a second viewport");
            std::copy_n(values, 4, table.viewport);
            table.hasViewport = true;
        }
        else if (kind == "light")
        {
            SampleGameLightRecord record;
            record.line = lineNumber;
            SampleGameTableLight& light = record.light;
            // Slots 0 to 2 are the colour, 3 the intensity, 4 the range, 5 the strength, 6 the
            // bias and 7 the normal bias. Token 8, the shadow word, lies between slots 4 and 5,
            // which is why two reads fill the array.
            double values[8] = {};
            // A spot light takes its cone's full angle last, and may name its cookie after it; a
            // directional light may name its cookie and the cookie's tile size.
            const bool spot = t.size() > 2 && t[2] == "spot";
            // The token count decides which optional fields are present: 12 for a plain
            // directional or point light, 13 for a spot light and 14 with its cookie, 14 for a
            // directional light with cookie and size, 15 for a point light with a cube cookie.
            const bool directionalCookie = t.size() == 14 && t[2] == "directional";
            const bool cubeCookie = t.size() == 15 && t[2] == "point" && t[12] == "cube";
            const bool fits = spot ? t.size() == 13 || t.size() == 14 : t.size() == 12 || directionalCookie || cubeCookie;
            // `!fits` has to come first: it ends the condition before any read goes past the
            // tokens of a short line.
            if (!fits || !SampleGameInteger(t[1], 0, INT32_MAX, light.node) || !SampleGameNumbers(t, 3, 5, values) ||
                !SampleGameNumbers(t, 9, 3, values + 5) || (spot && !SampleGameNumbers(t, 12, 1, &light.spotAngle)) ||
                (directionalCookie && !SampleGameNumbers(t, 13, 1, &light.cookieSize)) ||
                (cubeCookie && (!SampleGameNumbers(t, 13, 1, &light.cubeCookieA) || !SampleGameNumbers(t, 14, 1, &light.cubeCookieB))))
                return fail("light wants NODE TYPE R G B INTENSITY RANGE SHADOWS STRENGTH BIAS NORMAL_BIAS, a spot light its ANGLE "
                            "[COOKIE] last, a directional light [COOKIE SIZE], a point light [cube A B]");
            light.cubeCookie = cubeCookie;
            if (spot && t.size() == 14)
                record.cookie = t[13];
            if (directionalCookie)
            {
                record.cookie = t[12];
                if (!(light.cookieSize > 0))
                    return fail("a directional light's cookie wants SIZE > 0");
            }
            // A made-up type with 12 tokens passes the count test above as if it were a plain
            // light, so the word itself is checked here.
            if (t[2] != "directional" && t[2] != "point" && t[2] != "spot")
                return fail("light type '" + t[2] + "' is neither directional, point nor spot");
            light.directional = t[2] == "directional";
            light.spot = t[2] == "spot";
            if (light.spot && !(light.spotAngle > 0 && light.spotAngle < 180))
                return fail("a spot light wants 0 < ANGLE < 180");
            std::copy_n(values, 3, light.color);
            light.intensity = values[3];
            light.range = values[4];
            if (t[8] == "none")
                light.shadows = kSampleGameShadowsNone;
            else if (t[8] == "hard")
                light.shadows = kSampleGameShadowsHard;
            else if (t[8] == "soft")
                light.shadows = kSampleGameShadowsSoft;
            else
                return fail("light shadows '" + t[8] + "' are none, hard or soft");
            light.strength = values[5];
            light.bias = values[6];
            light.normalBias = values[7];
            // A directional light has no use for a range, so any number is accepted there; for
            // point and spot lights the range must be above 0, as the falloff divides by its
            // square.
            if (light.intensity < 0 || (!light.directional && !(light.range > 0)) || light.strength < 0 || light.strength > 1)
                return fail("the light wants INTENSITY at least 0, RANGE above 0 for a point light and STRENGTH from 0 to 1");
            lights.push_back(record);
        }
        else if (kind == "ambient")
        {
            // A second ambient line replaces the first, as does a second quality line, while a
            // second camera, viewport, orthographic or reflection is an error.
            if (t.size() != 4 || !SampleGameNumbers(t, 1, 3, table.ambient))
                return fail("ambient wants R G B");
        }
        else if (kind == "reflection")
        {
            SampleGameTableReflection& reflection = table.reflection;
            if (t.size() != 16 || !SampleGameNumbers(t, 1, 4, reflection.color) || !SampleGameNumbers(t, 5, 4, reflection.decode) ||
                !SampleGameNumbers(t, 9, 3, reflection.minimum) || !SampleGameNumbers(t, 12, 3, reflection.maximum) ||
                !SampleGameNumber(t[15], reflection.blend))
                return fail("reflection wants R G B A HDR_X HDR_Y HDR_Z HDR_W MIN_X MIN_Y MIN_Z MAX_X MAX_Y MAX_Z BLEND");
            if (reflection.present)
                return fail("a second reflection");
            // Equal MIN and MAX and a BLEND of 0 are allowed; the box may thus be flat and its
            // edge may be sharp.
            bool valid = reflection.blend >= 0;
            for (int c = 0; c < 4; ++c)
                valid = valid && reflection.color[c] >= 0 && reflection.color[c] <= 1;
            for (int axis = 0; axis < 3; ++axis)
                valid = valid && reflection.minimum[axis] <= reflection.maximum[axis];
            if (!valid)
                return fail("the reflection wants its colour from 0 to 1, MIN at most MAX on each axis and BLEND at least 0");
            // Set last, after all checks, and also what reveals a second reflection line.
            reflection.present = true;
        }
        else if (kind == "quality")
        {
            // Slot 0 is the shadow distance and slot 1 the cascade split; the cascade count
            // between them is read as an integer, which again takes two reads. The range 1 to 4
            // lets a count of 3 through, so that is refused separately below.
            double values[2] = {};
            if (t.size() != 5 || !SampleGameNumbers(t, 2, 1, values) || !SampleGameInteger(t[3], 1, 4, table.shadowCascades) ||
                !SampleGameNumbers(t, 4, 1, values + 1))
                return fail("quality wants SHADOWS DISTANCE CASCADES SPLIT");
            if (t[1] == "none")
                table.qualityShadows = kSampleGameShadowsNone;
            else if (t[1] == "hard")
                table.qualityShadows = kSampleGameShadowsHard;
            else if (t[1] == "all")
                table.qualityShadows = kSampleGameShadowsSoft;
            else
                return fail("quality shadows '" + t[1] + "' are none, hard or all");
            if (table.shadowCascades == 3 || values[0] < 0 || !(values[1] > 0 && values[1] < 1))
                return fail("the quality wants DISTANCE at least 0, 1, 2 or 4 CASCADES and 0 < SPLIT < 1");
            table.shadowDistance = values[0];
            table.cascadeSplit = values[1];
        }
        else
            return fail("unknown record '" + kind + "'");
    }

    if (!haveCamera)
    {
        error = "the table has no camera";
        return false;
    }
    // Finds a node's position in the list from its index. After a failed search `row` equals the
    // number of nodes and must not be used.
    const auto rowOf = [&](int32_t index, size_t& row) {
        for (row = 0; row < table.nodes.size(); ++row)
        {
            if (table.nodes[row].index == index)
                return true;
        }
        return false;
    };
    if (!rowOf(cameraIndex, table.cameraNode))
    {
        error = "the camera's node " + std::to_string(cameraIndex) + " is not in the table";
        return false;
    }
    for (const SampleGameTableNode& node : table.nodes)
    {
        // Each parent exists, and the chain ends within as many steps as there are nodes.
        int32_t parent = node.parent;
        for (size_t steps = 0; parent >= 0; ++steps)
        {
            size_t row = 0;
            if (!rowOf(parent, row))
            {
                error = "node " + std::to_string(node.index) + " has the parent " + std::to_string(parent) + ", which is not in the table";
                return false;
            }
            // A chain without a loop passes through fewer parents than there are nodes, so a
            // longer one has come back to a node. Two nodes that are each other's parent are
            // caught at steps = 3. Without this test SampleGameRowWorldPose would never finish on
            // such a table.
            if (steps > table.nodes.size())
            {
                error = "node " + std::to_string(node.index) + " is its own ancestor";
                return false;
            }
            parent = table.nodes[row].parent;
        }
    }

    for (const SampleGameLightRecord& record : lights)
    {
        size_t row = 0;
        if (!rowOf(record.light.node, row))
        {
            error = SampleGameLineError(record.line, "the light's node " + std::to_string(record.light.node) + " is not in the table");
            return false;
        }
        // Each record adds one light in the same order, so lights[i] and table.lights[i] stay a
        // pair; the cookie lookup below depends on it.
        table.lights.push_back(record.light);
    }

    const std::string base = folder.empty() ? std::string() : folder + "/";
    for (SampleGameTextureRecord& record : textures)
    {
        std::string bytes;
        if (!ReadSampleGameFile(base + record.file, bytes))
        {
            error = SampleGameLineError(record.line, "cannot read the texture file '" + base + record.file + "'");
            return false;
        }
        // Four bytes per texel without a header: a 2 by 2 texture wants 16 bytes. Both sides are
        // at most 16384, so the product is at most 2^30.
        const size_t expected = size_t(record.texture.width) * size_t(record.texture.height) * 4;
        if (bytes.size() != expected)
        {
            error = SampleGameLineError(record.line, "texture '" + record.texture.name + "' wants " + std::to_string(expected) +
                " bytes in '" + record.file + "', the file holds " + std::to_string(bytes.size()));
            return false;
        }
        record.texture.rgba.assign(bytes.begin(), bytes.end());
        // The record's texture is moved from, so later lookups have to search table.textures for
        // the name.
        table.textures.push_back(std::move(record.texture));
    }
    for (size_t i = 0; i < lights.size(); ++i)
    {
        if (lights[i].cookie.empty())
            continue;
        SampleGameTableLight& light = table.lights[i];
        // The light's own index is the loop counter. It stops at the first texture of that name,
        // or at the texture count when there is none, which is the error case below.
        for (light.cookie = 0; light.cookie < int32_t(table.textures.size()); ++light.cookie)
        {
            if (table.textures[size_t(light.cookie)].name == lights[i].cookie)
                break;
        }
        if (light.cookie == int32_t(table.textures.size()))
        {
            error = SampleGameLineError(lights[i].line, "the light's cookie '" + lights[i].cookie + "' is not in the table");
            return false;
        }
    }

    for (const SampleGameMeshRecord& record : meshes)
    {
        size_t row = 0;
        if (!rowOf(record.node, row))
        {
            error = SampleGameLineError(record.line, "the mesh's node " + std::to_string(record.node) + " is not in the table");
            return false;
        }
        const SampleGameMaterialRecord* material = nullptr;
        // The search does not stop at a match, so the last material listed for a node wins. The
        // same holds for the texture lookup further down, where the last of two equal names is
        // taken.
        for (const SampleGameMaterialRecord& candidate : materials)
        {
            if (candidate.node == record.node)
                material = &candidate;
        }
        if (material == nullptr)
        {
            error = SampleGameLineError(record.line, "the mesh of node " + std::to_string(record.node) + " has no material");
            return false;
        }
        SampleGameTableMesh mesh;
        mesh.node = record.node;
        std::copy_n(material->color, 4, mesh.color);
        std::copy_n(material->specular, 3, mesh.specular);
        // One past the last texture stands for "not found" until the loop below replaces it.
        mesh.texture = table.textures.size();
        for (size_t i = 0; i < table.textures.size(); ++i)
        {
            if (table.textures[i].name == material->texture)
                mesh.texture = i;
        }
        if (mesh.texture == table.textures.size())
        {
            error = SampleGameLineError(material->line, "the material's texture '" + material->texture + "' is not in the table");
            return false;
        }
        // Collecting in listing order keeps the numbering that the triangle lines use. Vertices of
        // other nodes are passed over, so the lines of several nodes may be interleaved.
        for (const auto& [node, vertex] : vertices)
        {
            if (node == record.node)
                mesh.vertices.push_back(vertex);
        }
        for (const auto& [node, triangle] : triangles)
        {
            if (node != record.node)
                continue;
            for (int32_t index : triangle)
            {
                if (size_t(index) >= mesh.vertices.size())
                {
                    error = SampleGameLineError(record.line, "a triangle of node " + std::to_string(node) + " names vertex " +
                        std::to_string(index) + " of " + std::to_string(mesh.vertices.size()));
                    return false;
                }
                mesh.indices.push_back(uint32_t(index));
            }
        }
        // A mesh has either both lists or neither; with neither, the plane or cube is generated
        // below.
        if (mesh.vertices.empty() != mesh.indices.empty())
        {
            error = SampleGameLineError(record.line, "node " + std::to_string(record.node) + " lists vertices without triangles or triangles without vertices");
            return false;
        }
        if (mesh.vertices.empty() && record.kind == "plane")
            MakeSampleGamePlane(mesh, record.size);
        else if (mesh.vertices.empty())
            MakeSampleGameCube(mesh, record.size);
        table.meshes.push_back(std::move(mesh));
    }
    return true;
}

// Texture paths are taken relative to the table's own folder, the part of the path before the last
// '/'; a bare file name means the current folder. Parse errors get the table's path put in front.
bool ReadSampleGameTable(const std::string& path, SampleGameTable& table, std::string& error)
{
    std::string text;
    if (!ReadSampleGameFile(path, text))
    {
        error = "cannot read the table '" + path + "'";
        return false;
    }
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash);
    if (!ParseSampleGameTable(text, folder, table, error))
    {
        error = path + ": " + error;
        return false;
    }
    return true;
}

// Rotates, then translates. The input is still being read while `out` is written, so the two must
// be different arrays.
void SampleGameWorldPose::Apply(const double (&point)[3], double (&out)[3]) const
{
    for (int row = 0; row < 3; ++row)
        out[row] = r[row][0] * point[0] + r[row][1] * point[1] + r[row][2] * point[2] + t[row];
}

// The rotation without the translation, for directions and normals, which have no position. `out`
// must again be a different array from the input.
void SampleGameWorldPose::Rotate(const double (&direction)[3], double (&out)[3]) const
{
    for (int row = 0; row < 3; ++row)
        out[row] = r[row][0] * direction[0] + r[row][1] * direction[1] + r[row][2] * direction[2];
}

// An index that is not in the table gives a default-constructed pose, not an error.
SampleGameWorldPose SampleGameNodeWorldPose(const SampleGameTable& table, int32_t index)
{
    for (size_t row = 0; row < table.nodes.size(); ++row)
    {
        if (table.nodes[row].index == index)
            return SampleGameRowWorldPose(table, row);
    }
    return SampleGameWorldPose();
}

// Takes each mesh from its node's space to the world, to the view and to clip space. The table has
// to have passed ParseSampleGameTable: the camera row, the mesh nodes and the vertex indices are
// used without error reports. Width and height are divisors and must be above 0.
void ProjectSampleGameTable(const SampleGameTable& table, int32_t width, int32_t height, SampleGameClipScene& scene)
{
    scene = SampleGameClipScene();
    scene.width = width;
    scene.height = height;
    const int32_t whole[4] = {0, 0, width, height};
    std::copy_n(table.hasViewport ? table.viewport : whole, 4, scene.viewport);
    // The viewport's -1..1 square within the whole target's clip space: x' = x * scale + w * offset.
    const double scaleX = double(scene.viewport[2]) / width, scaleY = double(scene.viewport[3]) / height;
    // Where the viewport's centre falls in the target's -1..1 span. For a target 100 wide and a
    // viewport at x = 50 with width 50, the scale is 0.5 and the offset (100 + 50) / 100 - 1 =
    // 0.5, so -1..1 lands on 0..1. Without a viewport the scale is 1 and the offset 0.
    const double offsetX = (2.0 * scene.viewport[0] + scene.viewport[2]) / width - 1.0;
    const double offsetY = (2.0 * scene.viewport[1] + scene.viewport[3]) / height - 1.0;
    // The view: the inverse of the camera's world pose, then z flipped, so that the camera's
    // local +z looks down -z of view space as the projection wants.
    const SampleGamePose camera = SampleGameRowWorldPose(table, table.cameraNode);
    SampleGamePose view;
    for (int row = 0; row < 3; ++row)
    {
        // The inverse of a rotation is its transpose, hence r[column][row], and the translation is
        // the camera's position turned by it and negated. The third row changes sign once more.
        // With an unrotated camera at (0, 1, -10), the world's origin ends up at (0, -1, -10) in
        // view space, ten units ahead.
        const double flip = row == 2 ? -1.0 : 1.0;
        for (int column = 0; column < 3; ++column)
            view.r[row][column] = flip * camera.r[column][row];
        view.t[row] = -flip * (camera.r[0][row] * camera.t[0] + camera.r[1][row] * camera.t[1] + camera.r[2][row] * camera.t[2]);
    }
    // The field of view is the full vertical angle in degrees, so half of it is converted to
    // radians: 90 degrees gives a cotangent of 1. The horizontal extent follows from the
    // viewport's aspect, not the target's.
    const double cotangent = 1.0 / std::tan(table.fieldOfView * 0.5 * kSampleGamePi / 180.0);
    const double aspect = double(scene.viewport[2]) / double(scene.viewport[3]);
    const double n = table.nearClip, f = table.farClip;

    std::unordered_map<int32_t, size_t> rowOfNode;
    // Filling from the last row to the first leaves the earliest row for an index, the same one a
    // search from the front would find. The map spares that search for every mesh.
    for (size_t row = table.nodes.size(); row-- > 0;)
        rowOfNode[table.nodes[row].index] = row;
    for (size_t m = 0; m < table.meshes.size(); ++m)
    {
        const SampleGameTableMesh& mesh = table.meshes[m];
        const size_t row = rowOfNode.at(mesh.node);
        const SampleGamePose world = SampleGameRowWorldPose(table, row);
        SampleGameClipScene::Range range;
        range.mesh = m;
        range.first = uint32_t(scene.vertices.size());
        // Writes a vertex for each index without sharing any, so each run of three in a range is a
        // triangle, as ForEachSampleGameTriangle expects, and a vertex without a normal can take a
        // different face normal in each triangle.
        for (size_t i = 0; i < mesh.indices.size(); ++i)
        {
            const SampleGameTableVertex& vertex = mesh.vertices[mesh.indices[i]];
            double inWorld[3], inView[3];
            world.Apply(vertex.position, inWorld);
            view.Apply(inWorld, inView);
            SampleGameClipVertex out;
            std::copy_n(inWorld, 3, out.world);
            double normal[3] = {0, 1, 0};
            if (vertex.hasNormal)
                std::copy_n(vertex.normal, 3, normal);
            else
            {
                // The first index of the triangle that i belongs to: for i = 7 it is 6, so the
                // face is made of indices 6, 7 and 8 and all three corners get the same normal.
                const size_t first = i - i % 3;
                if (first + 2 < mesh.indices.size())
                    SampleGameFaceNormal(mesh.vertices[mesh.indices[first]].position, mesh.vertices[mesh.indices[first + 1]].position,
                        mesh.vertices[mesh.indices[first + 2]].position, normal);
            }
            // Rigid poses only: the rotation turns normals as it turns directions.
            world.Rotate(normal, out.normal);
            // Table normals may have any length, so the rotated one is scaled to 1. The fallback
            // divisor keeps a zero normal from becoming NaN.
            const double length = std::sqrt(out.normal[0] * out.normal[0] + out.normal[1] * out.normal[1] + out.normal[2] * out.normal[2]);
            for (double& value : out.normal)
                value /= length > 0 ? length : 1.0;
            if (table.orthographicSize > 0)
            {
                const double size = table.orthographicSize;
                out.clip[0] = inView[0] / (size * aspect);
                out.clip[1] = inView[1] / size;
                out.clip[2] = (2.0 * inView[2] + f + n) / (f - n);
                out.clip[3] = 1.0;
            }
            else
            {
                out.clip[0] = inView[0] * cotangent / aspect;
                out.clip[1] = inView[1] * cotangent;
                // After the division by w, the near distance gives -1 and the far distance 1. With
                // n = 1 and f = 3, a point 1 ahead has z = 2 - 3 = -1 and w = 1, and one 3 ahead
                // has z = 6 - 3 = 3 and w = 3.
                out.clip[2] = inView[2] * (f + n) / (n - f) + 2.0 * f * n / (n - f);
                out.clip[3] = -inView[2];
            }
            // The offset is multiplied by w because the divide is still to come: after it, the
            // result is x / w * scale + offset. Clip x and y are thus relative to the whole target
            // from here on.
            out.clip[0] = out.clip[0] * scaleX + out.clip[3] * offsetX;
            out.clip[1] = out.clip[1] * scaleY + out.clip[3] * offsetY;
            std::copy_n(vertex.uv, 2, out.uv);
            scene.vertices.push_back(out);
        }
        range.count = uint32_t(scene.vertices.size()) - range.first;
        scene.ranges.push_back(range);
    }
}

// White marks pixels to leave out of a comparison. The edges of all triangles that reach past the
// near plane are drawn, including hidden ones, the diagonals inside quads and the cuts made by
// clipping, so the mask is wider than the visible outlines.
ComparedImage SampleGameEdgeMask(const SampleGameClipScene& scene)
{
    ComparedImage mask = ComparedImage::Filled(uint32_t(scene.width), uint32_t(scene.height), 0, 0, 0);
    ForEachSampleGameTriangle(scene, [&](size_t, const SampleGameScreenPoint* corners, size_t count) {
        for (size_t i = 0; i < count; ++i)
            MarkSampleGameSegment(mask, corners[i], corners[(i + 1) % count]);
    });
    // Outside the camera's pixel rect the target keeps whatever it held: nothing there is compared.
    for (int32_t row = 0; row < scene.height; ++row)
    {
        // The viewport counts rows from the bottom and the image from the top. In a target 100
        // high with a viewport at y = 0 and height 50, row 99 is row 0 from the bottom and inside,
        // while row 49 is row 50 and outside.
        const int32_t fromBottom = scene.height - 1 - row;
        // Compares a difference with the size instead of adding position and size, since both may
        // be as large as INT32_MAX and their sum would overflow.
        const bool rowInside = fromBottom >= scene.viewport[1] && fromBottom - scene.viewport[1] < scene.viewport[3];
        for (int32_t x = 0; x < scene.width; ++x)
        {
            if (rowInside && x >= scene.viewport[0] && x - scene.viewport[0] < scene.viewport[2])
                continue;
            uint8_t* pixel = mask.rgba.data() + (size_t(row) * size_t(scene.width) + size_t(x)) * 4;
            pixel[0] = pixel[1] = pixel[2] = 255;
        }
    }
    return mask;
}

// Finds, for each pixel centre, the mesh that wins the depth test and its interpolated attributes.
// Uncovered pixels keep kNone and zero attributes. Drawing is limited to the target and not to the
// viewport; SampleGameEdgeMask is what excludes the pixels outside the viewport.
SampleGameSurfaces RasterizeSampleGameSurfaces(const SampleGameClipScene& scene)
{
    const size_t pixels = size_t(scene.width) * size_t(scene.height);
    SampleGameSurfaces surfaces;
    surfaces.width = scene.width;
    surfaces.height = scene.height;
    surfaces.mesh.assign(pixels, SampleGameSurfaces::kNone);
    surfaces.attributes.assign(pixels * kSampleGameAttributes, 0.0);
    std::vector<double> depth(pixels, std::numeric_limits<double>::infinity());
    ForEachSampleGameTriangle(scene, [&](size_t range, const SampleGameScreenPoint* corners, size_t count) {
        // A clipped polygon is convex, so a fan from corner 0 splits it: three corners make one
        // triangle, four make 0 1 2 and 0 2 3.
        for (size_t fan = 1; fan + 1 < count; ++fan)
        {
            const SampleGameScreenPoint* p[3] = {&corners[0], &corners[fan], &corners[fan + 1]};
            // Twice the signed area. Its sign depends on the winding and cancels in the weights
            // below, so both sides of a triangle are drawn. An area of 0 covers nothing and would
            // be a division by 0.
            const double area = (p[1]->x - p[0]->x) * (p[2]->y - p[0]->y) - (p[1]->y - p[0]->y) * (p[2]->x - p[0]->x);
            if (area == 0)
                continue;
            const int32_t x0 = std::max<int32_t>(0, int32_t(std::floor(std::min({p[0]->x, p[1]->x, p[2]->x}))));
            const int32_t y0 = std::max<int32_t>(0, int32_t(std::floor(std::min({p[0]->y, p[1]->y, p[2]->y}))));
            const int32_t x1 = std::min<int32_t>(scene.width - 1, int32_t(std::ceil(std::max({p[0]->x, p[1]->x, p[2]->x}))));
            const int32_t y1 = std::min<int32_t>(scene.height - 1, int32_t(std::ceil(std::max({p[0]->y, p[1]->y, p[2]->y}))));
            for (int32_t y = y0; y <= y1; ++y)
            {
                for (int32_t x = x0; x <= x1; ++x)
                {
                    const double cx = x + 0.5, cy = y + 0.5;
                    double b[3];
                    for (int i = 0; i < 3; ++i)
                    {
                        const SampleGameScreenPoint& e0 = *p[(i + 1) % 3];
                        const SampleGameScreenPoint& e1 = *p[(i + 2) % 3];
                        // The weight of corner i is the area spanned by the pixel centre and the
                        // opposite edge, over the whole area; the three add up to 1. For corners
                        // (0,0), (4,0), (0,4) and the centre (0.5, 0.5) the area is 16 and the
                        // weights are 12/16, 2/16 and 2/16.
                        b[i] = ((e1.x - e0.x) * (cy - e0.y) - (e1.y - e0.y) * (cx - e0.x)) / area;
                    }
                    // A weight of exactly 0 counts as inside, so a centre on an edge shared by two
                    // triangles leaves no gap; the depth test then settles which of them keeps the
                    // pixel.
                    if (b[0] < 0 || b[1] < 0 || b[2] < 0)
                        continue;
                    const double z = b[0] * p[0]->z + b[1] * p[1]->z + b[2] * p[2]->z;
                    const size_t at = size_t(y) * size_t(scene.width) + size_t(x);
                    // Triangles are not clipped at the far plane, so a pixel beyond it is dropped
                    // here by its depth. At equal depth the triangle drawn first stays.
                    if (z < -1 || z > 1 || z >= depth[at])
                        continue;
                    const double inverseW = b[0] * p[0]->inverseW + b[1] * p[1]->inverseW + b[2] * p[2]->inverseW;
                    depth[at] = z;
                    surfaces.mesh[at] = scene.ranges[range].mesh;
                    double* attributes = surfaces.attributes.data() + at * kSampleGameAttributes;
                    // Undoes the division by w from ToSampleGameScreen. Halfway on screen between
                    // u = 0 at w = 1 and u = 1 at w = 3, u / w is 1/6 and 1 / w is 2/3, so u is
                    // 0.25 and not 0.5. Normals interpolated this way are in general shorter than
                    // 1.
                    for (size_t c = 0; c < kSampleGameAttributes; ++c)
                        attributes[c] = (b[0] * p[0]->attributes[c] + b[1] * p[1]->attributes[c] + b[2] * p[2]->attributes[c]) / inverseW;
                }
            }
        }
    });
    return surfaces;
}

// Marks pixels that have a pixel of another mesh, or of none, among their eight neighbours. Both
// sides of a border qualify, so a line is two pixels wide. Neighbours outside the image are
// ignored, so the image's own border is not an outline.
ComparedImage SampleGameMeshOutlines(const SampleGameClipScene& clip)
{
    const SampleGameSurfaces surfaces = RasterizeSampleGameSurfaces(clip);
    ComparedImage outlines = ComparedImage::Filled(uint32_t(clip.width), uint32_t(clip.height), 0, 0, 0);
    for (int32_t y = 0; y < clip.height; ++y)
    {
        for (int32_t x = 0; x < clip.width; ++x)
        {
            const size_t mesh = surfaces.mesh[size_t(y) * size_t(clip.width) + size_t(x)];
            bool outline = false;
            for (int32_t dy = -1; dy <= 1 && !outline; ++dy)
            {
                for (int32_t dx = -1; dx <= 1 && !outline; ++dx)
                {
                    const int32_t nx = x + dx, ny = y + dy;
                    outline = nx >= 0 && ny >= 0 && nx < clip.width && ny < clip.height &&
                              surfaces.mesh[size_t(ny) * size_t(clip.width) + size_t(nx)] != mesh;
                }
            }
            if (outline)
            {
                uint8_t* pixel = outlines.rgba.data() + (size_t(y) * size_t(clip.width) + size_t(x)) * 4;
                pixel[0] = pixel[1] = pixel[2] = 255;
            }
        }
    }
    return outlines;
}

// Draws the unlit picture, texture times colour on the clear colour, and then picks the check
// pixels. `edges` must have the size of the scene and `scene` must come from the same table, as
// both are indexed with this scene's pixels and meshes. Old contents of `checks` are dropped.
ComparedImage RasterizeSampleGame(const SampleGameTable& table, const SampleGameClipScene& scene, const ComparedImage& edges,
    std::vector<SampleGameCheckPixel>& checks)
{
    const size_t pixels = size_t(scene.width) * size_t(scene.height);
    constexpr size_t kNoMesh = SampleGameSurfaces::kNone;
    const SampleGameSurfaces surfaces = RasterizeSampleGameSurfaces(scene);
    const std::vector<size_t>& meshAt = surfaces.mesh;
    const auto uvAt = [&](size_t at, int c) { return surfaces.At(at)[c]; };

    ComparedImage image = ComparedImage::Filled(uint32_t(scene.width), uint32_t(scene.height), 0, 0, 0);
    uint8_t clear[4];
    for (int c = 0; c < 4; ++c)
        clear[c] = uint8_t(std::lround(std::clamp(double(table.clear[c]), 0.0, 1.0) * 255.0));
    for (size_t at = 0; at < pixels; ++at)
    {
        uint8_t* out = image.rgba.data() + at * 4;
        if (meshAt[at] == kNoMesh)
        {
            std::copy_n(clear, 4, out);
            continue;
        }
        const SampleGameTableMesh& mesh = table.meshes[meshAt[at]];
        uint8_t color[4];
        SampleGameShade(mesh, table.textures[mesh.texture], uvAt(at, 0), uvAt(at, 1), color);
        std::copy_n(color, 4, out);
    }

    // Check pixels: clear of every edge, with neighbours of the same mesh and clear of edges too
    // (two pixels of them where the mesh shows that much, else one), and a flat texture around the
    // sample; the candidate nearest the middle of them, and for a patterned texture the nearest of
    // another colour too.
    checks.clear();
    const auto isClear = [&](int32_t x, int32_t y, int32_t clearance, size_t m) {
        // This test has to precede the loops, which index the neighbourhood without further
        // checks.
        if (x < clearance || y < clearance || x + clearance >= scene.width || y + clearance >= scene.height)
            return false;
        for (int32_t dy = -clearance; dy <= clearance; ++dy)
        {
            for (int32_t dx = -clearance; dx <= clearance; ++dx)
            {
                const size_t at = size_t(y + dy) * size_t(scene.width) + size_t(x + dx);
                // Reading red alone is enough, because the mask writes the same value to red,
                // green and blue.
                if (meshAt[at] != m || edges.rgba[at * 4] != 0)
                    return false;
            }
        }
        return true;
    };
    // Each mesh's pixels in row order, and each node's row: a table of tens of thousands of meshes
    // (a floor drawn one quad per pixel) scanned the whole image, and the node list, once a mesh.
    std::vector<std::vector<uint32_t>> pixelsOf(table.meshes.size());
    for (size_t at = 0; at < pixels; ++at)
    {
        if (meshAt[at] != kNoMesh)
            pixelsOf[meshAt[at]].push_back(uint32_t(at));
    }
    std::unordered_map<int32_t, size_t> rowOfNode;
    for (size_t row = table.nodes.size(); row-- > 0;)
        rowOfNode[table.nodes[row].index] = row;
    for (size_t m = 0; m < table.meshes.size(); ++m)
    {
        const SampleGameTableMesh& mesh = table.meshes[m];
        const SampleGameTableTexture& texture = table.textures[mesh.texture];
        std::vector<std::pair<int32_t, int32_t>> candidates;
        double sumX = 0, sumY = 0;
        // The second round, with a clearance of 1, runs only when the first finds no pixel at all,
        // so a mesh never mixes candidates of both kinds. A mesh with none in either round gets no
        // check.
        for (int32_t clearance = 2; clearance >= 1 && candidates.empty(); --clearance)
        {
            for (const uint32_t at : pixelsOf[m])
            {
                const int32_t x = int32_t(at % uint32_t(scene.width)), y = int32_t(at / uint32_t(scene.width));
                if (isClear(x, y, clearance, m) && IsSampleGameTextureFlatAt(texture, uvAt(at, 0), uvAt(at, 1)))
                {
                    candidates.emplace_back(x, y);
                    sumX += x;
                    sumY += y;
                }
            }
        }
        if (candidates.empty())
            continue;
        // The mean of the candidates need not be one of them, for instance when another mesh
        // covers the middle, so the candidates are sorted by their distance from it. Two at the
        // same distance may come in either order.
        const double middleX = sumX / double(candidates.size()), middleY = sumY / double(candidates.size());
        std::sort(candidates.begin(), candidates.end(), [&](const auto& a, const auto& b) {
            const double da = (a.first - middleX) * (a.first - middleX) + (a.second - middleY) * (a.second - middleY);
            const double db = (b.first - middleX) * (b.first - middleX) + (b.second - middleY) * (b.second - middleY);
            return da < db;
        });
        const size_t row = rowOfNode.at(mesh.node);
        const size_t wanted = IsSampleGameTextureFlat(texture) ? 1 : 2;
        // Marks where this mesh's checks begin, so that colours are compared within the mesh and
        // the count starts from 0; two meshes may well have checks of the same colour.
        const size_t firstCheck = checks.size();
        for (const auto& [x, y] : candidates)
        {
            const uint8_t* color = image.Pixel(uint32_t(x), uint32_t(y));
            bool seen = false;
            // Candidates come nearest first, so the first one is taken and later ones only if
            // their colour is new. A patterned texture that shows a single colour on its
            // candidates ends up with one check instead of two.
            for (size_t c = firstCheck; c < checks.size(); ++c)
                seen = seen || std::equal(color, color + 4, checks[c].rgba);
            if (seen)
                continue;
            SampleGameCheckPixel check;
            check.node = table.nodes[row].name;
            check.x = uint32_t(x);
            check.y = uint32_t(y);
            std::copy_n(color, 4, check.rgba);
            checks.push_back(check);
            if (checks.size() - firstCheck == wanted)
                break;
        }
    }
    return image;
}

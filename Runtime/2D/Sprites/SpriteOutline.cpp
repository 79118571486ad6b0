/*
 * Derives outlines and tight meshes for sprites, from texture pixels or from existing triangles.
 * GenerateSpriteOutline checks the pixel window, copies it out of the texture, traces it once with
 * an OutlineBuilder and fills the requested paths, mesh and rectangle from that one trace. The
 * tracer works in window pixels; the origin computed up front is the pivot in those pixels, and
 * subtracting it gives paths in pixels and, after scaling, mesh positions in world units.
 * BuildOutlineFromTriangles needs no texture: it keeps the edges that a single triangle uses and
 * chains them.
 */
#include "Runtime/2D/Sprites/SpriteOutline.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Math/Polygons/OutlineBuilder.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Rendering/Meshes/MeshGeometry.h"
#include "Runtime/Rendering/Textures/TexelAccess.h"
#include "Runtime/Rendering/Textures/Texture2D.h"

namespace
{
// The dilation bounds the tracer's distance transform.
constexpr uint32_t kMaxSpriteOutlineDilation = 32;

const Texture2D* ResolveOutlineTexture(int32_t instanceID)
{
    const Object* object = DereferencePPtr(instanceID);
    if (object == nullptr || !object->IsDerivedFrom(*Texture2D::GetClassTypeRecord()))
        return nullptr;
    return static_cast<const Texture2D*>(object);
}

// Owns one uninitialised block and frees it on each way out, including the early return after a
// failed read. Copying is deleted because two owners would free the same block.
class OutlinePixels
{
public:
    explicit OutlinePixels(size_t bytes) : m_Data(static_cast<uint8_t*>(AllocateMemory(bytes, 16, kMemDefault))) {}
    ~OutlinePixels() { FreeMemory(m_Data, kMemDefault); }
    OutlinePixels(const OutlinePixels&) = delete;
    OutlinePixels& operator=(const OutlinePixels&) = delete;
    uint8_t* Get() const { return m_Data; }

private:
    uint8_t* m_Data;
};

struct OutlineEdge
{
    uint16_t from;
    uint16_t to;
    // The smaller index in the high half, the larger in the low half, so 5 to 2 and 2 to 5 share a
    // key.
    uint32_t key;
    uint32_t order;
};
} // namespace

bool GetSpritePixelWindow(int32_t textureWidth, int32_t textureHeight, const Rectf& rect, int32_t& x0, int32_t& y0,
    int32_t& x1, int32_t& y1)
{
    // Truncating conversions of the rounded edges; a rectangle of huge or non-finite floats ends
    // outside the texture rather than overflowing the conversion.
    const auto toInt = [](double value) {
        // Written as a negated range so that NaN fails it too; NaN then becomes INT32_MIN, which
        // counts as outside.
        if (!(value > -2147483648.0 && value < 2147483647.0))
            return value > 0 ? INT32_MAX : INT32_MIN;
        return int32_t(value);
    };
    // Edges round outwards: x 10.25 with width 20.5 covers texels 10 up to, not including, 31.
    x0 = toInt(std::floor(double(rect.x)));
    y0 = toInt(std::floor(double(rect.y)));
    x1 = toInt(std::ceil(double(rect.x) + double(rect.width)));
    y1 = toInt(std::ceil(double(rect.y) + double(rect.height)));
    // Tested before clamping, which would hide an overrun. In a texture 64 wide an upper edge of
    // 65 passes and is cut to 64, while 66 is outside; the lower edges have no such slack.
    const bool outside = x0 < 0 || y0 < 0 || int64_t(x1) > int64_t(textureWidth) + 1 || int64_t(y1) > int64_t(textureHeight) + 1;
    x1 = std::min(x1, textureWidth);
    y1 = std::min(y1, textureHeight);
    return outside;
}

void GenerateSpriteOutline(const SpriteOutlineRequest& request)
{
    if (request.texture == 0)
        return;
    const Texture2D* texture = ResolveOutlineTexture(request.texture);
    if (texture == nullptr)
        return;
    const int32_t textureWidth = texture->GetWidth();
    const int32_t textureHeight = texture->GetHeight();
    int32_t x0, y0, x1, y1;
    if (GetSpritePixelWindow(textureWidth, textureHeight, request.rect, x0, y0, x1, y1))
        return;
    // Clamping or a negative size can leave the upper edge below the lower one; that counts as an
    // empty window.
    const int32_t w = std::max(0, x1 - x0);
    const int32_t h = std::max(0, y1 - y0);
    // The pivot in window pixels. On a rectangle of whole pixels the second bracket is zero: x 10,
    // width 20 and offset 4 give 14, and the transform's pivot texel becomes 24.
    const float originX = (request.offset.x + 0.5f * float(w)) - (request.rect.x - float(x0));
    const float originY = (request.offset.y + 0.5f * float(h)) - (request.rect.y - float(y0));
    if (request.uvTransform != nullptr)
        *request.uvTransform = Vector4f(request.pixelsPerUnit, request.rect.x + originX, request.pixelsPerUnit,
            originY + request.rect.y);

    OutlinePixels window(std::max<size_t>(size_t(w) * size_t(h) * 4, 4));
    {
        // This scope frees the copy of the whole texture before the tracing starts.
        const size_t texels = size_t(std::max(textureWidth, 0)) * size_t(std::max(textureHeight, 0));
        OutlinePixels whole(std::max<size_t>(texels * 4, 4));
        ByteColorRGBA* colors = reinterpret_cast<ByteColorRGBA*>(whole.Get());
        if (texels == 0 || !texture->GetPixels32(0, colors, int64_t(texels)))
        {
            ReportError("Sprite outline generation failed - could not read texture pixel data. Did you forget to make "
                        "the texture readable?");
            return;
        }
        // Rows are copied one at a time because the strides differ: in a texture 64 wide, the
        // window corner (10, 5) is texel 5 * 64 + 10 = 330.
        for (int32_t row = 0; row < h; ++row)
            std::memcpy(window.Get() + size_t(row) * size_t(w) * 4,
                whole.Get() + (size_t(y0 + row) * size_t(textureWidth) + size_t(x0)) * 4, size_t(w) * 4);
    }

    // Detail and reduction run opposite ways: 0.25 becomes 0.75. Negative values pass through
    // unchanged.
    const float reduction = request.detail < 0.0f ? request.detail : 1.0f - std::clamp(request.detail, 0.0f, 1.0f);
    const uint32_t dilation = request.extrude == 0 ? 1u : std::min(request.extrude, kMaxSpriteOutlineDilation);
    OutlineBuilder builder;
    // An empty window is not traced, yet the outputs below are still handled.
    if (w > 0 && h > 0)
        builder.Build(window.Get(), w, h, request.alphaThreshold, request.detectHoles, reduction, 1.0f, dilation,
            request.simplifyMode);

    if (request.paths != nullptr)
    {
        SpriteOutlinePathList& paths = *request.paths;
        paths.resize(builder.GetOutlineCount());
        for (size_t i = 0; i < builder.GetOutlineCount(); ++i)
        {
            const OutlineVertexList& traced = builder.GetOutline(i).m_Vertices;
            dynamic_array<Vector2f> path(kMemDynamicArray);
            path.reserve(traced.size());
            for (const OutlineVertex& vertex : traced)
                path.push_back(Vector2f(vertex.x - originX, vertex.y - originY));
            paths[i] = std::move(path);
        }
    }

    if (request.geometry != nullptr)
    {
        SharedMeshGeometry& geometry = *request.geometry;
        dynamic_array<Vector2f> vertices(kMemTempAlloc);
        dynamic_array<uint16_t> indices(kMemTempAlloc);
        builder.Triangulate(vertices, indices, !request.polygon);
        if (!indices.empty())
        {
            // Both resizes come before any pointer is taken, since they can move the storage. Only
            // positions are written here, not texture coordinates.
            SetSpriteGeometryVertexCount(geometry, uint32_t(vertices.size()));
            SetSpriteGeometryIndexCount(geometry, uint32_t(indices.size()));
            VertexData& data = geometry.m_VertexData;
            SpriteStrided<Vector3f> positions{reinterpret_cast<Vector3f*>(data.GetChannelDataPtr(kVertexChannelVertex)),
                data.GetChannelStride(kVertexChannelVertex)};
            for (const Vector2f& v : vertices)
            {
                *positions = Vector3f((v.x - originX) / request.pixelsPerUnit, (v.y - originY) / request.pixelsPerUnit, 0.0f);
                positions.Advance();
            }
            // The tracer's triangles turn the other way from the sprite's.
            uint8_t* out = geometry.m_IndexBuffer.data();
            // Reading the list backwards turns every triangle: 0 1 2 3 4 5 becomes 5 4 3 2 1 0, so
            // the order of the triangles reverses too.
            for (size_t i = 0; i < indices.size(); ++i)
                std::memcpy(out + i * 2, &indices[indices.size() - 1 - i], 2);
        }
        SubMesh subMesh;
        subMesh.indexCount = uint32_t(indices.size());
        subMesh.vertexCount = uint32_t(vertices.size());
        geometry.m_SubMeshes.push_back(subMesh);
    }

    if (request.tightRect != nullptr)
    {
        // Without an outline or bounds the whole window is reported.
        if (builder.GetOutlineCount() == 0 || !builder.GetBounds(*request.tightRect))
            *request.tightRect = Rectf(0.0f, 0.0f, float(w), float(h));
    }
}

// Edges are matched by vertex index, not by position, so duplicated vertices along a seam make it
// a boundary. In the quad 0 1 2, 0 2 3 the diagonal is used twice and dropped, leaving the path 0,
// 1, 2, 3.
void BuildOutlineFromTriangles(const uint16_t* indices, uint32_t indexCount, SpriteStrided<const Vector3f> positions,
    uint32_t vertexCount, dynamic_array<Vector2f>& path)
{
    // Every edge with its unordered key and the place it was met first; sorting by key gathers the
    // uses of one edge, whose first use gives its orientation. Boundary edges then follow in the
    // order they were met, which any chaining below tolerates.
    dynamic_array<OutlineEdge> edges(kMemTempAlloc);
    edges.reserve(size_t(indexCount / 3) * 3);
    // The 64-bit product cannot wrap, and one or two left-over indices are ignored.
    for (uint32_t t = 0; 3 * uint64_t(t) + 2 < indexCount; ++t)
    {
        const uint16_t i0 = indices[3 * t], i1 = indices[3 * t + 1], i2 = indices[3 * t + 2];
        // The whole triangle is dropped, so an edge it shared with one neighbour becomes a
        // boundary edge.
        if (i0 >= vertexCount || i1 >= vertexCount || i2 >= vertexCount)
            continue;
        const uint16_t corners[3][2] = {{i0, i1}, {i1, i2}, {i2, i0}};
        for (const auto& corner : corners)
        {
            const uint32_t key = (uint32_t(std::min(corner[0], corner[1])) << 16) | std::max(corner[0], corner[1]);
            edges.push_back(OutlineEdge{corner[0], corner[1], key, uint32_t(edges.size())});
        }
    }
    std::stable_sort(edges.begin(), edges.end(), [](const OutlineEdge& a, const OutlineEdge& b) { return a.key < b.key; });
    dynamic_array<OutlineEdge> boundary(kMemTempAlloc);
    for (size_t i = 0; i < edges.size();)
    {
        size_t next = i + 1;
        while (next < edges.size() && edges[next].key == edges[i].key)
            ++next;
        if (next - i == 1)
            boundary.push_back(edges[i]);
        i = next;
    }
    std::sort(boundary.begin(), boundary.end(), [](const OutlineEdge& a, const OutlineEdge& b) { return a.order < b.order; });
    path.clear();
    if (boundary.empty())
        return;
    uint16_t end = boundary[0].to;
    for (size_t j = 1; j < boundary.size(); ++j)
    {
        // Finds the edge that starts where the last one ended and swaps it into place. When there
        // is none, edge j stays and starts the next loop.
        for (size_t k = j; k < boundary.size(); ++k)
            if (boundary[k].from == end)
            {
                std::swap(boundary[j], boundary[k]);
                break;
            }
        end = boundary[j].to;
    }
    path.reserve(boundary.size());
    // One point per edge, its start; a closed loop does not repeat its first vertex.
    for (const OutlineEdge& edge : boundary)
    {
        const Vector3f& start = *reinterpret_cast<const Vector3f*>(
            reinterpret_cast<uintptr_t>(positions.pointer) + size_t(edge.from) * positions.stride);
        path.push_back(Vector2f(start.x, start.y));
    }
}

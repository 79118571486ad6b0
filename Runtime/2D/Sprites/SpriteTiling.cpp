/*
 * Builds the mesh of a sprite drawn sliced or tiled. GenerateMesh cuts the drawn rectangle into at
 * most nine slices, counts their tiles in doubles, sizes the geometry on the calling thread and
 * schedules a job that writes vertices and indices. The job works from a copied description and
 * recomputes each slice's layout in floats, checking it against the allocated capacity before
 * writing. When the count is out of range or the job's memory cannot be had, a single stretched
 * quad is written at once instead. The geometry reference passed in is released on both paths.
 */
#include "Runtime/2D/Sprites/SpriteTiling.h"

#include <cmath>
#include <new>

#include "Runtime/2D/Sprites/Sprite.h"
#include "Runtime/2D/Sprites/SpriteMeshUtilities.h"
#include "Runtime/Core/Jobs/JobFence.h"
#include "Runtime/Core/Jobs/JobScheduling.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Rendering/Meshes/MeshGeometry.h"
#include "Runtime/Rendering/Meshes/VertexFormat.h"
#include "Runtime/Rendering/Textures/Texture.h"

namespace
{
// What the job writes from: everything is copied in, so the sprite may change meanwhile.
struct SpriteTilingMeshJob
{
    // Texture coordinates of the whole sprite rectangle: x and y belong to its lower left corner,
    // z and w to its upper right.
    Vector4f uvRect;
    float threshold = 0.0f;
    Vector2f spriteSize;
    // The job holds the reference that GenerateMesh was given and releases it once the mesh is
    // written.
    SharedMeshGeometry* geometry = nullptr;
    int32_t drawMode = 0;
    int32_t sliceCount = 0;
    bool adaptive = false;
    // Only the first sliceCount entries are filled; nine is the full grid of three columns by
    // three rows.
    SpriteSlice slices[9];
};

// The length of one column or row, in units, in the sprite (source) and in the drawn rectangle
// (target).
struct Span
{
    float source;
    float target;
};

// Tile counts are doubles: a huge ratio must come out as a huge count (past the limits), not wrap.
double AdaptiveCount(double r, double threshold, double source)
{
    // Starts from the whole tiles that fit and adds one when the leftover fraction is strictly
    // above the scaled threshold. With source 1 and threshold 0.5, a ratio of 2.7 gives 3 tiles
    // and 2.4 gives 2.
    const double f = std::floor(r);
    const double n = threshold * source < r - f ? f + 1.0 : f;
    // At least one tile remains, so a slice drawn much smaller than its source is squeezed, not
    // dropped; it also keeps GetTileLayout from dividing by zero.
    return n < 1.0 ? 1.0 : n;
}

// Tiles of one slice; whole in sliced and adaptive modes, rounded up in continuous mode.
double TilesOf(const SpriteSlice& slice, int32_t drawMode, bool adaptive, float threshold)
{
    // Only draw mode 2 repeats a slice; in other modes it is one stretched quad.
    if (drawMode != 2)
        return 1.0;
    double n[2];
    for (int axis = 0; axis < 2; ++axis)
    {
        const double source = axis == 0 ? slice.sourceSize.x : slice.sourceSize.y;
        const double target = axis == 0 ? slice.targetSize.x : slice.targetSize.y;
        const double r = target / source;
        // Continuous mode counts the cut-off last tile as a full quad: a ratio of 2.3 needs 3
        // quads, the last one 0.3 wide.
        n[axis] = adaptive ? AdaptiveCount(r, threshold, source) : std::ceil(r);
    }
    return n[0] * n[1];
}

// Texture coordinates of the sprite rectangle's corners; a sprite without a texture maps its
// rectangle onto the whole of whatever is bound.
Vector4f SpriteRectangleUVs(const Sprite& sprite)
{
    const SpriteRenderData& data = sprite.GetRenderData();
    const Object* object = DereferencePPtr(data.m_Texture);
    // The type test also protects the static cast to Texture further down.
    if (object == nullptr || !object->IsDerivedFrom(*Texture::GetClassTypeRecord()))
        return Vector4f(0.0f, 0.0f, 1.0f, 1.0f);
    const Rectf& rect = sprite.GetRect();
    const Vector2f& pivot = sprite.GetPivot();
    const float ppu = sprite.GetPixelsToUnits();
    // The lower left and upper right corners in units, relative to the pivot. A rectangle of 100
    // by 50 pixels with a centred pivot and 100 pixels per unit gives (-0.5, -0.25) and (0.5,
    // 0.25).
    const Vector3f corners[2] = {Vector3f(-pivot.x * rect.width / ppu, -pivot.y * rect.height / ppu, 0.0f),
        Vector3f((rect.width - pivot.x * rect.width) / ppu, (rect.height - pivot.y * rect.height) / ppu, 0.0f)};
    SpriteUVMapping mapping;
    mapping.pivot = pivot;
    mapping.rect = rect;
    mapping.downscaleMultiplier = data.m_DownscaleMultiplier;
    mapping.uvTransform = data.m_UVTransform;
    mapping.textureRect = data.m_TextureRect;
    mapping.textureRectOffset = data.m_TextureRectOffset;
    mapping.packingRotation = data.GetPackingRotation();
    Vector2f uvs[2];
    ComputeSpriteUVs({uvs, sizeof(Vector2f)}, 2, {corners, sizeof(Vector3f)}, *static_cast<const Texture*>(object), mapping);
    return Vector4f(uvs[0].x, uvs[0].y, uvs[1].x, uvs[1].y);
}

// Replaces whatever submeshes the geometry had with one that covers all its vertices and indices,
// so the counts must match the buffer sizes just set.
void SetSingleSubMesh(SharedMeshGeometry& geometry, uint32_t vertices, uint32_t indices)
{
    SubMesh subMesh;
    subMesh.firstByte = 0;
    subMesh.indexCount = indices;
    subMesh.topology = kPrimitiveTriangles;
    subMesh.firstVertex = 0;
    subMesh.vertexCount = vertices;
    geometry.m_SubMeshes.clear();
    geometry.m_SubMeshes.push_back(subMesh);
}

// Caches raw channel pointers and strides when constructed. Vertex and index counts must therefore
// be set beforehand, since resizing the buffers later could leave these pointers stale.
struct GeometryWriter
{
    explicit GeometryWriter(SharedMeshGeometry& geometry)
        : positions(geometry.m_VertexData.GetChannelDataPtr(kVertexChannelVertex))
        , positionStride(geometry.m_VertexData.GetChannelStride(kVertexChannelVertex))
        , uvs(geometry.m_VertexData.GetChannelDataPtr(kVertexChannelTexCoord0))
        , uvStride(geometry.m_VertexData.GetChannelStride(kVertexChannelTexCoord0))
        , indices(reinterpret_cast<uint16_t*>(geometry.m_IndexBuffer.data()))
    {
    }

    // Positions and texture coordinates are stepped by their own strides, so the two channels may
    // be interleaved or separate. The multiplication is done in size_t to keep large offsets from
    // wrapping at 32 bits.
    void Vertex(uint32_t index, float x, float y, float u, float v) const
    {
        auto* position = reinterpret_cast<float*>(positions + size_t(index) * positionStride);
        position[0] = x;
        position[1] = y;
        position[2] = 0.0f;
        auto* uv = reinterpret_cast<float*>(uvs + size_t(index) * uvStride);
        uv[0] = u;
        uv[1] = v;
    }
    // Two triangles of one winding over the quad's four vertices from `first`.
    void Quad(uint32_t at, uint32_t first, const uint16_t (&order)[6]) const
    {
        // Indices are 16 bits wide, so the quad's last vertex must not lie beyond 65535 or the
        // cast would wrap to another vertex.
        for (int i = 0; i < 6; ++i)
            indices[at + i] = uint16_t(first + order[i]);
    }

    uint8_t* positions;
    uint32_t positionStride;
    uint8_t* uvs;
    uint32_t uvStride;
    uint16_t* indices;
};

// Stretches the whole sprite rectangle over the drawn size, without borders or tiles. It sets the
// buffer sizes itself, before it creates the writer, and so works on geometry in any earlier
// state.
void WriteFallbackQuad(SharedMeshGeometry& geometry, const Vector2f& origin, const Vector2f& size, const Vector4f& uv)
{
    SetSpriteGeometryVertexCount(geometry, 4);
    SetSpriteGeometryIndexCount(geometry, 6);
    SetSingleSubMesh(geometry, 4, 6);
    const GeometryWriter writer(geometry);
    writer.Vertex(0, origin.x, origin.y, uv.x, uv.y);
    writer.Vertex(1, origin.x, origin.y + size.y, uv.x, uv.w);
    writer.Vertex(2, origin.x + size.x, origin.y + size.y, uv.z, uv.w);
    writer.Vertex(3, origin.x + size.x, origin.y, uv.z, uv.y);
    static constexpr uint16_t kFallbackOrder[6] = {0, 1, 3, 1, 2, 3};
    writer.Quad(0, 0, kFallbackOrder);
}

void WriteTiledGeometry(const SpriteTilingMeshJob& job)
{
    SharedMeshGeometry& geometry = *job.geometry;
    // The capacities are what GenerateMesh allocated from its own count; an index takes two bytes,
    // hence the division.
    const uint32_t vertexCapacity = geometry.m_VertexData.GetVertexCount();
    const uint32_t indexCapacity = uint32_t(geometry.m_IndexBuffer.size() / 2);
    const GeometryWriter writer(geometry);
    if (writer.positions == nullptr || writer.uvs == nullptr)
        return;
    // Tile vertices run lower left, lower right, upper right, upper left, unlike the fallback
    // quad's order. The two index orders differ to match, and both wind clockwise for a positive
    // size.
    static constexpr uint16_t kTileOrder[6] = {0, 2, 1, 0, 3, 2};
    const float uvWidth = job.uvRect.z - job.uvRect.x;
    const float uvHeight = job.uvRect.w - job.uvRect.y;
    uint32_t written = 0;
    uint32_t writtenIndices = 0;
    for (int32_t s = 0; s < job.sliceCount; ++s)
    {
        const SpriteSlice& slice = job.slices[s];
        const SpriteTileLayout layout = SpriteTiling::GetTileLayout(slice, job.drawMode, job.adaptive, job.threshold);
        // Continuous layouts have fractional counts, and each started tile costs a quad: 2.3 by 1
        // tiles is 3 quads, so 12 vertices and 18 indices.
        const double tiles = std::ceil(double(layout.tileCounts.x)) * std::ceil(double(layout.tileCounts.y));
        const double needVertices = double(written) + 4.0 * tiles;
        const double needIndices = double(writtenIndices) + 6.0 * tiles;
        // Checked for the whole slice before any of it is written, so no write passes the end of
        // the buffers. Slices already written stay in place when this stops.
        if (needVertices > double(vertexCapacity) || needIndices > double(indexCapacity))
        {
            ReportError(FormatString("Only allocated %u,%u but needs %.0f, %.0f for Sprite tiling generation", vertexCapacity,
                indexCapacity, needVertices, needIndices)
                            .c_str());
            return;
        }
        // Maps the slice's place in the sprite proportionally into the texture rectangle: an
        // offset of 0.5 in a sprite 2 units wide lies a quarter of the way across.
        const float left = job.uvRect.x + slice.sourceOffset.x / job.spriteSize.x * uvWidth;
        const float bottom = job.uvRect.y + slice.sourceOffset.y / job.spriteSize.y * uvHeight;
        const float right = job.uvRect.x + (slice.sourceOffset.x + slice.sourceSize.x) / job.spriteSize.x * uvWidth;
        const float top = job.uvRect.y + (slice.sourceOffset.y + slice.sourceSize.y) / job.spriteSize.y * uvHeight;
        const float tw = layout.tileSize.x;
        const float th = layout.tileSize.y;
        const float x = slice.targetPosition.x;
        const float y = slice.targetPosition.y;
        for (int32_t r = 0; float(r) < layout.tileCounts.y; ++r)
        {
            // The share of this row that is drawn. With 2.3 rows, rows 0 and 1 give 1 and row 2
            // gives 0.3; adaptive counts are whole, so their share is fixed at 1.
            const float fy = layout.tileCounts.y - float(r) > 1.0f || job.adaptive ? 1.0f : layout.tileCounts.y - float(r);
            // The texture is cut by the same share as the quad, so a partial tile shows part of
            // the image at normal scale and not a squashed whole.
            const float tileTop = top * fy + (1.0f - fy) * bottom;
            for (int32_t c = 0; float(c) < layout.tileCounts.x; ++c)
            {
                const float fx = layout.tileCounts.x - float(c) > 1.0f || job.adaptive ? 1.0f : layout.tileCounts.x - float(c);
                const float tileRight = right * fx + (1.0f - fx) * left;
                const float x0 = x + float(c) * tw;
                // With 2.3 columns of width 1, the last quad runs from 2 to 2.3 and ends exactly
                // at the slice's edge.
                const float x1 = x + (float(c) + fx) * tw;
                const float y0 = y + float(r) * th;
                const float y1 = y + (float(r) + fy) * th;
                writer.Vertex(written, x0, y0, left, bottom);
                writer.Vertex(written + 1, x1, y0, tileRight, bottom);
                writer.Vertex(written + 2, x1, y1, tileRight, tileTop);
                writer.Vertex(written + 3, x0, y1, left, tileTop);
                // Uses the vertex count from before this tile as its base, so the counters may
                // only advance afterwards.
                writer.Quad(writtenIndices, written, kTileOrder);
                written += 4;
                writtenIndices += 6;
            }
        }
    }
}

// Owns the job record and a geometry reference. The geometry is released before the record is
// destroyed because the pointer lives in it, and the memory goes back under the label it was
// allocated with.
void MeshJob(void* data)
{
    auto* job = static_cast<SpriteTilingMeshJob*>(data);
    WriteTiledGeometry(*job);
    job->geometry->Release();
    job->~SpriteTilingMeshJob();
    FreeMemory(job, kMemTempJobAlloc);
}
} // namespace

namespace SpriteTiling
{
// Cuts the rectangle by the border (x left, y bottom, z right, w top) and returns how many slices
// were kept, from 0 to 9. Entries past that count are not written.
int32_t ComputeSlices(const Vector4f& border, const Vector2f& origin, const Vector2f& size, const Vector2f& spriteSize,
    SpriteSlice slices[9])
{
    const float width = std::fabs(size.x);
    const float height = std::fabs(size.y);
    // When the drawn width is less than both side borders together, they shrink by a common
    // factor. With borders of 1 and 1 and a width of 1, each becomes 0.5, and the middle column's
    // target of -1 causes it to be dropped.
    const float sx = width < border.x + border.z ? width / (border.x + border.z) : 1.0f;
    const float sy = height < border.y + border.w ? height / (border.y + border.w) : 1.0f;
    const Span columns[3] = {{border.x, border.x * sx}, {spriteSize.x - border.x - border.z, width - border.x - border.z},
        {border.z, border.z * sx}};
    const Span rows[3] = {{border.y, border.y * sy}, {spriteSize.y - border.y - border.w, height - border.y - border.w},
        {border.w, border.w * sy}};
    // A negative size puts the rectangle on the other side of the pivot.
    const Vector2f start(origin.x + (size.x < 0.0f ? size.x : 0.0f), origin.y + (size.y < 0.0f ? size.y : 0.0f));

    // Remembers the original column or row number, because after dropping some the position in the
    // kept array no longer tells which one it is.
    struct Kept
    {
        int32_t index;
        float sourceOffset;
        float targetOffset;
        Span span;
    };
    auto keep = [](const Span (&spans)[3], Kept (&kept)[3]) {
        int32_t count = 0;
        float source = 0.0f;
        float target = 0.0f;
        for (int32_t i = 0; i < 3; ++i)
        {
            const Span& span = spans[i];
            // NaN fails both tests: a slice of no finite extent is never kept.
            if (span.source > 0.0f && span.target > 0.0f && std::isfinite(span.source) && std::isfinite(span.target))
            {
                kept[count++] = {i, source, target, span};
                source += span.source;
                target += span.target;
            }
            else
            {
                // A dropped span still takes up its positive lengths, so later ones keep their
                // place. With borders of 0.5 on a sprite 1 unit wide, drawn 3 wide, the middle has
                // no source, and the right column still starts at 2.5.
                source += span.source > 0.0f ? span.source : 0.0f;
                target += span.target > 0.0f ? span.target : 0.0f;
            }
        }
        return count;
    };
    Kept keptColumns[3];
    Kept keptRows[3];
    const int32_t columnCount = keep(columns, keptColumns);
    const int32_t rowCount = keep(rows, keptRows);
    int32_t count = 0;
    for (int32_t r = 0; r < rowCount; ++r)
        for (int32_t c = 0; c < columnCount; ++c)
        {
            SpriteSlice& slice = slices[count++];
            // The ID names the cell in the full grid, whatever was dropped: the centre is 1 + 3 *
            // 1 = 4 and the upper right is 2 + 3 * 2 = 8.
            slice.id = keptColumns[c].index + 3 * keptRows[r].index;
            slice.sourceOffset = Vector2f(keptColumns[c].sourceOffset, keptRows[r].sourceOffset);
            slice.sourceSize = Vector2f(keptColumns[c].span.source, keptRows[r].span.source);
            slice.targetSize = Vector2f(keptColumns[c].span.target, keptRows[r].span.target);
            slice.targetPosition = Vector2f(start.x + keptColumns[c].targetOffset, start.y + keptRows[r].targetOffset);
        }
    return count;
}

// Gives the size of one tile and the count per axis. Draw mode 2 divides by the source size, which
// ComputeSlices guarantees to be positive for the slices it keeps.
SpriteTileLayout GetTileLayout(const SpriteSlice& slice, int32_t drawMode, bool adaptive, float threshold)
{
    SpriteTileLayout layout;
    if (drawMode != 2)
    {
        layout.tileSize = slice.targetSize;
        layout.tileCounts = Vector2f(1.0f, 1.0f);
        return layout;
    }
    const float rx = slice.targetSize.x / slice.sourceSize.x;
    const float ry = slice.targetSize.y / slice.sourceSize.y;
    if (!adaptive)
    {
        // Continuous tiles keep the sprite's own size, and the count may be fractional; the writer
        // cuts the last tile.
        layout.tileSize = slice.sourceSize;
        layout.tileCounts = Vector2f(rx, ry);
        return layout;
    }
    const float nx = float(AdaptiveCount(rx, threshold, slice.sourceSize.x));
    const float ny = float(AdaptiveCount(ry, threshold, slice.sourceSize.y));
    // Adaptive tiles are stretched or squeezed to fill the slice with a whole number. A target of
    // 2.7 with source 1 and threshold 0.5 gives 3 tiles of 0.9 each.
    layout.tileSize = Vector2f(slice.targetSize.x / nx, slice.targetSize.y / ny);
    layout.tileCounts = Vector2f(nx, ny);
    return layout;
}

// Takes over the caller's geometry reference whatever the outcome. True means a job was scheduled
// on the fence, and the contents may be read only once it has finished; false means the fallback
// quad is already complete and the fence was not used.
bool GenerateMesh(JobFence& fence, SharedMeshGeometry* geometry, const Vector2f& size, int32_t drawMode, bool adaptive,
    const Sprite& sprite, float adaptiveThreshold)
{
    const float ppu = sprite.GetPixelsToUnits();
    const Rectf& rect = sprite.GetRect();
    const Vector4f& pixelBorder = sprite.GetBorder();
    // The border is stored in pixels and the slices work in units: 10 pixels at 100 pixels per
    // unit become 0.1.
    const Vector4f border(pixelBorder.x / ppu, pixelBorder.y / ppu, pixelBorder.z / ppu, pixelBorder.w / ppu);
    const Vector2f spriteSize(rect.width / ppu, rect.height / ppu);
    const Vector2f& pivot = sprite.GetPivot();
    // The pivot's share of the drawn size (a sprite of a zero rectangle has no other).
    const Vector2f origin(-pivot.x * size.x, -pivot.y * size.y);
    const Vector4f uv = SpriteRectangleUVs(sprite);

    SpriteSlice slices[9];
    const int32_t sliceCount = ComputeSlices(border, origin, size, spriteSize, slices);
    double vertices = 0.0;
    double indices = 0.0;
    for (int32_t s = 0; s < sliceCount; ++s)
    {
        const double tiles = TilesOf(slices[s], drawMode, adaptive, adaptiveThreshold);
        vertices += 4.0 * tiles;
        indices += 6.0 * tiles;
    }
    // A NaN count fails every comparison and lands with the counts past the limits.
    const bool fits = vertices >= 1.0 && vertices <= kSpriteTilingMaxVertices && indices >= 1.0 &&
        indices <= kSpriteTilingMaxIndices;
    // Allocates only for a count within the limits, so the single null test below covers both an
    // unusable count and a failed allocation.
    void* memory = fits ? AllocateMemory(sizeof(SpriteTilingMeshJob), alignof(SpriteTilingMeshJob), kMemTempJobAlloc) : nullptr;
    if (memory == nullptr)
    {
        // Reports only a count that is out of range. With no slices at all, as for a zero size, or
        // after a failed allocation, the quad is used silently.
        if (!fits && vertices != 0.0)
            ReportError(FormatString("Cannot generate 9 slice most likely because the size is too big. Requires %.0f "
                                     "vertices and %.0f indices",
                vertices, indices)
                            .c_str());
        WriteFallbackQuad(*geometry, origin, size, uv);
        geometry->Release();
        return false;
    }
    auto* job = new (memory) SpriteTilingMeshJob();
    job->uvRect = uv;
    job->threshold = adaptiveThreshold;
    job->spriteSize = spriteSize;
    job->geometry = geometry;
    job->drawMode = drawMode;
    job->sliceCount = sliceCount;
    job->adaptive = adaptive;
    for (int32_t s = 0; s < sliceCount; ++s)
        job->slices[s] = slices[s];
    // The buffers are sized before scheduling because the job never resizes them and takes its
    // capacities from them.
    SetSpriteGeometryVertexCount(*geometry, uint32_t(vertices));
    SetSpriteGeometryIndexCount(*geometry, uint32_t(indices));
    SetSingleSubMesh(*geometry, uint32_t(vertices), uint32_t(indices));
    // From here the job record belongs to MeshJob, which may already have freed it, so neither it
    // nor the geometry may be touched afterwards.
    ScheduleJob(fence, &MeshJob, job);
    return true;
}
} // namespace SpriteTiling

// The patch meshes: copies of the prototypes' geometry scattered over one detail patch for one
// render mode. Every cell re-seeds the random generator from its own index, so a patch comes out
// the same whatever was built before it and on whichever thread.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/PerlinNoise.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Terrain/Details/DetailDatabase.h"
#include "Runtime/Terrain/Heightmap/Heightmap.h"
#include "Runtime/Terrain/TerrainData/TerrainData.h"

namespace
{
constexpr uint32_t kPatchMeshHideFlags = 61;

/// xorshift128, seeded the way the engine's random state is seeded.
struct DetailRandom
{
    uint32_t x, y, z, w;
    // Each word is derived from the one before it, so the members must stay declared in the order
    // x, y, z, w. Seed 0 gives y = 1, so the state cannot start as all zeros, from which xorshift
    // would produce nothing but zeros.
    explicit DetailRandom(uint32_t seed)
        : x(seed), y(x * 1812433253u + 1u), z(y * 1812433253u + 1u), w(z * 1812433253u + 1u)
    {
    }
    uint32_t Next()
    {
        // The oldest word must be mixed into t before the shift below overwrites it; the new w is
        // both the result and part of the next state.
        const uint32_t t = x ^ (x << 11);
        x = y;
        y = z;
        z = w;
        w = w ^ (w >> 19) ^ t ^ (t >> 8);
        return w;
    }
    /// [0, 1] with both ends reachable.
    float NextFloat() { return float(Next() & 0x7FFFFFu) * (1.0f / 8388607.0f); }
};

/// The ordered-dither matrix, indexed [x mod 8][y mod 8]: it spreads the fractional objects of a
/// thinned layer evenly over neighbouring cells.
constexpr uint8_t kDitherThresholds[8][8] = {
    {1, 49, 13, 61, 4, 52, 16, 64},
    {33, 17, 45, 29, 36, 20, 48, 32},
    {9, 57, 5, 53, 12, 60, 8, 56},
    {41, 25, 37, 21, 44, 28, 40, 24},
    {3, 51, 15, 63, 2, 50, 14, 62},
    {35, 19, 47, 31, 34, 18, 46, 30},
    {11, 59, 7, 55, 10, 58, 6, 54},
    {43, 27, 39, 23, 42, 26, 38, 22},
};

/// trunc(count × density + dither) for cell (x, y).
int64_t DitheredDetailCount(int64_t count, float density, int32_t x, int32_t y)
{
    // Thresholds 1 to 64 become 0.0078 to 0.9922, below 1, so density 1 keeps stored counts exact.
    // With count 3 and density 0.5, cell (0, 0) gets trunc(1.5 + 0.0078) = 1 and cell (0, 1) gets
    // trunc(1.5 + 0.7578) = 2.
    const float dither = (float(kDitherThresholds[x & 7][y & 7]) - 0.5f) * 0.015625f;
    return int64_t(float(count) * density + dither);
}

float ClampDetailDensity(float density)
{
    // std::clamp would pass a NaN through, and converting that to an integer count is undefined,
    // so a density that is not finite builds nothing.
    return std::isfinite(density) ? std::clamp(density, 0.0f, 1.0f) : 0.0f;
}

/// A NaN (from a stored colour or a noise spread that is not finite) gives 0.
uint8_t DetailColorByte(float value)
{
    if (!(value > 0.0f))
        return 0;
    // Rounds to the nearest byte: 0.5 gives 128, and the cap at 1 keeps the largest result at 255.
    return uint8_t(std::min(value, 1.0f) * 255.0f + 0.5f);
}

/// ((tint + 1) × colour) >> 8 per byte, tint and result in the mesh's byte order.
ColorRGBA32 MultiplyDetailColor(const ColorRGBA32& color, const uint8_t (&tint)[4], bool blueFirst)
{
    // The tint arrives already in mesh order, so the prototype's red and blue are picked to match
    // it. Adding 1 makes 255 neutral, (256 × c) >> 8 = c, while 127 halves: (128 × 200) >> 8 =
    // 100.
    const uint8_t first = blueFirst ? color.b : color.r;
    const uint8_t third = blueFirst ? color.r : color.b;
    return ColorRGBA32(uint8_t(((tint[0] + 1) * first) >> 8), uint8_t(((tint[1] + 1) * color.g) >> 8),
        uint8_t(((tint[2] + 1) * third) >> 8), uint8_t(((tint[3] + 1) * color.a) >> 8));
}

template<class T>
void StoreDetailVertex(const DetailVertexChannel& channel, int32_t vertex, const T& value)
{
    // Channels may be interleaved, so the copy makes no assumption about the alignment of the
    // target; the offset is computed in size_t to keep it from wrapping at 32 bits.
    if (channel.base != nullptr)
        std::memcpy(static_cast<uint8_t*>(channel.base) + size_t(vertex) * channel.stride, &value, sizeof(T));
}

/// The channel of the mesh's block when it holds `format` with at least `dimension` components.
DetailVertexChannel DetailMeshChannel(VertexData& data, int channel, uint8_t format, uint8_t dimension)
{
    const ChannelInfo& info = data.GetChannel(channel);
    uint8_t* base = data.GetChannelDataPtr(channel);
    // A layout that does not match yields a null base, which StoreDetailVertex skips, so the
    // channel stays unwritten instead of receiving values of the wrong size. A returned pointer
    // lasts only as long as the mesh's vertex block stays in place.
    if (base == nullptr || info.format != format || info.dimension < dimension)
        return {};
    return {base, data.GetChannelStride(channel)};
}
} // namespace

// Counting and generating both select slots through this function, so they agree on which layers
// take part. A change to the conditions affects both passes alike.
const DetailPrototype* DetailDatabase::SlotPrototype(uint8_t layer, int32_t renderMode) const
{
    if (layer >= m_DetailPrototypes.size())
        return nullptr;
    const DetailPrototype& prototype = m_DetailPrototypes[layer];
    // The refresh fills all four arrays or none; a prototype handed over with others is skipped.
    const size_t vertices = prototype.vertices.size();
    // Rejecting empty vertices and triangles also protects the callers, which divide by both
    // sizes. Normals are not checked here because the generator has a fallback for them.
    if (prototype.renderMode != renderMode || vertices == 0 || prototype.triangles.empty() ||
        prototype.uvs.size() != vertices || prototype.colors.size() != vertices)
        return nullptr;
    return &prototype;
}

// First of two passes: its totals size the buffers that GeneratePatchGeometry then fills. The
// mode, density and patch must be the same in both calls for the sizes to fit.
void DetailDatabase::CountPatchGeometry(int32_t x, int32_t y, int32_t renderMode, float density, int32_t& vertexCount,
    int32_t& indexCount) const
{
    vertexCount = indexCount = 0;
    // The grid check comes first because the code below divides by the cells per patch, which must
    // not be zero.
    if (!HasDetailGrid() || x < 0 || y < 0 || x >= m_PatchCount || y >= m_PatchCount)
        return;
    density = ClampDetailDensity(density);
    const DetailPatch& patch = PatchAt(x, y);
    const int32_t samples = m_PatchSamples;
    const size_t cells = size_t(samples) * size_t(samples);
    // Slots whose counts are missing are left out (the consistency check clears such patches).
    const size_t slots = std::min(patch.layerIndices.size(), patch.numberOfObjects.size() / cells);
    int64_t vertices = 0, indices = 0;
    for (size_t slot = 0; slot < slots; ++slot)
    {
        const DetailPrototype* prototype = SlotPrototype(patch.layerIndices[slot], renderMode);
        if (prototype == nullptr)
            continue;
        const int64_t perObjectVertices = int64_t(prototype->vertices.size());
        const int64_t perObjectIndices = int64_t(prototype->triangles.size());
        const uint8_t* counts = patch.numberOfObjects.data() + slot * cells;
        int64_t total = 0;
        for (int32_t cy = 0; cy < samples; ++cy)
            for (int32_t cx = 0; cx < samples; ++cx)
                if (const uint8_t count = counts[size_t(cy) * size_t(samples) + size_t(cx)])
                    total += DitheredDetailCount(count, density, cx, cy);
        // The number of whole objects that fit both remaining budgets. With 60000 vertices and
        // 90000 indices used, a prototype of 24 vertices and 36 indices gets min(5000 / 24, 300000
        // / 36) = min(208, 8333) = 208 objects. A later layer with a smaller prototype may still
        // use what is left.
        const int64_t limit = std::min((kMaxDetailPatchVertices - vertices) / perObjectVertices,
            (kMaxDetailPatchIndices - indices) / perObjectIndices);
        if (limit < total)
        {
            ReportLogEntry("The combined number of detail object vertices in one single patch is exceeding the limit "
                           "(65k). Try decreasing detail density or detail resolution per patch.",
                0, __FILE__, __LINE__, kLogModeWarning, 0);
            total = limit;
        }
        vertices += total * perObjectVertices;
        indices += total * perObjectIndices;
    }
    // The cut above holds the sums to 65000 and 390000, so narrowing them loses nothing.
    vertexCount = int32_t(vertices);
    indexCount = int32_t(indices);
}

// Second pass: walks the slots, then the cells, then the objects of a cell, appending each
// object's vertices and indices after the previous one's. It returns what was really written,
// which can be less than the capacities.
DetailPatchGenerated DetailDatabase::GeneratePatchGeometry(int32_t x, int32_t y, const Vector3f& size, int32_t renderMode,
    float density, const DetailPatchStreams& streams, int32_t vertexCapacity, int32_t indexCapacity) const
{
    DetailPatchGenerated result;
    if (!HasDetailGrid() || x < 0 || y < 0 || x >= m_PatchCount || y >= m_PatchCount || m_Owner == nullptr)
        return result;
    density = ClampDetailDensity(density);
    const Heightmap& heightmap = m_Owner->GetHeightmap();
    const bool blueFirst = GetGpuCapabilities().swapRedBlueInColors;
    const DetailPatch& patch = PatchAt(x, y);
    const int32_t patches = m_PatchCount;
    const int32_t samples = m_PatchSamples;
    const size_t cells = size_t(samples) * size_t(samples);
    const size_t slots = std::min(patch.layerIndices.size(), patch.numberOfObjects.size() / cells);
    // Positions are worked out as fractions of the terrain's side. With 16 patches of 8 samples a
    // cell is 1/128 wide, and patch 3 starts at 3/16 = 0.1875.
    const float cellSize = 1.0f / (float(samples) * float(patches));
    const float patchX = float(x) / float(patches);
    const float patchY = float(y) / float(patches);
    // Distinct for every patch of the grid: with 16 patches a side, patch (3, 5) gets 5 + 16 × 3 =
    // 53.
    const uint32_t patchSeed = uint32_t(y) + uint32_t(patches) * uint32_t(x);
    // References into the result, so the early return inside the loops still reports exactly the
    // objects completed so far.
    int32_t& v = result.vertexCount;
    int32_t& i = result.indexCount;
    // Billboards and grass take the terrain normal of every object, four Sobel normals each: the
    // patch's own samples' normals are worked out once when there are no more of them than
    // vertices to build.
    HeightmapNormalWindow normals;
    if (renderMode != kDetailRenderModeVertexLit)
    {
        const double samplesPerPatch = double(heightmap.GetWidth() - 1) / double(patches);
        // The window starts one sample before the patch and has spare samples past its end for
        // interpolation. A heightmap 513 wide with 16 patches has 32 samples a patch: patch 3 gets
        // x0 = 96 - 1 = 95 and side 36, covering 95 to 130 where its own samples are 96 to 128.
        const int32_t x0 = int32_t(std::floor(double(x) * samplesPerPatch)) - 1;
        const int32_t z0 = int32_t(std::floor(double(y) * samplesPerPatch)) - 1;
        const int32_t side = int32_t(std::ceil(samplesPerPatch)) + 4;
        // In that example the 1296 normals are prepared only when at least 1296 vertices are to be
        // built; otherwise the window is passed on unfilled.
        if (int64_t(side) * side <= vertexCapacity)
            heightmap.FillNormalWindow(x0, z0, side, side, normals);
    }

    for (size_t slot = 0; slot < slots; ++slot)
    {
        const DetailPrototype* prototype = SlotPrototype(patch.layerIndices[slot], renderMode);
        if (prototype == nullptr)
            continue;
        // Capping before the cast keeps a huge array size from turning negative; such a prototype
        // simply finds no room below.
        const int32_t perObjectVertices = int32_t(std::min<size_t>(prototype->vertices.size(), INT32_MAX));
        const int32_t perObjectIndices = int32_t(std::min<size_t>(prototype->triangles.size(), INT32_MAX));
        const bool ownNormals = prototype->normals.size() == prototype->vertices.size();
        const uint8_t* counts = patch.numberOfObjects.data() + slot * cells;
        for (int32_t cy = 0; cy < samples; ++cy)
        {
            for (int32_t cx = 0; cx < samples; ++cx)
            {
                // The index runs on across the slots, so two layers in the same cell get different
                // seeds.
                const size_t cell = slot * cells + size_t(cy) * size_t(samples) + size_t(cx);
                const int32_t stored = counts[size_t(cy) * size_t(samples) + size_t(cx)];
                if (stored == 0)
                    continue;
                // Room is taken before the density is applied, unlike in CountPatchGeometry, which
                // cuts a layer's thinned total. With room for 10, 16 stored and density 0.5, about
                // 5 objects are placed although 8 would fit, so a thinned patch near the limit can
                // end up below its count.
                const int64_t room = std::min<int64_t>((kMaxDetailPatchVertices - v) / perObjectVertices,
                    (kMaxDetailPatchIndices - i) / perObjectIndices);
                const int64_t objects = DitheredDetailCount(std::min<int64_t>(room, stored), density, cx, cy);
                if (objects < 1)
                    continue;
                // For patch seed 53 and cell 10 the seed is 10 + 1013 × 53 = 53699. Because each
                // cell starts afresh, a lower density keeps the cell's first objects where they
                // were and drops the later ones.
                DetailRandom random(uint32_t(cell) + 1013u * patchSeed);
                for (int64_t object = 0; object < objects; ++object)
                {
                    // Never past what the caller made room for.
                    if (int64_t(v) + perObjectVertices > vertexCapacity || int64_t(i) + perObjectIndices > indexCapacity)
                        return result;
                    // The order and number of draws per object fix the layout: x, z, then an angle
                    // for the modes other than billboards. An extra draw would move all the later
                    // objects of the cell.
                    const float r1 = random.NextFloat();
                    const float r2 = random.NextFloat();
                    const float nx = patchX + float(cx) * cellSize + r1 * cellSize;
                    const float nz = patchY + float(cy) * cellSize + r2 * cellSize;
                    // The height is used as the heightmap returns it; only x and z are scaled by
                    // the terrain size.
                    const Vector3f ground(nx * size.x, heightmap.GetInterpolatedHeight(nx, nz), nz * size.z);
                    // Maps noise from -0.69 to 0.793 onto 0 to 1; noise 0 gives about 0.465.
                    // Sampling at the ground position lets neighbouring objects share similar
                    // colours and sizes. The result is not clamped here; DetailColorByte limits
                    // the colours.
                    float healthy =
                        (PerlinNoise(ground.x * prototype->noiseSpread, ground.z * prototype->noiseSpread) + 0.69f) / 1.483f;
                    // A stored spread that is not finite gives no noise: the dry end.
                    if (!std::isfinite(healthy))
                        healthy = 0.0f;
                    const float dry = 1.0f - healthy;
                    const ColorRGBAf& h = prototype->healthyColor;
                    const ColorRGBAf& d = prototype->dryColor;
                    const uint8_t red = DetailColorByte(d.r * dry + h.r * healthy);
                    const uint8_t blue = DetailColorByte(d.b * dry + h.b * healthy);
                    const uint8_t tint[4] = {blueFirst ? blue : red, DetailColorByte(d.g * dry + h.g * healthy),
                        blueFirst ? red : blue, DetailColorByte(d.a * dry + h.a * healthy)};
                    const Vector2f terrainPosition(nx, nz);

                    if (renderMode == kDetailRenderModeBillboard)
                    {
                        // Size follows health: widths 1 to 2 and heights 1 to 2 at healthy 0.5
                        // give a half width of 0.75 and a height of 1.5.
                        const float halfWidth = prototype->minWidth * 0.5f +
                            (prototype->maxWidth - prototype->minWidth) * 0.5f * healthy;
                        const float height = prototype->minHeight + (prototype->maxHeight - prototype->minHeight) * healthy;
                        result.maxHalfWidth = std::max(result.maxHalfWidth, halfWidth);
                        result.maxHeight = std::max(result.maxHeight, height);
                        const Vector3f normal = heightmap.GetInterpolatedNormal(nx, nz, normals);
                        // Every vertex of a billboard sits on the same ground point and carries
                        // its corner offset in the tangent channel. The order is lower left, upper
                        // left, upper right, lower right, which the prototype's uvs and triangles
                        // must share; k & 3 keeps the index in range for any vertex count.
                        const Vector4f corners[4] = {{-halfWidth, 0.0f, 0.0f, 0.0f}, {-halfWidth, height, 0.0f, 0.0f},
                            {halfWidth, height, 0.0f, 0.0f}, {halfWidth, 0.0f, 0.0f, 0.0f}};
                        for (int32_t k = 0; k < perObjectVertices; ++k)
                        {
                            StoreDetailVertex(streams.positions, v + k, ground);
                            StoreDetailVertex(streams.normals, v + k, normal);
                            StoreDetailVertex(streams.tangents, v + k, corners[k & 3]);
                        }
                    }
                    else
                    {
                        const float angle = random.NextFloat() * 6.283185f;
                        // A turn about the vertical axis; a quaternion takes the sine and cosine
                        // of half the angle.
                        const Quaternionf rotation(0.0f, std::sin(angle * 0.5f), 0.0f, std::cos(angle * 0.5f));
                        const float width = prototype->minWidth * dry + prototype->maxWidth * healthy;
                        const float height = prototype->minHeight * dry + prototype->maxHeight * healthy;
                        Matrix4x4f matrix;
                        // Width scales both x and z, so the object keeps its proportions on the
                        // ground whichever way it is turned.
                        matrix.SetTRS(ground, rotation, Vector3f(width, height, width));
                        const bool lit = renderMode == kDetailRenderModeVertexLit;
                        // Grass gives all its vertices the one terrain normal under the object, so
                        // it is shaded like the ground; lit meshes skip the lookup and turn their
                        // own normals below.
                        const Vector3f terrainNormal = lit ? Vector3f::zero : heightmap.GetInterpolatedNormal(nx, nz, normals);
                        for (int32_t k = 0; k < perObjectVertices; ++k)
                        {
                            StoreDetailVertex(streams.positions, v + k, matrix.MultiplyPoint3(prototype->vertices[size_t(k)]));
                            // A quad has no normals of its own: it faces up.
                            const Vector3f own = ownNormals ? prototype->normals[size_t(k)] : Vector3f(0.0f, 1.0f, 0.0f);
                            StoreDetailVertex(streams.normals, v + k, lit ? RotateVectorByQuat(rotation, own) : terrainNormal);
                        }
                    }
                    for (int32_t k = 0; k < perObjectVertices; ++k)
                    {
                        StoreDetailVertex(streams.uv0, v + k, prototype->uvs[size_t(k)]);
                        // One terrain position for the whole object, as a fraction of the
                        // terrain's side, not a coordinate per vertex.
                        StoreDetailVertex(streams.uv1, v + k, terrainPosition);
                        StoreDetailVertex(streams.colors, v + k, MultiplyDetailColor(prototype->colors[size_t(k)], tint, blueFirst));
                    }
                    // The prototype's indices count from 0, so they are shifted by the object's
                    // first vertex; v must therefore advance after this loop. The 65000 vertex
                    // limit keeps the sum within 16 bits.
                    if (streams.indices != nullptr)
                        for (int32_t k = 0; k < perObjectIndices; ++k)
                            streams.indices[i + k] = uint16_t(prototype->triangles[size_t(k)] + v);
                    v += perObjectVertices;
                    i += perObjectIndices;
                }
            }
        }
    }
    return result;
}

Mesh* DetailDatabase::BuildPatchMesh(int32_t x, int32_t y, const Vector3f& size, int32_t renderMode, float density) const
{
    int32_t vertexCount = 0, indexCount = 0;
    CountPatchGeometry(x, y, renderMode, density, vertexCount, indexCount);
    // Checked before the object is created, so an empty patch leaves nothing to destroy.
    if (vertexCount == 0 || indexCount == 0)
        return nullptr;
    auto* mesh = static_cast<Mesh*>(CreateObjectOfType(Mesh::GetClassTypeRecord()));
    if (mesh == nullptr)
        return nullptr;
    mesh->Reset();
    mesh->ApplyLoadedState(4);
    mesh->SetHideFlags(kPatchMeshHideFlags);
    FillPatchMesh(x, y, *mesh, size, renderMode, density, vertexCount, indexCount);
    return mesh;
}

void DetailDatabase::FillPatchMesh(int32_t x, int32_t y, Mesh& mesh, const Vector3f& size, int32_t renderMode,
    float density, int32_t vertexCount, int32_t indexCount) const
{
    // Five channels for every mode, plus the 0x80 bit for billboards, which adds the tangents
    // holding the corners.
    const uint32_t channels = renderMode == kDetailRenderModeBillboard ? 0x9Fu : 0x1Fu;
    mesh.Clear(true);
    mesh.ResizeVertices(uint32_t(std::max(vertexCount, 0)), channels);
    // The channel pointers are taken after the resize, since they point into the block it sets up,
    // and must not be used after the second resize below.
    VertexData& data = mesh.GetGeometry().m_VertexData;
    DetailPatchStreams streams;
    streams.positions = DetailMeshChannel(data, kVertexChannelVertex, kVertexFormatFloat, 3);
    streams.normals = DetailMeshChannel(data, kVertexChannelNormal, kVertexFormatFloat, 3);
    streams.colors = DetailMeshChannel(data, kVertexChannelColor, kVertexFormatColor, 4);
    streams.uv0 = DetailMeshChannel(data, kVertexChannelTexCoord0, kVertexFormatFloat, 2);
    streams.uv1 = DetailMeshChannel(data, kVertexChannelTexCoord1, kVertexFormatFloat, 2);
    if (renderMode == kDetailRenderModeBillboard)
        streams.tangents = DetailMeshChannel(data, kVertexChannelTangent, kVertexFormatFloat, 4);
    dynamic_array<uint16_t> indices(kMemTempAlloc);
    // Sized for the counted indices and left uninitialized; just the generated part is passed to
    // the mesh.
    indices.resize_uninitialized(size_t(std::max(indexCount, 0)));
    streams.indices = indices.data();
    const DetailPatchGenerated generated =
        GeneratePatchGeometry(x, y, size, renderMode, density, streams, vertexCount, indexCount);
    // A thinned layer may leave fewer objects than counted: unused vertices would widen the bounds.
    if (generated.vertexCount < vertexCount)
        mesh.ResizeVertices(uint32_t(generated.vertexCount), channels);
    mesh.SetColorOrderForDevice(false);
    mesh.SetIndices16(indices.data(), uint32_t(generated.indexCount), 0, kPrimitiveTriangles, true);
    mesh.MarkDataChanged(channels, false);
    // Must follow the trimming of unused vertices, because the box is taken from the vertices the
    // mesh holds.
    mesh.RecalculateBounds();
    if (renderMode != kDetailRenderModeBillboard)
        return;
    // The billboards stand on collapsed ground points: grow the box to hold the quads.
    AABB bounds = mesh.GetBounds();
    const float height = generated.maxHeight;
    // Sideways the box grows by the larger of height and half width, so a quad leaning over by its
    // full height still fits.
    const float width = std::max(height, generated.maxHalfWidth);
    // Raising the centre and the extent by the same half height leaves the bottom in place and
    // lifts the top: a box from 0 to 5 with height 2 goes from centre and extent 2.5 to 3.5,
    // spanning 0 to 7.
    bounds.m_Center.y += height * 0.5f;
    bounds.m_Extent += Vector3f(width, height * 0.5f, width);
    mesh.SetBounds(bounds);
}

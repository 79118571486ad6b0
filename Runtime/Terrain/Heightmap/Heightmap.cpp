/*
 * Keeps a terrain's height samples on a square grid, with everything derived from them: errors and
 * height ranges of a patch hierarchy, normals, render vertices and a physics height field. Sample
 * (x, z) lies at x · m_Height + z, and patches are numbered level by level from the finest to the
 * single top patch. An edit writes samples, then updates physics, then patch data, and notifies
 * the owner last. A new resolution replaces all arrays together, because their sizes have to match
 * m_Levels; CheckConsistency restores that match for stored data. Errors and ranges are stored
 * without the vertical scale, which is applied when they are read.
 */
#include "Runtime/Terrain/Heightmap/Heightmap.h"

#include <algorithm>
#include <cstring>
#include <emmintrin.h>
#include <cmath>
#include <limits>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Terrain/TerrainData/TerrainChangedFlags.h"
#include "Runtime/Terrain/TerrainData/TerrainData.h"

namespace
{
// Turns a stored sample into a fraction of the full height: kMaxHeight becomes 1.
constexpr float kHeightmapNormalise = 1.0f / float(Heightmap::kMaxHeight);

/// offset(l): the patches of the levels finer than `level` on a hierarchy of `levels` levels.
int32_t HeightmapLevelOffset(int32_t levels, int32_t level)
{
    // Level i has 4^(levels − i) patches. With 2 levels these are 16, 4 and 1, so level 1 starts
    // at 16 and level 2 at 20.
    int32_t offset = 0;
    for (int32_t i = 0; i < level; ++i)
        offset += 1 << (2 * (levels - i));
    return offset;
}

/// The sample index of `v`, clamped into [0, count − 1]; count must be positive.
inline int32_t HeightmapClampCoordinate(int32_t v, int32_t count)
{
    return v < 0 ? 0 : (v >= count ? count - 1 : v);
}

/// The cell and the fraction inside it of the grid coordinate `v`, first brought into
/// [−2, count + 1], where every read clamps anyway: huge coordinates can neither overflow the
/// conversion nor leave an infinite fraction that turns a flat cell's zero slope into NaN.
inline void HeightmapCellOf(float v, int32_t count, int32_t& cell, float& fraction)
{
    // With a count of 33, a coordinate of 1000 becomes 34: cell 34, fraction 0, and both reads
    // clamp to sample 32. NaN passes through the clamp, so callers reject it first.
    const float limited = std::clamp(v, -2.0f, float(count) + 1.0f);
    cell = int32_t(limited);
    fraction = limited - float(cell);
}
} // namespace

// The owner may be null; the uses below check for it.
Heightmap::Heightmap(TerrainData* owner)
    : m_Owner(owner), m_Heights(kMemTerrain), m_PrecomputedError(kMemTerrain), m_MinMaxPatchHeights(kMemTerrain)
{
}

Heightmap::~Heightmap()
{
    // The arrays free themselves, but the height field belongs to the physics module and has to be
    // handed back.
    ReleasePhysicsHeightField();
}

int32_t Heightmap::GetTotalPatchCount() const
{
    // An impossible level count gives 0, so callers that compare array sizes with it stop before
    // any shift by a bad amount.
    if (m_Levels < 0 || m_Levels > kMaxLevels)
        return 0;
    // The finer levels plus the one patch at the top: with 1 level, 4 + 1 = 5.
    return HeightmapLevelOffset(m_Levels, m_Levels) + 1;
}

int32_t Heightmap::ClampedIndex(int32_t x, int32_t z) const
{
    // Clamping each coordinate repeats the border samples outside the grid. The second clamp
    // covers an array shorter than the grid. An empty array would give −1, so the caller has to
    // rule it out.
    const int64_t index =
        int64_t(HeightmapClampCoordinate(x, m_Width)) * m_Height + HeightmapClampCoordinate(z, m_Height);
    const int64_t last = int64_t(m_Heights.size()) - 1;
    return int32_t(std::min(index, last));
}

float Heightmap::GetRawSample(int32_t x, int32_t z) const
{
    if (m_Heights.empty() || m_Width <= 0 || m_Height <= 0)
        return 0.0f;
    return float(m_Heights[size_t(ClampedIndex(x, z))]);
}

float Heightmap::GetHeight(int32_t x, int32_t z) const
{
    // m_Scale.y is the full height of the terrain, whereas m_Scale.x and m_Scale.z are distances
    // between samples.
    return GetRawSample(x, z) * m_Scale.y * kHeightmapNormalise;
}

float Heightmap::GetInterpolatedHeight(float x, float z) const
{
    if (!std::isfinite(x) || !std::isfinite(z))
        return 0.0f;
    int32_t ix, iz;
    float fx, fz;
    HeightmapCellOf(x * float(m_Width - 1), m_Width, ix, fx);
    HeightmapCellOf(z * float(m_Height - 1), m_Height, iz, fz);
    const float h00 = GetHeight(ix, iz);
    const float h11 = GetHeight(ix + 1, iz + 1);
    // A cell is two triangles split along the diagonal from (0, 0) to (1, 1), and each uses its
    // own third corner. With h00 = 0, h10 = 4, h11 = 6, fx = 0.5 and fz = 0.25 the height is 0 + 2
    // + 0.5 = 2.5. On the diagonal both formulas give the same value, so the surface has no step
    // there.
    if (fx > fz)
    {
        const float h10 = GetHeight(ix + 1, iz);
        return h00 + (h10 - h00) * fx + (h11 - h10) * fz;
    }
    const float h01 = GetHeight(ix, iz + 1);
    return h00 + (h01 - h00) * fz + (h11 - h01) * fx;
}

void Heightmap::GetHeights(int32_t xBase, int32_t zBase, int32_t xCount, int32_t zCount, float* out) const
{
    if (m_Heights.empty())
        return;
    const int64_t last = int64_t(m_Heights.size()) - 1;
    for (int32_t j = 0; j < zCount; ++j)
        for (int32_t i = 0; i < xCount; ++i)
        {
            // The limits keep the read inside the array, not inside a row, so the rectangle has to
            // lie on the grid for each value to be its own sample.
            const int64_t index = std::min(int64_t(xBase + i) * m_Height + zBase + j, last);
            // The output has x running fastest, the opposite of the storage order and the same as
            // SetHeights takes. Values are fractions of the full height, without m_Scale.y.
            out[size_t(j) * size_t(xCount) + size_t(i)] = float(m_Heights[size_t(std::max<int64_t>(index, 0))]) * kHeightmapNormalise;
        }
}

// `defer` postpones only the costly patch errors: the samples, the physics field and the height
// ranges are updated in both cases. RecomputeInvalidPatches later supplies the errors.
void Heightmap::SetHeights(int32_t xBase, int32_t zBase, int32_t xCount, int32_t zCount, const float* values, bool defer)
{
    if (m_Heights.empty() || xCount <= 0 || zCount <= 0)
        return;
    // The physics samples are only needed when a height field exists to take them.
    const bool updatePhysics = m_PhysicsHeightField != nullptr;
    PhysicsHeightFieldSample* samples = nullptr;
    const size_t sampleCount = size_t(xCount) * size_t(zCount);
    if (updatePhysics)
        samples = static_cast<PhysicsHeightFieldSample*>(AllocateMemory(sampleCount * sizeof(PhysicsHeightFieldSample),
            16, kMemTempAlloc, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__));

    for (int32_t i = 0; i < xCount; ++i)
        for (int32_t j = 0; j < zCount; ++j)
        {
            // Rounds to the nearest step, so a value obtained from GetHeights goes back to the
            // sample it came from.
            const float scaled = std::floor(values[size_t(j) * size_t(xCount) + size_t(i)] * float(kMaxHeight) + 0.5f);
            // NaN goes to 0 like every value below the range.
            const int16_t q = scaled >= 0.0f ? int16_t(std::min(scaled, float(kMaxHeight))) : int16_t(0);
            // Samples past the grid are dropped: a clamped flat index would land in another row,
            // outside the patches recomputed for the rectangle.
            const int64_t x = int64_t(xBase) + i;
            const int64_t z = int64_t(zBase) + j;
            if (x >= 0 && x < m_Width && z >= 0 && z < m_Height)
                m_Heights[size_t(x * m_Height + z)] = q;
            // The physics block has x as its major index, matching the rows and columns set below,
            // while `values` has z as its major index.
            if (samples != nullptr)
                samples[size_t(i) * size_t(zCount) + size_t(j)] = {q, 0x80, 0};
        }

    if (samples != nullptr)
    {
        PhysicsHeightFieldDescription description;
        // The header describes the whole grid, so rows and columns are replaced by those of the
        // edited rectangle.
        FillHeightFieldHeader(description);
        description.rows = uint32_t(xCount);
        description.columns = uint32_t(zCount);
        description.samples = samples;
        // The sample buffer lives only until just after this call.
        GetPhysicsModuleInterface().ModifyHeightFieldSamples(m_PhysicsHeightField, xBase, zBase, description);
        FreeMemory(samples, kMemTempAlloc);
        // A collider's shape reads the field's samples when its geometry is set.
        TerrainPhysicsModuleInterface& terrainPhysics = GetTerrainPhysicsModuleInterface();
        for (Component* collider : m_Colliders)
            terrainPhysics.RefreshHeightFieldGeometry(*collider);
    }
    // Reads the new samples, so it must follow the loop above, and it must precede the
    // notification so that users find current ranges and errors.
    RecomputePatchData(xBase, zBase, xCount, zCount, defer);
    NotifyOwner(defer ? kTerrainHeightsChangedLodDeferred : kTerrainHeightsChanged);
}

namespace
{
/// The Sobel normal at (x, z) from the world heights h(a, b) of its eight neighbours.
template<class Heights>
Vector3f SobelNormal(const Heights& h, int32_t x, int32_t z, const Vector3f& scale)
{
    // The weights 1, 2, 1 on both sides over a distance of two samples add up to eight times the
    // slope, which is why the normal's y is 8. Ground rising by 1 over samples 1 apart gives dx =
    // 8 and the normal (−8, 8, 0), a slope of 45 degrees.
    const float dx = (h(x + 1, z - 1) + 2.0f * h(x + 1, z) + h(x + 1, z + 1) - h(x - 1, z - 1) - 2.0f * h(x - 1, z) -
                         h(x - 1, z + 1)) / scale.x;
    const float dz = (h(x - 1, z + 1) + 2.0f * h(x, z + 1) + h(x + 1, z + 1) - h(x - 1, z - 1) - 2.0f * h(x, z - 1) -
                         h(x + 1, z - 1)) / scale.z;
    // The y part is a constant 8, so a flat neighbourhood gives straight up.
    return NormalizeSafe(Vector3f(-dx, 8.0f, -dz));
}
} // namespace

Vector3f Heightmap::CalculateNormalSobel(int32_t x, int32_t z) const
{
    // Inside the grid no read needs clamping (the detail meshes ask for four normals an object).
    if (x >= 1 && z >= 1 && x + 1 < m_Width && z + 1 < m_Height &&
        m_Heights.size() == size_t(m_Width) * size_t(m_Height))
    {
        const int16_t* samples = m_Heights.data();
        const size_t stride = size_t(m_Height);
        // Multiplies in the same order as GetHeight, so this path and the clamped one below give
        // identical results.
        auto h = [&](int32_t a, int32_t b) {
            return float(samples[size_t(a) * stride + size_t(b)]) * m_Scale.y * kHeightmapNormalise;
        };
        return SobelNormal(h, x, z, m_Scale);
    }
    return SobelNormal([&](int32_t a, int32_t b) { return GetHeight(a, b); }, x, z, m_Scale);
}

Vector3f Heightmap::CalculateNormalSobelRespectingNeighbors(int32_t x, int32_t z, const TerrainNeighborLinks* links) const
{
    // Past the border the heights come from the adjoining terrain, so the slope there is measured
    // across the seam instead of against a repeated border sample.
    return SobelNormal([&](int32_t a, int32_t b) { return GetHeightRespectingNeighbors(a, b, links); }, x, z, m_Scale);
}

// `normalAt` supplies the normal of a grid sample, so the computed and the precomputed variants
// share one interpolation.
template<class Normals>
Vector3f Heightmap::InterpolateNormal(float x, float z, const Normals& normalAt) const
{
    // A coordinate that is not finite yields the zero vector, which is not a unit normal;
    // GetSteepness turns it into 90 degrees.
    if (!std::isfinite(x) || !std::isfinite(z))
        return Vector3f::zero;
    int32_t ix, iz;
    float fx, fz;
    HeightmapCellOf(x * float(m_Width - 1), m_Width, ix, fx);
    HeightmapCellOf(z * float(m_Height - 1), m_Height, iz, fz);
    const Vector3f n00 = normalAt(ix, iz);
    const Vector3f n10 = normalAt(ix + 1, iz);
    const Vector3f n01 = normalAt(ix, iz + 1);
    const Vector3f n11 = normalAt(ix + 1, iz + 1);
    // A blend of unit vectors is shorter than one whenever they differ, hence the normalisation
    // that follows.
    const Vector3f n = (n00 * (1.0f - fx) + n10 * fx) * (1.0f - fz) + (n01 * (1.0f - fx) + n11 * fx) * fz;
    return NormalizeSafe(n);
}

Vector3f Heightmap::GetInterpolatedNormal(float x, float z) const
{
    return InterpolateNormal(x, z, [&](int32_t a, int32_t b) { return CalculateNormalSobel(a, b); });
}

Vector3f Heightmap::GetInterpolatedNormal(float x, float z, const HeightmapNormalWindow& window) const
{
    return InterpolateNormal(x, z, [&](int32_t a, int32_t b) {
        // Samples outside the window, including those one past the grid, are computed on the spot.
        // The window therefore saves time without changing the result, as long as the heights have
        // not changed since it was filled.
        const int32_t i = a - window.x0;
        const int32_t j = b - window.z0;
        if (i >= 0 && j >= 0 && i < window.width && j < window.height)
            return window.normals[size_t(i) * size_t(window.height) + size_t(j)];
        return CalculateNormalSobel(a, b);
    });
}

void Heightmap::FillNormalWindow(int32_t x0, int32_t z0, int32_t width, int32_t height, HeightmapNormalWindow& window) const
{
    // Cuts the requested rectangle to the grid and shortens it by what was cut: x0 = −2 with width
    // 10 becomes x0 = 0 with width 8. A request entirely outside ends with a width of 0.
    window.x0 = std::clamp(x0, 0, std::max(m_Width, 0));
    window.z0 = std::clamp(z0, 0, std::max(m_Height, 0));
    window.width = std::clamp(width - (window.x0 - x0), 0, std::max(m_Width, 0) - window.x0);
    window.height = std::clamp(height - (window.z0 - z0), 0, std::max(m_Height, 0) - window.z0);
    window.normals.resize_uninitialized(size_t(window.width) * size_t(window.height));
    for (int32_t i = 0; i < window.width; ++i)
        for (int32_t j = 0; j < window.height; ++j)
            window.normals[size_t(i) * size_t(window.height) + size_t(j)] =
                CalculateNormalSobel(window.x0 + i, window.z0 + j);
}

float Heightmap::GetSteepness(float x, float z) const
{
    // Rounding can leave y slightly above 1, for which acos would return NaN.
    const float up = std::clamp(GetInterpolatedNormal(x, z).y, -1.0f, 1.0f);
    // From radians to degrees: a normal with y = 0.7071 gives 45.
    return std::acos(up) * 0.5f / float(M_PI) * 360.0f;
}

float Heightmap::GetHeightRespectingNeighbors(int32_t x, int32_t z, const TerrainNeighborLinks* links) const
{
    const Heightmap* current = this;
    // A neighbour counts only when its asset still resolves.
    auto neighbor = [](const TerrainNeighborLinks* link) -> const Heightmap* {
        // Returns null for an absent link, an ID of 0 or an asset that no longer exists; the
        // coordinate then stays outside and GetHeight clamps it.
        if (link == nullptr || link->terrainDataID == 0)
            return nullptr;
        const TerrainData* data = TerrainData::FindByInstanceID(link->terrainDataID);
        return data != nullptr ? &data->GetHeightmap() : nullptr;
    };
    if (links != nullptr)
    {
        // x is resolved first, and z then uses the links of the terrain reached. A corner is thus
        // found through the left or right neighbour's own bottom or top link.
        if (x < 0)
            if (const Heightmap* other = neighbor(links->left))
            {
                // Adjoining terrains share their border samples: sample 0 here is the left one's
                // last. With 33 samples, x = −1 becomes 31, not 32.
                x += other->m_Width - 1;
                current = other;
                links = links->left;
            }
        if (x >= current->m_Width)
            if (const Heightmap* other = neighbor(links->right))
            {
                // The same shared border on the other side: x = 33 on a grid of 33 becomes sample
                // 1 of the right neighbour.
                x -= current->m_Width - 1;
                current = other;
                links = links->right;
            }
        if (z < 0)
            if (const Heightmap* other = neighbor(links->bottom))
            {
                z += other->m_Height - 1;
                current = other;
                links = links->bottom;
            }
        if (z >= current->m_Height)
            if (const Heightmap* other = neighbor(links->top))
            {
                z -= current->m_Height - 1;
                current = other;
                links = links->top;
            }
    }
    return current->GetHeight(x, z);
}

Vector3f Heightmap::GetSize() const
{
    return Vector3f(float(m_Width - 1) * m_Scale.x, m_Scale.y, float(m_Height - 1) * m_Scale.z);
}

void Heightmap::SetSize(const Vector3f& size)
{
    // x and z become distances between samples and y the full height: 64 units over 33 samples
    // give 2. Patch errors and ranges stay valid, since they are stored without m_Scale.y.
    m_Scale = Vector3f(size.x / float(m_Width - 1), size.y, size.z / float(m_Height - 1));
    // The field is rebuilt before the collider shapes, because the shapes are made from it.
    RecreatePhysicsHeightField();
    UpdateColliderShapes();
    NotifyOwner(kTerrainHeightsChanged);
}

void Heightmap::SetThickness(float thickness)
{
    // Thickness concerns physics alone, so the owner is not notified, and an unchanged value
    // avoids rebuilding the field.
    if (thickness == m_Thickness)
        return;
    m_Thickness = thickness;
    RecreatePhysicsHeightField();
    UpdateColliderShapes();
}

int32_t Heightmap::GetAdjustedSize(int32_t requested)
{
    // A request of 100 gives q = 5, which rounds up to 8, so k = 3 and the size is 129. A request
    // that is already a grid size keeps it: 129 gives q = 7, then 8 and again 129.
    const int32_t q = std::min(requested, kMaxResolution) / 17;
    // The smallest power of two not below q, wrapping so that q ≤ 0 gives 0.
    uint32_t p = uint32_t(q) - 1u;
    p |= p >> 1;
    p |= p >> 2;
    p |= p >> 4;
    p |= p >> 8;
    p |= p >> 16;
    p += 1u;
    // __builtin_clz is undefined for 0, so that case is sorted out before the call.
    const int32_t highest = p == 0 ? -1 : 31 - __builtin_clz(p);
    // At least one level, which makes 33 the smallest size: a request of 33 gives q = 1, whose
    // exponent 0 is raised to 1.
    const int32_t k = std::max(1, highest);
    return 16 * (1 << k) + 1;
}

// Replaces the grid by zeros and sizes all arrays for `levels`. It neither touches physics nor
// notifies the owner, so SetResolution does both afterwards.
void Heightmap::ResetToZeroGrid(int32_t levels)
{
    const int32_t size = 16 * (1 << levels) + 1;
    const size_t samples = size_t(size) * size_t(size);
    const size_t patches = size_t(HeightmapLevelOffset(levels, levels) + 1);
    // Cell errors belong to the old grid and must not be taken for those of the new one.
    InvalidateCellErrors();
    // Emptied first, so that growing the arrays has no old contents to carry over.
    m_Heights.resize_uninitialized(0);
    m_PrecomputedError.resize_uninitialized(0);
    m_MinMaxPatchHeights.resize_uninitialized(0);
    // A file or a script names the size: a grid that cannot be had falls back to the smallest.
    if (!m_Heights.resize_uninitialized(samples, kAllocateOptionReturnNullIfOutOfMemory) ||
        !m_PrecomputedError.resize_uninitialized(patches, kAllocateOptionReturnNullIfOutOfMemory) ||
        !m_MinMaxPatchHeights.resize_uninitialized(2 * patches, kAllocateOptionReturnNullIfOutOfMemory))
    {
        const core::string message = FormatString(
            "Insufficient memory for a terrain heightmap of %d x %d samples; it is reset to a flat 33 x 33 grid",
            size, size);
        ReportLogEntry(message.c_str(), 0, __FILE__, __LINE__, kLogModeError, GetOwnerInstanceID());
        // The retry at the smallest grid sets every member itself, and the condition ends the
        // recursion when that grid fails too.
        if (levels != kMinLevels)
            ResetToZeroGrid(kMinLevels);
        return;
    }
    // memset: the grid may hold a billion samples.
    std::memset(m_Heights.data(), 0, m_Heights.size() * sizeof(int16_t));
    std::fill(m_PrecomputedError.begin(), m_PrecomputedError.end(), 0.0f);
    std::fill(m_MinMaxPatchHeights.begin(), m_MinMaxPatchHeights.end(), 0.0f);
    // The dimensions change only after all three allocations have succeeded.
    m_Levels = levels;
    m_Width = m_Height = size;
    // Otherwise the first edit would measure every cell of the largest patches, which is every
    // sample a few times over: minutes on the largest grid a file or a script may ask for.
    KeepFlatCellErrors();
}

void Heightmap::SetResolution(int32_t requested)
{
    const int32_t size = GetAdjustedSize(requested);
    // Recovers the level count from the size: 129 gives 128 / 16 = 8, whose exponent is 3. m_Scale
    // is kept, so the terrain's extent grows with its sample count; a caller that wants a certain
    // size sets it afterwards.
    ResetToZeroGrid(31 - __builtin_clz(uint32_t(size - 1) / 16u));
    RecreatePhysicsHeightField();
    UpdateColliderShapes();
    NotifyOwner(kTerrainHeightsChanged);
}

void Heightmap::CheckConsistency()
{
    // Checked first, because the grid size and the patch count below both shift by m_Levels.
    if (m_Levels < kMinLevels || m_Levels > kMaxLevels)
    {
        const core::string message = FormatString(
            "Terrain heightmap has %d levels, outside [%d, %d]; it is reset to a flat 33 x 33 grid", m_Levels,
            kMinLevels, kMaxLevels);
        ReportLogEntry(message.c_str(), 0, __FILE__, __LINE__, kLogModeError, GetOwnerInstanceID());
        ResetToZeroGrid(1);
        return;
    }
    // The dimensions follow from the levels, so they cannot contradict them.
    m_Width = m_Height = 16 * (1 << m_Levels) + 1;
    const size_t samples = size_t(m_Width) * size_t(m_Height);
    if (m_Heights.size() != samples)
    {
        // The levels are one stored integer: a grid of their size would be made from nothing the
        // asset holds (up to 32769 x 32769 samples). Stored errors and ranges of other samples
        // would give wrong bounds too: the smallest flat grid's zeros are exact.
        const core::string message = FormatString(
            "Terrain data '%s' stores %zu height samples where its %d levels need %d x %d; its heightmap is reset "
            "to a flat 33 x 33 grid",
            GetOwnerName(), m_Heights.size(), m_Levels, m_Width, m_Height);
        ReportLogEntry(message.c_str(), 0, __FILE__, __LINE__, kLogModeError, GetOwnerInstanceID());
        ResetToZeroGrid(kMinLevels);
        return;
    }
    const size_t patches = size_t(GetTotalPatchCount());
    // Stored patch data of the right size is taken as it is; recomputing it would read every
    // sample on each of the levels.
    if (m_PrecomputedError.size() == patches && m_MinMaxPatchHeights.size() == 2 * patches)
        return;
    // RecomputePatchData returns early unless both arrays have their final size, so they are
    // resized before the call.
    m_PrecomputedError.resize_initialized(patches, 0.0f);
    m_MinMaxPatchHeights.resize_initialized(2 * patches, 0.0f);
    RecomputePatchData(0, 0, m_Width, m_Height, false);
}

int32_t Heightmap::GetPatchIndex(int32_t px, int32_t pz, int32_t level) const
{
    // Patches of a level are stored with px running fastest. With 2 levels, patch (1, 1) of level
    // 1 has index 16 + 1 · 2 + 1 = 19.
    const int32_t n = 1 << (m_Levels - level);
    return HeightmapLevelOffset(m_Levels, level) + pz * n + px;
}

void Heightmap::GetPatchCoordinates(int32_t index, int32_t& px, int32_t& pz, int32_t& patchesPerSide) const
{
    // The inverse of GetPatchIndex: 19 minus the 16 patches of level 0 leaves 3, which is patch
    // (1, 1) of the two by two in level 1. An index outside the hierarchy leaves the outputs
    // unchanged.
    int32_t rest = index;
    for (int32_t level = 0; level <= m_Levels && rest >= 0; ++level)
    {
        const int32_t n = 1 << (m_Levels - level);
        if (rest < n * n)
        {
            px = rest % n;
            pz = rest / n;
            patchesPerSide = n;
            return;
        }
        rest -= n * n;
    }
}

float Heightmap::GetPatchError(int32_t px, int32_t pz, int32_t level) const
{
    // The stored error is a fraction of the full height; for a patch whose error was deferred it
    // is infinite.
    return m_PrecomputedError[size_t(GetPatchIndex(px, pz, level))] * m_Scale.y;
}

AABB Heightmap::GetPatchBounds(int32_t px, int32_t pz, int32_t level) const
{
    const int32_t index = GetPatchIndex(px, pz, level);
    // The side of the patch in samples, doubling with each level.
    const float span = float(kPatchCells * (1 << level));
    const Vector3f minimum(float(px) * span * m_Scale.x, m_MinMaxPatchHeights[2 * size_t(index)] * m_Scale.y,
        float(pz) * span * m_Scale.z);
    const Vector3f maximum(float(px + 1) * span * m_Scale.x, m_MinMaxPatchHeights[2 * size_t(index) + 1] * m_Scale.y,
        float(pz + 1) * span * m_Scale.z);
    Vector3f extent = (maximum - minimum) * 0.5f;
    // A flat patch would have a box of no height, so it gets a small minimum before the owner's
    // multiplier is applied.
    extent.y = std::max(extent.y, 0.0001f);
    const Vector3f multiplier = m_Owner != nullptr ? m_Owner->GetPatchBoundsMultiplier() : Vector3f(1.0f, 1.0f, 1.0f);
    extent = Vector3f(extent.x * multiplier.x, extent.y * multiplier.y, extent.z * multiplier.z);
    return AABB((minimum + maximum) * 0.5f, extent);
}

namespace
{
/// Four samples `step` apart from `row`, as floats: the int16 values sign-extended.
inline __m128 LoadHeightmapSamples(const int16_t* row, int32_t step)
{
    // Reads exactly four samples when they are adjacent, and gathers them one by one when a
    // coarser level skips samples.
    __m128i words;
    if (step == 1)
        words = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row));
    else
        words = _mm_setr_epi16(row[0], row[step], row[2 * step], row[3 * step], 0, 0, 0, 0);
    // Doubling each word puts the sample into the upper half of a 32-bit lane, and the arithmetic
    // shift brings it down with its sign: −2 is 0xFFFE, the lane 0xFFFEFFFE, and the result −2.
    return _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpacklo_epi16(words, words), 16));
}
} // namespace

// Writes kPatchVertices × kPatchVertices vertices, x as the outer index. Each channel with a null
// base is left out. The work goes row by row: heights and slope sums, normals from the sums,
// border normals one at a time, then the output.
void Heightmap::FillPatchVertices(const HeightmapVertexChannel& positions, const HeightmapVertexChannel& normals,
    const HeightmapVertexChannel& uvs, int32_t px, int32_t pz, int32_t level, const TerrainNeighborLinks* links) const
{
    const int32_t step = 1 << level;
    // The uvs run from 0 to 1 over the whole terrain, not over the patch.
    const float uScale = m_Width > 1 ? 1.0f / float(m_Width - 1) : 0.0f;
    const float vScale = m_Height > 1 ? 1.0f / float(m_Height - 1) : 0.0f;
    // Direct reads are allowed only when the array holds the full grid; otherwise every vertex
    // takes the clamped path.
    const bool dense = m_Width > 0 && m_Height > 0 && m_Heights.size() == size_t(m_Width) * size_t(m_Height);
    const int16_t* samples = m_Heights.data();
    const size_t stride = size_t(m_Height);
    // Local copies: the output stores could alias the members, which the compiler would otherwise
    // read again after every store.
    const Vector3f scale = m_Scale;
    const auto world = [&scale](int16_t sample) { return float(sample) * scale.y * kHeightmapNormalise; };
    // What depends only on the column: its sample, whether its reads stay on the grid, its z and v.
    int32_t columnSample[kPatchVertices];
    bool columnInside[kPatchVertices];
    float columnZ[kPatchVertices];
    float columnV[kPatchVertices];
    for (int32_t b = 0; b < kPatchVertices; ++b)
    {
        // At level 1 the columns of patch 1 are samples 32, 34 and so on up to 64, so its first
        // column is the last one of patch 0.
        const int32_t sz = (kPatchCells * pz + b) * step;
        columnSample[b] = sz;
        // The slope reads the directly adjacent samples whatever the level is, so a vertex has the
        // same normal at every level and only the grid's outermost samples are excluded.
        columnInside[b] = dense && sz >= 1 && sz + 1 < m_Height;
        columnZ[b] = float(sz) * scale.z;
        columnV[b] = float(sz) * vScale;
    }
    // Position, normal and uv of a vertex side by side in 32 bytes, as the renderer lays them out.
    constexpr int32_t kInterleavedStride = 32;
    uint8_t* const interleavedBase = static_cast<uint8_t*>(positions.base);
    // The fast output writes whole 32-byte vertices, so it is allowed only when the three channels
    // are exactly the parts at offsets 0, 12 and 24 of one buffer.
    const bool interleaved = interleavedBase != nullptr && positions.stride == kInterleavedStride &&
        normals.stride == kInterleavedStride && uvs.stride == kInterleavedStride &&
        static_cast<uint8_t*>(normals.base) == interleavedBase + 12 && static_cast<uint8_t*>(uvs.base) == interleavedBase + 24;
    const __m128 scaleY = _mm_set1_ps(scale.y), normalise = _mm_set1_ps(kHeightmapNormalise), two = _mm_set1_ps(2.0f);
    const auto worldOf = [&](const int16_t* row) { return _mm_mul_ps(_mm_mul_ps(LoadHeightmapSamples(row, step), scaleY), normalise); };
    for (int32_t a = 0; a < kPatchVertices; ++a)
    {
        const int32_t sx = (kPatchCells * px + a) * step;
        // A row's Sobel sums first (one sample read each, the height from the middle one), four
        // columns at a time where all four read inside the grid, then its normals four at a time.
        // Only samples on the border read past the grid, where a neighbour's heights count: those
        // take the per-sample path. The arithmetic is the per-sample path's, in its order, so all
        // give the same bits.
        alignas(16) float heights[kPatchVertices + 3] = {};
        // Three extra entries let the groups of four run past the last vertex: the last group
        // starts at 16 and ends at 19. The zeros keep the unused and the border entries defined.
        alignas(16) float sumX[kPatchVertices + 3] = {};
        alignas(16) float sumZ[kPatchVertices + 3] = {};
        alignas(16) float normal[3][kPatchVertices + 3] = {};
        bool border[kPatchVertices];
        const bool rowInside = dense && sx >= 1 && sx + 1 < m_Width;
        // Starts at the row before the vertices' own, the first of the three rows a slope needs.
        // It stays null for border rows, which do not read through it.
        const int16_t* row0 = rowInside ? samples + size_t(sx - 1) * stride : nullptr;
        int32_t b = 0;
        while (b < kPatchVertices)
        {
            const int32_t sz = columnSample[b];
            if (rowInside && b + 4 <= kPatchVertices && columnInside[b] && columnInside[b + 3])
            {
                // Columns rise with b, so the first and the last of four inside means all four.
                const int16_t* r0 = row0 + size_t(sz);
                // Rows x − 1, x and x + 1 of the grid; below, the letters a, b and c stand for
                // columns z − 1, z and z + 1.
                const int16_t* r1 = r0 + stride;
                const int16_t* r2 = r1 + stride;
                const __m128 a0 = worldOf(r0 - 1), b0 = worldOf(r0), c0 = worldOf(r0 + 1);
                const __m128 a1 = worldOf(r1 - 1), b1 = worldOf(r1), c1 = worldOf(r1 + 1);
                const __m128 a2 = worldOf(r2 - 1), b2 = worldOf(r2), c2 = worldOf(r2 + 1);
                _mm_storeu_ps(heights + b, b1);
                // The slope along x, in the same order of additions as SobelNormal and not yet
                // divided by the sample distance.
                _mm_storeu_ps(sumX + b,
                    _mm_sub_ps(_mm_sub_ps(_mm_sub_ps(_mm_add_ps(_mm_add_ps(a2, _mm_mul_ps(two, b2)), c2), a0),
                                   _mm_mul_ps(two, b0)),
                        c0));
                // The same for z, with the columns on either side taking the part of the rows.
                _mm_storeu_ps(sumZ + b,
                    _mm_sub_ps(_mm_sub_ps(_mm_sub_ps(_mm_add_ps(_mm_add_ps(c0, _mm_mul_ps(two, c1)), c2), a0),
                                   _mm_mul_ps(two, a1)),
                        a2));
                for (int32_t k = 0; k < 4; ++k)
                    border[b + k] = false;
                b += 4;
                continue;
            }
            // Reached for border vertices, for the columns before the first full group and for the
            // remainder at the end of a row.
            border[b] = !(rowInside && columnInside[b]);
            // The sums stay zero here, because a border vertex gets its normal from the
            // neighbour-aware path further down.
            if (border[b])
                heights[b] = GetHeight(sx, sz);
            else
            {
                const int16_t* r0 = row0 + size_t(sz);
                const int16_t* r1 = r0 + stride;
                const int16_t* r2 = r1 + stride;
                heights[b] = world(r1[0]);
                sumX[b] = world(r2[-1]) + 2.0f * world(r2[0]) + world(r2[1]) - world(r0[-1]) - 2.0f * world(r0[0]) -
                    world(r0[1]);
                sumZ[b] = world(r0[1]) + 2.0f * world(r1[1]) + world(r2[1]) - world(r0[-1]) - 2.0f * world(r1[-1]) -
                    world(r2[-1]);
            }
            ++b;
        }
        // A caller that wants positions only passes no normal channel and skips this work.
        if (normals.base != nullptr)
        {
            const __m128 scaleX = _mm_set1_ps(scale.x), scaleZ = _mm_set1_ps(scale.z);
            const __m128 sign = _mm_set1_ps(-0.0f), eight = _mm_set1_ps(8.0f), sixtyFour = _mm_set1_ps(64.0f);
            // A normal of the inside is never shorter than 8 before it is normalised.
            for (int32_t c = 0; c < kPatchVertices; c += 4)
            {
                // Flipping the sign bit negates, as a normal leans away from rising ground.
                const __m128 x = _mm_xor_ps(_mm_div_ps(_mm_load_ps(sumX + c), scaleX), sign);
                const __m128 z = _mm_xor_ps(_mm_div_ps(_mm_load_ps(sumZ + c), scaleZ), sign);
                const __m128 length =
                    _mm_sqrt_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(x, x), sixtyFour), _mm_mul_ps(z, z)));
                _mm_store_ps(normal[0] + c, _mm_div_ps(x, length));
                _mm_store_ps(normal[1] + c, _mm_div_ps(eight, length));
                _mm_store_ps(normal[2] + c, _mm_div_ps(z, length));
            }
        }
        const float rowX = float(sx) * scale.x;
        const float rowU = float(sx) * uScale;
        uint8_t* positionOut = static_cast<uint8_t*>(positions.base);
        uint8_t* normalOut = static_cast<uint8_t*>(normals.base);
        uint8_t* uvOut = static_cast<uint8_t*>(uvs.base);
        // Must follow the vector pass, which has written placeholder normals from zero sums into
        // the border entries.
        if (normalOut != nullptr)
            for (int32_t c = 0; c < kPatchVertices; ++c)
                if (border[c])
                {
                    const Vector3f value = CalculateNormalSobelRespectingNeighbors(sx, columnSample[c], links);
                    normal[0][c] = value.x;
                    normal[1][c] = value.y;
                    normal[2][c] = value.z;
                }
        int32_t c = 0;
        if (interleaved)
        {
            // The renderer's vertex: position, normal and uv in 32 bytes. Four vertices are two
            // 4 × 4 transposes of the row's arrays, stored as eight whole vectors.
            const __m128 x = _mm_set1_ps(rowX), u = _mm_set1_ps(rowU);
            // Handles the first 16 vertices of a row; `c` carries on into the scalar loop, which
            // writes the last one.
            for (; c + 4 <= kPatchVertices; c += 4)
            {
                // After the transposes each p holds x, y, z and the normal's x, and each q the
                // normal's y and z with u and v. A p and its q together are one vertex.
                __m128 p0 = x, p1 = _mm_loadu_ps(heights + c), p2 = _mm_loadu_ps(columnZ + c),
                       p3 = _mm_loadu_ps(normal[0] + c);
                __m128 q0 = _mm_loadu_ps(normal[1] + c), q1 = _mm_loadu_ps(normal[2] + c), q2 = u,
                       q3 = _mm_loadu_ps(columnV + c);
                _MM_TRANSPOSE4_PS(p0, p1, p2, p3);
                _MM_TRANSPOSE4_PS(q0, q1, q2, q3);
                float* out = reinterpret_cast<float*>(positionOut + (a * kPatchVertices + c) * kInterleavedStride);
                _mm_storeu_ps(out, p0);
                _mm_storeu_ps(out + 4, q0);
                _mm_storeu_ps(out + 8, p1);
                _mm_storeu_ps(out + 12, q1);
                _mm_storeu_ps(out + 16, p2);
                _mm_storeu_ps(out + 20, q2);
                _mm_storeu_ps(out + 24, p3);
                _mm_storeu_ps(out + 28, q3);
            }
        }
        // Without the interleaved layout this loop starts at 0 and writes the complete row, each
        // channel with its own stride.
        for (; c < kPatchVertices; ++c)
        {
            const int32_t vertex = a * kPatchVertices + c;
            if (positionOut != nullptr)
            {
                float* out = reinterpret_cast<float*>(positionOut + vertex * positions.stride);
                out[0] = rowX;
                out[1] = heights[c];
                out[2] = columnZ[c];
            }
            if (normalOut != nullptr)
            {
                float* out = reinterpret_cast<float*>(normalOut + vertex * normals.stride);
                out[0] = normal[0][c];
                out[1] = normal[1][c];
                out[2] = normal[2][c];
            }
            if (uvOut != nullptr)
            {
                float* out = reinterpret_cast<float*>(uvOut + vertex * uvs.stride);
                out[0] = rowU;
                out[1] = columnV[c];
            }
        }
    }
}

void Heightmap::FillPatchPositions(const HeightmapVertexChannel& positions, int32_t px, int32_t pz, int32_t level) const
{
    // No neighbours are needed, because every vertex lies on the grid itself; neighbours matter
    // for normals only.
    FillPatchVertices(positions, HeightmapVertexChannel(), HeightmapVertexChannel(), px, pz, level, nullptr);
}

float Heightmap::GetMaximumHeightError(int32_t px, int32_t pz, int32_t level) const
{
    // The finest level uses every sample, so its error is zero by definition.
    return level > 0 ? ComputeMaximumHeightError(px, pz, level) : 0.0f;
}

// Measures how far the full-resolution samples lie from the surface spanned by the patch's coarse
// cells, and returns the largest distance as a fraction of the full height. The cost is the number
// of samples covered, four times as many with each level.
float Heightmap::ComputeMaximumHeightError(int32_t px, int32_t pz, int32_t level) const
{
    // Bilinear coefficients of the coarse cells along z of the current coarse row: base value,
    // x slope, z slope and cross term; entry 16 repeats cell 15 for the patch's last column.
    struct CoarseCell
    {
        float base, slopeX, slopeZ, cross;
    };
    CoarseCell cells[kPatchVertices];
    const int32_t step = 1 << level;
    const float inverseStep = 1.0f / float(step);
    const int32_t x0 = px * kPatchCells * step;
    const int32_t z0 = pz * kPatchCells * step;
    const int16_t* heights = m_Heights.data();
    int32_t cachedRow = -1;
    float largest = 0.0f;
    for (int32_t x = x0; x <= x0 + kPatchCells * step; ++x)
    {
        // The patch's last row of samples belongs to the last cell. At level 1, x − x0 = 32 would
        // give cell 16; it becomes 15 with u = 2, the cell's far edge.
        const int32_t cx = std::min((x - x0) / step, kPatchCells - 1);
        // The coefficients depend on the coarse row only, so they are computed once and reused for
        // its `step` rows of samples.
        if (cx != cachedRow)
        {
            cachedRow = cx;
            const int32_t cornerX = x0 + cx * step;
            for (int32_t cz = 0; cz < kPatchCells; ++cz)
            {
                const int32_t cornerZ = z0 + cz * step;
                const float h00 = heights[size_t(cornerX) * size_t(m_Height) + size_t(cornerZ)];
                const float h10 = heights[size_t(cornerX + step) * size_t(m_Height) + size_t(cornerZ)];
                const float h01 = heights[size_t(cornerX) * size_t(m_Height) + size_t(cornerZ + step)];
                const float h11 = heights[size_t(cornerX + step) * size_t(m_Height) + size_t(cornerZ + step)];
                cells[cz] = {h00, (h10 - h00) * inverseStep, (h01 - h00) * inverseStep,
                    (h11 - h01 - h10 + h00) * inverseStep * inverseStep};
            }
            cells[kPatchCells] = cells[kPatchCells - 1];
        }
        const float u = float(x - x0 - cx * step);
        const int16_t* row = heights + size_t(x) * size_t(m_Height);
        for (int32_t z = z0; z <= z0 + kPatchCells * step; ++z)
        {
            const int32_t cz = std::min((z - z0) / step, kPatchCells - 1);
            const float v = float(z - z0 - cz * step);
            const CoarseCell& cell = cells[cz];
            // With step 2 and corners h00 = 0, h10 = 4, h01 = 8 and h11 = 12 the slopes are 2 and
            // 4 and the cross term 0. The middle, u = v = 1, is therefore 6, and a sample of 10
            // there counts as an error of 4.
            const float surface = cell.base + u * cell.slopeX + v * cell.slopeZ + u * v * cell.cross;
            largest = std::max(largest, std::fabs(float(row[z]) - surface));
        }
    }
    return largest * kHeightmapNormalise;
}

namespace
{
/// The top levels whose patches keep their cell errors: 1 + 4 + 16 + 64 + 256 patches at most.
constexpr int32_t kCellErrorLevels = 5;
// Each kept patch stores this many floats, one for each coarse cell.
constexpr int32_t kCellsPerPatch = Heightmap::kPatchCells * Heightmap::kPatchCells;
} // namespace

// On an all-zero grid each cell error is zero, so the cache can be marked as current without
// measuring. It must be called only while the samples are flat.
void Heightmap::KeepFlatCellErrors()
{
    // Level 0 is left out because its error is zero anyway: 3 levels start at 1, while 11 levels
    // start at 7.
    const int32_t firstLevel = std::max(1, m_Levels - kCellErrorLevels + 1);
    if (firstLevel > m_Levels)
    {
        InvalidateCellErrors();
        return;
    }
    // The coarse levels come last in the patch numbering, so the kept patches form one block at
    // the end. With 3 levels that is 85 − 64 = 21.
    const size_t patches = size_t(GetTotalPatchCount() - GetPatchIndex(0, 0, firstLevel));
    if (!m_CellErrors.resize_uninitialized(patches * kCellsPerPatch, kAllocateOptionReturnNullIfOutOfMemory) ||
        !m_CellErrorsCurrent.resize_uninitialized(patches, kAllocateOptionReturnNullIfOutOfMemory))
    {
        // The cache only saves time, so running out of memory drops it, and errors are then
        // measured in full or the cache is tried again.
        InvalidateCellErrors();
        return;
    }
    std::fill(m_CellErrors.begin(), m_CellErrors.end(), 0.0f);
    std::fill(m_CellErrorsCurrent.begin(), m_CellErrorsCurrent.end(), uint8_t(1));
}

float Heightmap::ComputeCellHeightError(int32_t x0, int32_t z0, int32_t level, int32_t cx, int32_t cz) const
{
    // The same terms in the same order as ComputeMaximumHeightError, so each sample's difference
    // is the same float there and here. The last cell of a row or column also takes the patch's
    // border samples.
    const int32_t step = 1 << level;
    const float inverseStep = 1.0f / float(step);
    const int16_t* heights = m_Heights.data();
    const int32_t cornerX = x0 + cx * step;
    const int32_t cornerZ = z0 + cz * step;
    const float h00 = heights[size_t(cornerX) * size_t(m_Height) + size_t(cornerZ)];
    const float h10 = heights[size_t(cornerX + step) * size_t(m_Height) + size_t(cornerZ)];
    const float h01 = heights[size_t(cornerX) * size_t(m_Height) + size_t(cornerZ + step)];
    const float h11 = heights[size_t(cornerX + step) * size_t(m_Height) + size_t(cornerZ + step)];
    const float base = h00;
    const float slopeX = (h10 - h00) * inverseStep;
    const float slopeZ = (h01 - h00) * inverseStep;
    const float cross = (h11 - h01 - h10 + h00) * inverseStep * inverseStep;
    // A sample on the line between two cells counts for the later one, just as the division in
    // ComputeMaximumHeightError assigns it, so the cells together cover each sample of the patch
    // once.
    const int32_t xLast = cornerX + step - (cx == kPatchCells - 1 ? 0 : 1);
    const int32_t zLast = cornerZ + step - (cz == kPatchCells - 1 ? 0 : 1);
    float largest = 0.0f;
    for (int32_t x = cornerX; x <= xLast; ++x)
    {
        const float u = float(x - cornerX);
        const int16_t* row = heights + size_t(x) * size_t(m_Height);
        for (int32_t z = cornerZ; z <= zLast; ++z)
        {
            const float v = float(z - cornerZ);
            const float surface = base + u * slopeX + v * slopeZ + u * v * cross;
            largest = std::max(largest, std::fabs(float(row[z]) - surface));
        }
    }
    // Still in sample units; ComputeErrorFromCells normalises the maximum.
    return largest;
}

// Updates a patch's error after an edit of [xBase, xEnd) × [zBase, zEnd) by measuring only the
// cells it touched. False means that the level is not kept or memory ran out, and the caller then
// measures the patch as a whole.
bool Heightmap::ComputeErrorFromCells(int32_t px, int32_t pz, int32_t level, int64_t xBase, int64_t zBase,
    int64_t xEnd, int64_t zEnd, float& error)
{
    const int32_t firstLevel = std::max(1, m_Levels - kCellErrorLevels + 1);
    if (level < firstLevel)
        return false;
    const int32_t firstPatch = GetPatchIndex(0, 0, firstLevel);
    const size_t patches = size_t(GetTotalPatchCount() - firstPatch);
    // The size of this array also says whether the cache fits the current grid. It is emptied
    // before the allocations, so a failure cannot leave a size that looks valid.
    if (m_CellErrorsCurrent.size() != patches)
    {
        m_CellErrorsCurrent.resize_uninitialized(0);
        if (!m_CellErrors.resize_uninitialized(patches * kCellsPerPatch, kAllocateOptionReturnNullIfOutOfMemory) ||
            !m_CellErrorsCurrent.resize_uninitialized(patches, kAllocateOptionReturnNullIfOutOfMemory))
        {
            m_CellErrorsCurrent.resize_uninitialized(0);
            return false;
        }
        // The new cell errors are uninitialised, so each patch starts as stale and is measured
        // completely at its first use.
        std::fill(m_CellErrorsCurrent.begin(), m_CellErrorsCurrent.end(), uint8_t(0));
    }
    const size_t patch = size_t(GetPatchIndex(px, pz, level) - firstPatch);
    float* cells = m_CellErrors.data() + patch * kCellsPerPatch;
    const int32_t step = 1 << level;
    const int32_t x0 = px * kPatchCells * step;
    const int32_t z0 = pz * kPatchCells * step;
    // Cell c reads the samples from its first corner, origin + c·step, to its far one, both
    // included: it changed when that span meets [begin, end).
    const auto floorDivide = [step](int64_t value) { return value >= 0 ? value / step : -((-value + step - 1) / step); };
    const auto cellRange = [&](int64_t begin, int64_t end, int32_t origin, int32_t& first, int32_t& last) {
        // A changed corner sample belongs to the cells on both sides. With step 4 and origin 0,
        // the edit [8, 9) gives first = 2 − 1 = 1 and last = 2. An edit that misses the patch ends
        // with first above last, so no cell is measured.
        first = int32_t(std::clamp<int64_t>(-floorDivide(origin - begin) - 1, 0, kPatchCells));
        last = int32_t(std::clamp<int64_t>(floorDivide(end - 1 - origin), -1, kPatchCells - 1));
    };
    int32_t cxFirst = 0, cxLast = kPatchCells - 1, czFirst = 0, czLast = kPatchCells - 1;
    // Only a patch that was current may keep the cells outside the edit; a stale one has the full
    // range measured.
    if (m_CellErrorsCurrent[patch] != 0)
    {
        cellRange(xBase, xEnd, x0, cxFirst, cxLast);
        cellRange(zBase, zEnd, z0, czFirst, czLast);
    }
    for (int32_t cx = cxFirst; cx <= cxLast; ++cx)
        for (int32_t cz = czFirst; cz <= czLast; ++cz)
            cells[cx * kPatchCells + cz] = ComputeCellHeightError(x0, z0, level, cx, cz);
    m_CellErrorsCurrent[patch] = 1;
    float largest = 0.0f;
    // The maximum is taken over all cells again, since an edit can also lower the cell that used
    // to be the largest.
    for (int32_t cell = 0; cell < kCellsPerPatch; ++cell)
        largest = std::max(largest, cells[cell]);
    error = largest * kHeightmapNormalise;
    return true;
}

// Finds the lowest and highest height of a patch, from samples at level 0 and from its four
// children above that. The children must therefore be up to date first.
void Heightmap::RecalculateMinMaxHeight(int32_t px, int32_t pz, int32_t level)
{
    const size_t index = size_t(GetPatchIndex(px, pz, level));
    float minimum;
    float maximum;
    if (level == 0)
    {
        int32_t low = 32767;
        int32_t high = -32768;
        // The end is included: patches share their border samples, and each one's range has to
        // contain them.
        for (int32_t x = kPatchCells * px; x <= kPatchCells * px + kPatchCells; ++x)
        {
            const int16_t* row = m_Heights.data() + size_t(x) * size_t(m_Height);
            for (int32_t z = kPatchCells * pz; z <= kPatchCells * pz + kPatchCells; ++z)
            {
                low = std::min<int32_t>(low, row[z]);
                high = std::max<int32_t>(high, row[z]);
            }
        }
        minimum = float(low) * kHeightmapNormalise;
        maximum = float(high) * kHeightmapNormalise;
    }
    else
    {
        minimum = std::numeric_limits<float>::max();
        maximum = -std::numeric_limits<float>::max();
        for (int32_t child = 0; child < 4; ++child)
        {
            // Bit 0 of `child` selects the x half and bit 1 the z half: child 3 of patch (1, 0) is
            // patch (3, 1) one level below.
            const size_t childIndex = size_t(GetPatchIndex(2 * px + (child & 1), 2 * pz + (child >> 1), level - 1));
            minimum = std::min(minimum, m_MinMaxPatchHeights[2 * childIndex]);
            maximum = std::max(maximum, m_MinMaxPatchHeights[2 * childIndex + 1]);
        }
    }
    m_MinMaxPatchHeights[2 * index] = minimum;
    m_MinMaxPatchHeights[2 * index + 1] = maximum;
}

void Heightmap::RecomputePatch(int32_t px, int32_t pz, int32_t level, bool defer, int64_t xBase, int64_t zBase,
    int64_t xEnd, int64_t zEnd)
{
    const size_t index = size_t(GetPatchIndex(px, pz, level));
    // Infinity stands for an error not yet computed; RecomputeInvalidPatches searches for it.
    float error = std::numeric_limits<float>::infinity();
    if (defer)
    {
        // The cells the edit touched are not recomputed either: the patch's go stale.
        const int32_t firstLevel = std::max(1, m_Levels - kCellErrorLevels + 1);
        const int32_t firstPatch = GetPatchIndex(0, 0, firstLevel);
        // Marked stale, so the next exact computation measures all of the patch's cells and not
        // just those of its own edit.
        if (level >= firstLevel && size_t(int32_t(index) - firstPatch) < m_CellErrorsCurrent.size())
            m_CellErrorsCurrent[size_t(int32_t(index) - firstPatch)] = 0;
    }
    else if (!ComputeErrorFromCells(px, pz, level, xBase, zBase, xEnd, zEnd, error))
        error = GetMaximumHeightError(px, pz, level);
    m_PrecomputedError[index] = error;
    // The height range is updated even when the error is deferred, so the patch's bounds stay
    // correct in the meantime.
    RecalculateMinMaxHeight(px, pz, level);
}

void Heightmap::RecomputePatchData(int32_t xBase, int32_t zBase, int32_t xCount, int32_t zCount, bool defer)
{
    // Arrays that do not match the hierarchy would be indexed out of range, so nothing is
    // recomputed until they do.
    if (size_t(GetTotalPatchCount()) != m_PrecomputedError.size() ||
        2 * m_PrecomputedError.size() != m_MinMaxPatchHeights.size() ||
        m_Heights.size() != size_t(m_Width) * size_t(m_Height))
        return;
    // Exclusive ends in 64 bits, so that a large base plus count cannot overflow.
    const int64_t xEnd = int64_t(xBase) + xCount;
    const int64_t zEnd = int64_t(zBase) + zCount;
    // From fine to coarse, because the range of a patch is built from its children one level
    // below.
    for (int32_t level = 0; level <= m_Levels; ++level)
    {
        const int32_t step = 1 << level;
        const int32_t n = 1 << (m_Levels - level);
        for (int32_t pz = 0; pz < n; ++pz)
        {
            const int32_t sz = pz * kPatchCells * step;
            // A slightly wide test: a patch ends at sz + 16 · step, but touching 17 · step also
            // counts. It may recompute a patch for nothing, yet an edit of the shared sample 16
            // reaches both patch 0 and patch 1.
            if (!(zBase <= sz + 17 * step && zEnd >= sz))
                continue;
            for (int32_t px = 0; px < n; ++px)
            {
                const int32_t sx = px * kPatchCells * step;
                if (xBase <= sx + 17 * step && xEnd >= sx)
                    RecomputePatch(px, pz, level, defer, xBase, zBase, xEnd, zEnd);
            }
        }
    }
}

// Completes the edits made with `defer` and lists the patches it repaired, by the index that
// GetPatchCoordinates decodes.
void Heightmap::RecomputeInvalidPatches(dynamic_array<int32_t>& outPatches)
{
    outPatches.resize_uninitialized(0);
    if (size_t(GetTotalPatchCount()) != m_PrecomputedError.size())
        return;
    for (int32_t level = 0; level <= m_Levels; ++level)
    {
        const int32_t n = 1 << (m_Levels - level);
        for (int32_t pz = 0; pz < n; ++pz)
            for (int32_t px = 0; px < n; ++px)
            {
                const int32_t index = GetPatchIndex(px, pz, level);
                // Of the values an error can take, only infinity is larger than the greatest
                // finite float.
                if (m_PrecomputedError[size_t(index)] > std::numeric_limits<float>::max())
                {
                    // The whole grid is passed as the edit, so every cell of the patch is measured
                    // again.
                    RecomputePatch(px, pz, level, false, 0, 0, m_Width, m_Height);
                    outPatches.push_back(index);
                }
            }
    }
}

void Heightmap::FillHeightFieldHeader(PhysicsHeightFieldDescription& description) const
{
    // x is the row and z the column, which is the storage order of m_Heights, so samples can be
    // copied over in sequence.
    description.rows = uint32_t(m_Width);
    description.columns = uint32_t(m_Height);
    description.format = PhysicsHeightFieldDescription::kFormatS16TM;
    description.sampleStride = sizeof(PhysicsHeightFieldSample);
    description.thickness = -m_Thickness;
    description.convexEdgeThreshold = 4.0f;
    description.flags = 0;
}

void Heightmap::CreatePhysicsHeightField()
{
    PhysicsModuleInterface& physics = GetPhysicsModuleInterface();
    // Without the physics module an existing field is left alone and none is created.
    if (!physics.IsModulePresent())
        return;
    // Released before the checks below, so any of the early returns leaves the heightmap without a
    // field rather than with an outdated one.
    ReleasePhysicsHeightField();
    // Filling the samples of a grid the module refuses would cost up to 4 GiB for nothing.
    const uint32_t largest = physics.GetMaxHeightFieldSide();
    if (uint32_t(m_Width) > largest || uint32_t(m_Height) > largest)
    {
        const core::string message = FormatString(
            "Terrain data '%s' has a heightmap of %d x %d samples; physics height fields have at most %u a side, so "
            "the terrain has no collision",
            GetOwnerName(), m_Width, m_Height, largest);
        ReportLogEntry(message.c_str(), 0, __FILE__, __LINE__, kLogModeError, GetOwnerInstanceID());
        return;
    }
    const size_t count = m_Heights.size();
    const size_t bytes = count * sizeof(PhysicsHeightFieldSample);
    auto* samples = static_cast<PhysicsHeightFieldSample*>(
        AllocateMemory(bytes, 16, kMemTempAlloc, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__));
    if (samples == nullptr)
    {
        const core::string message =
            FormatString("Insufficient memory for allocating terrain physics data of %lld bytes", (long long)bytes);
        ReportLogEntry(message.c_str(), 0, __FILE__, __LINE__, kLogModeError, GetOwnerInstanceID());
        return;
    }
    // Both sides use the same order, so one index serves for the whole grid.
    for (size_t i = 0; i < count; ++i)
        samples[i] = {m_Heights[i], 0x80, 0};
    PhysicsHeightFieldDescription description;
    FillHeightFieldHeader(description);
    description.samples = samples;
    m_PhysicsHeightField = physics.CreateHeightField(description);
    // The temporary samples are needed only while the field is being created.
    FreeMemory(samples, kMemTempAlloc);
}

void Heightmap::RecreatePhysicsHeightField()
{
    // A field that nobody has asked for is not built here; GetPhysicsHeightField makes it on
    // demand.
    if (m_PhysicsHeightField != nullptr)
        CreatePhysicsHeightField();
}

PhysicsHeightField* Heightmap::GetPhysicsHeightField()
{
    // Created on first request. The result can still be null when the module is absent, the grid
    // is too large or memory runs out, and the next request then tries again.
    if (m_PhysicsHeightField == nullptr)
        CreatePhysicsHeightField();
    return m_PhysicsHeightField;
}

void Heightmap::CreatePhysicsHeightFieldAndUpdateColliders()
{
    // Unlike RecreatePhysicsHeightField, this builds the field even if none existed before.
    CreatePhysicsHeightField();
    UpdateColliderShapes();
}

void Heightmap::UpdateColliderShapes()
{
    if (m_Colliders.empty())
        return;
    // A collider rebuilding its shape unlinks and links itself again: walk a copy.
    dynamic_array<Component*> colliders(m_Colliders, kMemTempAlloc);
    TerrainPhysicsModuleInterface& terrainPhysics = GetTerrainPhysicsModuleInterface();
    for (Component* collider : colliders)
        terrainPhysics.RecreateTerrainColliderShape(*collider);
}

void Heightmap::LinkCollider(Component& collider)
{
    // Removing an existing entry first keeps a collider in the list at most once.
    UnlinkCollider(collider);
    // The new collider is appended and then rotated to the front, so the list runs from the newest
    // to the oldest. When the append fails the order stays as it was.
    if (m_Colliders.push_back(&collider))
        std::rotate(m_Colliders.begin(), m_Colliders.end() - 1, m_Colliders.end());
}

void Heightmap::UnlinkCollider(Component& collider)
{
    Component** found = std::find(m_Colliders.begin(), m_Colliders.end(), &collider);
    // Unlinking a collider that is not listed is allowed; LinkCollider relies on it.
    if (found == m_Colliders.end())
        return;
    // Closes the gap by moving the later entries down, which keeps their order.
    std::copy(found + 1, m_Colliders.end(), found);
    m_Colliders.pop_back();
}

void Heightmap::ReleasePhysicsHeightField()
{
    if (m_PhysicsHeightField == nullptr)
        return;
    GetPhysicsModuleInterface().ReleaseHeightField(m_PhysicsHeightField);
    // Cleared so that a second release does nothing and GetPhysicsHeightField knows to build a new
    // field.
    m_PhysicsHeightField = nullptr;
}

void Heightmap::NotifyOwner(int32_t flags)
{
    if (m_Owner != nullptr)
        m_Owner->NotifyUsers(flags);
}

int32_t Heightmap::GetOwnerInstanceID() const
{
    // The ID goes into the log entries, with 0 for a heightmap that has no owner.
    return m_Owner != nullptr ? m_Owner->GetInstanceID() : 0;
}

const char* Heightmap::GetOwnerName() const
{
    return m_Owner != nullptr ? m_Owner->GetName() : "";
}

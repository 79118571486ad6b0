/*
 * Reads a small text scene of rectangles, discs and boxes and computes the precomputed lighting
 * data for it by casting rays. ParseGIPrecomputeScene turns the text into surfaces grouped by
 * system; RunGIPrecompute cuts each surface into a grid of clusters, casts rays from every cluster
 * and every probe through CastRay, and writes the results as files named by hashes. All grids must
 * exist before the first ray, because surfaces of every system block light. Probe sets come last,
 * since they refer to the systems' results. Random numbers depend on the seed and the item's index
 * alone, which makes runs repeatable.
 */
#include "Tools/GIPrecompute/GIPrecompute.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>

#include "Runtime/GI/Enlighten/DataFiles/GIDataFiles.h"
#include "Runtime/GI/Kit/Data/ClusterAlbedoWorkspaceMaterialData.h"
#include "Runtime/GI/Kit/Data/GeoRGBXTexture.h"
#include "Runtime/GI/Kit/Data/InputWorkspace.h"
#include "Runtime/GI/Kit/Data/KitStreamIO.h"
#include "Runtime/GI/Kit/Data/PrecomputedVisibility.h"
#include "Runtime/GI/Kit/Data/RadProbeSetCore.h"
#include "Runtime/GI/Kit/Data/RadSystemCore.h"
#include "Runtime/GI/Kit/GeoStream.h"
#include "Runtime/Memory/Hashing/SpookyHash.h"

namespace
{
constexpr float kPi = 3.14159265358979f;
// Rays leave this far above their surface, so they never hit it again.
constexpr float kRayOffset = 1e-4f;

struct Vec3
{
    float x, y, z;
};
Vec3 MakeVec(const float v[3]) { return {v[0], v[1], v[2]}; }
Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 operator*(Vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
float Dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3 Cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
float Length(Vec3 a) { return std::sqrt(Dot(a, a)); }
// Divides by the length, so the vector must not be zero; the parser refuses shapes whose axes or
// normal would lead to that.
Vec3 Normalise(Vec3 a) { return a * (1.0f / Length(a)); }
void Store(Vec3 v, float out[3])
{
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
}

// The solver's real L2 basis, in its order: 1, y, z, x, xy, yz, 3z^2 - 1, xz, x^2 - y^2.
void EvaluateBasis(Vec3 d, float y[9])
{
    // The direction must have length 1, as the 3z^2 - 1 term relies on it. The factors make the
    // basis orthonormal: the square of each function integrates to 1 over the sphere, which the
    // probe weights below build on.
    y[0] = 0.2820948f;
    y[1] = 0.4886025f * d.y;
    y[2] = 0.4886025f * d.z;
    y[3] = 0.4886025f * d.x;
    y[4] = 1.0925484f * d.x * d.y;
    y[5] = 1.0925484f * d.y * d.z;
    y[6] = 0.3153916f * (3.0f * d.z * d.z - 1.0f);
    y[7] = 1.0925484f * d.x * d.z;
    y[8] = 0.5462742f * (d.x * d.x - d.y * d.y);
}

// SplitMix64: small, fast and fully determined by its seed.
struct PrecomputeRandom
{
    uint64_t m_State;
    float Next()
    {
        uint64_t z = (m_State += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z ^= z >> 31;
        // Keeps the top 24 bits, which a float holds exactly. The result lies in [0, 1), its
        // largest value being 16777215 / 16777216.
        return float(z >> 40) * (1.0f / 16777216.0f);
    }
};

// A surface cut into its cluster grid.
struct SurfaceGrid
{
    // Points into the scene, which has to outlive the grid.
    const GIPrecomputeSurface* m_Surface;
    // m_U and m_V reach from the centre to the edge, so the surface spans centre - U to centre +
    // U. The normal is the normalised U x V, which makes the order of the axes decide the side the
    // surface faces.
    Vec3 m_Centre, m_U, m_V, m_Normal;
    uint32_t m_CellsU, m_CellsV;
    /// Per cell its cluster in the system, or kNoCluster (a disc's cell outside the disc).
    std::vector<uint32_t> m_CellCluster;
    // Column of the grid's first cell in the output image of its system.
    uint32_t m_OffsetX = 0;
};

// What one system collects while its surfaces are cut up: surface indices into the scene, clusters
// in surface order, and the size of an output image in which the grids stand side by side.
struct SystemBuild
{
    std::vector<uint32_t> m_Surfaces;
    std::vector<Enlighten::InputCluster> m_Clusters;
    // Per cluster its output texel, row in the upper 16 bits and column in the lower 16.
    std::vector<uint32_t> m_ClusterTexel;
    uint32_t m_Width = 0;
    uint32_t m_Height = 0;
};

// m_Surface indexes the scene's surfaces, while m_Cluster counts within the system that owns the
// surface. The two are only meaningful together, because each system numbers its clusters from 0.
struct RayHit
{
    uint32_t m_Surface;
    uint32_t m_Cluster;
};

// The nearest surface the ray hits (and its cluster), or false.
bool CastRay(const std::vector<SurfaceGrid>& grids, Vec3 origin, Vec3 direction, RayHit& hit)
{
    float nearest = 1e30f;
    bool found = false;
    for (uint32_t s = 0; s < grids.size(); ++s)
    {
        const SurfaceGrid& grid = grids[s];
        // Only the size of this value is tested, so a surface stops rays from both sides. Rays
        // almost parallel to the plane are skipped before the division below.
        const float facing = Dot(direction, grid.m_Normal);
        if (std::fabs(facing) < 1e-8f)
            continue;
        const float t = Dot(grid.m_Centre - origin, grid.m_Normal) / facing;
        // Drops planes behind the origin and those no nearer than the best hit so far; at equal
        // distance the surface listed first wins. The negated test also drops a t that is not a
        // number.
        if (!(t > 0.0f) || t >= nearest)
            continue;
        const Vec3 local = origin + direction * t - grid.m_Centre;
        // Coordinates in [-1, 1] along the two axes.
        const float a = Dot(local, grid.m_U) / Dot(grid.m_U, grid.m_U);
        const float b = Dot(local, grid.m_V) / Dot(grid.m_V, grid.m_V);
        if (grid.m_Surface->m_Kind == GIPrecomputeSurface::kDisc ? a * a + b * b > 1.0f
                                                                 : (std::fabs(a) > 1.0f || std::fabs(b) > 1.0f))
            continue;
        // The coordinate 1 would land one past the last cell: with 4 cells, (1 + 1) * 0.5 * 4 = 4,
        // which is clamped to 3. The inner max keeps the value from being negative before it
        // becomes unsigned.
        const uint32_t i = std::min(grid.m_CellsU - 1, uint32_t(std::max(0.0f, (a + 1.0f) * 0.5f * float(grid.m_CellsU))));
        const uint32_t j = std::min(grid.m_CellsV - 1, uint32_t(std::max(0.0f, (b + 1.0f) * 0.5f * float(grid.m_CellsV))));
        nearest = t;
        hit = {s, grid.m_CellCluster[j * grid.m_CellsU + i]};
        found = true;
    }
    return found;
}

bool ReadFloats(std::istringstream& line, float* out, int count)
{
    // Stops at the first value that is missing, malformed or not finite. Values read before that
    // are already in `out`, so callers may use the array only after a true result.
    for (int i = 0; i < count; ++i)
        if (!(line >> out[i]) || !std::isfinite(out[i]))
            return false;
    return true;
}

// Six walls facing the box's inside.
void AddBoxWalls(const float centre[3], const float half[3], const GIPrecomputeSurface& material,
    std::vector<GIPrecomputeSurface>& surfaces)
{
    for (int axis = 0; axis < 3; ++axis)
    {
        for (float side : {-1.0f, 1.0f})
        {
            GIPrecomputeSurface wall = material;
            wall.m_Kind = GIPrecomputeSurface::kRectangle;
            Vec3 c = MakeVec(centre);
            float* cp = &c.x;
            cp[axis] += side * half[axis];
            Store(c, wall.m_Centre);
            // Taking the next two axes in cyclic order gives a right-handed pair: for axis 1, U
            // runs along z and V along x, and z x x is y. Negating V for the + side flips the
            // normal without changing the wall's extent.
            const int ua = (axis + 1) % 3, va = (axis + 2) % 3;
            float u[3] = {}, v[3] = {};
            u[ua] = half[ua];
            v[va] = half[va];
            // U x V points along +axis; the wall on the + side must face -axis.
            if (side > 0.0f)
                v[va] = -v[va];
            std::memcpy(wall.m_AxisU, u, sizeof(u));
            std::memcpy(wall.m_AxisV, v, sizeof(v));
            surfaces.push_back(wall);
        }
    }
}

// Blocks of little-endian bytes for the files the kit has no writer for.
class ByteWriter final : public Geo::IGeoStream
{
public:
    size_t Read(void*, size_t, size_t) override { return 0; }
    size_t Write(const void* source, size_t elementSize, size_t count) override
    {
        const uint8_t* bytes = static_cast<const uint8_t*>(source);
        m_Bytes.insert(m_Bytes.end(), bytes, bytes + elementSize * count);
        return count;
    }
    // The stream only grows, so its length is also its position. SetPosition accepts nothing but
    // the current end, and an encoder that tried to go back and patch earlier bytes would get
    // false.
    uint64_t GetLength() override { return m_Bytes.size(); }
    uint64_t GetPosition() override { return m_Bytes.size(); }
    bool SetPosition(uint64_t position) override { return position == m_Bytes.size(); }
    bool IsEnd() override { return false; }
    bool IsOk() override { return true; }

    std::vector<uint8_t> m_Bytes;
};

// Sets `error` only on failure, so callers can chain several files with || and pass on the message
// of the first one that failed.
bool WriteFile(const core::string& folder, const Hash128& hash, const char* extension, const ByteWriter& bytes,
    std::string& error)
{
    if (WriteGIDataFile(folder, hash, extension, bytes.m_Bytes.data(), bytes.m_Bytes.size()))
        return true;
    error = std::string("could not write the ") + extension + " file below " + folder.c_str();
    return false;
}

// Returns its own copy. The pointer that callers take from it with c_str() is valid until the end
// of the full expression, which covers the WriteFile call it is passed to.
std::string ExtensionOf(const char* base)
{
    return GetGIVariantExtension(base).c_str();
}
} // namespace

// Handles one statement per line, in order: system, material, albedo and emission change the state
// that later shapes copy, and shapes append surfaces. It stops at the first bad statement with its
// line number in `error`; the scene then holds what was read up to there.
bool ParseGIPrecomputeScene(const std::string& text, GIPrecomputeScene& scene, std::string& error)
{
    scene = GIPrecomputeScene();
    GIPrecomputeSurface material;
    bool inSystem = false;
    std::istringstream lines(text);
    std::string raw;
    for (int number = 1; std::getline(lines, raw); ++number)
    {
        // Without a '#' find gives npos and the whole line is kept. Blank and comment lines are
        // skipped below but still counted, so the number in an error matches the text.
        const std::string content = raw.substr(0, raw.find('#'));
        std::istringstream line(content);
        std::string keyword;
        if (!(line >> keyword))
            continue;
        const auto fail = [&](const std::string& why) {
            error = "line " + std::to_string(number) + ": " + why;
            return false;
        };
        if (keyword == "system")
        {
            std::string name;
            if (!(line >> name))
                return fail("a system needs a name");
            if (std::find(scene.m_Systems.begin(), scene.m_Systems.end(), name) != scene.m_Systems.end())
                return fail("a second system named " + name);
            scene.m_Systems.push_back(name);
            // A new system starts from default surface properties; material, albedo and emission
            // set for the previous one do not carry over.
            material = GIPrecomputeSurface();
            material.m_System = uint32_t(scene.m_Systems.size() - 1);
            inSystem = true;
        }
        else if (keyword == "material")
        {
            std::string name;
            if (!(line >> name))
                return fail("a material needs a name");
            if (!inSystem)
                return fail("a material outside a system");
            // Materials are shared by name across systems. For a new name the search ends at
            // end(), whose distance is the index that the push_back below gives it: with two
            // materials known, the third gets 2.
            const auto found = std::find(scene.m_Materials.begin(), scene.m_Materials.end(), name);
            material.m_Material = int32_t(found - scene.m_Materials.begin());
            if (found == scene.m_Materials.end())
                scene.m_Materials.push_back(name);
        }
        else if (keyword == "albedo" || keyword == "emission")
        {
            float value[3];
            if (!ReadFloats(line, value, 3))
                return fail(keyword + " needs three numbers");
            const bool albedo = keyword == "albedo";
            // The upper limit on albedo also matters later, when the value times 255 is stored in
            // one byte.
            for (float channel : value)
                if (channel < 0.0f || (albedo && channel > 1.0f))
                    return fail(albedo ? "an albedo lies between 0 and 1" : "an emission is not negative");
            std::memcpy(albedo ? material.m_Albedo : material.m_Emission, value, sizeof(value));
        }
        else if (keyword == "rect" || keyword == "disc" || keyword == "box")
        {
            if (!inSystem)
                return fail(keyword + " outside a system");
            float values[9];
            const int count = keyword == "rect" ? 9 : keyword == "disc" ? 7 : 6;
            if (!ReadFloats(line, values, count))
                return fail(keyword + " needs " + std::to_string(count) + " numbers");
            if (keyword == "box")
            {
                if (!(values[3] > 0.0f && values[4] > 0.0f && values[5] > 0.0f))
                    return fail("a box's half sizes are above 0");
                // The six walls are already complete surfaces, hence the continue past the code
                // for a single shape.
                AddBoxWalls(values, values + 3, material, scene.m_Surfaces);
                continue;
            }
            GIPrecomputeSurface surface = material;
            std::memcpy(surface.m_Centre, values, sizeof(float) * 3);
            if (keyword == "rect")
            {
                // The cross product's length refuses zero and parallel axes, which would leave no
                // normal. The limit on the dot product is relative to both lengths, so large and
                // small rects are held to the same angle; CastRay projects on each axis separately
                // and needs them perpendicular.
                const Vec3 u = MakeVec(values + 3), v = MakeVec(values + 6);
                if (!(Length(Cross(u, v)) > 1e-8f) || std::fabs(Dot(u, v)) > 1e-4f * Length(u) * Length(v))
                    return fail("a rect's axes are perpendicular and not empty");
                Store(u, surface.m_AxisU);
                Store(v, surface.m_AxisV);
            }
            else
            {
                const Vec3 n = MakeVec(values + 3);
                if (!(Length(n) > 1e-8f) || !(values[6] > 0.0f))
                    return fail("a disc has a normal and a radius above 0");
                const Vec3 normal = Normalise(n);
                // The helper must not be close to parallel to the normal, or their cross product
                // would shrink towards zero. Y serves for most normals and X takes over when the
                // normal is near Y.
                const Vec3 helper = std::fabs(normal.y) < 0.9f ? Vec3{0, 1, 0} : Vec3{1, 0, 0};
                const Vec3 u = Normalise(Cross(helper, normal));
                // With this order u x v gives back the normal, so the disc faces the way the scene
                // states. Both axes get the radius as their length, which puts the rim at a * a +
                // b * b = 1.
                const Vec3 v = Cross(normal, u);
                Store(u * values[6], surface.m_AxisU);
                Store(v * values[6], surface.m_AxisV);
                surface.m_Kind = GIPrecomputeSurface::kDisc;
            }
            scene.m_Surfaces.push_back(surface);
        }
        else if (keyword == "probes")
        {
            GIPrecomputeProbeSet probeSet;
            if (!(line >> probeSet.m_Name))
                return fail("a probe set needs a name");
            float position[3];
            while (ReadFloats(line, position, 3))
                probeSet.m_Positions.insert(probeSet.m_Positions.end(), position, position + 3);
            if (!line.eof() || probeSet.m_Positions.empty())
                return fail("a probe set lists positions, three numbers each");
            // A probe set takes in the systems stated above it, by index. Their order here is also
            // the order in which its entries number them.
            for (uint32_t s = 0; s < scene.m_Systems.size(); ++s)
                probeSet.m_Systems.push_back(s);
            scene.m_ProbeSets.push_back(probeSet);
        }
        else
            return fail("unknown statement " + keyword);
    }
    if (scene.m_Systems.empty())
    {
        error = "the scene has no system";
        return false;
    }
    return true;
}

// The hash depends on the name alone. It serves as the file name and as the id by which probe sets
// refer to systems, so renaming a system or probe set changes both.
Hash128 GetGIPrecomputeHash(const std::string& name)
{
    Hash128 hash;
    SpookyHash128(name.data(), name.size(), &hash.hashData.u64[0], &hash.hashData.u64[1]);
    return hash;
}

// Works in three stages: grids and clusters for all systems, then rays and files per system, then
// rays and files per probe set. On failure the files written so far stay in the folder and
// `result` keeps the entries made up to that point.
bool RunGIPrecompute(const GIPrecomputeScene& scene, const GIPrecomputeOptions& options, const core::string& folder,
    GIPrecomputeResult& result, std::string& error)
{
    result = GIPrecomputeResult();
    // Written as a negated comparison so that a cluster size that is not a number is refused too.
    if (!(options.m_ClusterSize > 1e-3f) || options.m_RayCount < 1 || options.m_RayCount > (1u << 24))
    {
        error = "the cluster size is above 0.001 and the ray count between 1 and 16777216";
        return false;
    }
    // The ray count is rounded down to a square so that the samples form a grid of strata: 1000
    // requested rays give 31 strata and 961 rays. All averages below therefore divide by `rays`,
    // not by the option.
    const uint32_t strata = std::max(1u, uint32_t(std::sqrt(double(options.m_RayCount))));
    const uint32_t rays = strata * strata;

    // Grids and clusters.
    std::vector<SurfaceGrid> grids;
    std::vector<SystemBuild> systems(scene.m_Systems.size());
    result.m_Surfaces.resize(scene.m_Surfaces.size());
    for (uint32_t s = 0; s < scene.m_Surfaces.size(); ++s)
    {
        const GIPrecomputeSurface& surface = scene.m_Surfaces[s];
        // m_System must be a valid index into the scene's systems. The parser sees to that by
        // refusing shapes before the first system.
        SystemBuild& system = systems[surface.m_System];
        SurfaceGrid grid;
        grid.m_Surface = &surface;
        grid.m_Centre = MakeVec(surface.m_Centre);
        grid.m_U = MakeVec(surface.m_AxisU);
        grid.m_V = MakeVec(surface.m_AxisV);
        grid.m_Normal = Normalise(Cross(grid.m_U, grid.m_V));
        // Rounding up keeps cells no longer than the cluster size. An axis of length 1 with a size
        // of 0.3 gives 2 / 0.3 = 6.67, so 7 cells. The limit is tested on the double, before the
        // value is converted to an integer.
        const double cellsU = std::ceil(2.0 * Length(grid.m_U) / options.m_ClusterSize);
        const double cellsV = std::ceil(2.0 * Length(grid.m_V) / options.m_ClusterSize);
        if (cellsU > 4096 || cellsV > 4096)
        {
            error = "a surface of system " + scene.m_Systems[surface.m_System] + " needs more than 4096 clusters a side";
            return false;
        }
        grid.m_CellsU = std::max(1u, uint32_t(cellsU));
        grid.m_CellsV = std::max(1u, uint32_t(cellsV));
        // Leaves one empty column between neighbouring grids. Surfaces 4 and 3 cells wide start at
        // columns 0 and 5 and make the system 8 wide.
        grid.m_OffsetX = system.m_Width + (system.m_Width > 0 ? 1 : 0);
        system.m_Width = grid.m_OffsetX + grid.m_CellsU;
        system.m_Height = std::max(system.m_Height, grid.m_CellsV);
        // The clusters of one surface are consecutive in its system, so a first index and a count
        // are enough to find them again.
        result.m_Surfaces[s].m_FirstCluster = uint32_t(system.m_Clusters.size());
        const Vec3 halfU = grid.m_U * (1.0f / float(grid.m_CellsU));
        const Vec3 halfV = grid.m_V * (1.0f / float(grid.m_CellsV));
        const float cellArea = 4.0f * Length(halfU) * Length(halfV);
        for (uint32_t j = 0; j < grid.m_CellsV; ++j)
        {
            for (uint32_t i = 0; i < grid.m_CellsU; ++i)
            {
                // The cell's share of the surface, from 8 x 8 points across it.
                constexpr int kSub = 8;
                int inside = 0;
                Vec3 centre = {0, 0, 0};
                for (int sj = 0; sj < kSub; ++sj)
                    for (int si = 0; si < kSub; ++si)
                    {
                        // Maps the middle of a sub-cell to [-1, 1] over the whole surface. With 4
                        // cells, the first point of cell 0 lies at 2 * 0.0625 / 4 - 1 = -0.96875.
                        const float a = (2.0f * (float(i) + (float(si) + 0.5f) / kSub)) / float(grid.m_CellsU) - 1.0f;
                        const float b = (2.0f * (float(j) + (float(sj) + 0.5f) / kSub)) / float(grid.m_CellsV) - 1.0f;
                        if (surface.m_Kind == GIPrecomputeSurface::kDisc && a * a + b * b > 1.0f)
                            continue;
                        centre = centre + grid.m_Centre + grid.m_U * a + grid.m_V * b;
                        ++inside;
                    }
                if (inside == 0)
                {
                    // A cell without a cluster still gets its entry, because CastRay indexes
                    // m_CellCluster by row and column.
                    grid.m_CellCluster.push_back(Enlighten::kNoCluster);
                    continue;
                }
                Enlighten::InputCluster cluster;
                // The centre is the mean of the points inside, so for a cell cut by a disc's rim
                // it moves towards the part that exists. The area shrinks likewise: 32 of 64
                // points inside give half the cell.
                Store(centre * (1.0f / float(inside)), cluster.m_Centre);
                Store(grid.m_Normal, cluster.m_Normal);
                cluster.m_Area = cellArea * float(inside) / float(kSub * kSub);
                Store(halfU, cluster.m_AxisU);
                Store(halfV, cluster.m_AxisV);
                grid.m_CellCluster.push_back(uint32_t(system.m_Clusters.size()));
                system.m_Clusters.push_back(cluster);
                system.m_ClusterTexel.push_back(j << 16 | (grid.m_OffsetX + i));
            }
        }
        result.m_Surfaces[s].m_ClusterCount = uint32_t(system.m_Clusters.size()) - result.m_Surfaces[s].m_FirstCluster;
        system.m_Surfaces.push_back(s);
        grids.push_back(grid);
    }
    // All systems are checked before any rays are cast or files written. The limit on the width
    // also keeps every column within the 16 bits it has in m_ClusterTexel.
    for (uint32_t s = 0; s < systems.size(); ++s)
    {
        if (systems[s].m_Clusters.empty() || systems[s].m_Width > Enlighten::kMaxKitTextureSize ||
            systems[s].m_Height > Enlighten::kMaxKitTextureSize)
        {
            error = "system " + scene.m_Systems[s] + " has no surface or an output above 16384 texels a side";
            return false;
        }
    }

    // Per system: form factors and environment weights by hemisphere rays, then the files.
    for (uint32_t s = 0; s < systems.size(); ++s)
    {
        SystemBuild& system = systems[s];
        const uint32_t clusters = uint32_t(system.m_Clusters.size());
        const Hash128 hash = GetGIPrecomputeHash(scene.m_Systems[s]);
        const Geo::GeoGuid guid = {hash.hashData.u64[0], hash.hashData.u64[1]};
        std::vector<Enlighten::FormFactorRange> ranges(clusters);
        std::vector<Enlighten::FormFactor> formFactors;
        std::vector<Enlighten::ClusterEnvironmentWeights> environment(clusters);
        // Shared by all clusters of the system and all zero at the start of each one. `touched`
        // lists the entries in use, so that only those need resetting afterwards.
        std::vector<uint32_t> hits(clusters);
        std::vector<uint32_t> touched;
        for (uint32_t k = 0; k < clusters; ++k)
        {
            const Enlighten::InputCluster& cluster = system.m_Clusters[k];
            const Vec3 n = MakeVec(cluster.m_Normal);
            const Vec3 t = Normalise(MakeVec(cluster.m_AxisU));
            const Vec3 b = Cross(n, t);
            // Each cluster has a random sequence of its own, from the seed, system and cluster
            // index. Its rays therefore do not depend on how many numbers other clusters drew.
            PrecomputeRandom random = {options.m_Seed * 0x100000001B3ull ^ (uint64_t(s) << 32 | k)};
            float weights[9] = {};
            for (uint32_t r = 0; r < rays; ++r)
            {
                // Quotient and remainder give the ray's row and column among the strata, and the
                // random part places it within that cell. With 31 strata, ray 40 falls in row 1,
                // column 9.
                const float u1 = (float(r / strata) + random.Next()) / float(strata);
                const float u2 = (float(r % strata) + random.Next()) / float(strata);
                const float radius = std::sqrt(u1);
                const float phi = 2.0f * kPi * u2;
                // A uniform point on the unit disc lifted to the hemisphere gives directions
                // distributed by the cosine to the normal. The cosine is thus already in the
                // sampling, and the plain share of rays that hit a cluster is its form factor.
                const Vec3 direction = t * (radius * std::cos(phi)) + b * (radius * std::sin(phi)) + n * std::sqrt(1.0f - u1);
                // Starting points are spread over the whole cell, so the factors describe the
                // cluster's area rather than its centre.
                const Vec3 origin = MakeVec(cluster.m_Centre) + MakeVec(cluster.m_AxisU) * (2.0f * random.Next() - 1.0f) +
                                    MakeVec(cluster.m_AxisV) * (2.0f * random.Next() - 1.0f) + n * kRayOffset;
                RayHit hit;
                if (!CastRay(grids, origin, direction, hit))
                {
                    float y[9];
                    EvaluateBasis(direction, y);
                    for (int i = 0; i < 9; ++i)
                        weights[i] += y[i];
                    continue;
                }
                // Light from other systems' clusters is not gathered by this system's solve.
                if (scene.m_Surfaces[hit.m_Surface].m_System != s || hit.m_Cluster == Enlighten::kNoCluster)
                    continue;
                // The first hit on a cluster also records it in `touched`, which therefore holds
                // no duplicates.
                if (hits[hit.m_Cluster]++ == 0)
                    touched.push_back(hit.m_Cluster);
            }
            // Divides by all rays, including those that hit something, so blocked sky lowers the
            // weights.
            for (int i = 0; i < 9; ++i)
                environment[k].m_Weights[i] = weights[i] / float(rays);
            // The rays find clusters in no useful order; sorting makes the stored list run by
            // cluster index.
            std::sort(touched.begin(), touched.end());
            // The form factors of all clusters share one array, and each range holds a start and a
            // count. If the first cluster has 3 factors and the second 2, the ranges are {0, 3}
            // and {3, 2}.
            ranges[k] = {uint32_t(formFactors.size()), uint32_t(touched.size())};
            for (uint32_t j : touched)
            {
                formFactors.push_back({j, float(hits[j]) / float(rays)});
                hits[j] = 0;
            }
            touched.clear();
        }

        // The output texels, the albedo references and image, the chart map.
        const uint32_t width = system.m_Width, height = system.m_Height;
        std::vector<Enlighten::TexelClusterWeights> texels(size_t(width) * height);
        // Texels in the gaps between grids, below shorter grids and outside discs never get a
        // cluster, so every pair starts out as none.
        for (Enlighten::TexelClusterWeights& texel : texels)
            for (Enlighten::ClusterWeight& pair : texel.m_Pairs)
                pair = {Enlighten::kNoCluster, 0.0f};
        // 0 stands for a texel without a surface, which is why the ids below are the surface index
        // plus 1.
        std::vector<uint32_t> chartIds(size_t(width) * height, 0);
        std::vector<Enlighten::FormFactorRange> albedoRanges(clusters);
        std::vector<uint32_t> albedoReferences(clusters);
        // The scene's materials that this system's surfaces use, and each cluster's among them.
        std::vector<Geo::GeoGuid> materialGuids;
        // Maps a scene material to its place in this system's own list; -1 means that no surface
        // has used it yet.
        std::vector<int32_t> materialSlots(scene.m_Materials.size(), -1);
        std::vector<uint32_t> clusterMaterials(clusters, Enlighten::kNoClusterMaterial);
        // Held by hand through Release, so each way out from here on has to release it once.
        Geo::GeoRGBXTexture* image = Geo::GeoRGBXTexture::Create();
        if (image == nullptr || !image->Resize(width, height))
        {
            if (image != nullptr)
                image->Release();
            error = "out of memory for the albedo image of system " + scene.m_Systems[s];
            return false;
        }
        for (uint32_t k = 0; k < clusters; ++k)
        {
            // Unpacks row and column: row 2, column 5 in an image 8 wide is texel 21. Clusters and
            // occupied texels match one to one, so each texel takes its cluster with weight 1 and
            // each cluster reads its albedo from that texel alone.
            const uint32_t texel = (system.m_ClusterTexel[k] >> 16) * width + (system.m_ClusterTexel[k] & 0xFFFFu);
            texels[texel].m_Pairs[0] = {k, 1.0f};
            albedoRanges[k] = {k, 1};
            albedoReferences[k] = texel;
        }
        for (uint32_t surfaceIndex : system.m_Surfaces)
        {
            const GIPrecomputeSurfaceClusters& range = result.m_Surfaces[surfaceIndex];
            const int32_t sceneMaterial = scene.m_Surfaces[surfaceIndex].m_Material;
            // Slots are given in the order in which the system's surfaces first use a material. If
            // they use scene materials 2 and then 0, those become slots 0 and 1. Clusters of a
            // surface without a material keep kNoClusterMaterial.
            if (sceneMaterial >= 0 && materialSlots[size_t(sceneMaterial)] < 0)
            {
                const Hash128 hash = GetGIPrecomputeHash(scene.m_Materials[size_t(sceneMaterial)]);
                materialSlots[size_t(sceneMaterial)] = int32_t(materialGuids.size());
                materialGuids.push_back({hash.hashData.u64[0], hash.hashData.u64[1]});
            }
            for (uint32_t k = range.m_FirstCluster; k < range.m_FirstCluster + range.m_ClusterCount; ++k)
            {
                if (sceneMaterial >= 0)
                    clusterMaterials[k] = uint32_t(materialSlots[size_t(sceneMaterial)]);
                const uint32_t texel = albedoReferences[k];
                chartIds[texel] = surfaceIndex + 1;
                // Rounds to the nearest byte: an albedo of 0.5 is 127.5 and becomes 128.
                for (int c = 0; c < 3; ++c)
                    image->GetTexels()[texel * 4 + c] =
                        uint8_t(std::lround(scene.m_Surfaces[surfaceIndex].m_Albedo[c] * 255.0f));
                image->GetTexels()[texel * 4 + 3] = 255;
            }
        }

        std::vector<Enlighten::ClusterVisibilitySamples> samples(clusters);
        for (uint32_t k = 0; k < clusters; ++k)
        {
            const Enlighten::InputCluster& cluster = system.m_Clusters[k];
            samples[k].m_SampleCount = Enlighten::kVisibilitySamplesPerCluster;
            for (int p = 0; p < Enlighten::kVisibilitySamplesPerCluster; ++p)
            {
                // The two low bits of p choose a quarter of the cell and place the point in its
                // middle: p = 1 gives a = 0.5 and b = -0.5. The points are lifted off the surface
                // like the ray origins.
                const float a = (p & 1) != 0 ? 0.5f : -0.5f, b = (p & 2) != 0 ? 0.5f : -0.5f;
                Store(MakeVec(cluster.m_Centre) + MakeVec(cluster.m_AxisU) * a + MakeVec(cluster.m_AxisV) * b +
                          MakeVec(cluster.m_Normal) * kRayOffset,
                    samples[k].m_Points[p]);
            }
        }

        // This struct and the ones below only point into the local vectors, which must not change
        // size until everything is encoded.
        Enlighten::InputWorkspace workspace = {clusters, width, height, system.m_Clusters.data(), texels.data()};
        Enlighten::PrecomputedVisibility visibility = {clusters, samples.data()};
        Enlighten::RadSystemCore core;
        core.m_SystemId = guid;
        core.m_OutputWidth = width;
        core.m_OutputHeight = height;
        core.m_AlbedoWidth = width;
        core.m_AlbedoHeight = height;
        core.m_ClusterCount = clusters;
        core.m_FormFactorCount = uint32_t(formFactors.size());
        core.m_Ranges = ranges.data();
        core.m_FormFactors = formFactors.data();
        core.m_Environment = environment.data();
        Enlighten::ClusterAlbedoWorkspaceMaterialData material;
        material.m_ClusterCount = clusters;
        material.m_AlbedoWidth = width;
        material.m_AlbedoHeight = height;
        material.m_TexelReferenceCount = clusters;
        material.m_ClusterTexels = albedoRanges.data();
        material.m_TexelReferences = albedoReferences.data();
        material.m_MaterialCount = uint32_t(materialGuids.size());
        material.m_MaterialGuids = materialGuids.data();
        material.m_ClusterMaterials = materialGuids.empty() ? nullptr : clusterMaterials.data();

        ByteWriter iws, vis, rsc, caw, rgb, ecm;
        // The chain stops at the first encoder that fails. The result is examined only after the
        // image has been released, so that both outcomes free it.
        const bool encoded = Enlighten::WriteInputWorkspace(iws, workspace) &&
                             Enlighten::WritePrecomputedVisibility(vis, visibility) &&
                             Enlighten::WriteRadSystemCore(rsc, core) &&
                             Enlighten::WriteClusterAlbedoWorkspaceMaterialData(caw, material) && image->Save(rgb);
        image->Release();
        // The chart map is the width and height followed by one 32-bit id per texel, row by row. A
        // map of 3 x 2 texels takes 8 + 24 = 32 bytes.
        const int32_t size[2] = {int32_t(width), int32_t(height)};
        ecm.Write(size, sizeof(int32_t), 2);
        ecm.Write(chartIds.data(), sizeof(uint32_t), chartIds.size());
        if (!encoded)
        {
            error = "could not encode the data of system " + scene.m_Systems[s];
            return false;
        }
        if (!WriteFile(folder, hash, ExtensionOf("iws").c_str(), iws, error) || !WriteFile(folder, hash, "vis", vis, error) ||
            !WriteFile(folder, hash, ExtensionOf("rsc").c_str(), rsc, error) || !WriteFile(folder, hash, "caw", caw, error) ||
            !WriteFile(folder, hash, "rgb", rgb, error) || !WriteFile(folder, hash, "ecm", ecm, error))
            return false;
        // One entry per system in scene order, as any failure returns before this. The probe sets
        // below use a system's scene index to look up its entry here.
        result.m_Systems.push_back({scene.m_Systems[s], hash, clusters, width, height});
    }

    // Probe sets: rays over the whole sphere from each probe.
    for (const GIPrecomputeProbeSet& probeSet : scene.m_ProbeSets)
    {
        // Positions lie flat in the array, three floats per probe.
        const uint32_t probes = uint32_t(probeSet.m_Positions.size() / 3);
        const Hash128 hash = GetGIPrecomputeHash(probeSet.m_Name);
        std::vector<Geo::GeoGuid> systemIds;
        for (uint32_t s : probeSet.m_Systems)
            systemIds.push_back({result.m_Systems[s].m_Hash.hashData.u64[0], result.m_Systems[s].m_Hash.hashData.u64[1]});
        std::vector<Enlighten::FormFactorRange> probeRanges(probes);
        std::vector<Enlighten::ProbeClusterEntry> entries;
        std::vector<Enlighten::ClusterEnvironmentWeights> probeEnvironment(probes);
        for (uint32_t p = 0; p < probes; ++p)
        {
            const Vec3 position = MakeVec(&probeSet.m_Positions[size_t(p) * 3]);
            // The high bits set here keep the probes' random sequences apart from those of the
            // clusters, which have the system index in that place.
            PrecomputeRandom random = {options.m_Seed * 0x100000001B3ull ^ (0xFFFFull << 48 | p)};
            // (surface's system index, cluster) -> entry, gathered then sorted for a fixed order.
            std::vector<Enlighten::ProbeClusterEntry> seen;
            float sky[9] = {};
            for (uint32_t r = 0; r < rays; ++r)
            {
                // Drawing z and the angle uniformly gives every part of the sphere the same share
                // of rays, so each ray stands for a solid angle of 4 pi / rays.
                const float z = 1.0f - 2.0f * (float(r / strata) + random.Next()) / float(strata);
                const float phi = 2.0f * kPi * (float(r % strata) + random.Next()) / float(strata);
                // The max guards the root against a value just below 0 from rounding when z is
                // close to 1 or -1.
                const float ring = std::sqrt(std::max(0.0f, 1.0f - z * z));
                const Vec3 direction = {ring * std::cos(phi), ring * std::sin(phi), z};
                float y[9];
                EvaluateBasis(direction, y);
                RayHit hit;
                if (!CastRay(grids, position, direction, hit))
                {
                    // Takes the square because the weight scales a sky coefficient into the same
                    // coefficient at the probe: one factor evaluates the sky, the other projects
                    // it back.
                    for (int i = 0; i < 9; ++i)
                        sky[i] += y[i] * y[i];
                    continue;
                }
                if (hit.m_Cluster == Enlighten::kNoCluster)
                    continue;
                // Translates the scene's system index into a position in the probe set's own list:
                // with the list {0, 2}, a hit on system 2 becomes 1. Surfaces of a system not in
                // the list block the ray but add no entry.
                const uint32_t system = uint32_t(std::find(probeSet.m_Systems.begin(), probeSet.m_Systems.end(),
                                                     scene.m_Surfaces[hit.m_Surface].m_System) -
                                                 probeSet.m_Systems.begin());
                if (system == probeSet.m_Systems.size())
                    continue;
                auto found = std::find_if(seen.begin(), seen.end(), [&](const Enlighten::ProbeClusterEntry& entry) {
                    return entry.m_System == system && entry.m_Cluster == hit.m_Cluster;
                });
                if (found == seen.end())
                {
                    seen.push_back({system, hit.m_Cluster, {}});
                    // The push_back may have moved the vector's storage, so the iterator is taken
                    // again.
                    found = seen.end() - 1;
                }
                // Adds the ray's solid angle times the basis, so the entry ends up as the
                // projection of the part of the cluster the probe can see.
                for (int i = 0; i < 9; ++i)
                    found->m_Weights[i] += y[i] * 4.0f * kPi / float(rays);
            }
            std::sort(seen.begin(), seen.end(), [](const Enlighten::ProbeClusterEntry& a, const Enlighten::ProbeClusterEntry& b) {
                return a.m_System != b.m_System ? a.m_System < b.m_System : a.m_Cluster < b.m_Cluster;
            });
            probeRanges[p] = {uint32_t(entries.size()), uint32_t(seen.size())};
            entries.insert(entries.end(), seen.begin(), seen.end());
            // With an open sky all around, the first weight is 0.2820948 squared times 4 pi, which
            // is 1: the sky arrives unchanged. Blocked directions reduce it.
            for (int i = 0; i < 9; ++i)
                probeEnvironment[p].m_Weights[i] = sky[i] * 4.0f * kPi / float(rays);
        }
        Enlighten::RadProbeSetCore core;
        core.m_ProbeSetId = {hash.hashData.u64[0], hash.hashData.u64[1]};
        core.m_ProbeCount = probes;
        core.m_SystemCount = uint32_t(systemIds.size());
        core.m_EntryCount = uint32_t(entries.size());
        core.m_Systems = systemIds.data();
        core.m_ProbeEntries = probeRanges.data();
        core.m_Entries = entries.data();
        core.m_Environment = probeEnvironment.data();
        ByteWriter rpc, pos;
        if (!Enlighten::WriteRadProbeSetCore(rpc, core))
        {
            error = "could not encode probe set " + probeSet.m_Name;
            return false;
        }
        // The position file starts with the probe count, followed by four floats per probe with
        // the last one 0. Two probes take 4 + 32 = 36 bytes.
        pos.Write(&probes, sizeof(probes), 1);
        for (uint32_t p = 0; p < probes; ++p)
        {
            const float position[4] = {probeSet.m_Positions[p * 3], probeSet.m_Positions[p * 3 + 1],
                probeSet.m_Positions[p * 3 + 2], 0.0f};
            pos.Write(position, sizeof(float), 4);
        }
        if (!WriteFile(folder, hash, ExtensionOf("rpc").c_str(), rpc, error) || !WriteFile(folder, hash, "pos", pos, error))
            return false;
        result.m_ProbeSets.push_back(hash);
    }
    return true;
}

#pragma once
// Test helper: a light-probe set on a box lattice or a cube of five cells, tetrahedralized as the
// baker would (each lattice cube cut into six cells along its main diagonal, one outer cell per
// hull face with its equation of t, hull rays the averaged outward normals), with coefficients
// that differ per probe and coefficient. Beside it a brute-force search of every inner cell that the walk and the
// proxy-volume fill are checked against. Header-only, so tests, benchmarks and seed writers share
// it without a link.
#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <vector>

#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/SphericalHarmonicsL2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Rendering/Lighting/LightProbes.h"

struct LightProbeTestGrid
{
    std::vector<Vector3f> positions;
    std::vector<Tetrahedron> tetrahedra;
    std::vector<Vector3f> hullRays;
    std::vector<SphericalHarmonicsL2> coefficients;
    std::vector<LightProbeOcclusion> occlusion;
};

/// The barycentric matrix of an inner cell: the inverse of [v0 - v3, v1 - v3, v2 - v3], column by column.
inline void LightProbeTestCellMatrix(const std::vector<Vector3f>& positions, Tetrahedron& cell)
{
    const Vector3f v3 = positions[size_t(cell.indices[3])];
    const Vector3f c0 = positions[size_t(cell.indices[0])] - v3;
    const Vector3f c1 = positions[size_t(cell.indices[1])] - v3;
    const Vector3f c2 = positions[size_t(cell.indices[2])] - v3;
    // Rows of the inverse are the cross products of the other two columns over the determinant.
    const float det = Dot(c0, Cross(c1, c2));
    const Vector3f r0 = Cross(c1, c2) / det;
    const Vector3f r1 = Cross(c2, c0) / det;
    const Vector3f r2 = Cross(c0, c1) / det;
    const Vector3f rows[3] = {r0, r1, r2};
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            cell.matrix[column * 3 + row] = rows[row][column];
}

/// The equation of t of an outer cell, baked as the baker would: the moved face Q_i = P_i + t R_i
/// holds p where det[Q1 - Q0, Q2 - Q0, p - Q0] = k3 t^3 + k2 t^2 + k1 t + k0 vanishes, each k
/// affine in p. Rays that turn the face give a cubic (marker -1, the rows k2, k1, k0 over k3); the
/// others a quadratic (marker -2, the rows k2, k1, k0 over the face's size, so that the bake's
/// k0 = -side keeps the root the solver takes the first one outwards).
inline void LightProbeTestOuterCellMatrix(const std::vector<Vector3f>& positions, const std::vector<Vector3f>& rays,
    Tetrahedron& cell)
{
    struct Vector
    {
        double x, y, z;
        Vector operator-(const Vector& o) const { return {x - o.x, y - o.y, z - o.z}; }
        Vector operator+(const Vector& o) const { return {x + o.x, y + o.y, z + o.z}; }
        double Dot(const Vector& o) const { return x * o.x + y * o.y + z * o.z; }
        Vector Cross(const Vector& o) const { return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x}; }
    };
    auto widen = [](const Vector3f& v) { return Vector{double(v.x), double(v.y), double(v.z)}; };
    Vector p[3];
    Vector r[3];
    for (int i = 0; i < 3; ++i)
    {
        p[i] = widen(positions[size_t(cell.indices[i])]);
        r[i] = widen(rays[size_t(cell.indices[i])]);
    }
    const Vector a0 = p[1] - p[0];
    const Vector a1 = r[1] - r[0];
    const Vector b0 = p[2] - p[0];
    const Vector b1 = r[2] - r[0];
    const Vector n0 = a0.Cross(b0);
    const Vector n1 = a0.Cross(b1) + a1.Cross(b0);
    const Vector n2 = a1.Cross(b1);
    // With C = p - P0 - t R0: k3 = -n2.R0, k2 = n2.p - n1.R0 - n2.P0, k1 = n1.p - n0.R0 - n1.P0,
    // k0 = n0.p - n0.P0.
    const double k3 = -n2.Dot(r[0]);
    const Vector gradients[3] = {n2, n1, n0};
    const double constants[3] = {-n1.Dot(r[0]) - n2.Dot(p[0]), -n0.Dot(r[0]) - n1.Dot(p[0]), -n0.Dot(p[0])};
    const double size = std::sqrt(n0.Dot(n0));
    const bool cubic = std::fabs(k3) > 1e-9 * size;
    const double scale = cubic ? 1.0 / k3 : 1.0 / size;
    cell.indices[3] = cubic ? -1 : -2;
    for (int row = 0; row < 3; ++row)
    {
        cell.matrix[0 * 3 + row] = float(gradients[row].x * scale);
        cell.matrix[1 * 3 + row] = float(gradients[row].y * scale);
        cell.matrix[2 * 3 + row] = float(gradients[row].z * scale);
        cell.matrix[3 * 3 + row] = float(constants[row] * scale);
    }
}

/// The four corners of the unit cell at the origin and that one inner cell (the origin its last
/// vertex), its neighbours none.
inline LightProbeTestGrid MakeLightProbeTestUnitCell()
{
    LightProbeTestGrid grid;
    grid.positions = {{0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
    Tetrahedron cell;
    cell.indices[0] = 1;
    cell.indices[1] = 2;
    cell.indices[2] = 3;
    cell.indices[3] = 0;
    LightProbeTestCellMatrix(grid.positions, cell);
    grid.tetrahedra = {cell};
    return grid;
}

/// Links the grid's inner cells (its only cells so far) as the baker would: shared faces become
/// neighbours, every hull face gets an outer cell with its hull-edge neighbours, hull rays are the
/// averaged outward normals, inner cells get their barycentric matrices and outer cells their
/// baked equations; then coefficients and occlusion that differ per probe.
inline void CompleteLightProbeTestCells(LightProbeTestGrid& grid)
{
    const size_t innerCount = grid.tetrahedra.size();

    // Faces shared by two cells become neighbours; the others are hull faces.
    std::map<std::array<int32_t, 3>, std::vector<std::pair<int32_t, int>>> faces;
    for (size_t c = 0; c < innerCount; ++c)
        for (int k = 0; k < 4; ++k)
        {
            std::array<int32_t, 3> key;
            int n = 0;
            for (int i = 0; i < 4; ++i)
                if (i != k)
                    key[size_t(n++)] = grid.tetrahedra[c].indices[i];
            std::sort(key.begin(), key.end());
            faces[key].push_back({int32_t(c), k});
        }
    std::vector<Vector3f> rays(grid.positions.size(), Vector3f(0.0f, 0.0f, 0.0f));
    std::map<std::pair<int32_t, int32_t>, std::vector<std::pair<int32_t, int>>> hullEdges;
    for (const auto& [key, owners] : faces)
    {
        if (owners.size() == 2)
        {
            grid.tetrahedra[size_t(owners[0].first)].neighbors[owners[0].second] = owners[1].first;
            grid.tetrahedra[size_t(owners[1].first)].neighbors[owners[1].second] = owners[0].first;
            continue;
        }
        const auto [inner, k] = owners[0];
        std::array<int32_t, 3> face = key;
        const Vector3f a = grid.positions[size_t(face[0])];
        Vector3f normal = Cross(grid.positions[size_t(face[2])] - a, grid.positions[size_t(face[1])] - a);
        // The face is wound so that (P2 - P0) x (P1 - P0) points out of the hull.
        if (Dot(normal, grid.positions[size_t(grid.tetrahedra[size_t(inner)].indices[k])] - a) > 0.0f)
        {
            std::swap(face[1], face[2]);
            normal = -normal;
        }
        normal = normal / Magnitude(normal);
        Tetrahedron outer;
        outer.indices[0] = face[0];
        outer.indices[1] = face[1];
        outer.indices[2] = face[2];
        outer.indices[3] = -1;
        outer.neighbors[3] = inner;
        const int32_t outerIndex = int32_t(grid.tetrahedra.size());
        grid.tetrahedra[size_t(inner)].neighbors[k] = outerIndex;
        grid.tetrahedra.push_back(outer);
        for (int i = 0; i < 3; ++i)
        {
            rays[size_t(face[size_t(i)])] += normal;
            const int32_t e0 = face[size_t((i + 1) % 3)];
            const int32_t e1 = face[size_t((i + 2) % 3)];
            hullEdges[{std::min(e0, e1), std::max(e0, e1)}].push_back({outerIndex, i});
        }
    }
    for (const auto& [edge, owners] : hullEdges)
        if (owners.size() == 2)
        {
            grid.tetrahedra[size_t(owners[0].first)].neighbors[owners[0].second] = owners[1].first;
            grid.tetrahedra[size_t(owners[1].first)].neighbors[owners[1].second] = owners[0].first;
        }
    for (Vector3f& ray : rays)
    {
        const float length = Magnitude(ray);
        if (length > 0.0f)
            ray = ray / length;
    }
    grid.hullRays = rays;
    for (size_t c = 0; c < innerCount; ++c)
        LightProbeTestCellMatrix(grid.positions, grid.tetrahedra[c]);
    for (size_t c = innerCount; c < grid.tetrahedra.size(); ++c)
        LightProbeTestOuterCellMatrix(grid.positions, grid.hullRays, grid.tetrahedra[c]);

    for (size_t p = 0; p < grid.positions.size(); ++p)
    {
        SphericalHarmonicsL2 sh;
        for (int i = 0; i < SphericalHarmonicsL2::kCoefficientCount; ++i)
            sh.m_Coefficients[i] = std::sin(0.37f * float(p) + 0.11f * float(i)) + 0.01f * float(i);
        grid.coefficients.push_back(sh);
        // Slot c occludes light c into shadow-mask channel c.
        LightProbeOcclusion occlusion;
        for (int c = 0; c < 4; ++c)
        {
            occlusion.m_ProbeOcclusionLightIndex[c] = c;
            occlusion.m_Occlusion[c] = 0.25f * float((p + size_t(c)) % 5);
            occlusion.m_OcclusionMaskChannel[c] = int8_t(c);
        }
        grid.occlusion.push_back(occlusion);
    }
}

/// nx x ny x nz probes (each at least 2), `spacing` apart from `origin`.
inline LightProbeTestGrid MakeLightProbeTestGrid(int nx, int ny, int nz, float spacing, const Vector3f& origin)
{
    LightProbeTestGrid grid;
    auto probe = [&](int x, int y, int z) { return int32_t(x + nx * (y + ny * z)); };
    for (int z = 0; z < nz; ++z)
        for (int y = 0; y < ny; ++y)
            for (int x = 0; x < nx; ++x)
                grid.positions.push_back(origin + Vector3f(float(x), float(y), float(z)) * spacing);

    // Six cells per cube: the paths from corner (0, 0, 0) to (1, 1, 1) along the axis orders.
    static constexpr int kAxisOrders[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    for (int z = 0; z + 1 < nz; ++z)
        for (int y = 0; y + 1 < ny; ++y)
            for (int x = 0; x + 1 < nx; ++x)
                for (const auto& order : kAxisOrders)
                {
                    int corner[3] = {x, y, z};
                    Tetrahedron cell;
                    cell.indices[0] = probe(corner[0], corner[1], corner[2]);
                    for (int step = 0; step < 3; ++step)
                    {
                        ++corner[order[step]];
                        cell.indices[step + 1] = probe(corner[0], corner[1], corner[2]);
                    }
                    grid.tetrahedra.push_back(cell);
                }
    CompleteLightProbeTestCells(grid);
    return grid;
}

/// The unit cube's eight corners (corner i at `origin` + (i & 1, i >> 1 & 1, i >> 2 & 1) times
/// `size`) cut into five cells, one about the centre and one at each of four corners, with its
/// twelve outer cells.
inline LightProbeTestGrid MakeLightProbeTestFiveCellCube(float size, const Vector3f& origin = Vector3f(0.0f, 0.0f, 0.0f))
{
    LightProbeTestGrid grid;
    for (int i = 0; i < 8; ++i)
        grid.positions.push_back(origin + Vector3f(float(i & 1), float((i >> 1) & 1), float((i >> 2) & 1)) * size);
    static constexpr int32_t kCells[5][4] = {{1, 2, 4, 7}, {0, 1, 2, 4}, {3, 1, 2, 7}, {5, 1, 4, 7}, {6, 2, 4, 7}};
    for (const auto& indices : kCells)
    {
        Tetrahedron cell;
        for (int k = 0; k < 4; ++k)
            cell.indices[k] = indices[k];
        grid.tetrahedra.push_back(cell);
    }
    CompleteLightProbeTestCells(grid);
    return grid;
}

/// Positions, cells, rays, coefficients and occlusion of the grid into `probes`.
inline bool LoadLightProbeTestGrid(LightProbes& probes, const LightProbeTestGrid& grid)
{
    const bool valid = probes.SetProbeData(grid.positions.data(), int32_t(grid.positions.size()),
        grid.tetrahedra.data(), int32_t(grid.tetrahedra.size()), grid.hullRays.data(), int32_t(grid.hullRays.size()));
    probes.SetBakedProbes(grid.coefficients.data(), int32_t(grid.coefficients.size()));
    probes.SetBakedOcclusion(grid.occlusion.data(), int32_t(grid.occlusion.size()));
    return valid;
}

/// A probe context viewing the grid's arrays directly (the grid outlives it).
inline LightProbeContext MakeLightProbeTestGridContext(const LightProbeTestGrid& grid)
{
    LightProbeContext context;
    context.m_TetrahedronCount = int32_t(grid.tetrahedra.size());
    context.m_Tetrahedra = grid.tetrahedra.data();
    context.m_ProbeCount = int32_t(grid.positions.size());
    context.m_Positions = grid.positions.data();
    context.m_HullRays = grid.hullRays.data();
    context.m_Coefficients = grid.coefficients.data();
    context.m_Occlusion = grid.occlusion.data();
    return context;
}

/// The inner cell holding `p` by trying every cell with weights solved from the positions alone
/// (Cramer's rule); -1 when none holds it.
inline int32_t LightProbeTestBruteForceCell(const LightProbeTestGrid& grid, const Vector3f& p, float weights[4])
{
    for (size_t c = 0; c < grid.tetrahedra.size(); ++c)
    {
        const Tetrahedron& cell = grid.tetrahedra[c];
        if (cell.indices[3] < 0)
            continue;
        const Vector3f v[4] = {grid.positions[size_t(cell.indices[0])], grid.positions[size_t(cell.indices[1])],
            grid.positions[size_t(cell.indices[2])], grid.positions[size_t(cell.indices[3])]};
        const float volume = Dot(v[0] - v[3], Cross(v[1] - v[3], v[2] - v[3]));
        float w[4];
        w[0] = Dot(p - v[3], Cross(v[1] - v[3], v[2] - v[3])) / volume;
        w[1] = Dot(v[0] - v[3], Cross(p - v[3], v[2] - v[3])) / volume;
        w[2] = Dot(v[0] - v[3], Cross(v[1] - v[3], p - v[3])) / volume;
        w[3] = 1.0f - w[0] - w[1] - w[2];
        constexpr float kInside = -1e-6f;
        if (w[0] >= kInside && w[1] >= kInside && w[2] >= kInside && w[3] >= kInside)
        {
            for (int i = 0; i < 4; ++i)
                weights[i] = w[i];
            return int32_t(c);
        }
    }
    return -1;
}

/// The centre of cell (x, y, z) of a proxy volume of nx x ny x nz cells over `bounds`: where the
/// fill samples the probes for that cell.
inline Vector3f LightProbeTestVolumeCellCentre(const AABB& bounds, int32_t x, int32_t y, int32_t z, int32_t nx, int32_t ny,
    int32_t nz)
{
    const Vector3f minimum = bounds.GetMin();
    return Vector3f(minimum.x + (float(x) + 0.5f) * 2.0f * bounds.m_Extent.x / float(nx),
        minimum.y + (float(y) + 0.5f) * 2.0f * bounds.m_Extent.y / float(ny),
        minimum.z + (float(z) + 0.5f) * 2.0f * bounds.m_Extent.z / float(nz));
}

/// The 27 coefficients at `p` (inside the grid) blended from the brute-force cell.
inline void LightProbeTestBruteForceSH(const LightProbeTestGrid& grid, const Vector3f& p, float out[27])
{
    for (int i = 0; i < 27; ++i)
        out[i] = 0.0f;
    float weights[4];
    const int32_t c = LightProbeTestBruteForceCell(grid, p, weights);
    if (c < 0)
        return;
    for (int k = 0; k < 4; ++k)
        for (int i = 0; i < 27; ++i)
            out[i] += grid.coefficients[size_t(grid.tetrahedra[size_t(c)].indices[k])].m_Coefficients[i] * weights[k];
}

#pragma once
// The cube's geometry as the tests and benchmarks of the seam fix-up place texels on it: each
// face's u axis, v axis and normal, and texel centres in half-texel units. Independent of the
// fix-up's own corner and neighbour tables, so it checks them.
#include <array>
#include <cstdint>
#include <map>
#include <tuple>
#include <utility>
#include <vector>

struct SeamVector
{
    int32_t x, y, z;
};

// Each face's u axis, v axis and normal.
inline constexpr SeamVector kSeamFaceAxes[6][3] = {
    {{0, 0, -1}, {0, -1, 0}, {1, 0, 0}},
    {{0, 0, 1}, {0, -1, 0}, {-1, 0, 0}},
    {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
    {{1, 0, 0}, {0, 0, -1}, {0, -1, 0}},
    {{1, 0, 0}, {0, -1, 0}, {0, 0, 1}},
    {{-1, 0, 0}, {0, -1, 0}, {0, 0, -1}},
};

// The centre of texel (x, y) of a face on the cube [-size, size]^3, in half-texel units.
inline SeamVector SeamTexelCentre(int32_t face, int32_t x, int32_t y, int32_t size)
{
    const SeamVector& u = kSeamFaceAxes[face][0];
    const SeamVector& v = kSeamFaceAxes[face][1];
    const SeamVector& n = kSeamFaceAxes[face][2];
    const int32_t a = 2 * x + 1 - size;
    const int32_t b = 2 * y + 1 - size;
    return {n.x * size + u.x * a + v.x * b, n.y * size + u.y * a + v.y * b, n.z * size + u.z * a + v.z * b};
}

struct CubeTexelRef
{
    int32_t face, x, y;
};

/// For every edge texel that is not a corner, the texel facing it across the seam: one half texel
/// further out, on the face the edge leads to. Each pair appears once from each side.
inline std::vector<std::pair<CubeTexelRef, CubeTexelRef>> CubeSeamNeighbours(int32_t size)
{
    std::map<std::tuple<int32_t, int32_t, int32_t>, CubeTexelRef> byCentre;
    for (int32_t f = 0; f < 6; ++f)
        for (int32_t y = 0; y < size; ++y)
            for (int32_t x = 0; x < size; ++x)
            {
                const SeamVector p = SeamTexelCentre(f, x, y, size);
                byCentre[{p.x, p.y, p.z}] = {f, x, y};
            }
    std::vector<std::pair<CubeTexelRef, CubeTexelRef>> pairs;
    for (int32_t f = 0; f < 6; ++f)
        for (int32_t y = 0; y < size; ++y)
            for (int32_t x = 0; x < size; ++x)
            {
                const bool onEdgeX = x == 0 || x == size - 1;
                const bool onEdgeY = y == 0 || y == size - 1;
                if (onEdgeX == onEdgeY)
                    continue; // inner texels and corners
                const SeamVector& axis = kSeamFaceAxes[f][onEdgeX ? 0 : 1];
                const SeamVector& n = kSeamFaceAxes[f][2];
                const int32_t sign = (onEdgeX ? x : y) == 0 ? -1 : 1;
                const SeamVector p = SeamTexelCentre(f, x, y, size);
                const auto other = byCentre.find({p.x + axis.x * sign - n.x, p.y + axis.y * sign - n.y, p.z + axis.z * sign - n.z});
                if (other != byCentre.end())
                    pairs.push_back({CubeTexelRef {f, x, y}, other->second});
            }
    return pairs;
}

/// The three texels at each of the eight cube corners.
inline std::vector<std::vector<CubeTexelRef>> CubeCornerTexels(int32_t size)
{
    std::map<std::tuple<bool, bool, bool>, std::vector<CubeTexelRef>> corners;
    const int32_t last = size - 1;
    for (int32_t f = 0; f < 6; ++f)
        for (const std::array<int32_t, 2> at : {std::array {0, 0}, std::array {last, 0}, std::array {0, last}, std::array {last, last}})
        {
            const SeamVector p = SeamTexelCentre(f, at[0], at[1], size);
            corners[{p.x > 0, p.y > 0, p.z > 0}].push_back({f, at[0], at[1]});
        }
    std::vector<std::vector<CubeTexelRef>> groups;
    for (auto& entry : corners)
        groups.push_back(std::move(entry.second));
    return groups;
}

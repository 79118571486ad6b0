/*
 * Lays out the work of a build inside its state, in an order where each step feeds the next: the
 * surviving sources give the cut box, the box gives the configuration, and the configuration's
 * tile and cell size give the tile list. Tiles and results are emptied at the start, so an outcome
 * other than kTiles leaves both empty.
 */
#include "Runtime/Navigation/Building/Runtime/BuildGrid.h"

#include <cmath>

#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Geometry/Intersection.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Navigation/Building/Runtime/NavMeshBuildState.h"
#include "Runtime/Rendering/Meshes/MeshGeometry.h"

namespace NavBuild
{
namespace
{
// Applied to the computed corners, so finite inputs whose sum overflows, such as centre and extent
// both 3e38, are caught as well.
bool FiniteBox(const MinMaxAABB& box)
{
    return std::isfinite(box.m_Min.x) && std::isfinite(box.m_Min.y) && std::isfinite(box.m_Min.z) && std::isfinite(box.m_Max.x)
        && std::isfinite(box.m_Max.y) && std::isfinite(box.m_Max.z);
}

MinMaxAABB SourceBox(const PreparedSource& source)
{
    return MinMaxAABB(Vector3f(source.boundsMin[0], source.boundsMin[1], source.boundsMin[2]),
        Vector3f(source.boundsMax[0], source.boundsMax[1], source.boundsMax[2]));
}
} // namespace

BuildGridOutcome PrepareBuildGrid(NavMeshBuildState& state, const float* centre, const float* extent)
{
    const MinMaxAABB requested(Vector3f(centre[0] - extent[0], centre[1] - extent[1], centre[2] - extent[2]),
        Vector3f(centre[0] + extent[0], centre[1] + extent[1], centre[2] + extent[2]));
    state.tiles.clear();
    state.results.clear();
    if (!FiniteBox(requested))
    {
        ReportError("NavMeshBuilder: build bounds are not finite");
        return BuildGridOutcome::kRefused;
    }

    MinMaxAABB united;
    for (size_t i = 0; i < state.sources.size();)
    {
        const MinMaxAABB box = SourceBox(state.sources[i]);
        if (!IntersectMinMaxAABBTest(box, requested))
        {
            // Released now because the entry, and the pointer with it, is about to be overwritten.
            if (state.sources[i].geometry != nullptr)
                state.sources[i].geometry->Release();
            // The last source fills the gap and i stays put, so the moved one is tested next. The
            // order of the sources is not kept.
            state.sources[i] = state.sources[state.sources.size() - 1];
            state.sources.pop_back();
            continue;
        }
        united.Encapsulate(box);
        ++i;
    }
    MinMaxAABB cut;
    if (!united.IsValid() || !IntersectMinMaxAABB(requested, united, cut))
        return BuildGridOutcome::kNothing;

    const float low[3] = {cut.m_Min.x, cut.m_Min.y, cut.m_Min.z};
    const float high[3] = {cut.m_Max.x, cut.m_Max.y, cut.m_Max.z};
    ComputeBuildConfig(state.settings, low, high, state.config);
    const double tileWorld = double(state.config.tileSize) * double(state.config.cellSize);
    // Both ends are inclusive tile indices: with tiles 64 wide, -10 to 130 gives -1 to 2, four
    // tiles. Truncating instead of floor would put -10 in tile 0.
    const double x0 = std::floor(low[0] / tileWorld), x1 = std::floor(high[0] / tileWorld);
    const double z0 = std::floor(low[2] / tileWorld), z1 = std::floor(high[2] / tileWorld);
    // Counted in doubles: huge bounds must be refused before any integer holds them.
    const double tiles = (x1 - x0 + 1.0) * (z1 - z0 + 1.0);
    // Written as a negated comparison so that a NaN count is refused too.
    if (!(tiles <= double(kMaxBuildTiles)))
    {
        ReportError(FormatString("NavMeshBuilder: build bounds need %.0f tiles, more than %d", tiles, int32_t(kMaxBuildTiles)).c_str());
        return BuildGridOutcome::kRefused;
    }
    for (int32_t z = int32_t(z0); z <= int32_t(z1); ++z)
        for (int32_t x = int32_t(x0); x <= int32_t(x1); ++x)
            state.tiles.push_back(TileCoordinate{x, z});
    // One slot per listed tile, so this has to follow the loop.
    state.results.resize_initialized(state.tiles.size());
    return BuildGridOutcome::kTiles;
}
} // namespace NavBuild

/*
 * Turns lengths in world units into the cell and voxel counts of a runtime build, first for the
 * whole box and then for one tile of it. ComputeBuildConfig has to run first, since
 * ClipBuildConfigToTile reads its cell size, tile size, border and bounds and copies the rest
 * unchanged. Cell height is settled before anything is measured in voxels, because the agent's
 * height and climb are divided by it.
 */
#include "Runtime/Navigation/Building/Runtime/BuildConfig.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Core/Logging/Assert.h"
#include "Runtime/Navigation/Data/NavMeshBuildSettings.h"

namespace NavBuild
{
void ComputeBuildConfig(const NavMeshBuildSettings& settings, const float* boundsMin, const float* boundsMax, BuildConfig& config)
{
    // The settings come through ValidateNavMeshBuildSettings, which gives a non-finite field its
    // default: a NaN here would reach the float-to-int conversions below.
    QUELT_ASSERT(std::isfinite(settings.cellSize) && std::isfinite(settings.agentRadius) && std::isfinite(settings.agentHeight)
            && std::isfinite(settings.agentClimb) && std::isfinite(settings.agentSlope) && std::isfinite(settings.minRegionArea),
        "ComputeBuildConfig: settings with a non-finite field");
    config = BuildConfig();
    const float cs = settings.cellSize > 0.01f ? settings.cellSize : 0.01f;
    float ch = cs / 2.0f;
    // The agent's height and climb must fit the compact spans' 8-bit headroom...
    const float agentSpan = settings.agentHeight + settings.agentClimb;
    // With height 2, climb 0.4 and cell size 0.01, a cell height of 0.005 would need about 480
    // voxels, so it is raised to 2.4 / 255, about 0.0094.
    if (int32_t(std::ceil(agentSpan / ch)) > 255)
        ch = agentSpan / 255.0f;
    std::memcpy(config.boundsMin, boundsMin, sizeof(config.boundsMin));
    std::memcpy(config.boundsMax, boundsMax, sizeof(config.boundsMax));
    // Raised before the column is measured, so the 16-bit limit below covers the added headroom
    // too.
    config.boundsMax[1] += settings.agentHeight + 0.1f;
    // ...and every column the heightfield's 16-bit span heights.
    const float columnHeight = config.boundsMax[1] - config.boundsMin[1];
    if (std::ceil(columnHeight / ch) > 65534.0f)
        ch = columnHeight / 65535.0f;
    config.cellSize = cs;
    config.cellHeight = ch;
    config.walkableSlopeAngle = std::clamp(settings.agentSlope, 0.1f, 90.0f);
    config.walkableHeight = int32_t(std::floor(settings.agentHeight / ch));
    config.walkableClimb = int32_t(std::ceil(settings.agentClimb / ch));
    // Height rounds down and climb rounds up, so they can cross: height 0.3 and climb 0.29 at cell
    // height 0.125 give 2 and 3, and the climb becomes 1.
    if (config.walkableClimb >= config.walkableHeight)
        config.walkableClimb = std::max(0, config.walkableHeight - 1);
    // The small subtraction keeps a quotient that rounding left just above a whole number from
    // costing an extra cell: radius 0.5 at cell size 0.25 gives ceil(1.9975) = 2.
    config.walkableRadius = std::max(0, int32_t(std::ceil(settings.agentRadius / cs - 0.01f * cs)));
    config.maxEdgeLength = 0;
    config.maxSimplificationError = 1.3f;
    // World area to a cell count, truncated: 2 at cell size 0.25 becomes 32.
    config.minRegionArea = int32_t(settings.minRegionArea / (cs * cs));
    config.mergeRegionArea = 400;
    config.maxVertsPerPoly = 6;
    config.detailSampleDist = 6.0f * cs;
    config.detailSampleMaxError = ch;
    config.tileSize = settings.tileSize;
    config.borderSize = config.walkableRadius + 3;
    config.width = config.height = config.tileSize + 2 * config.borderSize;
}

bool ClipBuildConfigToTile(const BuildConfig& build, int32_t tx, int32_t tz, BuildConfig& tile)
{
    const float c = 1.0f / build.cellSize;
    // Whole cells of the build's bounds; the driver keeps them within the tile count it allows.
    const int32_t gx0 = int32_t(std::floor(build.boundsMin[0] * c));
    const int32_t gz0 = int32_t(std::floor(build.boundsMin[2] * c));
    const int32_t gx1 = int32_t(std::ceil(build.boundsMax[0] * c));
    const int32_t gz1 = int32_t(std::ceil(build.boundsMax[2] * c));
    // 64-bit, so that tile index times size cannot overflow before it is clamped.
    const int64_t size = build.tileSize;
    const int32_t z0 = int32_t(std::max<int64_t>(gz0, tz * size));
    const int32_t z1 = int32_t(std::min<int64_t>((tz + 1) * size, gz1));
    // With build cells 0 to 300 and tiles of 256, tile 1 keeps 256 to 300; a border of 5 makes it
    // 54 cells wide.
    const int32_t x0 = int32_t(std::max<int64_t>(gx0, tx * size));
    const int32_t x1 = int32_t(std::min<int64_t>((tx + 1) * size, gx1));
    if (!(z0 < z1 && x0 < x1))
        return false;
    tile = build;
    const int32_t b = build.borderSize;
    // Only x and z are replaced: a tile keeps the build's full vertical range.
    tile.boundsMin[0] = float(x0 - b) * build.cellSize;
    tile.boundsMin[2] = float(z0 - b) * build.cellSize;
    tile.boundsMax[0] = float(x1 + b) * build.cellSize;
    tile.boundsMax[2] = float(z1 + b) * build.cellSize;
    tile.width = x1 - x0 + 2 * b;
    tile.height = z1 - z0 + 2 * b;
    return true;
}
} // namespace NavBuild

/*
 * Turns requested build settings into ones a voxel build can use and reports the corrections as
 * warnings. The input is copied whole to the output, then the fields are settled in order of
 * dependence: radius, height and slope, then the step height that the height limits, then the cell
 * size that may be derived from the radius, then the tile size. The closing checks change nothing:
 * they convert the settled sizes to voxels and warn where settings conflict or counts grow too
 * large. No state is kept between calls.
 */
#include "Runtime/Navigation/Data/NavMeshBuildSettings.h"

#include <cmath>
#include <cstdint>

#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Text/FormatString.h"

namespace
{
constexpr float kMinAutoRadius = 0.05f;
constexpr float kMinHeight = 0.001f;
constexpr float kMinCellSize = 0.01f;
constexpr float kSlopeWarning = 60.0f;
constexpr float kPi = 3.1415927f;
constexpr int32_t kMinTileSize = 16;
constexpr int32_t kMaxTileSize = 1024;

// The text is built by the caller before the null test, so a null list skips just the append.
void Warn(dynamic_array<core::string>* messages, const core::string& text)
{
    if (messages != nullptr)
        messages->push_back(text);
}

// Replaces a NaN or infinite value by the field's default; true when it did.
bool ReplaceNonFinite(float& value, float fallback)
{
    // Callers put this on the left of ||, before their range test. A NaN compares false with
    // everything, so without the replacement it would slip past a "less than minimum" test.
    if (std::isfinite(value))
        return false;
    value = fallback;
    return true;
}

// ceil or floor to an integer, truncating as the conversion does, saturated at the int32 range so
// that extreme but finite settings compare instead of overflowing.
int64_t SaturatedInteger(double value)
{
    // Written as a negated comparison so that NaN lands here too and becomes INT32_MIN, where a
    // plain <= would let it through to the cast below.
    if (!(value > -2147483648.0))
        return INT32_MIN;
    if (value > 2147483647.0)
        return INT32_MAX;
    return int64_t(value);
}
} // namespace

void ValidateNavMeshBuildSettings(NavMeshBuildSettings& output, dynamic_array<core::string>* messages,
    const NavMeshBuildSettings& input, const AABB& buildBounds)
{
    output = input;
    const NavMeshBuildSettings defaults;
    // These three have no range check in this function, so a replaced value raises no message.
    ReplaceNonFinite(output.ledgeDropHeight, defaults.ledgeDropHeight);
    ReplaceNonFinite(output.maxJumpAcrossDistance, defaults.maxJumpAcrossDistance);
    ReplaceNonFinite(output.minRegionArea, defaults.minRegionArea);

    // Cleared when an automatic build's radius had to be raised to the minimum; the later voxel
    // checks are then skipped.
    bool closingChecks = true;
    if (output.manualCellSize != 0)
    {
        if (ReplaceNonFinite(output.agentRadius, defaults.agentRadius) || output.agentRadius < 0.0f)
        {
            // True for a finite negative radius; a replaced NaN already holds the default 0.5 here
            // and just gets the warning.
            if (output.agentRadius < 0.0f)
                output.agentRadius = 0.0f;
            Warn(messages, "The agent radius must be larger than 0.");
        }
    }
    else if (ReplaceNonFinite(output.agentRadius, defaults.agentRadius) || output.agentRadius < kMinAutoRadius)
    {
        // A NaN radius takes the default, which is not small: only a real clamp skips the closing checks.
        if (output.agentRadius < kMinAutoRadius)
        {
            output.agentRadius = kMinAutoRadius;
            closingChecks = false;
        }
        Warn(messages, "The agent radius you've set is really small, this can slow down the build.\nIf you intended "
                       "to allow the agent to move close to the borders and walls, please adjust voxel size in to "
                       "ensure correct bake.");
    }

    // A height of -1 becomes 0.001 and an infinite one becomes the default 2. Either way it is
    // above zero before the step height is compared with it.
    if (ReplaceNonFinite(output.agentHeight, defaults.agentHeight) || output.agentHeight < kMinHeight)
    {
        if (output.agentHeight < kMinHeight)
            output.agentHeight = kMinHeight;
        Warn(messages, "The agent height must be larger than zero.");
    }

    if (ReplaceNonFinite(output.agentSlope, defaults.agentSlope) || output.agentSlope < 0.0f)
    {
        if (output.agentSlope < 0.0f)
            output.agentSlope = 0.0f;
        Warn(messages, "The agent max slope must be larger than zero.");
    }
    // Tested on the settled slope, and it only warns: 75 degrees stays 75.
    if (output.agentSlope > kSlopeWarning)
        Warn(messages, FormatString("The maximum slope should be set to less than %.1f degrees to prevent NavMesh "
                                    "build artifacts on slopes.",
                           double(kSlopeWarning)));

    ReplaceNonFinite(output.agentClimb, defaults.agentClimb);
    // Needs the final agent height, so it must follow the height clamp. A NaN step becomes 0.4
    // silently, yet for an agent 0.3 high that default is itself too tall and is cut to just under
    // 0.3.
    if (output.agentClimb >= output.agentHeight)
    {
        Warn(messages, FormatString("Step height should be less than agent height.\nClamping step height to %.1f "
                                    "internally when baking.",
                           double(output.agentHeight)));
        output.agentClimb = output.agentHeight - 1.1920929e-7f;
    }

    if (output.manualCellSize != 0)
    {
        if (ReplaceNonFinite(output.cellSize, defaults.cellSize) || output.cellSize < kMinCellSize)
        {
            if (output.cellSize < kMinCellSize)
                output.cellSize = kMinCellSize;
            Warn(messages, FormatString("The voxel size must be larger than %.4f.", double(kMinCellSize)));
        }
        const float voxelsPerRadius = output.cellSize > 0.0f ? output.agentRadius / output.cellSize : 0.0f;
        // Voxels are half as high as they are wide, hence the 0.5. Height 2 with cell size 0.01
        // gives 2 / 0.005 = 400 voxels and a warning that suggests 2 / 250 * 2 = 0.016, the size
        // at which the count is back to 250.
        if (SaturatedInteger(std::floor(double(output.agentHeight / (output.cellSize * 0.5f)))) > 250)
            Warn(messages, FormatString("The number of voxels per agent height is too high. This will reduce the "
                                        "accuracy of the navmesh. Consider using voxel size of at least %.4f.",
                               double(output.agentHeight / 250.0f * 2.0f)));
        if (voxelsPerRadius < 1.0f)
            Warn(messages, FormatString("The number of voxels per agent radius is too small. The agent may not avoid "
                                        "walls and ledges properly. Consider using a voxel size less than %.4f (2 "
                                        "voxels per agent radius).",
                               double(output.agentRadius * 0.5f)));
        else if (voxelsPerRadius > 8.0f)
            Warn(messages, FormatString("The number of voxels per agent radius is too high. It can cause excessive "
                                        "build times. Consider using voxel size closer to %.4f (8 voxels per radius).",
                               double(output.agentRadius * 0.125f)));
    }
    else
    {
        // Three cells per radius: 0.5 gives 1/6. Any cell size in the input is overwritten. The
        // radius is at least 0.05 here, so the result is above zero and can be divided by below.
        output.cellSize = output.agentRadius * 2.0f / 6.0f;
    }

    if (output.manualTileSize != 0)
    {
        if (output.tileSize < kMinTileSize || output.tileSize > kMaxTileSize)
        {
            // The nearer end of the range is taken: 8 becomes 16 and 2000 becomes 1024.
            output.tileSize = output.tileSize < kMinTileSize ? kMinTileSize : kMaxTileSize;
            Warn(messages, FormatString("Tile size must be in range %d - %d.", kMinTileSize, kMaxTileSize));
        }
    }
    else
    {
        output.tileSize = 256;
    }

    // All output fields are final by this point, so leaving early loses warnings and no
    // corrections.
    if (!closingChecks)
        return;
    const float cs = output.cellSize;
    const float ch = cs * 0.5f;
    const int64_t climbVoxels = SaturatedInteger(std::ceil(double(output.agentClimb / ch)));
    const int64_t slopeVoxels =
        SaturatedInteger(std::ceil(double(std::tan(output.agentSlope / 180.0f * kPi) * cs * 2.0f / ch)));
    // Compares the step height with the rise of the steepest slope over two cells, both in whole
    // voxels. With the defaults the step is ceil(0.4 * 12) = 5 voxels. A 60 degree slope rises
    // ceil(1.732 * 4) = 7, so it warns and suggests a slope below atan(1.25), about 51.3 degrees,
    // or a step above 6 / 12 = 0.5.
    if (climbVoxels < slopeVoxels)
        Warn(messages, FormatString("Step Height conflicts with Max Slope. This makes some slopes unwalkable.\n"
                                    "Consider decreasing Max Slope to < %.3f degrees.\nOr, increase Step Height to > %.3f.",
                           double(std::atan(float(climbVoxels) * ch / (cs * 2.0f)) / kPi * 180.0f),
                           double(float(slopeVoxels - 1) * ch)));
    if (SaturatedInteger(std::ceil(double((output.agentHeight + output.agentClimb) / ch))) > 255)
        Warn(messages, FormatString("The NavMesh may not be generated properly as the ratio between Agent size and "
                                    "voxel size is large. Try setting voxel size to larger than %.3f.",
                           double((input.agentClimb + input.agentHeight) / 255.0f * 2.0f)));
    // The extent is doubled to get the full height of the bounds. With the default voxel height of
    // 1/12 the limit quoted is floor(65535 / 12) = 5461.
    if (SaturatedInteger(std::ceil(double(buildBounds.m_Extent.y * 2.0f / ch))) >= 65535)
        Warn(messages, FormatString("The NavMesh may not be generated properly as the vertical dimension of your "
                                    "Scene is too large. Try limiting the vertical size to less than %.1f.",
                           double(std::floor(ch * 65535.0f))));
}

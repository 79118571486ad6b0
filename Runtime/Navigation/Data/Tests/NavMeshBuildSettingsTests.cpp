/*
 * Checks the default navigation build settings and what ValidateNavMeshBuildSettings does to
 * records that break its limits. The tests go through one helper, which hands a record and a scene
 * box to the validator and returns the corrected settings together with the messages in the order
 * they were added. Message texts and counts are pinned exactly, since which checks run depends on
 * whether the voxel size is manual and on corrections made earlier. The table-driven test repeats
 * its cases without a message list to show that correcting does not depend on reporting.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <limits>

#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Navigation/Data/NavMeshBuildSettings.h"

namespace
{
// Compared whole with EXPECT_STREQ, so wording, punctuation and the embedded line break must match
// the validator's message exactly.
const char kReallySmall[] =
    "The agent radius you've set is really small, this can slow down the build.\nIf you intended to allow the agent "
    "to move close to the borders and walls, please adjust voxel size in to ensure correct bake.";

struct Validated
{
    NavMeshBuildSettings settings;
    dynamic_array<core::string> messages;
};

// Uses exact float equality, so a NaN left in a result makes the comparison fail. A field added to
// the settings is not covered until it is listed here.
bool SameSettings(const NavMeshBuildSettings& a, const NavMeshBuildSettings& b)
{
    return a.agentTypeID == b.agentTypeID && a.agentRadius == b.agentRadius && a.agentHeight == b.agentHeight &&
           a.agentSlope == b.agentSlope && a.agentClimb == b.agentClimb && a.ledgeDropHeight == b.ledgeDropHeight &&
           a.maxJumpAcrossDistance == b.maxJumpAcrossDistance && a.minRegionArea == b.minRegionArea &&
           a.manualCellSize == b.manualCellSize && a.cellSize == b.cellSize && a.manualTileSize == b.manualTileSize &&
           a.tileSize == b.tileSize && a.accuratePlacement == b.accuratePlacement && a.debug.m_Flags == b.debug.m_Flags;
}

// The box is centred on the origin and the second vector is its half size, so the default extent
// of 10 spans 20 units vertically and an extent of 3000 spans 6000.
Validated Validate(const NavMeshBuildSettings& input, float boundsExtentY = 10.0f)
{
    Validated result;
    ValidateNavMeshBuildSettings(result.settings, &result.messages, input,
        AABB(Vector3f(0, 0, 0), Vector3f(10, boundsExtentY, 10)));
    return result;
}
} // namespace

TEST(NavMeshBuildSettings, DefaultsAreTheRecordOfAHumanoidAgent)
{
    const NavMeshBuildSettings settings;
    EXPECT_EQ(settings.agentTypeID, 0);
    EXPECT_EQ(settings.agentRadius, 0.5f);
    EXPECT_EQ(settings.agentHeight, 2.0f);
    EXPECT_EQ(settings.agentSlope, 45.0f);
    EXPECT_EQ(settings.agentClimb, 0.4f);
    EXPECT_EQ(settings.minRegionArea, 2.0f);
    EXPECT_EQ(settings.cellSize, 1.0f / 6.0f);
    EXPECT_EQ(settings.tileSize, 256);
    // The bitwise OR is 0 only when all three switches are 0, so one check covers them.
    EXPECT_EQ(settings.manualCellSize | settings.manualTileSize | settings.accuratePlacement, 0);
}

TEST(NavMeshBuildSettings, TheDefaultRecordValidatesSilentlyUnlessTheSceneIsTooTall)
{
    const Validated plain = Validate(NavMeshBuildSettings());
    EXPECT_TRUE(plain.messages.empty());
    // An automatic voxel size is the agent's diameter divided by six: 0.5 * 2 / 6 is about 0.1667,
    // which gives three voxels per radius and equals the default cell size.
    EXPECT_EQ(plain.settings.cellSize, 0.5f * 2.0f / 6.0f);
    EXPECT_EQ(plain.settings.tileSize, 256);

    // The record is the same default as above, so the bounds alone trigger the message: 6000 units
    // exceed the quoted 5461.0.
    const Validated tall = Validate(NavMeshBuildSettings(), 3000.0f);
    ASSERT_EQ(tall.messages.size(), 1u);
    EXPECT_STREQ(tall.messages[0].c_str(), "The NavMesh may not be generated properly as the vertical dimension of your "
                                           "Scene is too large. Try limiting the vertical size to less than 5461.0.");
}

TEST(NavMeshBuildSettings, ATinyAutomaticRadiusIsRaisedAndSkipsTheClosingChecks)
{
    NavMeshBuildSettings input;
    input.agentRadius = 0.01f;
    input.agentSlope = 80.0f; // would conflict with the step height
    const Validated result = Validate(input, 3000.0f);
    EXPECT_EQ(result.settings.agentRadius, 0.05f);
    // Derived from the raised radius and not from the input: 0.05 * 2 / 6 is about 0.016667, where
    // 0.01 would have given about 0.0033.
    EXPECT_EQ(result.settings.cellSize, 0.016666668f);
    // An extent of 3000 earns the default record a warning about the vertical size. Its absence
    // here shows that the closing checks were skipped, while the slope warning still comes
    // through.
    ASSERT_EQ(result.messages.size(), 2u);
    EXPECT_STREQ(result.messages[0].c_str(), kReallySmall);
    EXPECT_NE(std::string(result.messages[1].c_str()).find("60.0 degrees"), std::string::npos);
}

TEST(NavMeshBuildSettings, AManualNegativeRadiusBecomesZeroAndTheClosingChecksStillRun)
{
    NavMeshBuildSettings input;
    // With a manual voxel size the radius no longer determines the cell size, so it may go down to
    // 0 instead of being raised to 0.05 as in automatic mode.
    input.manualCellSize = 1;
    input.agentRadius = -1.0f;
    const Validated result = Validate(input, 3000.0f);
    EXPECT_EQ(result.settings.agentRadius, 0.0f);
    // The suggested voxel size is the radius divided by two, and 0 / 2 prints as 0.0000.
    ASSERT_EQ(result.messages.size(), 3u);
    EXPECT_STREQ(result.messages[0].c_str(), "The agent radius must be larger than 0.");
    EXPECT_STREQ(result.messages[1].c_str(),
        "The number of voxels per agent radius is too small. The agent may not avoid walls and ledges properly. "
        "Consider using a voxel size less than 0.0000 (2 voxels per agent radius).");
    EXPECT_NE(std::string(result.messages[2].c_str()).find("vertical dimension"), std::string::npos);
}

TEST(NavMeshBuildSettings, EachCheckClampsAndNamesItsLimit)
{
    struct Case
    {
        const char* name;
        // Lambdas without captures convert to plain function pointers, so the table can stay a
        // constant array.
        void (*edit)(NavMeshBuildSettings&);
        const char* message;
        bool (*holds)(const NavMeshBuildSettings&);
    };
    // Only the first message is compared, so each edit must make its own check report first.
    // Floats just below 2.0 lie about 1.19e-7 apart, so the clamped climb is the largest float
    // still under the height. A slope of 61 is reported but left as it is. A height of 0 becomes
    // 0.001, with the climb zeroed to stay below it, while a NaN height returns to the default
    // 2.0.
    const Case cases[] = {
        {"climb equal to the height", [](NavMeshBuildSettings& s) { s.agentClimb = s.agentHeight; },
            "Step height should be less than agent height.\nClamping step height to 2.0 internally when baking.",
            [](const NavMeshBuildSettings& s) { return s.agentClimb < 2.0f && s.agentClimb == 2.0f - 1.1920929e-7f; }},
        {"slope 61", [](NavMeshBuildSettings& s) { s.agentSlope = 61.0f; },
            "The maximum slope should be set to less than 60.0 degrees to prevent NavMesh build artifacts on slopes.",
            [](const NavMeshBuildSettings& s) { return s.agentSlope == 61.0f; }},
        {"manual tile size 8",
            [](NavMeshBuildSettings& s) {
                // The range applies to a manual tile size; without this switch the result would be
                // 256 whatever tileSize holds.
                s.manualTileSize = 1;
                s.tileSize = 8;
            },
            "Tile size must be in range 16 - 1024.", [](const NavMeshBuildSettings& s) { return s.tileSize == 16; }},
        {"manual tile size 2048",
            [](NavMeshBuildSettings& s) {
                s.manualTileSize = 1;
                s.tileSize = 2048;
            },
            "Tile size must be in range 16 - 1024.", [](const NavMeshBuildSettings& s) { return s.tileSize == 1024; }},
        {"height below 0.001", [](NavMeshBuildSettings& s) { s.agentHeight = 0.0f; s.agentClimb = 0.0f; },
            "The agent height must be larger than zero.",
            [](const NavMeshBuildSettings& s) { return s.agentHeight == 0.001f; }},
        {"NaN height", [](NavMeshBuildSettings& s) { s.agentHeight = std::numeric_limits<float>::quiet_NaN(); },
            "The agent height must be larger than zero.", [](const NavMeshBuildSettings& s) { return s.agentHeight == 2.0f; }},
        {"infinite manual voxel size",
            [](NavMeshBuildSettings& s) {
                s.manualCellSize = 1;
                // Infinity passes a plain "larger than 0.01" comparison, yet it has to be refused
                // too and replaced by the finite 1/6.
                s.cellSize = std::numeric_limits<float>::infinity();
            },
            "The voxel size must be larger than 0.0100.",
            [](const NavMeshBuildSettings& s) { return s.cellSize == 1.0f / 6.0f; }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        NavMeshBuildSettings input;
        c.edit(input);
        const Validated result = Validate(input);
        ASSERT_FALSE(result.messages.empty());
        EXPECT_STREQ(result.messages[0].c_str(), c.message);
        EXPECT_TRUE(c.holds(result.settings));
        // Without a list the same clamps happen.
        NavMeshBuildSettings quiet;
        // The output starts as a fresh default record and the input is still the edited,
        // uncorrected one, so this run cannot inherit corrections from the first.
        ValidateNavMeshBuildSettings(quiet, nullptr, input, AABB(Vector3f(0, 0, 0), Vector3f(10, 10, 10)));
        EXPECT_TRUE(SameSettings(quiet, result.settings));
    }
}

TEST(NavMeshBuildSettings, AutomaticTileSizeIsAlways256AndNaNRadiusTakesTheDefault)
{
    NavMeshBuildSettings input;
    // A manual size of 3 would be clamped to 16, so the result of 256 shows that the automatic
    // path ignores the value instead of clamping it.
    input.tileSize = 3;
    input.agentRadius = std::numeric_limits<float>::quiet_NaN();
    const Validated result = Validate(input);
    EXPECT_EQ(result.settings.tileSize, 256);
    // NaN takes the default 0.5 and not the 0.05 given to radii that are merely too small. The
    // cell size is then computed from the replaced radius.
    EXPECT_EQ(result.settings.agentRadius, 0.5f);
    EXPECT_EQ(result.settings.cellSize, 0.5f * 2.0f / 6.0f) << "never a NaN cell size for the builder";
}

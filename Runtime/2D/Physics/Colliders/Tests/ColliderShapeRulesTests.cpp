// The rules colliders build on that need no world: which four-point pieces become solver
// polygons, and how the sprite-tiling listener stores the renderer's records and when it asks its
// collider to rebuild.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Runtime/2D/Physics/Colliders/ConvexPieceValidation.h"
#include "Runtime/2D/Physics/Colliders/SpriteTilingListener.h"

namespace
{
// The row of corners 0.001 apart counts as closer than the weld distance only if this is a squared
// length: 0.001 squared is 1e-6, below 6.25e-6, while 0.01 squared is 1e-4, above it.
constexpr float kRulesBoxWeld = 0.00000625f;
// A NaN compares unequal even to itself, which both the refused corner and the listener's repeated
// rebuild below depend on.
constexpr float kRulesNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kRulesInf = std::numeric_limits<float>::infinity();

// Counts the rebuilds a listener asks for.
class CountingTilingListener : public SpriteTilingListener
{
public:
    // Only counts and rebuilds nothing, so each test can state exactly how many requests a call
    // sequence makes.
    void OnTilingChanged() override { ++rebuilds; }
    int rebuilds = 0;
};

// A record that turns tiling active once the switch is on. Tests copy it and change one field, so
// a differing result comes from that field alone.
SpriteTilingProperty RulesTiledRecord()
{
    SpriteTilingProperty record;
    record.border = Vector4f(0.25f, 0.25f, 0.25f, 0.25f);
    record.pivot = Vector2f(0.5f, 0.5f);
    record.oldSize = Vector2f(1.0f, 1.0f);
    record.newSize = Vector2f(3.0f, 2.0f);
    record.drawMode = kSpriteDrawModeTiled;
    record.adaptiveTilingThreshold = 0.5f;
    return record;
}
} // namespace

TEST(ConvexPieceValidation, AcceptsBoxesOfEitherWindingAndRefusesDegeneratePieces)
{
    struct Row
    {
        const char* what;
        Vector2f points[4];
        bool accepted;
    };
    // The refused rows fail for different reasons: the flattened box has only two distinct
    // corners, the line has four distinct points but no area, and the last two hold values that
    // are not finite.
    const Row rows[] = {
        {"a counter-clockwise unit box", {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, true},
        {"a mirrored (clockwise) box", {{0, 0}, {0, 1}, {1, 1}, {1, 0}}, true},
        {"a thin but real box", {{0, 0}, {0.01f, 0}, {0.01f, 0.01f}, {0, 0.01f}}, true},
        {"a box flattened by a zero scale", {{0, 0}, {0, 0}, {0, 1}, {0, 1}}, false},
        {"four points on a line", {{0, 0}, {1, 0}, {2, 0}, {3, 0}}, false},
        {"corners closer than the weld distance", {{0, 0}, {0.001f, 0}, {0.001f, 0.001f}, {0, 0.001f}}, false},
        {"a box of a NaN corner", {{0, 0}, {kRulesNaN, 0}, {1, 1}, {0, 1}}, false},
        {"a box of an infinite corner", {{0, 0}, {kRulesInf, 0}, {kRulesInf, 1}, {0, 1}}, false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(ValidateConvexPiece(row.points, 4, kRulesBoxWeld), row.accepted);
    }
}

TEST(ConvexPieceValidation, CountsOutsideThreeToEightAreRefusedAndTheWeldedPointsAreKept)
{
    // The first eight points form a convex octagon. The ninth is there so that a count of 9 still
    // describes real array elements when it is refused.
    const Vector2f octagon[9] = {{2, 0}, {1.4f, 1.4f}, {0, 2}, {-1.4f, 1.4f}, {-2, 0}, {-1.4f, -1.4f}, {0, -2},
        {1.4f, -1.4f}, {2, 0.5f}};
    EXPECT_FALSE(ValidateConvexPiece(octagon, 2, kRulesBoxWeld));
    EXPECT_TRUE(ValidateConvexPiece(octagon, 8, kRulesBoxWeld));
    EXPECT_FALSE(ValidateConvexPiece(octagon, 9, kRulesBoxWeld));

    // No two points are closer than about 0.5, so none weld; the area is 0.5 x 1 x 1e-7 = 5e-8,
    // and that alone has to refuse the piece.
    const Vector2f sliver[3] = {{0, 0}, {1, 0}, {0.5f, 0.0000001f}};
    EXPECT_FALSE(ValidateConvexPiece(sliver, 3, kRulesBoxWeld)) << "distinct points enclosing too little area";

    const Vector2f withDuplicate[4] = {{0, 0}, {1, 0}, {1, 0}, {0, 1}};
    Vector2f welded[kConvexPieceMaxPoints];
    int32_t count = 0;
    // With the optional outputs given, the caller gets the points left after welding. The repeated
    // (1, 0) goes, so (0, 1) moves from index 3 to index 2. The assertions stop the test before an
    // unwritten element is read.
    ASSERT_TRUE(ValidateConvexPiece(withDuplicate, 4, kRulesBoxWeld, welded, &count));
    ASSERT_EQ(count, 3);
    EXPECT_EQ(welded[2].x, 0.0f);
    EXPECT_EQ(welded[2].y, 1.0f);
}

TEST(SpriteTilingListener, AutoTilingNotifiesOnlyOnAChange)
{
    CountingTilingListener listener;
    listener.SetAutoTiling(false);
    EXPECT_EQ(listener.rebuilds, 0) << "its current value does not rebuild";
    // Two calls with the same value count once: the second finds the switch already on.
    listener.SetAutoTiling(true);
    listener.SetAutoTiling(true);
    EXPECT_EQ(listener.rebuilds, 1);
    EXPECT_TRUE(listener.GetAutoTiling());
    listener.ClearAutoTiling();
    EXPECT_FALSE(listener.GetAutoTiling());
    EXPECT_EQ(listener.rebuilds, 1) << "the reset clears without a rebuild";
}

TEST(SpriteTilingListener, RecordsAreStoredWhenTheyDifferAndNoneTurnsTheDrawingSimple)
{
    CountingTilingListener listener;
    listener.SetAutoTiling(true);
    // Turning the switch on counted one rebuild; zeroing it makes the counts below those of the
    // records alone.
    listener.rebuilds = 0;
    EXPECT_FALSE(listener.IsTilingActive()) << "nothing stored yet: simple drawing";

    const SpriteTilingProperty tiled = RulesTiledRecord();
    listener.OnTilingPropertyChange(&tiled);
    EXPECT_EQ(listener.rebuilds, 1);
    EXPECT_TRUE(listener.IsTilingActive());
    EXPECT_EQ(listener.GetTilingProperty(), tiled);

    SpriteTilingProperty same = tiled;
    // Floats just above 0.5 are about 6e-8 apart, so adding 5e-7 really changes the threshold and
    // the tolerance is put to use.
    same.adaptiveTilingThreshold += 0.0000005f;
    listener.OnTilingPropertyChange(&same);
    EXPECT_EQ(listener.rebuilds, 1) << "an identical record (threshold within 1e-6) does not rebuild";

    listener.OnTilingPropertyChange(nullptr);
    EXPECT_EQ(listener.rebuilds, 2) << "no record rebuilds once";
    EXPECT_EQ(listener.GetTilingProperty().drawMode, kSpriteDrawModeSimple);
    EXPECT_FALSE(listener.IsTilingActive());
    EXPECT_EQ(listener.GetTilingProperty().newSize.x, 3.0f) << "only the draw mode is cleared";

    SpriteTilingProperty poisoned = tiled;
    poisoned.pivot.x = kRulesNaN;
    // Both calls count, taking the total from 2 to 4, because the stored NaN pivot never matches
    // the incoming one.
    listener.OnTilingPropertyChange(&poisoned);
    listener.OnTilingPropertyChange(&poisoned);
    EXPECT_EQ(listener.rebuilds, 4) << "a NaN never equals the stored record";

    // The stored record still has the NaN pivot, so the first store reports a difference and the
    // second, now equal, reports none.
    EXPECT_TRUE(listener.StoreTilingProperty(&tiled));
    EXPECT_FALSE(listener.StoreTilingProperty(&tiled));
    EXPECT_EQ(listener.rebuilds, 4) << "storing alone never rebuilds";
}

TEST(SpriteTilingListener, TilingIsActiveOnlyWithTheSwitchOnAndASlicedOrTiledRecord)
{
    struct Row
    {
        bool autoTiling;
        int32_t drawMode;
        bool active;
    };
    for (const Row& row : {Row{false, kSpriteDrawModeTiled, false}, Row{true, kSpriteDrawModeSimple, false},
             Row{true, kSpriteDrawModeSliced, true}, Row{true, kSpriteDrawModeTiled, true}})
    {
        SCOPED_TRACE(testing::Message() << "auto " << row.autoTiling << " mode " << row.drawMode);
        // A fresh listener for each row keeps an earlier row's record and switch out of the
        // result.
        CountingTilingListener listener;
        SpriteTilingProperty record = RulesTiledRecord();
        record.drawMode = row.drawMode;
        listener.StoreTilingProperty(&record);
        listener.SetAutoTiling(row.autoTiling);
        EXPECT_EQ(listener.IsTilingActive(), row.active);
    }
}

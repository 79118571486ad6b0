/*
 * Checks the grid's arithmetic and its messages against worked values. The conversion tests change
 * size, gap, swizzle or Transform and compare both directions; the message tests attach recorders,
 * clear the shared journal after the set-up noise and then read what one action sent. Most
 * fixtures use a fresh Grid, whose unit cells, zero gap and identity swizzle are the baseline for
 * the expected numbers.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Runtime/2D/Grid/CellSwizzle.h"
#include "Runtime/2D/Grid/Grid.h"
#include "Runtime/2D/Grid/Tests/GridTestSupport.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"

namespace
{
using GridLayoutTest = GridTest;

// Compares each component with gtest's tolerance of four units in the last place, so tiny rounding
// differences pass. A NaN on either side fails.
void ExpectVector(const Vector3f& actual, const Vector3f& expected)
{
    EXPECT_FLOAT_EQ(actual.x, expected.x);
    EXPECT_FLOAT_EQ(actual.y, expected.y);
    EXPECT_FLOAT_EQ(actual.z, expected.z);
}

} // namespace

TEST(CellSwizzle, EachSwizzleIsUndoneByItsInverseAndUnknownValuesLeaveVectorsAlone)
{
    struct Row
    {
        int32_t swizzle;
        Vector3f swizzled;  // of (1, 2, 3)
        Vector3f inverse;   // of (1, 2, 3)
    };
    // Values 3 and 4 are each other's inverse, which is why their last two columns are exchanged;
    // the other known values are swaps or the identity and undo themselves.
    const Row rows[] = {
        {0, {1, 2, 3}, {1, 2, 3}},
        {1, {1, 3, 2}, {1, 3, 2}},
        {2, {2, 1, 3}, {2, 1, 3}},
        {3, {2, 3, 1}, {3, 1, 2}},
        {4, {3, 1, 2}, {2, 3, 1}},
        {5, {3, 2, 1}, {3, 2, 1}},
        {9, {1, 2, 3}, {1, 2, 3}},   // unknown: unchanged
        {-1, {1, 2, 3}, {1, 2, 3}},  // unknown: unchanged
    };
    const Vector3f v(1.0f, 2.0f, 3.0f);
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.swizzle);
        ExpectVector(Swizzle(row.swizzle, v), row.swizzled);
        ExpectVector(InverseSwizzle(row.swizzle, v), row.inverse);
        ExpectVector(InverseSwizzle(row.swizzle, Swizzle(row.swizzle, v)), v);
        // The integer overload must permute exactly like the float one, so it is held to the same
        // column.
        const Vector3Int cell = Swizzle(row.swizzle, Vector3Int(1, 2, 3));
        EXPECT_EQ(cell, Vector3Int(int32_t(row.swizzled.x), int32_t(row.swizzled.y), int32_t(row.swizzled.z)));
    }
}

TEST_F(GridLayoutTest, CellsConvertWithSizeGapAndSwizzle)
{
    Grid* grid = Add<Grid>(*MakeNode("grid"));
    ExpectVector(grid->CellToLocal(Vector3Int(2, 3, 0)), Vector3f(2, 3, 0));
    grid->SetCellSize(Vector3f(0.5f, 0.5f, 1.0f));
    grid->SetCellGap(Vector3f(0.5f, 0.0f, 0.0f));
    // One step is size plus gap, here (1, 0.5, 1), so cell (2, 3, 0) starts at (2 * 1, 3 * 0.5, 0)
    // = (2, 1.5, 0).
    ExpectVector(grid->CellToLocal(Vector3Int(2, 3, 0)), Vector3f(2, 1.5f, 0));
    // Dividing by the step gives 2.1 and 3.2, which round down to cell (2, 3, 0).
    EXPECT_EQ(grid->LocalToCell(Vector3f(2.1f, 1.6f, 0)), Vector3Int(2, 3, 0));

    grid->SetCellSize(Vector3f(1, 1, 1));
    grid->SetCellGap(Vector3f(0, 0, 0));
    grid->SetCellSwizzle(kCellSwizzleYZX);
    ExpectVector(grid->CellToLocal(Vector3Int(1, 2, 3)), Vector3f(2, 3, 1));
    EXPECT_EQ(grid->LocalToCell(Vector3f(2, 3, 1)), Vector3Int(1, 2, 3));
    // The swizzle is undone here: local (2.5, 3, 1) goes back to cell order as (1, 2.5, 3), and
    // the fraction moves with its axis.
    ExpectVector(grid->LocalToCellInterpolated(Vector3f(2.5f, 3, 1)), Vector3f(1, 2.5f, 3));
}

TEST_F(GridLayoutTest, LocalToCellCountsPointsJustBelowABoundaryAsTheNextCell)
{
    Grid* grid = Add<Grid>(*MakeNode("grid"));
    struct Row
    {
        float x;
        int32_t cell;
    };
    // 0.99995 is close enough to 1 to count as cell 1, while 0.9998 is not. -0.5 gives -1, which
    // shows rounding down rather than towards zero.
    const Row rows[] = {{0.99995f, 1}, {0.9998f, 0}, {-0.5f, -1}, {1.0f, 1}, {0.0f, 0}, {-1.0f, -1}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.x);
        EXPECT_EQ(grid->LocalToCell(Vector3f(row.x, 0, 0)).x, row.cell);
    }
    // Beyond the integer range, and NaN, saturate instead of overflowing the conversion.
    EXPECT_EQ(grid->LocalToCell(Vector3f(1e20f, -1e20f, std::numeric_limits<float>::quiet_NaN())),
        Vector3Int(INT32_MAX, INT32_MIN, 0));
}

TEST_F(GridLayoutTest, AZeroStepMapsItsAxisToCellZero)
{
    Grid* grid = Add<Grid>(*MakeNode("grid"));
    // With no gap the y step is 0.00005, small enough to count as zero. A plain division would put
    // y = 7 at cell 140000; the axis gives 0 instead, and x and z convert as usual.
    grid->SetCellSize(Vector3f(1, 0.00005f, 1));
    ExpectVector(grid->LocalToCellInterpolated(Vector3f(3, 7, 2)), Vector3f(3, 0, 2));
    EXPECT_EQ(grid->LocalToCell(Vector3f(3, 7, 2)), Vector3Int(3, 0, 2));
}

TEST_F(GridLayoutTest, BoundsOfACellAndOfABlock)
{
    Grid* grid = Add<Grid>(*MakeNode("grid"));
    const AABB cell = grid->GetBoundsLocal(Vector3Int(0, 0, 0));
    ExpectVector(cell.m_Center, Vector3f(0, 0, 0));
    ExpectVector(cell.m_Extent, Vector3f(0.5f, 0.5f, 0.5f));
    // Two by two by one unit cells from the origin span (2, 2, 1), so centre and extent are both
    // half of that.
    const AABB block = grid->GetBoundsLocal(Vector3f(0, 0, 0), Vector3f(2, 2, 1));
    ExpectVector(block.m_Center, Vector3f(1, 1, 0.5f));
    ExpectVector(block.m_Extent, Vector3f(1, 1, 0.5f));
    // The gap widens a block but not a cell's own extent.
    grid->SetCellGap(Vector3f(1, 0, 0));
    ExpectVector(grid->GetBoundsLocal(Vector3Int(1, 0, 0)).m_Extent, Vector3f(0.5f, 0.5f, 0.5f));
    // The x step is now 2, so two cells span 4 and the extent is 2. The count includes the gap
    // after the last cell.
    ExpectVector(grid->GetBoundsLocal(Vector3f(0, 0, 0), Vector3f(2, 1, 1)).m_Extent, Vector3f(2, 0.5f, 0.5f));
}

TEST_F(GridLayoutTest, TheRectangularLayoutHasFourCornersAndACentre)
{
    Grid* grid = Add<Grid>(*MakeNode("grid"));
    ASSERT_EQ(grid->GetLayoutCellVertexCount(), 4);
    const Vector3f* corners = grid->GetLayoutCellVertices();
    // The corners run round the cell in this order, starting at its origin, so a reordering fails
    // even if the same four points remain.
    const Vector3f expected[4] = {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}};
    for (int i = 0; i < 4; ++i)
        ExpectVector(corners[i], expected[i]);
    ExpectVector(grid->GetLayoutCellCenter(), Vector3f(0.5f, 0.5f, 0.5f));
}

TEST_F(GridLayoutTest, WorldConversionsFollowTheGridsTransform)
{
    GameObject* node = MakeNode("grid");
    node->GetTransform()->SetPosition(Vector3f(10, 0, 0));
    node->GetTransform()->SetLocalScale(Vector3f(2, 2, 2));
    Grid* grid = Add<Grid>(*node);
    // Scale applies before position: x is 1 * 2 + 10 = 12 and y is 2 * 2 = 4.
    ExpectVector(grid->CellToWorld(Vector3Int(1, 2, 0)), Vector3f(12, 4, 0));
    // The way back gives (12.5 - 10) / 2 = 1.25 and 4.5 / 2 = 2.25, hence cell (1, 2, 0).
    EXPECT_EQ(grid->WorldToCell(Vector3f(12.5f, 4.5f, 0)), Vector3Int(1, 2, 0));
}

TEST_F(GridLayoutTest, SettersRefuseNonFiniteVectorsAndStoreAnyLayoutOrSwizzle)
{
    GameObject* node = MakeNode("grid");
    Add<TilemapMessageRecorder>(*node);
    Grid* grid = Add<Grid>(*node);
    // Drops whatever attaching the grid announced, so the counts below belong to the setters
    // alone.
    TilemapMessageRecorder::Journal().clear();

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    grid->SetCellSize(Vector3f(1, nan, 1));
    grid->SetCellGap(Vector3f(infinity, 0, 0));
    ExpectVector(grid->GetCellSize(), Vector3f(1, 1, 1));
    ExpectVector(grid->GetCellGap(), Vector3f(0, 0, 0));
    // A refused value must also stay silent: no message for a change that did not happen.
    EXPECT_TRUE(TilemapMessageRecorder::Journal().empty());

    grid->SetCellLayout(7);
    EXPECT_EQ(grid->GetCellLayout(), 7);
    EXPECT_EQ(TilemapMessageRecorder::Heard(kHeardGridDimensionsChanged).size(), 1u);
    // An unknown layout converts like the rectangular one.
    ExpectVector(grid->CellToLocal(Vector3Int(2, 3, 0)), Vector3f(2, 3, 0));
    grid->SetCellSwizzle(-4);
    EXPECT_EQ(grid->GetCellSwizzle(), -4);
    // An unknown swizzle acts as the identity, though the stored number is kept.
    ExpectVector(grid->CellToLocal(Vector3Int(2, 3, 1)), Vector3f(2, 3, 1));
    EXPECT_EQ(TilemapMessageRecorder::Heard(kHeardGridDimensionsChanged).size(), 2u);
}

TEST_F(GridLayoutTest, TheConsistencyCheckRepairsStoredValues)
{
    Grid* grid = Add<Grid>(*MakeNode("grid"));
    struct Row
    {
        int32_t swizzle;
        int32_t repaired;
    };
    // 5 is the highest swizzle kept; the values just outside the range, 6 and -1, both fall back
    // to 0.
    for (const Row row : {Row{5, 5}, Row{6, 0}, Row{-1, 0}})
    {
        SCOPED_TRACE(row.swizzle);
        // Set again in every round, because the previous repair has already put the layout back to
        // 0.
        grid->SetCellLayout(3);
        grid->SetCellSwizzle(row.swizzle);
        grid->CheckConsistency();
        EXPECT_EQ(grid->GetCellLayout(), 0);
        EXPECT_EQ(grid->GetCellSwizzle(), row.repaired);
    }
}

TEST_F(GridLayoutTest, DimensionChangesReachTheSubtreeUpToAnEnabledChildGrid)
{
    GameObject* root = MakeNode("root");
    GameObject* plain = MakeNode("plain", root);
    GameObject* deep = MakeNode("deep", plain);
    GameObject* owner = MakeNode("owner", root);
    GameObject* owned = MakeNode("owned", owner);
    for (GameObject* node : {root, plain, deep, owner, owned})
        Add<TilemapMessageRecorder>(*node);
    Grid* grid = Add<Grid>(*root);
    Grid* childGrid = Add<Grid>(*owner);
    TilemapMessageRecorder::Journal().clear();

    grid->SendGridDimensionsChanged();
    // A parent hears before its children. The enabled grid on owner cuts off that node and
    // everything below it, so owned is missing too.
    std::vector<HeardMessage> expected = {
        {"root", kHeardGridDimensionsChanged, 0, {}}, {"plain", kHeardGridDimensionsChanged, 0, {}}, {"deep", kHeardGridDimensionsChanged, 0, {}}};
    EXPECT_EQ(TilemapMessageRecorder::Journal(), expected);

    // Disabling the child grid announces its own dimensions to its subtree; afterwards the root's
    // reach it too.
    childGrid->SetEnabled(false);
    TilemapMessageRecorder::Journal().clear();
    grid->SendGridDimensionsChanged();
    // Appended at the end because owner was linked to root after plain, and children are visited
    // in that order.
    expected.push_back({"owner", kHeardGridDimensionsChanged, 0, {}});
    expected.push_back({"owned", kHeardGridDimensionsChanged, 0, {}});
    EXPECT_EQ(TilemapMessageRecorder::Journal(), expected);
}

TEST_F(GridLayoutTest, EnablingLoadingAndLeavingTheListsAnnounceTheDimensions)
{
    GameObject* node = MakeNode("grid");
    Add<TilemapMessageRecorder>(*node);
    Grid* grid = Add<Grid>(*node);
    TilemapMessageRecorder::Journal().clear();

    grid->SetEnabled(true);  // unchanged, still announced
    EXPECT_EQ(TilemapMessageRecorder::Heard(kHeardGridDimensionsChanged).size(), 1u);
    node->Deactivate(0);     // leaves the lists
    // The count is cumulative: one message from enabling and one from deactivating.
    EXPECT_EQ(TilemapMessageRecorder::Heard(kHeardGridDimensionsChanged).size(), 2u);

    struct Row
    {
        int32_t mode;
        size_t messages;
    };
    // Modes 0, 0x4 and 0x10 announce once, 0x1 and 0x8 stay silent. The journal is cleared for
    // each row, so these counts do not add up.
    for (const Row row : {Row{0, 1}, Row{0x4, 1}, Row{0x10, 1}, Row{0x1, 0}, Row{0x8, 0}})
    {
        SCOPED_TRACE(row.mode);
        TilemapMessageRecorder::Journal().clear();
        grid->ApplyLoadedState(row.mode);
        EXPECT_EQ(TilemapMessageRecorder::Heard(kHeardGridDimensionsChanged).size(), row.messages);
    }
}

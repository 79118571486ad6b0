/*
 * Exercises the heightmap from its sample store outwards: sizing, height writes and reads,
 * interpolation, Sobel normals, patch errors and ranges, patch vertex fills, neighbour lookups,
 * physics fields and repair of stored data. Most tests build a bare Heightmap with SetResolution,
 * write samples through SetHeights and compare what the getters give with values worked out
 * independently. Those that need instance IDs, asset names or physics go through a fixture that
 * makes TerrainData objects and destroys them before the object model is torn down. Samples are
 * 16-bit integers from 0 to 32766 standing for 0 to 1, which is why many expectations are
 * fractions of 32766. SetHeights takes its values z-major while the stored grid is x-major, so the
 * helpers index the two differently.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/GameObject/Tests/ObjectModelTestSetup.h"
#include "Runtime/Objects/Object/Tests/NotedTestObjects.h"
#include "Runtime/Terrain/Heightmap/Heightmap.h"
#include "Runtime/Terrain/Heightmap/HeightmapTransfer.h"
#include "Runtime/Terrain/TerrainData/TerrainData.h"
#include "Runtime/Serialization/Tests/TransferTestSupport.h"

namespace
{
/// Fills every sample from f(x, z) in [0, 1] through SetHeights.
template<class Function>
void HeightmapFill(Heightmap& heightmap, Function f, bool defer = false)
{
    const int32_t w = heightmap.GetWidth();
    const int32_t h = heightmap.GetHeight();
    // One value per sample in the order SetHeights reads them: x runs fastest, so sample (x, z)
    // sits at z · w + x, the reverse of the raw grid's order.
    std::vector<float> values(size_t(w) * size_t(h));
    for (int32_t z = 0; z < h; ++z)
        for (int32_t x = 0; x < w; ++x)
            values[size_t(z) * size_t(w) + size_t(x)] = f(x, z);
    // With `defer` true the edit leaves the errors of the patches it touches infinite until
    // RecomputeInvalidPatches runs; the ranges are brought up to date either way.
    heightmap.SetHeights(0, 0, w, h, values.data(), defer);
}

// Reads the raw integer at x · height + z. Consecutive samples therefore run along z, and stepping
// past the last z of one x lands on z = 0 of the next x.
int16_t HeightmapSample(const Heightmap& heightmap, int32_t x, int32_t z)
{
    return heightmap.GetRawHeights()[size_t(x) * size_t(heightmap.GetHeight()) + size_t(z)];
}

/// The triangle formula in double over the integer samples, clamped reads.
double HeightmapReferenceHeight(const Heightmap& heightmap, double x, double z)
{
    const int32_t w = heightmap.GetWidth();
    const int32_t h = heightmap.GetHeight();
    // A grid of w samples has w − 1 cells, so 0 to 1 maps to 0 to w − 1. With w = 65, x = 0.5
    // gives 32 exactly.
    const double fxWhole = x * (w - 1);
    const double fzWhole = z * (h - 1);
    const int32_t ix = int32_t(fxWhole);
    const int32_t iz = int32_t(fzWhole);
    const double fx = fxWhole - ix;
    const double fz = fzWhole - iz;
    // At x = 1 the cell index is already w − 1 and the formula still asks for ix + 1. Clamping
    // makes that read repeat the border sample, where its weight is 0 anyway.
    auto s = [&](int32_t a, int32_t b) {
        a = std::clamp(a, 0, w - 1);
        b = std::clamp(b, 0, h - 1);
        return double(HeightmapSample(heightmap, a, b)) * heightmap.GetScale().y / 32766.0;
    };
    // The cell is cut along the diagonal from (ix, iz) to (ix + 1, iz + 1). Points with fx > fz
    // lie in the triangle through (ix + 1, iz), the others in the one through (ix, iz + 1). On the
    // diagonal both planes give the same height, so the tie may go either way.
    if (fx > fz)
        return s(ix, iz) + (s(ix + 1, iz) - s(ix, iz)) * fx + (s(ix + 1, iz + 1) - s(ix + 1, iz)) * fz;
    return s(ix, iz) + (s(ix, iz + 1) - s(ix, iz)) * fz + (s(ix + 1, iz + 1) - s(ix, iz + 1)) * fx;
}

/// A physics module that keeps a copy of the last description it was given.
class HeightmapTestPhysics final : public PhysicsModuleInterface
{
public:
    // The object is the registered module exactly as long as it lives, so a test decides by scope
    // when physics is present. Copying is deleted because the registration holds this object's
    // address, and a copy's destructor would unregister the original.
    HeightmapTestPhysics() { SetPhysicsModuleInterface(this); }
    ~HeightmapTestPhysics() override { SetPhysicsModuleInterface(nullptr); }
    HeightmapTestPhysics(const HeightmapTestPhysics&) = delete;
    HeightmapTestPhysics& operator=(const HeightmapTestPhysics&) = delete;

    bool IsModulePresent() const override { return true; }
    // Starts at UINT32_MAX, which refuses no grid; a test lowers `maxSide` to provoke a refusal.
    uint32_t GetMaxHeightFieldSide() const override { return maxSide; }
    PhysicsHeightField* CreateHeightField(const PhysicsHeightFieldDescription& description) override
    {
        ++created;
        last = description;
        // The first sample is taken out during the call, so tests look at `firstSample` and need
        // not read through the description's sample pointer after the caller has finished with its
        // buffer.
        firstSample = description.samples[0];
        sampleCount = size_t(description.rows) * description.columns;
        // The handle only has to be a non-null address: this class never reads through it. It
        // points into this object, so a field must be released before the module is destroyed.
        return reinterpret_cast<PhysicsHeightField*>(&m_Field);
    }
    // `row` counts along x and `column` along z, and the description covers only the edited
    // rectangle. The counter is separate from `created` so that a test can tell an update in place
    // from a rebuild.
    void ModifyHeightFieldSamples(PhysicsHeightField*, int32_t row, int32_t column,
        const PhysicsHeightFieldDescription& description) override
    {
        ++modified;
        modifiedRow = row;
        modifiedColumn = column;
        last = description;
        firstSample = description.samples[0];
    }
    void ReleaseHeightField(PhysicsHeightField*) override { ++released; }

    uint32_t maxSide = UINT32_MAX;
    int created = 0;
    int modified = 0;
    int released = 0;
    // −1 is no valid row or column, so it shows that no modification has arrived yet.
    int32_t modifiedRow = -1;
    int32_t modifiedColumn = -1;
    size_t sampleCount = 0;
    PhysicsHeightFieldDescription last;
    PhysicsHeightFieldSample firstSample = {};

private:
    int m_Field = 0;
};
} // namespace

TEST(HeightmapTest, AdjustedSizesArePowerOfTwoGridsWithTheLargeRequestsClamped)
{
    struct Row
    {
        int32_t requested;
        int32_t size;
    };
    // Every result is a power of two plus one, from 33 up to 32769. The pair 50 and 51 fixes where
    // 33 gives way to 65, and 4098 going to 4097 shows that a result can be smaller than the
    // request. Negative, zero and INT32_MAX requests land on the two limits.
    const Row rows[] = {{-100, 33}, {0, 33}, {16, 33}, {50, 33}, {51, 65}, {85, 129}, {153, 257}, {513, 513},
        {4097, 4097}, {4098, 4097}, {8193, 8193}, {40000, 32769}, {std::numeric_limits<int32_t>::max(), 32769}};
    for (const Row& row : rows)
        EXPECT_EQ(Heightmap::GetAdjustedSize(row.requested), row.size) << row.requested;
}

TEST(HeightmapTest, ANewResolutionIsAFlatGridWithItsPatchArrays)
{
    Heightmap heightmap(nullptr);
    heightmap.SetResolution(513);
    EXPECT_EQ(heightmap.GetWidth(), 513);
    EXPECT_EQ(heightmap.GetHeight(), 513);
    // Level 0 patches are 16 cells wide, so 512 cells make 32 a side, and 32 halves five times to
    // reach the single root patch.
    EXPECT_EQ(heightmap.GetLevels(), 5);
    // The sum over the levels: 32² + 16² + 8² + 4² + 2² + 1 = 1024 + 256 + 64 + 16 + 4 + 1 = 1365.
    // The ranges hold two floats a patch, hence 2730 below.
    EXPECT_EQ(heightmap.GetTotalPatchCount(), 1365);
    ASSERT_EQ(heightmap.GetRawHeights().size(), 513u * 513u);
    ASSERT_EQ(heightmap.GetPrecomputedErrors().size(), 1365u);
    ASSERT_EQ(heightmap.GetMinMaxPatchHeights().size(), 2730u);
    for (int16_t sample : heightmap.GetRawHeights())
        ASSERT_EQ(sample, 0);
    for (float error : heightmap.GetPrecomputedErrors())
        ASSERT_EQ(error, 0.0f);
    for (float range : heightmap.GetMinMaxPatchHeights())
        ASSERT_EQ(range, 0.0f);

    // Resizing a heightmap that already holds a grid must replace its size and patch layout. The
    // smallest grid, 33, has 2 × 2 patches at level 0 and the root, 5 in all.
    heightmap.SetResolution(0);
    EXPECT_EQ(heightmap.GetWidth(), 33);
    EXPECT_EQ(heightmap.GetLevels(), 1);
    EXPECT_EQ(heightmap.GetTotalPatchCount(), 5);
}

TEST(HeightmapTest, SetHeightsRoundsAndClampsToTheSampleRange)
{
    Heightmap heightmap(nullptr);
    heightmap.SetResolution(0);
    // 0.5 · 32766 is exactly 16383; 1.2 and −0.3 clamp to the ends of the range. NaN has no order,
    // so a plain min and max could let it through to the integer conversion; it has to be stored
    // as 0.
    const float values[] = {0.5f, 1.2f, -0.3f, std::numeric_limits<float>::quiet_NaN()};
    // Two samples along x, two along z: values are z-major.
    heightmap.SetHeights(3, 4, 2, 2, values, false);
    EXPECT_EQ(HeightmapSample(heightmap, 3, 4), 16383);
    EXPECT_EQ(HeightmapSample(heightmap, 4, 4), 32766);
    EXPECT_EQ(HeightmapSample(heightmap, 3, 5), 0);
    EXPECT_EQ(HeightmapSample(heightmap, 4, 5), 0);
    float back[4] = {};
    heightmap.GetHeights(3, 4, 2, 2, back);
    // Reading back gives the stored step and not the value written: 1.2 comes back as 1 and −0.3
    // as 0.
    EXPECT_FLOAT_EQ(back[0], 16383.0f / 32766.0f);
    EXPECT_FLOAT_EQ(back[1], 1.0f);
    EXPECT_EQ(back[2], 0.0f);

    // A rectangle past the grid's edge writes the samples inside it and none of the next row.
    const int32_t h = heightmap.GetHeight();
    // 0.25 · 32766 is 8191.5, which must round up to 8192; truncation would store 8191.
    const float edge[] = {0.25f, 0.25f, 0.25f};
    // Only the first of the three values has a place, at z = h − 1. In the x-major grid the next
    // two slots belong to (11, 0) and (11, 1), so those are the samples that a missing clip would
    // overwrite.
    heightmap.SetHeights(10, h - 1, 1, 3, edge, false);
    EXPECT_EQ(HeightmapSample(heightmap, 10, h - 1), 8192);
    EXPECT_EQ(HeightmapSample(heightmap, 11, 0), 0);
    EXPECT_EQ(HeightmapSample(heightmap, 11, 1), 0);
}

TEST(HeightmapTest, InterpolatedHeightsFollowTheTriangleSplitOfEachCell)
{
    Heightmap heightmap(nullptr);
    heightmap.SetResolution(65);
    // 64 cells over 64 units make each cell one unit wide, and the height scale of 200 magnifies
    // any slip in the interpolation.
    heightmap.SetSize(Vector3f(64.0f, 200.0f, 64.0f));
    HeightmapFill(heightmap, [](int32_t x, int32_t z) {
        return float(0.5 + 0.3 * std::sin(x * 0.21) * std::cos(z * 0.17) + 0.001 * ((x * 7 + z * 13) % 11));
    });
    const int32_t w = heightmap.GetWidth();
    const int32_t h = heightmap.GetHeight();

    // At exactly 1 the cell index is w − 1 with no cell beyond it, so the corner has to come back
    // unchanged and without a read past the grid.
    EXPECT_EQ(heightmap.GetInterpolatedHeight(1.0f, 1.0f), heightmap.GetHeight(w - 1, h - 1));
    EXPECT_EQ(heightmap.GetInterpolatedHeight(0.0f, 0.0f), heightmap.GetHeight(0, 0));
    // Coordinates outside 0 to 1 clamp to the nearest border, and 0.5 · 64 is sample 32.
    EXPECT_EQ(heightmap.GetInterpolatedHeight(-3.0f, 0.5f), heightmap.GetHeight(0, 32));
    EXPECT_EQ(heightmap.GetInterpolatedHeight(0.5f, 1e30f), heightmap.GetHeight(32, h - 1));
    // So large that the grid coordinate overflows to infinity.
    EXPECT_EQ(heightmap.GetInterpolatedHeight(3e38f, 0.0f), heightmap.GetHeight(w - 1, 0));
    EXPECT_EQ(heightmap.GetInterpolatedHeight(0.0f, -3e38f), heightmap.GetHeight(0, 0));
    // Coordinates that are themselves NaN or infinite give 0, unlike the finite ones above that
    // overflow only after scaling and still clamp to a border.
    EXPECT_EQ(heightmap.GetInterpolatedHeight(std::numeric_limits<float>::quiet_NaN(), 0.5f), 0.0f);
    EXPECT_EQ(heightmap.GetInterpolatedHeight(0.5f, std::numeric_limits<float>::infinity()), 0.0f);

    // fx = fz = 0.5 in cell (10, 20): the triangle through (ix, iz+1).
    const float onDiagonal = heightmap.GetInterpolatedHeight(10.5f / 64.0f, 20.5f / 64.0f);
    const float h00 = heightmap.GetHeight(10, 20);
    const float h01 = heightmap.GetHeight(10, 21);
    const float h11 = heightmap.GetHeight(11, 21);
    EXPECT_NEAR(onDiagonal, h00 + (h01 - h00) * 0.5f + (h11 - h01) * 0.5f, 1e-4f);

    // The fixed seed repeats the same points on each run, so a reported failure can be reproduced.
    std::mt19937 random(1234);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int i = 0; i < 10000; ++i)
    {
        const float x = unit(random);
        const float z = unit(random);
        // The tolerance is a millionth of the height scale, 0.0002 units, which leaves room for
        // float rounding against the double reference but not for choosing the wrong triangle.
        ASSERT_NEAR(heightmap.GetInterpolatedHeight(x, z), HeightmapReferenceHeight(heightmap, x, z), 1e-6 * 200.0)
            << x << ", " << z;
    }
}

TEST(HeightmapTest, PatchErrorsAreZeroOnAPlaneAndMeasureABump)
{
    Heightmap heightmap(nullptr);
    heightmap.SetResolution(129);
    // 3x + 2z is an integer, at most 640 here, so each sample is stored without rounding and the
    // grid is a true plane. A coarser patch interpolates a plane exactly, which is why the errors
    // can be compared with 0 and no tolerance.
    HeightmapFill(heightmap, [](int32_t x, int32_t z) { return float((3 * x + 2 * z) / 32766.0); });
    for (float error : heightmap.GetPrecomputedErrors())
        ASSERT_EQ(error, 0.0f);

    // One raised sample at an odd position lies off every coarse grid: each patch of a coarser
    // level holding it sees the whole bump; level 0 never has an error.
    const float bump[] = {float((3 * 33 + 2 * 49 + 1000) / 32766.0)};
    heightmap.SetHeights(33, 49, 1, 1, bump, false);
    EXPECT_EQ(heightmap.GetPatchError(2, 3, 0), 0.0f);
    for (int32_t level = 1; level <= heightmap.GetLevels(); ++level)
    {
        // Cells covered by a patch side at this level: 32, 64 and 128. The patch holding the bump
        // is therefore (1, 1) at level 1 and (0, 0) at levels 2 and 3.
        const int32_t span = 16 << level;
        EXPECT_NEAR(heightmap.GetPatchError(33 / span, 49 / span, level), 1000.0f / 32766.0f, 1e-6f) << level;
    }
    // Patch (0, 0) of level 1 ends at x = 32, one sample short of the bump, so the edit must leave
    // its error at 0.
    EXPECT_EQ(heightmap.GetPatchError(0, 0, 1), 0.0f);
}

TEST(HeightmapTest, DeferredEditsLeaveErrorsInvalidUntilRecomputedButRangesCurrent)
{
    Heightmap heightmap(nullptr);
    heightmap.SetResolution(129);
    const float value[] = {0.75f};
    heightmap.SetHeights(40, 70, 1, 1, value, true);

    dynamic_array<int32_t> expected(kMemTempAlloc);
    const dynamic_array<float>& errors = heightmap.GetPrecomputedErrors();
    // An infinite error is the mark of a patch awaiting recomputation. Scanning upwards collects
    // the marked indices in ascending order.
    for (int32_t i = 0; i < int32_t(errors.size()); ++i)
        if (std::isinf(errors[size_t(i)]))
            expected.push_back(i);
    // The widened spans touching sample (40, 70), one patch a level on this 129² grid.
    const int32_t touched[] = {heightmap.GetPatchIndex(2, 4, 0), heightmap.GetPatchIndex(1, 2, 1),
        heightmap.GetPatchIndex(0, 1, 2), heightmap.GetPatchIndex(0, 0, 3)};
    ASSERT_EQ(expected.size(), 4u);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(expected[i], touched[i]) << i;
    // Ranges follow at once, up to the root.
    const float stored = 24575.0f / 32766.0f;
    for (int32_t index : touched)
        EXPECT_EQ(heightmap.GetMinMaxPatchHeights()[2 * size_t(index) + 1], stored) << index;

    dynamic_array<int32_t> recomputed(kMemTempAlloc);
    heightmap.RecomputeInvalidPatches(recomputed);
    ASSERT_EQ(recomputed.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(recomputed[i], expected[i]);
    for (float error : heightmap.GetPrecomputedErrors())
        ASSERT_TRUE(std::isfinite(error));
    // The root samples every eighth point and z = 70 is not a multiple of 8, so the raised sample
    // lies between its vertices and must leave an error.
    EXPECT_GT(heightmap.GetPatchError(0, 0, heightmap.GetLevels()), 0.0f);
    // The list still holds four entries from the first call. Finding it empty shows both that
    // nothing is left invalid and that the call clears its output.
    heightmap.RecomputeInvalidPatches(recomputed);
    EXPECT_TRUE(recomputed.empty());
}

// Edits recompute only the cells they touch of the large patches; whatever the edits, deferred or
// reaching past the grid, every patch error is the one measured over the whole patch.
TEST(HeightmapTest, EditedPatchErrorsEqualTheWholePatchMeasureAfterAnyEdits)
{
    struct Case
    {
        int32_t resolution;
        int32_t edits;
        bool filled;  // else the edits start on the new resolution's flat grid
    };
    for (const Case& test : {Case{257, 60, true}, Case{1025, 4, true}, Case{257, 60, false}, Case{33, 20, false}})
    {
        Heightmap heightmap(nullptr);
        heightmap.SetResolution(test.resolution);
        const int32_t size = heightmap.GetWidth();
        if (test.filled)
            HeightmapFill(heightmap, [](int32_t x, int32_t z) {
                return float(0.5 + 0.25 * std::sin(x * 0.05) * std::cos(z * 0.03) + 0.02 * std::sin(x * 0.7 + z * 0.4));
            });
        // Seeding with the resolution gives each grid size a repeatable sequence of edits.
        std::mt19937 random(uint32_t(test.resolution));
        bool pending = false;
        for (int32_t edit = 0; edit < test.edits; ++edit)
        {
            // Halfway through, a written copy of another grid is read over this one, so later
            // edits must build on the samples that were read and not on anything remembered from
            // before.
            if (edit == test.edits / 2)
            {
                // Samples and errors read from a file replace the grid's: no kept cell survives.
                Heightmap other(nullptr);
                other.SetResolution(test.resolution);
                HeightmapFill(other, [](int32_t x, int32_t z) { return float((x * 7 + z * 3) % 100) / 100.0f; });
                const std::vector<uint8_t> bytes = WriteStoredBytes<BinaryStreamWriteTransfer>(other);
                ASSERT_FALSE(ReadStoredBytes<BinaryStreamReadTransfer>(bytes, heightmap).outOfRange);
                // The read replaces the errors as well, and those of `other` are finite since its
                // fill was not deferred. No patch is waiting any more.
                pending = false;
            }
            const int32_t xCount = 1 + int32_t(random() % 80);
            const int32_t zCount = 1 + int32_t(random() % 80);
            // The base runs from −20 to size + 19 and the counts from 1 to 80, so rectangles hang
            // over each border and some miss the grid entirely.
            const int32_t xBase = int32_t(random() % uint32_t(size + 40)) - 20;
            const int32_t zBase = int32_t(random() % uint32_t(size + 40)) - 20;
            std::vector<float> values(size_t(xCount) * size_t(zCount));
            for (float& value : values)
                value = float(random() % 1000) / 1000.0f;
            const bool defer = random() % 4 == 0;
            heightmap.SetHeights(xBase, zBase, xCount, zCount, values.data(), defer);
            pending = pending || defer;
            // While a deferred edit is pending some errors are infinite and cannot equal a
            // measured value. Half the time the check is put off, so deferred and immediate edits
            // pile up before a single recomputation has to put them all right.
            if (pending && random() % 2 == 0)
                continue;
            if (pending)
            {
                dynamic_array<int32_t> recomputed(kMemTempAlloc);
                heightmap.RecomputeInvalidPatches(recomputed);
                pending = false;
            }
            for (int32_t level = 0; level <= heightmap.GetLevels(); ++level)
            {
                // Patches per side at this level: a 257 grid has 4 levels, so 16 at level 0 down
                // to 1 at the root.
                const int32_t n = 1 << (heightmap.GetLevels() - level);
                // The comparison is exact. An error pieced together from recomputed and kept cells
                // must be the very float that GetMaximumHeightError finds over the whole patch.
                for (int32_t pz = 0; pz < n; ++pz)
                    for (int32_t px = 0; px < n; ++px)
                        ASSERT_EQ(heightmap.GetPrecomputedErrors()[size_t(heightmap.GetPatchIndex(px, pz, level))],
                            heightmap.GetMaximumHeightError(px, pz, level))
                            << test.resolution << " edit " << edit << " patch " << px << ", " << pz << " level " << level;
            }
        }
    }
}

TEST(HeightmapTest, PatchBoundsSpanThePatchWithAThinFloorForFlatPatches)
{
    Heightmap heightmap(nullptr);
    heightmap.SetResolution(65);
    // 128 and 64 units over 64 cells make cells of 2 by 1, so swapped axes would show in the
    // results.
    heightmap.SetSize(Vector3f(128.0f, 50.0f, 64.0f));
    const AABB flat = heightmap.GetPatchBounds(1, 2, 0);
    // Patch (1, 2) covers samples 16 to 32 in x and 32 to 48 in z, which is 32 to 64 and 32 to 48
    // in units: centre 48 and 40, half sizes 16 and 8. The flat height still gets an extent of
    // 0.0001, so the box never has zero thickness.
    EXPECT_EQ(flat.m_Center, Vector3f(48.0f, 0.0f, 40.0f));
    EXPECT_EQ(flat.m_Extent, Vector3f(16.0f, 0.0001f, 8.0f));

    const float value[] = {1.0f};
    heightmap.SetHeights(20, 36, 1, 1, value, false);
    const AABB raised = heightmap.GetPatchBounds(1, 2, 0);
    // Heights now run from 0 to 50, so the centre and the half height are both 25.
    EXPECT_FLOAT_EQ(raised.m_Center.y, 25.0f);
    EXPECT_FLOAT_EQ(raised.m_Extent.y, 25.0f);

    std::vector<float> positions(17 * 17 * 3);
    // The stride is in bytes: 12 packs three floats a vertex with no gap.
    heightmap.FillPatchPositions({positions.data(), 12}, 1, 2, 0);
    EXPECT_EQ(positions[0], 32.0f);
    EXPECT_EQ(positions[2], 32.0f);
    // Sample (20, 36) is 4 steps from the patch's first sample (16, 32) on both axes, and vertices
    // are ordered 17 · x + z.
    const size_t raisedVertex = size_t(4 * 17 + 4);
    EXPECT_FLOAT_EQ(positions[raisedVertex * 3 + 1], 50.0f);
    EXPECT_EQ(positions[(17 * 17 - 1) * 3], 64.0f);
}

TEST(HeightmapTest, SobelNormalsTiltAgainstTheSlope)
{
    Heightmap heightmap(nullptr);
    heightmap.SetResolution(33);
    // The grid rises by 1/32 per sample, which a height of 32 turns into one unit per one-unit
    // cell. Rounding to stored steps bends the slope slightly, hence the tolerance of 0.001.
    HeightmapFill(heightmap, [](int32_t x, int32_t) { return float(x) / 32.0f; });
    heightmap.SetSize(Vector3f(32.0f, 32.0f, 32.0f));
    // Slope 1 along x: dx = 8 per unit of scale, so the normal is (−1, 1, 0) normalised.
    const Vector3f normal = heightmap.CalculateNormalSobel(10, 10);
    EXPECT_NEAR(normal.x, -std::sqrt(0.5f), 1e-3f);
    EXPECT_NEAR(normal.y, std::sqrt(0.5f), 1e-3f);
    EXPECT_NEAR(normal.z, 0.0f, 1e-6f);
    EXPECT_NEAR(heightmap.GetSteepness(0.5f, 0.5f), 45.0f, 0.1f);
}

// Inside the grid the Sobel filter is exact for any quadratic surface, so the normals of a plane
// tilted across both axes and of a bowl are their analytic ones up to the samples' rounding; the
// cells are not square, so each axis's spacing counts.
TEST(HeightmapTest, SobelNormalsAreTheAnalyticNormalsOfATiltedPlaneAndABowl)
{
    const Vector3f size(64.0f, 50.0f, 32.0f);
    // Cells are 2 units wide along x and 1 along z. A filter that ignored the spacing or exchanged
    // the axes would miss the expected normals.
    const double cellX = 64.0 / 32.0, cellZ = 32.0 / 32.0;
    struct Surface
    {
        const char* name;
        /// Normalised height at sample (x, z), and its gradient per sample step.
        double (*height)(double x, double z);
        double (*slopeX)(double x, double z);
        double (*slopeZ)(double x, double z);
    };
    // Both surfaces stay within 0 to 1 over the 33² grid, as clamped samples would no longer
    // follow the formula. The plane reaches 0.2 + 0.32 + 0.48 = 1 at its far corner.
    const Surface surfaces[] = {
        {"tilted plane", [](double x, double z) { return 0.2 + 0.01 * x + 0.015 * z; },
            [](double, double) { return 0.01; }, [](double, double) { return 0.015; }},
        {"bowl", [](double x, double z) { return 0.1 + 0.0008 * ((x - 12) * (x - 12) + 0.5 * (z - 20) * (z - 20)); },
            [](double x, double) { return 0.0016 * (x - 12); }, [](double, double z) { return 0.0008 * (z - 20); }},
    };
    for (const Surface& surface : surfaces)
    {
        SCOPED_TRACE(surface.name);
        Heightmap heightmap(nullptr);
        heightmap.SetResolution(33);
        heightmap.SetSize(size);
        HeightmapFill(heightmap, [&](int32_t x, int32_t z) { return float(surface.height(x, z)); });
        // Samples 0 and 32 are left out: on the border the filter clamps its reads, so the result
        // is no longer the analytic slope.
        for (int32_t x = 1; x < 32; x += 3)
            for (int32_t z = 1; z < 32; z += 2)
            {
                // World slopes: height per metre along each axis.
                const double sx = surface.slopeX(x, z) * size.y / cellX;
                const double sz = surface.slopeZ(x, z) * size.y / cellZ;
                const double length = std::sqrt(sx * sx + 1.0 + sz * sz);
                const Vector3f normal = heightmap.CalculateNormalSobel(x, z);
                EXPECT_NEAR(normal.x, -sx / length, 2e-3) << x << ", " << z;
                EXPECT_NEAR(normal.y, 1.0 / length, 2e-3) << x << ", " << z;
                EXPECT_NEAR(normal.z, -sz / length, 2e-3) << x << ", " << z;
            }
    }
}

TEST(HeightmapTest, PatchVerticesCarryTheSampleHeightsAndSobelNormalsBitForBit)
{
    Heightmap heightmap(nullptr);
    heightmap.SetResolution(65);
    HeightmapFill(heightmap, [](int32_t x, int32_t z) { return 0.5f + 0.4f * std::sin(x * 0.37f) * std::cos(z * 0.23f); });
    heightmap.SetSize(Vector3f(70.0f, 31.0f, 45.0f));
    // Every patch of every level: the inside rows and columns, the grid's four edges (whose
    // normals clamp their reads) and the corners.
    for (int32_t level = 0; level <= heightmap.GetLevels(); ++level)
    {
        const int32_t side = 1 << (heightmap.GetLevels() - level);
        for (int32_t pz = 0; pz < side; ++pz)
            for (int32_t px = 0; px < side; ++px)
            {
                SCOPED_TRACE(testing::Message() << "level " << level << " patch " << px << ", " << pz);
                std::vector<float> bytes(17 * 17 * 8);
                // One interleaved buffer of eight floats a vertex: position at 0, normal at 3 and
                // a two-float stream at 6, each advancing 32 bytes.
                heightmap.FillPatchVertices({bytes.data(), 32}, {bytes.data() + 3, 32}, {bytes.data() + 6, 32}, px, pz,
                    level, nullptr);
                const int32_t step = 1 << level;
                for (int32_t a = 0; a < 17; ++a)
                    for (int32_t b = 0; b < 17; ++b)
                    {
                        // The 17 vertices of a side span 16 steps, so neighbouring patches share
                        // their border samples. On level 1, patch 0 ends at sample 16 · 2 = 32 and
                        // patch 1 starts there.
                        const int32_t sx = (16 * px + a) * step, sz = (16 * pz + b) * step;
                        const float* vertex = bytes.data() + size_t(a * 17 + b) * 8;
                        const float height = heightmap.GetHeight(sx, sz);
                        const Vector3f normal = heightmap.CalculateNormalSobel(sx, sz);
                        // Comparing bytes is stricter than comparing floats, since 0 and −0 would
                        // count as different. A faster path through the fill must round just as
                        // the single-sample getters do.
                        ASSERT_EQ(std::memcmp(vertex + 1, &height, sizeof(float)), 0) << a << ", " << b;
                        ASSERT_EQ(std::memcmp(vertex + 3, &normal, sizeof(Vector3f)), 0) << a << ", " << b;
                    }
            }
    }
}

TEST(HeightmapTest, NormalsFromAWindowOfSampleNormalsAreTheDirectOnes)
{
    Heightmap heightmap(nullptr);
    heightmap.SetResolution(33);
    HeightmapFill(heightmap, [](int32_t x, int32_t z) { return 0.5f + 0.3f * std::sin(x * 0.7f) * std::cos(z * 0.4f); });
    heightmap.SetSize(Vector3f(40.0f, 25.0f, 30.0f));
    // Windows inside, across the grid's corner and past its far edge: a point whose cell lies
    // partly or wholly outside takes the rest from the grid.
    struct WindowCase
    {
        int32_t x0, z0, side;
    };
    std::mt19937 random(7);
    // The range goes a little past 0 and 1, so points off the terrain are compared as well.
    std::uniform_real_distribution<float> unit(-0.05f, 1.05f);
    for (const WindowCase& entry : {WindowCase{8, 12, 10}, WindowCase{-3, -3, 8}, WindowCase{28, 30, 9}})
    {
        SCOPED_TRACE(entry.x0);
        HeightmapNormalWindow window;
        heightmap.FillNormalWindow(entry.x0, entry.z0, entry.side, entry.side, window);
        // The window is clipped to the grid: asking for 8 samples from −3 keeps only 0 to 4. Its
        // stored origin and size describe the clipped part, and a reader must use those in place
        // of the requested ones.
        EXPECT_GE(window.x0, 0);
        EXPECT_LE(window.x0 + window.width, heightmap.GetWidth());
        EXPECT_EQ(window.normals.size(), size_t(window.width) * size_t(window.height));
        for (int i = 0; i < 2000; ++i)
        {
            const float x = unit(random);
            const float z = unit(random);
            const Vector3f direct = heightmap.GetInterpolatedNormal(x, z);
            const Vector3f windowed = heightmap.GetInterpolatedNormal(x, z, window);
            // Both overloads must agree to the last bit, so using a window can change the cost of
            // a normal but not its value.
            ASSERT_EQ(std::memcmp(&direct, &windowed, sizeof(Vector3f)), 0) << x << ", " << z;
        }
    }
}

namespace
{
// Supplies an object model, which the tests need for finding neighbours by instance ID and for
// naming assets in messages.
class HeightmapAssetTest : public testing::Test
{
protected:
    void SetUp() override { SetUpObjectModelForTest().Build(); }
    void TearDown() override
    {
        // The objects go first, while the object model they belong to still exists.
        DestroyObjectsMadeForTest(m_Objects);
        TearDownObjectModelForTest();
    }
    TerrainData* MakeTerrainData(int32_t resolution)
    {
        // Passing `m_Objects` enters the new object in the list that TearDown destroys, so tests
        // never delete their terrain data. The cast holds because the object is made from
        // TerrainData's own type record.
        auto* data = static_cast<TerrainData*>(MakeNotedTestObject(TerrainData::GetClassTypeRecord(), m_Objects));
        data->GetHeightmap().SetResolution(resolution);
        return data;
    }
    std::vector<Object*> m_Objects;
};
} // namespace

TEST_F(HeightmapAssetTest, HeightsAcrossBordersComeFromTheLinkedNeighbours)
{
    TerrainData* self = MakeTerrainData(33);
    TerrainData* left = MakeTerrainData(33);
    TerrainData* leftTop = MakeTerrainData(33);
    // Both fills are whole steps of 1/32766, so they are stored exactly and differ at the samples
    // compared: leftTop has 31 · 40 + 1 = 1241 at (31, 1), this terrain has 5 · 32 + 7 = 167 at
    // (0, 32). `left` stays flat at 0, so stopping there would show too.
    HeightmapFill(leftTop->GetHeightmap(), [](int32_t x, int32_t z) { return float(x * 40 + z) / 32766.0f; });
    HeightmapFill(self->GetHeightmap(), [](int32_t x, int32_t z) { return float(x * 3 + z * 5 + 7) / 32766.0f; });

    TerrainNeighborLinks leftTopLinks;
    leftTopLinks.terrainDataID = leftTop->GetInstanceID();
    TerrainNeighborLinks leftLinks;
    leftLinks.terrainDataID = left->GetInstanceID();
    // The corner terrain is reachable only by going left and then to the top, since `links` has no
    // top neighbour of its own.
    leftLinks.top = &leftTopLinks;
    TerrainNeighborLinks links;
    links.terrainDataID = self->GetInstanceID();
    links.left = &leftLinks;

    const Heightmap& heightmap = self->GetHeightmap();
    const int32_t w = heightmap.GetWidth();
    const int32_t h = heightmap.GetHeight();
    // Adjacent terrains share their border samples. One step left of x = 0 is therefore w − 2 in
    // the neighbour, and z = h is one step beyond its shared row, so 1.
    EXPECT_EQ(heightmap.GetHeightRespectingNeighbors(-1, h, &links), leftTop->GetHeightmap().GetHeight(w - 2, 1));

    TerrainNeighborLinks alone;
    alone.terrainDataID = self->GetInstanceID();
    // With no neighbour to ask, both coordinates clamp to this terrain's nearest sample.
    EXPECT_EQ(heightmap.GetHeightRespectingNeighbors(-1, h, &alone), heightmap.GetHeight(0, h - 1));
    // A link whose asset does not resolve counts as absent.
    TerrainNeighborLinks stale;
    stale.terrainDataID = 0x7ffffff0;
    links.left = &stale;
    EXPECT_EQ(heightmap.GetHeightRespectingNeighbors(-1, h, &links), heightmap.GetHeight(0, h - 1));
}

TEST_F(HeightmapAssetTest, PatchFillsOfEveryLevelAndLayoutGiveTheRecordedBytes)
{
    // A 65² terrain with neighbours on all four sides, each of its own relief: every patch of
    // every level filled in three layouts (the renderer's interleaved one, separate arrays,
    // positions only), with and without the links, all bytes hashed in patch order. The values
    // were taken from the plain per-sample fill.
    TerrainData* self = MakeTerrainData(65);
    TerrainData* sides[4] = {MakeTerrainData(65), MakeTerrainData(65), MakeTerrainData(65), MakeTerrainData(65)};
    HeightmapFill(self->GetHeightmap(), [](int32_t x, int32_t z) { return 0.5f + 0.4f * std::sin(x * 0.37f) * std::cos(z * 0.23f); });
    for (int32_t i = 0; i < 4; ++i)
        HeightmapFill(sides[i]->GetHeightmap(), [i](int32_t x, int32_t z) {
            // The index changes the frequency along both axes, so each side has different heights
            // and linking the wrong neighbour alters the hash.
            return 0.5f + 0.3f * std::sin(float(x * (i + 2)) * 0.13f + float(z) * 0.29f * float(i + 1));
        });
    self->GetHeightmap().SetSize(Vector3f(70.0f, 31.0f, 45.0f));
    TerrainNeighborLinks sideLinks[4];
    for (int32_t i = 0; i < 4; ++i)
        sideLinks[i].terrainDataID = sides[i]->GetInstanceID();
    TerrainNeighborLinks links;
    links.terrainDataID = self->GetInstanceID();
    links.left = &sideLinks[0];
    links.right = &sideLinks[1];
    links.top = &sideLinks[2];
    links.bottom = &sideLinks[3];
    const Heightmap& heightmap = self->GetHeightmap();

    enum Layout
    {
        kInterleaved,
        kSeparate,
        kPositionsOnly,
    };
    struct Case
    {
        const char* name;
        Layout layout;
        bool linked;
        // The expected hash over the bytes of all patches. It depends on each bit of the floats,
        // so even a change in rounding or in the order of patches shows up.
        uint64_t fingerprint;
    } const cases[] = {
        {"interleaved, linked", kInterleaved, true, 0xa83167dc8687bfbeull},
        {"interleaved, alone", kInterleaved, false, 0xf7d4a85833b2cef6ull},
        {"separate arrays, linked", kSeparate, true, 0x075981316e70d502ull},
        {"positions only", kPositionsOnly, false, 0x30b6a8e6ceabf9a8ull},
    };
    for (const Case& entry : cases)
    {
        SCOPED_TRACE(entry.name);
        uint64_t hash = 0xcbf29ce484222325ull;
        for (int32_t level = 0; level <= heightmap.GetLevels(); ++level)
        {
            const int32_t side = 1 << (heightmap.GetLevels() - level);
            for (int32_t pz = 0; pz < side; ++pz)
                for (int32_t px = 0; px < side; ++px)
                {
                    // Filling with −1 gives a known value to floats that a layout leaves alone,
                    // such as the fourth of each 16-byte position and the unused tail. They are
                    // hashed as well, so a stray write is caught.
                    std::vector<float> bytes(17 * 17 * 8, -1.0f);
                    float* base = bytes.data();
                    switch (entry.layout)
                    {
                        case kInterleaved:
                            heightmap.FillPatchVertices({base, 32}, {base + 3, 32}, {base + 6, 32}, px, pz, level,
                                entry.linked ? &links : nullptr);
                            break;
                        case kSeparate:
                            // Three arrays placed one after another in the same buffer: 867 floats
                            // of positions, 867 of normals and 578 for the two-float stream, 2312
                            // in total.
                            heightmap.FillPatchVertices({base, 12}, {base + 17 * 17 * 3, 12}, {base + 17 * 17 * 6, 8}, px,
                                pz, level, entry.linked ? &links : nullptr);
                            break;
                        case kPositionsOnly:
                            heightmap.FillPatchPositions({base, 16}, px, pz, level);
                            break;
                    }
                    const auto* p = reinterpret_cast<const uint8_t*>(base);
                    for (size_t i = 0; i < bytes.size() * sizeof(float); ++i)
                        hash = (hash ^ p[i]) * 0x100000001b3ull;
                }
        }
        // A mismatch prints the actual hash in hexadecimal, in the form the table uses.
        EXPECT_EQ(hash, entry.fingerprint) << std::hex << "0x" << hash;
    }
}

TEST_F(HeightmapAssetTest, ThePhysicsModuleGetsTheHeightFieldDescription)
{
    TerrainData* data = MakeTerrainData(65);
    Heightmap& heightmap = data->GetHeightmap();
    EXPECT_EQ(heightmap.GetPhysicsHeightField(), nullptr) << "no physics module";

    // Declared after the null check because its constructor registers the module.
    HeightmapTestPhysics physics;
    heightmap.SetThickness(2.5f);
    const float value[] = {0.25f};
    heightmap.SetHeights(0, 0, 1, 1, value, false);
    ASSERT_NE(heightmap.GetPhysicsHeightField(), nullptr);
    // Changing the thickness and the first sample beforehand must not cost extra builds; one
    // creation covers them all.
    EXPECT_EQ(physics.created, 1);
    EXPECT_EQ(physics.last.rows, 65u);
    EXPECT_EQ(physics.last.columns, 65u);
    EXPECT_EQ(physics.last.format, PhysicsHeightFieldDescription::kFormatS16TM);
    EXPECT_EQ(physics.last.sampleStride, 4u);
    // The heightmap's positive thickness reaches the module negated.
    EXPECT_EQ(physics.last.thickness, -2.5f);
    EXPECT_EQ(physics.last.convexEdgeThreshold, 4.0f);
    EXPECT_EQ(physics.sampleCount, 65u * 65u);
    EXPECT_EQ(physics.firstSample.height, 8192);
    EXPECT_EQ(physics.firstSample.materialIndex0, 0x80);
    EXPECT_EQ(physics.firstSample.materialIndex1, 0);

    heightmap.SetThickness(2.5f);
    EXPECT_EQ(physics.created, 1) << "the same thickness rebuilds nothing";
    heightmap.SetHeights(5, 6, 1, 1, value, false);
    EXPECT_EQ(physics.modified, 1);
    // Sample (5, 6) arrives as row 5 and column 6, which confirms that rows follow x. The
    // description then holds the one changed row, not the 65 of the whole field.
    EXPECT_EQ(physics.modifiedRow, 5);
    EXPECT_EQ(physics.modifiedColumn, 6);
    EXPECT_EQ(physics.last.rows, 1u);
    // `physics` is destroyed when this test ends, before TearDown destroys the terrain. Releasing
    // here means that the terrain does not outlive its module with a field still in hand.
    heightmap.ReleasePhysicsHeightField();
    EXPECT_EQ(physics.released, 1);
}

namespace
{
// A stored heightmap: `sampleCount` samples (1 to 100 over and over), errors and ranges (0.5 each)
// for `storedPatches` patches, the width and height, thickness 1, the levels and the scale (1, 1, 1).
StoredBytes StoredHeightmap(int32_t levels, int32_t width, size_t sampleCount, int32_t storedPatches)
{
    StoredBytes stored(false);
    stored.I32(int32_t(sampleCount));
    // Values start at 1, so sample 0 is never 0 in stored data and a test can tell a kept grid
    // from a reset one by that sample alone.
    for (size_t i = 0; i < sampleCount; ++i)
        stored.Value(int16_t(i % 100 + 1));
    // Samples take two bytes, so an odd count such as 33 · 33 = 1089 ends off a four-byte
    // boundary, and padding is needed before the next 32-bit count.
    stored.Pad().I32(storedPatches);
    for (int32_t i = 0; i < storedPatches; ++i)
        stored.Value(0.5f);
    stored.I32(2 * storedPatches);
    for (int32_t i = 0; i < 2 * storedPatches; ++i)
        stored.Value(0.5f);
    stored.I32(width).I32(width).Value(1.0f).I32(levels);
    stored.Value(1.0f).Value(1.0f).Value(1.0f);
    return stored;
}
} // namespace

TEST(HeightmapTest, ConsistencyFollowsTheStoredLevels)
{
    struct Row
    {
        const char* name;
        int32_t levels;
        int32_t width;
        size_t sampleCount;
        // The size after CheckConsistency. The levels decide it as 16 · 2^levels + 1, so 1 level
        // means 33 and 10 mean 16385; rows whose samples do not fit fall back to the smallest
        // grid, 33.
        int32_t expectedSize;
        bool reported;
        // Whether the stored samples survive. A wrong width alone is corrected silently, while a
        // wrong sample count or an unusable level number discards them and is reported.
        bool keepsSamples;
        /// Errors and ranges stored (0.5 each) for this many patches.
        int32_t storedPatches;
    };
    const Row rows[] = {
        {"consistent", 1, 33, 33 * 33, 33, false, true, 0},
        {"width disagrees with the levels", 1, 65, 33 * 33, 33, false, true, 0},
        {"sample count disagrees", 2, 65, 100, 33, true, false, 0},
        {"sample count disagrees under stored patch data", 1, 33, 100, 33, true, false, 5},
        // The largest levels ask for 16385² and 32769² samples the asset does not hold.
        {"ten levels over a few samples", 10, 16385, 100, 33, true, false, 0},
        {"eleven levels over a small grid", 11, 32769, 33 * 33, 33, true, false, 0},
        {"too many levels", 12, 65537, 4, 33, true, false, 0},
        {"negative levels", -3, 33, 33 * 33, 33, true, false, 0},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        Heightmap heightmap(nullptr);
        const StoredReadResult read = ReadStoredBytes<BinaryStreamReadTransfer>(
            StoredHeightmap(row.levels, row.width, row.sampleCount, row.storedPatches).Bytes(), heightmap);
        ASSERT_FALSE(read.outOfRange);
        // Created after the read, so it covers only what CheckConsistency logs.
        LogCapture log;
        heightmap.CheckConsistency();
        EXPECT_EQ(log.Contains("levels"), row.reported);
        EXPECT_EQ(heightmap.GetWidth(), row.expectedSize);
        EXPECT_EQ(heightmap.GetHeight(), row.expectedSize);
        ASSERT_EQ(heightmap.GetRawHeights().size(), size_t(row.expectedSize) * size_t(row.expectedSize));
        EXPECT_EQ(heightmap.GetRawHeights()[0], row.keepsSamples ? 1 : 0);
        // Both patch arrays must match the final grid even though most rows store none, as other
        // code indexes them by patch.
        EXPECT_EQ(heightmap.GetPrecomputedErrors().size(), size_t(heightmap.GetTotalPatchCount()));
        EXPECT_EQ(heightmap.GetMinMaxPatchHeights().size(), 2 * size_t(heightmap.GetTotalPatchCount()));
        if (row.keepsSamples)
        {
            EXPECT_GT(heightmap.GetMinMaxPatchHeights()[1], 0.0f) << "ranges recomputed";
        }
        else
        {
            // One row stores errors and ranges of 0.5 for 5 patches, the very count a 33 grid
            // needs. A matching size must not let them survive once the samples they describe are
            // gone.
            for (float error : heightmap.GetPrecomputedErrors())
                ASSERT_EQ(error, 0.0f) << "errors of a zero grid";
            for (float range : heightmap.GetMinMaxPatchHeights())
                ASSERT_EQ(range, 0.0f) << "ranges of a zero grid";
        }
    }
}

TEST_F(HeightmapAssetTest, SamplesThatDisagreeWithTheStoredLevelsAreReportedWithTheAssetsName)
{
    TerrainData* data = MakeTerrainData(33);
    data->SetName("Hills");
    Heightmap& heightmap = data->GetHeightmap();
    const StoredReadResult read =
        ReadStoredBytes<BinaryStreamReadTransfer>(StoredHeightmap(10, 16385, 65 * 65, 0).Bytes(), heightmap);
    ASSERT_FALSE(read.outOfRange);
    LogCapture log;
    heightmap.CheckConsistency();
    EXPECT_TRUE(log.Contains("Terrain data 'Hills' stores 4225 height samples where its 10 levels need 16385 x 16385"));
    EXPECT_EQ(heightmap.GetWidth(), 33);
    EXPECT_EQ(heightmap.GetRawHeights().size(), size_t(33 * 33));
}

TEST_F(HeightmapAssetTest, AGridWiderThanThePhysicsModulesFieldsIsRefusedBeforeItsSamplesAreFilled)
{
    TerrainData* data = MakeTerrainData(65);
    data->SetName("Plateau");
    Heightmap& heightmap = data->GetHeightmap();
    HeightmapTestPhysics physics;
    // One less than the grid's side, the narrowest miss.
    physics.maxSide = 64;
    {
        LogCapture log;
        EXPECT_EQ(heightmap.GetPhysicsHeightField(), nullptr);
        EXPECT_EQ(physics.created, 0) << "the module was handed a field it refuses";
        EXPECT_TRUE(log.Contains("Terrain data 'Plateau' has a heightmap of 65 x 65 samples; physics height fields "
                                 "have at most 64 a side, so the terrain has no collision"));
    }
    // The limit is inclusive, and the earlier refusal is not remembered: the next request asks the
    // module again and succeeds.
    physics.maxSide = 65;
    EXPECT_NE(heightmap.GetPhysicsHeightField(), nullptr) << "a grid of the largest side is made";
    EXPECT_EQ(physics.created, 1);
    heightmap.ReleasePhysicsHeightField();
}

/*
 * Tests how a polygon replaces, grows and shrinks its list of paths, and which memory label pays
 * for it. The plain tests use the default label and look at contents and capacities. The fixture
 * tests register a counting allocator under a new label, build a polygon on that label and compare
 * the number of live blocks after each step. The expected counts rest on one block for the path
 * list plus one for each path that holds points.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "Runtime/Math/Polygon2D.h"
#include "Runtime/Memory/BaseAllocator.h"
#include "Runtime/Memory/MemoryManager.h"

namespace
{
// Serves a custom label from malloc and remembers every live block with its size.
class Polygon2DTestsCountingAllocator : public BaseAllocator
{
public:
    Polygon2DTestsCountingAllocator() : BaseAllocator("POLYGONCOUNT") {}
    void* Allocate(size_t size, size_t alignment) override
    {
        void* block = nullptr;
        // A zero-size request still gets a real one-byte block, so a null return means failure
        // only. The record keeps the requested size, 0.
        if (posix_memalign(&block, alignment, size == 0 ? 1 : size) != 0)
            return nullptr;
        for (Record& record : m_Records)
        {
            if (record.block == nullptr)
            {
                record = {block, size};
                ++liveBlocks;
                return block;
            }
        }
        // With all 64 records in use the block could not be tracked, so it is given back and the
        // request fails.
        free(block);
        return nullptr;
    }
    void* Reallocate(void* pointer, size_t size, size_t alignment) override
    {
        Record* old = Find(pointer);
        if (old == nullptr)
            return nullptr;
        // The new block is taken before the old one is released, so a failed request leaves the
        // old data intact. Both are live during the copy, which needs one spare record.
        void* block = Allocate(size, alignment);
        if (block == nullptr)
            return nullptr;
        // Copies the smaller of the two sizes: growing from 24 to 40 bytes copies 24, shrinking
        // from 40 to 24 also copies 24.
        std::memcpy(block, pointer, old->size < size ? old->size : size);
        Deallocate(pointer);
        return block;
    }
    void Deallocate(void* pointer) override
    {
        Record* record = Find(pointer);
        if (record == nullptr)
            return;
        // Clearing the pointer frees the record for reuse. Null and unknown pointers return
        // earlier, so they leave the count unchanged.
        record->block = nullptr;
        --liveBlocks;
        free(pointer);
    }
    bool Contains(const void* pointer) const override
    {
        for (const Record& record : m_Records)
            if (record.block != nullptr && record.block == pointer)
                return true;
        return false;
    }
    size_t GetPtrSize(const void* pointer) const override
    {
        for (const Record& record : m_Records)
            if (record.block != nullptr && record.block == pointer)
                return record.size;
        return 0;
    }

    int liveBlocks = 0;

private:
    struct Record
    {
        void* block;
        size_t size;
    };
    Record* Find(const void* pointer)
    {
        for (Record& record : m_Records)
            if (record.block != nullptr && record.block == pointer)
                return &record;
        return nullptr;
    }
    // A null block marks a free record, so zero initialisation starts the table empty.
    Record m_Records[64] = {};
};

// Routes a fresh custom label to a counting allocator for the duration of one test.
class Polygon2DAllocation : public testing::Test
{
protected:
    void SetUp() override
    {
        // Skipping here leaves m_Label at kMemDefault, which TearDown, still run after a skip,
        // uses to know that nothing was registered.
        if (kMemoryPassThrough)
            GTEST_SKIP() << "pass-through builds do not route labels to custom allocators";
        m_Label = static_cast<MemLabelIdentifier>(GetMemoryManager().AddCustomAllocator(&m_Allocator));
        ASSERT_GE(m_Label, kMemLabelCount);
    }
    void TearDown() override
    {
        if (!kMemoryPassThrough && m_Label >= kMemLabelCount)
        {
            // The polygon of the test body is already destroyed here, so a remaining block is a
            // leak. The label is removed while m_Allocator still exists, because the manager was
            // given its address.
            EXPECT_EQ(m_Allocator.liveBlocks, 0);
            GetMemoryManager().RemoveCustomAllocator(m_Label);
        }
    }

    Polygon2DTestsCountingAllocator m_Allocator;
    MemLabelIdentifier m_Label = kMemDefault;
};

const Vector2f kSquare[] = {Vector2f(0, 0), Vector2f(1, 0), Vector2f(1, 1), Vector2f(0, 1)};
const Vector2f kTriangle[] = {Vector2f(5, 5), Vector2f(6, 5), Vector2f(5, 7)};

void Polygon2DTestsExpectPath(const Polygon2D::Path& path, const Vector2f* points, size_t count)
{
    // A size mismatch returns from this helper before the loop can index past the end of the path;
    // the calling test carries on.
    ASSERT_EQ(path.size(), count);
    for (size_t i = 0; i < count; ++i)
        EXPECT_EQ(path[i], points[i]) << "point " << i;
}
} // namespace

TEST(Polygon2D, SetOnePathLeavesExactlyTheGivenPoints)
{
    struct Row
    {
        const char* name;
        size_t pathsBefore;
        size_t count;
    };
    const Row rows[] = {
        {"empty polygon", 0, 4},
        {"one path", 1, 4},
        {"three paths", 3, 4},
        {"count zero leaves one empty path", 3, 0},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        Polygon2D polygon(kMemDefault);
        polygon.SetPathCount(row.pathsBefore);
        // The (9, 9) filler occurs in neither sample shape, so a leftover point would show up in
        // the comparison.
        for (size_t i = 0; i < row.pathsBefore; ++i)
            polygon.GetPath(i).resize_initialized(3, Vector2f(9, 9));
        polygon.SetOnePath(kSquare, row.count);
        ASSERT_EQ(polygon.GetPathCount(), 1u);
        Polygon2DTestsExpectPath(polygon.GetPath(0), kSquare, row.count);
        // Capacity must equal the count, not just cover it. In the last row it is 0, so the old
        // three-point storage must be given up as well as emptied.
        EXPECT_EQ(polygon.GetPath(0).capacity(), row.count);
        EXPECT_EQ(polygon.GetPath(0).GetMemoryLabel(), kMemDefault);
    }
}

TEST(Polygon2D, SetOnePathOnAnEmptyPolygonMakesRoomForExactlyOnePath)
{
    Polygon2D polygon(kMemDefault);
    polygon.SetOnePath(kTriangle, 3);
    EXPECT_EQ(polygon.GetPathCapacity(), 1u);
}

TEST(Polygon2D, SetOnePathAcceptsPointsThePolygonHoldsItself)
{
    Polygon2D polygon(kMemDefault);
    polygon.SetPathCount(2);
    polygon.GetPath(1).resize_uninitialized(3);
    std::memcpy(static_cast<void*>(polygon.GetPath(1).data()), kTriangle, sizeof(kTriangle));
    // The source points live in path 1, which this call removes, so they must be copied before
    // that path is destroyed.
    polygon.SetOnePath(polygon.GetPath(1).data(), 3);
    ASSERT_EQ(polygon.GetPathCount(), 1u);
    Polygon2DTestsExpectPath(polygon.GetPath(0), kTriangle, 3);

    // Now the source overlaps the path being replaced: from (5,5), (6,5), (5,7) the last two
    // points must survive as the new path.
    polygon.SetOnePath(polygon.GetPath(0).data() + 1, 2);
    Polygon2DTestsExpectPath(polygon.GetPath(0), kTriangle + 1, 2);
}

TEST(Polygon2D, SetOnePathWithoutPointsReportsAndLeavesAnEmptyPath)
{
    Polygon2D polygon(kMemDefault);
    polygon.SetOnePath(kSquare, 4);
    // Capture must start before the call that reports and is ended by GetCapturedStdout. The four
    // points set earlier prove that the failing call empties the path.
    testing::internal::CaptureStdout();
    polygon.SetOnePath(nullptr, 4);
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_NE(output.find("Polygon2D::SetOnePath"), std::string::npos);
    ASSERT_EQ(polygon.GetPathCount(), 1u);
    EXPECT_TRUE(polygon.GetPath(0).empty());
}

TEST(Polygon2D, SetPathCountKeepsRemainingPathsAndAddsEmptyOnes)
{
    Polygon2D polygon(kMemDefault);
    polygon.SetPathCount(2);
    polygon.GetPath(0).resize_uninitialized(4);
    std::memcpy(static_cast<void*>(polygon.GetPath(0).data()), kSquare, sizeof(kSquare));
    polygon.GetPath(1).resize_uninitialized(3);
    std::memcpy(static_cast<void*>(polygon.GetPath(1).data()), kTriangle, sizeof(kTriangle));

    polygon.SetPathCount(4);
    ASSERT_EQ(polygon.GetPathCount(), 4u);
    EXPECT_EQ(polygon.GetPathCapacity(), 4u);
    Polygon2DTestsExpectPath(polygon.GetPath(0), kSquare, 4);
    Polygon2DTestsExpectPath(polygon.GetPath(1), kTriangle, 3);
    for (size_t i = 2; i < 4; ++i)
    {
        EXPECT_TRUE(polygon.GetPath(i).empty());
        EXPECT_EQ(polygon.GetPath(i).GetMemoryLabel(), kMemDefault);
    }

    // Shrinking drops paths 1 to 3 but keeps the list's storage, so the capacity stays 4.
    polygon.SetPathCount(1);
    ASSERT_EQ(polygon.GetPathCount(), 1u);
    EXPECT_EQ(polygon.GetPathCapacity(), 4u);
    Polygon2DTestsExpectPath(polygon.GetPath(0), kSquare, 4);

    polygon.SetPathCount(0);
    EXPECT_EQ(polygon.GetPathCount(), 0u);
}

TEST_F(Polygon2DAllocation, EveryBlockIsChargedToThePolygonsLabel)
{
    Polygon2D polygon(m_Label);
    polygon.SetOnePath(kSquare, 4);
    EXPECT_EQ(m_Allocator.liveBlocks, 2); // the path list and path 0's points
    EXPECT_EQ(polygon.GetPath(0).GetMemoryLabel(), m_Label);
    polygon.SetPathCount(3);
    EXPECT_EQ(polygon.GetPath(2).GetMemoryLabel(), m_Label);
    polygon.GetPath(2).resize_uninitialized(2);
    // The list, path 0's four points and path 2's two points make three blocks; path 1 is empty
    // and owns none.
    EXPECT_EQ(m_Allocator.liveBlocks, 3);
}

TEST_F(Polygon2DAllocation, RemovedPathsFreeTheirPoints)
{
    Polygon2D polygon(m_Label);
    polygon.SetPathCount(3);
    for (size_t i = 0; i < 3; ++i)
        polygon.GetPath(i).resize_uninitialized(5);
    // One block for the list and one for each of the three paths.
    ASSERT_EQ(m_Allocator.liveBlocks, 4);

    polygon.SetOnePath(kTriangle, 3);
    EXPECT_EQ(m_Allocator.liveBlocks, 2);

    polygon.SetPathCount(0);
    EXPECT_EQ(m_Allocator.liveBlocks, 1); // only the path list remains
}

TEST_F(Polygon2DAllocation, DestructionFreesEverything)
{
    {
        Polygon2D polygon(m_Label);
        polygon.SetPathCount(2);
        polygon.GetPath(0).resize_uninitialized(8);
        polygon.GetPath(1).resize_uninitialized(1);
        EXPECT_EQ(m_Allocator.liveBlocks, 3);
    }
    // The inner scope has ended the polygon's life, so this checks the destructor itself, ahead of
    // the fixture's own check.
    EXPECT_EQ(m_Allocator.liveBlocks, 0);
}

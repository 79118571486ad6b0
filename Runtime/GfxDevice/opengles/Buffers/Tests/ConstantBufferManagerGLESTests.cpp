// The uniform buffer cache on a real context: records per (name, size) pair, writes that change
// nothing keep a record clean, a buffer the GPU may still read is replaced before the upload, and
// writes outside a block are refused.
#include "Runtime/GfxDevice/opengles/Buffers/ConstantBufferManagerGLES.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/GfxDevice/opengles/Buffers/BufferManagerGLES.h"
#include "Runtime/GfxDevice/opengles/Buffers/DataBufferGLES.h"
#include "Runtime/GfxDevice/opengles/TestSupport/Tests/GLCallCounter.h"
#include "Runtime/GfxDevice/opengles/TestSupport/Tests/GLTestFixture.h"

namespace
{
// Runs the cache against a real context. The global gGL points at the fixture's wrapper for the
// length of a test, so GL calls made through the global and calls made through m_Api meet in one
// wrapper, and a counter placed on m_Api sees both.
class ConstantBufferManagerGLESTest : public GLRegistryContextTest
{
protected:
    void SetUp() override
    {
        GLRegistryContextTest::SetUp();
        m_SavedGL = gGL;
        gGL = &m_Api;
    }
    void TearDown() override
    {
        // The order matters: the cache first hands its buffers back to the manager, then the
        // manager is destroyed, both while gGL still points at this wrapper. Only then is the old
        // global restored and the base torn down.
        m_Buffers.Clear();
        DestroyBufferManagerGLES();
        gGL = m_SavedGL;
        GLRegistryContextTest::TearDown();
    }
    /// Reads the GL buffer's first `size` bytes.
    std::vector<uint8_t> ReadBuffer(uint32_t name, size_t size)
    {
        // The bytes start as zero, so a mapping that fails gives zeros, and a test that expects a
        // non-zero upload then fails instead of comparing garbage.
        std::vector<uint8_t> bytes(size);
        const void* mapped = m_Api.MapBufferRange(name, 2, 0, size, GL_MAP_READ_BIT);
        if (mapped != nullptr)
            std::memcpy(bytes.data(), mapped, size);
        m_Api.UnmapBuffer(name, 2);
        return bytes;
    }

    ConstantBufferManagerGLES m_Buffers;
    GLApiWrapper* m_SavedGL = nullptr;
};
} // namespace

TEST_F(ConstantBufferManagerGLESTest, RecordsAreKeptPerNameAndSizePair)
{
    const int32_t a = m_Buffers.FindOrCreate(5, 64, nullptr);
    EXPECT_EQ(a, m_Buffers.FindOrCreate(5, 64, nullptr)) << "two programs with the same block share it";
    const int32_t other = m_Buffers.FindOrCreate(5, 128, nullptr);
    EXPECT_NE(a, other);
    // Pairs whose name | size << 16 packing is the same word stay apart: sizes past 16 bits and
    // name ids with high bits (built-in ids carry tag bits there).
    const int32_t small = m_Buffers.FindOrCreate(7, 16, nullptr);
    // Packed into 32 bits, both pairs give 0x00100007: 16 << 16 is 0x00100000, and 0x10010 << 16
    // loses its top bit and gives the same.
    const int32_t large = m_Buffers.FindOrCreate(7, 0x10010, nullptr);
    EXPECT_NE(small, large);
    const int32_t lowName = m_Buffers.FindOrCreate(0x00010005, 16, nullptr);
    // Here the clash comes from the name: 0x00010005 with 16 << 16 and 0x00100005 with 1 << 16
    // both pack to 0x00110005.
    const int32_t highName = m_Buffers.FindOrCreate(0x00100005, 1, nullptr);
    EXPECT_NE(lowName, highName);
    // Two records for name 5, two for name 7 and one for each of the last two names; the repeated
    // request for (5, 64) added none.
    EXPECT_EQ(6u, m_Buffers.GetCount());
    EXPECT_EQ(large, m_Buffers.Find(7, 0x10010));
    // Find never creates: name 7 exists, but not with 32 bytes.
    EXPECT_EQ(-1, m_Buffers.Find(7, 32));

    const uint8_t zeros[64] = {};
    EXPECT_EQ(0, std::memcmp(zeros, m_Buffers.GetRecord(a).m_Shadow, 64)) << "a record made without data is zero-filled";
    const uint32_t data[16] = {1, 2, 3};
    EXPECT_EQ(a, m_Buffers.FindOrCreate(5, 64, data));
    EXPECT_EQ(0, std::memcmp(data, m_Buffers.GetRecord(a).m_Shadow, 64)) << "data given later replaces the copy";
}

TEST_F(ConstantBufferManagerGLESTest, AWriteThatChangesNothingKeepsTheRecordClean)
{
    const int32_t index = m_Buffers.FindOrCreate(1, 32, nullptr);
    m_Buffers.UpdateAndBind();
    EXPECT_FALSE(m_Buffers.GetRecord(index).m_Dirty);

    // The counters go in after the first update, so the upload of the new record is not counted.
    // The two counts are added because an upload may use either GL call.
    GLCallCounter<&GLApiWrapper::glBufferSubData> subData(m_Api);
    GLCallCounter<&GLApiWrapper::glBufferData> data(m_Api);
    const float zero = 0.0f;
    const float zeros[3] = {};
    // The shadow copy is still all zero, so zeros written to bytes 4 to 7 and 8 to 19 match what
    // it holds.
    m_Buffers.SetData(index, 4, &zero, 4);
    m_Buffers.SetData(index, 8, zeros, sizeof(zeros));
    EXPECT_FALSE(m_Buffers.GetRecord(index).m_Dirty);
    m_Buffers.UpdateAndBind();
    EXPECT_EQ(0, subData.Count() + data.Count());

    const float one = 1.0f;
    m_Buffers.SetData(index, 4, &one, 4);
    EXPECT_TRUE(m_Buffers.GetRecord(index).m_Dirty);
    m_Buffers.UpdateAndBind();
    EXPECT_EQ(1, subData.Count() + data.Count());
    float uploaded = 0.0f;
    // The vector returned by ReadBuffer lives until the end of this statement, so the pointer into
    // it is valid for the copy.
    std::memcpy(&uploaded, ReadBuffer(m_Buffers.GetRecord(index).m_Buffer->GetName(), 32).data() + 4, 4);
    EXPECT_EQ(1.0f, uploaded);
}

TEST_F(ConstantBufferManagerGLESTest, ABufferInUseIsReplacedAtTheNextUpload)
{
    const int32_t index = m_Buffers.FindOrCreate(2, 64, nullptr);
    // The bind point is set so that the test can later ask GL which buffer sits at point 3.
    m_Buffers.FindAndSetBindPoint(2, 3, 64);
    m_Buffers.UpdateAndBind();
    DataBufferGLES* first = m_Buffers.GetRecord(index).m_Buffer;

    // Not drawn with: the same buffer takes the next upload.
    const float value = 2.0f;
    m_Buffers.SetData(index, 0, &value, 4);
    m_Buffers.UpdateAndBind();
    EXPECT_EQ(first, m_Buffers.GetRecord(index).m_Buffer);

    // Marks the bound buffers as used by a draw without drawing; from here the first buffer counts
    // as in flight.
    m_Buffers.RecordBoundBufferUse();
    ASSERT_TRUE(first->IsInFlight());
    const float next = 3.0f;
    m_Buffers.SetData(index, 0, &next, 4);
    m_Buffers.UpdateAndBind();
    DataBufferGLES* second = m_Buffers.GetRecord(index).m_Buffer;
    EXPECT_NE(first, second);
    EXPECT_EQ(1u, GetBufferManagerGLES().GetPendingCount()) << "the old buffer went back to the manager";
    GLint bound = 0;
    // A replacement must also be bound again, or draws would go on reading the old buffer at point
    // 3. The question goes to GL itself, not to the cache.
    m_Api.glGetIntegeri_v(GL_UNIFORM_BUFFER_BINDING, 3, &bound);
    EXPECT_EQ(GLint(second->GetName()), bound);
    float uploaded = 0.0f;
    std::memcpy(&uploaded, ReadBuffer(second->GetName(), 64).data(), 4);
    EXPECT_EQ(3.0f, uploaded) << "the whole shadow copy goes into the new buffer";
}

TEST_F(ConstantBufferManagerGLESTest, BoundRecordsAreBoundOnceWhileTheCacheHoldsThem)
{
    m_Buffers.FindOrCreate(3, 16, nullptr);
    m_Buffers.FindOrCreate(4, 16, nullptr);
    // The return value is the record's index, 0 for the first record made, and -1 when no record
    // has that name and size, as for 32 bytes below.
    EXPECT_EQ(0, m_Buffers.FindAndSetBindPoint(3, 1, 16));
    EXPECT_EQ(0, m_Buffers.FindAndSetBindPoint(3, -1, 16));
    EXPECT_EQ(1, m_Buffers.GetRecord(0).m_BindPoint) << "a negative point leaves the record's point";
    EXPECT_EQ(-1, m_Buffers.FindAndSetBindPoint(3, 2, 32));
    GLCallCounter<&GLApiWrapper::glBindBufferBase> binds(m_Api);
    m_Buffers.UpdateAndBind();
    m_Buffers.UpdateAndBind();
    EXPECT_EQ(1, binds.Count()) << "only the record with a point is bound, and only once";
    m_Buffers.ResetBindPoints();
    EXPECT_EQ(-1, m_Buffers.GetRecord(0).m_BindPoint);
}

TEST_F(ConstantBufferManagerGLESTest, WritesOutsideABlockOrToNoRecordChangeNothing)
{
    const int32_t index = m_Buffers.FindOrCreate(9, 64, nullptr);
    m_Buffers.UpdateAndBind();
    const uint8_t bytes[32] = {1, 1, 1, 1, 1, 1, 1, 1};
    m_Buffers.SetData(-1, 0, bytes, 4);
    // With one record the count is 1, the first index past the end; -1 above tests the other side.
    m_Buffers.SetData(int32_t(m_Buffers.GetCount()), 0, bytes, 4);
    struct RangeCase
    {
        uint32_t offset;
        uint32_t count;
    };
    // The block has 64 bytes. The first range ends at 68, the second starts at the end, and the
    // last is one byte too long. The third wraps: 0xFFFFFFF0 + 32 is 16 in 32 bits, so a plain
    // check of offset + count against 64 would let it through.
    const RangeCase refused[] = {{60, 8}, {64, 4}, {0xFFFFFFF0u, 32}, {0, 65}};
    for (const RangeCase& c : refused)
    {
        SCOPED_TRACE(c.offset);
        // A fresh capture for each case, so one case's message cannot satisfy the next.
        LogCapture log;
        std::vector<uint8_t> data(c.count, 1);
        m_Buffers.SetData(index, c.offset, data.data(), c.count);
        EXPECT_TRUE(log.Contains("ConstantBufferManagerGLES::SetData:"));
    }
    EXPECT_FALSE(m_Buffers.GetRecord(index).m_Dirty);
    const uint8_t zeros[64] = {};
    EXPECT_EQ(0, std::memcmp(zeros, m_Buffers.GetRecord(index).m_Shadow, 64));
    LogCapture log;
    // Bytes 32 to 63 are the last that fit. The source starts with ones, so the write differs from
    // the zero shadow and must mark the record dirty.
    m_Buffers.SetData(index, 32, bytes, 32);
    EXPECT_TRUE(log.Messages().empty()) << "a write that ends at the block's end fits";
    EXPECT_TRUE(m_Buffers.GetRecord(index).m_Dirty);
}

TEST_F(ConstantBufferManagerGLESTest, ClearGivesEveryBufferBackToTheManager)
{
    m_Buffers.FindOrCreate(1, 16, nullptr);
    m_Buffers.FindOrCreate(2, 16, nullptr);
    m_Buffers.UpdateAndBind();
    m_Buffers.Clear();
    EXPECT_EQ(0u, m_Buffers.GetCount());
    // Neither buffer was recorded as used by a draw, so both are pooled at once instead of waiting
    // as pending.
    EXPECT_EQ(2u, GetBufferManagerGLES().GetPooledCount(kDataBufferUniform));
    EXPECT_EQ(-1, m_Buffers.Find(1, 16));
}

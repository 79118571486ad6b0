// Compute buffers on a recording device: layout refusals, the device buffer's description and id,
// writes and reads kept on the element grid, the counter rules, destruction and the registry
// walks, and command buffers reaching script buffers through their ids.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/GfxDevice/Geometry/GfxBuffer.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/TestSupport/Tests/GpuCapabilitiesPresets.h"
#include "Runtime/GfxDevice/TestSupport/Tests/TracingGfxDevice.h"
#include "Runtime/Rendering/CommandBuffers/Tests/CommandBufferExecutionFixture.h"
#include "Runtime/Rendering/Compute/ComputeBuffer.h"

namespace
{
// Compute buffers are driven against a device that notes what reaches it, mostly as short text
// lines, so a test checks device traffic instead of real GPU memory. ComputeBufferTestFixture
// installs that device as both the main and the executing one, makes buffers through MakeBuffer,
// and at the end requires that no device buffer is left. Buffers are tied to the device and to the
// registry by id, which the device buffer also carries in its m_Flags. The last fixture reaches
// the same buffers through recorded commands, which take effect when Run executes them.
constexpr uint32_t kComputeBufferTestComputeBit = 0x4000;

/// The compute-buffer calls a device received, as "Name id bytes offset" and the like.
class ComputeBufferTestDevice : public TracingGfxDevice
{
public:
    using TracingGfxDevice::TracingGfxDevice;

    // Ids come from a counter that just goes up, so an id given back is not handed out again and a
    // stale one can be told from a new one.
    ComputeBufferID CreateComputeBufferID() override
    {
        ++m_IDsTaken;
        return ++m_LastID;
    }
    GfxBuffer* CreateBuffer(const GfxBufferDesc& desc, const void* initialData, uint32_t flags) override
    {
        // Recorded before the refusal below, so m_Created counts attempts, including those that
        // end in null.
        m_Created.push_back(desc);
        m_CreatedWithData.push_back(initialData != nullptr || flags != 0);
        if (m_RefuseBuffers)
            return nullptr;
        // A buffer that is not refused still comes from the base device, which keeps
        // GetLiveBufferCount in step.
        return TracingGfxDevice::CreateBuffer(desc, initialData, flags);
    }
    void FreeComputeBufferID(ComputeBufferID buffer) override { m_FreedIDs.push_back(buffer); }
    void DeleteBuffer(GfxBuffer* buffer) override
    {
        // The id must be read from m_Flags before the base call, since the buffer may be gone
        // after it.
        m_Deleted.push_back(buffer->m_Desc.m_Flags);
        TracingGfxDevice::DeleteBuffer(buffer);
    }
    // The four data and counter overrides just write down their arguments and do not call the
    // base. The pointer is ignored, so a test may pass a byte count larger than its array.
    void SetComputeBufferData(ComputeBufferID buffer, const void*, size_t size, size_t offset) override
    {
        m_Calls.push_back("set " + std::to_string(buffer) + " " + std::to_string(size) + " " + std::to_string(offset));
    }
    void GetComputeBufferData(ComputeBufferID buffer, void*, size_t size, size_t offset) override
    {
        m_Calls.push_back("get " + std::to_string(buffer) + " " + std::to_string(size) + " " + std::to_string(offset));
    }
    void SetComputeBufferCounterValue(ComputeBufferID buffer, uint32_t value) override
    {
        m_Calls.push_back("counter " + std::to_string(buffer) + " " + std::to_string(value));
    }
    void CopyComputeBufferCount(ComputeBufferID source, ComputeBufferID destination, uint32_t offset) override
    {
        m_Calls.push_back("copy " + std::to_string(source) + " " + std::to_string(destination) + " " + std::to_string(offset));
    }

    // Starts at 40, so the first buffer of a test gets id 41; tests that expect a literal 41
    // depend on this.
    ComputeBufferID m_LastID = 40;
    int m_IDsTaken = 0;
    bool m_RefuseBuffers = false;
    std::vector<ComputeBufferID> m_FreedIDs;
    std::vector<GfxBufferDesc> m_Created;
    // True when a creation came with initial data or with nonzero flags; one vector serves for
    // both.
    std::vector<bool> m_CreatedWithData;
    // Ids of the deleted device buffers, in order of deletion.
    std::vector<ComputeBufferID> m_Deleted;
    std::vector<std::string> m_Calls;
};

class ComputeBufferTestFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        // Both earlier devices are saved before they are replaced, so TearDown can put back
        // exactly what it found.
        m_PreviousDevice = GetMainGfxDevice();
        m_PreviousExecuting = GetExecutingGfxDevice();
        m_Device = std::make_unique<ComputeBufferTestDevice>(kGfxRendererOpenGLCore);
        // Works on m_Device directly, so it has to follow the construction above; the capabilities
        // are then set before the device is installed.
        SetCompute(true);
        SetGfxDevice(m_Device.get());
        SetExecutingGfxDevice(m_Device.get());
    }
    void TearDown() override
    {
        // Buffers go first, while their device is still installed, so their device buffers are
        // deleted through it and the live count can be checked. The device is destroyed last,
        // after the earlier pointers are back, so neither registry entry points at a dead device.
        m_Buffers.clear();
        EXPECT_EQ(m_Device->GetLiveBufferCount(), 0) << "a device buffer outlived its compute buffer";
        SetGfxDevice(m_PreviousDevice);
        SetExecutingGfxDevice(m_PreviousExecuting);
        m_Device.reset();
    }

    void SetCompute(bool supported)
    {
        GpuCapabilities caps;
        MakeGpuCapabilitiesPreset(GpuCapabilitiesPreset::kLlvmpipeLike, caps);
        // The bit is forced on or off, so the outcome does not depend on how the preset has it.
        // Capabilities are built afresh from the preset, which drops changes made to them earlier
        // in the test.
        caps.shaderCaps = supported ? (caps.shaderCaps | kComputeBufferTestComputeBit) : (caps.shaderCaps & ~kComputeBufferTestComputeBit);
        m_Device->SetCaps(caps);
    }

    /// A buffer initialised with the layout, owned by the fixture.
    ComputeBuffer& MakeBuffer(int64_t count, int64_t stride, uint32_t type = 0)
    {
        // Held by pointer, so a reference returned earlier stays valid when the vector grows.
        m_Buffers.push_back(std::make_unique<ComputeBuffer>());
        // InitBuffer answers true for a valid layout even if no device buffer comes of it; the
        // tests without compute support and with a refusing device use this helper too.
        EXPECT_TRUE(m_Buffers.back()->InitBuffer(count, stride, type));
        return *m_Buffers.back();
    }
    std::string Id(const ComputeBuffer& buffer) const { return std::to_string(buffer.GetBufferID()); }

    std::unique_ptr<ComputeBufferTestDevice> m_Device;
    std::vector<std::unique_ptr<ComputeBuffer>> m_Buffers;
    LogCapture m_Log;

private:
    GfxDevice* m_PreviousDevice = nullptr;
    GfxDevice* m_PreviousExecuting = nullptr;
};

TEST(ComputeBufferTargetFlags, FollowTheTypeBits)
{
    // Bits add up: 0x2 gives 0x10 and 0x4 gives 0x20, so 0x6 gives 0x34 with the base flag 0x4.
    // That base flag is absent once 0x1 or 0x100 is set, as in 0x101, which gives 0x8 + 0x40 =
    // 0x48. The 0x80 bit has no effect of its own.
    const struct
    {
        uint32_t type;
        uint32_t flags;
    } cases[] = {{0, 0x4}, {0x1, 0x8}, {0x2, 0x14}, {0x4, 0x24}, {0x100, 0x40}, {0x101, 0x48}, {0x6, 0x34}, {0x80, 0x4}};
    for (const auto& entry : cases)
        EXPECT_EQ(ComputeBufferTargetFlags(entry.type), entry.flags) << "type " << entry.type;
}

TEST_F(ComputeBufferTestFixture, InitBufferDescribesTheDeviceBufferUnderANewID)
{
    ComputeBuffer& buffer = MakeBuffer(10, 16, 0x2);
    ASSERT_EQ(m_Device->m_Created.size(), 1u);
    const GfxBufferDesc& desc = m_Device->m_Created[0];
    // 10 elements of 16 bytes make 160.
    EXPECT_EQ(desc.m_Size, 160u);
    EXPECT_EQ(desc.m_Target, 0x14u);
    EXPECT_EQ(desc.m_Mode, 0u);
    EXPECT_EQ(desc.m_Usage, 0u);
    EXPECT_EQ(desc.m_Stride, 16u);
    // The device buffer carries the compute buffer's id here, which is how DeleteBuffer above can
    // tell which one went.
    EXPECT_EQ(desc.m_Flags, 41u);
    EXPECT_FALSE(m_Device->m_CreatedWithData[0]) << "no initial data, no flags";
    EXPECT_EQ(buffer.GetBufferID(), 41u);
    EXPECT_EQ(buffer.GetCount(), 10u);
    EXPECT_EQ(buffer.GetStride(), 16u);
    EXPECT_EQ(buffer.GetType(), 0x2u);
    EXPECT_TRUE(buffer.IsRegistered());
    EXPECT_EQ(FindComputeBufferByID(41), &buffer);
    // An id of 0 is what a buffer without a device buffer reports, so looking it up must find
    // nothing, even with buffers registered.
    EXPECT_EQ(FindComputeBufferByID(0), nullptr);
}

TEST_F(ComputeBufferTestFixture, TheIDComesFromTheExecutingDeviceAndTheBufferFromTheCallingOne)
{
    ComputeBufferTestDevice executing(kGfxRendererOpenGLCore);
    // Far from the main device's 40, so the id alone shows which device handed it out.
    executing.m_LastID = 700;
    SetExecutingGfxDevice(&executing);
    ComputeBuffer& buffer = MakeBuffer(4, 4);
    // Put back before the local device goes out of scope; otherwise TearDown would destroy buffers
    // with a dead device installed.
    SetExecutingGfxDevice(m_Device.get());
    EXPECT_EQ(executing.m_IDsTaken, 1);
    EXPECT_TRUE(executing.m_Created.empty());
    EXPECT_EQ(m_Device->m_IDsTaken, 0);
    ASSERT_EQ(m_Device->m_Created.size(), 1u);
    EXPECT_EQ(buffer.GetBufferID(), 701u);
}

TEST_F(ComputeBufferTestFixture, InitBufferRefusesLayoutsThatCannotBeBuilt)
{
    // The last two rows guard the size check against wrapping. INT64_MAX x 16 cut to 64 signed
    // bits is -16, which would slip under a plain upper limit; 2^30 x 8 is 2^33, which cut to 32
    // bits is 0.
    const struct
    {
        int64_t count;
        int64_t stride;
        const char* message;
    } cases[] = {
        {0, 16, "ComputeBuffer: count (0) must be greater than 0"},
        {-3, 16, "ComputeBuffer: count (-3) must be greater than 0"},
        {10, 0, "ComputeBuffer: stride (0) must be greater than 0"},
        {10, -4, "ComputeBuffer: stride (-4) must be greater than 0"},
        {10, 6, "ComputeBuffer: stride (6) must be a multiple of 4"},
        {INT64_MAX, 16, "ComputeBuffer: count (9223372036854775807) x stride (16) is larger than a buffer can hold (4294967295 bytes)"},
        {int64_t(1) << 30, 8, "ComputeBuffer: count (1073741824) x stride (8) is larger than a buffer can hold (4294967295 bytes)"},
    };
    for (const auto& entry : cases)
    {
        // Cleared for each row, so a message left by an earlier layout cannot satisfy this one.
        m_Log.Clear();
        ComputeBuffer buffer;
        EXPECT_FALSE(buffer.InitBuffer(entry.count, entry.stride, 0)) << entry.count << " x " << entry.stride;
        EXPECT_TRUE(m_Log.Contains(entry.message)) << entry.message;
        EXPECT_FALSE(buffer.IsRegistered());
        EXPECT_EQ(buffer.GetDeviceBuffer(), nullptr);
    }
    // Layouts are refused before the device is asked for anything, so no id is used up by a
    // failure.
    EXPECT_TRUE(m_Device->m_Created.empty());
    EXPECT_EQ(m_Device->m_IDsTaken, 0);

    // 1073741823 x 4 is 4294967292, three below the limit of 4294967295; one more element would
    // make 4294967296 and be refused.
    ComputeBuffer largest;
    EXPECT_TRUE(largest.InitBuffer(1073741823, 4, 0)) << "the largest byte size a device buffer holds";
    largest.DestroyBuffer();
}

TEST_F(ComputeBufferTestFixture, InitialisingAgainReplacesTheDeviceBufferAndLinksTheBufferOnce)
{
    // A second registered buffer, so the test also shows that replacing one buffer leaves the
    // others in the registry alone.
    ComputeBuffer& neighbour = MakeBuffer(4, 4);
    ComputeBuffer& buffer = MakeBuffer(10, 16, 0x2);
    const ComputeBufferID firstID = buffer.GetBufferID();

    // A refused layout leaves the buffer as it was.
    EXPECT_FALSE(buffer.InitBuffer(10, 6, 0));
    EXPECT_EQ(buffer.GetBufferID(), firstID);
    EXPECT_EQ(buffer.GetStride(), 16u);
    // The layout is checked before the old device buffer is let go, so a failed call costs the
    // caller nothing.
    EXPECT_TRUE(m_Device->m_Deleted.empty());

    ASSERT_TRUE(buffer.InitBuffer(8, 32, 0x100));
    // The old device buffer is deleted exactly once, and the live count of 2 is the neighbour plus
    // the replacement.
    EXPECT_EQ(m_Device->m_Deleted, std::vector<ComputeBufferID>({firstID}));
    EXPECT_EQ(m_Device->GetLiveBufferCount(), 2);
    EXPECT_EQ(buffer.GetCount(), 8u);
    EXPECT_EQ(buffer.GetStride(), 32u);
    EXPECT_EQ(m_Device->m_Created.back().m_Size, 256u);
    // A new id comes with the new device buffer, so code that kept the old id finds nothing and
    // must ask for the id again.
    EXPECT_EQ(FindComputeBufferByID(firstID), nullptr);
    EXPECT_EQ(FindComputeBufferByID(buffer.GetBufferID()), &buffer);
    EXPECT_EQ(FindComputeBufferByID(neighbour.GetBufferID()), &neighbour);

    // Linked once: leaving the registry leaves it empty of the buffer, and a release walk ends.
    buffer.DestroyBuffer();
    EXPECT_FALSE(buffer.IsRegistered());
    ReleaseAllComputeBuffers();
    EXPECT_EQ(m_Device->GetLiveBufferCount(), 0);
    // Releasing drops the device buffer but keeps the registration, unlike DestroyBuffer, which
    // ends both.
    EXPECT_TRUE(neighbour.IsRegistered());
}

TEST_F(ComputeBufferTestFixture, WritesAndReadsStayOnWholeElements)
{
    ComputeBuffer& buffer = MakeBuffer(10, 16);
    const std::string id = Id(buffer);
    uint8_t bytes[200] = {};
    // The buffer holds 160 bytes. A transfer is cut to the room after its offset, then down to
    // whole 16-byte elements: 100 bytes at 48 have 112 of room and become 96. Offset 40 is two and
    // a half elements in, so the transfer is dropped, not moved. For UINT64_MAX at 16, offset plus
    // size would wrap to 15, so the size has to be held against the remaining room, 144.
    const struct
    {
        const void* pointer;
        uint64_t byteCount;
        uint64_t offset;
        const char* sent; // bytes and offset, or null when nothing is sent
    } cases[] = {
        {bytes, 100, 48, "96 48"},
        {bytes, 100, 40, nullptr},   // off the element grid
        {bytes, 100, 160, nullptr},  // at the end
        {bytes, 100, 1u << 20, nullptr},
        {bytes, 10, 0, nullptr},     // less than one element
        {bytes, 0, 0, nullptr},
        {nullptr, 32, 0, nullptr},
        {bytes, 200, 0, "160 0"},    // clipped to the end
        {bytes, 31, 144, "16 144"},  // the last element
        {bytes, UINT64_MAX, 16, "144 16"},
    };
    for (const auto& entry : cases)
    {
        m_Device->m_Calls.clear();
        buffer.SetData(entry.pointer, entry.byteCount, entry.offset);
        // Casting const away does no harm here, as the device's read override writes nothing
        // through the pointer.
        buffer.InternalGetData(const_cast<void*>(entry.pointer), entry.byteCount, entry.offset);
        // Stays empty for rows with no text, which demands that neither call reached the device.
        std::vector<std::string> expected;
        if (entry.sent != nullptr)
            expected = {"set " + id + " " + entry.sent, "get " + id + " " + entry.sent};
        EXPECT_EQ(m_Device->m_Calls, expected) << entry.byteCount << " bytes at " << entry.offset;
    }
    EXPECT_TRUE(m_Log.Entries().empty()) << "dropped and clipped transfers are silent";
}

TEST_F(ComputeBufferTestFixture, OnlyCounterTypesTakeCounterOperations)
{
    const uint32_t types[] = {0x0, 0x1, 0x2, 0x4, 0x100, 0x102};
    // Bits 0x2 and 0x4 give a buffer a counter; 0x102 has one too, so the 0x100 bit does not take
    // it away.
    const bool carries[] = {false, false, true, true, false, true};
    ComputeBuffer& destination = MakeBuffer(4, 4, 0x100);
    for (size_t i = 0; i < std::size(types); ++i)
    {
        ComputeBuffer& buffer = MakeBuffer(4, 4, types[i]);
        m_Device->m_Calls.clear();
        buffer.SetCounterValue(7);
        // Whether a count can be copied depends on the source. The destination is of type 0x100,
        // which has no counter of its own, and still receives the copy.
        ComputeBuffer::CopyCount(&buffer, &destination, 8);
        std::vector<std::string> expected;
        if (carries[i])
            expected = {"counter " + Id(buffer) + " 7", "copy " + Id(buffer) + " " + Id(destination) + " 8"};
        EXPECT_EQ(m_Device->m_Calls, expected) << "type " << types[i];
    }
    // Counter calls on a type without a counter are dropped without a message.
    EXPECT_TRUE(m_Log.Entries().empty());
}

TEST_F(ComputeBufferTestFixture, CopyCountWarnsOfAnOffOffsetAndStillCopies)
{
    ComputeBuffer& source = MakeBuffer(4, 4, 0x2);
    ComputeBuffer& destination = MakeBuffer(4, 4, 0x100);
    // Offset 2 is no multiple of 4: the call logs one warning, then goes to the device with the
    // offset unchanged.
    ComputeBuffer::CopyCount(&source, &destination, 2);
    EXPECT_EQ(m_Device->m_Calls, std::vector<std::string>({"copy " + Id(source) + " " + Id(destination) + " 2"}));
    ASSERT_EQ(m_Log.Entries().size(), 1u);
    EXPECT_EQ(m_Log.Entries()[0].message, "dstOffsetBytes must be a multiple of 4");
    EXPECT_EQ(m_Log.Entries()[0].type, kLogTypeWarning);
    EXPECT_EQ(m_Log.Entries()[0].instanceID, 0);

    m_Log.Clear();
    m_Device->m_Calls.clear();
    // Not initialised, so it exists as an object but has no device buffer; it is treated like a
    // null one.
    ComputeBuffer unbuilt;
    // The bad offset is kept in all three calls, so an empty log proves which check comes first.
    ComputeBuffer::CopyCount(&source, nullptr, 2);
    ComputeBuffer::CopyCount(nullptr, &destination, 2);
    ComputeBuffer::CopyCount(&source, &unbuilt, 2);
    EXPECT_TRUE(m_Device->m_Calls.empty());
    EXPECT_TRUE(m_Log.Entries().empty()) << "a missing buffer is skipped before the offset is looked at";
}

TEST_F(ComputeBufferTestFixture, DestroyingTwiceIsHarmless)
{
    ComputeBuffer& first = MakeBuffer(4, 4);
    // The middle one of three is destroyed, so unlinking it has to join the neighbours on both
    // sides.
    ComputeBuffer& second = MakeBuffer(4, 4);
    ComputeBuffer& third = MakeBuffer(4, 4);
    const ComputeBufferID id = second.GetBufferID();
    second.DestroyBuffer();
    second.DestroyBuffer();
    // One entry, so the second DestroyBuffer did not reach the device.
    EXPECT_EQ(m_Device->m_Deleted, std::vector<ComputeBufferID>({id}));
    EXPECT_EQ(second.GetDeviceBuffer(), nullptr);
    EXPECT_EQ(second.GetBufferID(), 0u);
    EXPECT_FALSE(second.IsRegistered());
    EXPECT_EQ(FindComputeBufferByID(id), nullptr);
    EXPECT_EQ(FindComputeBufferByID(first.GetBufferID()), &first) << "the neighbours stay linked";
    EXPECT_EQ(FindComputeBufferByID(third.GetBufferID()), &third);
    m_Device->m_Calls.clear();
    uint8_t bytes[16] = {};
    // A destroyed buffer may still be used: its calls do nothing, as it has no device buffer.
    second.SetData(bytes, 16, 0);
    second.SetCounterValue(1);
    EXPECT_TRUE(m_Device->m_Calls.empty());
}

TEST_F(ComputeBufferTestFixture, WithoutComputeSupportABufferHasNoDeviceBuffer)
{
    SetCompute(false);
    // Type 0x2 has a counter, so if the SetCounterValue below sends nothing, that is due to the
    // missing device buffer and not to the type.
    ComputeBuffer& buffer = MakeBuffer(10, 16, 0x2);
    EXPECT_EQ(buffer.GetDeviceBuffer(), nullptr);
    EXPECT_EQ(buffer.GetBufferID(), 0u);
    // The buffer counts as initialised and keeps its place in the registry, though
    // FindComputeBufferByID cannot reach it by an id.
    EXPECT_TRUE(buffer.IsRegistered());
    uint8_t bytes[32] = {};
    buffer.SetData(bytes, 32, 0);
    buffer.InternalGetData(bytes, 32, 0);
    buffer.SetCounterValue(3);
    EXPECT_TRUE(m_Device->m_Calls.empty());
    EXPECT_TRUE(m_Device->m_Created.empty());
    // Support is checked before an id is taken, so there is none to give back.
    EXPECT_EQ(m_Device->m_IDsTaken, 0);
}

TEST_F(ComputeBufferTestFixture, ABufferTheDeviceRefusesGivesItsIDBackAndTakesNothing)
{
    m_Device->m_RefuseBuffers = true;
    ComputeBuffer& buffer = MakeBuffer(10, 16, 0x2);
    EXPECT_EQ(buffer.GetDeviceBuffer(), nullptr);
    EXPECT_EQ(buffer.GetBufferID(), 0u);
    // Here the id was taken before the device refused, so it has to be returned, or it would be
    // lost.
    EXPECT_EQ(m_Device->m_FreedIDs, std::vector<ComputeBufferID>({41}));
    uint8_t bytes[32] = {};
    buffer.SetData(bytes, 32, 0);
    buffer.SetCounterValue(1);
    EXPECT_TRUE(m_Device->m_Calls.empty());
    buffer.DestroyBuffer();
    // No device buffer was made, so destroying the compute buffer must not send a delete.
    EXPECT_TRUE(m_Device->m_Deleted.empty());
}

TEST_F(ComputeBufferTestFixture, TheRegistryReleasesAndRecreatesEveryBuffer)
{
    ComputeBuffer& first = MakeBuffer(4, 4);
    // Layout and type differ from the first buffer's, so the order of the recreated ones can be
    // read from their descriptions.
    ComputeBuffer& second = MakeBuffer(8, 16, 0x100);
    const ComputeBufferID firstID = first.GetBufferID();
    const ComputeBufferID secondID = second.GetBufferID();

    ReleaseAllComputeBuffers();
    EXPECT_EQ(m_Device->m_Deleted.size(), 2u);
    EXPECT_EQ(m_Device->GetLiveBufferCount(), 0);
    EXPECT_EQ(first.GetDeviceBuffer(), nullptr);
    // Registration outlives the release, and it is what lets RecreateAllComputeBuffers find the
    // buffers again.
    EXPECT_TRUE(first.IsRegistered());
    EXPECT_TRUE(second.IsRegistered());
    EXPECT_EQ(FindComputeBufferByID(firstID), nullptr);
    ReleaseAllComputeBuffers();
    EXPECT_EQ(m_Device->m_Deleted.size(), 2u) << "nothing left to release";

    RecreateAllComputeBuffers();
    EXPECT_EQ(m_Device->GetLiveBufferCount(), 2);
    EXPECT_NE(first.GetBufferID(), 0u);
    // Ids change across a release and recreate, so one noted earlier no longer names the buffer.
    EXPECT_NE(first.GetBufferID(), firstID) << "a new id each time";
    EXPECT_NE(second.GetBufferID(), secondID);
    // Four creations are recorded by now: two from MakeBuffer and two from the walk. The last but
    // one is the first the walk made, and it is the second buffer's: 8 x 16 = 128 bytes, type
    // 0x100 giving target 0x40.
    const GfxBufferDesc& remade = m_Device->m_Created[m_Device->m_Created.size() - 2];
    EXPECT_EQ(remade.m_Flags, second.GetBufferID()) << "newest first";
    EXPECT_EQ(remade.m_Size, 128u);
    EXPECT_EQ(remade.m_Target, 0x40u);
    EXPECT_EQ(FindComputeBufferByID(second.GetBufferID()), &second);

    // Called with the device buffers still alive: the old ones must go as new ones are made, or
    // the count would be 4.
    RecreateAllComputeBuffers();
    EXPECT_EQ(m_Device->GetLiveBufferCount(), 2) << "a buffer that kept its device buffer does not leak it";

    SetCompute(false);
    // With support gone the walk still removes the old device buffers and builds none in their
    // place.
    RecreateAllComputeBuffers();
    EXPECT_EQ(first.GetDeviceBuffer(), nullptr);
    EXPECT_EQ(second.GetDeviceBuffer(), nullptr);
    EXPECT_EQ(m_Device->GetLiveBufferCount(), 0);
}

/// Command buffers name compute buffers by device id; script buffers found by it go through their
/// own counter rules, other ids still reach the device.
class ComputeBufferCommandTestFixture : public CommandBufferExecutionTest
{
protected:
    void SetUp() override
    {
        CommandBufferExecutionTest::SetUp();
        // Set after the base set-up and before buffers are made; without the bit they would get id
        // 0 and no command could name them.
        GetGpuCapabilities().shaderCaps |= kComputeBufferTestComputeBit;
    }
    void TearDown() override
    {
        // Destroyed before the base tear-down, while the fixture's device can still take back
        // their device buffers.
        m_ScriptBuffers.clear();
        CommandBufferExecutionTest::TearDown();
    }
    ComputeBuffer& MakeScriptBuffer(uint32_t type)
    {
        m_ScriptBuffers.push_back(std::make_unique<ComputeBuffer>());
        EXPECT_TRUE(m_ScriptBuffers.back()->InitBuffer(4, 4, type));
        EXPECT_NE(m_ScriptBuffers.back()->GetBufferID(), 0u);
        return *m_ScriptBuffers.back();
    }
    std::vector<std::unique_ptr<ComputeBuffer>> m_ScriptBuffers;
    LogCapture m_Log;
};

TEST_F(ComputeBufferCommandTestFixture, CounterCommandsFollowTheScriptBuffersRules)
{
    ComputeBuffer& counter = MakeScriptBuffer(0x2);
    ComputeBuffer& plain = MakeScriptBuffer(0x0);
    ComputeBuffer& arguments = MakeScriptBuffer(0x100);
    // Recorded with an offset of 2, so the warning and the copy that follows it show that the
    // command goes through the same rules as ComputeBuffer::CopyCount.
    m_Buffer->CopyCounterValue(counter.GetBufferID(), arguments.GetBufferID(), 2);
    m_Buffer->CopyCounterValue(plain.GetBufferID(), arguments.GetBufferID(), 4);
    m_Buffer->CopyCounterValue(91, 92, 8);
    // With false as the last argument, binding also sets the counter to 0, for a script buffer
    // that has one and for an id of no script buffer; a plain script buffer is bound without it.
    m_Buffer->SetRandomWriteTarget_Buffer(1, counter.GetBufferID(), false);
    m_Buffer->SetRandomWriteTarget_Buffer(2, plain.GetBufferID(), false);
    m_Buffer->SetRandomWriteTarget_Buffer(3, 93, false);
    Run();

    ASSERT_EQ(m_Device->counterCopies.size(), 2u) << "a plain script buffer has no counter to copy";
    EXPECT_EQ(m_Device->counterCopies[0].source, counter.GetBufferID());
    EXPECT_EQ(m_Device->counterCopies[0].destination, arguments.GetBufferID());
    EXPECT_EQ(m_Device->counterCopies[0].offset, 2u);
    EXPECT_EQ(m_Device->counterCopies[1].source, 91u) << "an id of no script buffer goes to the device as it is";
    // One warning, from offset 2; the other copies use 4 and 8.
    EXPECT_EQ(m_Log.CountContaining("dstOffsetBytes must be a multiple of 4"), 1u);
    ASSERT_EQ(m_Device->counterValues.size(), 2u);
    EXPECT_EQ(m_Device->counterValues[0].first, counter.GetBufferID());
    EXPECT_EQ(m_Device->counterValues[0].second, 0u);
    EXPECT_EQ(m_Device->counterValues[1].first, 93u);
    EXPECT_EQ(m_Device->randomWriteBuffers.size(), 3u) << "every target is still bound";
}
} // namespace

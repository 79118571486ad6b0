// The back end's blob checks: every corruption of a baked blob is refused with the deprecated
// warning and leaves nothing allocated; what the checks accept the queries can read.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Rendering/Occlusion/OcclusionBackEnd.h"
#include "Runtime/Rendering/Culling/CullingOutput.h"
#include "Runtime/Rendering/Occlusion/OcclusionBlobView.h"
#include "Runtime/Rendering/Occlusion/OcclusionCullingModule.h"
#include "Runtime/Rendering/Occlusion/Tests/OcclusionTestRoom.h"

namespace
{
// The header is copied out with memcpy because a byte vector promises no alignment for the struct.
// The blob must hold at least a whole header; nothing here checks it.
OcclusionBlobHeader OcclusionBlobTestHeader(const std::vector<uint8_t>& blob)
{
    OcclusionBlobHeader header;
    std::memcpy(&header, blob.data(), sizeof(header));
    return header;
}

// `change` edits a copy that is then written back over the front of the blob. The bytes behind the
// header stay as baked, so a case upsets just the fields it names and the sections keep their
// contents.
void OcclusionBlobTestSetHeader(std::vector<uint8_t>& blob, const std::function<void(OcclusionBlobHeader&)>& change)
{
    OcclusionBlobHeader header = OcclusionBlobTestHeader(blob);
    change(header);
    std::memcpy(blob.data(), &header, sizeof(header));
}

// `offset` counts bytes from the start of the blob and is not checked, so callers take it from the
// header of a blob that passed validation, plus the position of the word inside its record.
void OcclusionBlobTestPutWord(std::vector<uint8_t>& blob, uint32_t offset, uint32_t word)
{
    std::memcpy(blob.data() + offset, &word, 4);
}
} // namespace

TEST(OcclusionBlob, EveryCorruptionIsRefusedWithTheWarningAndKeepsNothing)
{
    const std::vector<uint8_t> baked = BakeOcclusionData(OcclusionTestRoomInput());
    // The unchanged bake has to pass first. Otherwise each case below could be refused for a
    // reason that has nothing to do with its own corruption.
    ASSERT_EQ(ValidateOcclusionBlob(baked.data(), int64_t(baked.size())), kOcclusionBlobValid);
    // Lambdas capture this header by value, so their offsets come from the intact bake and not
    // from the copy they are damaging.
    const OcclusionBlobHeader h = OcclusionBlobTestHeader(baked);
    using Header = OcclusionBlobHeader;
    struct Case
    {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> corrupt;
    };
    // Bad values sit close to the limits where they can. The room has two cells and one portal, so
    // cell 2 and portal 1 are the first indices out of range, and three clusters is one more than
    // its cells allow. The adjacency holds one word per cell and a closing one: +8 is the closing
    // word, which has to equal the edge count, and +4 is where the first cell's edges end and the
    // second's begin.
    const Case cases[] = {
        {"truncated to its header", [](std::vector<uint8_t>& b) { b.resize(sizeof(Header)); }},
        {"shorter than a header", [](std::vector<uint8_t>& b) { b.resize(40); }},
        {"one word short", [](std::vector<uint8_t>& b) { b.resize(b.size() - 4); }},
        {"a stray byte more", [](std::vector<uint8_t>& b) { b.push_back(0); }},
        {"another format", [](std::vector<uint8_t>& b) { OcclusionBlobTestSetHeader(b, [](Header& x) { x.magic = 0x12345678; }); }},
        {"no byte-order mark", [](std::vector<uint8_t>& b) { OcclusionBlobTestSetHeader(b, [](Header& x) { x.byteOrderMark = 0x01010101; }); }},
        {"older version", [](std::vector<uint8_t>& b) { OcclusionBlobTestSetHeader(b, [](Header& x) { x.version = 0; }); }},
        {"recorded size differs", [](std::vector<uint8_t>& b) { OcclusionBlobTestSetHeader(b, [](Header& x) { x.size += 4; }); }},
        {"unknown flag", [](std::vector<uint8_t>& b) { OcclusionBlobTestSetHeader(b, [](Header& x) { x.flags |= 2; }); }},
        {"no cells", [](std::vector<uint8_t>& b) { OcclusionBlobTestSetHeader(b, [](Header& x) { x.cellCount = 0; }); }},
        {"negative objects", [](std::vector<uint8_t>& b) { OcclusionBlobTestSetHeader(b, [](Header& x) { x.objectCount = -1; }); }},
        {"object count that wraps", [](std::vector<uint8_t>& b) { OcclusionBlobTestSetHeader(b, [](Header& x) { x.objectCount = INT32_MAX; }); }},
        {"portal count past the end", [](std::vector<uint8_t>& b) { OcclusionBlobTestSetHeader(b, [](Header& x) { x.portalCount = 0x40000000; }); }},
        {"more cells than the buffer holds", [](std::vector<uint8_t>& b) { OcclusionBlobTestSetHeader(b, [](Header& x) { x.cellCount = kOcclusionBlobMaxCells + 1; }); }},
        {"more clusters than cells", [](std::vector<uint8_t>& b) { OcclusionBlobTestSetHeader(b, [](Header& x) { x.clusterCount = 3; }); }},
        {"offset past the end", [](std::vector<uint8_t>& b) { OcclusionBlobTestSetHeader(b, [](Header& x) { x.edgeOffset = 0xFFFFFFF0u; }); }},
        {"offset inside the header", [](std::vector<uint8_t>& b) { OcclusionBlobTestSetHeader(b, [](Header& x) { x.cellOffset = 8; }); }},
        {"unaligned offset", [](std::vector<uint8_t>& b) { OcclusionBlobTestSetHeader(b, [](Header& x) { x.objectOffset += 2; }); }},
        {"overlapping sections", [h](std::vector<uint8_t>& b) { OcclusionBlobTestSetHeader(b, [h](Header& x) { x.objectOffset = h.cellOffset + 4; }); }},
        {"edge to no cell", [h](std::vector<uint8_t>& b) { OcclusionBlobTestPutWord(b, h.edgeOffset, 2); }},
        {"edge through no portal", [h](std::vector<uint8_t>& b) { OcclusionBlobTestPutWord(b, h.edgeOffset + 4, 1); }},
        {"adjacency not ending at the edge count", [h](std::vector<uint8_t>& b) { OcclusionBlobTestPutWord(b, h.adjacencyOffset + 8, 3); }},
        {"adjacency running backwards", [h](std::vector<uint8_t>& b) { OcclusionBlobTestPutWord(b, h.adjacencyOffset + 4, 5); }},
        {"portal to no cell", [h](std::vector<uint8_t>& b) { OcclusionBlobTestPutWord(b, h.portalOffset + 24, 0xFFFFFFFFu); }},
        {"cell in no cluster", [h](std::vector<uint8_t>& b) { OcclusionBlobTestPutWord(b, h.cellOffset + 24, 9); }},
        {"inverted cell box", [h](std::vector<uint8_t>& b) {
             // The first float of a cell is the low x of its box; 100 puts it above the high x,
             // while the size, the offsets and the counts all stay right.
             const float big = 100.0f;
             std::memcpy(b.data() + h.cellOffset, &big, 4);
         }},
        {"object box with NaN", [h](std::vector<uint8_t>& b) {
             // Ordered comparisons with NaN are false, so a test of the form low > high would let
             // this box through. The value goes into the fourth float of the first object's box.
             const float nan = std::nanf("");
             std::memcpy(b.data() + h.objectOffset + 12, &nan, 4);
         }},
    };

    // Before initialisation the interface also returns null from a load, so without this call the
    // null checks below would prove nothing about the blob checks.
    InitializeOcclusionCullingModule();
    OcclusionCullingInterface& occlusion = GetOcclusionCullingInterface();
    for (const Case& c : cases)
    {
        // A fresh copy per case keeps corruptions from piling up.
        std::vector<uint8_t> blob = baked;
        c.corrupt(blob);
        // Live bytes are read just before the load, so a buffer that a refused load left behind
        // under this label shows up as a difference.
        const int64_t before = GetMemoryLabelLiveBytes(kMemCulling);
        // The capture lives for one pass of the loop, which makes the expected count of 1 apply to
        // each case: both a silent refusal and a doubled warning fail.
        LogCapture capture;
        EXPECT_EQ(occlusion.LoadOcclusionData(blob.data(), int32_t(blob.size())), nullptr) << c.name;
        EXPECT_EQ(capture.CountContaining(kOcclusionDeprecatedWarning), 1u) << c.name;
        EXPECT_EQ(GetMemoryLabelLiveBytes(kMemCulling), before) << c.name;
    }
    CleanupOcclusionCullingModule();
}

TEST(OcclusionBlob, EmptySectionsAndEdgesWithoutPortalsAreAccepted)
{
    // One cell, no objects, no portals: every section but the cells and the adjacency is empty.
    OcclusionBakeInput input;
    input.cells = {{Vector3f(-1, -1, -1), Vector3f(1, 1, 1)}};
    std::vector<uint8_t> blob = BakeOcclusionData(input);
    EXPECT_EQ(ValidateOcclusionBlob(blob.data(), int64_t(blob.size())), kOcclusionBlobValid);
    // An empty section's offset is never read.
    OcclusionBlobTestSetHeader(blob, [](OcclusionBlobHeader& x) { x.portalOffset = 0xFFFFFFFCu; });
    // The new offset is a multiple of four but lies far past the end of the blob. It passes
    // because portalCount is 0; a similar edgeOffset is refused in the corruption cases, where the
    // room does have edges.
    EXPECT_EQ(ValidateOcclusionBlob(blob.data(), int64_t(blob.size())), kOcclusionBlobValid);

    // Two cells joined by an always-open edge: the query walks it without a portal bit.
    OcclusionBakeInput two = OcclusionTestRoomInput();
    std::vector<uint8_t> room = BakeOcclusionData(two);
    const OcclusionBlobHeader h = OcclusionBlobTestHeader(room);
    // The second word of an edge is its portal index. This value marks an edge without a portal,
    // where an ordinary index of 1 would be refused for a room with one portal.
    OcclusionBlobTestPutWord(room, h.edgeOffset + 4, uint32_t(kOcclusionBlobNoPortal));
    EXPECT_EQ(ValidateOcclusionBlob(room.data(), int64_t(room.size())), kOcclusionBlobValid);
    InitializeOcclusionCullingModule();
    OcclusionCullingInterface& occlusion = GetOcclusionCullingInterface();
    const void* data = occlusion.LoadOcclusionData(room.data(), int32_t(room.size()));
    ASSERT_NE(data, nullptr);
    // A clear bit means a closed portal, so zero closes the room's door. If the changed edge still
    // looked at its portal, the walk would stop in the camera's cell.
    uint32_t closed = 0;
    // With a null index buffer the visibility object brings its own object list, which is why it
    // is destroyed with `true` below.
    void* visibility = occlusion.CreateVisibility(data, nullptr, kMemTempJobAlloc);
    // The query returns true when it could not complete, so false is the good result. The last two
    // arguments make it part 0 of 1.
    EXPECT_FALSE(occlusion.QueryCameraVisibility(visibility, OcclusionTestCamera(Vector3f(0, 0, -5), data, &closed), 0, 0, 1));
    void* const parts[] = {visibility};
    CullingOutput output;
    // The capacity matches the room's three objects. No index buffer is attached, and the test
    // reads back just the merged size.
    output.m_Visible[0].m_Capacity = 3;
    occlusion.MergeVisibility(output, data, parts, 1);
    // The edge out of the camera's cell needs no bit and narrows nothing: the whole room shows,
    // object 1 beside the door included, though every portal bit is clear.
    EXPECT_EQ(output.m_Visible[0].m_Size, 3);
    occlusion.DestroyVisibility(visibility, true, kMemTempJobAlloc);
    occlusion.UnloadOcclusionData(data);
    CleanupOcclusionCullingModule();
}

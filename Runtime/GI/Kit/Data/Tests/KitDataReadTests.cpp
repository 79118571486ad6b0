/*
 * Feeds the fixtures' bytes to the kit's readers and checks what they accept, refuse, log and
 * leave allocated. EveryKind supplies one row per stored kind, and the first two tests run
 * truncated and altered copies through each row. The third test overwrites single words at offsets
 * worked out from the file layouts, and the last one checks the values a good read returns. Each
 * test declares its counting allocator before it builds a fixture and asks it for live blocks once
 * the reads are done.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/GI/Kit/Data/Tests/KitDataFixtures.h"
#include "Runtime/GI/Kit/Tests/CountingGeoAllocator.h"

namespace
{
// Reads one kind from the bytes and releases what came back: whether it was accepted.
using KindReader = std::function<bool(std::vector<uint8_t>)>;

// `bytes` is a complete valid file. `read` takes its argument by value, so a test can pass the
// same row again and again without changing it.
struct KindRow
{
    const char* name;
    std::vector<uint8_t> bytes;
    KindReader read;
};

// The fixtures end with this call. That is fine because the rows hold their own bytes and the
// lambdas capture nothing.
std::vector<KindRow> EveryKind()
{
    const KitSystemFixture system;
    const KitProbeSetFixture probes;
    return {
        {"input workspace", system.InputWorkspaceBytes(), [](std::vector<uint8_t> bytes) {
             MemoryGeoStream stream(std::move(bytes));
             Enlighten::InputWorkspace* read = Enlighten::ReadInputWorkspace(&stream);
             // The release also runs after a refused read, so it is called with null then.
             // Afterwards the pointer is only compared with null, never followed.
             Enlighten::ReleaseInputWorkspace(read);
             return read != nullptr;
         }},
        {"visibility", system.VisibilityBytes(), [](std::vector<uint8_t> bytes) {
             MemoryGeoStream stream(std::move(bytes));
             Enlighten::PrecomputedVisibility* read = Enlighten::ReadPrecomputedVisibility(&stream);
             Enlighten::ReleasePrecomputedVisibility(read);
             return read != nullptr;
         }},
        {"system core", system.CoreBytes(), [](std::vector<uint8_t> bytes) {
             MemoryGeoStream stream(std::move(bytes));
             Enlighten::RadSystemCore* read = Enlighten::ReadRadSystemCore(&stream);
             Enlighten::ReleaseRadSystemCore(read);
             return read != nullptr;
         }},
        {"albedo workspace", system.AlbedoWorkspaceBytes(), [](std::vector<uint8_t> bytes) {
             MemoryGeoStream stream(std::move(bytes));
             auto* read = Enlighten::ReadClusterAlbedoWorkspaceMaterialData(&stream);
             Enlighten::ReleaseClusterAlbedoWorkspaceMaterialData(read);
             return read != nullptr;
         }},
        {"RGBX texture", system.RGBXTextureBytes(), [](std::vector<uint8_t> bytes) {
             MemoryGeoStream stream(std::move(bytes));
             Geo::GeoRGBXTexture* texture = Geo::GeoRGBXTexture::Create();
             // Unlike the other kinds, the texture object exists before the load, so acceptance is
             // the returned flag and the release is due in both cases.
             const bool loaded = texture->Load(&stream, -1);
             texture->Release();
             return loaded;
         }},
        {"probe-set core", probes.CoreBytes(), [](std::vector<uint8_t> bytes) {
             MemoryGeoStream stream(std::move(bytes));
             Enlighten::RadProbeSetCore* read = Enlighten::ReadRadProbeSetCore(&stream);
             Enlighten::ReleaseRadProbeSetCore(read);
             return read != nullptr;
         }},
    };
}

// Overwrites four bytes in the machine's own byte order. memcpy allows any alignment; the caller
// must keep offset + 4 within the vector.
void PutU32(std::vector<uint8_t>& bytes, size_t offset, uint32_t value)
{
    std::memcpy(bytes.data() + offset, &value, 4);
}
} // namespace

TEST(KitDataRead, EveryKindReadsBackWhatItsWriterWroteAndRefusesEveryShorterFile)
{
    CountingGeoAllocator allocator;
    for (const KindRow& row : EveryKind())
    {
        SCOPED_TRACE(row.name);
        ASSERT_FALSE(row.bytes.empty());
        // The whole file must pass first; otherwise a reader that refuses everything would also
        // pass the loop below.
        EXPECT_TRUE(row.read(row.bytes));
        LogCapture log;
        // Cuts the file at every length from 0, the empty file, to one byte short, so each place
        // where a read can fail is reached.
        for (size_t length = 0; length < row.bytes.size(); ++length)
        {
            const std::vector<uint8_t> prefix(row.bytes.begin(), row.bytes.begin() + long(length));
            EXPECT_FALSE(row.read(prefix)) << "a file of " << length << " of " << row.bytes.size() << " bytes";
        }
        // Checked inside the loop so that a leak is reported under the row that caused it. A
        // reader that stops halfway must have freed what it had already allocated, and through the
        // same allocator.
        EXPECT_EQ(allocator.GetLiveBlockCount(), 0u);
        EXPECT_EQ(allocator.GetForeignFreeCount(), 0u);
    }
}

TEST(KitDataRead, AWrongMagicOrVersionIsAnInvalidFormat)
{
    CountingGeoAllocator allocator;
    for (const KindRow& row : EveryKind())
    {
        SCOPED_TRACE(row.name);
        // The 8-byte header has the magic at 0 and the version at 4. Flipping one bit always
        // changes the byte, whatever its value was, and the rest of the file stays valid.
        for (size_t offset : {size_t(0), size_t(4)})
        {
            std::vector<uint8_t> bytes = row.bytes;
            bytes[offset] ^= 0x40;
            LogCapture log;
            EXPECT_FALSE(row.read(bytes));
            EXPECT_TRUE(log.Contains("failed : invalid data format"));
        }
    }
    EXPECT_EQ(allocator.GetLiveBlockCount(), 0u);
}

TEST(KitDataRead, IndicesAndCountsBeyondTheirBoundsAreCorruptData)
{
    CountingGeoAllocator allocator;
    const KitSystemFixture system(3, 4, 2);
    // Core layout: header 8, GUID 16, six counts at 24..47, ranges at 48, form factors at 72.
    struct Row
    {
        const char* name;
        size_t offset;
        uint32_t value;
    };
    // The second row hits the count of range 2, at 48 + 16 + 4 = 68, and turns {2, 1} into {2, 2},
    // which ends at 4 of 3 form factors. The cluster count 0x40000000 times the 8 bytes of a range
    // is 2^33, which would wrap to 0 in 32-bit arithmetic.
    const Row coreRows[] = {
        {"a form factor naming cluster 3 of 3", 72, 3},
        {"a range running past the form factors", 48 + 8 * 2 + 4, 2},
        {"an output width of 0", 24, 0},
        {"an output width above 16384", 24, 16385},
        {"a cluster count far beyond the file", 40, 0x40000000},
        {"a form-factor count far beyond the file", 44, 0xFFFFFFFF},
    };
    for (const Row& row : coreRows)
    {
        SCOPED_TRACE(row.name);
        // Fresh bytes for each row, so exactly one word is wrong at a time.
        std::vector<uint8_t> bytes = system.CoreBytes();
        PutU32(bytes, row.offset, row.value);
        MemoryGeoStream stream(bytes);
        LogCapture log;
        EXPECT_EQ(Enlighten::ReadRadSystemCore(&stream), nullptr);
        EXPECT_TRUE(log.Contains("ReadRadSystemCore failed : corrupt data"));
    }
    // Input workspace: header 8, counts at 8..19, clusters at 20 (52 bytes each), then texels.
    {
        std::vector<uint8_t> bytes = system.InputWorkspaceBytes();
        // Offset 176 is the first word after the 3 clusters: the cluster index in the first pair
        // of texel 0.
        PutU32(bytes, 20 + 3 * 52, 7);
        MemoryGeoStream stream(bytes);
        LogCapture log;
        EXPECT_EQ(Enlighten::ReadInputWorkspace(&stream), nullptr) << "a texel naming cluster 7 of 3";
    }
    // Albedo workspace: header 8, counts at 8..23, ranges at 24, references after them.
    {
        std::vector<uint8_t> bytes = system.AlbedoWorkspaceBytes();
        // Offset 48 is the first reference after the 3 ranges. The 4 x 2 texels are numbered 0 to
        // 7, so 8 is the first value out of bounds.
        PutU32(bytes, 24 + 3 * 8, 8);
        MemoryGeoStream stream(bytes);
        LogCapture log;
        EXPECT_EQ(Enlighten::ReadClusterAlbedoWorkspaceMaterialData(&stream), nullptr) << "texel 8 of 8";
    }
    // Probe-set core: header 8, GUID 16, counts at 24..35, systems at 36, ranges at 52, entries at 68.
    {
        const KitProbeSetFixture probes;
        std::vector<uint8_t> bytes = probes.CoreBytes();
        // One 16-byte system GUID takes 36 to 51 and two 8-byte ranges take 52 to 67, so 68 is the
        // system index of entry 0.
        PutU32(bytes, 68, 1);
        MemoryGeoStream stream(bytes);
        LogCapture log;
        EXPECT_EQ(Enlighten::ReadRadProbeSetCore(&stream), nullptr) << "an entry naming system 1 of 1";
    }
    EXPECT_EQ(allocator.GetLiveBlockCount(), 0u);
    // Nothing was allocated for the counts that the file could not hold.
    EXPECT_LT(allocator.GetPeakAllocatedBytes(), 4096u);
}

TEST(KitDataRead, TheReadSystemKeepsItsSizesAndFormFactors)
{
    CountingGeoAllocator allocator;
    // The GUID differs from the fixture's default, so a match shows that it came from these bytes.
    const KitSystemFixture system(3, 4, 2, {7, 9});
    MemoryGeoStream stream(system.CoreBytes());
    Enlighten::RadSystemCore* core = Enlighten::ReadRadSystemCore(&stream);
    // Stops the test here, since the lines below follow the pointer.
    ASSERT_NE(core, nullptr);
    // The extra parentheses keep the macro from splitting its argument at the comma inside the
    // braces.
    EXPECT_EQ(core->m_SystemId, (Geo::GeoGuid{7, 9}));
    int32_t width = 0;
    int32_t height = 0;
    EXPECT_TRUE(Enlighten::GetTextureSize(core, Enlighten::kRadTextureOutput, width, height));
    EXPECT_EQ(width, 4);
    EXPECT_EQ(height, 2);
    // An unknown texture kind and a null core are both refused. These calls come after the size
    // checks, so whatever they do to width and height does not matter.
    EXPECT_FALSE(Enlighten::GetTextureSize(core, 5, width, height));
    EXPECT_FALSE(Enlighten::GetTextureSize(nullptr, 0, width, height));
    // The last cluster's form factor wraps round to cluster 0: (2 + 1) % 3 = 0.
    EXPECT_EQ(core->m_FormFactors[2].m_Cluster, 0u);
    EXPECT_FLOAT_EQ(core->m_FormFactors[2].m_Value, 0.1f);
    Enlighten::ReleaseRadSystemCore(core);
    EXPECT_EQ(allocator.GetLiveBlockCount(), 0u);
}

/*
 * Checks the byte layout of a tile blob through its two byte-order swaps and its validation. A
 * blob is a header of counts followed by arrays whose places and total size come from those
 * counts, so each test starts from a valid grid tile or a bare header, changes bytes and looks at
 * the resulting status. The data swap reads the counts and therefore needs a native header: it
 * runs before the header swap on the way out and after it on the way back. Refused input must come
 * out of a swap unchanged.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Navigation/Tiles/NavMeshTileFormat.h"
#include "Runtime/Navigation/Tiles/Tests/NavTestTiles.h"

namespace
{
// Copies into a std::vector so that tests can edit, resize and compare the bytes with ==.
std::vector<uint8_t> BytesOf(const dynamic_array<uint8_t>& blob)
{
    return std::vector<uint8_t>(blob.begin(), blob.end());
}

// Copied with memcpy since a byte buffer promises no alignment for the header's fields.
TileHeader HeaderOf(const uint8_t* bytes)
{
    TileHeader header;
    std::memcpy(&header, bytes, sizeof(header));
    return header;
}

// The empty tile of a build that produced no polygons: only magic, version and identity set.
std::vector<uint8_t> EmptyTile()
{
    // The header is the whole blob: with every count at zero the arrays take no bytes, so the size
    // rule asks for exactly sizeof(TileHeader).
    std::vector<uint8_t> bytes(sizeof(TileHeader), 0);
    TileHeader header = {};
    header.magic = kNavTileMagic;
    header.version = kNavTileVersion;
    header.tileX = 3;
    header.tileY = -2;
    header.agentTypeID = 7;
    std::memcpy(bytes.data(), &header, sizeof(header));
    return bytes;
}

void WriteHeader(std::vector<uint8_t>& bytes, const TileHeader& header)
{
    std::memcpy(bytes.data(), &header, sizeof(header));
}
} // namespace

// The header swap works in both directions. It recognises either byte order by magic and version,
// so running it twice restores the original, while the data behind the header is left alone.
TEST(NavMeshTileFormat, HeaderSwapAcceptsNativeAndReversedHeadersAndReversesAllEighteenFields)
{
    std::vector<uint8_t> bytes = BytesOf(MakeGridTile(NavTestGrid{}));
    const std::vector<uint8_t> original = bytes;
    ASSERT_TRUE(NavMeshHeaderSwapEndian(bytes.data()));
    // All 18 fields are 4 bytes wide, so byte b of a field must now hold what was byte 3 - b.
    for (int field = 0; field < 18; ++field)
    {
        SCOPED_TRACE(field);
        for (int b = 0; b < 4; ++b)
            EXPECT_EQ(bytes[field * 4 + b], original[field * 4 + 3 - b]);
    }
    EXPECT_EQ(0, std::memcmp(bytes.data(), "DNAV", 4)) << "the other byte order begins with \"DNAV\"";
    ASSERT_TRUE(NavMeshHeaderSwapEndian(bytes.data()));
    EXPECT_EQ(bytes, original);
}

// Magic and version must both match in the same byte order. The last row has a native magic with a
// byte-swapped version, which fits neither order.
TEST(NavMeshTileFormat, HeaderSwapRefusesAnyOtherHeaderUntouched)
{
    struct Case
    {
        const char* name;
        int32_t magic;
        int32_t version;
    };
    const Case cases[] = {
        {"wrong magic", 0x444E4157, kNavTileVersion},
        {"wrong version", kNavTileMagic, 15},
        {"native magic, reversed version", kNavTileMagic, int32_t(__builtin_bswap32(16))},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = EmptyTile();
        TileHeader header = HeaderOf(bytes.data());
        header.magic = c.magic;
        header.version = c.version;
        WriteHeader(bytes, header);
        // Taken after the edit, so the comparison shows that a refused swap wrote nothing at all.
        const std::vector<uint8_t> before = bytes;
        EXPECT_FALSE(NavMeshHeaderSwapEndian(bytes.data()));
        EXPECT_EQ(bytes, before);
    }
}

// Follows a tile to the other byte order and back, with a data swap in the wrong state in between.
TEST(NavMeshTileFormat, DataSwapNeedsANativeHeaderAndSucceedsAfterTheHeaderSwap)
{
    std::vector<uint8_t> native = BytesOf(MakeGridTile(NavTestGrid{}));
    std::vector<uint8_t> other = native;
    // Data first: the swap finds the arrays through the header's counts, which are unreadable to
    // it once the header is reversed.
    ASSERT_TRUE(NavMeshDataSwapEndian(other.data(), other.size()));
    ASSERT_TRUE(NavMeshHeaderSwapEndian(other.data()));
    EXPECT_NE(other, native);

    const std::vector<uint8_t> reversed = other;
    EXPECT_FALSE(NavMeshDataSwapEndian(other.data(), other.size())) << "the header is still reversed";
    EXPECT_EQ(other, reversed);
    // The order is turned round on the way back, header first, so that the counts are native again
    // when the data swap needs them.
    ASSERT_TRUE(NavMeshHeaderSwapEndian(other.data()));
    ASSERT_TRUE(NavMeshDataSwapEndian(other.data(), other.size()));
    EXPECT_EQ(other, native) << "the round trip through the other byte order restores the bytes";
    EXPECT_EQ(ValidateTileBlob(other.data(), other.size(), nullptr), kNavSucceeded);
}

TEST(NavMeshTileFormat, ASizeOneByteOffTheRuleIsRefusedByTheSwapAndTheCheck)
{
    std::vector<uint8_t> bytes = BytesOf(MakeGridTile(NavTestGrid{}));
    bytes.push_back(0);
    // One byte was appended above, so size() - 2 is one short of the valid size and size() is one
    // over it. The buffer is long enough for both.
    for (const size_t size : {bytes.size() - 2, bytes.size()})
    {
        SCOPED_TRACE(size);
        const std::vector<uint8_t> before = bytes;
        EXPECT_FALSE(NavMeshDataSwapEndian(bytes.data(), size));
        EXPECT_EQ(bytes, before);
        EXPECT_EQ(ValidateTileBlob(bytes.data(), size, nullptr), kNavFailed) << "a size off the rule has no detail bit";
    }
}

TEST(NavMeshTileFormat, TheEmptyTilePassesBothSwapsAndTheSizeRule)
{
    std::vector<uint8_t> bytes = EmptyTile();
    const std::vector<uint8_t> native = bytes;
    EXPECT_EQ(ValidateTileBlob(bytes.data(), bytes.size(), nullptr), kNavSucceeded);
    ASSERT_TRUE(NavMeshDataSwapEndian(bytes.data(), bytes.size()));
    ASSERT_TRUE(NavMeshHeaderSwapEndian(bytes.data()));
    ASSERT_TRUE(NavMeshHeaderSwapEndian(bytes.data()));
    ASSERT_TRUE(NavMeshDataSwapEndian(bytes.data(), bytes.size()));
    EXPECT_EQ(bytes, native);
}

// The three results also show which complaint wins when several apply: size before magic, and
// magic before version.
TEST(NavMeshTileFormat, ACheckRefusesWrongMagicAndVersionWithTheirDetailBits)
{
    std::vector<uint8_t> bytes = EmptyTile();
    TileHeader header = HeaderOf(bytes.data());
    header.version = 15;
    WriteHeader(bytes, header);
    EXPECT_EQ(ValidateTileBlob(bytes.data(), bytes.size(), nullptr), kNavFailed | kNavBadVersion);
    // The version is still 15 here, so the blob is wrong in both fields and the magic is the one
    // reported.
    header.magic = 0;
    WriteHeader(bytes, header);
    EXPECT_EQ(ValidateTileBlob(bytes.data(), bytes.size(), nullptr), kNavFailed | kNavBadMagic);
    EXPECT_EQ(ValidateTileBlob(bytes.data(), 40, nullptr), kNavFailed | kNavBadArgument) << "shorter than a header";
}

// Each row breaks one index of a valid grid tile; the check refuses every one.
TEST(NavMeshTileFormat, ACheckRefusesEveryIndexOutsideItsArray)
{
    const std::vector<uint8_t> valid = BytesOf(MakeGridTile(NavTestGrid{}));
    const TileHeader header = HeaderOf(valid.data());
    // Offsets follow the order of the arrays: header, vertices of 12 bytes, polygons, detail
    // records, detail vertices, detail triangles, tree nodes. The edits below write at fixed
    // places from these starts.
    const size_t polygons = sizeof(TileHeader) + 12u * size_t(header.vertexCount);
    const size_t records = polygons + sizeof(TilePolygon) * size_t(header.polygonCount);
    const size_t triangles = records + sizeof(TileDetailRecord) * size_t(header.detailRecordCount) +
                             12u * size_t(header.detailVertexCount);
    const size_t nodes = triangles + sizeof(TileDetailTriangle) * size_t(header.detailTriangleCount);
    struct Case
    {
        const char* name;
        // Gets the start of each array; an edit changes one value, by default in the first
        // element, and leaves the blob's size as it was.
        void (*edit)(uint8_t* blob, size_t polygons, size_t records, size_t triangles, size_t nodes);
    };
    const Case cases[] = {
        {"a vertex index at the vertex count",
            [](uint8_t* b, size_t p, size_t, size_t, size_t) {
                const auto h = HeaderOf(b);
                // Indices run from 0 to vertexCount - 1, so the count itself is the smallest value
                // out of range.
                uint16_t index = uint16_t(h.vertexCount);
                std::memcpy(b + p + 2, &index, 2);
            }},
        {"a polygon of 7 vertices", [](uint8_t* b, size_t p, size_t, size_t, size_t) { b[p + 28] = 7; }},
        {"a polygon of 2 vertices", [](uint8_t* b, size_t p, size_t, size_t, size_t) { b[p + 28] = 2; }},
        {"an internal link past the polygon count",
            [](uint8_t* b, size_t p, size_t, size_t, size_t) {
                const uint16_t link = uint16_t(HeaderOf(b).polygonCount + 1);
                std::memcpy(b + p + 12, &link, 2);
            }},
        {"a border side 1",
            [](uint8_t* b, size_t p, size_t, size_t, size_t) {
                const uint16_t link = 0x8001;
                std::memcpy(b + p + 12, &link, 2);
            }},
        {"a detail triangle range past the end",
            [](uint8_t* b, size_t, size_t r, size_t, size_t) {
                // The first triangle of the range is set to the triangle count, so even a range of
                // one triangle ends outside the array.
                const uint32_t first = uint32_t(HeaderOf(b).detailTriangleCount);
                std::memcpy(b + r + 4, &first, 4);
            }},
        {"extra detail vertices the tile lacks",
            [](uint8_t* b, size_t, size_t r, size_t, size_t) {
                const uint16_t extra = 1;
                std::memcpy(b + r + 8, &extra, 2);
            }},
        {"a detail triangle index past the polygon's vertices",
            [](uint8_t* b, size_t, size_t, size_t t, size_t) {
                // The quad has vertices 0 to 3, which makes 4 the first index that would need an
                // extra detail vertex.
                const uint16_t index = 4;
                std::memcpy(b + t + 2, &index, 2);
            }},
        {"a tree escape past the end",
            [](uint8_t* b, size_t, size_t, size_t, size_t n) {
                // A negative entry is an escape and a non-negative one a leaf's polygon. With 16
                // polygons the first node gets -32.
                const int32_t escape = -2 * HeaderOf(b).polygonCount;
                std::memcpy(b + n + 12, &escape, 4);
            }},
        {"a tree leaf past the polygon count",
            [](uint8_t* b, size_t, size_t, size_t, size_t n) {
                // Written into the second node, 16 bytes further on. Leaves name polygons 0 to 15,
                // so 16 is refused.
                const int32_t leaf = HeaderOf(b).polygonCount;
                std::memcpy(b + n + 16 + 12, &leaf, 4);
            }},
        {"detail records fewer than polygons",
            [](uint8_t* b, size_t, size_t, size_t, size_t) {
                // One record less and one vertex more keep the size rule: 12 bytes each.
                TileHeader h = HeaderOf(b);
                h.detailRecordCount -= 1;
                h.detailVertexCount += 1;
                std::memcpy(b, &h, sizeof(h));
            }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = valid;
        c.edit(bytes.data(), polygons, records, triangles, nodes);
        // The size rule still holds in each row, so the bad-argument bit shows that the content
        // was refused; a size mismatch would give kNavFailed alone.
        EXPECT_EQ(ValidateTileBlob(bytes.data(), bytes.size(), nullptr), kNavFailed | kNavBadArgument);
    }
}

// The size has to be summed in a type wider than 32 bits and negative counts have to be refused.
// Otherwise both headers here would match a blob that holds nothing but a header.
TEST(NavMeshTileFormat, CountsWhoseInt32SumWrapsDoNotSatisfyTheSizeRule)
{
    std::vector<uint8_t> bytes = EmptyTile();
    TileHeader header = HeaderOf(bytes.data());
    // 32 * 0x08000000 wraps to 0 in 32 bits; a negative count could cancel a positive one.
    header.polygonCount = 0x08000000;
    WriteHeader(bytes, header);
    EXPECT_EQ(ValidateTileBlob(bytes.data(), bytes.size(), nullptr), kNavFailed);
    EXPECT_FALSE(NavMeshDataSwapEndian(bytes.data(), bytes.size()));
    // Reset so that the second half tests the negative counts alone. Two vertices add 24 bytes,
    // and one tree node and one detail triangle less would take the same 24 away.
    header.polygonCount = 0;
    header.vertexCount = 2;
    header.treeNodeCount = -1;
    header.detailTriangleCount = -1;
    WriteHeader(bytes, header);
    EXPECT_EQ(ValidateTileBlob(bytes.data(), bytes.size(), nullptr), kNavFailed);
    EXPECT_FALSE(NavMeshDataSwapEndian(bytes.data(), bytes.size()));
}

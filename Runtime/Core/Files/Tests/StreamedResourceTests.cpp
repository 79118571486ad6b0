/*
 * Checks that two streamed resources are equal only when offset, size and every source byte match,
 * including bytes after an embedded NUL.
 */
#include <gtest/gtest.h>

#include "Runtime/Core/Files/StreamedResource.h"

namespace
{
StreamedResource MakeStreamedResource(const char* source, size_t length, uint64_t offset, uint64_t size)
{
    StreamedResource resource;
    // The explicit length keeps bytes after a NUL, where assigning from the pointer alone would
    // stop.
    resource.m_Source.assign(source, length);
    resource.m_Offset = offset;
    resource.m_Size = size;
    return resource;
}
} // namespace

TEST(StreamedResource, EqualityNeedsTheSameSourceBytesOffsetAndSize)
{
    struct Row
    {
        const char* source;
        size_t length;
        uint64_t offset;
        uint64_t size;
        bool equal;
    };
    // Each row is compared with {"clip.resource", offset 64, size 4096}.
    const Row rows[] = {
        {"clip.resource", 13, 64, 4096, true},
        {"clip.resource", 13, 64, 4097, false},  // same source and offset, other size
        {"clip.resource", 13, 65, 4096, false},
        {"clip.resourc", 12, 64, 4096, false},   // a prefix of the source
        {"clip.resource\0x", 15, 64, 4096, false}, // longer by bytes after a NUL
        {"Clip.resource", 13, 64, 4096, false},  // case matters
        {"", 0, 64, 4096, false},
    };
    const StreamedResource reference = MakeStreamedResource("clip.resource", 13, 64, 4096);
    for (const Row& row : rows)
    {
        // Streaming the source stops at a NUL, so the 15-byte row is traced with the same text as
        // the matching first row.
        SCOPED_TRACE(testing::Message() << row.source << " " << row.offset << " " << row.size);
        const StreamedResource other = MakeStreamedResource(row.source, row.length, row.offset, row.size);
        // Both operand orders are compared, so a prefix check that works from one side only would
        // be caught.
        EXPECT_EQ(reference == other, row.equal);
        EXPECT_EQ(other == reference, row.equal);
        EXPECT_EQ(reference != other, !row.equal);
    }
}

TEST(StreamedResource, SourcesDifferingOnlyAfterAnEmbeddedNulAreNotEqual)
{
    // Both sources are 3 bytes long and differ only in the last, so neither a length check nor a C
    // string comparison, which sees "a" twice, can tell them apart.
    const StreamedResource first = MakeStreamedResource("a\0b", 3, 0, 1);
    const StreamedResource second = MakeStreamedResource("a\0c", 3, 0, 1);
    EXPECT_FALSE(first == second);
}


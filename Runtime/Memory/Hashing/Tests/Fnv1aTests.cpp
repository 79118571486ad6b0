#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/Memory/Hashing/Fnv1a.h"

namespace
{
TEST(Fnv1a, HashesMatchThePublishedThirtyTwoBitValues)
{
    const struct
    {
        const char* text;
        uint32_t expected;
    } cases[] = {
        {"", 0x811C9DC5u},
        {"a", 0xE40C292Cu},
        {"foobar", 0xBF9CF968u},
        {"\xFF", 0x7A0B824Eu},  // a byte above 0x7F is XORed in unsigned
    };
    for (const auto& row : cases)
    {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(Fnv1a32(row.text, std::strlen(row.text)), row.expected);
        EXPECT_EQ(Fnv1a32OfText(row.text), row.expected);
    }
    EXPECT_EQ(Fnv1a32(nullptr, 0), 0x811C9DC5u);
    EXPECT_EQ(Fnv1a32OfText(nullptr), 0x811C9DC5u);
    // Bytes after a NUL count for the byte form only.
    EXPECT_NE(Fnv1a32("a\0b", 3), Fnv1a32OfText("a\0b"));
}
}

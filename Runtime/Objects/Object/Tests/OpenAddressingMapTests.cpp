#include <gtest/gtest.h>

#include "Runtime/Objects/Object/InstanceIDMap.h"

namespace
{
TEST(InstanceIDMapHash, JenkinsHashOfKnownKeys)
{
    // Values computed apart from this code from the six steps; a changed step moves every bucket.
    struct Case
    {
        uint32_t key;
        uint32_t hash;
    };
    const Case cases[] = {{0u, 0x6b4ed927u}, {1u, 0xb48681b6u}, {0xfffffff4u, 0x8a5e3b9bu}, {0xffffffffu, 0xfe64c182u},
        {100000u, 0xa76fdf40u}};
    for (const Case& c : cases)
        EXPECT_EQ(JenkinsHash32(c.key), c.hash) << c.key;
}
} // namespace

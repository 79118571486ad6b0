/*
 * Races eight threads into the first use of the plug name table and checks that all get the same
 * table pointer and the same id. The main thread then compares ids with zlib's CRC-32 of the
 * names, first for a few fixed entries and then for the whole table. A thread writes just its own
 * slot of the result vectors, and those are read after the joins, so they need no lock.
 */
#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <zlib.h>

#include "Runtime/Animation/Values/GraphPlugNames.h"

namespace
{
uint32_t ZlibCrc(const char* text)
{
    return uint32_t(crc32(0L, reinterpret_cast<const Bytef*>(text), uInt(std::strlen(text))));
}

// The table is first asked for by several threads at once; a suite of its own, which the
// thread-sanitizer run picks up by name.
TEST(GraphPlugNamesConcurrency, EightThreadsBuildOneTableOfNamesAndTheirCrc)
{
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    std::vector<const GraphPlugName*> seen(8, nullptr);
    std::vector<uint32_t> gravity(8, 0);
    for (int t = 0; t < 8; ++t)
    {
        threads.emplace_back([&, t] {
            ready.fetch_add(1);
            // A start gate: no thread goes on until all eight have counted themselves in. Without
            // it the first thread could finish building the table before the last one had even
            // started.
            while (ready.load() < 8)
                std::this_thread::yield();
            gravity[size_t(t)] = GetGraphPlugId(kGraphPlugGravityWeight);
            seen[size_t(t)] = GetGraphPlugNameTable();
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < 8; ++t)
    {
        EXPECT_EQ(seen[size_t(t)], seen[0]) << "one table";
        EXPECT_EQ(gravity[size_t(t)], 0x7d7fbe84u);
    }
    const GraphPlugName* table = GetGraphPlugNameTable();
    EXPECT_EQ(GetGraphPlugId(0), 0xbe047a60u);
    EXPECT_EQ(GetGraphPlugId(0), ZlibCrc("T"));
    EXPECT_STREQ(table[43].name, "GravityWeight");
    EXPECT_EQ(GetGraphPlugId(43), ZlibCrc("GravityWeight"));
    EXPECT_STREQ(table[67].name, "LeftFoot.WeightT");
    EXPECT_STREQ(table[kGraphPlugNameCount - 1].name, "DynamicCurve");
    // Every entry: its name's CRC-32, dots included; no name twice.
    for (uint32_t i = 0; i < kGraphPlugNameCount; ++i)
    {
        SCOPED_TRACE(i);
        ASSERT_NE(table[i].name, nullptr);
        EXPECT_EQ(table[i].id, ZlibCrc(table[i].name));
        for (uint32_t j = 0; j < i; ++j)
            EXPECT_NE(std::string(table[i].name), std::string(table[j].name));
    }
}
} // namespace

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

#include "Runtime/Core/System/PhysicalMemory.h"

namespace
{
// MemTotal of /proc/meminfo in kB; -1 when the line is missing.
int64_t ReadMemTotalKB()
{
    std::ifstream meminfo("/proc/meminfo");
    std::string line;
    while (std::getline(meminfo, line))
    {
        if (line.rfind("MemTotal:", 0) != 0)
            continue;
        std::istringstream fields(line.substr(9));
        int64_t kilobytes = -1;
        fields >> kilobytes;
        return kilobytes;
    }
    return -1;
}

TEST(PhysicalMemory, MatchesTheKernelsMemTotalInWholeMegabytes)
{
    const int64_t kilobytes = ReadMemTotalKB();
    ASSERT_GT(kilobytes, 0) << "no MemTotal in /proc/meminfo";
    const int64_t expected = kilobytes / 1024 < 64 ? 64 : kilobytes / 1024;
    // Both are whole megabytes rounded down from the same byte count; allow one for the rounding.
    EXPECT_NEAR(double(GetPhysicalMemoryMB()), double(expected), 1.0);
}
} // namespace

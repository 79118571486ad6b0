#pragma once
// Test helper: whole files as byte vectors, for the codec tests.
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Tests/TestPaths.h"

/// The path of a file in this folder's Data/.
inline std::string CompressionTestDataPath(const char* name)
{
    return TestSourcePath(std::string("Runtime/Memory/Compression/Tests/Data/") + name);
}

/// The file's bytes; `found` tells whether it could be opened.
inline std::vector<uint8_t> ReadCompressionTestFile(const std::string& path, bool& found)
{
    std::ifstream file(path, std::ios::binary);
    found = file.good();
    if (!found)
        return {};
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

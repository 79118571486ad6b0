// The program-binary cache's file readers on any file: the "version" file is valid exactly when
// it starts with 20 zero bytes, and a program file is read whole exactly when it holds its format
// word and no more than the longest binary, its bytes as they are on disk; otherwise nothing is
// kept. Files are written as the input gives them, or, for one input in 32, extended (sparse, so
// nothing of that size is written) to a size within a few bytes of the limit; reading one of those
// whole is the slow case, hence its rarity.
//
// Input: byte 0 bits 0-4 the kind (31 extended), byte 1 the extension's distance from the limit
// (mod 16, around the last size read), then the file's first bytes.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "Fuzz/FuzzCheck.h"
#include "Fuzz/FuzzScratchFolder.h"
#include "Runtime/GfxDevice/opengles/Programs/ProgramBinaryFileGLES.h"

namespace
{
const std::string& FilePath()
{
    static const std::string path = [] {
        const std::string folder = MakeFuzzScratchFolder("quelt-fuzz-program-binary-");
        return (folder.empty() ? std::string("/tmp") : folder) + "/file";
    }();
    return path;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const bool extended = (data[0] & 31) == 31;
    const uint8_t* bytes = data + 2;
    const size_t byteCount = size - 2;
    const std::string& path = FilePath();
    FILE* file = std::fopen(path.c_str(), "wb");
    QUELT_FUZZ_CHECK(file != nullptr, "the scratch file opens");
    QUELT_FUZZ_CHECK(byteCount == 0 || std::fwrite(bytes, byteCount, 1, file) == 1, "the scratch file takes the input");
    std::fclose(file);
    constexpr size_t kLongest = kProgramBinaryHeaderSize + kProgramBinaryMaxSize;
    size_t fileSize = byteCount;
    if (extended)
    {
        fileSize = kLongest - 8 + data[1] % 16;
        if (fileSize < byteCount)
            fileSize = byteCount;
        QUELT_FUZZ_CHECK(truncate(path.c_str(), off_t(fileSize)) == 0, "the scratch file extends");
    }

    bool zeroVersion = fileSize >= 20;
    for (size_t i = 0; i < 20 && i < fileSize && zeroVersion; ++i)
        zeroVersion = i >= byteCount || bytes[i] == 0;
    QUELT_FUZZ_CHECK(IsProgramBinaryVersionFileValid(path.c_str()) == zeroVersion,
        "the version file is valid exactly when it starts with 20 zero bytes");

    dynamic_array<uint8_t> contents(kMemTempAlloc);
    contents.push_back(0x5A);
    const bool read = ReadProgramBinaryFile(path.c_str(), contents);
    const bool fits = fileSize >= kProgramBinaryHeaderSize && fileSize <= kLongest;
    QUELT_FUZZ_CHECK(read == fits, "a program file is read exactly when its size is one a program file can have");
    if (!read)
    {
        QUELT_FUZZ_CHECK(contents.empty(), "a refused program file leaves nothing behind");
        return 0;
    }
    QUELT_FUZZ_CHECK(contents.size() == fileSize, "a program file is read whole");
    QUELT_FUZZ_CHECK(byteCount == 0 || std::memcmp(contents.data(), bytes, byteCount) == 0, "a program file reads as written");
    for (size_t i = byteCount; i < fileSize; i += 4096)
        QUELT_FUZZ_CHECK(contents[i] == 0, "the extension of a program file reads as zeros");
    return 0;
}

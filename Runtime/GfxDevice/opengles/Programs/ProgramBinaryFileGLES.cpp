#include "Runtime/GfxDevice/opengles/Programs/ProgramBinaryFileGLES.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace
{
// The version record: a 32-bit version word, then 16 version bytes, all zero in this cache.
constexpr size_t kVersionFileBytes = 20;
constexpr uint8_t kExpectedVersionBytes[kVersionFileBytes] = {};
} // namespace

bool IsProgramBinaryVersionFileValid(const char* path)
{
    FILE* file = fopen64(path, "rb");
    if (file == nullptr)
        return false;
    uint8_t version[kVersionFileBytes] = {};
    const bool read = fread(version, sizeof(version), 1, file) == 1;
    fclose(file);
    return read && std::memcmp(version, kExpectedVersionBytes, sizeof(version)) == 0;
}

bool ReadProgramBinaryFile(const char* path, dynamic_array<uint8_t>& contents)
{
    contents.clear();
    FILE* file = fopen64(path, "rb");
    if (file == nullptr)
        return false;
    // The size comes from the open file itself, so that a file replaced between two looks cannot
    // slip a larger size past the check; a folder or device has no size to trust.
    struct stat64 status = {};
    const bool sized = fstat64(fileno(file), &status) == 0 && S_ISREG(status.st_mode);
    if (!sized || status.st_size < off64_t(kProgramBinaryHeaderSize) ||
        uint64_t(status.st_size) > uint64_t(kProgramBinaryHeaderSize + kProgramBinaryMaxSize))
    {
        fclose(file);
        return false;
    }
    const size_t size = size_t(status.st_size);
    if (!contents.resize_uninitialized(size))
    {
        fclose(file);
        return false;
    }
    size_t read = 0;
    while ((read = fread(contents.data(), size, 1, file)) != 1 && ferror(file) != 0 && errno == EINTR)
        clearerr(file);
    fclose(file);
    if (read != 1)
    {
        contents.clear();
        return false;
    }
    return true;
}

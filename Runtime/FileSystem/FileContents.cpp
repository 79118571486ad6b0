/*
 * Opens a FileAccessor for each call and moves the bytes with a single read or write. Both
 * whole-file readers share one template, which takes the size before the open and then demands
 * exactly that many bytes.
 */
#include "Runtime/FileSystem/FileContents.h"

#include "Runtime/FileSystem/FileAccessor.h"
#include "Runtime/FileSystem/FileOperations.h"
#include "Runtime/Memory/Containers/String.h"

namespace
{
void ResizeWholeFileBuffer(core::string& contents, size_t size)
{
    contents.resize(size);
}

void ResizeWholeFileBuffer(dynamic_array<uint8_t>& contents, size_t size)
{
    // The new bytes may stay unset because the read fills them; after a short read the array is
    // cleared, so none reach the caller.
    contents.resize_uninitialized(size);
}

// The steps both whole-file reads share; Container is a string or a byte array.
template<class Container>
bool ReadWholeFileInto(Container& contents, const core::string& path)
{
    FileEntry entry(PathToAbsolutePath(path).c_str());
    const uint64_t size = entry.Size();
    FileAccessor file;
    if (!file.Open(entry, kFileAccessRead, 0) || size == UINT64_MAX)
        return false;
    // Keeps the cast below from losing bits where size_t is narrower: with 32 bits the largest
    // size accepted is 2147483647.
    if (size > SIZE_MAX / 2)
        return false;
    ResizeWholeFileBuffer(contents, static_cast<size_t>(size));
    uint64_t bytesRead = 0;
    bool ok = true;
    if (size != 0)
        ok = file.Read(size, contents.data(), bytesRead);
    file.Close();
    // An empty file skips the read, so bytesRead stays 0, equals size and counts as success.
    if ((size == 0 || ok) && bytesRead == size)
        return true;
    contents.clear();
    contents.shrink_to_fit();
    return false;
}
}

bool ReadStringFromFile(core::string& contents, const core::string& path)
{
    return ReadWholeFileInto(contents, path);
}

bool ReadBytesFromFile(dynamic_array<uint8_t>& contents, const core::string& path)
{
    return ReadWholeFileInto(contents, path);
}

bool ReadFromFile(const core::string& path, void* buffer, uint64_t offset, uint64_t size)
{
    FileAccessor file;
    if (!file.OpenPath(path.c_str(), kFileAccessRead, 0))
        return false;
    uint64_t bytesRead = 0;
    const bool ok = file.ReadAt(offset, size, buffer, bytesRead);
    file.Close();
    return ok;
}

bool WriteBytesToFile(const void* data, uint64_t size, const core::string& path)
{
    FileAccessor file;
    if (!file.OpenPath(PathToAbsolutePath(path).c_str(), kFileAccessWrite, 0))
        return false;
    uint64_t bytesWritten = 0;
    const bool ok = file.Write(size, data, bytesWritten);
    file.Close();
    return ok;
}

/*
 * Lets the audio kit read sound files through FileAccessor objects. Open checks the path, then
 * hands the kit an accessor as its opaque handle; read and seek cast that handle back, and close
 * destroys it. Each handle thus belongs to the kit from a successful open until its close.
 */
#include "Modules/Audio/Public/AudioKitFileCallbacks.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

#include "Modules/Audio/Kit/AudioKitResult.h"
#include "Runtime/Core/Application/ApplicationServices.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/FileSystem/ArchiveHandlers/ArchiveRedirectFileSystemHandler.h"
#include "Runtime/FileSystem/FileAccessor.h"
#include "Runtime/FileSystem/FileModes.h"
#include "Runtime/FileSystem/FileOperations.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Containers/String.h"

namespace
{
// Finds ".." only as a whole component: "a/../b" matches, while "a..b" and "..." do not. The
// search moves on one character at a time.
bool HasParentComponent(const char* path)
{
    for (const char* at = strstr(path, ".."); at != nullptr; at = strstr(at + 1, ".."))
    {
        const bool starts = at == path || at[-1] == '/';
        const bool ends = at[2] == '\0' || at[2] == '/';
        if (starts && ends)
            return true;
    }
    return false;
}

// By exact text: on Linux a folder that differs only in case is another folder.
bool IsPathBelow(const core::string& path, const char* folder)
{
    size_t length = strlen(folder);
    while (length > 0 && folder[length - 1] == '/')
        --length;
    // A folder text that is empty or only slashes has length 0 here and matches nothing.
    if (length == 0 || path.size() < length || strncmp(path.c_str(), folder, length) != 0)
        return false;
    return path.size() == length || path.c_str()[length] == '/' || folder[length] == '/';
}

// The accessor was built with placement new in a kMemAudio block, so it needs the explicit
// destructor call and a free under the same label.
void DestroyAccessor(FileAccessor* accessor)
{
    accessor->~FileAccessor();
    FreeMemory(accessor, kMemAudio);
}
} // namespace

// The parent test comes first because the folder tests compare text alone: "/data/../x" begins
// with "/data" yet names something outside it.
bool IsAudioFilePathAllowed(const core::string& absolutePath)
{
    if (absolutePath.empty() || HasParentComponent(absolutePath.c_str()))
        return false;
    if (IsPathBelow(absolutePath, kArchiveRedirectRoot))
        return true;
    // An empty folder text takes nothing in.
    return IsPathBelow(absolutePath, GetDataFolderPath().c_str());
}

FMOD_RESULT AudioKitFileOpen(const char* name, int, uint64_t* fileSize, void** handle, void**)
{
    if (name == nullptr || fileSize == nullptr || handle == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    // Running out of memory gives null here, which the kit receives as an ordinary error code.
    void* block = AllocateMemory(sizeof(FileAccessor), alignof(FileAccessor), kMemAudio,
        kAllocateOptionReturnNullIfOutOfMemory);
    if (block == nullptr)
        return FMOD_ERR_MEMORY;
    FileAccessor* accessor = new (block) FileAccessor();
    const core::string path = PathToAbsolutePath(core::string(name));
    // The check runs on the absolute path, while the message quotes the name as the kit gave it.
    if (!IsAudioFilePathAllowed(path))
    {
        char message[1024];
        snprintf(message, sizeof(message),
            "The audio file '%s' lies outside the data folder and the mounted archives and is not opened.", name);
        ReportError(message);
        DestroyAccessor(accessor);
        return FMOD_ERR_FILE_NOTFOUND;
    }
    // Neither output is written until the file is open, so a failed open leaves the kit no handle.
    if (!accessor->OpenPath(path.c_str(), kFileAccessRead, 0))
    {
        DestroyAccessor(accessor);
        return FMOD_ERR_FILE_NOTFOUND;
    }
    *fileSize = accessor->Size();
    *handle = accessor;
    return FMOD_OK;
}

FMOD_RESULT AudioKitFileClose(void* handle, void*)
{
    if (handle == nullptr)
        return FMOD_ERR_FILE_BAD;
    FileAccessor* accessor = static_cast<FileAccessor*>(handle);
    const bool closed = accessor->Close();
    // The accessor goes even when Close fails; the handle must not be used again either way.
    DestroyAccessor(accessor);
    return closed ? FMOD_OK : FMOD_ERR_FILE_BAD;
}

FMOD_RESULT AudioKitFileRead(void* handle, void* buffer, unsigned int sizeBytes, unsigned int* bytesRead, void*)
{
    if (handle == nullptr)
        return FMOD_ERR_INTERNAL;
    uint64_t read = 0;
    if (!static_cast<FileAccessor*>(handle)->Read(sizeBytes, buffer, read))
        return FMOD_ERR_FILE_BAD;
    // A short read still reports its bytes: with 4096 asked for and 1000 left, `bytesRead` becomes
    // 1000 and the result is FMOD_ERR_FILE_EOF.
    if (bytesRead != nullptr)
        *bytesRead = static_cast<unsigned int>(read < sizeBytes ? read : sizeBytes);
    return read < sizeBytes ? FMOD_ERR_FILE_EOF : FMOD_OK;
}

FMOD_RESULT AudioKitFileSeek(void* handle, uint64_t position, void*)
{
    if (handle == nullptr)
        return FMOD_ERR_INTERNAL;
    // Positions count from the start of the file.
    return static_cast<FileAccessor*>(handle)->Seek(position, kFileSeekBegin) ? FMOD_OK : FMOD_ERR_FILE_BAD;
}

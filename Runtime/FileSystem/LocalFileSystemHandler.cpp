/*
 * Supplies the path rules and neutral defaults for handlers of the machine's own files, and keeps
 * two process-wide texts, the application path and the current folder. Both texts sit behind one
 * mutex: the setters go through StoreLocalProcessText and the getters through
 * CopyLocalProcessText, which hands out copies rather than pointers into the buffers. Making a
 * relative path native reads the current folder, so the result depends on the folder set at that
 * moment.
 */
#include "Runtime/FileSystem/LocalFileSystemHandler.h"

#include <cstring>

#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/FileSystem/FileEntry.h"
#include "Runtime/Memory/Paths/PathNames.h"
#include "Runtime/Memory/Text/FormatString.h"

namespace
{
// Fixed buffers rather than heap strings: they outlive the memory manager at process exit.
struct LocalProcessText
{
    char m_Text[kFilePathBufferSize] = {};
};

// A function-local static is built on first use, so the mutex is ready even for a caller that runs
// during static initialisation.
Mutex& GetLocalProcessTextMutex()
{
    static Mutex s_Mutex;
    return s_Mutex;
}

LocalProcessText g_LocalApplicationPath;
LocalProcessText g_LocalCurrentDirectory;

// Null and empty paths both store an empty text. A refused path leaves previous unwritten.
bool StoreLocalProcessText(LocalProcessText& target, const char* path, const char* what, core::string* previous)
{
    const size_t length = path != nullptr ? std::strlen(path) : 0;
    // Tested before the lock and the copy, so a path that is too long leaves the stored text as it
    // was instead of being cut short.
    if (length > kMaxFilePathLength)
    {
        const core::string message = FormatString("FileSystem: the %s of %zu characters is longer than the limit of %zu and is refused",
            what, length, kMaxFilePathLength);
        ReportError(message.c_str());
        return false;
    }
    MutexAutoLock lock(GetLocalProcessTextMutex());
    // Read under the same lock as the write below, so no other store can slip in between the old
    // text and the new one.
    if (previous != nullptr)
        *previous = target.m_Text;
    // memcpy must not be given a null pointer even for zero bytes, and path may be null here.
    if (length != 0)
        std::memcpy(target.m_Text, path, length);
    target.m_Text[length] = '\0';
    return true;
}

core::string CopyLocalProcessText(const LocalProcessText& source)
{
    // Held while the string is built, so a reader cannot get half of a path that is being
    // replaced.
    MutexAutoLock lock(GetLocalProcessTextMutex());
    return core::string(source.m_Text);
}
}

bool LocalFileSystemHandler::CanHandle(const char*)
{
    return true;
}

core::string LocalFileSystemHandler::ToNativePath(const char* path)
{
    return MakeAbsolutePath(*this, path);
}

bool LocalFileSystemHandler::IsAbsolutePath(const char* path)
{
    return path != nullptr && path[0] == '/';
}

void LocalFileSystemHandler::AttachEntry(FileEntry& entry)
{
    entry.SetHandlers(this, this);
}

void LocalFileSystemHandler::DetachEntry(FileEntry&)
{
}

const char* LocalFileSystemHandler::GetName()
{
    return "Local";
}

bool LocalFileSystemHandler::ExistsWithOption(FileEntry& entry, bool flag)
{
    return !flag && Exists(entry);
}

bool LocalFileSystemHandler::HasNativePaths(const char*)
{
    return true;
}

core::string LocalFileSystemHandler::GetManagedFolder() { return core::string(); }
core::string LocalFileSystemHandler::GetDataFolder() { return core::string(); }
core::string LocalFileSystemHandler::GetAlternateApplicationPath() { return GetApplicationPath(); }
core::string LocalFileSystemHandler::GetUserCacheFolder() { return core::string(); }
core::string LocalFileSystemHandler::GetUserDataFolder() { return core::string(); }
core::string LocalFileSystemHandler::GetUserConfigFolder() { return core::string(); }
core::string LocalFileSystemHandler::GetLastErrorText() { return core::string(); }

bool LocalFileSystemHandler::GetAvailableSpace(const char*, uint64_t&)
{
    return false;
}

// Under the local rule a null path counts as relative and is joined as an empty one.
core::string MakeAbsolutePath(FileSystemHandler& handler, const char* path)
{
    if (handler.IsAbsolutePath(path))
        return core::string(path);
    return AppendPathName(GetLocalCurrentDirectory(), core::string(path != nullptr ? path : ""));
}

core::string GetLocalApplicationPath()
{
    return CopyLocalProcessText(g_LocalApplicationPath);
}

bool SetLocalApplicationPath(const char* path)
{
    return StoreLocalProcessText(g_LocalApplicationPath, path, "application path", nullptr);
}

core::string GetLocalCurrentDirectory()
{
    return CopyLocalProcessText(g_LocalCurrentDirectory);
}

bool SetLocalCurrentDirectory(const char* path, core::string& previous)
{
    return StoreLocalProcessText(g_LocalCurrentDirectory, path, "current folder", &previous);
}

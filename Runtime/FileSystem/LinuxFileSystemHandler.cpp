/*
 * Adds letter-case correction and the Linux per-user folders to the POSIX handler. A start-up
 * probe sets one atomic flag; while it is false, attached entries keep their path as given. Once
 * it is true, attaching an entry rewrites its path by walking the folders on disk. The user data
 * folder is computed on first use and then served from a fixed buffer.
 */
#include "Runtime/FileSystem/LinuxFileSystemHandler.h"

#include <atomic>
#include <cstring>
#include <dirent.h>
#include <mutex>
#include <sys/stat.h>

#include "Runtime/Core/Application/ApplicationServices.h"
#include "Runtime/FileSystem/FileEntry.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Text/TextComparison.h"

namespace
{
std::atomic<bool> g_LinuxCaseSensitive{false};

// Computed once; a fixed buffer because a heap string would be freed after the memory manager.
struct LinuxUserDataFolderText
{
    std::once_flag m_Once;
    char m_Text[4096] = {};
    bool m_Fits = false;
};

LinuxUserDataFolderText g_LinuxUserDataFolder;

core::string ComputeLinuxUserDataFolder()
{
    return GetUserFolderFromEnvironment("XDG_DATA_HOME", ".local/share", true);
}

// The folder's entry whose name equals the component ignoring ASCII case, into name.
bool FindLinuxFolderEntryIgnoringCase(const core::string& folder, const char* component, size_t length, core::string& name)
{
    DIR* directory = opendir(folder.empty() ? "." : folder.c_str());
    if (directory == nullptr)
        return false;
    bool found = false;
    while (const dirent* item = readdir(directory))
    {
        // The component is a slice of a longer path with no terminator of its own, so the lengths
        // are compared first and the text only over that length.
        if (std::strlen(item->d_name) == length && StrNICmp(item->d_name, component, length) == 0)
        {
            // Copied before closedir, because the entry's name belongs to the directory stream.
            name = item->d_name;
            found = true;
            break;
        }
    }
    closedir(directory);
    return found;
}
}

void LinuxFileSystemHandler::AttachEntry(FileEntry& entry)
{
    // The base class must bind the entry first: the path read and replaced below is the one it
    // stored.
    PosixFileSystemHandler::AttachEntry(entry);
    if (!IsCaseSensitiveFileSystem())
        return;
    const core::string corrected = CorrectPathCase(entry.GetPath());
    entry.ReplacePathText(corrected.c_str());
}

bool LinuxFileSystemHandler::DeleteRecursive(FileEntry&)
{
    return false;
}

core::string LinuxFileSystemHandler::GetDataFolder()
{
    return GetDataFolderPath();
}

core::string LinuxFileSystemHandler::GetUserCacheFolder()
{
    return ::GetUserCacheFolder();
}

core::string LinuxFileSystemHandler::GetUserDataFolder()
{
    LinuxUserDataFolderText& cache = g_LinuxUserDataFolder;
    std::call_once(cache.m_Once, []() {
        LinuxUserDataFolderText& once = g_LinuxUserDataFolder;
        const core::string text = ComputeLinuxUserDataFolder();
        // The strict comparison leaves room for the terminator, so at most 4095 bytes are kept. A
        // longer text leaves m_Fits false and is computed anew on each call.
        if (text.size() < sizeof(once.m_Text))
        {
            std::memcpy(once.m_Text, text.c_str(), text.size() + 1);
            once.m_Fits = true;
        }
    });
    return cache.m_Fits ? core::string(cache.m_Text) : ComputeLinuxUserDataFolder();
}

core::string LinuxFileSystemHandler::GetUserConfigFolder()
{
    return ::GetUserConfigFolder();
}

void DetectCaseSensitiveFileSystem()
{
    struct stat info;
    // On a file system that ignores case both spellings are found, so the flag stays false. It is
    // also false when the working folder has no "Assets" at all.
    const bool folded = stat("aSSeTs", &info) == 0;
    const bool exact = stat("Assets", &info) == 0;
    g_LinuxCaseSensitive.store(!folded && exact);
}

bool IsCaseSensitiveFileSystem()
{
    return g_LinuxCaseSensitive.load();
}

// Rebuilds the path one component at a time, taking each name as the disk spells it. If the disk
// holds "/data/Assets/a.txt", then "/data/assets/A.txt" grows as "/", "/data", "/data/Assets" and
// "/data/Assets/a.txt".
core::string CorrectPathCase(const char* path)
{
    if (path == nullptr || path[0] == '\0')
        return core::string();
    struct stat info;
    // A path that exists as given needs no folder scans.
    if (!IsCaseSensitiveFileSystem() || stat(path, &info) == 0)
        return core::string(path);
    core::string result;
    const char* p = path;
    if (*p == '/')
    {
        result = "/";
        while (*p == '/')
            ++p;
    }
    bool first = true;
    while (*p != '\0')
    {
        const char* end = std::strchr(p, '/');
        const size_t length = end != nullptr ? static_cast<size_t>(end - p) : std::strlen(p);
        core::string name;
        // The result so far names the folder to search; at the start of a relative path it is
        // empty, which means the working folder.
        const bool matched = FindLinuxFolderEntryIgnoringCase(result, p, length, name);
        // The first component gets no separator, so a relative path stays relative, and the root's
        // own "/" is not doubled.
        if (!first && (result.empty() || result.back() != '/'))
            result.push_back('/');
        if (!matched)
        {
            // Nothing further exists on disk: the rest stays as given.
            result.append(p, std::strlen(p));
            // The appended rest may end in separators; they are trimmed to match the path built by
            // a full walk, but a lone "/" is kept.
            while (result.size() > 1 && result.back() == '/')
                result.pop_back();
            return result;
        }
        result += name;
        first = false;
        p += length;
        // Skips a whole run of separators, so "a//b" comes out as "a/b".
        while (*p == '/')
            ++p;
    }
    return result;
}

core::string CorrectPathCase(const core::string& path)
{
    return CorrectPathCase(path.c_str());
}

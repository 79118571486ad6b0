/*
 * Serves Core's file access interface through the front end. Opening a reader binds a FileEntry to
 * the path, which picks the handler, and a FileAccessor then does the reads; folder questions are
 * answered by FileEntry and the free file functions. One shared services object without data of
 * its own hands out the readers, and each must come back to its DestroyReader because both ends
 * use the label kMemFile.
 */
#include "Runtime/FileSystem/FileSystemFileAccess.h"

#include "Runtime/Core/Files/FileAccess.h"
#include "Runtime/FileSystem/FileAccessor.h"
#include "Runtime/FileSystem/FileEntry.h"
#include "Runtime/FileSystem/FileOperations.h"
#include "Runtime/FileSystem/FileSystemObjects.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Paths/PathNames.h"

namespace
{
class FileSystemFileReader final : public FileReader
{
public:
    ~FileSystemFileReader() override { Close(); }

    bool Open(const char* path) override
    {
        // A reader can be opened again: the old accessor goes first, so a failed Open leaves the
        // reader closed instead of still on the previous file.
        Close();
        if (path == nullptr || path[0] == '\0')
            return false;
        FileEntry entry(path);
        // A folder opens on some handlers (as an empty file) but is no readable file.
        if (entry.IsDirectory())
            return false;
        m_Accessor = NewFileSystemObject<FileAccessor>(kMemFile);
        if (m_Accessor == nullptr)
            return false;
        if (!m_Accessor->Open(entry, kFileAccessRead, 0))
        {
            // IsOpen looks only at the pointer, so an accessor that failed to open must not stay
            // behind.
            Close();
            return false;
        }
        return true;
    }

    uint64_t Read(uint64_t position, void* buffer, uint64_t size) override
    {
        if (m_Accessor == nullptr || buffer == nullptr)
            return 0;
        uint64_t bytesRead = 0;
        // A failed read gives 0, the same as a read that delivers no bytes; callers cannot tell
        // the two apart here.
        return m_Accessor->ReadAt(position, size, buffer, bytesRead) ? bytesRead : 0;
    }

    void Close() override
    {
        DeleteFileSystemObject(m_Accessor, kMemFile);
        // Clearing the pointer lets Close run again, as it does when the destructor follows an
        // explicit Close.
        m_Accessor = nullptr;
    }

    bool IsOpen() const override { return m_Accessor != nullptr; }

private:
    FileAccessor* m_Accessor = nullptr;
};

// The file API's folder functions; Core's IsDirectoryCreated and CreateDirectoryRecursive reach
// them while the front end is installed.
bool FileSystemIsDirectoryCreated(const core::string& path)
{
    FileEntry entry(PathToAbsolutePath(path).c_str());
    return entry.IsDirectoryThatExists();
}

// Works from the deepest folder upwards. For "/a/b/c" with only "/a" present, the parent "/a/b" is
// missing, so the function first calls itself for "/a/b", which is made inside "/a", and then
// again for the full path, which now finds its parent and makes the last folder.
bool FileSystemCreateDirectoryRecursive(const core::string& path)
{
    if (path.empty())
        return CreateDirectory(path);
    if (FileSystemIsDirectoryCreated(path))
        return true;
    const core::string parent = DeleteLastPathNameComponent(path);
    if (FileSystemIsDirectoryCreated(parent))
    {
        // A file that already holds the name blocks the folder, so the answer is false without
        // trying.
        if (IsFileCreated(path))
            return false;
        return CreateDirectory(path);
    }
    if (!parent.empty())
        return FileSystemCreateDirectoryRecursive(parent) && FileSystemCreateDirectoryRecursive(path);
    // A single relative name lies in the current folder: make it rather than report a folder
    // that was never created.
    return !IsFileCreated(path) && CreateDirectory(path);
}

class FileSystemFileAccessServices final : public FileAccessServices
{
public:
    FileReader* CreateReader() override { return NewFileSystemObject<FileSystemFileReader>(kMemFile); }
    void DestroyReader(FileReader* reader) override { DeleteFileSystemObject(reader, kMemFile); }
    // Null is turned into an empty text, since a core::string is built from the pointer.
    bool IsDirectoryCreated(const char* path) override { return FileSystemIsDirectoryCreated(core::string(path != nullptr ? path : "")); }
    bool CreateDirectoryRecursive(const char* path) override
    {
        return FileSystemCreateDirectoryRecursive(core::string(path != nullptr ? path : ""));
    }
};

FileSystemFileAccessServices g_FileSystemFileAccessServices;
}

FileAccessServices& GetFileSystemFileAccessServices()
{
    return g_FileSystemFileAccessServices;
}

#pragma once
// The few file services the foundation needs before the virtual file system exists: reading
// byte ranges of a file and making sure a directory exists. They go through a replaceable
// back end; until the file system installs its own (SetFileAccessServices at start-up), a POSIX
// back end serves plain paths.
//
// Usage: FileReadHandle file; if (file.Open(path)) { file.Read(position, buffer, size); }
// The handle closes its file when destroyed.
#include <cstdint>

#include "Runtime/Memory/Containers/StringFwd.h"

/// One file opened for reading. A reader is used by one thread at a time.
class FileReader
{
public:
    virtual ~FileReader() = default;
    /// Opens the path for reading, closing any earlier file first; true on success.
    virtual bool Open(const char* path) = 0;
    /// Reads up to size bytes at position; the count read (fewer at the end of the file or on error).
    virtual uint64_t Read(uint64_t position, void* buffer, uint64_t size) = 0;
    /// Closes the file; harmless when none is open.
    virtual void Close() = 0;
    /// True while a file is open.
    virtual bool IsOpen() const = 0;
};

/// The file system's services: makes readers and answers directory questions. Any thread.
class FileAccessServices
{
public:
    virtual ~FileAccessServices() = default;
    /// A new, closed reader, or null when none can be made.
    virtual FileReader* CreateReader() = 0;
    /// Destroys a reader this back end created (closing it first).
    virtual void DestroyReader(FileReader* reader) = 0;
    /// True when the path exists as a directory.
    virtual bool IsDirectoryCreated(const char* path) = 0;
    /// Creates the directory and its missing parents; true on success, also when it exists.
    virtual bool CreateDirectoryRecursive(const char* path) = 0;
};

/// Installs the file system's back end; null restores the POSIX one. Call at start-up or shut-down,
/// while no reader of the previous back end is open elsewhere (each handle keeps its creator).
void SetFileAccessServices(FileAccessServices* services);
/// The back end in use. Any thread.
FileAccessServices& GetFileAccessServices();
/// The built-in POSIX back end.
FileAccessServices& GetPosixFileAccessServices();

/// True when the path exists as a directory. Any thread.
bool IsDirectoryCreated(const char* path);
/// See IsDirectoryCreated(const char*).
bool IsDirectoryCreated(const core::string& path);
/// Creates the directory and its missing parents; true on success, also when it exists. Any thread.
bool CreateDirectoryRecursive(const char* path);
/// See CreateDirectoryRecursive(const char*).
bool CreateDirectoryRecursive(const core::string& path);

/// A file opened for reading through the current back end; closes on destruction. Used by one
/// thread at a time.
class FileReadHandle
{
public:
    FileReadHandle() = default;
    ~FileReadHandle();
    FileReadHandle(const FileReadHandle&) = delete;
    FileReadHandle& operator=(const FileReadHandle&) = delete;

    /// Opens the path for reading, closing any earlier file first; true on success.
    bool Open(const char* path);
    /// See Open(const char*).
    bool Open(const core::string& path);
    /// Reads up to size bytes at position; the count read (0 when no file is open).
    uint64_t Read(uint64_t position, void* buffer, uint64_t size);
    /// Closes the file; harmless when none is open.
    void Close();
    /// True while a file is open.
    bool IsOpen() const;

private:
    void ReleaseReader();

    FileReader* m_Reader = nullptr;
    FileAccessServices* m_Backend = nullptr;
};

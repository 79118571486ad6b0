/*
 * Serves byte-range reads and directory checks through a replaceable back end. The free functions
 * and FileReadHandle::Open look up the current back end in one global slot, which starts out
 * pointing at the POSIX implementation. A handle makes its reader on the first Open, keeps it
 * across Close and later opens, and returns it to the back end that created it. The core::string
 * overloads turn away paths with an embedded NUL before they call the C string versions.
 */
#include "Runtime/Core/Files/FileAccess.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include "Runtime/Core/Services/SeamSlot.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Containers/String.h"

namespace
{
// Reads plain paths with pread, so one descriptor serves reads at any position without a seek.
class PosixFileReader final : public FileReader
{
public:
    ~PosixFileReader() override { Close(); }

    bool Open(const char* path) override
    {
        Close();
        if (path == nullptr || path[0] == '\0')
            return false;
        int descriptor;
        // A signal can interrupt open before it finishes. That one error is retried; any other
        // fails the call.
        do
            descriptor = ::open(path, O_RDONLY | O_CLOEXEC);
        while (descriptor < 0 && errno == EINTR);
        if (descriptor < 0)
            return false;
        // A directory opens fine under POSIX but is no readable file.
        struct stat info;
        if (::fstat(descriptor, &info) != 0 || S_ISDIR(info.st_mode))
        {
            ::close(descriptor);
            return false;
        }
        // Stored only after both checks have passed, so a failed Open leaves the reader closed,
        // with the earlier file gone as well.
        m_Descriptor = descriptor;
        return true;
    }

    // Loops because pread may return less than asked. For 10 bytes at position 60 of a 64-byte
    // file the first call gives 4, the next gives 0 at the end of the file, and the result is 4.
    uint64_t Read(uint64_t position, void* buffer, uint64_t size) override
    {
        if (m_Descriptor < 0 || buffer == nullptr)
            return 0;
        uint64_t total = 0;
        char* destination = static_cast<char*>(buffer);
        while (total < size)
        {
            // pread takes a signed offset and at most SSIZE_MAX bytes per call.
            const uint64_t at = position + total;
            // The first test catches the unsigned sum wrapping round, the second an offset too
            // large for a signed 64-bit value. Either ends the read with the bytes gathered so
            // far.
            if (at < position || at > static_cast<uint64_t>(INT64_MAX))
                break;
            uint64_t chunk = size - total;
            if (chunk > (uint64_t(1) << 30))
                chunk = uint64_t(1) << 30;
            const ssize_t got = ::pread(m_Descriptor, destination + total, static_cast<size_t>(chunk), static_cast<off_t>(at));
            if (got < 0 && errno == EINTR)
                continue;
            // Zero is the end of the file and a negative value an error. Both keep the bytes
            // already read, so the count alone does not tell them apart.
            if (got <= 0)
                break;
            total += static_cast<uint64_t>(got);
        }
        return total;
    }

    void Close() override
    {
        if (m_Descriptor >= 0)
            ::close(m_Descriptor);
        // Without this reset a second Close, or the destructor, would close a descriptor number
        // that may by then belong to another file.
        m_Descriptor = -1;
    }

    bool IsOpen() const override { return m_Descriptor >= 0; }

private:
    int m_Descriptor = -1;
};

bool PosixIsDirectory(const char* path)
{
    struct stat info;
    return path != nullptr && path[0] != '\0' && ::stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

class PosixFileAccessServices final : public FileAccessServices
{
public:
    FileReader* CreateReader() override
    {
        void* memory = AllocateMemory(sizeof(PosixFileReader), alignof(PosixFileReader), kMemFile,
            kAllocateOptionNone, __FILE__, __LINE__);
        return memory != nullptr ? new (memory) PosixFileReader() : nullptr;
    }

    void DestroyReader(FileReader* reader) override
    {
        if (reader == nullptr)
            return;
        // The object was built with placement new, so it is destroyed by hand, which also closes
        // its file, before its memory is freed.
        reader->~FileReader();
        FreeMemory(reader, kMemFile);
    }

    bool IsDirectoryCreated(const char* path) override { return PosixIsDirectory(path); }

    bool CreateDirectoryRecursive(const char* path) override
    {
        if (path == nullptr || path[0] == '\0')
            return false;
        if (PosixIsDirectory(path))
            return true;
        const size_t length = std::strlen(path);
        // A working copy whose separators are cut one at a time; paths of the engine are short,
        // but a long one must not overflow a fixed buffer.
        char* partial = static_cast<char*>(AllocateMemory(length + 1, 1, kMemFile, kAllocateOptionNone, __FILE__, __LINE__));
        if (partial == nullptr)
            return false;
        std::memcpy(partial, path, length + 1);
        bool ok = true;
        // Starting at 1 keeps the leading slash of an absolute path from being cut to an empty
        // string. For "/a/b" the cuts give "/a" at i = 2 and the whole path at i = 4, the
        // terminator.
        for (size_t i = 1; i <= length && ok; ++i)
        {
            if (i != length && partial[i] != '/')
                continue;
            if (partial[i - 1] == '/')
                continue;  // doubled or trailing separator
            const char saved = partial[i];
            partial[i] = '\0';
            // An existing directory is no failure, even when another thread or process made it a
            // moment ago. An existing file of that name is.
            if (::mkdir(partial, 0755) != 0 && !(errno == EEXIST && PosixIsDirectory(partial)))
                ok = false;
            partial[i] = saved;
        }
        FreeMemory(partial, kMemFile);
        return ok && PosixIsDirectory(path);
    }
};

PosixFileAccessServices g_PosixFileAccessServices;
// Constant initialization sets the slot before any dynamic initializer runs.
constinit SeamSlot<FileAccessServices*> g_FileAccessServicesSlot{&g_PosixFileAccessServices};
}

void SetFileAccessServices(FileAccessServices* services)
{
    g_FileAccessServicesSlot.Set(services);
}

FileAccessServices& GetFileAccessServices()
{
    return *g_FileAccessServicesSlot.Get();
}

FileAccessServices& GetPosixFileAccessServices()
{
    return g_PosixFileAccessServices;
}

bool IsDirectoryCreated(const char* path)
{
    return GetFileAccessServices().IsDirectoryCreated(path);
}

bool IsDirectoryCreated(const core::string& path)
{
    // A path with an embedded NUL names no file; the C string would name a different one.
    if (std::strlen(path.c_str()) != path.size())
        return false;
    return IsDirectoryCreated(path.c_str());
}

bool CreateDirectoryRecursive(const char* path)
{
    return GetFileAccessServices().CreateDirectoryRecursive(path);
}

bool CreateDirectoryRecursive(const core::string& path)
{
    if (std::strlen(path.c_str()) != path.size())
        return false;
    return CreateDirectoryRecursive(path.c_str());
}

FileReadHandle::~FileReadHandle()
{
    ReleaseReader();
}

void FileReadHandle::ReleaseReader()
{
    // The two members are set and cleared together, so a reader always has its creator at hand
    // here.
    if (m_Reader != nullptr)
        m_Backend->DestroyReader(m_Reader);
    m_Reader = nullptr;
    m_Backend = nullptr;
}

bool FileReadHandle::Open(const char* path)
{
    FileAccessServices& current = GetFileAccessServices();
    // A reader belongs to the back end that made it; after a switch the old one is given back.
    if (m_Reader != nullptr && m_Backend != &current)
        ReleaseReader();
    if (m_Reader == nullptr)
    {
        m_Reader = current.CreateReader();
        if (m_Reader == nullptr)
            return false;
        m_Backend = &current;
    }
    return m_Reader->Open(path);
}

bool FileReadHandle::Open(const core::string& path)
{
    if (std::strlen(path.c_str()) != path.size())
    {
        // The other overload, whose reader drops the earlier file, is not reached on this path, so
        // the file is closed here.
        Close();
        return false;
    }
    return Open(path.c_str());
}

uint64_t FileReadHandle::Read(uint64_t position, void* buffer, uint64_t size)
{
    return m_Reader != nullptr ? m_Reader->Read(position, buffer, size) : 0;
}

void FileReadHandle::Close()
{
    if (m_Reader != nullptr)
        m_Reader->Close();
}

bool FileReadHandle::IsOpen() const
{
    return m_Reader != nullptr && m_Reader->IsOpen();
}

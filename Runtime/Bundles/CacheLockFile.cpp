#include "Runtime/Bundles/CacheLockFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Runtime/FileSystem/FileOperations.h"

namespace
{
// A probe holds its exclusive lock for the few system calls of a test, a releasing holder for one
// unlink: a few short waits outlast both.
constexpr int kCacheLockAttempts = 20;
constexpr useconds_t kCacheLockRetryMicroseconds = 1000;

// Whether the path still names the file open on the descriptor (not deleted nor replaced).
bool CacheLockPathNamesDescriptor(const char* path, int descriptor)
{
    struct stat opened;
    struct stat named;
    return fstat(descriptor, &opened) == 0 && lstat(path, &named) == 0 && opened.st_dev == named.st_dev &&
        opened.st_ino == named.st_ino;
}
} // namespace

CacheLockFile::~CacheLockFile()
{
    Release();
}

bool CacheLockFile::Acquire(const core::string& path, bool exclusive)
{
    Release();
    const core::string nativePath = PathToAbsolutePath(path);
    for (int attempt = 0; attempt < kCacheLockAttempts; ++attempt)
    {
        // O_NOFOLLOW: a link placed as "__lock" is not followed to a file elsewhere.
        const int descriptor = open(nativePath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (descriptor < 0)
            return false;
        if (flock(descriptor, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0)
        {
            if (CacheLockPathNamesDescriptor(nativePath.c_str(), descriptor))
            {
                m_Path = nativePath;
                m_Descriptor = descriptor;
                return true;
            }
            // Deleted by its last holder between the open and the lock: lock the new one.
            close(descriptor);
            continue;
        }
        const int error = errno;
        close(descriptor);
        if (error != EWOULDBLOCK)
            return false;
        usleep(kCacheLockRetryMicroseconds);
    }
    return false;
}

void CacheLockFile::Release()
{
    if (m_Descriptor < 0)
        return;
    // Only the last holder gets the exclusive lock; it deletes the file while holding it, so a
    // process that opens the file meanwhile finds it gone once it has the lock, and makes a new one.
    if (flock(m_Descriptor, LOCK_EX | LOCK_NB) == 0 && CacheLockPathNamesDescriptor(m_Path.c_str(), m_Descriptor))
        unlink(m_Path.c_str());
    close(m_Descriptor);
    m_Descriptor = -1;
    m_Path.clear();
}

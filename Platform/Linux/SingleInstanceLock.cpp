#include "Platform/Linux/SingleInstanceLock.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "Runtime/Core/Logging/PrintConsole.h"

namespace
{
// Never closed: closing would give the lock away.
int g_SingleInstanceLockDescriptor = -1;
} // namespace

bool AcquireSingleInstanceLockFile(const char* path)
{
    if (g_SingleInstanceLockDescriptor >= 0)
        return false;
    if (path == nullptr)
        return false;
    const int descriptor = open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (descriptor < 0)
        return false;
    if (flock(descriptor, LOCK_EX | LOCK_NB) == 0)
    {
        g_SingleInstanceLockDescriptor = descriptor;
        return false;
    }
    const int error = errno;
    close(descriptor);
    if (error != EWOULDBLOCK)
        PrintConsole("Error acquiring lock on %s: %s\n", path, std::strerror(error));
    return true;
}

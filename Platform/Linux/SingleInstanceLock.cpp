#include "Platform/Linux/SingleInstanceLock.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "Runtime/Core/Logging/PrintConsole.h"
#include "Runtime/Memory/Paths/PathNames.h"

SingleInstanceLock::SingleInstanceLock(const core::string& lockFilePath)
    : m_Path(lockFilePath, kMemString)
{
    // Created when missing, never handed on to a launched program. Neither emptied nor followed
    // when it is a link: a link (or a hard link) placed as "Lock" must not let the player empty a
    // file elsewhere, and the lock needs no content.
    m_Descriptor = open(m_Path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0700);
    if (m_Descriptor < 0)
        PrintConsole("Error opening %s: %s\n", m_Path.c_str(), std::strerror(errno));
}

SingleInstanceLock::~SingleInstanceLock()
{
    if (m_Descriptor < 0)
        return;
    flock(m_Descriptor, LOCK_UN | LOCK_NB);
    close(m_Descriptor);
}

bool SingleInstanceLock::AcquireSingleInstanceLock()
{
    if (m_Descriptor < 0)
        return false;
    if (flock(m_Descriptor, LOCK_EX | LOCK_NB) == 0)
        return false;
    const int error = errno;
    if (error != EWOULDBLOCK)
        PrintConsole("Error acquiring lock on %s: %s\n", m_Path.c_str(), std::strerror(error));
    return true;
}

SingleInstanceLock* OpenSingleInstanceLockFile(const core::string& folder)
{
    return new SingleInstanceLock(AppendPathName(folder, core::string("Lock")));
}

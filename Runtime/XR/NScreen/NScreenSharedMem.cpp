#include "Runtime/XR/NScreen/NScreenSharedMem.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "Runtime/Core/Logging/PrintConsole.h"

namespace
{
// How long a frame waits for the host to let go of the segment before it skips the update.
constexpr long kNScreenLockWaitNanoseconds = 50L * 1000L * 1000L;
} // namespace

NScreenSharedMem::NScreenSharedMem(const core::string& name, size_t pixelAreaSize, bool owner)
    : m_Size(kNScreenHeaderSize + pixelAreaSize), m_Name(name), m_Owner(owner)
{
}

NScreenSharedMem::~NScreenSharedMem()
{
    Close();
}

bool NScreenSharedMem::Open()
{
    if (m_Map != nullptr)
        return true;
    const core::string path = core::string("/") + m_Name;
    // Only the host creates the segment: a player that made it would map an object of no size.
    m_Fd = m_Owner ? shm_open(path.c_str(), O_CREAT | O_EXCL | O_RDWR, 0600) : shm_open(path.c_str(), O_RDWR, 0);
    if (m_Fd < 0)
    {
        PrintConsole("NScreenSharedMem: Unable to open shared memory: %d, errno: %s\n", m_Fd, std::strerror(errno));
        return false;
    }
    if (m_Owner)
    {
        if (ftruncate(m_Fd, static_cast<off_t>(m_Size)) != 0)
        {
            PrintConsole("NScreenSharedMem: Unable to size shared memory: %d, errno: %s\n", m_Fd, std::strerror(errno));
            Close();
            return false;
        }
    }
    else
    {
        // Touching a page past the object's end would stop the player with SIGBUS.
        struct stat status = {};
        if (fstat(m_Fd, &status) != 0 || status.st_size < 0 || static_cast<uint64_t>(status.st_size) < m_Size)
        {
            PrintConsole("NScreenSharedMem: Shared memory is too small: %lld bytes, %llu expected\n",
                static_cast<long long>(status.st_size), static_cast<unsigned long long>(m_Size));
            Close();
            return false;
        }
    }
    void* map = mmap(nullptr, m_Size, PROT_READ | PROT_WRITE, MAP_SHARED, m_Fd, 0);
    if (map == MAP_FAILED)
    {
        PrintConsole("NScreenSharedMem: Unable to map shared memory: %d, errno: %s\n", m_Fd, std::strerror(errno));
        Close();
        return false;
    }
    m_Map = map;
    if (m_Owner)
    {
        pthread_mutexattr_t attributes;
        pthread_mutexattr_init(&attributes);
        pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED);
        // A process that dies holding it does not leave the other waiting for ever.
        pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST);
        pthread_mutex_init(&GetHeader()->mutex, &attributes);
        pthread_mutexattr_destroy(&attributes);
    }
    return true;
}

void NScreenSharedMem::Close()
{
    if (m_Map != nullptr)
    {
        if (m_Owner)
            pthread_mutex_destroy(&GetHeader()->mutex);
        munmap(m_Map, m_Size);
        m_Map = nullptr;
    }
    if (m_Fd >= 0)
    {
        close(m_Fd);
        m_Fd = -1;
        if (m_Owner)
            shm_unlink((core::string("/") + m_Name).c_str());
    }
}

bool NScreenSharedMem::Lock()
{
    if (m_Map == nullptr)
        return false;
    // The host may shrink the object after it was mapped, and touching a page past its new end
    // would stop the player with SIGBUS: such a segment is let go before it is touched.
    struct stat status = {};
    if (fstat(m_Fd, &status) != 0 || status.st_size < 0 || static_cast<uint64_t>(status.st_size) < m_Size)
    {
        PrintConsole("NScreenSharedMem: Shared memory shrank: %lld bytes, %llu expected\n",
            static_cast<long long>(status.st_size), static_cast<unsigned long long>(m_Size));
        Close();
        return false;
    }
    timespec deadline;
    clock_gettime(CLOCK_REALTIME, &deadline);
    deadline.tv_nsec += kNScreenLockWaitNanoseconds;
    if (deadline.tv_nsec >= 1000000000L)
    {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000L;
    }
    const int result = pthread_mutex_timedlock(&GetHeader()->mutex, &deadline);
    if (result == EOWNERDEAD)
    {
        pthread_mutex_consistent(&GetHeader()->mutex);
        return true;
    }
    return result == 0;
}

void NScreenSharedMem::Unlock()
{
    if (m_Map != nullptr)
        pthread_mutex_unlock(&GetHeader()->mutex);
}

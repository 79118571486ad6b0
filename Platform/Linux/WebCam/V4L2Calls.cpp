/*
 * Forwards each call to the system and keeps the pointer through which the capture reaches them. A
 * replacement takes effect at the next GetV4L2Calls, so swap only while no device is open, or its
 * descriptor and mappings would go to the other calls.
 */
#include "Platform/Linux/WebCam/V4L2Calls.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace
{
V4L2Calls s_RealV4L2Calls;
// Never null, so GetV4L2Calls can dereference it unchecked.
V4L2Calls* s_V4L2Calls = &s_RealV4L2Calls;
} // namespace

bool V4L2Calls::Exists(const char* path)
{
    struct stat info;
    return stat(path, &info) == 0;
}

int V4L2Calls::Open(const char* path, int flags)
{
    return open(path, flags);
}

int V4L2Calls::Close(int fd)
{
    return close(fd);
}

int V4L2Calls::Ioctl(int fd, unsigned long request, void* argument)
{
    int result;
    // A signal may interrupt a request; it is made again.
    do
        result = ioctl(fd, request, argument);
    while (result == -1 && errno == EINTR);
    return result;
}

void* V4L2Calls::Map(size_t length, int fd, int64_t offset)
{
    void* address = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, static_cast<off_t>(offset));
    // mmap reports failure as MAP_FAILED, which is not null.
    return address == MAP_FAILED ? nullptr : address;
}

int V4L2Calls::Unmap(void* address, size_t length)
{
    return munmap(address, length);
}

void SetV4L2Calls(V4L2Calls* calls)
{
    s_V4L2Calls = calls != nullptr ? calls : &s_RealV4L2Calls;
}

V4L2Calls& GetV4L2Calls()
{
    return *s_V4L2Calls;
}

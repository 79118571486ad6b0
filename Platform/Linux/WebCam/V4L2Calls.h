#pragma once
// The system calls webcam capture makes on Video4Linux2 device nodes, behind one interface so that
// tests can stand in a device of their own (there is no camera on a build machine). The default
// makes the real calls. Main thread.
#include <cstddef>
#include <cstdint>

class V4L2Calls
{
public:
    virtual ~V4L2Calls() = default;
    /// Whether the path exists (stat succeeds).
    virtual bool Exists(const char* path);
    /// open(2); -1 with errno on failure.
    virtual int Open(const char* path, int flags);
    virtual int Close(int fd);
    /// ioctl(2) with the request's record; -1 with errno on failure.
    virtual int Ioctl(int fd, unsigned long request, void* argument);
    /// A shared read-write mapping of the device's memory; null on failure (errno set).
    virtual void* Map(size_t length, int fd, int64_t offset);
    virtual int Unmap(void* address, size_t length);
};

/// Installs the calls (kept, not copied); null restores the real ones.
void SetV4L2Calls(V4L2Calls* calls);
V4L2Calls& GetV4L2Calls();

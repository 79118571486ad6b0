#pragma once
// A buffered socket stream whose rings are pumped by two threads of its own, "QueltSocketReader"
// and "QueltSocketWriter": the owner only copies bytes into and out of memory. Each ring has one
// producer and one consumer (the owner and one thread), so the data path takes no lock. The
// threads notice a shutdown within 10 ms; the destructor shuts down, wakes and joins them.
#include <cstdint>

#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Networking/Sockets/BufferedSocketStream.h"

class ThreadedSocketStream : public BufferedSocketStream
{
public:
    ThreadedSocketStream(int descriptor, uint32_t sendMaximum, uint32_t receiveMaximum);
    ~ThreadedSocketStream() override;

    /// The threads move the bytes: this only answers whether the stream is connected.
    bool Poll(uint32_t milliseconds) override;

private:
    static void* RunReader(void* userData);
    static void* RunWriter(void* userData);

    Thread m_Reader;
    Thread m_Writer;
};

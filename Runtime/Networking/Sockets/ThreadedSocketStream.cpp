#include "Runtime/Networking/Sockets/ThreadedSocketStream.h"

namespace
{
// How long a thread waits for the socket before it looks at the connected flag again.
constexpr int kThreadWaitMilliseconds = 10;
}

ThreadedSocketStream::ThreadedSocketStream(int descriptor, uint32_t sendMaximum, uint32_t receiveMaximum)
    : BufferedSocketStream(descriptor, sendMaximum, receiveMaximum, false)
{
    m_Reader.SetName("QueltSocketReader");
    m_Reader.Run(&ThreadedSocketStream::RunReader, this);
    m_Writer.SetName("QueltSocketWriter");
    m_Writer.Run(&ThreadedSocketStream::RunWriter, this);
}

ThreadedSocketStream::~ThreadedSocketStream()
{
    Shutdown();
    m_Reader.WaitForExit(true);
    m_Writer.WaitForExit(true);
}

bool ThreadedSocketStream::Poll(uint32_t)
{
    return IsConnected();
}

void* ThreadedSocketStream::RunReader(void* userData)
{
    ThreadedSocketStream& stream = *static_cast<ThreadedSocketStream*>(userData);
    while (stream.m_Connected.load())
    {
        // A full ring waits for the owner to take bytes rather than spinning on a readable socket.
        stream.m_ReceiveRing.GetSpaceEvent().Wait(
            [&stream] { return stream.m_ReceiveRing.IsFull() && stream.m_Connected.load(); });
        if (stream.WaitForReadable(kThreadWaitMilliseconds))
            stream.ReceiveIntoRing();
    }
    return nullptr;
}

void* ThreadedSocketStream::RunWriter(void* userData)
{
    ThreadedSocketStream& stream = *static_cast<ThreadedSocketStream*>(userData);
    while (stream.m_Connected.load())
    {
        stream.m_SendRing.GetDataEvent().Wait(
            [&stream] { return stream.m_SendRing.IsEmpty() && stream.m_Connected.load(); });
        if (stream.WaitForWritable(kThreadWaitMilliseconds))
            stream.SendFromRing();
    }
    return nullptr;
}

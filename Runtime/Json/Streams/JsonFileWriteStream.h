#pragma once
// A buffered byte stream into a file that the JSON writers write to (their stream concept: Put,
// Flush), 65536 bytes at a time. A write the file system takes short (a full disk) is not lost
// silently: the stream remembers it, reports it once with the path, and Finish answers false.
//
//     JsonFileWriteStream stream("/data/settings.json", kMemTempAlloc);
//     transfer.OutputToStream(stream, true);
//     if (!stream.Finish()) ...   // the file is incomplete
//
// One thread.
#include <cstddef>
#include <cstdint>

#include "Runtime/FileSystem/FileAccessor.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/MemoryLabels.h"

class JsonFileWriteStream
{
public:
    using Ch = char;
    static constexpr size_t kBufferSize = 65536;

    /// Creates or truncates the file for writing; closed when the file or the buffer fails.
    JsonFileWriteStream(const char* path, MemLabelIdentifier bufferLabel);
    /// Finishes an open stream.
    virtual ~JsonFileWriteStream();
    JsonFileWriteStream(const JsonFileWriteStream&) = delete;
    JsonFileWriteStream& operator=(const JsonFileWriteStream&) = delete;

    /// Stores a byte, writing the buffer out first when it is full; nothing on a closed stream.
    void Put(char c)
    {
        if (!m_Open)
            return;
        if (m_Current == m_End)
            Flush();
        *m_Current++ = c;
    }
    /// Writes the buffered bytes at the file offset.
    void Flush();
    /// Flushes and closes the file: true when every byte put reached it (false for a closed stream).
    bool Finish();
    bool IsOpen() const { return m_Open; }
    /// True once a write or the close lost bytes.
    bool HasFailed() const { return m_Failed; }

private:
    void Fail();

    MemLabelIdentifier m_BufferLabel;
    FileAccessor m_File;
    char* m_Buffer = nullptr;
    char* m_End = nullptr;
    char* m_Current = nullptr;
    uint64_t m_FileOffset = 0;
    bool m_Open = false;
    bool m_Failed = false;
    bool m_Finished = false;
    core::string m_Path;
};

#pragma once
// A buffered byte stream over a file that the JSON parser reads from (the parser's stream concept:
// Peek, Take, Tell), 65536 bytes at a time. The end of the file reads as a 0 byte, so the file needs
// no terminator; a file that cannot be opened reads as an empty text.
//
//     JsonFileReadStream stream("/data/settings.json", kMemTempAlloc);
//     JsonReadTransfer transfer(stream, kNoTransferOptions);
//
// One thread.
#include <cstddef>
#include <cstdint>

#include "Runtime/FileSystem/FileAccessor.h"
#include "Runtime/Memory/MemoryLabels.h"

class JsonFileReadStream
{
public:
    using Ch = char;
    static constexpr size_t kBufferSize = 65536;

    /// Opens the file for reading and fills the buffer; closed when the file or the buffer fails.
    JsonFileReadStream(const char* path, MemLabelIdentifier bufferLabel);
    virtual ~JsonFileReadStream();
    JsonFileReadStream(const JsonFileReadStream&) = delete;
    JsonFileReadStream& operator=(const JsonFileReadStream&) = delete;

    /// The byte at the position; 0 at the end and on a closed stream.
    char Peek() const { return m_Current != nullptr ? *m_Current : '\0'; }
    /// The byte at the position, then the position moves on. Inline inside a chunk: the parser
    /// takes every byte of the text through here.
    char Take()
    {
        if (m_Current != nullptr && m_Current < m_Last)
            return *m_Current++;
        return TakeAtChunkEnd();
    }
    /// Bytes taken so far.
    size_t Tell() const;
    bool IsOpen() const { return m_Open; }

    // Writing belongs to the write stream; the parser never calls these on a read stream.
    char* PutBegin() { return nullptr; }
    void Put(char) {}
    void Flush() {}
    size_t PutEnd(char*) { return 0; }

private:
    char TakeAtChunkEnd();
    void Advance();

    MemLabelIdentifier m_BufferLabel;
    FileAccessor m_File;
    char* m_Buffer = nullptr;
    char* m_Last = nullptr;
    char* m_Current = nullptr;
    size_t m_ChunkSize = 0;
    uint64_t m_FileOffset = 0;
    bool m_End = false;
    bool m_Open = false;
};

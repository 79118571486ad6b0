/*
 * Serves FMOD's file reads from a download's memory while bytes still arrive. Open receives the
 * stream in place of a file name and allocates a small record, which read, seek and close get back
 * as user data. Read and seek move the record's position under the stream's lock. Close frees the
 * record and leaves the stream alone, so the stream has to outlive the open file.
 */
#include "Modules/Audio/Public/AudioClipStreamCallbacks.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "Runtime/Core/Services/MovieDataStream.h"
#include "Runtime/Memory/Allocation.h"

namespace
{
// What the kit's open hands back as user data: where the reads stand.
struct AudioClipStreamFile
{
    MovieDataStream* stream;
    // Within the bytes received when it was set: a read adds just what it copied, and a seek
    // refuses anything further.
    uint32_t position;
    uint32_t totalSize;
};

// Locks a stream for a scope.
class StreamLock
{
public:
    explicit StreamLock(MovieDataStream& stream) : m_Stream(stream) { m_Stream.Lock(); }
    ~StreamLock() { m_Stream.Unlock(); }
    StreamLock(const StreamLock&) = delete;
    StreamLock& operator=(const StreamLock&) = delete;

private:
    MovieDataStream& m_Stream;
};
} // namespace

FMOD_RESULT AudioClipStreamOpen(const char* name, int unicode, uint64_t* fileSize, void** handle, void** userData)
{
    (void)unicode;
    MovieDataStream* stream = reinterpret_cast<MovieDataStream*>(const_cast<char*>(name));
    if (stream == nullptr || fileSize == nullptr || handle == nullptr || userData == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    StreamLock lock(*stream);
    // Tested before the allocation, so a not-ready answer leaves no record to free.
    if (stream->GetSize() == 0)
        return FMOD_ERR_NOTREADY;
    void* memory = AllocateMemory(sizeof(AudioClipStreamFile), alignof(AudioClipStreamFile), kMemAudio,
        kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__);
    if (memory == nullptr)
        return FMOD_ERR_MEMORY;
    *fileSize = stream->GetTotalSize();
    *userData = new (memory) AudioClipStreamFile{stream, 0, stream->GetTotalSize()};
    *handle = stream;
    return FMOD_OK;
}

FMOD_RESULT AudioClipStreamClose(void* handle, void* userData)
{
    if (handle == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    FreeMemory(userData, kMemAudio);
    return FMOD_OK;
}

FMOD_RESULT AudioClipStreamRead(void* handle, void* buffer, unsigned int sizeBytes, unsigned int* bytesRead,
    void* userData)
{
    auto* file = static_cast<AudioClipStreamFile*>(userData);
    if (handle == nullptr || file == nullptr || bytesRead == nullptr || (buffer == nullptr && sizeBytes != 0))
        return FMOD_ERR_INVALID_PARAM;
    StreamLock lock(*file->stream);
    const uint32_t received = file->stream->GetSize();
    // Keeps the unsigned subtraction below from wrapping.
    if (received < file->position)
        return FMOD_ERR_NOTREADY;
    // With 1000 bytes received and position 900, a request for 256 copies 100 and leaves position
    // at 1000.
    const uint32_t count = std::min(sizeBytes, received - file->position);
    if (count != 0)
        memcpy(buffer, file->stream->GetData() + file->position, count);
    file->position += count;
    *bytesRead = count;
    return count < sizeBytes ? FMOD_ERR_FILE_EOF : FMOD_OK;
}

FMOD_RESULT AudioClipStreamSeek(void* handle, uint64_t position, void* userData)
{
    auto* file = static_cast<AudioClipStreamFile*>(userData);
    if (handle == nullptr || file == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    StreamLock lock(*file->stream);
    // Compared before narrowing: a position that passes is at most the 32-bit totalSize, so the
    // cast below loses nothing.
    if (position > file->stream->GetSize() || position > file->totalSize)
        return FMOD_ERR_FILE_COULDNOTSEEK;
    file->position = static_cast<uint32_t>(position);
    return FMOD_OK;
}

#pragma once
// A file a sound reads, through the four file callbacks the system was given (System::setFileSystem)
// or, without them, straight from disk. Its bytes are the range [offset, offset + length) of the
// file; reads past the range end early. Used by one thread at a time: the creating thread, then,
// for a stream, the mixer thread.
#include <cstdint>
#include <cstdio>

#include "Modules/Audio/Kit/AudioKitTypes.h"

namespace FMOD
{
struct AudioKitFileCallbacks
{
    FMOD_FILE_OPENCALLBACK open = nullptr;
    FMOD_FILE_CLOSECALLBACK close = nullptr;
    FMOD_FILE_READCALLBACK read = nullptr;
    FMOD_FILE_SEEKCALLBACK seek = nullptr;
};

class AudioKitFile
{
public:
    explicit AudioKitFile(const AudioKitFileCallbacks& callbacks) : m_Callbacks(callbacks) {}
    ~AudioKitFile() { Close(); }
    AudioKitFile(const AudioKitFile&) = delete;
    AudioKitFile& operator=(const AudioKitFile&) = delete;

    /// Opens `name` and keeps [offset, offset + length) of it (length 0: to the end). A range that
    /// does not lie in the file answers FMOD_ERR_FILE_BAD, as does a range longer than 4 GiB. On
    /// disk the offset may lie anywhere in a file of any size; the file callbacks speak 32 bits,
    /// so through them the file ends at 4 GiB.
    FMOD_RESULT Open(const char* name, uint64_t offset, uint32_t length);
    /// Reads `size` bytes at the current position; fewer at the end of the range (FMOD_ERR_FILE_EOF
    /// with `read` telling how many came).
    FMOD_RESULT Read(void* buffer, uint32_t size, uint32_t& read);
    /// Moves to `position` within the range.
    FMOD_RESULT Seek(uint32_t position);
    uint32_t Position() const { return m_Position; }
    uint32_t Length() const { return m_Length; }
    void Close();

private:
    FMOD_RESULT SeekFile(uint32_t position);

    AudioKitFileCallbacks m_Callbacks;
    void* m_Handle = nullptr;
    void* m_UserData = nullptr;
    FILE* m_Disk = nullptr;
    uint64_t m_Offset = 0;
    uint32_t m_Length = 0;
    uint32_t m_Position = 0;
};
}

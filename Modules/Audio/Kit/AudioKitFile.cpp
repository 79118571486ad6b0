/*
 * Presents a byte range of a file as if it were a whole file, over either a disk stream or the
 * given callbacks. Open picks the source and fixes the range, and Read and Seek then work in
 * positions relative to its start. The position never passes the range's length, which the
 * subtraction in Read relies on.
 */
#include "Modules/Audio/Kit/AudioKitFile.h"

#include "Modules/Audio/Kit/AudioKitResult.h"

namespace FMOD
{
FMOD_RESULT AudioKitFile::Open(const char* name, uint64_t offset, uint32_t length)
{
    // Through callbacks the name is the callbacks' to read (a download's stream object, say).
    if (name == nullptr || (m_Callbacks.open == nullptr && name[0] == '\0'))
        return FMOD_ERR_INVALID_PARAM;
    Close();
    uint64_t size = 0;
    if (m_Callbacks.open != nullptr)
    {
        uint64_t fileSize = 0;
        const FMOD_RESULT result = m_Callbacks.open(name, 0, &fileSize, &m_Handle, &m_UserData);
        if (result != FMOD_OK)
        {
            // With no handle kept, Close will not call the close callback for an open that failed.
            m_Handle = nullptr;
            return result;
        }
        size = fileSize;
    }
    else
    {
        m_Disk = fopen(name, "rb");
        if (m_Disk == nullptr)
            return FMOD_ERR_FILE_NOTFOUND;
        if (fseeko(m_Disk, 0, SEEK_END) != 0)
            return FMOD_ERR_FILE_BAD;
        const off_t end = ftello(m_Disk);
        if (end < 0)
            return FMOD_ERR_FILE_BAD;
        size = static_cast<uint64_t>(end);
    }
    // The offset is tested first so that `size - offset` cannot wrap. In a 100-byte file, offset
    // 40 with length 0 gives 60 bytes, and offset 100 gives a valid empty range. A refused range
    // leaves the source open until Close or the destructor.
    if (offset > size || (length != 0 && length > size - offset) || (length == 0 && size - offset > UINT32_MAX))
        return FMOD_ERR_FILE_BAD;
    m_Offset = offset;
    m_Length = length != 0 ? length : static_cast<uint32_t>(size - offset);
    return SeekFile(0);
}

FMOD_RESULT AudioKitFile::SeekFile(uint32_t position)
{
    const uint64_t absolute = m_Offset + position;
    FMOD_RESULT result = FMOD_OK;
    if (m_Disk != nullptr)
        result = fseeko(m_Disk, static_cast<off_t>(absolute), SEEK_SET) == 0 ? FMOD_OK : FMOD_ERR_FILE_BAD;
    else if (m_Handle != nullptr && m_Callbacks.seek != nullptr)
        result = m_Callbacks.seek(m_Handle, absolute, m_UserData);
    else if (m_Handle == nullptr)
        result = FMOD_ERR_FILE_BAD;
    // The position changes only when the source really moved, so the two stay in step.
    if (result == FMOD_OK)
        m_Position = position;
    return result;
}

FMOD_RESULT AudioKitFile::Seek(uint32_t position)
{
    if (position > m_Length)
        return FMOD_ERR_FILE_COULDNOTSEEK;
    return SeekFile(position);
}

FMOD_RESULT AudioKitFile::Read(void* buffer, uint32_t size, uint32_t& read)
{
    read = 0;
    // With 10 bytes left, a request for 16 reads 10 and answers end of file; a request for exactly
    // 10 answers FMOD_OK.
    const uint32_t wanted = size < m_Length - m_Position ? size : m_Length - m_Position;
    if (wanted > 0)
    {
        if (m_Disk != nullptr)
        {
            read = static_cast<uint32_t>(fread(buffer, 1, wanted, m_Disk));
            if (read < wanted && ferror(m_Disk) != 0)
                return FMOD_ERR_FILE_BAD;
        }
        else if (m_Handle != nullptr && m_Callbacks.read != nullptr)
        {
            unsigned int got = 0;
            const FMOD_RESULT result = m_Callbacks.read(m_Handle, buffer, wanted, &got, m_UserData);
            if (result != FMOD_OK && result != FMOD_ERR_FILE_EOF)
                return result;
            // A callback never gives more than it was asked for, whatever it says.
            read = got < wanted ? got : wanted;
        }
        else
        {
            return FMOD_ERR_FILE_BAD;
        }
    }
    m_Position += read;
    return read < size ? FMOD_ERR_FILE_EOF : FMOD_OK;
}

void AudioKitFile::Close()
{
    if (m_Disk != nullptr)
        fclose(m_Disk);
    else if (m_Handle != nullptr && m_Callbacks.close != nullptr)
        m_Callbacks.close(m_Handle, m_UserData);
    // Clearing these makes a second Close harmless; the callbacks stay, so the object can be
    // opened again.
    m_Disk = nullptr;
    m_Handle = nullptr;
    m_UserData = nullptr;
    m_Length = 0;
    m_Position = 0;
}
}

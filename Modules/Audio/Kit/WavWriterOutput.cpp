/*
 * Renders a system's mix to a float WAV file on the caller's thread, one block per call. Start
 * opens the file and writes a header with a data size of 0, RunOfflineBlock appends blocks and
 * counts their bytes, and Stop writes the header again with the final sizes. A file whose output
 * was not stopped therefore still claims to be empty.
 */
#include "Modules/Audio/Kit/WavWriterOutput.h"

#include <cstring>

#include "Modules/Audio/Kit/AudioKitMemory.h"
#include "Modules/Audio/Kit/System.h"

namespace
{
// Shifts put the low byte first whatever the byte order of the machine.
void PutWavWord(uint8_t* at, uint32_t value)
{
    for (int index = 0; index < 4; ++index)
        at[index] = static_cast<uint8_t>(value >> (8 * index));
}

void PutWavHalf(uint8_t* at, uint16_t value)
{
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
}
}

WavWriterOutput::~WavWriterOutput()
{
    Stop();
}

FMOD_RESULT WavWriterOutput::Start(FMOD::System& system, int rate, int channels, unsigned int blockLength, int)
{
    if (m_FileName.empty())
        return FMOD_ERR_OUTPUT_INIT;
    m_System = &system;
    m_Rate = rate;
    m_Channels = channels;
    m_BlockFloats = static_cast<size_t>(blockLength) * static_cast<size_t>(channels);
    m_Block = static_cast<float*>(AudioKitAllocate(m_BlockFloats * sizeof(float), FMOD_MEMORY_NORMAL, "output block"));
    if (m_Block == nullptr)
        return FMOD_ERR_MEMORY;
    m_File = fopen(m_FileName.c_str(), "wb");
    if (m_File == nullptr)
        return FMOD_ERR_OUTPUT_INIT;
    m_DataBytes = 0;
    WriteHeader();
    return FMOD_OK;
}

void WavWriterOutput::WriteHeader()
{
    // RIFF, a format chunk of IEEE float samples, and the data chunk's header.
    uint8_t header[44] = {};
    // Capped so that 36 + dataBytes still fits in 32 bits; a longer render gets the largest size
    // instead of one that wrapped round to a small number.
    const uint32_t dataBytes = m_DataBytes > 0xFFFFFFFFu - 36 ? 0xFFFFFFFFu - 36 : static_cast<uint32_t>(m_DataBytes);
    memcpy(header, "RIFF", 4);
    PutWavWord(header + 4, 36 + dataBytes);
    memcpy(header + 8, "WAVE", 4);
    memcpy(header + 12, "fmt ", 4);
    PutWavWord(header + 16, 16);
    PutWavHalf(header + 20, 3);
    PutWavHalf(header + 22, static_cast<uint16_t>(m_Channels));
    PutWavWord(header + 24, static_cast<uint32_t>(m_Rate));
    PutWavWord(header + 28, static_cast<uint32_t>(m_Rate * m_Channels * 4));
    PutWavHalf(header + 32, static_cast<uint16_t>(m_Channels * 4));
    PutWavHalf(header + 34, 32);
    memcpy(header + 36, "data", 4);
    PutWavWord(header + 40, dataBytes);
    fseek(m_File, 0, SEEK_SET);
    fwrite(header, 1, sizeof(header), m_File);
    // Back to the end, or the next block would overwrite what follows the header.
    fseek(m_File, 0, SEEK_END);
}

void WavWriterOutput::RunOfflineBlock()
{
    if (m_File == nullptr)
        return;
    m_System->MixBlock(m_Block);
    // Counts what fwrite reports, so a short write does not inflate the size in the header.
    m_DataBytes += fwrite(m_Block, 1, m_BlockFloats * sizeof(float), m_File);
}

void WavWriterOutput::Stop()
{
    // A second Stop, such as the destructor's after an explicit one, finds no file and leaves the
    // header alone.
    if (m_File != nullptr)
    {
        WriteHeader();
        fclose(m_File);
        m_File = nullptr;
    }
    AudioKitFree(m_Block, FMOD_MEMORY_NORMAL, "output block");
    m_Block = nullptr;
}

#pragma once
// The offline file output: each System::update mixes one block and appends it to a 32-bit float
// WAV file, whose sizes are written when the output stops.
#include <cstdio>
#include <string>

#include "Modules/Audio/Kit/AudioOutput.h"

class WavWriterOutput final : public AudioOutput
{
public:
    explicit WavWriterOutput(const char* fileName) : m_FileName(fileName != nullptr ? fileName : "") {}
    ~WavWriterOutput() override;
    FMOD_RESULT Start(FMOD::System& system, int rate, int channels, unsigned int blockLength, int blockCount) override;
    void Stop() override;
    bool IsOffline() const override { return true; }
    void RunOfflineBlock() override;
    FMOD_OUTPUTTYPE ReportedType() const override { return FMOD_OUTPUTTYPE_WAVWRITER_NRT; }

private:
    void WriteHeader();

    std::string m_FileName;
    FMOD::System* m_System = nullptr;
    FILE* m_File = nullptr;
    float* m_Block = nullptr;
    size_t m_BlockFloats = 0;
    int m_Rate = 0;
    int m_Channels = 0;
    uint64_t m_DataBytes = 0;
};

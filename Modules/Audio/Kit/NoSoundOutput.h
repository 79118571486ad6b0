#pragma once
// Outputs with no device. In real time a thread of the kit mixes a block every block length and
// drops it; offline ("fast") each System::update mixes one block at once.
#include "Modules/Audio/Kit/AudioOutput.h"
#include "Runtime/Core/Threads/Thread.h"

class NoSoundOutput final : public AudioOutput
{
public:
    explicit NoSoundOutput(bool offline) : m_Offline(offline) {}
    ~NoSoundOutput() override;
    FMOD_RESULT Start(FMOD::System& system, int rate, int channels, unsigned int blockLength, int blockCount) override;
    void Stop() override;
    bool IsOffline() const override { return m_Offline; }
    void RunOfflineBlock() override;
    FMOD_OUTPUTTYPE ReportedType() const override
    {
        return m_Offline ? FMOD_OUTPUTTYPE_NOSOUND_NRT : FMOD_OUTPUTTYPE_NOSOUND;
    }

private:
    static void* ThreadMain(void* userData);

    bool m_Offline;
    FMOD::System* m_System = nullptr;
    float* m_Block = nullptr;
    double m_BlockSeconds = 0.0;
    Thread m_Thread;
};

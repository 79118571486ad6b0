/*
 * Drives the system's mixer without a sound device, writing block after block into one buffer that
 * nobody plays. In real time a thread started by Start paces itself against a steady clock;
 * offline no thread exists and the caller triggers each block through RunOfflineBlock. Stop ends
 * the thread, if there is one, and frees the buffer.
 */
#include "Modules/Audio/Kit/NoSoundOutput.h"

#include <chrono>
#include <cstring>

#include "Modules/Audio/Kit/AudioKitMemory.h"
#include "Modules/Audio/Kit/System.h"

NoSoundOutput::~NoSoundOutput()
{
    Stop();
}

FMOD_RESULT NoSoundOutput::Start(FMOD::System& system, int rate, int channels, unsigned int blockLength, int)
{
    m_System = &system;
    m_BlockSeconds = static_cast<double>(blockLength) / static_cast<double>(rate);
    const size_t bytes = static_cast<size_t>(blockLength) * static_cast<size_t>(channels) * sizeof(float);
    m_Block = static_cast<float*>(AudioKitAllocate(bytes, FMOD_MEMORY_NORMAL, "output block"));
    if (m_Block == nullptr)
        return FMOD_ERR_MEMORY;
    memset(m_Block, 0, bytes);
    if (m_Offline)
        return FMOD_OK;
    m_Thread.SetName("Audio Kit Mixer");
    return m_Thread.Run(&NoSoundOutput::ThreadMain, this) ? FMOD_OK : FMOD_ERR_OUTPUT_INIT;
}

void NoSoundOutput::Stop()
{
    // The thread mixes into m_Block, so it must have ended before the block is freed.
    if (m_Thread.IsRunning())
        m_Thread.WaitForExit(true);
    AudioKitFree(m_Block, FMOD_MEMORY_NORMAL, "output block");
    m_Block = nullptr;
}

void NoSoundOutput::RunOfflineBlock()
{
    // There is no block before Start or after Stop, and the call then does nothing.
    if (m_Block != nullptr)
        m_System->MixBlock(m_Block);
}

void* NoSoundOutput::ThreadMain(void* userData)
{
    NoSoundOutput& output = *static_cast<NoSoundOutput*>(userData);
    using Clock = std::chrono::steady_clock;
    const auto blockDuration = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(output.m_BlockSeconds));
    auto due = Clock::now();
    while (!output.m_Thread.IsQuitSignaled())
    {
        output.m_System->MixBlock(output.m_Block);
        // The deadline advances by whole blocks rather than from the current time, so inaccuracies
        // in sleeping do not add up. With 1024 frames at 48000 Hz a block lasts about 21.3 ms; up
        // to about 85 ms of lateness is made up by mixing without sleep, and beyond that the
        // schedule restarts from now.
        due += blockDuration;
        const auto now = Clock::now();
        // A mixer held up for more than a few blocks (a stopped process) does not race to catch up.
        if (now > due + 4 * blockDuration)
            due = now;
        if (due > now)
            Thread::Sleep(std::chrono::duration<double>(due - now).count());
    }
    return nullptr;
}

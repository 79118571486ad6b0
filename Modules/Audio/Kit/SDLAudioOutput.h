#pragma once
// The device output: SDL's audio device in 32-bit float at the mixer's rate and channels. SDL's
// audio thread is the mixer thread: its callback mixes as many blocks as the device asks for,
// keeping what is left of a block for the next call. The audio subsystem is started here, not by
// the window system, and counted so several systems may share it.
#include <atomic>
#include <cstdint>

#include "Modules/Audio/Kit/AudioOutput.h"

class SDLAudioOutput final : public AudioOutput
{
public:
    ~SDLAudioOutput() override;
    FMOD_RESULT Start(FMOD::System& system, int rate, int channels, unsigned int blockLength, int blockCount) override;
    void Stop() override;
    FMOD_OUTPUTTYPE ReportedType() const override;
    bool PollDeviceListChanged() override;

    /// Starts and stops SDL's audio subsystem for a caller (counted); false when it cannot start.
    static bool AcquireSubsystem();
    static void ReleaseSubsystem();
    /// The type SDL's current driver stands for ("alsa", "pulseaudio", "dsp", "esd"; any other:
    /// FMOD_OUTPUTTYPE_UNKNOWN). Needs the subsystem.
    static FMOD_OUTPUTTYPE CurrentDriverType();
    /// The playback devices: SDL's list, or one device named after the driver when SDL lists none.
    static int DriverCount();
    static void DriverInfo(int index, char* name, int nameLength, FMOD_GUID* guid);
    /// The device's own rate and channel count where SDL knows them (else 48000 and 2 stay).
    static void DriverFormat(int index, int* rate, int* channels);

private:
    static void Callback(void* userData, uint8_t* stream, int length);

    FMOD::System* m_System = nullptr;
    uint32_t m_Device = 0;
    bool m_AcquiredSubsystem = false;
    float* m_Block = nullptr;
    size_t m_BlockFloats = 0;
    size_t m_BlockRead = 0;
    int m_LastDeviceCount = -1;
};

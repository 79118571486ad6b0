/*
 * Plays the system's mix through SDL, whose audio callback asks for samples and so sets the pace
 * of the mixer. The callback cuts the mixer's fixed blocks to whatever size SDL requests and
 * carries the rest over to its next call. The static functions describe SDL's driver and playback
 * devices, and need the audio subsystem to be up for useful answers. That subsystem is shared
 * through a counted acquire and release, and each started output holds one count until Stop.
 */
#include "Modules/Audio/Kit/SDLAudioOutput.h"

#include <SDL.h>

#include <cstring>
#include <mutex>

#include "Modules/Audio/Kit/AudioKitDriverGUID.h"
#include "Modules/Audio/Kit/AudioKitMemory.h"
#include "Modules/Audio/Kit/System.h"

namespace
{
// The name SDL gives the one device of a driver that lists no devices of its own.
constexpr const char* kSDLDefaultOutputDeviceName = "System audio output device";

// Guards the count and the SDL calls tied to it, so one thread cannot shut the subsystem down
// while another is acquiring it.
std::mutex g_SDLAudioSubsystemLock;
int g_SDLAudioSubsystemUsers = 0;

void CopySDLAudioName(char* destination, int capacity, const char* source)
{
    if (destination == nullptr || capacity <= 0)
        return;
    // Reserves one byte for the terminator, so a longer name is cut: with capacity 4, "Speaker"
    // becomes "Spe".
    const size_t length = strnlen(source, static_cast<size_t>(capacity - 1));
    memcpy(destination, source, length);
    destination[length] = '\0';
}
}

bool SDLAudioOutput::AcquireSubsystem()
{
    std::lock_guard<std::mutex> lock(g_SDLAudioSubsystemLock);
    // Only the first user starts the subsystem. A failed start leaves the count at 0, so the next
    // call tries again and no release is owed.
    if (g_SDLAudioSubsystemUsers == 0 && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return false;
    ++g_SDLAudioSubsystemUsers;
    return true;
}

void SDLAudioOutput::ReleaseSubsystem()
{
    std::lock_guard<std::mutex> lock(g_SDLAudioSubsystemLock);
    // Only the last user shuts the subsystem down; a release with the count at 0 does nothing.
    if (g_SDLAudioSubsystemUsers > 0 && --g_SDLAudioSubsystemUsers == 0)
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

FMOD_OUTPUTTYPE SDLAudioOutput::CurrentDriverType()
{
    const char* driver = SDL_GetCurrentAudioDriver();
    if (driver == nullptr)
        return FMOD_OUTPUTTYPE_UNKNOWN;
    struct DriverType
    {
        const char* name;
        FMOD_OUTPUTTYPE type;
    };
    static constexpr DriverType kDriverTypes[] = {
        {"alsa", FMOD_OUTPUTTYPE_ALSA},
        {"pulseaudio", FMOD_OUTPUTTYPE_PULSEAUDIO},
        {"dsp", FMOD_OUTPUTTYPE_OSS},
        {"esd", FMOD_OUTPUTTYPE_ESD},
    };
    for (const DriverType& row : kDriverTypes)
    {
        if (strcmp(driver, row.name) == 0)
            return row.type;
    }
    return FMOD_OUTPUTTYPE_UNKNOWN;
}

int SDLAudioOutput::DriverCount()
{
    if (SDL_GetCurrentAudioDriver() == nullptr)
        return 0;
    const int count = SDL_GetNumAudioDevices(0);
    // SDL may report a negative count when it cannot list devices explicitly, though the default
    // one may still open. Both that and 0 are presented as a single device.
    return count > 0 ? count : 1;
}

void SDLAudioOutput::DriverInfo(int index, char* name, int nameLength, FMOD_GUID* guid)
{
    const char* driver = SDL_GetCurrentAudioDriver();
    const int count = SDL_GetNumAudioDevices(0);
    const char* device = count > 0 ? SDL_GetAudioDeviceName(index, 0) : nullptr;
    // A driver with only its default device (SDL's "dummy", "disk") lists that device under a
    // generic name; the driver's own name says more.
    if (count == 1 && device != nullptr && strcmp(device, kSDLDefaultOutputDeviceName) == 0)
        device = nullptr;
    // Falls back from the device name to the driver name and then to empty text. The identifier
    // below is built from the same text, so it follows the name shown and not the index.
    const char* shown = device != nullptr ? device : (driver != nullptr ? driver : "");
    CopySDLAudioName(name, nameLength, shown);
    if (guid != nullptr)
        *guid = AudioKitDriverGUID(shown);
}

void SDLAudioOutput::DriverFormat(int index, int* rate, int* channels)
{
    SDL_AudioSpec format{};
    const bool known = SDL_GetNumAudioDevices(0) > 0 ? SDL_GetAudioDeviceSpec(index, 0, &format) == 0
                                                       : SDL_GetDefaultAudioInfo(nullptr, &format, 0) == 0;
    // Unknown values leave the caller's rate and channels untouched, so both must hold usable
    // defaults before the call.
    if (!known)
        return;
    if (format.freq > 0)
        *rate = format.freq;
    if (format.channels > 0)
        *channels = format.channels;
}

SDLAudioOutput::~SDLAudioOutput()
{
    Stop();
}

FMOD_RESULT SDLAudioOutput::Start(FMOD::System& system, int rate, int channels, unsigned int blockLength, int)
{
    m_System = &system;
    if (!AcquireSubsystem())
        return FMOD_ERR_OUTPUT_INIT;
    // Tells Stop to give the count back. Start may fail further down with the subsystem or the
    // block already held, and Stop, which the destructor also runs, cleans up from any of those
    // points.
    m_AcquiredSubsystem = true;
    m_BlockFloats = static_cast<size_t>(blockLength) * static_cast<size_t>(channels);
    m_Block = static_cast<float*>(AudioKitAllocate(m_BlockFloats * sizeof(float), FMOD_MEMORY_NORMAL, "output block"));
    if (m_Block == nullptr)
        return FMOD_ERR_MEMORY;
    // Marks the block as used up, so the first callback mixes a new one instead of playing
    // uninitialised memory.
    m_BlockRead = m_BlockFloats;
    SDL_AudioSpec wanted{};
    wanted.freq = rate;
    wanted.format = AUDIO_F32SYS;
    wanted.channels = static_cast<Uint8>(channels);
    // The field has 16 bits, so a larger length would wrap without this limit. SDL's buffer need
    // not match the mixer's block, because Callback bridges the difference.
    wanted.samples = static_cast<Uint16>(blockLength > 32768 ? 32768 : blockLength);
    wanted.callback = &SDLAudioOutput::Callback;
    wanted.userdata = this;
    SDL_AudioSpec obtained{};
    // SDL converts to whatever the device wants, so the mixer keeps its own format.
    m_Device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (m_Device == 0)
        return FMOD_ERR_OUTPUT_INIT;
    m_LastDeviceCount = SDL_GetNumAudioDevices(0);
    // SDL opens devices paused, so playback begins only here, after the system, block and read
    // position that the callback uses are in place.
    SDL_PauseAudioDevice(m_Device, 0);
    return FMOD_OK;
}

void SDLAudioOutput::Stop()
{
    if (m_Device != 0)
    {
        // Closing the device ends its callbacks, which is why it comes before freeing the block
        // they read; the subsystem is released last, after its device is gone.
        SDL_CloseAudioDevice(m_Device);
        m_Device = 0;
    }
    AudioKitFree(m_Block, FMOD_MEMORY_NORMAL, "output block");
    m_Block = nullptr;
    if (m_AcquiredSubsystem)
    {
        ReleaseSubsystem();
        m_AcquiredSubsystem = false;
    }
}

FMOD_OUTPUTTYPE SDLAudioOutput::ReportedType() const
{
    return CurrentDriverType();
}

bool SDLAudioOutput::PollDeviceListChanged()
{
    if (m_Device == 0)
        return false;
    const int count = SDL_GetNumAudioDevices(0);
    const bool changed = count != m_LastDeviceCount;
    // Remembered at once, so each change of the count is reported by a single poll.
    m_LastDeviceCount = count;
    return changed;
}

void SDLAudioOutput::Callback(void* userData, uint8_t* stream, int length)
{
    SDLAudioOutput& output = *static_cast<SDLAudioOutput*>(userData);
    float* destination = reinterpret_cast<float*>(stream);
    size_t wanted = static_cast<size_t>(length) / sizeof(float);
    while (wanted > 0)
    {
        // With 1024 stereo frames the block holds 2048 floats. If SDL asks for 512 frames, 1024
        // floats, one call mixes and copies the first half and the next copies the second half
        // without mixing.
        if (output.m_BlockRead == output.m_BlockFloats)
        {
            output.m_System->MixBlock(output.m_Block);
            output.m_BlockRead = 0;
        }
        // Takes the smaller of what the block still holds and what SDL still wants; a request
        // longer than the block goes round again and mixes more.
        size_t take = output.m_BlockFloats - output.m_BlockRead;
        if (take > wanted)
            take = wanted;
        memcpy(destination, output.m_Block + output.m_BlockRead, take * sizeof(float));
        output.m_BlockRead += take;
        destination += take;
        wanted -= take;
    }
}

#pragma once
// The kit's enumerations, flag words and plain records. Values the engine stores or compares are
// fixed; the rest are the kit's own choice.
#include <cstddef>
#include <cstdint>

#include "Modules/Audio/Kit/AudioKitResult.h"

namespace FMOD
{
class System;
class Sound;
class Channel;
class ChannelGroup;
class DSP;
class DSPConnection;
class Reverb;
}

/// A 16-byte device identity.
struct FMOD_GUID
{
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
};

enum FMOD_OUTPUTTYPE : int
{
    FMOD_OUTPUTTYPE_AUTODETECT = 0,
    /// SDL's device on a driver none of the types below names.
    FMOD_OUTPUTTYPE_UNKNOWN = 1,
    /// No output: the mixer runs in real time on its own thread and its blocks are dropped.
    FMOD_OUTPUTTYPE_NOSOUND = 2,
    /// No output and no thread: one block per System::update.
    FMOD_OUTPUTTYPE_NOSOUND_NRT = 3,
    /// A 32-bit float WAV file, one block per System::update.
    FMOD_OUTPUTTYPE_WAVWRITER_NRT = 4,
    FMOD_OUTPUTTYPE_OSS = 5,
    FMOD_OUTPUTTYPE_ESD = 6,
    FMOD_OUTPUTTYPE_ALSA = 7,
    FMOD_OUTPUTTYPE_PULSEAUDIO = 8,
};

/// Speaker layouts; GetSpeakerModeChannelCount-style tables key on these values.
enum FMOD_SPEAKERMODE : int
{
    FMOD_SPEAKERMODE_RAW = 0,
    FMOD_SPEAKERMODE_MONO = 1,
    FMOD_SPEAKERMODE_STEREO = 2,
    FMOD_SPEAKERMODE_QUAD = 3,
    FMOD_SPEAKERMODE_SURROUND = 4,
    FMOD_SPEAKERMODE_5POINT1 = 5,
    FMOD_SPEAKERMODE_7POINT1 = 6,
    /// A stereo pair carrying a matrix-encoded surround mix.
    FMOD_SPEAKERMODE_PROLOGIC = 7,
    FMOD_SPEAKERMODE_MAX = 8,
};

enum FMOD_SOUND_FORMAT : int
{
    FMOD_SOUND_FORMAT_NONE = 0,
    FMOD_SOUND_FORMAT_PCM8 = 1,
    FMOD_SOUND_FORMAT_PCM16 = 2,
    FMOD_SOUND_FORMAT_PCM24 = 3,
    FMOD_SOUND_FORMAT_PCM32 = 4,
    FMOD_SOUND_FORMAT_PCMFLOAT = 5,
    FMOD_SOUND_FORMAT_IMAADPCM = 7,
    FMOD_SOUND_FORMAT_VAG = 8,
    FMOD_SOUND_FORMAT_MPEG = 11,
    FMOD_SOUND_FORMAT_VORBIS = 15,
};

enum FMOD_DSP_RESAMPLER : int
{
    FMOD_DSP_RESAMPLER_NOINTERP = 0,
    FMOD_DSP_RESAMPLER_LINEAR = 1,
};

enum FMOD_DSP_TYPE : int
{
    FMOD_DSP_TYPE_UNKNOWN = 0,
    /// A unit that only sums its inputs.
    FMOD_DSP_TYPE_MIXER = 1,
    /// A delay line fed back into itself ("FMOD Echo"): delay (ms), decay, dry and wet levels
    /// (EchoDSP.h).
    FMOD_DSP_TYPE_ECHO = 6,
    /// A second-order low-pass per channel: cutoff (Hz), resonance (BiquadFilterDSP.h).
    FMOD_DSP_TYPE_LOWPASS = 3,
    /// The high-pass of the same design.
    FMOD_DSP_TYPE_HIGHPASS = 5,
    /// A waveshaper: level (DistortionDSP.h).
    FMOD_DSP_TYPE_DISTORTION = 8,
    /// Three swinging taps on a delay line: dry and wet mixes, delay (ms), rate, depth, feedback
    /// (ChorusDSP.h).
    FMOD_DSP_TYPE_CHORUS = 12,
    /// A small reverb network ("SFX Reverb"), its levels in millibels (SfxReverbDSP.h).
    FMOD_DSP_TYPE_SFXREVERB = 17,
};

/// The windows getSpectrum weighs its samples by (AudioKitSpectrum.h).
enum FMOD_DSP_FFT_WINDOW : int
{
    FMOD_DSP_FFT_WINDOW_RECT = 0,
    FMOD_DSP_FFT_WINDOW_TRIANGLE = 1,
    FMOD_DSP_FFT_WINDOW_HAMMING = 2,
    FMOD_DSP_FFT_WINDOW_HANNING = 3,
    FMOD_DSP_FFT_WINDOW_BLACKMAN = 4,
    FMOD_DSP_FFT_WINDOW_BLACKMANHARRIS = 5,
};

enum FMOD_TIMEUNIT : uint32_t
{
    FMOD_TIMEUNIT_MS = 0x1,
    FMOD_TIMEUNIT_PCM = 0x2,
    FMOD_TIMEUNIT_PCMBYTES = 0x4,
    FMOD_TIMEUNIT_RAWBYTES = 0x8,
};

enum FMOD_DELAYTYPE : int
{
    FMOD_DELAYTYPE_END_MS = 0,
    /// The DSP clock at which a channel starts to sound.
    FMOD_DELAYTYPE_DSPCLOCK_START = 1,
    /// The DSP clock at which a channel stops.
    FMOD_DELAYTYPE_DSPCLOCK_END = 2,
    FMOD_DELAYTYPE_DSPCLOCK_PAUSE = 3,
};

enum FMOD_CHANNELINDEX : int
{
    FMOD_CHANNEL_FREE = -1,
    FMOD_CHANNEL_REUSE = -2,
};

using FMOD_MODE = uint32_t;
constexpr FMOD_MODE FMOD_DEFAULT = 0x00000000;
constexpr FMOD_MODE FMOD_LOOP_OFF = 0x00000001;
constexpr FMOD_MODE FMOD_LOOP_NORMAL = 0x00000002;
constexpr FMOD_MODE FMOD_2D = 0x00000008;
constexpr FMOD_MODE FMOD_3D = 0x00000010;
constexpr FMOD_MODE FMOD_CREATESTREAM = 0x00000080;
constexpr FMOD_MODE FMOD_CREATESAMPLE = 0x00000100;
constexpr FMOD_MODE FMOD_OPENUSER = 0x00000400;
constexpr FMOD_MODE FMOD_SOFTWARE = 0x00000040;
/// The sound opens on the kit's stream thread; createSound returns at once (see getOpenState).
constexpr FMOD_MODE FMOD_NONBLOCKING = 0x00010000;

/// Where a non-blocking open stands.
enum FMOD_OPENSTATE : int
{
    FMOD_OPENSTATE_READY = 0,
    FMOD_OPENSTATE_LOADING = 1,
    FMOD_OPENSTATE_ERROR = 2,
};

/// What a channel callback reports.
enum FMOD_CHANNEL_CALLBACKTYPE : int
{
    /// The channel ended (its sound ran out, its end clock passed, or it was stopped).
    FMOD_CHANNEL_CALLBACKTYPE_END = 0,
};

using FMOD_CHANNEL_CALLBACK = FMOD_RESULT (*)(FMOD::Channel* channel, FMOD_CHANNEL_CALLBACKTYPE type,
    void* commandData1, void* commandData2);

struct FMOD_VECTOR
{
    float x;
    float y;
    float z;
};

/// A channel's sends to the reverb: direct and room levels (millibels), flags and the unit the
/// send enters (null: the system's reverb).
struct FMOD_REVERB_CHANNELPROPERTIES
{
    int Direct;
    int Room;
    unsigned int Flags;
    FMOD::DSP* ConnectionPoint;
};

/// A 3D reverb's character: twenty 4-byte fields. Levels in millibels, times in seconds,
/// references in Hz, diffusion and density in percent (Reverb.h says which the kit hears).
struct FMOD_REVERB_PROPERTIES
{
    int Instance;
    int Environment;
    float EnvDiffusion;
    int Room;
    int RoomHF;
    int RoomLF;
    float DecayTime;
    float DecayHFRatio;
    float DecayLFRatio;
    int Reflections;
    float ReflectionsDelay;
    int Reverb;
    float ReverbDelay;
    float ModulationTime;
    float ModulationDepth;
    float HFReference;
    float LFReference;
    float Diffusion;
    float Density;
    unsigned int Flags;
};
static_assert(sizeof(FMOD_REVERB_PROPERTIES) == 80, "twenty 4-byte fields");

using FMOD_INITFLAGS = uint32_t;
constexpr FMOD_INITFLAGS FMOD_INIT_NORMAL = 0;

using FMOD_CAPS = uint32_t;
constexpr FMOD_CAPS FMOD_CAPS_NONE = 0;
// The sample formats a driver takes or gives.
constexpr FMOD_CAPS FMOD_CAPS_OUTPUT_FORMAT_PCM8 = 0x08;
constexpr FMOD_CAPS FMOD_CAPS_OUTPUT_FORMAT_PCM16 = 0x10;
constexpr FMOD_CAPS FMOD_CAPS_OUTPUT_FORMAT_PCM24 = 0x20;
constexpr FMOD_CAPS FMOD_CAPS_OUTPUT_FORMAT_PCM32 = 0x40;
constexpr FMOD_CAPS FMOD_CAPS_OUTPUT_FORMAT_PCMFLOAT = 0x80;

using FMOD_MEMORY_TYPE = uint32_t;
constexpr FMOD_MEMORY_TYPE FMOD_MEMORY_NORMAL = 0x0;
constexpr FMOD_MEMORY_TYPE FMOD_MEMORY_STREAM_FILE = 0x1;
constexpr FMOD_MEMORY_TYPE FMOD_MEMORY_STREAM_DECODE = 0x2;
constexpr FMOD_MEMORY_TYPE FMOD_MEMORY_SAMPLEDATA = 0x4;
constexpr FMOD_MEMORY_TYPE FMOD_MEMORY_DSP_OUTPUTBUFFER = 0x8;
constexpr FMOD_MEMORY_TYPE FMOD_MEMORY_ALL = 0xFFFFFFFF;

using FMOD_DEBUGLEVEL = uint32_t;

enum FMOD_SYSTEM_CALLBACKTYPE : int
{
    /// The output's device list changed; raised inside System::update on the caller's thread.
    FMOD_SYSTEM_CALLBACKTYPE_DEVICELISTCHANGED = 0,
};

using FMOD_SYSTEM_CALLBACK = FMOD_RESULT (*)(FMOD::System* system, FMOD_SYSTEM_CALLBACKTYPE type,
    void* commandData1, void* commandData2);
using FMOD_MEMORY_ALLOCCALLBACK = void* (*)(unsigned int size, FMOD_MEMORY_TYPE type, const char* sourceString);
using FMOD_MEMORY_REALLOCCALLBACK = void* (*)(void* pointer, unsigned int size, FMOD_MEMORY_TYPE type,
    const char* sourceString);
using FMOD_MEMORY_FREECALLBACK = void (*)(void* pointer, FMOD_MEMORY_TYPE type, const char* sourceString);
using FMOD_FILE_OPENCALLBACK = FMOD_RESULT (*)(const char* name, int unicode, uint64_t* fileSize,
    void** handle, void** userData);
using FMOD_FILE_CLOSECALLBACK = FMOD_RESULT (*)(void* handle, void* userData);
using FMOD_FILE_READCALLBACK = FMOD_RESULT (*)(void* handle, void* buffer, unsigned int sizeBytes,
    unsigned int* bytesRead, void* userData);
using FMOD_FILE_SEEKCALLBACK = FMOD_RESULT (*)(void* handle, uint64_t position, void* userData);
using FMOD_FILE_ASYNCREADCALLBACK = FMOD_RESULT (*)(void* info, void* userData);
using FMOD_FILE_ASYNCCANCELCALLBACK = FMOD_RESULT (*)(void* handle, void* userData);
using FMOD_3D_ROLLOFFCALLBACK = float (*)(FMOD::Channel* channel, float distance);

/// A user stream's producer: fill `data` with `dataLength` bytes of the sound's format. It runs on
/// the mixer thread.
using FMOD_SOUND_PCMREADCALLBACK = FMOD_RESULT (*)(FMOD::Sound* sound, void* data, unsigned int dataLength);
/// Moves a user stream to `position` (in `positionType` units); mixer or main thread.
using FMOD_SOUND_PCMSETPOSCALLBACK = FMOD_RESULT (*)(FMOD::Sound* sound, int subsound, unsigned int position,
    FMOD_TIMEUNIT positionType);

/// What createSound reads for a user sound; fields a caller does not set stay zero, and `cbsize`
/// must be the record's size (216 bytes, the tail kept for fields later sound kinds read).
struct FMOD_CREATESOUNDEXINFO
{
    int cbsize;
    /// Bytes of the whole sound in its format.
    unsigned int length;
    /// Where the sound starts in its file: 64 bits wide, as the engine's resource files grow past
    /// 4 GiB (it sits in what was padding, so the record keeps its layout).
    uint64_t fileoffset;
    int numchannels;
    int defaultfrequency;
    FMOD_SOUND_FORMAT format;
    /// Frames a stream decodes per read callback; 0: the kit's 400.
    unsigned int decodebuffersize;
    FMOD_SOUND_PCMREADCALLBACK pcmreadcallback;
    FMOD_SOUND_PCMSETPOSCALLBACK pcmsetposcallback;
    void* userdata;
    int suggestedsoundtype;
    int reservedWord;
    /// The sound's own file callbacks in place of the system's (all four, or none); `name` is
    /// then whatever the open callback takes it for. Blocking opens only.
    FMOD_FILE_OPENCALLBACK useropen;
    FMOD_FILE_CLOSECALLBACK userclose;
    FMOD_FILE_READCALLBACK userread;
    FMOD_FILE_SEEKCALLBACK userseek;
    uint8_t reserved[216 - 96];
};
static_assert(sizeof(FMOD_CREATESOUNDEXINFO) == 216, "the sound record keeps its stored size");
static_assert(offsetof(FMOD_CREATESOUNDEXINFO, numchannels) == 16 && offsetof(FMOD_CREATESOUNDEXINFO, useropen) == 64,
    "the wide file offset leaves every later field in place");

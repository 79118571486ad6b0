#pragma once
// The records native audio plug-ins share with the engine: an effect definition (136 bytes), its
// parameter definitions (64 bytes each) and the per-unit instance state, whose first 80 bytes
// plug-ins read and write. Every field sits at a fixed offset, checked below; a plug-in built
// for another layout is refused by its declared sizes and version.
#include <cstddef>
#include <cstdint>

struct AudioEffectState;

/// Every callback answers 0 for success.
using AudioEffectCreateCallback = int32_t (*)(AudioEffectState* state);
using AudioEffectReleaseCallback = int32_t (*)(AudioEffectState* state);
using AudioEffectResetCallback = int32_t (*)(AudioEffectState* state);
using AudioEffectProcessCallback = int32_t (*)(AudioEffectState* state, float* inBuffer, float* outBuffer,
    uint32_t length, int32_t inChannels, int32_t outChannels);
using AudioEffectSetPositionCallback = int32_t (*)(AudioEffectState* state, uint32_t position);
using AudioEffectSetFloatParameterCallback = int32_t (*)(AudioEffectState* state, int32_t index, float value);
/// `valueText` (may be null) takes at most 16 bytes with the terminator.
using AudioEffectGetFloatParameterCallback = int32_t (*)(AudioEffectState* state, int32_t index, float* value,
    char* valueText);
using AudioEffectGetFloatBufferCallback = int32_t (*)(AudioEffectState* state, const char* name, float* buffer,
    int32_t count);

/// The unit reads a side-chain buffer.
constexpr uint64_t kAudioEffectFlagSideChainTarget = 1;
constexpr uint64_t kAudioEffectFlagSpatializer = 2;
constexpr uint64_t kAudioEffectFlagAmbisonicDecoder = 4;
/// The plug-in computes distance attenuation itself.
constexpr uint64_t kAudioEffectFlagAppliesDistanceAttenuation = 8;

/// The version of the host interface the engine offers plug-ins.
constexpr uint32_t kAudioEffectHostVersion = 0x00010400;
constexpr uint32_t kAudioEffectDefinitionSize = 136;
constexpr uint32_t kAudioEffectParameterDefinitionSize = 64;
constexpr uint32_t kAudioEffectSharedStateSize = 80;
constexpr uint32_t kAudioEffectSpatializerDataSize = 152;
/// Where a spatializer's block keeps what the source tells it, in floats: the listener's matrix
/// from 0, the source's from 16, then the spatial blend, the reverb-zone mix, the spread (degrees)
/// and the stereo pan; the plug-in's distance-attenuation callback follows at byte 144.
constexpr int kSpatializerDataListenerMatrix = 0;
constexpr int kSpatializerDataSourceMatrix = 16;
constexpr int kSpatializerDataSpatialBlend = 32;
constexpr int kSpatializerDataReverbZoneMix = 33;
constexpr int kSpatializerDataSpread = 34;
constexpr int kSpatializerDataStereoPan = 35;

/// Set by a spatializer (or ambisonic decoder) in its block: replaces the source's rolloff value
/// `attenuationIn` at `distance` with `*attenuationOut` when it answers 0.
using AudioSpatializerDistanceAttenuationCallback = int32_t (*)(AudioEffectState* state, float distance,
    float attenuationIn, float* attenuationOut);

/// The block as a record. A spatializer's block ends after the callback (152 bytes); only the
/// source's own ambisonic parameters carry the output channel count after it.
struct AudioSpatializerData
{
    float listenerMatrix[16];
    float sourceMatrix[16];
    float spatialBlend;
    float reverbZoneMix;
    float spread;
    float stereoPan;
    AudioSpatializerDistanceAttenuationCallback distanceAttenuation;
    int32_t outputChannelCount;
};

struct AudioEffectParameterDefinition
{
    char name[16];
    char unit[16];
    const char* description;
    float minimum;
    float maximum;
    float defaultValue;
    float displayScale;
    float displayExponent;
    uint32_t padding;
};

struct AudioEffectDefinition
{
    uint32_t structureSize;
    uint32_t parameterDefinitionSize;
    uint32_t kept[3];
    uint32_t parameterCount;
    uint64_t flags;
    char name[32];
    AudioEffectCreateCallback create;
    AudioEffectReleaseCallback release;
    AudioEffectResetCallback reset;
    AudioEffectProcessCallback process;
    AudioEffectSetPositionCallback setPosition;
    AudioEffectParameterDefinition* parameterDefinitions;
    AudioEffectSetFloatParameterCallback setFloatParameter;
    AudioEffectGetFloatParameterCallback getFloatParameter;
    AudioEffectGetFloatBufferCallback getFloatBuffer;
};

namespace FMOD
{
class DSP;
}
class MixerEffectDefinition;
struct AudioDSPClockRecord;

/// What a unit's callbacks receive. The engine's private tail follows the shared 80 bytes.
struct AudioEffectState
{
    uint32_t structureSize;
    uint32_t sampleRate;
    uint64_t currentClock;
    uint64_t previousClock;
    float* sideChainBuffer;
    void* unitData;
    uint32_t flags;
    uint32_t padding;
    const AudioDSPClockRecord* engineClock;
    float* spatializerData;
    uint32_t dspBlockLength;
    uint32_t hostVersion;
    void* extra;
    // The engine's own.
    MixerEffectDefinition* definition;
    FMOD::DSP* unit;
    /// Floats `sideChainBuffer` holds; 0 when the creator gave no size (then a block of the
    /// unit's input channels is taken to fit).
    uint64_t sideChainFloats;
    uint8_t reserved[128 - 104];
};

/// The state's flag bits: 0 and 1 mirror the engine clock's; 4 while the unit's group is silenced;
/// 8 for a side-chain reader.
constexpr uint32_t kAudioEffectStateMuted = 4;
constexpr uint32_t kAudioEffectStateSideChainTarget = 8;

static_assert(offsetof(AudioSpatializerData, sourceMatrix) == kSpatializerDataSourceMatrix * sizeof(float));
static_assert(offsetof(AudioSpatializerData, spatialBlend) == kSpatializerDataSpatialBlend * sizeof(float));
static_assert(offsetof(AudioSpatializerData, stereoPan) == kSpatializerDataStereoPan * sizeof(float));
static_assert(offsetof(AudioSpatializerData, distanceAttenuation) == 144);
static_assert(offsetof(AudioSpatializerData, outputChannelCount) == kAudioEffectSpatializerDataSize);
static_assert(sizeof(AudioEffectParameterDefinition) == 64);
static_assert(offsetof(AudioEffectParameterDefinition, description) == 32);
static_assert(offsetof(AudioEffectParameterDefinition, minimum) == 40);
static_assert(offsetof(AudioEffectParameterDefinition, displayExponent) == 56);
static_assert(sizeof(AudioEffectDefinition) == 136);
static_assert(offsetof(AudioEffectDefinition, parameterCount) == 20);
static_assert(offsetof(AudioEffectDefinition, flags) == 24);
static_assert(offsetof(AudioEffectDefinition, name) == 32);
static_assert(offsetof(AudioEffectDefinition, create) == 64);
static_assert(offsetof(AudioEffectDefinition, parameterDefinitions) == 104);
static_assert(offsetof(AudioEffectDefinition, getFloatBuffer) == 128);
static_assert(sizeof(AudioEffectState) == 128);
static_assert(offsetof(AudioEffectState, flags) == 40);
static_assert(offsetof(AudioEffectState, engineClock) == 48);
static_assert(offsetof(AudioEffectState, dspBlockLength) == 64);
static_assert(offsetof(AudioEffectState, extra) == 72);
static_assert(offsetof(AudioEffectState, definition) == kAudioEffectSharedStateSize);

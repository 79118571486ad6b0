#pragma once
// A unit of the kit's DSP network. Each unit sums its inputs (each scaled by its connection's mix
// level), then runs its read callback from the input sum into its own output; a bypassed unit, or
// one without a read callback, passes the sum on unchanged, and an inactive unit gives silence and
// pulls nothing below it. The mixer thread pulls the network once per block; a unit with several
// outputs is processed once per block. Graph changes come from the main thread and take the
// system's DSP lock; read, reset and parameter callbacks run under it too.
#include <cstdint>
#include <vector>

#include "Modules/Audio/Kit/AudioKitMemory.h"
#include "Modules/Audio/Kit/AudioKitTypes.h"

struct AudioKitWaveHistory;
struct FMOD_DSP_STATE;

using FMOD_DSP_CREATECALLBACK = FMOD_RESULT (*)(FMOD_DSP_STATE* state);
using FMOD_DSP_RELEASECALLBACK = FMOD_RESULT (*)(FMOD_DSP_STATE* state);
using FMOD_DSP_RESETCALLBACK = FMOD_RESULT (*)(FMOD_DSP_STATE* state);
/// Process `length` frames: `inBuffer` holds `inChannels` interleaved channels, `outBuffer` receives
/// `outChannels`. Mixer thread.
using FMOD_DSP_READCALLBACK = FMOD_RESULT (*)(FMOD_DSP_STATE* state, float* inBuffer, float* outBuffer,
    unsigned int length, int inChannels, int outChannels);
using FMOD_DSP_SETPOSITIONCALLBACK = FMOD_RESULT (*)(FMOD_DSP_STATE* state, unsigned int position);
using FMOD_DSP_SETPARAMCALLBACK = FMOD_RESULT (*)(FMOD_DSP_STATE* state, int index, float value);
/// `valueText` (may be null) receives at most 16 bytes with its terminator.
using FMOD_DSP_GETPARAMCALLBACK = FMOD_RESULT (*)(FMOD_DSP_STATE* state, int index, float* value, char* valueText);

struct FMOD_DSP_PARAMETERDESC
{
    float min;
    float max;
    float defaultval;
    char name[16];
    char label[16];
    const char* description;
};

/// What System::createDSP builds a user unit from; the kit copies it.
struct FMOD_DSP_DESCRIPTION
{
    char name[32];
    unsigned int version;
    /// Output channels; 0: the mixer's.
    int channels;
    FMOD_DSP_CREATECALLBACK create;
    FMOD_DSP_RELEASECALLBACK release;
    FMOD_DSP_RESETCALLBACK reset;
    FMOD_DSP_READCALLBACK read;
    FMOD_DSP_SETPOSITIONCALLBACK setposition;
    int numparameters;
    FMOD_DSP_PARAMETERDESC* paramdesc;
    FMOD_DSP_SETPARAMCALLBACK setparameter;
    FMOD_DSP_GETPARAMCALLBACK getparameter;
    void* userdata;
};

/// What every callback of a unit receives: the unit, and a word its plug-in may keep.
struct FMOD_DSP_STATE
{
    FMOD::DSP* instance;
    void* plugindata;
};

namespace FMOD
{
class System;

class DSP
{
public:
    /// Unlinks the unit (a unit in a group's chain is spliced out, its input joined to its outputs),
    /// runs the release callback and frees it.
    FMOD_RESULT release();

    /// Makes `input` an input of this unit with mix level 1; `connection` (may be null) receives it.
    FMOD_RESULT addInput(DSP* input, DSPConnection** connection);
    /// Takes the unit out of wherever it is: out of a group's chain (its input joined to its
    /// outputs), or off every connection.
    FMOD_RESULT remove();
    FMOD_RESULT disconnectFrom(DSP* target);
    FMOD_RESULT disconnectAll(bool inputs, bool outputs);
    FMOD_RESULT getNumInputs(int* count);
    FMOD_RESULT getNumOutputs(int* count);
    FMOD_RESULT getInput(int index, DSP** input, DSPConnection** connection);
    FMOD_RESULT getOutput(int index, DSP** output, DSPConnection** connection);

    FMOD_RESULT setActive(bool active);
    FMOD_RESULT getActive(bool* active);
    FMOD_RESULT setBypass(bool bypass);
    FMOD_RESULT getBypass(bool* bypass);

    FMOD_RESULT setParameter(int index, float value);
    FMOD_RESULT getParameter(int index, float* value, char* valueText, int valueTextLength);
    FMOD_RESULT getNumParameters(int* count);
    FMOD_RESULT getParameterInfo(int index, char* name, char* label, char* description, int descriptionLength,
        float* minimum, float* maximum);
    FMOD_RESULT reset();
    /// Tells the unit that its source moved to `position`.
    FMOD_RESULT setPosition(unsigned int position);

    FMOD_RESULT getInfo(char* name, unsigned int* version, int* channels, int* configWidth, int* configHeight);
    FMOD_RESULT getType(FMOD_DSP_TYPE* type);
    FMOD_RESULT setUserData(void* userData);
    FMOD_RESULT getUserData(void** userData);
    FMOD_RESULT getSystemObject(System** system);

    // The kit's own side (System, ChannelGroup, Channel).
    enum class Kind
    {
        kMixer,
        kUser,
        kChannelSource,
    };
    DSP(System& system, Kind kind, const FMOD_DSP_DESCRIPTION* description, FMOD_DSP_TYPE type = FMOD_DSP_TYPE_UNKNOWN);
    ~DSP();
    bool AllocateBuffers(unsigned int blockLength, int channels);
    /// This block's output, processed on the first call of a block. Mixer thread, under the lock.
    const float* Pull(uint64_t block, unsigned int length, int channels);
    void SetGain(float gain) { m_Gain = gain; }
    float GetGain() const { return m_Gain; }
    void SetSource(Channel* channel) { m_Source = channel; }
    void SetOwnerGroup(ChannelGroup* group) { m_OwnerGroup = group; }
    /// Where each block's output is also kept (null: nowhere). Under the DSP lock.
    void SetTap(AudioKitWaveHistory* history) { m_Tap = history; }
    /// Runs the create callback; false when it failed (the unit is then released by the caller).
    FMOD_RESULT RunCreate();
    /// Moves every output of this unit to `replacement`.
    void MoveOutputsTo(DSP& replacement);
    /// The read callback run on silence into `out` (`frames` frames of `channels`): what a
    /// channel playing the unit hears. Mixer thread, under the lock.
    FMOD_RESULT Generate(float* out, unsigned int frames, int channels);
    /// The stream through which channels play the unit (System::playDSP); the unit releases it.
    Sound* GetGeneratorSound() const { return m_GeneratorSound; }
    void SetGeneratorSound(Sound* sound) { m_GeneratorSound = sound; }
    void ReleaseGeneratorSound();
    /// Output channels of the description (0: the mixer's).
    int DescribedChannels() const { return m_Description.channels; }
    bool HasReadCallback() const { return m_Description.read != nullptr; }
    /// The output of block `block`, or null when the unit was not pulled in it. Mixer thread.
    const float* ResultOfBlock(uint64_t block) const { return m_ProcessedBlock == block ? m_Result : nullptr; }
    /// Runs the read callback on `input` (a block of `channels`) outside the network; the unit's
    /// output, or `input` itself for a unit without one. Mixer thread, under the lock.
    const float* ProcessBlock(float* input, unsigned int length, int channels);
    /// What the read callback answered for the last block it ran. Read after the block.
    FMOD_RESULT LastReadResult() const { return m_LastReadResult; }

private:
    FMOD_RESULT Disconnect(DSPConnection* connection);

    System& m_System;
    Kind m_Kind;
    FMOD_DSP_TYPE m_Type;
    FMOD_RESULT m_LastReadResult = FMOD_OK;
    FMOD_DSP_DESCRIPTION m_Description{};
    FMOD_DSP_STATE m_State{};
    void* m_UserData = nullptr;
    std::vector<DSPConnection*, AudioKitAllocator<DSPConnection*>> m_Inputs;
    std::vector<DSPConnection*, AudioKitAllocator<DSPConnection*>> m_Outputs;
    bool m_Active = false;
    bool m_Bypass = false;
    float m_Gain = 1.0f;
    Channel* m_Source = nullptr;
    ChannelGroup* m_OwnerGroup = nullptr;
    AudioKitWaveHistory* m_Tap = nullptr;
    Sound* m_GeneratorSound = nullptr;
    float* m_InputBuffer = nullptr;
    float* m_OutputBuffer = nullptr;
    size_t m_BufferFloats = 0;
    uint64_t m_ProcessedBlock = 0;
    const float* m_Result = nullptr;
};
}

#pragma once
// One edge of the DSP network: the input unit's output, scaled by a mix level, summed into the
// output unit. It lives as long as both ends are linked.
#include "Modules/Audio/Kit/AudioKitTypes.h"

namespace FMOD
{
class DSPConnection
{
public:
    DSPConnection(DSP& input, DSP& output) : m_Input(input), m_Output(output) {}
    /// The level the input is summed with; any finite value (1: unchanged).
    FMOD_RESULT setMix(float volume);
    FMOD_RESULT getMix(float* volume);
    FMOD_RESULT getInputUnit(DSP** unit);
    FMOD_RESULT getOutputUnit(DSP** unit);

    DSP& Input() const { return m_Input; }
    DSP& Output() const { return m_Output; }
    /// The mixer's read of the level, which the main thread may set at any time.
    float Mix() const
    {
        float mix;
        __atomic_load(&m_Mix, &mix, __ATOMIC_RELAXED);
        return mix;
    }

private:
    DSP& m_Input;
    DSP& m_Output;
    float m_Mix = 1.0f;
};
}

#include "Modules/Audio/Kit/DSPConnection.h"

#include <cmath>

namespace FMOD
{
FMOD_RESULT DSPConnection::setMix(float volume)
{
    if (!std::isfinite(volume))
        return FMOD_ERR_INVALID_FLOAT;
    // A float store is atomic on every target the kit runs on; the mixer reads the old or the new level.
    __atomic_store(&m_Mix, &volume, __ATOMIC_RELAXED);
    return FMOD_OK;
}

FMOD_RESULT DSPConnection::getMix(float* volume)
{
    if (volume == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *volume = m_Mix;
    return FMOD_OK;
}

FMOD_RESULT DSPConnection::getInputUnit(DSP** unit)
{
    if (unit == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *unit = &m_Input;
    return FMOD_OK;
}

FMOD_RESULT DSPConnection::getOutputUnit(DSP** unit)
{
    if (unit == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *unit = &m_Output;
    return FMOD_OK;
}
}

/*
 * Keeps one static record; forgetting a shader changes its mask and leaves both IDs.
 */
#include "Runtime/Rendering/Shaders/SetPassState.h"

namespace
{
SetPassState s_SetPassState;
}

SetPassState& GetSetPassState()
{
    return s_SetPassState;
}

void ForgetSetPassStateOf(int32_t shaderInstanceID)
{
    if (s_SetPassState.shaderInstanceID == shaderInstanceID)
        s_SetPassState.channelMask = -1;
}

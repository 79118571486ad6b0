#pragma once
// What the last script-side material pass set-up left behind: the instance IDs of the material and
// of its shader (0 until the first accepted call) and the vertex-channel mask the pass application returned
// (-1 when it failed, 0 before any call). Immediate-mode draws read the mask. The shader code sets the
// mask to -1 when that shader's compiled form goes away, so that a later draw does not rely on a freed
// pass. A plain process-wide record. Main thread.
#include <cstdint>

struct SetPassState
{
    int32_t shaderInstanceID = 0;
    int32_t channelMask = 0;
    int32_t materialInstanceID = 0;
};

/// The process's record.
SetPassState& GetSetPassState();
/// Sets the channel mask to -1 when the record names `shaderInstanceID`.
void ForgetSetPassStateOf(int32_t shaderInstanceID);

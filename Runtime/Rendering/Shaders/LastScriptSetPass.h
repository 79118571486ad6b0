#pragma once
// The pass a script last set through the material API: the shader's instance ID and the pass index
// (-1 when none). The shader code sets the index to -1 when that shader's parsed form goes away, so
// that a later script call does not reach a freed pass. A plain process-wide record. Main thread.
#include <cstdint>

struct LastScriptSetPass
{
    int32_t shaderInstanceID = 0;
    int32_t passIndex = -1;
};

/// The process's record.
LastScriptSetPass& GetLastScriptSetPass();
/// Sets the pass index to -1 when the record names `shaderInstanceID`.
void ForgetLastScriptSetPassOf(int32_t shaderInstanceID);

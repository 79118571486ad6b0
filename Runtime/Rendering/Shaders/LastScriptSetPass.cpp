/*
 * Keeps the single record behind a mutable reference; forgetting resets the pass index but leaves
 * the shader ID.
 */
#include "Runtime/Rendering/Shaders/LastScriptSetPass.h"

namespace
{
LastScriptSetPass s_LastScriptSetPass;
}

LastScriptSetPass& GetLastScriptSetPass()
{
    return s_LastScriptSetPass;
}

void ForgetLastScriptSetPassOf(int32_t shaderInstanceID)
{
    if (s_LastScriptSetPass.shaderInstanceID == shaderInstanceID)
        s_LastScriptSetPass.passIndex = -1;
}

#include "Runtime/Rendering/Shaders/ShaderGlobals.h"

#include <cstdint>

namespace
{
bool s_ShaderGlobalsInitialized = false;
int32_t s_GlobalMaximumLOD = INT32_MAX;
} // namespace

void InitShaderGlobalsOnce()
{
    if (s_ShaderGlobalsInitialized)
        return;
    s_ShaderGlobalsInitialized = true;
    s_GlobalMaximumLOD = INT32_MAX;
}

void ResetShaderGlobalsOnce()
{
    s_ShaderGlobalsInitialized = false;
}

int32_t GetGlobalMaximumLOD()
{
    return s_GlobalMaximumLOD;
}

void SetGlobalMaximumLOD(int32_t lod)
{
    s_GlobalMaximumLOD = lod;
}

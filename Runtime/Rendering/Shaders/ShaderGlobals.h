#pragma once
// The shader system's process-wide values: the global maximum LOD, which a shader whose own
// maximum is -1 uses to choose its active sub-shader. InitShaderGlobalsOnce sets it once per
// shader-system life (engine initialisation through the shader-lookup step; the first shader made
// calls it too); ResetShaderGlobalsOnce (the error shader's release) lets the next life set it
// again. Main thread.
#include <cstdint>

void InitShaderGlobalsOnce();
void ResetShaderGlobalsOnce();
int32_t GetGlobalMaximumLOD();
void SetGlobalMaximumLOD(int32_t lod);

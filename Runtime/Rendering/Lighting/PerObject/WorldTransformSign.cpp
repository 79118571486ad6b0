/*
 * Stores the mirror sign through the writable accessor, which marks the values dirty, and leaves
 * x, y and z alone.
 */
#include "Runtime/Rendering/Lighting/PerObject/WorldTransformSign.h"

#include "Runtime/GfxDevice/ShaderState/BuiltinShaderParamValues.h"
#include "Runtime/Rendering/Lighting/PerObject/PerObjectLightingBuiltins.h"

void SetWorldTransformSign(BuiltinShaderParamValues& builtins, bool oddNegativeScale)
{
    builtins.GetWritableVectorParam(kBuiltinVecWorldTransformParams).w = oddNegativeScale ? -1.0f : 1.0f;
}

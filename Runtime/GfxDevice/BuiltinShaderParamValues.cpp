/*
 * Starts the built-in shader parameters at zero, not dirty, except for x of the eight light
 * positions, which is 1.
 */
#include "Runtime/GfxDevice/BuiltinShaderParamValues.h"

BuiltinShaderParamValues::BuiltinShaderParamValues() : m_Dirty(false)
{
    for (Vector4f& vector : m_Vectors)
        vector = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    for (int light = 0; light < 8; ++light)
        m_Vectors[kShaderVecLightPosition0 + light].x = 1.0f;
    for (Matrix4x4f& matrix : m_Matrices)
        matrix.SetZero();
}

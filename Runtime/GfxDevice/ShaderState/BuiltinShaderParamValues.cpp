/*
 * Fills the built-in value block with its starting values and stores a texture into a binding,
 * where a dimension mismatch is reported but does not stop the store.
 */
#include "Runtime/GfxDevice/ShaderState/BuiltinShaderParamValues.h"

#include "Runtime/GfxDevice/ShaderState/ShaderParameterSheet.h"

BuiltinShaderParamValues::BuiltinShaderParamValues() : m_Dirty(false)
{
    for (Vector4f& vector : m_Vectors)
        vector = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    // Vectors 8 to 15 start as (1, 0, 0, 0).
    for (int light = 0; light < 8; ++light)
        m_Vectors[kShaderVecLightPosition0 + light].x = 1.0f;
    for (Matrix4x4f& matrix : m_Matrices)
        matrix.SetZero();
}

void BuiltinTexParam::Assign(uint32_t textureID, int32_t dimension, const char* propertyName)
{
    m_TextureID = textureID;
    m_Dimension = dimension;
    CheckAssignedTextureDimension(textureID, dimension, GetDeclaredDimension(), propertyName);
    m_Reserved[1] = 0;
}

#pragma once
// The block of built-in shader parameter values every graphics device keeps and the rest of the
// engine writes by index: a dirty flag, then the vectors, matrices and textures in that order.
// The device's projection, view, inverse view and view-projection are matrices 0-3. The thread
// that drives the device writes it.
#include <cstdint>

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"

constexpr int kBuiltinVectorParamCount = 114;
constexpr int kBuiltinMatrixParamCount = 22;
constexpr int kBuiltinTexParamCount = 23;

/// Built-in matrices the device itself maintains.
enum BuiltinMatrixParamIndex : int32_t
{
    kShaderMatProj = 0,
    kShaderMatView = 1,
    kShaderMatInvView = 2,
    kShaderMatViewProj = 3,
};

/// Built-in vectors the device itself writes.
enum BuiltinVectorParamIndex : int32_t
{
    kShaderVecLightPosition0 = 8,
    kShaderVecProjectionParams = 38,
    /// "quelt_CameraWorldClipPlanes0" to "5".
    kShaderVecCameraWorldClipPlanes0 = 87,
};

/// One built-in texture entry, the texture binding a texture property holds: id, dimension and
/// three words initialised to 1, 0 and -1 — the declared dimension (1, "any", takes every
/// texture), the assigned word and a spare word.
struct BuiltinTexParam
{
    uint32_t m_TextureID = 0;
    int32_t m_Dimension = 0;
    int32_t m_Reserved[3] = {1, 0, -1};

    int32_t GetDeclaredDimension() const { return m_Reserved[0]; }
    void SetDeclaredDimension(int32_t dimension) { m_Reserved[0] = dimension; }
    /// Stores the texture and its dimension and clears the assigned word; a dimension the declared
    /// one does not take is reported with the property's name and still stored.
    void Assign(uint32_t textureID, int32_t dimension, const char* propertyName);
};
using TextureBinding = BuiltinTexParam;

struct BuiltinShaderParamValues
{
    /// Zero vectors and matrices, except the x of "quelt_LightPosition0".."7", which is 1.
    BuiltinShaderParamValues();

    /// Writes by index. Indices come from ids scripts pass, so one outside the list writes a
    /// discarded slot instead of a neighbour.
    Vector4f& GetWritableVectorParam(int index)
    {
        m_Dirty = true;
        return index >= 0 && index < kBuiltinVectorParamCount ? m_Vectors[index] : m_DiscardedVector;
    }
    Matrix4x4f& GetWritableMatrixParam(int index)
    {
        m_Dirty = true;
        return index >= 0 && index < kBuiltinMatrixParamCount ? m_Matrices[index] : m_DiscardedMatrix;
    }
    const Vector4f& GetVectorParam(int index) const { return m_Vectors[index]; }
    const Matrix4x4f& GetMatrixParam(int index) const { return m_Matrices[index]; }
    const BuiltinTexParam& GetTexParam(int index) const { return m_Textures[index]; }
    void SetTexParam(int index, uint32_t textureID, int32_t dimension)
    {
        if (index < 0 || index >= kBuiltinTexParamCount)
            return;
        m_Dirty = true;
        m_Textures[index].m_TextureID = textureID;
        m_Textures[index].m_Dimension = dimension;
    }

    bool IsDirty() const { return m_Dirty; }
    void SetDirty() { m_Dirty = true; }
    void ClearDirty() { m_Dirty = false; }

    bool m_Dirty;
    Vector4f m_Vectors[kBuiltinVectorParamCount];
    Matrix4x4f m_Matrices[kBuiltinMatrixParamCount];
    BuiltinTexParam m_Textures[kBuiltinTexParamCount];
    /// Where writes past the lists go; never read.
    Vector4f m_DiscardedVector;
    Matrix4x4f m_DiscardedMatrix;
};

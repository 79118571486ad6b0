#pragma once
// Where a GPU skinning record keeps its bone matrices for the skinning vertex shader: a uniform
// array sent with each draw, a uniform buffer, or a ring of three RGBA32F textures three texels
// wide (one line per bone). Each bone is 12 floats: the first three rows of its matrix. The kind
// also picks the shader's bone declaration (SkinningVertexShaderGLES.h).
//
//     float* bones = storage->BeginWrite(12 * capacity, 3 * capacity);
//     ... 12 floats per bone ...
//     storage->EndWrite();
//     storage->Bind(program->m_BonesBinding);  draw  storage->AfterDraw();
//
// Device thread. No lock.
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"

class DataBufferGLES;
class GLApiWrapper;

class BoneStorageGLES
{
public:
    explicit BoneStorageGLES(int32_t kind) : m_Kind(kind) {}
    virtual ~BoneStorageGLES() = default;
    BoneStorageGLES(const BoneStorageGLES&) = delete;
    BoneStorageGLES& operator=(const BoneStorageGLES&) = delete;

    /// Room for `floatCount` floats (`vectorCount` vec4s); where to write them, null when there is
    /// no room (the write is then skipped).
    virtual float* BeginWrite(uint32_t floatCount, uint32_t vectorCount) = 0;
    /// The written floats become visible to the GPU.
    virtual void EndWrite() = 0;
    /// The storage becomes the bone source of the next draw; `binding` is the program's location of
    /// "bones" or index of "MtxBlock".
    virtual void Bind(int32_t binding) = 0;
    virtual void AfterDraw() = 0;
    /// Whether the storage can serve `boneCapacity` bones.
    virtual bool CanHold(uint32_t boneCapacity) const = 0;

    int32_t GetKind() const { return m_Kind; }

private:
    int32_t m_Kind;
};

/// The limits that choose a storage, from the capabilities.
bool BoneUniformArrayCanHold(uint32_t boneCapacity);
bool BoneUniformBufferCanHold(uint32_t boneCapacity);
bool BoneTextureCanHold(uint32_t boneCapacity);

/// The first storage kind that can hold the capacity, made on `gl`.
BoneStorageGLES* CreateBoneStorageGLES(GLApiWrapper& gl, uint32_t boneCapacity);

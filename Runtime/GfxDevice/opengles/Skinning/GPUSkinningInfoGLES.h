#pragma once
// The GL device's GPU skinning record: the bone capacity (the last update's bone count rounded up
// to a multiple of 8) and the bone storage that holds the matrices, made on the first update and
// replaced when the capacity outgrows it (BoneStorageGLES.h). Device thread.
#include <cstdint>

#include "Runtime/GfxDevice/Geometry/GPUSkinningInfo.h"

class BoneStorageGLES;
class GLApiWrapper;
class Matrix4x4f;

struct GPUSkinningInfoGLES : GPUSkinningInfo
{
    explicit GPUSkinningInfoGLES(GLApiWrapper& gl) : m_GL(gl) {}
    ~GPUSkinningInfoGLES() override;
    GPUSkinningInfoGLES(const GPUSkinningInfoGLES&) = delete;
    GPUSkinningInfoGLES& operator=(const GPUSkinningInfoGLES&) = delete;

    /// Stores the first three rows of each of `boneCount` matrices (64 bytes each).
    void Update(const Matrix4x4f* matrices, int32_t boneCount);

    BoneStorageGLES* GetStorage() const { return m_Storage; }

    GLApiWrapper& m_GL;
    /// Owned; null until the first update.
    BoneStorageGLES* m_Storage = nullptr;
};

/// The capacity a bone count is stored with: rounded up to a multiple of 8.
constexpr uint32_t RoundBoneCapacity(uint32_t boneCount)
{
    return (boneCount + 7u) & ~7u;
}

/*
 * Keeps the bone rows of a skinning record in one of three places and makes them the source of a
 * skinning draw. CreateBoneStorageGLES picks the kind from the GPU limits, and its user then goes
 * through BeginWrite, EndWrite, Bind and AfterDraw in that order. The array kind keeps the floats
 * in memory and sends them in Bind, the buffer kind writes into mapped GL memory, and the texture
 * kind fills an array that EndWrite uploads.
 */
#include "Runtime/GfxDevice/opengles/Skinning/BoneStorageGLES.h"

#include <algorithm>

#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/Formats/GraphicsFormat.h"
#include "Runtime/GfxDevice/opengles/Buffers/BufferManagerGLES.h"
#include "Runtime/GfxDevice/opengles/Buffers/DataBufferGLES.h"
#include "Runtime/GfxDevice/opengles/Wrapper/GLApiWrapper.h"
#include "Runtime/GfxDevice/opengles/Device/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/Skinning/SkinningVertexShaderGLES.h"

namespace
{
// One bone: three rows of four floats.
constexpr uint32_t kBoneBytes = 48;

class BoneStorageUniformArray final : public BoneStorageGLES
{
public:
    explicit BoneStorageUniformArray(GLApiWrapper& gl) : BoneStorageGLES(kSkinningBonesUniformArray), m_GL(gl), m_Floats(kMemGfxDevice) {}

    float* BeginWrite(uint32_t floatCount, uint32_t) override
    {
        m_Floats.resize_uninitialized(floatCount);
        return m_Floats.data();
    }
    void EndWrite() override {}
    // glUniform4fv writes to the current program, so the skinning program must be bound first. The
    // count is in vec4s: 8 bones are 96 floats, sent as 24.
    void Bind(int32_t binding) override
    {
        if (!m_Floats.empty())
            m_GL.glUniform4fv(binding, GLsizei(m_Floats.size() / 4), m_Floats.data());
    }
    void AfterDraw() override {}
    bool CanHold(uint32_t boneCapacity) const override { return BoneUniformArrayCanHold(boneCapacity); }

private:
    GLApiWrapper& m_GL;
    dynamic_array<float> m_Floats;
};

class BoneStorageUniformBuffer final : public BoneStorageGLES
{
public:
    explicit BoneStorageUniformBuffer(GLApiWrapper& gl) : BoneStorageGLES(kSkinningBonesUniformBlock), m_GL(gl) {}
    ~BoneStorageUniformBuffer() override
    {
        if (m_Buffer != nullptr)
            m_Buffer->Release();
    }

    float* BeginWrite(uint32_t floatCount, uint32_t) override
    {
        const size_t bytes = size_t(floatCount) * 4;
        // A buffer that is too small, in flight or stale is given back and another acquired, so
        // the map below does not touch it.
        if (m_Buffer != nullptr && (m_Buffer->GetSize() < bytes || m_Buffer->IsInFlight() || m_Buffer->IsStale()))
        {
            m_Buffer->Release();
            m_Buffer = nullptr;
        }
        if (m_Buffer == nullptr)
            m_Buffer = GetBufferManagerGLES().AcquireBuffer(bytes, kDataBufferUniform, false);
        // A null result, from a failed acquire or map, tells the caller to skip the write, and a
        // null m_Mapped makes EndWrite do nothing. Invalidating drops the old contents, so floats
        // left unwritten are undefined.
        m_Mapped = m_Buffer != nullptr ? static_cast<float*>(m_Buffer->Map(0, bytes, GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT)) : nullptr;
        return m_Mapped;
    }
    void EndWrite() override
    {
        if (m_Mapped == nullptr)
            return;
        m_Buffer->Unmap();
        m_Buffer->RecordUpload();
        m_Mapped = nullptr;
    }
    // The block index goes unused because SkinningProgramCache::Get ties MtxBlock to binding point
    // 0 when it builds the program.
    void Bind(int32_t) override
    {
        if (m_Buffer != nullptr)
            m_GL.BindUniformBufferBase(0, m_Buffer->GetName());
    }
    void AfterDraw() override
    {
        if (m_Buffer != nullptr)
            m_Buffer->RecordUse();
    }
    bool CanHold(uint32_t boneCapacity) const override { return BoneUniformBufferCanHold(boneCapacity); }

    GLApiWrapper& m_GL;
    DataBufferGLES* m_Buffer = nullptr;
    float* m_Mapped = nullptr;
};

class BoneStorageTexture final : public BoneStorageGLES
{
public:
    explicit BoneStorageTexture(GLApiWrapper& gl) : BoneStorageGLES(kSkinningBonesTexture), m_GL(gl), m_Floats(kMemGfxDevice)
    {
        for (uint32_t& texture : m_Textures)
            texture = gl.GenTexture();
    }
    ~BoneStorageTexture() override
    {
        for (uint32_t& texture : m_Textures)
            m_GL.DeleteTexture(texture);
    }

    float* BeginWrite(uint32_t floatCount, uint32_t) override
    {
        // Twelve floats fill one line of three RGBA texels. m_Floats only grows, so EndWrite must
        // size its upload from m_Lines and not from the array.
        m_Lines = floatCount / 12;
        if (m_Floats.size() < floatCount)
            m_Floats.resize_uninitialized(floatCount);
        return m_Floats.data();
    }
    void EndWrite() override
    {
        GLApiWrapper& gl = m_GL;
        uint32_t& texture = m_Textures[m_Ring];
        // The shader finds bone i at line i of a texture exactly as high as the capacity, so a
        // texture left from another capacity is made again rather than kept.
        if (m_AllocatedLines[m_Ring] != m_Lines)
        {
            gl.DeleteTexture(texture);
            texture = gl.CreateTexture(GL_TEXTURE_2D, kFormatR32G32B32A32_SFloat, 1, 1, 3, int32_t(m_Lines), 1);
            m_AllocatedLines[m_Ring] = m_Lines;
            // Bones are read texel by texel: filtering would blend neighbouring rows and bones.
            BindTextureOnUnitZeroGLES(gl, texture, GL_TEXTURE_2D);
            gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
            gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        }
        gl.UploadTextureLevel(texture, GL_TEXTURE_2D, 0, kFormatR32G32B32A32_SFloat, 0, 3, int32_t(m_Lines), 1,
            size_t(m_Lines) * kBoneBytes, m_Floats.data());
    }
    void Bind(int32_t) override
    {
        BindTextureOnUnitZeroGLES(m_GL, m_Textures[m_Ring], GL_TEXTURE_2D);
    }
    void AfterDraw() override
    {
        BindTextureOnUnitZeroGLES(m_GL, 0, GL_TEXTURE_2D);
        // The next upload goes to another texture of the ring (0, 1, 2, then 0 again) rather than
        // over the one just drawn from.
        m_Ring = (m_Ring + 1) % 3;
    }
    bool CanHold(uint32_t boneCapacity) const override { return BoneTextureCanHold(boneCapacity); }

    GLApiWrapper& m_GL;
    dynamic_array<float> m_Floats;
    uint32_t m_Textures[3] = {};
    uint32_t m_AllocatedLines[3] = {};
    uint32_t m_Ring = 0;
    uint32_t m_Lines = 0;
};
} // namespace

bool BoneUniformArrayCanHold(uint32_t boneCapacity)
{
    // Ten vec4s are held back and each bone takes three. With 1024 components that is 256 - 10 =
    // 246 vec4s and a limit of 82, so 81 bones pass. Signed arithmetic lets a zero component count
    // give a negative limit, which refuses even 0 bones.
    const int64_t limit = ((int64_t(GetGpuCapabilities().gles.maxVertexUniformComponents) / 4) - 10) / 3;
    return int64_t(boneCapacity) < limit;
}

bool BoneUniformBufferCanHold(uint32_t boneCapacity)
{
    const GpuCapabilitiesGLES& gles = GetGpuCapabilities().gles;
    // A block of 16384 bytes holds 341 bones. The clamp keeps a negative size from becoming a huge
    // unsigned one.
    return gles.hasUniformBuffers && boneCapacity <= uint32_t(std::max(gles.maxUniformBlockSize, 0)) / kBoneBytes;
}

bool BoneTextureCanHold(uint32_t boneCapacity)
{
    return int64_t(boneCapacity) <= int64_t(GetGpuCapabilities().maxTextureSize);
}

// Tries the uniform array first, then the uniform buffer, and falls back to textures. The caller
// owns the result and must delete it.
BoneStorageGLES* CreateBoneStorageGLES(GLApiWrapper& gl, uint32_t boneCapacity)
{
    if (BoneUniformArrayCanHold(boneCapacity))
        return new BoneStorageUniformArray(gl);
    if (BoneUniformBufferCanHold(boneCapacity))
        return new BoneStorageUniformBuffer(gl);
    return new BoneStorageTexture(gl);
}

// The stored forms of compute shaders (class 72) and of skinned mesh renderers (class 137) from
// untrusted bytes, then their use. Checked on every input:
// - no read runs past its bytes or leaves a field open, and an accepted compute shader written back
//   reads again to the same bytes;
// - an accepted compute shader, built on the target's device (the null device with compute
//   programs), keeps every kernel's slot tables within their 16 entries and every constant buffer
//   inside its CPU copy, finds each kernel by its name, takes values of any length for every
//   parameter and uniform name without writing past the copy, binds textures and buffers by name,
//   dispatches each kernel directly and indirectly, accepts a group count of 0 without sending it
//   to the device, refuses counts past the device's limits and kernel indices past its kernels,
//   hands the device only tables and copy ranges inside their bounds, and keeps no constant
//   buffer above 64 KiB, so its CPU copy stays within 16 such buffers;
// - an accepted skinned renderer, given the fuzzed mesh on a GameObject of its own, is prepared for
//   CPU skinning or refused, and its deformation writes nothing past the output it was given.
//
// Input: byte 0 picks the class (bit 0: 0 the compute shader, 1 the skinned renderer) and the read
// (bit 1: the object type-checked; bit 2: the renderer's mesh type-checked). The compute shader's
// bytes follow. For the renderer, bytes 1-4 hold the mesh's length (little-endian), then the mesh's
// bytes, then the renderer's.
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <vector>

#include "Fuzz/FuzzCheck.h"
#include "Fuzz/FuzzObjectTarget.h"
#include "Fuzz/FuzzTransfers.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/Null/NullGfxDevice.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/WorldState.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Rendering/Compute/ComputeShader.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Meshes/MeshTransfer.h"
#include "Runtime/Rendering/Skinning/SkinMeshInfo.h"
#include "Runtime/Rendering/Skinning/SkinnedMeshRenderer.h"

namespace
{
constexpr uint32_t kComputeSkinFuzzComputeCapsBit = 0x4000;
constexpr uint32_t kComputeSkinFuzzGroupLimit = 65535;
constexpr size_t kComputeSkinFuzzValueBytes = 1024;
constexpr size_t kComputeSkinFuzzCanaryBytes = 64;
constexpr uint8_t kComputeSkinFuzzCanary = 0xC7;
// The largest constant buffer the shader keeps.
constexpr int32_t kComputeSkinFuzzMaxBufferBytes = 64 * 1024;

// The null device with what compute needs of a device: program handles, and checks of everything a
// compute shader hands it.
class ComputeSkinFuzzDevice final : public NullGfxDevice
{
public:
    ComputeProgramHandle CreateComputeProgram(const uint8_t* code, size_t codeSize) override
    {
        // The code is read whole, as a device compiling it would.
        uint32_t sum = 0;
        for (size_t i = 0; i < codeSize; ++i)
            sum += code[i];
        m_CodeSum += sum;
        return ++m_LastProgram;
    }

    void UpdateComputeConstantBuffers(uint32_t count, ConstantBufferHandle* buffers, uint32_t dirtyMask,
        size_t cpuCopySize, const uint8_t* cpuCopy, const uint32_t* bufferSizes, const uint32_t* cpuOffsets,
        const int32_t* bindPoints) override
    {
        QUELT_FUZZ_CHECK(count <= uint32_t(kComputeShaderMaxEntries), "more constant buffers than the tables hold");
        for (uint32_t i = 0; i < count; ++i)
        {
            QUELT_FUZZ_CHECK(uint64_t(cpuOffsets[i]) + bufferSizes[i] <= cpuCopySize,
                "a constant buffer passes the CPU copy");
            if (bindPoints[i] < 0 || (dirtyMask & (1u << i)) == 0 || bufferSizes[i] == 0)
                continue;
            // An upload reads the buffer's bytes: its first and last are read here, so the
            // sanitizers see a copy shorter than it claims.
            m_CodeSum += cpuCopy[cpuOffsets[i]] + cpuCopy[cpuOffsets[i] + bufferSizes[i] - 1];
            (void)buffers;
        }
    }

    void UpdateComputeResources(const ComputeKernelResources& resources) override
    {
        const int32_t counts[] = {resources.m_TextureCount, resources.m_BuiltinSamplerCount, resources.m_InBufferCount,
            resources.m_OutCount};
        for (int32_t count : counts)
            QUELT_FUZZ_CHECK(count >= 0 && count <= ComputeKernelResources::kMaxEntries, "a slot table passes 16 entries");
    }

    void DispatchComputeProgram(ComputeProgramHandle program, uint32_t x, uint32_t y, uint32_t z) override
    {
        QUELT_FUZZ_CHECK(program != 0 && program <= m_LastProgram, "a dispatch of a program the device never made");
        QUELT_FUZZ_CHECK(x != 0 && y != 0 && z != 0 && x <= kComputeSkinFuzzGroupLimit && y <= kComputeSkinFuzzGroupLimit &&
                z <= kComputeSkinFuzzGroupLimit,
            "a dispatch outside the device's group limits");
    }

    void DispatchComputeProgramIndirect(ComputeProgramHandle program, ComputeBufferID, uint32_t) override
    {
        QUELT_FUZZ_CHECK(program != 0 && program <= m_LastProgram, "a dispatch of a program the device never made");
    }

    ComputeProgramHandle m_LastProgram = 0;
    uint32_t m_CodeSum = 0;
};

struct ComputeSkinFuzzState
{
    ComputeSkinFuzzState()
    {
        GpuCapabilities& caps = GetGpuCapabilities();
        FillNullGpuCapabilities(caps);
        caps.shaderCaps |= kComputeSkinFuzzComputeCapsBit;
        for (uint32_t& limit : caps.maxComputeWorkGroupCount)
            limit = kComputeSkinFuzzGroupLimit;
        device = new ComputeSkinFuzzDevice;
        SetGfxDevice(device);
        SetExecutingGfxDevice(device);
        SetWorldPlaying(true);

        gameObject = static_cast<GameObject*>(CreateObjectOfType(GameObject::GetClassTypeRecord()));
        gameObject->Reset();
        core::string error;
        QUELT_FUZZ_CHECK(gameObject->CreateAndAttachComponent(Transform::GetClassTypeRecord(), nullptr, nullptr, &error) !=
                nullptr,
            "the target's Transform could not be made");
        renderer = static_cast<SkinnedMeshRenderer*>(
            gameObject->CreateAndAttachComponent(SkinnedMeshRenderer::GetClassTypeRecord(), nullptr, nullptr, &error));
        QUELT_FUZZ_CHECK(renderer != nullptr, "the target's skinned renderer could not be made");
        // Two bones under the renderer's Transform, the second under the first.
        Transform* parent = static_cast<Transform*>(
            FindComponentOfType(*gameObject, *Transform::GetClassTypeRecord()));
        ownTransform = parent;
        for (Transform*& bone : bones)
        {
            GameObject* boneObject = static_cast<GameObject*>(CreateObjectOfType(GameObject::GetClassTypeRecord()));
            boneObject->Reset();
            bone = static_cast<Transform*>(
                boneObject->CreateAndAttachComponent(Transform::GetClassTypeRecord(), nullptr, nullptr, &error));
            QUELT_FUZZ_CHECK(bone != nullptr && bone->SetParent(parent, 0), "the target's bones could not be made");
            bone->SetLocalPosition(Vector3f(0.0f, 1.0f, 0.0f));
            parent = bone;
        }
        TypeTreeBuildTransfer build;
        build.Init(&rendererLayout, 0, renderer, 256);
        build.TransferRoot(*renderer, "SkinnedMeshRenderer");
    }

    ComputeSkinFuzzDevice* device = nullptr;
    FuzzObjectTarget<ComputeShader> shader{"ComputeShader", FuzzObjectReset::kNever};
    FuzzObjectTarget<Mesh> mesh{"Mesh", FuzzObjectReset::kBeforeEachRead};
    GameObject* gameObject = nullptr;
    Transform* ownTransform = nullptr;
    Transform* bones[2] = {};
    SkinnedMeshRenderer* renderer = nullptr;
    TypeTree rendererLayout{kMemTempAlloc};
};

// What one kernel of the used variant names, copied out: the variant list may grow on any call.
struct ComputeSkinFuzzKernelNames
{
    int32_t name = -1;
    std::vector<int32_t> textures, inBuffers, outBuffers;
};

void CheckComputeShaderState(ComputeShader& shader)
{
    const int32_t dataSize = shader.GetCBDataSize();
    QUELT_FUZZ_CHECK(dataSize >= 0, "a negative constant-buffer copy");
    const size_t buffers =
        std::min<size_t>(shader.GetCompatibleVariant().m_ConstantBuffers.m_Buffers.size(), kComputeShaderMaxEntries);
    for (size_t i = 0; i < buffers; ++i)
    {
        QUELT_FUZZ_CHECK(shader.GetCBOffsets()[i] >= 0 && shader.GetCBSizes()[i] >= 0 &&
                int64_t(shader.GetCBOffsets()[i]) + shader.GetCBSizes()[i] <= dataSize,
            "a constant buffer passes the CPU copy");
        QUELT_FUZZ_CHECK(shader.GetCBSizes()[i] <= kComputeSkinFuzzMaxBufferBytes, "a constant buffer above 64 KiB is kept");
    }
    for (int32_t k = 0; k < shader.GetKernelCount(); ++k)
    {
        const ComputeKernelState* state = shader.GetKernelState(uint32_t(k));
        QUELT_FUZZ_CHECK(state != nullptr, "a kernel without its state");
        const ComputeKernelResources& tables = state->m_Resources;
        const int32_t counts[] = {tables.m_TextureCount, tables.m_BuiltinSamplerCount, tables.m_InBufferCount,
            tables.m_OutCount};
        for (int32_t count : counts)
            QUELT_FUZZ_CHECK(count >= 0 && count <= ComputeKernelResources::kMaxEntries, "a slot table passes 16 entries");
    }
}

void UseComputeShader(ComputeSkinFuzzState& state, ComputeShader& shader, const uint8_t* data, size_t size)
{
    shader.ApplyLoadedState(0);
    CheckComputeShaderState(shader);

    std::vector<ComputeSkinFuzzKernelNames> kernels;
    std::vector<int32_t> valueNames;
    {
        const ComputeShaderVariant& variant = shader.GetCompatibleVariant();
        QUELT_FUZZ_CHECK(size_t(shader.GetKernelCount()) == variant.m_Kernels.size(), "kernel states of another count");
        for (const ComputeShaderKernel& kernel : variant.m_Kernels)
        {
            ComputeSkinFuzzKernelNames names;
            names.name = kernel.m_NameID;
            for (const ComputeShaderResource& r : kernel.m_Textures)
                names.textures.push_back(r.m_NameID);
            for (const ComputeShaderResource& r : kernel.m_InBuffers)
                names.inBuffers.push_back(r.m_NameID);
            for (const ComputeShaderResource& r : kernel.m_OutBuffers)
                names.outBuffers.push_back(r.m_NameID);
            kernels.push_back(names);
        }
        for (const ComputeShaderCB& buffer : variant.m_ConstantBuffers.m_Buffers)
            for (const ComputeValueParam& param : buffer.m_Params)
                valueNames.push_back(param.m_NameID);
    }
    for (int32_t k = 0; k < shader.GetKernelCount(); ++k)
        if (const ComputeKernelState* kernelState = shader.GetKernelState(uint32_t(k)))
            for (const ComputeValueParam& uniform : kernelState->m_Uniforms.m_Values)
                valueNames.push_back(uniform.m_NameID);

    // Values of every length from the input's own bytes, repeated.
    uint8_t values[kComputeSkinFuzzValueBytes];
    for (size_t i = 0; i < sizeof(values); ++i)
        values[i] = size != 0 ? data[i % size] : 0;
    const int32_t lengths[] = {0, 1, 4, 16, 48, 64, int32_t(kComputeSkinFuzzValueBytes)};
    size_t lengthIndex = 0;
    const int32_t copySize = shader.GetCBDataSize();
    for (int32_t name : valueNames)
    {
        shader.SetValueParam(name, lengths[lengthIndex++ % std::size(lengths)], values);
        QUELT_FUZZ_CHECK(shader.GetCBDataSize() == copySize, "a value changed the constant-buffer copy's size");
    }

    const uint32_t kernelCount = uint32_t(shader.GetKernelCount());
    for (uint32_t k = 0; k < kernelCount; ++k)
    {
        const ComputeSkinFuzzKernelNames& names = kernels[k];
        const int32_t found = shader.FindKernel(names.name);
        QUELT_FUZZ_CHECK(found >= 0 && uint32_t(found) <= k, "a kernel is not found by its own name");
        uint32_t x = 0, y = 0, z = 0;
        QUELT_FUZZ_CHECK(shader.GetKernelThreadGroupSizes(k, x, y, z), "a kernel's thread group sizes are missing");
        for (int32_t name : names.textures)
            shader.SetTextureParam(k, name, TextureID(7), 2);
        for (int32_t name : names.inBuffers)
            shader.SetBufferParam(k, name, ComputeBufferID(9));
        // A texture, then a buffer, on each output slot.
        for (int32_t name : names.outBuffers)
        {
            shader.SetTextureParam(k, name, TextureID(8), 2);
            shader.SetBufferParam(k, name, ComputeBufferID(10));
        }
        CheckComputeShaderState(shader);
        const uint32_t groups = size > k + 1 ? data[k + 1] : 1u;
        QUELT_FUZZ_CHECK(shader.Dispatch(k, groups, 1, 1), "a dispatch within the limits was refused");
        QUELT_FUZZ_CHECK(shader.DispatchIndirect(k, ComputeBufferID(11), 0), "an indirect dispatch was refused");
        QUELT_FUZZ_CHECK(!shader.Dispatch(k, kComputeSkinFuzzGroupLimit + 1, 1, 1), "a count past the limit was sent");
    }
    QUELT_FUZZ_CHECK(!shader.Dispatch(kernelCount, 1, 1, 1), "a kernel index past the kernels was dispatched");
    QUELT_FUZZ_CHECK(!shader.Dispatch(uint32_t(-1), 1, 1, 1), "kernel index -1 was dispatched");
    shader.DestroyGpuPrograms();
    (void)state;
}

void SkinFuzzedRenderer(ComputeSkinFuzzState& state, Mesh& mesh)
{
    SkinnedMeshRenderer& renderer = *state.renderer;
    // A read reference names any object: the renderer stays on the target's GameObject, and the low
    // two bits of each stored bone pick nothing, one of the target's bones or the renderer's own
    // Transform, so that an input means the same whatever objects the process made before it.
    renderer.SetGameObjectInternal(state.gameObject);
    Transform* const named[] = {nullptr, state.bones[0], state.bones[1], state.ownTransform};
    std::vector<int32_t> bones(renderer.GetBones().begin(), renderer.GetBones().end());
    for (int32_t& bone : bones)
    {
        Transform* picked = named[uint32_t(bone) & 3u];
        bone = picked != nullptr ? picked->GetInstanceID() : 0;
    }
    renderer.SetBones(bones.data(), bones.size());
    renderer.SetRootBone(named[uint32_t(renderer.GetRootBoneID()) & 3u]);
    renderer.SetMesh(&mesh);
    SkinMeshInfo* info = renderer.PrepareSkinMeshInfo(
        SkinnedMeshRenderer::kSkinPrepareKeepBuffer | SkinnedMeshRenderer::kSkinPrepareToCpuVertices, nullptr);
    if (info != nullptr)
    {
        QUELT_FUZZ_CHECK(!info->gpuSkinning, "a record for the CPU was prepared for the device");
        const VertexData& vertices = mesh.GetVertexData();
        const size_t bytes = size_t(vertices.GetStream(0).stride) * vertices.GetVertexCount();
        QUELT_FUZZ_CHECK(info->vertexCount >= 0 && size_t(info->outputStride) * size_t(info->vertexCount) <= bytes,
            "a record's output is larger than the mesh's stream 0");
        std::vector<uint8_t> output(bytes + kComputeSkinFuzzCanaryBytes, kComputeSkinFuzzCanary);
        info->output = output.data();
        info->releaseAfterDeform = false;
        DeformSkinnedMesh(*info);
        for (size_t i = bytes; i < output.size(); ++i)
            QUELT_FUZZ_CHECK(output[i] == kComputeSkinFuzzCanary, "the deformation wrote past its output");
        ReleaseSkinMeshInfo(info);
    }
    renderer.SetMesh(nullptr);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ComputeSkinFuzzState& state = FuzzObjectState<ComputeSkinFuzzState>();
    if (size == 0)
        return 0;
    const bool typeChecked = (data[0] & 2) != 0;
    if ((data[0] & 1) == 0)
    {
        ComputeShader& shader = *state.shader.read;
        shader.GetVariants().clear();
        state.shader.again->GetVariants().clear();
        if (state.shader.RoundTrip(typeChecked, data + 1, size - 1))
            UseComputeShader(state, shader, data + 1, size - 1);
        return 0;
    }

    if (size < 5)
        return 0;
    uint32_t meshSize = 0;
    for (int k = 0; k < 4; ++k)
        meshSize |= uint32_t(data[1 + k]) << (8 * k);
    const size_t rest = size - 5;
    if (meshSize > rest)
        return 0;
    const uint8_t* meshBytes = data + 5;
    Mesh& mesh = *state.mesh.read;
    if (!state.mesh.Read(mesh, (data[0] & 4) != 0, meshBytes, meshSize))
        return 0;
    mesh.ValidateLoadedGeometry();
    SkinnedMeshRenderer& renderer = *state.renderer;
    renderer.Reset();
    const uint8_t* rendererBytes = meshBytes + meshSize;
    const size_t rendererSize = rest - meshSize;
    const bool accepted = typeChecked
        ? ReadTypeCheckedFuzzRoot(state.rendererLayout, renderer, "SkinnedMeshRenderer", rendererBytes, rendererSize, 0)
        : ReadFuzzRoot(renderer, "SkinnedMeshRenderer", rendererBytes, rendererSize);
    renderer.SetGameObjectInternal(state.gameObject);
    if (accepted)
        SkinFuzzedRenderer(state, mesh);
    return 0;
}

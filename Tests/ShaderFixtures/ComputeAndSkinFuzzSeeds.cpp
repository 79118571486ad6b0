/*
 * Creates live engine objects, stores them with their own binary write and saves the bytes as
 * seeds, then destroys the objects again. Compute shaders come first, built from hand-filled
 * variants, then skinned renderers that share one cylinder mesh and two bone transforms. Both
 * paths end in WriteComputeSkinSeedPair, which passes on the selector that tells the target which
 * kind of object follows. The first file that fails stops further writing, and its error is the
 * one reported.
 */
#include "Tests/ShaderFixtures/ComputeAndSkinFuzzSeeds.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <vector>

#include "Runtime/Player/Shaders/PropertyNameServices.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Rendering/Compute/ComputeShader.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Skinning/SkinnedMeshRenderer.h"
#include "Runtime/Rendering/Skinning/Tests/SkinnedCylinderFixture.h"
#include "Runtime/Serialization/Tests/TransferTestSupport.h"
#include "Tests/ShaderFixtures/ShaderFixtureWriting.h"

namespace
{
// The target's selector byte: bit 0 the skinned renderer (else the compute shader), bit 1 the
// type-checked read of the object, bit 2 the type-checked read of the renderer's mesh.
constexpr uint8_t kComputeSkinSeedRenderer = 1;
constexpr uint8_t kComputeSkinSeedTypeChecked = 2;
// The renderer kinds of the variants: the null device the target runs on, GL core, GL ES, Vulkan.
constexpr int32_t kComputeSkinSeedNullRenderer = 4;

// Hands the type-checked bit along with the selector, so callers choose only the kind of object: 0
// for a compute shader, kComputeSkinSeedRenderer for a renderer.
bool WriteComputeSkinSeedPair(const std::string& folder, const std::string& name, uint8_t selector,
    const std::vector<uint8_t>& bytes, std::string& error)
{
    return WriteFixtureFuzzSeedPair(folder, name, selector, kComputeSkinSeedTypeChecked, bytes, error);
}

// Kernels, resources and parameters refer to each other by interned name, so using the same text
// twice is what links a kernel's "Params" to the constant buffer of that name.
int32_t ComputeSkinSeedName(const char* text)
{
    int32_t id = -1;
    InternPropertyName(id, text);
    return id;
}

ComputeShaderResource ComputeSkinSeedResource(const char* name, int32_t bindPoint)
{
    ComputeShaderResource resource;
    resource.m_NameID = ComputeSkinSeedName(name);
    resource.m_BindPoint = bindPoint;
    return resource;
}

// "CSMain" writes Scale × i into "Result"; "Blur" reads a texture and a buffer through "Params" and
// writes an image (bit 31). `extraBuffers` constant buffers pad the list (past 16 shows the refusal).
ComputeShaderVariant MakeComputeSkinSeedVariant(int32_t renderer, int32_t level, int32_t extraBuffers)
{
    ComputeShaderVariant variant;
    variant.m_TargetRenderer = renderer;
    variant.m_TargetLevel = level;
    variant.m_ResourcesResolved = true;
    ComputeShaderCB params;
    params.m_NameID = ComputeSkinSeedName("Params");
    // The size has to cover the last parameter: "Transform" starts at 32 and its 4 x 4 four-byte
    // values take 64 bytes, which ends at 96.
    params.m_ByteSize = 96;
    ComputeValueParam scale;
    scale.m_NameID = ComputeSkinSeedName("Scale");
    params.m_Params.push_back(scale);
    ComputeValueParam weights;
    weights.m_NameID = ComputeSkinSeedName("Weights");
    weights.m_Offset = 16;
    weights.m_ArraySize = 3;
    params.m_Params.push_back(weights);
    ComputeValueParam transform;
    transform.m_NameID = ComputeSkinSeedName("Transform");
    transform.m_Offset = 32;
    transform.m_RowCount = 4;
    transform.m_ColCount = 4;
    params.m_Params.push_back(transform);
    variant.m_ConstantBuffers.m_Buffers.push_back(params);
    // The padding buffers share one name and repeat the parameter name "Scale", so a padded
    // variant also holds duplicate names. With 16 of them and "Params" the list has 17 entries.
    for (int32_t b = 0; b < extraBuffers; ++b)
    {
        ComputeShaderCB extra;
        extra.m_NameID = ComputeSkinSeedName("Extra");
        extra.m_ByteSize = 16;
        ComputeValueParam value;
        value.m_NameID = ComputeSkinSeedName("Scale");
        extra.m_Params.push_back(value);
        variant.m_ConstantBuffers.m_Buffers.push_back(extra);
    }

    ComputeShaderKernel fill;
    fill.m_NameID = ComputeSkinSeedName("CSMain");
    fill.m_ConstantBuffers.push_back(ComputeSkinSeedResource("Params", 0));
    ComputeShaderResource result = ComputeSkinSeedResource("Result", 1);
    // A counter at binding 0 and offset 0, set explicitly on this buffer only; the other resources
    // keep the counter a new resource starts with.
    result.m_Counter.m_BindPoint = 0;
    result.m_Counter.m_Offset = 0;
    fill.m_OutBuffers.push_back(result);
    fill.m_ThreadGroupSize[0] = 64;
    fill.m_ThreadGroupSize[1] = 1;
    fill.m_ThreadGroupSize[2] = 1;
    const char code[] = "#version 430\nlayout(local_size_x = 64) in;\nvoid main() {}\n";
    // The terminator is left out of the stored code. The resize leaves the bytes undefined, so the
    // copy has to fill the whole length.
    fill.m_Code.resize_uninitialized(sizeof(code) - 1);
    std::memcpy(fill.m_Code.data(), code, sizeof(code) - 1);
    variant.m_Kernels.push_back(fill);

    ComputeShaderKernel blur;
    blur.m_NameID = ComputeSkinSeedName("Blur");
    blur.m_ConstantBuffers.push_back(ComputeSkinSeedResource("Params", 0));
    blur.m_Textures.push_back(ComputeSkinSeedResource("Source", 0));
    blur.m_BuiltinSamplers.push_back(ComputeShaderBuiltinSampler{3, 1});
    blur.m_InBuffers.push_back(ComputeSkinSeedResource("Input", 2));
    ComputeShaderResource image = ComputeSkinSeedResource("Output", 0);
    // Replaces the plain binding 0 passed above: the value is now binding 0 with the output
    // texture bit set, which marks the entry as an image instead of a buffer.
    image.m_BindPoint = int32_t(kComputeOutputTextureBit);
    blur.m_OutBuffers.push_back(image);
    blur.m_ThreadGroupSize[0] = 8;
    blur.m_ThreadGroupSize[1] = 8;
    blur.m_ThreadGroupSize[2] = 1;
    // Both kernels carry the same text with an empty main, so they differ only in names, resources
    // and group sizes. `fill` is still intact here because the list took a copy of it.
    blur.m_Code.resize_uninitialized(fill.m_Code.size());
    std::memcpy(blur.m_Code.data(), fill.m_Code.data(), fill.m_Code.size());
    variant.m_Kernels.push_back(blur);

    // A kernel whose name was never set reads and writes as "<noninit>".
    ComputeShaderKernel unnamed;
    unnamed.m_ThreadGroupSize[0] = 1;
    unnamed.m_ThreadGroupSize[1] = 1;
    unnamed.m_ThreadGroupSize[2] = 1;
    variant.m_Kernels.push_back(unnamed);
    return variant;
}

bool WriteComputeShaderSeeds(const std::string& folder, std::string& error)
{
    struct Seed
    {
        const char* name;
        int32_t extraBuffers;
        bool allRenderers;
    };
    // The second column pads only the null device variant. 16 extra buffers give that variant 17
    // with "Params", one past the 16 named above.
    const Seed seeds[] = {
        {"compute-null-device", 0, false},
        {"compute-every-renderer", 1, true},
        {"compute-seventeen-buffers", 16, false},
    };
    for (const Seed& seed : seeds)
    {
        ComputeShader* shader = static_cast<ComputeShader*>(CreateObjectOfType(ComputeShader::GetClassTypeRecord()));
        shader->SetName("Fill");
        dynamic_array<ComputeShaderVariant>& variants = shader->GetVariants();
        variants.push_back(MakeComputeSkinSeedVariant(kComputeSkinSeedNullRenderer, 0, seed.extraBuffers));
        if (seed.allRenderers)
        {
            // Renderer and level of each further variant. With the null device variant this makes
            // five in one shader, with two levels for renderer 17.
            variants.push_back(MakeComputeSkinSeedVariant(17, 5, 0));
            variants.push_back(MakeComputeSkinSeedVariant(17, 12, 0));
            variants.push_back(MakeComputeSkinSeedVariant(11, 2, 0));
            variants.push_back(MakeComputeSkinSeedVariant(21, 0, 0));
        }
        const std::vector<uint8_t> bytes = WriteStoredBytes<BinaryStreamWriteTransfer>(*shader);
        // The bytes are already a separate copy, so the shader goes before the file is written and
        // the early return below leaves no object behind.
        DestroyObjectInstance(shader);
        if (!WriteComputeSkinSeedPair(folder, seed.name, 0, bytes, error))
            return false;
    }
    return true;
}

bool WriteSkinnedRendererSeeds(const std::string& folder, std::string& error)
{
    Mesh* mesh = static_cast<Mesh*>(CreateObjectOfType(Mesh::GetClassTypeRecord()));
    MakeSkinnedCylinderMesh(*mesh);
    // Stored once, as the same mesh bytes go in front of each renderer in the seeds below.
    const std::vector<uint8_t> meshBytes = WriteStoredBytes<BinaryStreamWriteTransfer>(*mesh);
    Transform* bones[2];
    for (Transform*& bone : bones)
        bone = static_cast<Transform*>(CreateObjectOfType(Transform::GetClassTypeRecord()));
    // Renderers take their bones as instance IDs, so both transforms stay alive until the last
    // renderer has been stored.
    const int32_t boneIDs[2] = {bones[0]->GetInstanceID(), bones[1]->GetInstanceID()};

    struct Seed
    {
        const char* name;
        int32_t boneCount;
        float bulge;
        int32_t quality;
    };
    // The bone count picks how many of the two bone IDs are passed on. One or none leaves the
    // renderer with fewer bones than the cylinder was made for, and a bulge of 0 leaves the blend
    // shape weight untouched.
    const Seed seeds[] = {
        {"skinned-bones-bulge", 2, 50.0f, 4},
        {"skinned-bones-only", 2, 0.0f, 0},
        {"skinned-two-bones-per-vertex", 2, 150.0f, 2},
        {"skinned-one-bone-per-vertex", 2, 0.0f, 1},
        {"skinned-fewer-bones-than-bind-poses", 1, 0.0f, 0},
        {"skinned-no-bones-bulge", 0, 50.0f, 0},
    };
    bool written = true;
    for (const Seed& seed : seeds)
    {
        SkinnedMeshRenderer* renderer =
            static_cast<SkinnedMeshRenderer*>(CreateObjectOfType(SkinnedMeshRenderer::GetClassTypeRecord()));
        renderer->Reset();
        renderer->SetMesh(mesh);
        renderer->SetBones(boneIDs, size_t(seed.boneCount));
        renderer->SetQuality(seed.quality);
        if (seed.bulge != 0.0f)
            renderer->SetBlendShapeWeight(0, seed.bulge);
        const std::vector<uint8_t> rendererBytes = WriteStoredBytes<BinaryStreamWriteTransfer>(*renderer);
        // The mesh is detached before its renderer is destroyed, since the next round uses it
        // again.
        renderer->SetMesh(nullptr);
        DestroyObjectInstance(renderer);
        // The mesh's length (4 bytes, little-endian), the mesh, then the renderer.
        std::vector<uint8_t> bytes(4);
        const uint32_t meshSize = uint32_t(meshBytes.size());
        // A mesh of 0x1234 bytes gets the prefix 34 12 00 00, which lets a reader find where the
        // renderer starts.
        for (int k = 0; k < 4; ++k)
            bytes[size_t(k)] = uint8_t(meshSize >> (8 * k));
        bytes.insert(bytes.end(), meshBytes.begin(), meshBytes.end());
        bytes.insert(bytes.end(), rendererBytes.begin(), rendererBytes.end());
        // After a failure the short circuit skips the remaining writes and keeps the first error,
        // while the loop still runs to its end so that the bones and the mesh below are destroyed
        // on every outcome.
        written = written && WriteComputeSkinSeedPair(folder, seed.name, kComputeSkinSeedRenderer, bytes, error);
    }
    for (Transform* bone : bones)
        DestroyObjectInstance(bone);
    DestroyObjectInstance(mesh);
    return written;
}
} // namespace

bool WriteComputeAndSkinFuzzSeeds(const std::string& folder, std::string& error)
{
    // The renderer seeds are not attempted when a compute seed failed; files written before the
    // failure stay in the folder.
    return WriteComputeShaderSeeds(folder, error) && WriteSkinnedRendererSeeds(folder, error);
}

/*
 * Builds the Vulkan programs of the graphics scenes, each from a pair of SPIR-V stages and
 * hand-written parameter tables. Each maker puts a new record in the caller's reference, fills its
 * tables where the shaders have constants or textures, and packs the stages into a blob.
 * CreateSceneProgram then readies the tables and asks the device for the program. The tables
 * repeat by hand the offsets, sizes and binding words the shaders were compiled with, so a change
 * to a shader's block needs the same change here.
 */
#include "Tests/GfxScene/GfxSceneVulkanPrograms.h"

#include <vector>

#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Programs/GpuProgram.h"
#include "Runtime/GfxDevice/Programs/GpuProgramFactory.h"
#include "Runtime/GfxDevice/Programs/GpuProgramParameters.h"
#include "Runtime/GfxDevice/vulkan/TestSupport/Tests/ProgramBlobWriter.h"
#include "Runtime/GfxDevice/vulkan/Descriptors/VKBindingWord.h"
#include "Runtime/Player/Shaders/PropertyNameServices.h"
#include "Tests/GfxScene/Shaders/Instanced.frag.h"
#include "Tests/GfxScene/Shaders/Instanced.vert.h"
#include "Tests/GfxScene/Shaders/Lit.frag.h"
#include "Tests/GfxScene/Shaders/Lit.vert.h"
#include "Tests/GfxScene/Shaders/MeshColor.frag.h"
#include "Tests/GfxScene/Shaders/MeshCube.vert.h"
#include "Tests/GfxScene/Shaders/MeshCubeRow.vert.h"
#include "Tests/GfxScene/Shaders/MeshDefaults.vert.h"
#include "Tests/GfxScene/Shaders/BuiltinValues.frag.h"
#include "Tests/GfxScene/Shaders/BuiltinValues.vert.h"
#include "Tests/GfxScene/Shaders/Unlit.frag.h"
#include "Tests/GfxScene/Shaders/Unlit.vert.h"

namespace
{
constexpr int32_t kTexture2D = 2;

// Appends one constant buffer and returns its index in m_ConstantBuffers, which the callers pass
// to AddMatrixParam and AddVectorParam to say which block a member belongs to. The word packs set,
// binding and stage into the bind index. The first buffer added to a table gets index 0, the
// second 1.
int32_t AddConstantBuffer(GpuProgramParameters& tables, const char* name, int32_t size, uint32_t word,
    int32_t kind = kConstantBufferOrdinary)
{
    ConstantBuffer buffer;
    InternPropertyName(buffer.m_NameID, name);
    buffer.m_Size = size;
    buffer.m_BindIndex = int32_t(word);
    buffer.m_Kind = kind;
    tables.m_ConstantBuffers.push_back(buffer);
    return int32_t(tables.m_ConstantBuffers.size()) - 1;
}

GpuProgramCreationRecord* NewRecord(const char* shaderName)
{
    GpuProgramCreationRecord* record = new GpuProgramCreationRecord();
    record->m_ShaderName = shaderName;
    return record;
}

// Takes the arrays by reference so that their lengths are deduced and the whole of each is copied.
// Slot 0 is the vertex stage and slot 1 the fragment stage; MakeVulkanBrokenProgram relies on that
// order when it alters stage 1.
template<size_t VertexWords, size_t FragmentWords>
ProgramBlobStages SceneStages(const uint32_t (&vertex)[VertexWords], const uint32_t (&fragment)[FragmentWords])
{
    ProgramBlobStages stages;
    stages[0].assign(std::begin(vertex), std::end(vertex));
    stages[1].assign(std::begin(fragment), std::end(fragment));
    return stages;
}

// The record's tables made ready, the program made from the blob through the device; a program the
// device cannot run is destroyed and answered as null.
GpuProgram* CreateSceneProgram(GfxDevice& device, GpuProgramCreationRecord& record, const std::vector<uint8_t>& blob)
{
    record.m_Parameters.MakeReady();
    GpuProgram* program = device.CreateGpuProgram(kGpuProgramTypeVulkan, blob.data(), blob.size(), record);
    if (program != nullptr && !program->IsSupported())
    {
        device.DestroyGpuProgram(program);
        program = nullptr;
    }
    return program;
}
} // namespace

GpuProgram* MakeVulkanUnlitProgram(GfxDevice& device, GpuProgramCreationRecord*& record)
{
    // The caller's reference is set before the device is asked, so the record reaches the caller
    // even when the program comes back null.
    record = NewRecord("Test/Unlit");
    GpuProgramParameters& tables = record->m_Parameters;
    // 128 bytes hold two 4x4 float matrices of 64 bytes each, at offsets 0 and 64.
    const int32_t vertex = AddConstantBuffer(tables, "UnlitVertex", 128, MakeBindingWord(0, 0, kBindingStageVertex));
    tables.AddMatrixParam("quelt_ObjectToWorld", 0, 0, kShaderParamDataFloat, 4, 4, vertex, nullptr);
    tables.AddMatrixParam("quelt_MatrixVP", 64, 0, kShaderParamDataFloat, 4, 4, vertex, nullptr);
    const int32_t fragment = AddConstantBuffer(tables, "UnlitFragment", 16, MakeBindingWord(2, 0, kBindingStageFragment));
    tables.AddVectorParam("_Color", 0, 0, kShaderParamDataFloat, 4, fragment, nullptr);
    return CreateSceneProgram(device, *record, WriteProgramBlob(0, SceneStages(kUnlit_vert, kUnlit_frag)));
}

GpuProgram* MakeVulkanLitProgram(GfxDevice& device, GpuProgramCreationRecord*& record)
{
    record = NewRecord("Test/Lit");
    GpuProgramParameters& tables = record->m_Parameters;
    // 144 bytes are two 64-byte matrices and one four-float vector: 64 + 64 + 16, which puts
    // _MainTex_ST at 128.
    const int32_t vertex = AddConstantBuffer(tables, "LitVertex", 144, MakeBindingWord(0, 0, kBindingStageVertex));
    tables.AddMatrixParam("quelt_ObjectToWorld", 0, 0, kShaderParamDataFloat, 4, 4, vertex, nullptr);
    tables.AddMatrixParam("quelt_MatrixVP", 64, 0, kShaderParamDataFloat, 4, 4, vertex, nullptr);
    tables.AddVectorParam("_MainTex_ST", 128, 0, kShaderParamDataFloat, 4, vertex, nullptr);
    tables.AddTextureParam("_MainTex", int32_t(MakeBindingWord(1, 0, kBindingStageFragment)), -1, kTexture2D, nullptr);
    // _LightDir takes only 12 bytes, from 16 to 27, so _Intensity sits right behind it at 28 in
    // the same 16-byte row. _Mode opens the next row at 32, and the size is that row's end, 48.
    const int32_t material = AddConstantBuffer(tables, "PerMaterial", 48, MakeBindingWord(2, 0, kBindingStageFragment));
    tables.AddVectorParam("_Tint", 0, 0, kShaderParamDataFloat, 4, material, nullptr);
    tables.AddVectorParam("_LightDir", 16, 0, kShaderParamDataFloat, 3, material, nullptr);
    tables.AddVectorParam("_Intensity", 28, 0, kShaderParamDataFloat, 1, material, nullptr);
    tables.AddVectorParam("_Mode", 32, 0, kShaderParamDataInt, 1, material, nullptr);
    return CreateSceneProgram(device, *record, WriteProgramBlob(0, SceneStages(kLit_vert, kLit_frag)));
}

GpuProgram* MakeVulkanInstancedProgram(GfxDevice& device, GpuProgramCreationRecord*& record)
{
    record = NewRecord("Test/Instanced");
    GpuProgramParameters& tables = record->m_Parameters;
    // The matrix ends at 64 and the single int after it at 68; the size is rounded up to a whole
    // 16-byte row, 80.
    const int32_t vertex = AddConstantBuffer(tables, "InstancedVertex", 80, MakeBindingWord(0, 0, kBindingStageVertex));
    tables.AddMatrixParam("quelt_MatrixVP", 0, 0, kShaderParamDataFloat, 4, 4, vertex, nullptr);
    tables.AddVectorParam("quelt_BaseInstanceID", 64, 0, kShaderParamDataInt, 1, vertex, nullptr);
    // Room for 128 matrices of 64 bytes, 8192 in all. Element i starts at 64 * i, so element 5 is
    // at 320. The count of 128 is given again to AddMatrixParam below, and the two must agree.
    const int32_t instancing = AddConstantBuffer(tables, "QueltInstancing_PerDraw0", 128 * 64,
        MakeBindingWord(0, 1, kBindingStageVertex), kConstantBufferInstancing);
    tables.AddMatrixParam("quelt_ObjectToWorldArray", 0, 128, kShaderParamDataFloat, 4, 4, instancing, nullptr);
    return CreateSceneProgram(device, *record, WriteProgramBlob(0, SceneStages(kInstanced_vert, kInstanced_frag)));
}

GpuProgram* MakeVulkanBuiltinValuesProgram(GfxDevice& device, GpuProgramCreationRecord*& record)
{
    record = NewRecord("Test/BuiltinValues");
    GpuProgramParameters& tables = record->m_Parameters;
    const int32_t fragment = AddConstantBuffer(tables, "BuiltinValuesFragment", 32, MakeBindingWord(2, 0, kBindingStageFragment));
    tables.AddVectorParam("_Time", 0, 0, kShaderParamDataFloat, 4, fragment, nullptr);
    tables.AddVectorParam("_Color", 16, 0, kShaderParamDataFloat, 4, fragment, nullptr);
    return CreateSceneProgram(device, *record, WriteProgramBlob(0, SceneStages(kBuiltinValues_vert, kBuiltinValues_frag)));
}

// The mesh makers leave the record's tables empty, yet still go through CreateSceneProgram, which
// readies the empty tables in the same way.
GpuProgram* MakeVulkanMeshCubeProgram(GfxDevice& device, GpuProgramCreationRecord*& record)
{
    record = NewRecord("Test/MeshCube");
    return CreateSceneProgram(device, *record, WriteProgramBlob(0, SceneStages(kMeshCube_vert, kMeshColor_frag)));
}

GpuProgram* MakeVulkanMeshCubeRowProgram(GfxDevice& device, GpuProgramCreationRecord*& record)
{
    record = NewRecord("Test/MeshCubeRow");
    return CreateSceneProgram(device, *record, WriteProgramBlob(0, SceneStages(kMeshCubeRow_vert, kMeshColor_frag)));
}

GpuProgram* MakeVulkanMeshDefaultsProgram(GfxDevice& device, GpuProgramCreationRecord*& record)
{
    record = NewRecord("Test/MeshDefaults");
    return CreateSceneProgram(device, *record, WriteProgramBlob(0, SceneStages(kMeshDefaults_vert, kMeshColor_frag)));
}

GpuProgram* MakeVulkanBrokenProgram(GfxDevice& device, GpuProgramCreationRecord*& record)
{
    record = NewRecord("Test/Broken");
    std::vector<uint8_t> blob = WriteProgramBlob(0, SceneStages(kUnlit_vert, kUnlit_frag));
    // Keeps the fragment stage's true offset but gives the whole blob's size as its length, so its
    // end lies past the blob by exactly that offset. With a blob of 1000 bytes and the stage at
    // 600, the range would end at 1600.
    SetProgramBlobStageRange(blob, 1, GetProgramBlobStageOffset(blob, 1), uint32_t(blob.size()));
    return CreateSceneProgram(device, *record, blob);
}

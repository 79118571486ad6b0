// A material's writes and pass application against their peers in the same run, on the null
// device, with a shader of one pass (blend factors bound to "_SrcBlend" and "_DstBlend", a
// fragment program reading "_Color") made in memory:
// - Material::SetFloat of a float no render state reads, on a material nobody else holds, against
//   ShaderParameterSheet::SetFloat on a bare sheet holding the same properties: both in place,
//   0 allocations a call;
// - the same write on a material whose state a render node holds (it takes a reference with
//   AcquireSharedData before the write and lets it go after), exactly one state copy a call,
//   against copying a bare sheet and writing the copy;
// - Material::SetPass on a warm material (built, keys fresh, the pass's device states cached)
//   against the ShaderPass::ApplyPass it makes (the state's key and sheet) and against the device
//   calls that application issues, made directly.
// Each reports its allocations a call; the shared write its state copies a call. This program's
// main runs every benchmark file of the folder; the others register their ratios.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/Core/Benchmarks/EngineBenchmarkMain.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/GfxDevice/Null/NullGfxDevice.h"
#include "Runtime/GfxDevice/ShaderState/ShaderParameterSheet.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Materials/MaterialSharedState.h"
#include "Runtime/Rendering/Shaders/Benchmarks/DirectPassDeviceCalls.h"
#include "Runtime/Rendering/Shaders/Parsed/ParsedShader.h"
#include "Runtime/Rendering/Shaders/Parsed/SubShader.h"
#include "Runtime/Rendering/Shaders/Passes/ShaderPass.h"
#include "Runtime/Rendering/Shaders/Serialized/SerializedShader.h"
#include "Runtime/Rendering/Shaders/Shader.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"

namespace
{
constexpr const char* kMaterialBenchWritten = "_MaterialBenchGloss";

SerializedProperty MaterialBenchProperty(const char* name, int32_t type, float x, float y, float z, float w)
{
    SerializedProperty property;
    property.m_Name = name;
    property.m_Description = name;
    property.m_Type = type;
    property.m_DefValue[0] = x;
    property.m_DefValue[1] = y;
    property.m_DefValue[2] = z;
    property.m_DefValue[3] = w;
    return property;
}

// The shader's one pass: no depth test or write, blend factors bound to the two floats, a vertex
// and a fragment program record without blob entries (programs the null device makes from the
// record), the fragment one reading "_Color".
SerializedPass MaterialBenchPass()
{
    SerializedPass pass;
    pass.m_Name = "P";
    pass.m_State.m_Name = "P";
    pass.m_State.zTest = SerializedShaderFloatValue(8.0f);
    pass.m_State.zWrite = SerializedShaderFloatValue(0.0f);
    pass.m_State.rtBlend[0].srcBlend = SerializedShaderFloatValue(1.0f);
    pass.m_State.rtBlend[0].srcBlend.name = PropertyNameToId("_SrcBlend");
    pass.m_State.rtBlend[0].destBlend = SerializedShaderFloatValue(0.0f);
    pass.m_State.rtBlend[0].destBlend.name = PropertyNameToId("_DstBlend");
    pass.m_ProgramMask = (1u << 1) | (1u << 2);
    for (int32_t stage : {1, 2})
    {
        SerializedSubProgram record;
        record.m_GpuProgramType = 4;
        if (stage == 2)
            record.AddVectorParam("_Color", 0, 0, 0, 4);
        pass.m_Programs[stage].m_SubPrograms.push_back(record);
    }
    return pass;
}

struct MaterialBenchScene
{
    NullGfxDevice* device = nullptr;
    Shader* shader = nullptr;
    /// The written material; the drawn one is never written, so its pass cache stays warm
    /// whatever runs between its repetitions.
    Material* material = nullptr;
    Material* drawn = nullptr;
    int32_t written = -1;
    /// The material's properties in a sheet of their own.
    ShaderParameterSheet bare;
};

MaterialBenchScene& GetMaterialBenchScene()
{
    static MaterialBenchScene* scene = [] {
        MaterialBenchScene* made = new MaterialBenchScene();
        made->device = CreateNullGfxDevice();
        SetThreadGfxDevice(made->device);
        made->shader = static_cast<Shader*>(CreateObjectOfType(Shader::GetClassTypeRecord()));
        SerializedShader& form = *made->shader->GetSerializedForm();
        form.m_Name = "Bench/Material";
        form.m_PropInfo.m_Props.push_back(MaterialBenchProperty("_Color", kSerializedPropertyColor, 0.6f, 0.6f, 0.6f, 1.0f));
        form.m_PropInfo.m_Props.push_back(MaterialBenchProperty("_SrcBlend", kSerializedPropertyFloat, 1.0f, 0.0f, 0.0f, 0.0f));
        form.m_PropInfo.m_Props.push_back(MaterialBenchProperty("_DstBlend", kSerializedPropertyFloat, 0.0f, 0.0f, 0.0f, 0.0f));
        form.m_PropInfo.m_Props.push_back(MaterialBenchProperty(kMaterialBenchWritten, kSerializedPropertyFloat, 0.5f, 0.0f, 0.0f, 0.0f));
        SerializedSubShader subShader;
        subShader.m_Passes.push_back(MaterialBenchPass());
        form.m_SubShaders.push_back(subShader);
        made->shader->GetStoredForm().m_ShaderIsBaked = true;
        made->shader->AfterStateRead();
        made->shader->ApplyLoadedState(0);
        made->material = Material::CreateMaterial(made->shader, 0);
        made->drawn = Material::CreateMaterial(made->shader, 0);
        made->written = PropertyNameToId(kMaterialBenchWritten);
        made->bare.CopyFrom(made->material->GetSharedState()->GetSheet());
        // Warm: built, keys fresh, the pass's programs made and its device states cached.
        made->drawn->SetPass(0, GetGlobalShaderState(), 0, true);
        return made;
    }();
    SetThreadGfxDevice(scene->device);
    return *scene;
}

void ReportMaterialBenchAllocations(benchmark::State& state, uint64_t before)
{
    const double calls = double(state.iterations());
    state.counters["allocs/call"] = calls == 0 ? 0.0 : double(GetThreadAllocationCount() - before) / calls;
}

// Alternating values, so that every write stores something new.
float MaterialBenchValue(uint64_t iteration)
{
    return (iteration & 1) != 0 ? 0.25f : 0.75f;
}

void BM_MaterialSetFloatUnshared(benchmark::State& state)
{
    MaterialBenchScene& scene = GetMaterialBenchScene();
    Material& material = *scene.material;
    uint64_t iteration = 0;
    const uint64_t before = GetThreadAllocationCount();
    for (auto _ : state)
    {
        material.SetFloat(scene.written, MaterialBenchValue(iteration++));
        benchmark::ClobberMemory();
    }
    ReportMaterialBenchAllocations(state, before);
}

void BM_SheetSetFloat(benchmark::State& state)
{
    MaterialBenchScene& scene = GetMaterialBenchScene();
    uint64_t iteration = 0;
    const uint64_t before = GetThreadAllocationCount();
    for (auto _ : state)
    {
        scene.bare.SetFloat(scene.written, MaterialBenchValue(iteration++));
        benchmark::ClobberMemory();
    }
    ReportMaterialBenchAllocations(state, before);
}

void BM_MaterialSetFloatShared(benchmark::State& state)
{
    MaterialBenchScene& scene = GetMaterialBenchScene();
    Material& material = *scene.material;
    uint64_t iteration = 0;
    uint64_t copies = 0;
    const uint64_t before = GetThreadAllocationCount();
    for (auto _ : state)
    {
        // A render node holds the state across the write; the held state lives until it lets go,
        // so a copy always has another address.
        MaterialSharedState* held = material.AcquireSharedData();
        material.SetFloat(scene.written, MaterialBenchValue(iteration++));
        copies += material.GetSharedState() != held ? 1 : 0;
        held->Release();
        benchmark::ClobberMemory();
    }
    ReportMaterialBenchAllocations(state, before);
    const double calls = double(state.iterations());
    state.counters["copies/call"] = calls == 0 ? 0.0 : double(copies) / calls;
}

void BM_SheetCopyThenSetFloat(benchmark::State& state)
{
    MaterialBenchScene& scene = GetMaterialBenchScene();
    uint64_t iteration = 0;
    const uint64_t before = GetThreadAllocationCount();
    for (auto _ : state)
    {
        ShaderParameterSheet copy(kMemMaterial, scene.bare);
        copy.SetFloat(scene.written, MaterialBenchValue(iteration++));
        benchmark::DoNotOptimize(copy);
        benchmark::ClobberMemory();
    }
    ReportMaterialBenchAllocations(state, before);
}

void BM_MaterialSetPassWarm(benchmark::State& state)
{
    MaterialBenchScene& scene = GetMaterialBenchScene();
    Material& material = *scene.drawn;
    GlobalShaderState& global = GetGlobalShaderState();
    const uint64_t before = GetThreadAllocationCount();
    for (auto _ : state)
        benchmark::DoNotOptimize(material.SetPass(0, global, 0, true));
    ReportMaterialBenchAllocations(state, before);
}

void BM_MaterialPassApplyPass(benchmark::State& state)
{
    MaterialBenchScene& scene = GetMaterialBenchScene();
    MaterialSharedState& shared = *scene.drawn->GetSharedState();
    ShaderPass& pass = *scene.shader->GetParsedForm()->GetActiveSubShader().GetPass(0);
    GlobalShaderState& global = GetGlobalShaderState();
    const int32_t key = int32_t(shared.GetRenderStateKey());
    const ShaderParameterSheet* sheet = &shared.GetSheet();
    const uint64_t before = GetThreadAllocationCount();
    for (auto _ : state)
        benchmark::DoNotOptimize(pass.ApplyPass(key, sheet, global, scene.shader, nullptr, nullptr, nullptr));
    ReportMaterialBenchAllocations(state, before);
}

void BM_MaterialPassDeviceCalls(benchmark::State& state)
{
    MaterialBenchScene& scene = GetMaterialBenchScene();
    MaterialSharedState& shared = *scene.drawn->GetSharedState();
    ShaderPass& pass = *scene.shader->GetParsedForm()->GetActiveSubShader().GetPass(0);
    DirectPassDeviceCalls direct(pass, int32_t(shared.GetRenderStateKey()), &shared.GetSheet(), GetGlobalShaderState(), scene.shader);
    const uint64_t before = GetThreadAllocationCount();
    for (auto _ : state)
    {
        direct.Issue(*scene.device);
        benchmark::ClobberMemory();
    }
    ReportMaterialBenchAllocations(state, before);
}

class MaterialRatioReporter : public BenchmarkTimesReporter
{
protected:
    void PrintRatios() override
    {
        const char* const pairs[][2] = {{"BM_MaterialSetFloatUnshared", "BM_SheetSetFloat"},
            {"BM_MaterialSetFloatShared", "BM_SheetCopyThenSetFloat"}, {"BM_MaterialSetPassWarm", "BM_MaterialPassApplyPass"},
            {"BM_MaterialSetPassWarm", "BM_MaterialPassDeviceCalls"}};
        for (const auto& pair : pairs)
            PrintRatio(pair[0], TimeByPrefix(pair[0]), pair[1], TimeByPrefix(pair[1]));
    }
};
} // namespace

BENCHMARK(BM_MaterialSetFloatUnshared)->Iterations(1000000);
BENCHMARK(BM_SheetSetFloat)->Iterations(1000000);
BENCHMARK(BM_MaterialSetFloatShared)->Iterations(200000);
BENCHMARK(BM_SheetCopyThenSetFloat)->Iterations(200000);
BENCHMARK(BM_MaterialSetPassWarm)->Iterations(1000000);
BENCHMARK(BM_MaterialPassApplyPass)->Iterations(1000000);
BENCHMARK(BM_MaterialPassDeviceCalls)->Iterations(1000000);

int main(int argc, char** argv)
{
    // The name table, the keyword and tag registries and the global shader state start with the
    // engine core.
    return RunEngineBenchmarks<MaterialRatioReporter>(argc, argv, [] { EnsureAllClassesRegistered(); });
}

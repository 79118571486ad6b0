// What a whole-level pixel write costs a script, against its peer in the same run on the test
// runtime: Texture2D.SetPixels32 of 1024 x 1024 colours from C# (the binding's readable and mip
// checks, the array's length, the engine's copy into the pixel data), against the same engine call
// made from C++ with the same managed buffer. The texture lives on the null device.
#include <cstdint>

#include "artifacts/generated/common/runtime/Benchmarks/BindingBenchmarkScene.h"
#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Null/NullGfxDevice.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Rendering/Textures/TexelAccess.h"
#include "Runtime/Rendering/Textures/Texture2D.h"
#include "Runtime/Rendering/Textures/TextureFormat.h"

namespace
{
constexpr int32_t kTexturePixelSide = 1024;
constexpr int32_t kTexturePixelCount = kTexturePixelSide * kTexturePixelSide;
constexpr const char* kTextureLoopScripts = "QueltMonoTestScripts.dll";

struct TexturePixelFixture
{
    Texture2D* texture = nullptr;
    ScriptingObjectPtr wrapper = nullptr;
    const ByteColorRGBA* colors = nullptr;
    ScriptingMethodPtr setPixels32 = nullptr;
};

TexturePixelFixture* StartTexturePixelFixture()
{
    // Kept to the end of the process, as the scene is.
    if (GetStartedBindingBenchmarkScene() == nullptr)
        return nullptr;
    if (GetGfxDevice() == nullptr)
        SetGfxDevice(CreateNullGfxDevice());
    TexturePixelFixture& fixture = *new TexturePixelFixture();
    fixture.texture = static_cast<Texture2D*>(CreateObjectOfType(Texture2D::GetClassTypeRecord()));
    if (fixture.texture == nullptr ||
        !fixture.texture->CreatePixelStorage(kTexturePixelSide, kTexturePixelSide, kTexFormatRGBA32, 0, 1, -1, 0))
        return nullptr;
    fixture.wrapper = GetOrCreateManagedWrapper(fixture.texture);
    ScriptingMethodPtr prepare = FindScriptingClassMethod(kTextureLoopScripts, "QueltTests", "TexturePixelLoops", "PrepareColors");
    fixture.setPixels32 = FindScriptingClassMethod(kTextureLoopScripts, "QueltTests", "TexturePixelLoops", "SetPixels32");
    if (prepare == nullptr || fixture.setPixels32 == nullptr || fixture.wrapper == nullptr)
        return nullptr;
    int32_t count = kTexturePixelCount;
    void* arguments[] = {&count};
    ScriptingObjectPtr exception = nullptr;
    // The loops' static field keeps the array alive, and an array this large lives in the
    // collector's large-object space, which never moves.
    ScriptingArrayPtr colors = reinterpret_cast<ScriptingArrayPtr>(InvokeScriptingMethod(prepare, nullptr, arguments, &exception));
    if (exception != nullptr || colors == nullptr || GetScriptingArrayLength(colors) != kTexturePixelCount)
        return nullptr;
    fixture.colors = static_cast<const ByteColorRGBA*>(GetScriptingArrayElementPtr(colors, 0, sizeof(ByteColorRGBA)));
    return &fixture;
}

TexturePixelFixture* TexturePixels()
{
    static TexturePixelFixture* fixture = StartTexturePixelFixture();
    return fixture;
}

void BM_Texture2DSetPixels32_Script(benchmark::State& state)
{
    TexturePixelFixture* fixture = TexturePixels();
    if (fixture == nullptr)
        return state.SkipWithError("the test runtime, its texture or the pixel loops could not be made");
    int32_t calls = 1;
    void* arguments[] = {fixture->wrapper, &calls};
    for (auto _ : state)
    {
        ScriptingObjectPtr exception = nullptr;
        benchmark::DoNotOptimize(InvokeScriptingMethod(fixture->setPixels32, nullptr, arguments, &exception));
        if (exception != nullptr)
            return state.SkipWithError("the pixel loop threw");
    }
    state.SetItemsProcessed(state.iterations() * kTexturePixelCount);
}

void BM_Texture2DSetPixels32_Native(benchmark::State& state)
{
    TexturePixelFixture* fixture = TexturePixels();
    if (fixture == nullptr)
        return state.SkipWithError("the test runtime, its texture or the pixel loops could not be made");
    for (auto _ : state)
    {
        fixture->texture->SetPixels32(0, fixture->colors, kTexturePixelCount);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kTexturePixelCount);
}

const bool s_TexturePixelRatio = BenchmarkTimesReporter::RegisterRatio("BM_Texture2DSetPixels32_Script", "BM_Texture2DSetPixels32_Native");
} // namespace

BENCHMARK(BM_Texture2DSetPixels32_Script)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_Texture2DSetPixels32_Native)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

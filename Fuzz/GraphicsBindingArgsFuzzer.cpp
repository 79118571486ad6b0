// The graphics script bindings with untrusted arguments: bytes 0 and 1 pick one binding of the graphics
// families (the array-taking ones first in each family), and the rest of the input gives its
// integers, floats, array lengths and contents, strings, and receivers that are null, destroyed
// or live. The bindings run on the fake managed runtime, whose arrays are blocks of exactly their
// length, so the address sanitizer sees any read or write outside them. Checked on every input:
// - the call returns or raises a managed exception (a fault of the fake, such as a raise while a
//   binding temporary is alive, ends the run);
// - no binding temporary is alive after the call;
// - the call's managed objects are all freed again, but for the wrappers live engine objects hold
//   (the fake's block count is back to its start plus those).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "artifacts/generated/common/runtime/BindingConventions.h"
#include "artifacts/generated/common/runtime/CoreBindingRegistrars.h"
#include "artifacts/generated/common/runtime/Tests/FakeScriptingRuntime.h"
#include "artifacts/generated/common/runtime/Tests/RegisteredBindingLookup.h"
#include "Fuzz/FuzzByteReader.h"
#include "Fuzz/FuzzCheck.h"
#include "Fuzz/FuzzObjectTarget.h"
#include "Fuzz/GraphicsBindingArgs/BillboardProceduralFuzzCalls.h"
#include "Fuzz/GraphicsBindingArgs/CameraFuzzCalls.h"
#include "Fuzz/GraphicsBindingArgs/CommandBufferFuzzCalls.h"
#include "Fuzz/GraphicsBindingArgs/CullingLightFuzzCalls.h"
#include "Fuzz/GraphicsBindingArgs/GLFuzzCalls.h"
#include "Fuzz/GraphicsBindingArgs/GUIFuzzCalls.h"
#include "Fuzz/GraphicsBindingArgs/GraphicsCameraFuzzCalls.h"
#include "Fuzz/GraphicsBindingArgs/GraphicsFuzzInput.h"
#include "Fuzz/GraphicsBindingArgs/LightingGeometryFuzzCalls.h"
#include "Fuzz/GraphicsBindingArgs/LineTrailFuzzCalls.h"
#include "Fuzz/GraphicsBindingArgs/MaterialFuzzCalls.h"
#include "Fuzz/GraphicsBindingArgs/MeshComputeFuzzCalls.h"
#include "Fuzz/GraphicsBindingArgs/ModuleFamilyFuzzCalls.h"
#include "Fuzz/GraphicsBindingArgs/ProbeProjectorFuzzCalls.h"
#include "Fuzz/GraphicsBindingArgs/RenderPipelineFuzzCalls.h"
#include "Fuzz/GraphicsBindingArgs/RenderTextureSkinFuzzCalls.h"
#include "Fuzz/GraphicsBindingArgs/RendererFuzzCalls.h"
#include "Fuzz/GraphicsBindingArgs/SafetyFuzzCalls.h"
#include "Fuzz/GraphicsBindingArgs/SettingsFuzzCalls.h"
#include "Fuzz/GraphicsBindingArgs/ShaderFuzzCalls.h"
#include "Fuzz/GraphicsBindingArgs/SpriteFuzzCalls.h"
#include "Fuzz/GraphicsBindingArgs/SpriteMaskFuzzCalls.h"
#include "Fuzz/GraphicsBindingArgs/TextureFuzzCalls.h"
#include "Runtime/Core/Logging/PrintConsole.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Null/NullGfxDevice.h"

namespace
{
struct GraphicsFuzzEntry
{
    GraphicsFuzzCall call;
    const void* function;
};

struct GraphicsBindingArgsState
{
    GraphicsBindingArgsState()
    {
        SetGfxDevice(new NullGfxDevice());
        // What the bindings log is the fake's to collect, not the terminal's.
        SetConsolePrintHook([](int, const char*, va_list) { return false; });
        runtime = new FakeScriptingRuntime();
        PrepareMaterialFuzzObjects(*runtime);
        PrepareShaderFuzzObjects(*runtime);
        PrepareCameraFuzzObjects(*runtime);
        PrepareRendererFuzzObjects(*runtime);
        PrepareSettingsFuzzObjects(*runtime);
        PrepareGLFuzzObjects(*runtime);
        PrepareSafetyFuzzObjects(*runtime);
        PrepareGUIFuzzObjects(*runtime);
        PrepareCommandBufferFuzzObjects(*runtime);
        PrepareGraphicsCameraFuzzObjects(*runtime);
        PrepareTextureFuzzObjects(*runtime);
        PrepareRenderTextureSkinFuzzObjects(*runtime);
        PrepareMeshComputeFuzzObjects(*runtime);
        PrepareCullingLightFuzzObjects(*runtime);
        PrepareProbeProjectorFuzzObjects(*runtime);
        PrepareBillboardProceduralFuzzObjects(*runtime);
        PrepareSpriteFuzzObjects(*runtime);
        PrepareSpriteMaskFuzzObjects(*runtime);
        PrepareLineTrailFuzzObjects(*runtime);
        PrepareLightingGeometryFuzzObjects(*runtime);
        PrepareRenderPipelineFuzzObjects(*runtime);

        std::vector<GraphicsFuzzCall> calls;
        AddMaterialFuzzCalls(calls);
        AddShaderFuzzCalls(calls);
        AddCameraFuzzCalls(calls);
        AddRendererFuzzCalls(calls);
        AddSettingsFuzzCalls(calls);
        AddGLFuzzCalls(calls);
        AddSafetyFuzzCalls(calls);
        AddGUIFuzzCalls(calls);
        AddCommandBufferFuzzCalls(calls);
        AddGraphicsCameraFuzzCalls(calls);
        AddTextureFuzzCalls(calls);
        AddRenderTextureSkinFuzzCalls(calls);
        AddMeshComputeFuzzCalls(calls);
        AddCullingLightFuzzCalls(calls);
        AddProbeProjectorFuzzCalls(calls);
        AddBillboardProceduralFuzzCalls(calls);
        AddSpriteFuzzCalls(calls);
        AddSpriteMaskFuzzCalls(calls);
        AddLineTrailFuzzCalls(calls);
        AddModuleFamilyFuzzCalls(calls);
        AddLightingGeometryFuzzCalls(calls);
        AddRenderPipelineFuzzCalls(calls);
        // Every binding as the runtime would get it: the whole registration, once.
        std::map<std::string, const void*> registered;
        for (const CapturedRegistration& registration : CaptureRegistrations(&RegisterAllInternalCalls))
            registered[registration.name] = registration.function;
        for (const GraphicsFuzzCall& call : calls)
        {
            const auto found = registered.find(call.bindingName);
            if (found == registered.end() || found->second == nullptr)
            {
                std::fprintf(stderr, "GraphicsBindingArgsFuzzer: no binding is registered as %s\n", call.bindingName);
                std::abort();
            }
            entries.push_back(GraphicsFuzzEntry{call, found->second});
        }
        blocksAtStart = runtime->LiveBlocks();
    }

    FakeScriptingRuntime* runtime = nullptr;
    std::vector<GraphicsFuzzEntry> entries;
    size_t blocksAtStart = 0;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    GraphicsBindingArgsState& state = FuzzObjectState<GraphicsBindingArgsState>();
    if (size == 0 || state.entries.empty())
        return 0;
    FuzzByteReader reader(data, size);
    // Two bytes: the families together have more than 256 calls, and one byte would leave the last
    // of them unreachable.
    const size_t pick = size_t{reader.Byte()} << 8 | reader.Byte();
    const GraphicsFuzzEntry& entry = state.entries[pick % state.entries.size()];
    GraphicsFuzzInput input{reader, *state.runtime};
    CatchManaged([&] { entry.call.call(entry.function, input); });
    QUELT_FUZZ_CHECK(LiveBindingTemporaries() == 0, "a binding temporary outlived its call");
    state.runtime->TakeLoggedErrors();
    state.runtime->FreeBlocksAfter(state.blocksAtStart);
    QUELT_FUZZ_CHECK(state.runtime->LiveBlocks() <= state.blocksAtStart + state.runtime->HeldBlocks(),
        "the call's managed objects were not all freed");
    return 0;
}

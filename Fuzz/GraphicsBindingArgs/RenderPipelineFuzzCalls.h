#pragma once
// The fuzzer's scriptable render pipeline bindings, the array- and list-taking ones first: state
// maps of fuzzed length and bytes with fuzzed counts, light index maps of fuzzed length into live
// culling results, the backing arrays of lists of fuzzed capacity and size (or of no list at all),
// then the other results calls with a null pointer, one no cull made, a live one or one whose
// context let it go (light indices into no buffer, a released one or a live one; shadow matrices
// of every light kind); the recording calls with fuzzed settings into a context, none, the
// pipeline's context outside its call or an address no sink has; culls of
// fuzzed culling records, some naming the live camera; and object lookups of fuzzed IDs.
#include <cstdint>
#include <cstring>
#include <vector>

#include "Fuzz/GraphicsBindingArgs/CameraFuzzCalls.h"
#include "Fuzz/GraphicsBindingArgs/GraphicsFuzzInput.h"
#include "Fuzz/GraphicsBindingArgs/MeshComputeFuzzCalls.h"
#include "artifacts/generated/common/runtime/Graphics/CommandBuffers/RenderPipelineScriptTypes.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Rendering/Culling/CullResults.h"
#include "Runtime/Rendering/Culling/ScriptableCullingParameters.h"
#include "Runtime/Rendering/RenderPipeline/RenderPassCommands.h"
#include "Runtime/Rendering/RenderPipeline/ScriptableCulling.h"
#include "Runtime/Rendering/RenderPipeline/ScriptableRenderContext.h"

namespace RenderPipelineFuzzCalls
{
template<class Function>
Function* As(const void* function)
{
    return reinterpret_cast<Function*>(const_cast<void*>(function));
}

/// A context that touches every byte of each command (and of a state map's entries) and keeps the
/// last few culling results alive, freeing older ones as a context going away would.
class TouchingContext : public ScriptableRenderContextCommandSink
{
public:
    static constexpr size_t kKeptResults = 4;
    void AddCommand(int32_t code, const void* data, size_t size) override
    {
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        for (size_t i = 0; i < size; ++i)
            checksum += bytes[i];
        if (code == kRenderContextDrawRenderersWithStateMap)
        {
            RenderContextDrawRenderersWithStateMapData map;
            std::memcpy(&map, data, sizeof(map));
            const uint8_t* entries = static_cast<const uint8_t*>(map.stateMappings);
            for (size_t i = 0; entries != nullptr && i < size_t(map.stateMappingCount) * kRenderStateMappingSize; ++i)
                checksum += entries[i];
        }
    }
    void AddCullResults(CullResults* results) override
    {
        if (kept.size() == kKeptResults)
        {
            freed = kept.front();
            DestroyScriptableCullResults(kept.front());
            kept.erase(kept.begin());
        }
        kept.push_back(results);
    }
    void Submit() override { ++checksum; }

    std::vector<CullResults*> kept;
    /// The address of results freed last (no longer alive, though the address may be reused).
    CullResults* freed = nullptr;
    uint32_t checksum = 0;
};

struct Objects
{
    TouchingContext context;
    /// The pipeline's own context outside any pipeline call: every recording is refused.
    ScriptableRenderContext idle;
    CullResults stranger;
};

inline Objects& Get()
{
    static Objects* s_Objects = new Objects();
    return *s_Objects;
}

/// The script's context struct: the sink's address in its first field, or none.
using ScriptContext = ScriptRenderContext;

/// None, the touching context, the pipeline's context outside its call, or an address no sink
/// has (refused without being read).
inline ScriptContext Context(GraphicsFuzzInput& in)
{
    switch (in.reader.Byte() % 4)
    {
    case 0:
        return ScriptContext{nullptr};
    case 1:
        return ScriptContext{&Get().context};
    case 2:
        return ScriptContext{&Get().idle};
    default:
        return ScriptContext{reinterpret_cast<ScriptableRenderContextCommandSink*>(uintptr_t(0x10))};
    }
}

/// Null, results no cull made, live results (when any) or the ones freed last.
inline void* Results(GraphicsFuzzInput& in)
{
    Objects& objects = Get();
    switch (in.reader.Byte() % 4)
    {
    case 0:
        return nullptr;
    case 1:
        return &objects.stranger;
    case 2:
        return objects.context.kept.empty() ? nullptr : objects.context.kept[in.reader.Byte() % objects.context.kept.size()];
    default:
        return objects.context.freed;
    }
}

/// A culling record of fuzzed bytes whose camera is, one time in two, the live camera.
inline void Parameters(GraphicsFuzzInput& in, ScriptableCullingParameters& parameters)
{
    in.reader.Fill(&parameters, sizeof(parameters));
    if (in.Bool() && g_CameraFuzzLive != nullptr)
        parameters.m_CameraKey.m_CameraInstanceID = g_CameraFuzzLive->GetInstanceID();
}

inline ScriptingObjectPtr FuzzCamera(GraphicsFuzzInput& in)
{
    return in.Receiver(in.runtime.EngineClass("Camera"), g_CameraFuzzLive);
}

struct Settings
{
    uint8_t bytes[kDrawRendererSettingsSize];
};

/// Null, a list of state-map entries of fuzzed capacity and size, a list of another element type,
/// or an object that is no list at all.
inline ScriptingObjectPtr AnyListObject(GraphicsFuzzInput& in)
{
    switch (in.reader.Byte() % 4)
    {
    case 0:
        return nullptr;
    case 1:
    {
        const int32_t capacity = static_cast<int32_t>(in.reader.Below(kGraphicsFuzzMaxArrayLength + 1));
        const int32_t size = static_cast<int32_t>(in.reader.Below(static_cast<uint32_t>(capacity) + 1));
        return in.runtime.NewList(in.runtime.Class("QueltEngine.Experimental.Rendering", "RenderStateMapping"), 112, capacity, size);
    }
    case 2:
        return MeshComputeFuzzCalls::AnyList(in);
    default:
        return reinterpret_cast<ScriptingObjectPtr>(in.Array(in.runtime.Class("System", "Int32"), 4));
    }
}

/// The outputs of a shadow matrix call, as a script's locals.
struct ShadowOutputs
{
    Matrix4x4f view;
    Matrix4x4f projection;
    uint8_t split[180];
};
} // namespace RenderPipelineFuzzCalls

inline void AddRenderPipelineFuzzCalls(std::vector<GraphicsFuzzCall>& calls)
{
    using namespace RenderPipelineFuzzCalls;
    calls.push_back({"QueltEngine.Experimental.Rendering.ScriptableRenderContext::DrawRenderersWithStateMap_Internal",
        [](const void* function, GraphicsFuzzInput& in) {
            Settings settings;
            in.reader.Fill(settings.bytes, sizeof(settings.bytes));
            ScriptingArrayPtr map = in.Array(in.runtime.Class("QueltEngine.Experimental.Rendering", "RenderStateMapping"), 112);
            const int32_t count = in.Bool() ? in.Int() : GetScriptingArrayLength(map) - int32_t(in.reader.Byte() % 3) + 1;
            ScriptContext context = Context(in);
            As<void(ScriptContext*, const uint8_t*, ScriptingArrayPtr, int32_t)>(function)(&context, settings.bytes, map, count);
        }});
    calls.push_back({"QueltEngine.Experimental.Rendering.CullResults::SetLightIndexMap", [](const void* function, GraphicsFuzzInput& in) {
        void* results = Results(in);
        ScriptingArrayPtr map = in.Array(in.runtime.Class("System", "Int32"), 4);
        As<void(void*, ScriptingArrayPtr)>(function)(results, map);
    }});
    calls.push_back({"QueltEngine.Experimental.Rendering.CullResults::GetLightIndexMap", [](const void* function, GraphicsFuzzInput& in) {
        As<ScriptingArrayPtr(void*)>(function)(Results(in));
    }});
    calls.push_back({"QueltEngine.Experimental.Rendering.ScriptableRenderContext::ExtractArrayFromList",
        [](const void* function, GraphicsFuzzInput& in) {
            ScriptingArrayPtr items = As<ScriptingArrayPtr(ScriptingObjectPtr)>(function)(AnyListObject(in));
            // What comes back is read whole, as the state-map draw reads it.
            const int32_t length = GetScriptingArrayLength(items);
            if (length > 0)
            {
                const int32_t size = GetScriptingArrayElementSizeOfArray(GetManagedObjectClass(reinterpret_cast<ScriptingObjectPtr>(items)));
                const uint8_t* bytes = static_cast<const uint8_t*>(GetScriptingArrayElementPtr(items, 0, size));
                uint32_t sum = 0;
                for (size_t i = 0; i < size_t(length) * size_t(size); ++i)
                    sum += bytes[i];
                Get().context.checksum += sum;
            }
        }});
    calls.push_back({"QueltEngine.Experimental.Rendering.CullResults::INTERNAL_CALL_Internal_Cull",
        [](const void* function, GraphicsFuzzInput& in) {
            ScriptableCullingParameters parameters;
            Parameters(in, parameters);
            ScriptContext context = Context(in);
            ScriptCullResults results{};
            As<void(const ScriptableCullingParameters*, ScriptContext*, ScriptCullResults*)>(function)(&parameters, &context, &results);
        }});
    calls.push_back({"QueltEngine.Experimental.Rendering.CullResults::GetCullingParameters_Internal",
        [](const void* function, GraphicsFuzzInput& in) {
            ScriptableCullingParameters parameters;
            As<bool(ScriptingObjectPtr, ScriptableCullingParameters*)>(function)(FuzzCamera(in), &parameters);
        }});
    calls.push_back({"QueltEngine.Experimental.Rendering.CullResults::GetLightIndicesCount", [](const void* function, GraphicsFuzzInput& in) {
        As<int32_t(void*)>(function)(Results(in));
    }});
    calls.push_back({"QueltEngine.Experimental.Rendering.CullResults::FillLightIndices", [](const void* function, GraphicsFuzzInput& in) {
        As<void(void*, ScriptingObjectPtr)>(function)(Results(in), nullptr);
    }});
    calls.push_back({"QueltEngine.Experimental.Rendering.CullResults::GetShadowCasterBounds", [](const void* function, GraphicsFuzzInput& in) {
        void* results = Results(in);
        AABB bounds;
        As<bool(void*, int32_t, AABB*)>(function)(results, in.Int(), &bounds);
    }});
    calls.push_back({"QueltEngine.Experimental.Rendering.CullResults::ComputeSpotShadowMatricesAndCullingPrimitives",
        [](const void* function, GraphicsFuzzInput& in) {
            void* results = Results(in);
            ShadowOutputs out;
            As<bool(void*, int32_t, Matrix4x4f*, Matrix4x4f*, uint8_t*)>(function)(results, in.Int(), &out.view, &out.projection,
                out.split);
        }});
    calls.push_back({"QueltEngine.Experimental.Rendering.CullResults::ComputePointShadowMatricesAndCullingPrimitives",
        [](const void* function, GraphicsFuzzInput& in) {
            void* results = Results(in);
            const int32_t light = in.Int();
            const int32_t face = in.Int();
            ShadowOutputs out;
            As<bool(void*, int32_t, int32_t, float, Matrix4x4f*, Matrix4x4f*, uint8_t*)>(function)(results, light, face, in.Float(),
                &out.view, &out.projection, out.split);
        }});
    calls.push_back({"QueltEngine.Experimental.Rendering.CullResults::INTERNAL_CALL_ComputeDirectionalShadowMatricesAndCullingPrimitives",
        [](const void* function, GraphicsFuzzInput& in) {
            void* results = Results(in);
            const int32_t light = in.Int();
            const int32_t split = in.Int();
            const int32_t splits = in.Int();
            Vector3f ratio;
            in.reader.Fill(&ratio, sizeof(ratio));
            const int32_t resolution = in.Int();
            ShadowOutputs out;
            As<bool(void*, int32_t, int32_t, int32_t, const Vector3f*, int32_t, float, Matrix4x4f*, Matrix4x4f*, uint8_t*)>(function)(
                results, light, split, splits, &ratio, resolution, in.Float(), &out.view, &out.projection, out.split);
        }});
    calls.push_back({"QueltEngine.Experimental.Rendering.ScriptableRenderContext::DrawRenderers_Internal",
        [](const void* function, GraphicsFuzzInput& in) {
            Settings settings;
            in.reader.Fill(settings.bytes, sizeof(settings.bytes));
            ScriptContext context = Context(in);
            As<void(ScriptContext*, const uint8_t*)>(function)(&context, settings.bytes);
        }});
    calls.push_back({"QueltEngine.Experimental.Rendering.ScriptableRenderContext::INTERNAL_CALL_DrawRenderersWithState_Internal",
        [](const void* function, GraphicsFuzzInput& in) {
            Settings settings;
            uint8_t block[kRenderStateBlockSize];
            in.reader.Fill(settings.bytes, sizeof(settings.bytes));
            in.reader.Fill(block, sizeof(block));
            ScriptContext context = Context(in);
            As<void(ScriptContext*, const uint8_t*, const uint8_t*)>(function)(&context, settings.bytes, block);
        }});
    calls.push_back({"QueltEngine.Experimental.Rendering.ScriptableRenderContext::DrawShadows_Internal",
        [](const void* function, GraphicsFuzzInput& in) {
            uint8_t shadows[kDrawShadowsSettingsSize];
            in.reader.Fill(shadows, sizeof(shadows));
            ScriptContext context = Context(in);
            As<void(ScriptContext*, const uint8_t*)>(function)(&context, shadows);
        }});
    calls.push_back({"QueltEngine.Experimental.Rendering.ScriptableRenderContext::ExecuteCommandBuffer_Internal",
        [](const void* function, GraphicsFuzzInput& in) {
            ScriptContext context = Context(in);
            ScriptingObjectPtr buffer = in.Bool() ? nullptr : in.runtime.NewWrapper(in.runtime.Class("QueltEngine.Rendering", "CommandBuffer"), nullptr);
            As<void(ScriptContext*, ScriptingObjectPtr)>(function)(&context, buffer);
        }});
    calls.push_back({"QueltEngine.Experimental.Rendering.ScriptableRenderContext::SetupCameraProperties_Internal",
        [](const void* function, GraphicsFuzzInput& in) {
            ScriptContext context = Context(in);
            As<void(ScriptContext*, ScriptingObjectPtr)>(function)(&context, FuzzCamera(in));
        }});
    calls.push_back({"QueltEngine.Experimental.Rendering.ScriptableRenderContext::DrawSkybox_Internal",
        [](const void* function, GraphicsFuzzInput& in) {
            ScriptContext context = Context(in);
            As<void(ScriptContext*, ScriptingObjectPtr)>(function)(&context, FuzzCamera(in));
        }});
    calls.push_back({"QueltEngine.Experimental.Rendering.ScriptableRenderContext::Submit_Internal",
        [](const void* function, GraphicsFuzzInput& in) {
            ScriptContext context = Context(in);
            As<void(ScriptContext*)>(function)(&context);
        }});
    calls.push_back({"QueltEngine.Experimental.Rendering.DrawRendererSettings::InitializeSortSettings",
        [](const void* function, GraphicsFuzzInput& in) {
            ScriptDrawRendererSortSettings sort;
            As<void(ScriptingObjectPtr, ScriptDrawRendererSortSettings*)>(function)(FuzzCamera(in), &sort);
        }});
    calls.push_back({"QueltEngine.Experimental.Rendering.ShaderPassName::Init", [](const void* function, GraphicsFuzzInput& in) {
        As<int32_t(ScriptingStringPtr)>(function)(in.String());
    }});
    for (const char* lookup : {"QueltEngine.Experimental.Rendering.VisibleLight::GetLightObject",
             "QueltEngine.Experimental.Rendering.VisibleReflectionProbe::GetTextureObject",
             "QueltEngine.Experimental.Rendering.VisibleReflectionProbe::GetReflectionProbeObject"})
        calls.push_back({lookup, [](const void* function, GraphicsFuzzInput& in) {
            const int32_t id = in.Bool() && g_CameraFuzzLive != nullptr ? g_CameraFuzzLive->GetInstanceID() : in.Int();
            As<ScriptingObjectPtr(int32_t)>(function)(id);
        }});
}

/// The live objects come with the first call; nothing to make beforehand.
inline void PrepareRenderPipelineFuzzObjects(FakeScriptingRuntime& runtime)
{
    (void)runtime;
}

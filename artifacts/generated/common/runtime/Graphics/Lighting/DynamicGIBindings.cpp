// The internal calls of the managed DynamicGI class: the scene's GI settings (indirect scale and
// update threshold, in the lightmap settings) and what the real-time GI runtime answers and takes.
// The runtime is an optional module: while it is absent every call that needs it changes nothing
// and answers false. Static calls without a receiver.
#include <cstdint>

#include "artifacts/generated/common/runtime/BindingConventions.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "artifacts/generated/common/runtime/CoreBindingRegistrars.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Rendering/Lighting/LightmapSettings.h"
#include "Runtime/Rendering/RenderSettings/DynamicGI.h"

namespace
{
constexpr float kDynamicGIMaxIndirectScale = 5.0f;
// Floats per texel of the environment data (the six faces together).
constexpr int64_t kDynamicGIEnvironmentFloatsPerTexel = 24;

// The scales of the scene's GI settings; a scene without lightmap settings reads the defaults.
const GISettings& DynamicGISettingsForReading()
{
    static const GISettings s_DefaultGISettings;
    const LightmapSettings* settings = GetLightmapSettings();
    return settings != nullptr ? settings->GetGISettings() : s_DefaultGISettings;
}

// The running GI module, or null.
GIRuntimeManager* DynamicGIRuntime()
{
    GIRuntimeManager& runtime = GetGIRuntimeManager();
    return runtime.IsModulePresent() ? &runtime : nullptr;
}

float DynamicGI_get_indirectScale()
{
    return DynamicGISettingsForReading().indirectOutputScale;
}

void DynamicGI_set_indirectScale(float scale)
{
    if (scale < 0.0f || scale > kDynamicGIMaxIndirectScale)
    {
        const core::string message = FormatString("Clamping DynamicGI.indirectScale to 0-%i range, was set to %f.",
            static_cast<int>(kDynamicGIMaxIndirectScale), scale);
        ReportWarning(message.c_str());
        scale = scale < 0.0f ? 0.0f : kDynamicGIMaxIndirectScale;
    }
    if (LightmapSettings* settings = GetLightmapSettings())
        settings->GetGISettings().indirectOutputScale = scale;
}

float DynamicGI_get_updateThreshold()
{
    return DynamicGISettingsForReading().temporalCoherenceThreshold;
}

void DynamicGI_set_updateThreshold(float threshold)
{
    if (LightmapSettings* settings = GetLightmapSettings())
        settings->GetGISettings().temporalCoherenceThreshold = threshold;
}

bool DynamicGI_get_isConverged()
{
    const GIRuntimeManager* runtime = DynamicGIRuntime();
    return runtime != nullptr && runtime->IsConverged();
}

bool DynamicGI_get_synchronousMode()
{
    const GIRuntimeManager* runtime = DynamicGIRuntime();
    return runtime != nullptr && runtime->GetSynchronousMode();
}

void DynamicGI_set_synchronousMode(bool synchronous)
{
    if (GIRuntimeManager* runtime = DynamicGIRuntime())
        runtime->SetSynchronousMode(synchronous);
}

void DynamicGI_UpdateEnvironment()
{
    DynamicGI::UpdateEnvironment();
    if (GIRuntimeManager* runtime = DynamicGIRuntime())
        runtime->UpdateEnvironment();
}

void DynamicGI_INTERNAL_CALL_SetEmissive(ScriptingObjectPtr renderer, const ColorRGBAf* color)
{
    if (GIRuntimeManager* runtime = DynamicGIRuntime())
        runtime->SetEmissive(NativeOrNull<Object>(renderer), *color);
}

void DynamicGI_SetEnvironmentData(ScriptingArrayPtr input)
{
    GIRuntimeManager* runtime = DynamicGIRuntime();
    if (runtime == nullptr)
        return;
    int32_t count = 0;
    const float* samples = ScriptingArrayElements<float>(input, count);
    if (input != nullptr)
    {
        const int32_t resolution = runtime->GetEnvironmentFaceResolution();
        const int64_t expected = static_cast<int64_t>(resolution) * resolution * kDynamicGIEnvironmentFloatsPerTexel;
        if (count != expected)
            RaiseArgumentException("Array size is wrong. It must have %lld elements. The resolution of each face is %dx%d texels.",
                static_cast<long long>(expected), resolution, resolution);
    }
    // The runtime keeps a copy of its own; false when it ran out of memory for it.
    if (!runtime->SetEnvironmentData(samples, count))
        RaiseArgumentException("Failed setting GI environment data: Memory allocation failure.");
}
} // namespace

#include "DynamicGIBindings.gen.h"

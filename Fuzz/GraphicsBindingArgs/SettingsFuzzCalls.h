#pragma once
// The quality, screen, graphics settings, spherical harmonics and GI bindings the graphics binding fuzz target calls, the array-taking ones first.
// They run against reset quality, graphics and lightmap settings in their manager slots and a
// running GI module (face resolution 2), so the environment data's size check is reached too.
#include <cstdint>
#include <vector>

#include "Fuzz/GraphicsBindingArgs/GraphicsFuzzInput.h"
#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/SphericalHarmonicsL2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Player/Settings/GraphicsSettings.h"
#include "Runtime/Player/Settings/QualitySettings.h"
#include "Runtime/Rendering/Lighting/LightmapSettings.h"

/// A running GI module that takes whatever environment data fits its faces.
class SettingsFuzzGIRuntime final : public GIRuntimeManager
{
public:
    bool IsModulePresent() const override { return true; }
    int32_t GetEnvironmentFaceResolution() const override { return 2; }
    bool SetEnvironmentData(const float* samples, int32_t count) override
    {
        // Every sample is read, as the runtime would.
        lastSum = 0.0f;
        for (int32_t i = 0; i < count; ++i)
            lastSum += samples[i];
        return true;
    }

    float lastSum = 0.0f;
};

/// The binding's native function with its signature.
template<class Function>
Function* SettingsFuzzFunction(const void* function)
{
    return reinterpret_cast<Function*>(const_cast<void*>(function));
}

/// What the settings calls read their fuzzed values into.
struct SettingsFuzzValues
{
    static Vector3f Vector(GraphicsFuzzInput& in)
    {
        const float x = in.Float();
        const float y = in.Float();
        return Vector3f(x, y, in.Float());
    }
    static ColorRGBAf Color(GraphicsFuzzInput& in)
    {
        const float r = in.Float();
        const float g = in.Float();
        const float b = in.Float();
        return ColorRGBAf(r, g, b, in.Float());
    }
};

/// Appends this family's calls.
inline void AddSettingsFuzzCalls(std::vector<GraphicsFuzzCall>& calls)
{
    using Values = SettingsFuzzValues;
    calls.push_back({"QueltEngine.Rendering.SphericalHarmonicsL2::Evaluate", [](const void* function, GraphicsFuzzInput& in) {
        SphericalHarmonicsL2 sh;
        for (float& coefficient : sh.m_Coefficients)
            coefficient = in.Float();
        ScriptingArrayPtr directions = in.Array(in.runtime.EngineClass("Vector3"), sizeof(Vector3f));
        ScriptingArrayPtr results = in.Array(in.runtime.EngineClass("Color"), sizeof(ColorRGBAf));
        SettingsFuzzFunction<void(const SphericalHarmonicsL2*, ScriptingArrayPtr, ScriptingArrayPtr)>(function)(&sh, directions, results);
    }});
    calls.push_back({"QueltEngine.DynamicGI::SetEnvironmentData", [](const void* function, GraphicsFuzzInput& in) {
        ScriptingArrayPtr input = in.Array(in.runtime.Class("System", "Single"), sizeof(float));
        SettingsFuzzFunction<void(ScriptingArrayPtr)>(function)(input);
    }});
    calls.push_back({"QueltEngine.LightProbeGroup::set_probePositions", [](const void* function, GraphicsFuzzInput& in) {
        ScriptingObjectPtr group = in.Receiver(in.runtime.EngineClass("LightProbeGroup"), nullptr);
        ScriptingArrayPtr positions = in.Array(in.runtime.EngineClass("Vector3"), sizeof(Vector3f));
        SettingsFuzzFunction<void(ScriptingObjectPtr, ScriptingArrayPtr)>(function)(group, positions);
    }});
    calls.push_back({"QueltEngine.LightProbeGroup::get_probePositions", [](const void* function, GraphicsFuzzInput& in) {
        SettingsFuzzFunction<ScriptingArrayPtr(ScriptingObjectPtr)>(function)(in.Receiver(in.runtime.EngineClass("LightProbeGroup"), nullptr));
    }});
    calls.push_back({"QueltEngine.Screen::get_resolutions", [](const void* function, GraphicsFuzzInput&) {
        SettingsFuzzFunction<ScriptingArrayPtr()>(function)();
    }});
    calls.push_back({"QueltEngine.QualitySettings::get_names", [](const void* function, GraphicsFuzzInput&) {
        SettingsFuzzFunction<ScriptingArrayPtr()>(function)();
    }});

    calls.push_back({"QueltEngine.Rendering.GraphicsSettings::HasShaderDefineImpl", [](const void* function, GraphicsFuzzInput& in) {
        const int32_t tier = in.Int();
        SettingsFuzzFunction<bool(int32_t, int32_t)>(function)(tier, in.Int());
    }});
    calls.push_back({"QueltEngine.Rendering.GraphicsSettings::SetShaderMode", [](const void* function, GraphicsFuzzInput& in) {
        const int32_t kind = in.Int();
        SettingsFuzzFunction<void(int32_t, int32_t)>(function)(kind, in.Int());
    }});
    calls.push_back({"QueltEngine.Rendering.GraphicsSettings::SetCustomShader", [](const void* function, GraphicsFuzzInput& in) {
        const int32_t kind = in.Int();
        SettingsFuzzFunction<void(int32_t, ScriptingObjectPtr)>(function)(kind, in.Receiver(in.runtime.EngineClass("Shader"), nullptr));
    }});
    calls.push_back({"QueltEngine.Rendering.GraphicsSettings::GetCustomShader", [](const void* function, GraphicsFuzzInput& in) {
        SettingsFuzzFunction<ScriptingObjectPtr(int32_t)>(function)(in.Int());
    }});
    calls.push_back({"QueltEngine.Rendering.GraphicsSettings::INTERNAL_set_transparencySortAxis",
        [](const void* function, GraphicsFuzzInput& in) {
            const Vector3f axis = Values::Vector(in);
            SettingsFuzzFunction<void(const Vector3f*)>(function)(&axis);
        }});
    calls.push_back({"QueltEngine.QualitySettings::SetQualityLevel", [](const void* function, GraphicsFuzzInput& in) {
        const int32_t index = in.Int();
        SettingsFuzzFunction<void(int32_t, bool)>(function)(index, in.Bool());
    }});
    calls.push_back({"QueltEngine.QualitySettings::set_maxQueuedFrames", [](const void* function, GraphicsFuzzInput& in) {
        SettingsFuzzFunction<void(int32_t)>(function)(in.Int());
    }});
    calls.push_back({"QueltEngine.QualitySettings::set_shadowCascades", [](const void* function, GraphicsFuzzInput& in) {
        SettingsFuzzFunction<void(int32_t)>(function)(in.Int());
    }});
    calls.push_back({"QueltEngine.QualitySettings::set_masterTextureLimit", [](const void* function, GraphicsFuzzInput& in) {
        SettingsFuzzFunction<void(int32_t)>(function)(in.Int());
    }});
    calls.push_back({"QueltEngine.QualitySettings::set_lodBias", [](const void* function, GraphicsFuzzInput& in) {
        SettingsFuzzFunction<void(float)>(function)(in.Float());
    }});
    calls.push_back({"QueltEngine.QualitySettings::INTERNAL_set_shadowCascade4Split", [](const void* function, GraphicsFuzzInput& in) {
        const Vector3f split = Values::Vector(in);
        SettingsFuzzFunction<void(const Vector3f*)>(function)(&split);
    }});
    calls.push_back({"QueltEngine.Screen::SetResolution", [](const void* function, GraphicsFuzzInput& in) {
        const int32_t width = in.Int();
        const int32_t height = in.Int();
        const bool fullscreen = in.Bool();
        SettingsFuzzFunction<void(int32_t, int32_t, bool, int32_t)>(function)(width, height, fullscreen, in.Int());
    }});
    calls.push_back({"QueltEngine.Screen::set_fullScreen", [](const void* function, GraphicsFuzzInput& in) {
        SettingsFuzzFunction<void(bool)>(function)(in.Bool());
    }});
    calls.push_back({"QueltEngine.DynamicGI::set_indirectScale", [](const void* function, GraphicsFuzzInput& in) {
        SettingsFuzzFunction<void(float)>(function)(in.Float());
    }});
    calls.push_back({"QueltEngine.DynamicGI::INTERNAL_CALL_SetEmissive", [](const void* function, GraphicsFuzzInput& in) {
        ScriptingObjectPtr renderer = in.Receiver(in.runtime.EngineClass("Renderer"), nullptr);
        const ColorRGBAf color = Values::Color(in);
        SettingsFuzzFunction<void(ScriptingObjectPtr, const ColorRGBAf*)>(function)(renderer, &color);
    }});
    calls.push_back({"QueltEngineInternal.GIDebugVisualisation::CycleSkipSystems", [](const void* function, GraphicsFuzzInput& in) {
        SettingsFuzzFunction<void(int32_t)>(function)(in.Int());
    }});
}

/// Makes the live engine objects this family's calls use as receivers; once, before the first input.
inline void PrepareSettingsFuzzObjects(FakeScriptingRuntime& runtime)
{
    (void)runtime;
    FillGlobalManagerTableTypes();
    struct Slot
    {
        const TypeRecord* type;
        int32_t index;
    } slots[] = {{QualitySettings::GetClassTypeRecord(), kGlobalManagerQualitySettings},
        {GraphicsSettings::GetClassTypeRecord(), kGlobalManagerGraphicsSettings},
        {LightmapSettings::GetClassTypeRecord(), kGlobalManagerLightmapSettings}};
    for (const Slot& slot : slots)
    {
        Object* manager = CreateObjectOfType(slot.type);
        manager->Reset();
        SetGlobalManagerByIndex(slot.index, manager);
    }
    static SettingsFuzzGIRuntime s_GIRuntime;
    SetGIRuntimeManager(&s_GIRuntime);
}

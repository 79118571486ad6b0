// The internal calls of the managed Rendering.GraphicsSettings class, over the graphics settings
// manager: the transparency sort, the light switches, the tiers' shader defines, the built-in
// shaders' modes and shaders, and the render pipeline asset. Static calls without a receiver.
// While no graphics settings are loaded the getters answer a fresh manager's values and the setters
// change nothing.
#include <cstdint>

#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "artifacts/generated/common/runtime/CoreBindingRegistrars.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingTypes.h"
#include "Runtime/Player/Settings/GraphicsSettings.h"

namespace
{
ScriptingObjectPtr GraphicsSettings_GetGraphicsSettings()
{
    return GetOrCreateManagedWrapper(GetGraphicsSettingsPtr());
}

int32_t GraphicsSettings_get_transparencySortMode()
{
    const GraphicsSettings* settings = GetGraphicsSettingsPtr();
    return settings != nullptr ? settings->GetTransparencySortMode() : GraphicsSettings::kDefaultTransparencySortMode;
}

void GraphicsSettings_set_transparencySortMode(int32_t mode)
{
    GraphicsSettings* settings = GetGraphicsSettingsPtr();
    if (settings != nullptr && settings->GetTransparencySortMode() != mode)
        settings->SetTransparencySortMode(mode);
}

void GraphicsSettings_INTERNAL_get_transparencySortAxis(Vector3f* value)
{
    const GraphicsSettings* settings = GetGraphicsSettingsPtr();
    *value = settings != nullptr ? settings->GetTransparencySortAxis() : GraphicsSettings::kDefaultTransparencySortAxis;
}

// Written as "not all equal" so that a NaN component always counts as a change.
void GraphicsSettings_INTERNAL_set_transparencySortAxis(const Vector3f* value)
{
    GraphicsSettings* settings = GetGraphicsSettingsPtr();
    if (settings == nullptr)
        return;
    const Vector3f& stored = settings->GetTransparencySortAxis();
    if (!(stored.x == value->x && stored.y == value->y && stored.z == value->z))
        settings->SetTransparencySortAxis(*value);
}

bool GraphicsSettings_get_lightsUseLinearIntensity()
{
    const GraphicsSettings* settings = GetGraphicsSettingsPtr();
    return settings != nullptr && settings->GetLightsUseLinearIntensity();
}

void GraphicsSettings_set_lightsUseLinearIntensity(bool on)
{
    if (GraphicsSettings* settings = GetGraphicsSettingsPtr())
        settings->SetLightsUseLinearIntensity(on);
}

bool GraphicsSettings_get_lightsUseColorTemperature()
{
    const GraphicsSettings* settings = GetGraphicsSettingsPtr();
    return settings != nullptr && settings->GetLightsUseColorTemperature();
}

void GraphicsSettings_set_lightsUseColorTemperature(bool on)
{
    if (GraphicsSettings* settings = GetGraphicsSettingsPtr())
        settings->SetLightsUseColorTemperature(on);
}

// The manager answers false for a tier or a define outside the stored words, so a script's
// numbers never index past them.
bool GraphicsSettings_HasShaderDefineImpl(int32_t tier, int32_t define)
{
    const GraphicsSettings* settings = GetGraphicsSettingsPtr();
    return settings != nullptr && settings->HasShaderDefine(tier, define);
}

int32_t GraphicsSettings_GetShaderMode(int32_t kind)
{
    const GraphicsSettings* settings = GetGraphicsSettingsPtr();
    return settings != nullptr ? settings->GetBuiltinShaderSettings(kind).mode : BuiltinShaderSettings::kModeDefault;
}

void GraphicsSettings_SetShaderMode(int32_t kind, int32_t mode)
{
    if (GraphicsSettings* settings = GetGraphicsSettingsPtr())
        settings->GetBuiltinShaderSettings(kind).mode = mode;
}

void GraphicsSettings_SetCustomShader(int32_t kind, ScriptingObjectPtr shader)
{
    if (GraphicsSettings* settings = GetGraphicsSettingsPtr())
        settings->GetBuiltinShaderSettings(kind).shader.m_InstanceID = GetInstanceIDOfWrapper(shader);
}

ScriptingObjectPtr GraphicsSettings_GetCustomShader(int32_t kind)
{
    const GraphicsSettings* settings = GetGraphicsSettingsPtr();
    return settings != nullptr ? GetManagedWrapperForInstanceID(settings->GetBuiltinShaderSettings(kind).shader.m_InstanceID)
                               : nullptr;
}

void GraphicsSettings_set_INTERNAL_renderPipelineAsset(ScriptingObjectPtr asset)
{
    if (GraphicsSettings* settings = GetGraphicsSettingsPtr())
        settings->SetRenderPipelineAsset(GetInstanceIDOfWrapper(asset));
}

ScriptingObjectPtr GraphicsSettings_get_INTERNAL_renderPipelineAsset()
{
    const GraphicsSettings* settings = GetGraphicsSettingsPtr();
    return settings != nullptr ? GetManagedWrapperForInstanceID(settings->GetCustomRenderPipeline()) : nullptr;
}
} // namespace

#include "GraphicsSettingsBindings.gen.h"

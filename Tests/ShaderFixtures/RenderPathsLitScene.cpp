/*
 * Loads the built-in shaders that the rendering paths need and swaps a set of scene-owned managers
 * into the global slots, then undoes both. RenderPathsLitSettings carries all the state between
 * the two calls: the loaded shaders, the managers made, and what each slot held before. Install
 * fills it step by step and returns at the first failure without cleaning up, so Restore has to
 * cope with a half-filled struct. Restore works from the users down to what they use: materials,
 * then the name table, then shaders, then the remaining managers.
 */
#include "Tests/ShaderFixtures/RenderPathsLitScene.h"

#include "Runtime/Math/SphericalHarmonicsL2.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Player/Resources/BuiltinResourceRegistry.h"
#include "Runtime/Player/Settings/GraphicsSettings.h"
#include "Runtime/Player/Settings/QualitySettings.h"
#include "Runtime/Rendering/Camera/CameraDepthTextures.h"
#include "Runtime/Rendering/Materials/DefaultMaterials.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/RenderLoops/Deferred/DeferredReflections.h"
#include "Runtime/Rendering/RenderLoops/Deferred/DeferredShading.h"
#include "Runtime/Rendering/RenderLoops/Deferred/LegacyDeferredLighting.h"
#include "Runtime/Rendering/RenderSettings/RenderSettings.h"
#include "Runtime/Rendering/Shaders/ScriptMapper.h"
#include "Runtime/Rendering/Shaders/Shader.h"
#include "Runtime/Rendering/Shadows/ScreenSpaceShadowMap.h"
#include "Runtime/Serialization/StoredObjects/StoredObjectManager.h"
#include "Tests/ShaderFixtures/BlitFixtureShaders.h"
#include "Tests/ShaderFixtures/DeferredFixtureShaders.h"
#include "Tests/ShaderFixtures/DeferredReflectionsFixtureShader.h"
#include "Tests/ShaderFixtures/ScreenSpaceShadowsFixtureShader.h"

Shader* LoadRenderPathsBuiltinShader(int64_t localIdentifier)
{
    StoredObjectManager* manager = GetStoredObjectManager();
    // An ID of 0 stands for not found, and also covers the case without a manager. LoadObject is
    // therefore reached only when the manager exists.
    const int32_t id =
        manager != nullptr ? manager->GetInstanceIDForPathAndLocalID(GetBuiltinResourceRegistry().GetFilePath(), localIdentifier) : 0;
    // The cast gives null for an object of another type, so one test below handles a failed load
    // and a wrong type alike.
    auto* shader = id != 0 ? dynamic_cast<Shader*>(manager->LoadObject(id)) : nullptr;
    return shader != nullptr && shader->IsSupported() ? shader : nullptr;
}

bool InstallRenderPathsLitSettings(RenderPathsLitSettings& settings, std::string& error)
{
    // Each row ties a field of `settings` to its identifier and to the name used in the error
    // text. Because the loop stores straight through the field's address, shaders loaded before a
    // failure are already recorded for Restore.
    const struct
    {
        Shader** shader;
        int64_t localIdentifier;
        const char* name;
    } builtins[] = {{&settings.deferredShading, kBuiltinDeferredShadingLocalIdentifier, kDeferredShadingShaderName},
        {&settings.stencilWrite, kBuiltinStencilWriteLocalIdentifier, kStencilWriteShaderName},
        {&settings.legacyLighting, kBuiltinLegacyDeferredLightingLocalIdentifier, kLegacyDeferredLightingShaderName},
        {&settings.reflections, kBuiltinDeferredReflectionsLocalIdentifier, kDeferredReflectionsShaderName},
        {&settings.combineDepthNormals, kBuiltinCombineDepthNormalsLocalIdentifier, kCombineDepthNormalsShaderName},
        {&settings.collector, kBuiltinScreenSpaceShadowsLocalIdentifier, "the built-in collector"}};
    for (const auto& builtin : builtins)
    {
        *builtin.shader = LoadRenderPathsBuiltinShader(builtin.localIdentifier);
        if (*builtin.shader == nullptr)
        {
            error = std::string(builtin.name) + " did not load supported";
            return false;
        }
    }
    // Every path makes the camera's depth-normals texture when asked: forward with the replacement
    // shader, deferred by combining its depth and G-buffer normals.
    settings.depthNormals =
        dynamic_cast<Shader*>(GetBuiltinResourceByPath(Shader::GetClassTypeRecord(), core::string(kBuiltinDepthNormalsShaderName)));
    if (settings.depthNormals == nullptr)
    {
        error = "the depth-normals shaders did not load supported";
        return false;
    }
    FillGlobalManagerTableTypes();
    // The light volumes' stencil marks draw with the stencil-write material, found by name.
    settings.previousShaderNames = GetGlobalManagerByIndex(kGlobalManagerScriptMapper);
    // The table is filled with instance IDs, so the shaders must be loaded by now; the loop above
    // has returned already if either of these two was null.
    settings.shaderNames = static_cast<ScriptMapper*>(CreateObjectOfType(ScriptMapper::GetClassTypeRecord()));
    settings.shaderNames->GetShaders().Add(settings.stencilWrite->GetInstanceID(), core::string(kStencilWriteShaderName));
    settings.shaderNames->GetShaders().Add(settings.combineDepthNormals->GetInstanceID(), core::string(kCombineDepthNormalsShaderName));
    SetGlobalManagerByIndex(kGlobalManagerScriptMapper, settings.shaderNames);
    settings.graphics = static_cast<GraphicsSettings*>(CreateObjectOfType(GraphicsSettings::GetClassTypeRecord()));
    settings.quality = static_cast<QualitySettings*>(CreateObjectOfType(QualitySettings::GetClassTypeRecord()));
    settings.renderSettings = static_cast<RenderSettings*>(CreateObjectOfType(RenderSettings::GetClassTypeRecord()));
    // By this point the script mapper slot has been replaced but the other three have not. Restore
    // tells these states apart when install ends here.
    if (settings.graphics == nullptr || settings.quality == nullptr || settings.renderSettings == nullptr)
    {
        error = "the scene's settings objects could not be made";
        return false;
    }
    GraphicsSettings& graphics = *settings.graphics;
    // The reset comes before the shader references are set, so it cannot overwrite them.
    graphics.PostReset();
    // The settings refer to shaders by instance ID rather than by pointer, so each shader has to
    // stay alive as long as these settings are in use.
    graphics.GetBuiltinShaderSettings(kBuiltinShaderDeferredShading).shader.m_InstanceID = settings.deferredShading->GetInstanceID();
    graphics.GetBuiltinShaderSettings(kBuiltinShaderLegacyDeferredLighting).shader.m_InstanceID = settings.legacyLighting->GetInstanceID();
    graphics.GetBuiltinShaderSettings(kBuiltinShaderDeferredReflections).shader.m_InstanceID = settings.reflections->GetInstanceID();
    graphics.GetBuiltinShaderSettings(kBuiltinShaderDepthNormals).shader.m_InstanceID = settings.depthNormals->GetInstanceID();
    graphics.GetBuiltinShaderSettings(kBuiltinShaderScreenSpaceShadows).shader.m_InstanceID = settings.collector->GetInstanceID();
    // Set on every tier, so the result does not depend on which one is active.
    for (int32_t tier = 0; tier < GraphicsSettings::kTierCount; ++tier)
        graphics.GetTierSettings(tier).useCascadedShadowMaps = true;
    QualitySettings& quality = *settings.quality;
    quality.Reset();
    quality.SetShadows(kRenderPathsHardShadows);
    quality.SetShadowDistance(kRenderPathsShadowDistance);
    quality.SetShadowCascades(kRenderPathsCascades);
    quality.SetShadowProjection(kRenderPathsStableFit);
    quality.SetShadowResolution(kRenderPathsShadowResolution);
    // Taken from the light array, so a light added to the scene raises the limit with it. With the
    // present four lights it is 4.
    quality.SetPixelLightCount(int32_t(std::size(kRenderPathsLights)));
    // An ambient of its own: the G-buffer's lighting target starts from it as the base pass does.
    settings.renderSettings->Reset();
    SphericalHarmonicsL2 ambient;
    ambient.SetZero();
    // Element 0 of each colour channel is the constant term. The others stay at zero from SetZero,
    // which leaves no direction in the ambient.
    for (int32_t channel = 0; channel < 3; ++channel)
        ambient.GetChannel(channel)[0] = kRenderPathsAmbient[channel];
    settings.renderSettings->SetAmbientMode(RenderSettings::kAmbientCustomProbe);
    settings.renderSettings->SetAmbientProbe(ambient);
    // The swaps wait until every object is configured, and no failure return follows them. Each
    // previous manager must be read before its slot is overwritten, or Restore would have nothing
    // to put back.
    settings.previousRenderSettings = GetGlobalManagerByIndex(kGlobalManagerRenderSettings);
    SetGlobalManagerByIndex(kGlobalManagerRenderSettings, settings.renderSettings);
    settings.previousGraphics = GetGlobalManagerByIndex(kGlobalManagerGraphicsSettings);
    SetGlobalManagerByIndex(kGlobalManagerGraphicsSettings, settings.graphics);
    settings.previousQuality = GetGlobalManagerByIndex(kGlobalManagerQualitySettings);
    SetGlobalManagerByIndex(kGlobalManagerQualitySettings, settings.quality);
    return true;
}

void RestoreRenderPathsLitSettings(RenderPathsLitSettings& settings)
{
    // Materials go first because they draw with the shaders destroyed further down. Here the
    // material is fetched and destroyed, then its cached pointer is dropped; the deferred ones
    // below are handed back by their Forget calls instead.
    if (Material* collector = GetScreenSpaceShadowMaterial())
        DestroyObjectInstance(collector);
    ForgetScreenSpaceShadowMaterial();
    DestroyObjectInstance(ForgetDeferredShadingMaterial());
    DestroyObjectInstance(ForgetDeferredReflectionsMaterial());
    ReleaseLegacyDeferredLightingMaterial();
    // Fetched before ForgetDefaultMaterials drops the reference, and while the scene's name table
    // is still installed, since this material's shader is found by name.
    Material* stencilWrite = GetStencilWriteMaterial();
    ForgetDefaultMaterials();
    DestroyObjectInstance(stencilWrite);
    // Null means install returned before it reached the script mapper slot. Restoring anyway would
    // put a null over the manager that is still there.
    if (settings.shaderNames != nullptr)
    {
        SetGlobalManagerByIndex(kGlobalManagerScriptMapper, settings.previousShaderNames);
        DestroyObjectInstance(settings.shaderNames);
    }
    // The built-in shaders' programs go with them, before the device.
    DestroyObjectInstance(ForgetDepthNormalsCombineMaterial());
    // After a partial install some of these are null: if the third built-in fails to load, only
    // the first two are set.
    for (Shader* shader : {settings.deferredShading, settings.stencilWrite, settings.legacyLighting, settings.reflections,
             settings.depthNormals, settings.combineDepthNormals, settings.collector})
        if (shader != nullptr)
            DestroyObjectInstance(shader);
    // Pairs each manager the scene made with the one it displaced and their slot, so that all
    // three are undone by the same steps.
    const struct
    {
        Object* made;
        Object* previous;
        int32_t index;
    } managers[] = {{settings.graphics, settings.previousGraphics, kGlobalManagerGraphicsSettings},
        {settings.quality, settings.previousQuality, kGlobalManagerQualitySettings},
        {settings.renderSettings, settings.previousRenderSettings, kGlobalManagerRenderSettings}};
    // If install stopped before the swaps, `previous` is still null although `made` is not. The
    // slot comparison then keeps that null out of the table, and the unused object is still
    // destroyed.
    for (const auto& entry : managers)
        if (entry.made != nullptr)
        {
            // A slot the install never reached keeps what it holds.
            if (GetGlobalManagerByIndex(entry.index) == entry.made)
                SetGlobalManagerByIndex(entry.index, entry.previous);
            DestroyObjectInstance(entry.made);
        }
    // All pointers in the struct now refer to destroyed objects or to managers already back in
    // place. Clearing them lets the same struct be installed again, and keeps an early failure
    // there from destroying stale pointers.
    settings = RenderPathsLitSettings();
}

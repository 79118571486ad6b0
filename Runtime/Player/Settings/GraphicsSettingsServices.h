#pragma once
// What the graphics settings need of the layers above the player: the render manager their class
// starts and shuts down, the shaders and materials of the built-in steps, the shader variant
// collections, the executing device's shader platform, the active render pipeline's default 2D
// material and the lights, which the rendering layer installs at start-up; and the managed
// pipeline clean-up, a hook the scripting layer installs. Until then the neutral answers hold (no
// render manager, nothing resolves, no device, no pipeline, no lights, no managed runtime).
//
// Installed at start-up and shut-down on the main thread; called by the graphics settings on the
// main thread.
#include <cstdint>

class Material;
class Object;
struct TypeRecord;

class GraphicsSettingsServices
{
public:
    constexpr GraphicsSettingsServices() = default;
    constexpr virtual ~GraphicsSettingsServices() = default;

    /// Resolves shader `shaderID` (not 0) and keeps `material` in step with it (the steps of
    /// BuiltinShaderSettings::GetMaterial after the reference check).
    virtual void UpdateBuiltinShaderMaterial(int32_t shaderID, Material*& material, int32_t requiredPassCount)
    {
        (void)shaderID;
        (void)material;
        (void)requiredPassCount;
    }
    /// Resolves collection `collectionID` (not 0) and warms it up.
    virtual void WarmUpShaderVariantCollection(int32_t collectionID) { (void)collectionID; }
    /// The shader compiler platform of the executing device's renderer; false without a device.
    virtual bool GetExecutingShaderPlatform(int32_t& platform)
    {
        (void)platform;
        return false;
    }
    /// The active render pipeline's default 2D material, 0 when it supplies none.
    virtual int32_t GetRenderPipelineDefault2DMaterial() { return 0; }
    /// Creates the render manager and the halo list (the class's initialisation).
    virtual void StartRenderManager() {}
    /// Undoes StartRenderManager (the class's clean-up).
    virtual void ShutdownRenderManager() {}
    /// The class of lights, null while the lights subsystem is absent.
    virtual const TypeRecord* GetLightType() { return nullptr; }
    /// A light's setting-changed refresh.
    virtual void RefreshLight(Object& light) { (void)light; }
};

/// Installs the services (kept, not copied); null restores the neutral ones.
void SetGraphicsSettingsServices(GraphicsSettingsServices* services);
/// The installed services, or the neutral ones.
GraphicsSettingsServices& GetGraphicsSettingsServices();

/// Invokes the managed pipeline clean-up; does nothing while the managed runtime is absent.
using RenderPipelineCleanupHook = void (*)();
/// Installs the hook; null restores the default (no managed runtime: nothing is invoked).
void SetRenderPipelineCleanupHook(RenderPipelineCleanupHook hook);
RenderPipelineCleanupHook GetRenderPipelineCleanupHook();

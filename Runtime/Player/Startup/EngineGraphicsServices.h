#pragma once
// What the engine's graphics initialisation and shutdown need of the rendering subsystems above
// the player that this program does not build yet: the shaders (lookup, global state, the error
// shader, the built-in time parameters), the resource manager's and the meshes' graphics-time
// state, the temporary render-texture pool, the graphics settings and the renderer registry.
// The rendering layer installs its object at start-up; until then every step does nothing.
// Main thread.
#include <cstdint>

class EngineGraphicsServices
{
public:
    constexpr EngineGraphicsServices() = default;
    constexpr virtual ~EngineGraphicsServices() = default;

    /// Creates the temporary render-texture pool (core initialisation, before any device).
    virtual void CreateTemporaryRenderTexturePool() {}
    /// The shader lookup's one-time initialisation.
    virtual void InitializeShaderLookup() {}
    virtual void CreateGlobalShaderState() {}
    virtual void DestroyGlobalShaderState() {}
    /// Loads "Internal-ErrorShader.shader"; ReleaseErrorShader lets it go.
    virtual void LoadErrorShader() {}
    virtual void ReleaseErrorShader() {}
    /// The resource manager's graphics-time state.
    virtual void PrepareResourceGraphics() {}
    virtual void ReleaseResourceGraphics() {}
    /// The mesh module's graphics-time step.
    virtual void InitializeMeshGraphics() {}
    /// Writes the built-in shader time parameters for `time` seconds.
    virtual void UpdateBuiltinTimeParams(float time) { (void)time; }
    /// The graphics settings (global manager slot 6) resolve their referenced objects again.
    virtual void ResolveGraphicsSettingsReferences() {}
    /// The graphics settings update their current settings selection.
    virtual void UpdateGraphicsSettingsSelection() {}
    /// The renderer registry's update.
    virtual void UpdateRendererRegistry() {}
};

/// Installs the services (kept, not copied); null restores the neutral ones.
void SetEngineGraphicsServices(EngineGraphicsServices* services);
/// The installed services, or the neutral ones.
EngineGraphicsServices& GetEngineGraphicsServices();

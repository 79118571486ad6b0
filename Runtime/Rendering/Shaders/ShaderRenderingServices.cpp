// The rendering steps the player's start-up and loop reach through their seams: the shader globals'
// one-time initialisation, the global shader state's creation and destruction, the built-in time values once the device exists and in
// every frame's time slot, and the meshes' static vertex layouts at graphics initialisation. Installed while the engine core starts; removed at its shutdown.
#include "Runtime/GfxDevice/GlobalShaderState.h"
#include "Runtime/Memory/Startup/RuntimeInitializeAndCleanup.h"
#include "Runtime/Player/Loop/FrameRenderingServices.h"
#include "Runtime/Player/Startup/EngineGraphicsServices.h"
#include "Runtime/Rendering/Meshes/VertexLayout.h"
#include "Runtime/Rendering/Shaders/BuiltinTimeParams.h"
#include "Runtime/Rendering/Shaders/ShaderGlobals.h"

namespace
{
class ShaderEngineGraphicsServices final : public EngineGraphicsServices
{
public:
    void InitializeShaderLookup() override { InitShaderGlobalsOnce(); }
    void CreateGlobalShaderState() override { ::CreateGlobalShaderState(); }
    void DestroyGlobalShaderState() override { ::DestroyGlobalShaderState(); }
    void UpdateBuiltinTimeParams(float time) override { ::UpdateBuiltinTimeParams(time); }
    void InitializeMeshGraphics() override { ResolveStaticVertexLayouts(); }
};

class ShaderFrameRenderingServices final : public FrameRenderingServices
{
public:
    void UpdateBuiltinTimeParams() override { ::UpdateBuiltinTimeParams(-1.0f); }
};

constinit ShaderEngineGraphicsServices s_EngineGraphicsServices;
constinit ShaderFrameRenderingServices s_FrameRenderingServices;

void InstallShaderRenderingServices(void*)
{
    SetEngineGraphicsServices(&s_EngineGraphicsServices);
    SetFrameRenderingServices(&s_FrameRenderingServices);
}

void RemoveShaderRenderingServices(void*)
{
    SetFrameRenderingServices(nullptr);
    SetEngineGraphicsServices(nullptr);
}

RegisterRuntimeInitializeAndCleanup s_ShaderRenderingServicesRegistration(&InstallShaderRenderingServices,
    &RemoveShaderRenderingServices, 0);
} // namespace

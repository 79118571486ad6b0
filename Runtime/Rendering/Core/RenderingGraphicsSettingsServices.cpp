// What the graphics settings ask of the rendering layer: the render manager their class starts
// and shuts down, the materials of the built-in steps'
// shaders, the warm-up of the preloaded variant collections, the executing device's shader
// platform and the render pipeline's default 2D material. Installed at runtime start-up, withdrawn
// at clean-up. A change of the lights' colour switches refreshes every light through its own
// setting-changed step.
#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/Memory/Startup/RuntimeInitializeAndCleanup.h"
#include "Runtime/Objects/BaseLevels/StoredReference.h"
#include "Runtime/Player/Settings/GraphicsSettingsServices.h"
#include "Runtime/Rendering/Camera/RenderManager.h"
#include "Runtime/Rendering/Lighting/Lights/Light.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/RenderPipeline/RenderPipelineDefaultMaterial.h"
#include "Runtime/Rendering/Shaders/Parsed/ParsedShader.h"
#include "Runtime/Rendering/Shaders/Parsed/SubShader.h"
#include "Runtime/Rendering/Shaders/Programs/ShaderProgramBlob.h"
#include "Runtime/Rendering/Shaders/Shader.h"
#include "Runtime/Rendering/Shaders/ShaderVariantCollection.h"

namespace
{
// The pipeline's material kinds: 7 is its default for 2D renderers.
constexpr int32_t kRenderPipelineDefault2DMaterialKind = 7;
// Hidden, not saved, not editable.
constexpr uint32_t kBuiltinShaderMaterialHideFlags = 61;

class RenderingGraphicsSettingsServices final : public GraphicsSettingsServices
{
public:
    void StartRenderManager() override { CreateRenderManager(); }
    void ShutdownRenderManager() override { RenderManager::Shutdown(); }
    void UpdateBuiltinShaderMaterial(int32_t shaderID, Material*& material, int32_t requiredPassCount) override
    {
        Shader* shader = static_cast<Shader*>(ResolveReferenceOfClass(shaderID, Shader::GetClassTypeRecord()));
        if (shader == nullptr)
            return;
        const ParsedShader* parsed = shader->GetParsedForm();
        if (parsed == nullptr || parsed->GetSubShaderCount() == 0
            || parsed->GetActiveSubShader().GetPassCount() < requiredPassCount)
        {
            const core::string message = FormatString(
                "This custom render path shader needs to have at least %i passes.", requiredPassCount);
            ReportFixedPlace(message.c_str(), kLogModeError, "", 0, shaderID);
            return;
        }
        if (material == nullptr)
            material = Material::CreateMaterial(shader, kBuiltinShaderMaterialHideFlags);
        else if (material->GetShader() != shader)
            material->SetShader(shader);
    }
    void WarmUpShaderVariantCollection(int32_t collectionID) override
    {
        if (auto* collection = static_cast<ShaderVariantCollection*>(
                ResolveReferenceOfClass(collectionID, ShaderVariantCollection::GetClassTypeRecord())))
            collection->WarmUp();
    }
    bool GetExecutingShaderPlatform(int32_t& platform) override
    {
        const GfxDevice* device = GetExecutingGfxDevice();
        if (device == nullptr)
            return false;
        platform = static_cast<int32_t>(GetShaderCompilerPlatform(device->GetRenderer()));
        return true;
    }
    int32_t GetRenderPipelineDefault2DMaterial() override
    {
        return InstanceIDOrZero(GetDefaultMaterialFromRenderPipeline(kRenderPipelineDefault2DMaterialKind));
    }
    const TypeRecord* GetLightType() override { return Light::GetClassTypeRecord(); }
    void RefreshLight(Object& light) override
    {
        if (light.IsDerivedFrom(*Light::GetClassTypeRecord()))
            static_cast<Light&>(light).OnSettingChanged();
    }
};

RenderingGraphicsSettingsServices g_RenderingGraphicsSettingsServices;

RegisterRuntimeInitializeAndCleanup g_RenderingGraphicsSettingsInstallation(
    [](void*) { SetGraphicsSettingsServices(&g_RenderingGraphicsSettingsServices); },
    [](void*) { SetGraphicsSettingsServices(nullptr); }, 0, nullptr);
} // namespace

// The rendering side of what applying a quality level pushes down: the textures' anisotropic
// filtering mode and master texture limit, the LOD group manager's bias and maximum level, and the
// published XR device's eye-texture rebuild, installed into the quality settings' seam at runtime start-up (one object carries them all: a
// second installation would replace the first).
#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Memory/Startup/RuntimeInitializeAndCleanup.h"
#include "Runtime/Player/Settings/QualitySettingsServices.h"
#include "Runtime/Rendering/Culling/LODGroupManager.h"
#include "Runtime/Rendering/Textures/Texture.h"

namespace
{
class TextureQualitySettingsServices final : public QualitySettingsServices
{
public:
    void SetAnisotropicFilteringMode(int32_t mode) override { Texture::SetAnisotropicFilteringMode(mode, false); }
    void SetMasterTextureLimit(int32_t limit, bool reload) override { Texture::SetMasterTextureLimit(limit, reload); }
    void SetLODBias(float bias) override
    {
        if (LODGroupManager* manager = GetLODGroupManager())
            manager->SetLODBias(bias);
    }
    void SetMaximumLODLevel(int32_t level) override
    {
        if (LODGroupManager* manager = GetLODGroupManager())
            manager->SetMaximumLODLevel(level);
    }
    // The null XR interface ignores it, so this holds without a device too.
    void RequestEyeTextureRebuild() override { GetVRDeviceInterface().SetEyeTexturesDirty(); }
};

TextureQualitySettingsServices g_TextureQualitySettingsServices;

RegisterRuntimeInitializeAndCleanup g_TextureQualitySettingsInstallation(
    [](void*) { SetQualitySettingsServices(&g_TextureQualitySettingsServices); },
    [](void*) { SetQualitySettingsServices(nullptr); }, 0, nullptr);
} // namespace

// The textures' part of what applying a quality level pushes down: the anisotropic filtering mode
// and the master texture limit, installed into the quality settings' seam at runtime start-up.
#include "Runtime/Memory/Startup/RuntimeInitializeAndCleanup.h"
#include "Runtime/Player/Settings/QualitySettingsServices.h"
#include "Runtime/Rendering/Textures/Texture.h"

namespace
{
class TextureQualitySettingsServices final : public QualitySettingsServices
{
public:
    void SetAnisotropicFilteringMode(int32_t mode) override { Texture::SetAnisotropicFilteringMode(mode, false); }
    void SetMasterTextureLimit(int32_t limit, bool reload) override { Texture::SetMasterTextureLimit(limit, reload); }
};

TextureQualitySettingsServices g_TextureQualitySettingsServices;

RegisterRuntimeInitializeAndCleanup g_TextureQualitySettingsInstallation(
    [](void*) { SetQualitySettingsServices(&g_TextureQualitySettingsServices); },
    [](void*) { SetQualitySettingsServices(nullptr); }, 0, nullptr);
} // namespace

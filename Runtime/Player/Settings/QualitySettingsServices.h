#pragma once
// What applying a quality level pushes into subsystems that sit above the player or are not built
// yet: the textures' anisotropic filtering mode and master mip limit, the LOD group manager's bias
// and maximum level, the screen manager's display set-up and the XR device's eye textures. Each
// owner fills its part of one installed object at start-up; until then the neutral answers hold
// (no textures, no LOD group manager, no screen, no XR device: every push does nothing).
//
// Installed at start-up and shut-down on the main thread; called by the quality settings on the
// main thread.
#include <cstdint>

class QualitySettingsServices
{
public:
    constexpr QualitySettingsServices() = default;
    constexpr virtual ~QualitySettingsServices() = default;

    /// The textures' anisotropic filtering mode (0..2); does nothing when unchanged.
    virtual void SetAnisotropicFilteringMode(int32_t mode) { (void)mode; }
    /// The number of mip levels every texture skips; does nothing when unchanged, otherwise with
    /// `reload` uploads every texture with reloadable data again.
    virtual void SetMasterTextureLimit(int32_t limit, bool reload)
    {
        (void)limit;
        (void)reload;
    }
    /// The LOD group manager's LOD bias; does nothing while no LOD group manager exists.
    virtual void SetLODBias(float bias) { (void)bias; }
    /// The LOD group manager's maximum LOD level; does nothing while none exists.
    virtual void SetMaximumLODLevel(int32_t level) { (void)level; }
    /// Asks the screen manager to set the display up again with the current resolution, so that
    /// a new anti-aliasing or vertical-sync value takes effect.
    virtual void RequestCurrentResolution() {}
    /// Asks the XR device to re-create its eye textures at the end of its next frame; does nothing
    /// while no XR device is installed.
    virtual void RequestEyeTextureRebuild() {}
};

/// Installs the services (kept, not copied); null restores the neutral ones.
void SetQualitySettingsServices(QualitySettingsServices* services);
/// The installed services, or the neutral ones.
QualitySettingsServices& GetQualitySettingsServices();

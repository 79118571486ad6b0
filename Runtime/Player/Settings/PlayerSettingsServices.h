#pragma once
// The player settings' answers to the lower layers' seams: the active colour space
// (ActiveColorSpaceHook), whether the settings exist yet (PlayerSettingsExistHook), and the
// company, product and version texts of ApplicationServices.
struct ApplicationServices;

/// Installs the colour-space and settings-exist hooks. Main thread, start-up.
void InstallPlayerSettingsHooks();
/// Removes the two hooks again. Main thread, shut-down.
void UninstallPlayerSettingsHooks();
/// Sets the company, product and bundle-version members of `services`; the caller installs the
/// set it composes with SetApplicationServices. Main thread, start-up.
void FillPlayerSettingsApplicationServices(ApplicationServices& services);

/// The hooks' answers: m_ActiveColorSpace, or -1 while no player settings exist.
int GetPlayerSettingsActiveColorSpace();
/// True once the player settings exist.
bool DoPlayerSettingsExist();

#pragma once
// The player-preferences file format behind PreferencesFileServices, so the "global.prefs" file is
// read and written by the same code as the player's own "prefs". Installed at static
// initialisation; any thread may use the maps it makes (one thread per map).

struct PreferencesFileServices;

/// The services this subsystem installs (a static: it lives as long as the process).
const PreferencesFileServices& GetPlayerPrefsFileServices();

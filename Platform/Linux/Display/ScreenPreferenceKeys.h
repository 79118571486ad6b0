#pragma once
// The player-preference keys of the screen: written by the screen manager after every change and
// by the screen-selector dialog, read by the player at the next start.

constexpr const char* kScreenPrefsWidth = "Screenmanager Resolution Width";
constexpr const char* kScreenPrefsHeight = "Screenmanager Resolution Height";
constexpr const char* kScreenPrefsFullscreen = "Screenmanager Is Fullscreen mode";
constexpr const char* kScreenPrefsMonitor = "QueltSelectMonitor";
constexpr const char* kScreenPrefsQuality = "QueltGraphicsQuality";

#pragma once
// The text and UI game: one scene with a camera that clears to black and draws a GUI layer, and a
// node whose script makes a GUIText at run time and declares a GUI window from OnGUI
// (Managed/TextUIGameWindow.cs). Its placement is shared with the
// test that clicks, types and drags in it (TextUIGameLayout.h).
#include <string>

/// Writes the game's data folder; false with the reason in `error` (when given).
bool WriteTextUIGame(const std::string& dataFolder, std::string* error);

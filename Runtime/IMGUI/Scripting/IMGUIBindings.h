#pragma once
// The registrars of the immediate-mode GUI's script classes, in the order the module runs them.

/// Runs every registrar of the GUI's script classes.
void RegisterIMGUIScriptBindings();

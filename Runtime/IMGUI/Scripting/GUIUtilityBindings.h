#pragma once
// The internal calls of the script classes GUIUtility, GUISettings and GUILayoutUtility, on the
// current display's GUI state. Main thread.

void RegisterGUIUtilityBindings();
void RegisterGUISettingsBindings();
void RegisterGUILayoutUtilityBindings();

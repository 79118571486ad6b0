#pragma once
// The JSON rows of GUIStyle script fields (JsonUtility) reach the style record a managed GUIStyle
// owns through these: copied out for a write, replaced after a read. The module installs them
// beside its style class and withdraws them at clean-up. Main thread.

void InstallGUIStyleJsonServices();
void RemoveGUIStyleJsonServices();

#pragma once
// The internal calls of the script classes GUIStyleState and GUIStyle. A managed GUIStyle owns one
// native style record; a managed GUIStyleState either owns a free-standing state or, taken from a
// style, points into the style's record (the managed side then never asks to free it). Main thread.

void RegisterGUIStyleStateBindings();
void RegisterGUIStyleBindings();

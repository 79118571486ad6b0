#pragma once
// The two resources the GUI falls back on that come with the engine: the game skin
// "GameSkin/GameSkin.guiskin" and the default font "Arial.ttf". Both are remembered by instance ID
// and resolved again at every use, so an unloaded one is loaded again on the next request.
// Main thread.
#include <cstdint>

class Object;

/// The game skin's object (a MonoBehaviour of the managed GUISkin); null when there is none.
Object* GetDefaultSkin();
/// The built-in skin of an index (the player has only index 0); null otherwise.
Object* GetBuiltinSkin(int32_t index);
/// The built-in "Arial.ttf"; logs "Couldn't load default font or font material!" while missing.
Object* GetBuiltinDefaultFont();
/// The font the current skin makes the default (0: none), set through GUIStyle.SetDefaultFont.
void SetGUISkinDefaultFont(int32_t fontInstanceID);
int32_t GetGUISkinDefaultFont();
/// Forgets the remembered instance IDs (module clean-up).
void ForgetGUIDefaultResources();
/// An instance ID resolved: 0 null, a registered object, else the object loaded for it.
Object* ResolveGUIObject(int32_t instanceID);

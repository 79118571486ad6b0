#include "Runtime/IMGUI/Scripting/IMGUIBindings.h"

#include "Runtime/IMGUI/Scripting/EventBindings.h"
#include "Runtime/IMGUI/Scripting/GUIBindings.h"
#include "Runtime/IMGUI/Scripting/GUIClipBindings.h"
#include "Runtime/IMGUI/Scripting/GUIUtilityBindings.h"

void RegisterIMGUIScriptBindings()
{
    // The families' order: Event, GUI, GUILayoutUtility, GUISettings, GUIStyle and GUIStyleState,
    // GUIUtility and GUIClip, StylePainter (the ones built so far).
    RegisterEventBindings();
    RegisterGUIBindings();
    RegisterGUILayoutUtilityBindings();
    RegisterGUISettingsBindings();
    RegisterGUIUtilityBindings();
    RegisterGUIClipBindings();
}

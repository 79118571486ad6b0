/*
 * Registers the internal calls of the IMGUI script classes through one function that runs the
 * families' registrations in sequence. A new family needs its header included here and its call
 * added below, or this function will not register its script methods.
 */
#include "Runtime/IMGUI/Scripting/IMGUIBindings.h"

#include "Runtime/IMGUI/Scripting/EventBindings.h"
#include "Runtime/IMGUI/Scripting/GUIBindings.h"
#include "Runtime/IMGUI/Scripting/GUIClipBindings.h"
#include "Runtime/IMGUI/Scripting/GUIStyleBindings.h"
#include "Runtime/IMGUI/Scripting/GUIUtilityBindings.h"
#include "Runtime/IMGUI/Scripting/StylePainterBindings.h"

void RegisterIMGUIScriptBindings()
{
    // The families' order: Event, GUI, GUILayoutUtility, GUISettings, GUIStyle and GUIStyleState,
    // GUIUtility and GUIClip, StylePainter.
    RegisterEventBindings();
    RegisterGUIBindings();
    RegisterGUILayoutUtilityBindings();
    RegisterGUISettingsBindings();
    RegisterGUIStyleBindings();
    RegisterGUIStyleStateBindings();
    RegisterGUIUtilityBindings();
    RegisterGUIClipBindings();
    RegisterStylePainterBindings();
}

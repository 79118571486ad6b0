#include "Runtime/IMGUI/Scripting/IMGUIBindings.h"

#include "Runtime/IMGUI/Scripting/EventBindings.h"
#include "Runtime/IMGUI/Scripting/GUIClipBindings.h"

void RegisterIMGUIScriptBindings()
{
    RegisterEventBindings();
    RegisterGUIClipBindings();
}

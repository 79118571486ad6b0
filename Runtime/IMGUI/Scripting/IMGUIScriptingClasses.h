#pragma once
// The managed classes and methods of "QueltEngine.IMGUIModule.dll" the native GUI calls back,
// looked up on first use and again after the managed domain is rebuilt. A missing one is reported
// by the lookup and leaves its slot empty; the call it serves then does nothing. Main thread.
#include "Runtime/Mono/ScriptingTypes.h"

struct IMGUIScriptingClasses
{
    ScriptingMethodPtr makeMasterEventCurrent;   // Event.Internal_MakeMasterEventCurrent
    ScriptingMethodPtr callWindowDelegate;       // GUI.CallWindowDelegate
    ScriptingClassPtr guiSkin;                   // GUISkin
    ScriptingClassPtr guiStyle;                  // GUIStyle
    ScriptingMethodPtr getGUITargetAttrValue;    // GUITargetAttribute.GetGUITargetAttrValue
    ScriptingMethodPtr endContainerGUIFromException;
    ScriptingMethodPtr endGUIFromException;
    ScriptingMethodPtr processEvent;
    ScriptingMethodPtr beginGUI;
    ScriptingMethodPtr endGUI;
    ScriptingMethodPtr removeCapture;
    ScriptingMethodPtr takeCapture;
    ScriptingClassPtr stylePainter;              // StylePainter
};

/// The table, filled when empty.
const IMGUIScriptingClasses& GetIMGUIScriptingClasses();
void FillIMGUIScriptingClasses();
void ClearIMGUIScriptingClasses();
/// Installs the managed calls of the GUI over the table (the module's initialisation).
void InstallIMGUIManagedCalls();
/// Frees the records of the managed master events (module clean-up): nothing native points at
/// them once the GUI states are gone.
void ReleaseIMGUIMasterEvents();
/// The display mask of a script class's OnGUI from its GUITargetAttribute (1 without one).
int32_t GetIMGUITargetDisplays(ScriptingClassPtr scriptClass);

#pragma once
// The text module's managed classes and the one managed method it calls, looked up once in
// "QueltEngine.TextRenderingModule.dll" on first use and again after the managed domain is
// reloaded (the table registers its fill and release with the module tables' lists). An entry that
// is not found stays null. Main thread.
#include "Runtime/Mono/ScriptingTypes.h"

struct TextRenderingModuleClasses
{
    ScriptingClassPtr characterInfo;
    /// Font.InvokeTextureRebuilt_Internal(Font); logged when missing.
    ScriptingMethodPtr invokeTextureRebuilt;
    ScriptingClassPtr textGenerator;
    ScriptingClassPtr uiCharInfo;
    ScriptingClassPtr uiLineInfo;
    ScriptingClassPtr uiVertex;
};

/// The table, filled (and its fill and release registered) when there is none.
const TextRenderingModuleClasses& GetTextRenderingModuleClasses();
/// Looks every entry up again into the table (made, zeroed, when there is none).
void FillTextRenderingModuleClasses();
/// Frees the table; the next use fills a new one.
void ClearTextRenderingModuleClasses();

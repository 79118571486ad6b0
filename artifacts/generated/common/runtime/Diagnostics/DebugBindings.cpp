// The internal calls that scripts log through (DebugLogHandler, QueltLogWriter), the Debug class's
// switches and developer-console controls, the global event queue accessor and the text form of
// Hash128. Script log entries are ordinary engine log entries: they carry this family's file and a
// fixed line as their place, and the bit that marks them as coming from scripts.
#include <cstdint>

#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "artifacts/generated/common/runtime/CoreBindingRegistrars.h"
#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/OpenConsoleFile.h"
#include "Runtime/Core/Logging/PrintConsole.h"
#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Core/Threads/CurrentThread.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Hashing/Hash128.h"
#include "Runtime/Memory/Text/Hash128Text.h"
#include "Runtime/Mono/ManagedExceptions.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Player/Settings/BuildSettings.h"
namespace
{
constexpr const char* kScriptLogFile = "artifacts/generated/common/runtime/DebugBindings.gen";
constexpr int32_t kScriptLogLine = 51;
// Set on every entry a script logs.
constexpr uint32_t kScriptLogModeBit = 0x4000;

uint32_t ScriptLogModeBits(int32_t level)
{
    // The managed LogType values are the engine's; any other value logs as an assert.
    switch (level)
    {
        case kLogTypeError: return 0x100u | kScriptLogModeBit;
        case kLogTypeWarning: return kLogModeWarning | kScriptLogModeBit;
        case kLogTypeLog: return 0x400u | kScriptLogModeBit;
        case kLogTypeException: return 0x20000u | kScriptLogModeBit;
        default: return 0x200000u | kScriptLogModeBit;
    }
}

// Resolving a context object is main-thread work: other threads log without one.
int32_t ScriptLogContext(ScriptingObjectPtr context)
{
    return CurrentThread::IsMainThread() ? GetInstanceIDOfWrapper(context) : 0;
}

// DebugLogHandler, QueltLogWriter, QueltEventQueueSystem

void DebugLogHandler_Internal_Log(int32_t level, ScriptingStringPtr message, ScriptingObjectPtr context)
{
    const int32_t instanceID = ScriptLogContext(context);
    const core::string text = ScriptingStringToUTF8(message);
    ReportLogEntry(text.c_str(), 0, kScriptLogFile, kScriptLogLine, ScriptLogModeBits(level), instanceID);
}

void DebugLogHandler_Internal_LogException(ScriptingObjectPtr exception, ScriptingObjectPtr context)
{
    LogManagedException(exception, ScriptLogContext(context), nullptr, true);
}

void QueltLogWriter_WriteStringToQueltLog(ScriptingStringPtr text)
{
    if (text == nullptr)
        return;
    const core::string utf8 = ScriptingStringToUTF8(text);
    PrintConsole("%s", utf8.c_str());
}

// The player has no global event queue.
void QueltEventQueueSystem_INTERNAL_CALL_GetGlobalEventQueue(void** out)
{
    *out = nullptr;
}

// Debug: drawing, breaking and diagnostic switches are editor features that do nothing here. The
// developer console belongs to the immediate-mode GUI module; its stand-in has none to show.

void Debug_INTERNAL_CALL_DrawLine(const void*, const void*, const void*, float, bool) {}
void Debug_Break() {}
void Debug_DebugBreak() {}

void Debug_ClearDeveloperConsole()
{
    GetIMGUIModuleInterface().ClearDeveloperConsole();
}

bool Debug_get_developerConsoleVisible()
{
    return GetIMGUIModuleInterface().GetDeveloperConsoleVisible();
}

void Debug_set_developerConsoleVisible(bool value)
{
    GetIMGUIModuleInterface().SetDeveloperConsoleVisible(value);
}

bool Debug_get_isDebugBuild()
{
    const BuildSettings* settings = GetBuildSettings();
    return settings != nullptr && settings->IsDebugBuild();
}

void Debug_OpenConsoleFile()
{
    OpenConsoleFile();
}

void Debug_GetDiagnosticSwitches(ScriptingObjectPtr) {}
ScriptingObjectPtr Debug_GetDiagnosticSwitch(ScriptingStringPtr) { return nullptr; }
void Debug_SetDiagnosticSwitch(ScriptingStringPtr, ScriptingObjectPtr, bool) {}

// Hash128

void Hash128_INTERNAL_CALL_Parse(ScriptingStringPtr hashString, Hash128* value)
{
    const core::string text = ScriptingStringToUTF8(hashString);
    *value = StringToHash128(text);
}

ScriptingStringPtr Hash128_Internal_Hash128ToString(uint32_t d0, uint32_t d1, uint32_t d2, uint32_t d3)
{
    const core::string text = Hash128WordsToString(d0, d1, d2, d3);
    return ScriptingStringFromUTF8Length(text.c_str(), static_cast<uint32_t>(text.size()));
}
} // namespace

#include "DebugBindings.gen.h"

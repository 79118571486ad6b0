#pragma once
// What native web request code calls in the web request module's assembly: the four overridable
// methods of the script download handler's base class, the class of the operation a sent request
// hands out, and the redirect resolution. Looked up once per managed domain on first use and again
// after the domain is reloaded (the table registers its fill and release with the module tables'
// lists). Main thread.
#include "Runtime/Mono/ScriptingTypes.h"

struct DownloadHandlerManagedMethods
{
    /// The base declarations in "DownloadHandler"; null when the assembly lacks one.
    ScriptingMethodPtr receiveData;
    ScriptingMethodPtr getProgress;
    ScriptingMethodPtr completeContent;
    ScriptingMethodPtr receiveContentLength;
    ScriptingClassPtr webRequestAsyncOperation;
    /// The static "QueltEngineInternal.WebRequestUtils.RedirectTo(string, string)".
    ScriptingMethodPtr redirectTo;
};

inline constexpr const char* kWebRequestModuleAssembly = "QueltEngine.QueltWebRequestModule.dll";
inline constexpr const char* kWebRequestModuleNamespace = "QueltEngine.Networking";

/// The table, filled (and its fill and release registered) when there is none.
const DownloadHandlerManagedMethods& GetDownloadHandlerManagedMethods();
/// Makes a fresh table current and looks its entries up.
void FillDownloadHandlerManagedMethods();
/// Frees the table; the next use fills a new one.
void ClearDownloadHandlerManagedMethods();

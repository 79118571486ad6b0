#pragma once
// GL errors are read only at chosen boundaries (a native plug-in's rendering callback), never after
// ordinary calls: reading the error queue synchronises with the driver. A check drains the queue
// and reports each error as an assert entry with its fixed name, at most 11 per check.
//
//     if (!CheckGLErrors(api, "OPENGL NATIVE PLUG-IN ERROR", __FILE__, __LINE__)) ...
//
// The thread whose GL context is current; no state of its own.
#include <cstdint>

class GLApiWrapper;

/// The most errors one check reports; the notice after them names one less.
constexpr int32_t kMaxGLErrorsPerCheck = 11;

/// The fixed text of a glGetError code ("Unknown error" for a code outside the table).
const char* GetGLErrorString(uint32_t code);
/// Reports "prefix: text" (or the text alone for a null prefix) as an assert entry at file:line.
void ReportGLError(const char* prefix, const char* text, const char* file, int32_t line);
/// Drains the wrapper's GL error queue, reporting each error; true when none was pending. Without
/// a glGetError entry point it reads nothing and answers true. After 11 reports it stops reading,
/// prints "GLES: error count exceeds 10, stop reporting errors" and leaves the rest queued.
bool CheckGLErrors(GLApiWrapper& api, const char* prefix, const char* file, int32_t line);
/// Records the call site in the wrapper's debug-output record and reports "no current context"
/// (after "function: " when a function is given) when no GL context is current.
void CheckGLContext(GLApiWrapper& api, const char* function, const char* file, int32_t line);

#pragma once
// The native stack trace that log entries of stack-trace mode Full carry. The foundation captures
// and names frames with the unwinder and the C library; the Linux platform layer installs a fuller
// hook at start-up (it also names frames of generated code). Any thread may ask for a trace.
#include "Runtime/Memory/Containers/StringFwd.h"

/// Appends one line and "\n" per frame of the calling thread's stack to `text`, innermost first,
/// leaving out the innermost `skipFrames` frames.
using StacktraceHook = void (*)(core::string& text, int skipFrames);

/// Appends the calling thread's stack trace to `text`, one line and "\n" per frame, after skipping
/// the innermost `skipFrames` frames. Never fails: nothing is appended when no frame can be named.
/// Any thread.
void GetStacktrace(core::string& text, int skipFrames);

/// Replaces the hook behind GetStacktrace; null puts the foundation's own one back. Main thread,
/// during start-up.
void SetStacktraceHook(StacktraceHook hook);

/// The foundation's own hook (the default): up to 128 frames named by the C library, under one process-wide
/// lock. Any thread.
void GetDefaultStacktrace(core::string& text, int skipFrames);

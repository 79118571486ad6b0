#pragma once
// The forwarder of log entries to the managed Application's log events: one entry of the
// callback registry's log list while scripts listen, which calls the managed "CallLogCallback"
// with the entry's message, its stack trace, its log type and whether the main thread logged.
// It calls managed code only on threads that have a managed domain, never while it is already
// forwarding on that thread (a listener that logs is not told of its own entries), and logs an
// exception of the managed call instead of passing it to the code that logged.
#include "Runtime/Core/Logging/LogEntry.h"

/// Adds the forwarder when it is not in the list yet (a full list is reported and left as it is),
/// or removes it. Main thread.
void SetApplicationLogForwarderDefined(bool defined);
/// The forwarder itself, as the log list calls it. Any thread.
void ForwardLogToManagedCallback(const LogEntry& entry, LogType logType, bool onMainThread);

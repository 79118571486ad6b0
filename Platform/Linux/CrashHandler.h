#pragma once
// The engine's handler for SIGSEGV, SIGBUS, SIGFPE and SIGILL: it prints "Receiving unhandled NULL
// exception", the faulting thread's native stack (frames of JIT-compiled code named by the managed
// runtime) and aborts. Installed during the runtime's start-up before the root domain exists; the
// runtime's own handlers, installed with the domain, keep the faults of managed code (a managed
// null dereference becomes a NullReferenceException) and chain every other fault here.

/// Installs the handler for one signal (flags SA_SIGINFO, empty mask); a failure is printed.
void InstallCrashSignalHandler(int signalNumber);
/// Installs it for the four signals in the order SIGSEGV, SIGBUS, SIGFPE, SIGILL.
void InstallCrashSignalHandlers();
/// The installed handler; never returns.
[[noreturn]] void HandleCrashSignal(int signalNumber, void* signalInformation, void* context);
/// Prints the calling thread's stack, one "#%-3d%016p in %s\n" line per frame.
void PrintCrashStackTrace();

#include "Platform/Linux/CrashHandler.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#define UNW_LOCAL_ONLY
#include <libunwind.h>

#include "Runtime/Core/Logging/PrintConsole.h"
#include "Runtime/Mono/ManagedRuntimeApi.h"
#include "Runtime/Mono/ManagedRuntimeStartup.h"

namespace
{
constexpr size_t kProcedureNameCapacity = 8192;

// The demangler may grow its output buffer with realloc, so it writes into a heap block made at
// installation (grown in place when a name needs more), never into a fixed buffer on the stack.
char* s_DemangleBuffer = nullptr;
size_t s_DemangleCapacity = 0;
// The handler runs on the runtime's small alternate signal stack: the procedure name's buffer is
// made at installation too.
char* s_ProcedureName = nullptr;

// Walks one frame and names it, so the unwinder's and the demangler's functions are bound while
// on the ordinary stack: the loader's first binding of a function saves the whole register state
// on the stack, more than the signal stack may hold after the handler's own frames.
void BindUnwinderFunctions()
{
    unw_context_t unwindContext;
    unw_cursor_t cursor;
    unw_getcontext(&unwindContext);
    unw_init_local(&cursor, &unwindContext);
    unw_word_t address = 0;
    unw_word_t offset = 0;
    if (unw_step(&cursor) > 0)
    {
        unw_get_reg(&cursor, UNW_REG_IP, &address);
        unw_get_proc_name(&cursor, s_ProcedureName, kProcedureNameCapacity, &offset);
    }
    int status = -1;
    if (char* demangled = abi::__cxa_demangle("_Z1fv", s_DemangleBuffer, &s_DemangleCapacity, &status))
        s_DemangleBuffer = demangled;
}

void CrashSignalAction(int signalNumber, siginfo_t* information, void* context)
{
    HandleCrashSignal(signalNumber, information, context);
}

struct CrashHandlerHookInstaller
{
    CrashHandlerHookInstaller() { SetCrashSignalHandlerInstallHook(&InstallCrashSignalHandlers); }
};
CrashHandlerHookInstaller s_CrashHandlerHookInstaller;
} // namespace

void InstallCrashSignalHandler(int signalNumber)
{
    struct sigaction action;
    std::memset(&action, 0, sizeof(action));
    action.sa_sigaction = &CrashSignalAction;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    if (sigaction(signalNumber, &action, nullptr) != 0)
        PrintConsole("Error setting signal handler for signal %d\n", signalNumber);
}

void InstallCrashSignalHandlers()
{
    if (s_DemangleBuffer == nullptr)
    {
        s_DemangleCapacity = kProcedureNameCapacity;
        s_DemangleBuffer = static_cast<char*>(std::malloc(s_DemangleCapacity));
        s_ProcedureName = static_cast<char*>(std::malloc(kProcedureNameCapacity));
        if (s_DemangleBuffer != nullptr && s_ProcedureName != nullptr)
            BindUnwinderFunctions();
    }
    InstallCrashSignalHandler(SIGSEGV);
    InstallCrashSignalHandler(SIGBUS);
    InstallCrashSignalHandler(SIGFPE);
    InstallCrashSignalHandler(SIGILL);
}

void HandleCrashSignal(int signalNumber, void* signalInformation, void* context)
{
    (void)signalNumber, (void)signalInformation, (void)context;
    PrintConsole("Receiving unhandled NULL exception\n");
    PrintCrashStackTrace();
    // The runtime handles SIGABRT too; the process ends here, not in a second report.
    struct sigaction action;
    std::memset(&action, 0, sizeof(action));
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(SIGABRT, &action, nullptr);
    std::abort();
}

void PrintCrashStackTrace()
{
    unw_context_t unwindContext;
    unw_cursor_t cursor;
    unw_getcontext(&unwindContext);
    unw_init_local(&cursor, &unwindContext);
    // The printer, the handler and the signal trampoline are not the fault's frames.
    for (int i = 0; i < 3; ++i)
        if (unw_step(&cursor) <= 0)
            return;
    const ManagedRuntimeApi& api = GetManagedRuntimeApi();
    char fallbackName[64];
    char* procedureName = s_ProcedureName != nullptr ? s_ProcedureName : fallbackName;
    const size_t procedureNameCapacity = s_ProcedureName != nullptr ? kProcedureNameCapacity : sizeof(fallbackName);
    int frame = 0;
    while (unw_step(&cursor) > 0)
    {
        unw_word_t address = 0;
        unw_get_reg(&cursor, UNW_REG_IP, &address);
        procedureName[0] = '\0';
        unw_word_t offset = 0;
        const bool named = unw_get_proc_name(&cursor, procedureName, procedureNameCapacity, &offset) == 0 && procedureName[0] != '\0';
        const char* text = nullptr;
        if (named)
        {
            int status = -1;
            char* demangled = s_DemangleBuffer != nullptr
                ? abi::__cxa_demangle(procedureName, s_DemangleBuffer, &s_DemangleCapacity, &status)
                : nullptr;
            if (demangled != nullptr)
                s_DemangleBuffer = demangled;
            text = status == 0 && demangled != nullptr ? demangled : procedureName;
        }
        else
        {
            const char* managed = IsManagedRuntimeInitialized() && api.mono_pmip != nullptr
                ? api.mono_pmip(reinterpret_cast<void*>(address))
                : nullptr;
            text = managed != nullptr ? managed : (procedureName[0] != '\0' ? procedureName : "(Unknown)");
        }
// The listing's fixed layout pads the address with zeros, which the C library does for %p.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat"
        PrintConsole("#%-3d%016p in %s\n", frame, reinterpret_cast<void*>(address), text);
#pragma GCC diagnostic pop
        ++frame;
    }
}

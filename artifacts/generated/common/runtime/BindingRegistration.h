#pragma once
// How a binding registrar hands its internal calls to the runtime: a NULL-terminated table of
// names and a parallel table of native functions, or one call per name. Every registration goes
// through the runtime's one sink (RegisterInternalCall), which binds the names except while a test counts.
// Main thread, before any script runs. Defined here, so that a module's registrar links wherever
// its module does (a benchmark or fuzz program without the core bindings).
#include <cstddef>

#include "Runtime/Mono/ScriptingClasses.h"

/// Registers names[i] with functions[i] until the NULL name; `functions` may be null when the
/// table is empty.
inline void RegisterBindingTable(const char* const* names, const void* const* functions)
{
    for (size_t i = 0; names[i] != nullptr; ++i)
        RegisterInternalCall(names[i], functions[i]);
}
/// One registration of the direct form.
inline void RegisterBinding(const char* fullName, const void* function)
{
    RegisterInternalCall(fullName, function);
}

/// Replaces the sink while it lives (a test counts the registrations); the previous one returns
/// at destruction.
class InternalCallSinkScope
{
public:
    explicit InternalCallSinkScope(InternalCallSink sink) : m_Previous(ExchangeInternalCallSink(sink)) {}
    ~InternalCallSinkScope() { ExchangeInternalCallSink(m_Previous); }
    InternalCallSinkScope(const InternalCallSinkScope&) = delete;
    InternalCallSinkScope& operator=(const InternalCallSinkScope&) = delete;

private:
    InternalCallSink m_Previous;
};

/*
 * Passes names and native functions on to the runtime's registration, and swaps its sink for the
 * lifetime of a scope.
 */
#include "artifacts/generated/common/runtime/BindingRegistration.h"

void RegisterBinding(const char* fullName, const void* function)
{
    RegisterInternalCall(fullName, function);
}

void RegisterBindingTable(const char* const* names, const void* const* functions)
{
    for (size_t i = 0; names[i] != nullptr; ++i)
        RegisterInternalCall(names[i], functions[i]);
}

InternalCallSinkScope::InternalCallSinkScope(InternalCallSink sink)
    : m_Previous(ExchangeInternalCallSink(sink))
{
}

InternalCallSinkScope::~InternalCallSinkScope()
{
    // Nested scopes must end in reverse order, or an outer sink is lost.
    ExchangeInternalCallSink(m_Previous);
}

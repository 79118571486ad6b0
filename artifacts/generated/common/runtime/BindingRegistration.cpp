#include "artifacts/generated/common/runtime/BindingRegistration.h"

#include "Runtime/Mono/ScriptingClasses.h"

namespace
{
InternalCallSink s_InternalCallSink = &RegisterInternalCall;
} // namespace

void RegisterBinding(const char* fullName, const void* function)
{
    s_InternalCallSink(fullName, function);
}

void RegisterBindingTable(const char* const* names, const void* const* functions)
{
    for (size_t i = 0; names[i] != nullptr; ++i)
        s_InternalCallSink(names[i], functions[i]);
}

InternalCallSinkScope::InternalCallSinkScope(InternalCallSink sink)
    : m_Previous(s_InternalCallSink)
{
    s_InternalCallSink = sink;
}

InternalCallSinkScope::~InternalCallSinkScope()
{
    s_InternalCallSink = m_Previous;
}

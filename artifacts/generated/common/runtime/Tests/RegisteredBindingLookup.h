#pragma once
// The native function a registrar binds to an internal-call name, found by running the registrar
// against a capturing sink, so that tests call a binding exactly as the runtime would.
#include <string>

/// The function `registrar` registers under `fullName`; null when it registers no such name.
const void* FindRegisteredBinding(void (*registrar)(), const std::string& fullName);

/// The same, cast to the binding's signature.
template<class Function>
Function* FindRegisteredBindingAs(void (*registrar)(), const std::string& fullName)
{
    return reinterpret_cast<Function*>(const_cast<void*>(FindRegisteredBinding(registrar, fullName)));
}

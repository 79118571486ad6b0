#pragma once
// The native function the physics module registers under a full internal-call name, found by
// running its registrars (its own families' and the vehicles module's wheel family) against a
// capturing sink, so that tests call a binding exactly as the
// runtime would.
#include <map>
#include <string>

#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "Runtime/Physics/Bindings/PhysicsInternalCalls.h"
#include "Runtime/Physics/Bindings/WheelColliderBindings.h"

inline std::map<std::string, const void*>& PhysicsBindingFunctions()
{
    static std::map<std::string, const void*> functions;
    return functions;
}

inline void CollectPhysicsBinding(const char* fullName, const void* function)
{
    PhysicsBindingFunctions()[fullName] = function;
}

/// The function registered as "QueltEngine.`managedClass`::`member`", cast to its signature; null
/// when there is none.
template<class Function>
Function* PhysicsBindingOf(const char* managedClass, const char* member)
{
    if (PhysicsBindingFunctions().empty())
    {
        InternalCallSinkScope scope(&CollectPhysicsBinding);
        RegisterPhysicsInternalCalls();
        RegisterWheelColliderBindings();
    }
    const auto found = PhysicsBindingFunctions().find(std::string("QueltEngine.") + managedClass + "::" + member);
    return found != PhysicsBindingFunctions().end() ? reinterpret_cast<Function*>(const_cast<void*>(found->second)) : nullptr;
}

#pragma once
// The native function a registrar binds to an internal-call name, found by running the registrar
// against a capturing sink, so that tests call a binding exactly as the runtime would; and the
// registrations themselves, in order with repeats kept, for the checks that a registrar binds
// exactly its names, each once.
#include <string>
#include <vector>

namespace testing
{
class AssertionResult;
}

/// The function `registrar` registers under `fullName`; null when it registers no such name.
const void* FindRegisteredBinding(void (*registrar)(), const std::string& fullName);

/// The same, cast to the binding's signature.
template<class Function>
Function* FindRegisteredBindingAs(void (*registrar)(), const std::string& fullName)
{
    return reinterpret_cast<Function*>(const_cast<void*>(FindRegisteredBinding(registrar, fullName)));
}

/// One registration as the runtime would receive it.
struct CapturedRegistration
{
    std::string name;
    const void* function;
};

/// Every registration `registrar` makes, in order, repeats kept.
std::vector<CapturedRegistration> CaptureRegistrations(void (*registrar)());

/// Success when `registrar` registers exactly `names` (in any order), each once, each with a
/// function; the failure lists the missing, unexpected, repeated and function-less names.
testing::AssertionResult RegistersExactlyOnce(void (*registrar)(), const std::vector<std::string>& names);

/// Success when `registrar` registers exactly "`className`::member" for each of `members`, each
/// once, each with a function, in the order given; the failure says what differs.
testing::AssertionResult RegistersExactlyOnceInOrder(void (*registrar)(), const std::string& className,
    const std::vector<std::string>& members);

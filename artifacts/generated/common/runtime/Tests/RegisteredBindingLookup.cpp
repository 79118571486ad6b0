/*
 * Runs a registrar with its registrations diverted into one file-wide list, then moves that list
 * out to the caller; a lookup by name searches such a capture, so every lookup runs the registrar
 * again.
 */
#include "artifacts/generated/common/runtime/Tests/RegisteredBindingLookup.h"

#include "artifacts/generated/common/runtime/BindingRegistration.h"

namespace
{
// File-wide because the sink's signature has no context argument that could carry a list.
std::vector<CapturedRegistration> s_CapturedRegistrations;

void CaptureBinding(const char* fullName, const void* function)
{
    s_CapturedRegistrations.push_back(CapturedRegistration{fullName, function});
}
} // namespace

std::vector<CapturedRegistration> CaptureRegistrations(void (*registrar)())
{
    s_CapturedRegistrations.clear();
    {
        InternalCallSinkScope capturing(&CaptureBinding);
        registrar();
    }
    std::vector<CapturedRegistration> captured;
    captured.swap(s_CapturedRegistrations);
    return captured;
}

const void* FindRegisteredBinding(void (*registrar)(), const std::string& fullName)
{
    // The runtime keeps the last function registered under a name.
    const void* function = nullptr;
    for (const CapturedRegistration& registration : CaptureRegistrations(registrar))
        if (registration.name == fullName)
            function = registration.function;
    return function;
}

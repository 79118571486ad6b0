#include "artifacts/generated/common/runtime/Tests/RegisteredBindingLookup.h"

#include <map>

#include "artifacts/generated/common/runtime/BindingRegistration.h"

namespace
{
std::map<std::string, const void*> s_CapturedBindings;

void CaptureBinding(const char* fullName, const void* function)
{
    s_CapturedBindings[fullName] = function;
}
} // namespace

const void* FindRegisteredBinding(void (*registrar)(), const std::string& fullName)
{
    s_CapturedBindings.clear();
    {
        InternalCallSinkScope capturing(&CaptureBinding);
        registrar();
    }
    const auto found = s_CapturedBindings.find(fullName);
    return found != s_CapturedBindings.end() ? found->second : nullptr;
}

// The analytics module's registration among the optional modules and its binding entry.
#include "artifacts/generated/common/runtime/Graphics/Modules/AnalyticsModule.h"

#include "Runtime/Core/Callbacks/ModuleCallbacks.h"
#include "Runtime/Core/Callbacks/ModuleRegistration.h"

namespace
{
struct AnalyticsModuleInstallation
{
    AnalyticsModuleInstallation() { SetModuleRegistrationHook(kModuleSlotAnalytics1, &RegisterAnalyticsModule); }
};
AnalyticsModuleInstallation s_AnalyticsModuleInstallation;
} // namespace

void RegisterAnalyticsModule()
{
    GetModuleCallbacks().registerScriptBindings.Register(&RegisterAnalyticsInternalCalls);
}

void RegisterAnalyticsInternalCalls()
{
    // The session family comes after the module's other binding families; it has no others yet.
    RegisterAnalyticsSessionInfoBindings();
}

// The internal calls of PerformanceReporting: the switch is the manager's, so a player whose
// global managers lack it answers false and keeps nothing.
#include "Runtime/Cloud/Bindings/PerformanceReportingBindings.h"

#include "Runtime/Cloud/Performance/PerformanceReportingManager.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"

namespace
{
bool PerformanceReporting_get_enabled()
{
    const PerformanceReportingManager* manager = GetPerformanceReportingManager();
    return manager != nullptr && manager->GetEnabled();
}

void PerformanceReporting_set_enabled(bool enabled)
{
    if (PerformanceReportingManager* manager = GetPerformanceReportingManager())
        manager->SetEnabled(enabled);
}
} // namespace

#include "PerformanceReportingBindings.gen.h"

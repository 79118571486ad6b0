// The internal calls of CrashReportHandler: the switch belongs to the session's reporter, so a
// player without the manager or outside a reporting session answers false and keeps nothing.
#include "Runtime/Cloud/Bindings/CrashReportHandlerBindings.h"

#include "Runtime/Cloud/CrashReports/CrashReportManager.h"
#include "Runtime/Cloud/CrashReports/CrashReporter.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"

namespace
{
CrashReporter* CurrentReporter()
{
    const CrashReportManager* manager = GetCrashReportManager();
    return manager != nullptr ? manager->GetReporter() : nullptr;
}

bool CrashReportHandler_get_enableCaptureExceptions()
{
    const CrashReporter* reporter = CurrentReporter();
    return reporter != nullptr && reporter->GetCaptureExceptions();
}

void CrashReportHandler_set_enableCaptureExceptions(bool capture)
{
    if (CrashReporter* reporter = CurrentReporter())
        reporter->SetCaptureExceptions(capture);
}
} // namespace

#include "CrashReportHandlerBindings.gen.h"

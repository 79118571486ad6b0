/*
 * Holds the one installed services pointer and answers each read with a reference; constant
 * initialisation points the slot at the neutral object before any code can run.
 */
#include "Runtime/Player/Settings/QualitySettingsServices.h"

#include "Runtime/Core/Services/SeamSlot.h"

namespace
{
// The base class's answers are the neutral ones.
constinit QualitySettingsServices s_NeutralQualitySettingsServices;
constinit SeamSlot<QualitySettingsServices*> s_QualitySettingsServicesSlot{&s_NeutralQualitySettingsServices};
} // namespace

void SetQualitySettingsServices(QualitySettingsServices* services)
{
    s_QualitySettingsServicesSlot.Set(services);
}

QualitySettingsServices& GetQualitySettingsServices()
{
    return *s_QualitySettingsServicesSlot.Get();
}

#include "Runtime/Cloud/WebServices/CloudWebServicesModule.h"

#include "Runtime/Cloud/Analytics/QueltAnalyticsManager.h"
#include "Runtime/Cloud/Bindings/AnalyticsHandlerBindings.h"
#include "Runtime/Cloud/Bindings/ConnectScriptClasses.h"
#include "Runtime/Cloud/Bindings/CrashReportHandlerBindings.h"
#include "Runtime/Cloud/Bindings/PerformanceReportingBindings.h"
#include "Runtime/Cloud/Bindings/QueltConnectSettingsBindings.h"
#include "Runtime/Cloud/Bindings/RemoteSettingsBindings.h"
#include "Runtime/Cloud/CrashReports/CrashReportManager.h"
#include "Runtime/Cloud/Performance/PerformanceReportingManager.h"
#include "Runtime/Cloud/RemoteSettings/RemoteSettings.h"
#include "Runtime/Cloud/Service/AnalyticsCore.h"
#include "Runtime/Cloud/Session/PlayerSession.h"
#include "Runtime/Cloud/Settings/QueltConnectSettings.h"
#include "Runtime/Cloud/WebServices/CloudWebServicesManager.h"
#include "Runtime/Core/Callbacks/ModuleCallbacks.h"
#include "Runtime/Core/Callbacks/ModuleRegistration.h"
#include "Runtime/Objects/Types/ClassRegistration.h"

namespace
{
struct CloudWebServicesModuleRegistration
{
    CloudWebServicesModuleRegistration() { SetModuleRegistrationHook(kModuleSlotCloudConnect, &RegisterCloudWebServicesModule); }
};
CloudWebServicesModuleRegistration s_CloudWebServicesModuleRegistration;

// The session has no exception slot to give: a throwing handler is logged.
void TellScriptsOfSessionState(int32_t state, int64_t sessionId, int64_t elapsedMs, bool newSession)
{
    InvokeSessionStateChanged(state, sessionId, elapsedMs, newSession, nullptr);
}
} // namespace

// The managed runtime is up from here on, so the store's updates and the session's state changes
// can reach the scripts.
void RegisterCloudWebServicesScriptBindings()
{
    RegisterRemoteSettingsBindings();
    RegisterQueltConnectSettingsBindings();
    RegisterQueltAdsSettingsBindings();
    RegisterQueltAnalyticsHandlerBindings();
    RegisterCustomEventDataBindings();
    RegisterCrashReportHandlerBindings();
    RegisterPerformanceReportingBindings();
    SetRemoteSettingsUpdatedFunction(&CallRemoteSettingsOnUpdate);
    SetSessionStateChangedHook(&TellScriptsOfSessionState);
}

// The player's analytics session and the analytics service that follows it live from the
// engine's initialisation to its clean-up; the service goes first.
void InitializeCloudWebServicesModule()
{
    CreatePlayerSession();
    AnalyticsCore::Create();
}

void CleanupCloudWebServicesModule()
{
    AnalyticsCore::Destroy();
    DestroyPlayerSession();
}

void RegisterCloudWebServicesModule()
{
    RegisterCatalogueClass(CloudWebServicesManager::GetClassTypeRecord()->persistentTypeID, &CloudWebServicesManager::CreateInstance,
        int32_t(sizeof(CloudWebServicesManager)), ClassCallbacks{nullptr, nullptr, nullptr});
    RegisterQueltConnectSettingsType();
    RegisterCatalogueClass(QueltAnalyticsManager::GetClassTypeRecord()->persistentTypeID, &QueltAnalyticsManager::CreateInstance,
        int32_t(sizeof(QueltAnalyticsManager)), ClassCallbacks{nullptr, nullptr, nullptr});
    RegisterCrashReportManagerType();
    RegisterPerformanceReportingManagerType();
    ModuleCallbacks& callbacks = GetModuleCallbacks();
    callbacks.registerScriptBindings.Register(&RegisterCloudWebServicesScriptBindings);
    callbacks.initialize.Register(&InitializeCloudWebServicesModule);
    callbacks.cleanup.Register(&CleanupCloudWebServicesModule);
}

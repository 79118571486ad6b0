// The internal calls of QueltAnalyticsHandler: a managed handle holding one reference to the
// analytics service. Argument errors raise before the service is looked at, so a script learns of
// them also on a player without the service; a handle without a service answers 1 (no service),
// false, or does nothing. The static calls answer false or do nothing without the analytics core.
#include <cstdint>

#include "Runtime/Cloud/Analytics/AnalyticsService.h"
#include "Runtime/Cloud/Analytics/CustomEvent.h"
#include "Runtime/Cloud/Analytics/QueltAnalyticsManager.h"
#include "Runtime/Cloud/Bindings/AnalyticsHandlerBindings.h"
#include "Runtime/Cloud/Service/AnalyticsCore.h"
#include "Runtime/Mono/ManagedExceptions.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"

namespace
{
AnalyticsService* ServiceOf(ScriptingObjectPtr handler)
{
    return handler != nullptr ? static_cast<AnalyticsService*>(GetWrapperNativePointer(handler)) : nullptr;
}

core::string HandlerTextOf(ScriptingStringPtr text)
{
    return text != nullptr ? ScriptingStringToUTF8(text) : core::string();
}

void QueltAnalyticsHandler_InternalCreate(ScriptingObjectPtr self)
{
    QueltAnalyticsManager* manager = GetQueltAnalyticsManager();
    if (manager == nullptr)
        return;
    AnalyticsService* service = manager->GetAnalyticsService();
    if (service == nullptr)
        return;
    service->AddRef();
    ConnectWrapperToNative(self, static_cast<void*>(service));
}

void QueltAnalyticsHandler_InternalDestroy(ScriptingObjectPtr self)
{
    AnalyticsService* service = ServiceOf(self);
    if (service == nullptr)
        return;
    ConnectWrapperToNative(self, static_cast<void*>(nullptr));
    service->Release();
}

bool QueltAnalyticsHandler_get_limitUserTracking()
{
    const AnalyticsCore* core = GetAnalyticsCore();
    return core != nullptr && core->GetLimitUserTracking();
}

void QueltAnalyticsHandler_set_limitUserTracking(bool limit)
{
    if (AnalyticsCore* core = GetAnalyticsCore())
        core->SetLimitUserTracking(limit);
}

bool QueltAnalyticsHandler_get_deviceStatsEnabled()
{
    const AnalyticsCore* core = GetAnalyticsCore();
    return core != nullptr && core->GetDeviceStatsEnabled();
}

void QueltAnalyticsHandler_set_deviceStatsEnabled(bool enabled)
{
    if (AnalyticsCore* core = GetAnalyticsCore())
        core->SetDeviceStatsEnabled(enabled);
}

bool QueltAnalyticsHandler_get_enabled(ScriptingObjectPtr self)
{
    const AnalyticsService* service = ServiceOf(self);
    return service != nullptr && service->GetOwnEnabled();
}

void QueltAnalyticsHandler_set_enabled(ScriptingObjectPtr self, bool enabled)
{
    if (AnalyticsService* service = ServiceOf(self))
        service->SetEnabled(enabled);
}

uint32_t QueltAnalyticsHandler_FlushEvents(ScriptingObjectPtr self)
{
    AnalyticsService* service = ServiceOf(self);
    if (service == nullptr)
        return kAnalyticsResultNotInitialized;
    return service->FlushEvents() ? kAnalyticsResultOk : kAnalyticsResultNotInitialized;
}

uint32_t QueltAnalyticsHandler_SetUserId(ScriptingObjectPtr self, ScriptingStringPtr userId)
{
    if (userId == nullptr)
        RaiseNullReferenceExceptionMessage("userId is null");
    AnalyticsService* service = ServiceOf(self);
    return service != nullptr ? service->SetUserId(HandlerTextOf(userId)) : kAnalyticsResultNotInitialized;
}

uint32_t QueltAnalyticsHandler_SetUserGender(ScriptingObjectPtr self, int32_t gender)
{
    AnalyticsService* service = ServiceOf(self);
    return service != nullptr ? service->SetUserGender(gender) : kAnalyticsResultNotInitialized;
}

uint32_t QueltAnalyticsHandler_SetUserBirthYear(ScriptingObjectPtr self, int32_t birthYear)
{
    AnalyticsService* service = ServiceOf(self);
    return service != nullptr ? service->SetUserBirthYear(birthYear) : kAnalyticsResultNotInitialized;
}

void CheckTransactionArguments(ScriptingStringPtr productId, ScriptingStringPtr currency)
{
    if (productId == nullptr)
        RaiseNullReferenceExceptionMessage("productId is null");
    if (currency == nullptr)
        RaiseNullReferenceExceptionMessage("currency is null");
}

uint32_t QueltAnalyticsHandler_Transaction(ScriptingObjectPtr self, ScriptingStringPtr productId, double amount, ScriptingStringPtr currency)
{
    CheckTransactionArguments(productId, currency);
    AnalyticsService* service = ServiceOf(self);
    return service != nullptr ? service->Transaction(HandlerTextOf(productId), amount, HandlerTextOf(currency)) : kAnalyticsResultNotInitialized;
}

uint32_t QueltAnalyticsHandler_InternalTransaction(ScriptingObjectPtr self, ScriptingStringPtr productId, double amount,
    ScriptingStringPtr currency, ScriptingStringPtr receiptPurchaseData, ScriptingStringPtr signature, bool usingIAPService)
{
    CheckTransactionArguments(productId, currency);
    AnalyticsService* service = ServiceOf(self);
    if (service == nullptr)
        return kAnalyticsResultNotInitialized;
    return service->InternalTransaction(HandlerTextOf(productId), amount, HandlerTextOf(currency), HandlerTextOf(receiptPurchaseData), HandlerTextOf(signature),
        usingIAPService);
}

uint32_t QueltAnalyticsHandler_SendCustomEventName(ScriptingObjectPtr self, ScriptingStringPtr customEventName)
{
    if (customEventName == nullptr)
        RaiseNullReferenceExceptionMessage("customEventName is null");
    AnalyticsService* service = ServiceOf(self);
    return service != nullptr ? service->SendCustomEventName(HandlerTextOf(customEventName)) : kAnalyticsResultNotInitialized;
}

uint32_t QueltAnalyticsHandler_SendCustomEvent(ScriptingObjectPtr self, ScriptingObjectPtr eventData)
{
    CustomEvent* event = eventData != nullptr ? static_cast<CustomEvent*>(GetWrapperNativePointer(eventData)) : nullptr;
    if (event == nullptr)
        RaiseNullReferenceExceptionMessage("UserCustomEvent is null");
    AnalyticsService* service = ServiceOf(self);
    return service != nullptr ? service->SendCustomEvent(*event) : kAnalyticsResultNotInitialized;
}
} // namespace

#include "QueltAnalyticsHandlerBindings.gen.h"

/*
 * Routes the display layer's device queries to whichever services object is installed. The default
 * object forwards to the player's device services, looked up on each call, and
 * ScreenDeviceOwnership brackets GL work with acquire and release through the same route.
 */
#include "Platform/Linux/Display/ScreenDeviceServices.h"

#include "Runtime/Core/Services/SeamSlot.h"
#include "Runtime/Player/Startup/GfxDeviceServices.h"

namespace
{
constinit ScreenDeviceServices s_DefaultScreenDeviceServices;
// Points at the default object from the start, so the getter has something to dereference before
// any installation.
constinit SeamSlot<ScreenDeviceServices*> s_ScreenDeviceServicesSlot{&s_DefaultScreenDeviceServices};
} // namespace

bool ScreenDeviceServices::HasDevice()
{
    return GetGfxDeviceServices().HasDevice();
}

int32_t ScreenDeviceServices::GetRenderer()
{
    return GetGfxDeviceServices().GetRenderer();
}

bool ScreenDeviceServices::IsGfxExecutionThread()
{
    return GetGfxDeviceServices().IsGfxExecutionThread();
}

void ScreenDeviceServices::AcquireThreadOwnership()
{
    GetGfxDeviceServices().AcquireThreadOwnership();
}

void ScreenDeviceServices::ReleaseThreadOwnership()
{
    GetGfxDeviceServices().ReleaseThreadOwnership();
}

int32_t ScreenDeviceServices::GetThreadingMode()
{
    return GetGfxDeviceServices().GetThreadingMode();
}

void ScreenDeviceServices::SetActiveContext(GLContext* context)
{
    GetGfxDeviceServices().SetActiveContext(context);
}

bool ScreenDeviceServices::ActivateDisplay(int32_t deviceDisplayIndex)
{
    return GetGfxDeviceServices().ActivateDisplay(deviceDisplayIndex);
}

void SetScreenDeviceServices(ScreenDeviceServices* services)
{
    s_ScreenDeviceServicesSlot.Set(services);
}

ScreenDeviceServices& GetScreenDeviceServices()
{
    return *s_ScreenDeviceServicesSlot.Get();
}

ScreenDeviceOwnership::ScreenDeviceOwnership()
{
    ScreenDeviceServices& device = GetScreenDeviceServices();
    // The decision is stored so that the destructor releases exactly when the constructor
    // acquired, even if the device state changes in between.
    m_Taken = device.HasDevice() && !device.IsGfxExecutionThread();
    if (m_Taken)
        device.AcquireThreadOwnership();
}

ScreenDeviceOwnership::~ScreenDeviceOwnership()
{
    // The services are looked up again here, so they must not be exchanged while a bracket is
    // open: the release would reach a different object than the acquire.
    if (m_Taken)
        GetScreenDeviceServices().ReleaseThreadOwnership();
}

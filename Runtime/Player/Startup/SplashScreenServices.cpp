/*
 * Keeps the current splash services in one slot that starts on a do-nothing object, so the getter
 * works before any installation.
 */
#include "Runtime/Player/Startup/SplashScreenServices.h"

#include "Runtime/Core/Services/SeamSlot.h"

namespace
{
constinit SplashScreenServices s_AbsentSplashScreen;
constinit SeamSlot<SplashScreenServices*> s_SplashScreenSlot{&s_AbsentSplashScreen};
} // namespace

void SetSplashScreenServices(SplashScreenServices* services)
{
    s_SplashScreenSlot.Set(services);
}

SplashScreenServices& GetSplashScreenServices()
{
    return *s_SplashScreenSlot.Get();
}

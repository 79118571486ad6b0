// The internal calls of the static Rendering.SplashScreen class, over the process's splash
// sequence. A script's draw leaves the frame in the back buffer: the player presents the frame
// the script draws in, so presenting here would show it twice.
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "artifacts/generated/common/runtime/CoreBindingRegistrars.h"
#include "Runtime/Rendering/Core/SplashScreen.h"

namespace
{
bool SplashScreen_get_isFinished()
{
    return GetSplashScreen().IsFinished();
}

void SplashScreen_Begin()
{
    GetSplashScreen().Begin();
}

void SplashScreen_Draw()
{
    SplashScreen& splash = GetSplashScreen();
    // The background is cleared until the fade-out, which draws over what the game shows.
    splash.DrawSplashScreen(splash.GetState() < SplashScreen::kStateFadingOut, false);
}
} // namespace

#include "SplashScreenBindings.gen.h"

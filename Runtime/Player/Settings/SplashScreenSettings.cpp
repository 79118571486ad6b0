/*
 * Builds the splash settings for their owner and writes their defaults. The constructor sets only
 * the logo array's label and the owner and leaves the rest to the member initialisers, so the
 * default look needs a Reset call. Reset can be repeated and leaves the owner as it is.
 */
#include "Runtime/Player/Settings/SplashScreenSettings.h"

SplashScreenSettings::SplashScreenSettings(PlayerSettings* owner, MemLabelIdentifier label)
    : m_SplashScreenLogos(label), m_Owner(owner)
{
}

void SplashScreenSettings::Reset()
{
    m_SplashScreenBackgroundColor = kDefaultBackgroundColor;
    m_ShowQueltSplashScreen = true;
    m_ShowQueltSplashLogo = true;
    m_SplashScreenOverlayOpacity = 1.0f;
    m_SplashScreenAnimation = 1;
    m_SplashScreenLogoStyle = 1;
    m_SplashScreenDrawMode = 0;
    m_SplashScreenBackgroundAnimationZoom = 1.0f;
    m_SplashScreenLogoAnimationZoom = 1.0f;
    m_SplashScreenBackgroundLandscapeAspect = 1.0f;
    m_SplashScreenBackgroundPortraitAspect = 1.0f;
    m_SplashScreenBackgroundLandscapeUvs = Rectf(0.0f, 0.0f, 1.0f, 1.0f);
    m_SplashScreenBackgroundPortraitUvs = Rectf(0.0f, 0.0f, 1.0f, 1.0f);
    m_SplashScreenLogos.clear();
    m_SplashScreenBackgroundLandscape.m_InstanceID = 0;
    m_SplashScreenBackgroundPortrait.m_InstanceID = 0;
    m_VirtualRealitySplashScreen.m_InstanceID = 0;
}

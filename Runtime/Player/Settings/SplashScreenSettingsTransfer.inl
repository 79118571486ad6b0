#pragma once
// The field lists of the splash-screen record and its logos; included by the one source that
// instantiates the player settings' transfers (PlayerSettings.cpp).
#include "Runtime/Serialization/FieldTypes/DynamicArrayTransfer.h"
#include "Runtime/Serialization/MathTypes/ColorTransfer.h"
#include "Runtime/Serialization/MathTypes/RectTransfer.h"
#include "Runtime/Serialization/TransferKind.h"
#include "Runtime/Serialization/TransferMetaFlags.h"
#include "Runtime/Serialization/TypeTrees/TypeTree.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeBuildTransfer.h"

/// The meta flag of a colour node the inspector shows as a colour.
inline constexpr uint32_t kSplashColorNodeFlag = 0x200000;

template<class TransferFunction>
void SplashScreenLogo::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Logo, "logo");
    transfer.Transfer(m_Duration, "duration");
}

// The background colour: in a type tree its node alone carries the colour flag and its four
// components the hidden flag.
template<class TransferFunction>
void TransferSplashBackgroundColor(TransferFunction& transfer, ColorRGBAf& color, const char* name)
{
    if constexpr (TransferFunction::kKind == TransferKind::TypeTreeBuild)
    {
        transfer.BeginField(name, SerializeTraits<ColorRGBAf>::GetTypeString(), &color, kNoTransferMetaFlags);
        transfer.Transfer(color.r, "r", kTransferMetaHidden);
        transfer.Transfer(color.g, "g", kTransferMetaHidden);
        transfer.Transfer(color.b, "b", kTransferMetaHidden);
        transfer.Transfer(color.a, "a", kTransferMetaHidden);
        transfer.GetTree()->GetNode(transfer.GetCurrentNode()).m_MetaFlag |= kSplashColorNodeFlag;
        transfer.EndField();
    }
    else
    {
        transfer.Transfer(color, name);
    }
}

template<class TransferFunction>
void SplashScreenSettings::Transfer(TransferFunction& transfer)
{
    TransferSplashBackgroundColor(transfer, m_SplashScreenBackgroundColor, "m_SplashScreenBackgroundColor");
    if constexpr (TransferFunction::kKind == TransferKind::TypeCheckedRead)
    {
        // Older data stored the former default literally; projects that never chose a colour
        // get today's default. The version is the player settings' own, the open node here.
        if (transfer.IsVersionAtMost(kLastVersionWithFormerColor) &&
            m_SplashScreenBackgroundColor == kFormerDefaultBackgroundColor)
            m_SplashScreenBackgroundColor = kDefaultBackgroundColor;
    }
    transfer.Transfer(m_ShowQueltSplashScreen, "m_ShowQueltSplashScreen");
    transfer.Transfer(m_ShowQueltSplashLogo, "m_ShowQueltSplashLogo");
    transfer.Align();
    transfer.Transfer(m_SplashScreenOverlayOpacity, "m_SplashScreenOverlayOpacity");
    transfer.Transfer(m_SplashScreenAnimation, "m_SplashScreenAnimation");
    transfer.Transfer(m_SplashScreenLogoStyle, "m_SplashScreenLogoStyle");
    transfer.Transfer(m_SplashScreenDrawMode, "m_SplashScreenDrawMode");
    transfer.Align();
    transfer.Transfer(m_SplashScreenBackgroundAnimationZoom, "m_SplashScreenBackgroundAnimationZoom");
    transfer.Transfer(m_SplashScreenLogoAnimationZoom, "m_SplashScreenLogoAnimationZoom");
    transfer.Transfer(m_SplashScreenBackgroundLandscapeAspect, "m_SplashScreenBackgroundLandscapeAspect");
    transfer.Transfer(m_SplashScreenBackgroundPortraitAspect, "m_SplashScreenBackgroundPortraitAspect");
    transfer.Transfer(m_SplashScreenBackgroundLandscapeUvs, "m_SplashScreenBackgroundLandscapeUvs");
    transfer.Transfer(m_SplashScreenBackgroundPortraitUvs, "m_SplashScreenBackgroundPortraitUvs");
    transfer.Transfer(m_SplashScreenLogos, "m_SplashScreenLogos");
    transfer.Align();
    transfer.Transfer(m_SplashScreenBackgroundLandscape, "m_SplashScreenBackgroundLandscape");
    transfer.Transfer(m_SplashScreenBackgroundPortrait, "m_SplashScreenBackgroundPortrait");
    transfer.Transfer(m_VirtualRealitySplashScreen, "m_VirtualRealitySplashScreen");
}

#pragma once
// The start-up splash sequence's settings: background colour and images, the engine logo's
// switches, the project's own logos and how they are animated. The record has no type-tree node
// of its own: PlayerSettings transfers its fields inline among its own (PlayerSettings.h), and the
// splash sequence of the rendering core reads them through GetPlayerSettings.
//
// Written on the main thread while the global managers load; read-only afterwards.
#include <cstdint>

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Objects/BaseLevels/StoredReference.h"

class PlayerSettings;

/// The type name of a stored reference to a sprite.
struct SpriteReferenceNames
{
    static constexpr const char* kTypeString = "PPtr<Sprite>";
};
/// A stored reference to a sprite (instance ID, 0 = none).
using SpriteReference = StoredReference<SpriteReferenceNames>;

/// One logo of the project's own splash sequence: a sprite and how long it shows.
struct SplashScreenLogo
{
    SpriteReference m_Logo;
    /// Seconds; the splash sequence interprets it.
    float m_Duration = 0.0f;

    static const char* GetTypeString() { return "SplashScreenLogo"; }
    /// A reference and a float.
    static constexpr size_t kTransferMinimumBytes = 16;
    /// "logo", then "duration".
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

/// The splash-screen fields of the player settings.
class SplashScreenSettings
{
public:
    /// The current default background colour, (35, 31, 32, 255) / 255.
    static constexpr ColorRGBAf kDefaultBackgroundColor = ColorRGBAf(35.0f / 255.0f, 31.0f / 255.0f, 32.0f / 255.0f, 1.0f);
    /// The background colour that data of type version 12 and older stored as its default,
    /// (34, 44, 54, 255) / 255; the type-checked read replaces it with the current default.
    static constexpr ColorRGBAf kFormerDefaultBackgroundColor = ColorRGBAf(34.0f / 255.0f, 44.0f / 255.0f, 54.0f / 255.0f, 1.0f);
    /// The last PlayerSettings type version whose data carries the former default colour.
    static constexpr int32_t kLastVersionWithFormerColor = 12;

    /// Every field zero, no logos (label `label`); PlayerSettings::Reset gives the defaults.
    SplashScreenSettings(PlayerSettings* owner, MemLabelIdentifier label);

    /// Every field to its default; no logos and no textures.
    void Reset();

    /// The fields in their stored order, for every transfer kind; called inline by the owner's
    /// field list. The type-checked read also upgrades the former default colour.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    /// Whether the engine's splash screen shows.
    bool GetShowSplashScreen() const { return m_ShowQueltSplashScreen; }
    /// The background aspect in landscape.
    float GetBackgroundLandscapeAspect() const { return m_SplashScreenBackgroundLandscapeAspect; }
    /// The background aspect in portrait.
    float GetBackgroundPortraitAspect() const { return m_SplashScreenBackgroundPortraitAspect; }
    /// The stored overlay opacity, never below 0.
    float GetOverlayOpacity() const { return m_SplashScreenOverlayOpacity < 0.0f ? 0.0f : m_SplashScreenOverlayOpacity; }
    /// The landscape background's UV rectangle.
    const Rectf& GetBackgroundLandscapeUvs() const { return m_SplashScreenBackgroundLandscapeUvs; }
    /// The portrait background's UV rectangle.
    const Rectf& GetBackgroundPortraitUvs() const { return m_SplashScreenBackgroundPortraitUvs; }
    /// Instance IDs of the background textures (0 = none).
    int32_t GetBackgroundLandscapeInstanceID() const { return m_SplashScreenBackgroundLandscape.m_InstanceID; }
    int32_t GetBackgroundPortraitInstanceID() const { return m_SplashScreenBackgroundPortrait.m_InstanceID; }
    /// The owning player settings.
    PlayerSettings* GetOwner() const { return m_Owner; }

    // The stored fields, read directly by the splash sequence and the XR layer.
    ColorRGBAf m_SplashScreenBackgroundColor;
    bool m_ShowQueltSplashScreen = false;
    bool m_ShowQueltSplashLogo = false;
    float m_SplashScreenOverlayOpacity = 0.0f;
    int32_t m_SplashScreenAnimation = 0;
    int32_t m_SplashScreenLogoStyle = 0;
    int32_t m_SplashScreenDrawMode = 0;
    float m_SplashScreenBackgroundAnimationZoom = 0.0f;
    float m_SplashScreenLogoAnimationZoom = 0.0f;
    float m_SplashScreenBackgroundLandscapeAspect = 0.0f;
    float m_SplashScreenBackgroundPortraitAspect = 0.0f;
    Rectf m_SplashScreenBackgroundLandscapeUvs;
    Rectf m_SplashScreenBackgroundPortraitUvs;
    dynamic_array<SplashScreenLogo> m_SplashScreenLogos;
    Texture2DReference m_SplashScreenBackgroundLandscape;
    Texture2DReference m_SplashScreenBackgroundPortrait;
    Texture2DReference m_VirtualRealitySplashScreen;

private:
    PlayerSettings* m_Owner;
};

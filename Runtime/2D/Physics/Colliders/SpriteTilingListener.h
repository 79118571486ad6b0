#pragma once
// What a box or polygon collider keeps to follow the sliced or tiled drawing of the SpriteRenderer
// on its GameObject: the auto-tiling switch ("m_AutoTiling") and the renderer's last tiling record
// ("m_SpriteTilingProperty"). A change of either reaches the collider through OnTilingChanged,
// which rebuilds its shapes; refreshing from the renderer stores without that call. Records
// compare as the sprite module defines (exact floats, a NaN never equal). Main thread.
#include "Runtime/2D/Sprites/SpriteRenderer.h"

class Component;
struct AABB;

class SpriteTilingListener
{
public:
    virtual ~SpriteTilingListener() = default;
    /// Clears the switch without notification (the collider's Reset).
    virtual void ClearAutoTiling() { m_AutoTiling = false; }
    /// The owning collider rebuilds its shapes.
    virtual void OnTilingChanged() = 0;

    /// The switch is on and the stored record is not simple drawing.
    bool IsTilingActive() const { return m_AutoTiling && m_SpriteTilingProperty.drawMode != kSpriteDrawModeSimple; }
    bool GetAutoTiling() const { return m_AutoTiling; }
    /// Stores a differing value and notifies; an equal one does nothing.
    void SetAutoTiling(bool autoTiling);
    /// Stores a differing record and notifies; none turns the stored draw mode simple and always
    /// notifies; an equal record does nothing.
    void OnTilingPropertyChange(const SpriteTilingProperty* property);
    /// The same storing rule without the notification; whether something was stored.
    bool StoreTilingProperty(const SpriteTilingProperty* property);
    /// Stores the record of the GameObject's SpriteRenderer when it differs, without notification.
    void UpdateFromRenderer(const Component& collider);
    /// The bounds a newly added collider fits to: with a SpriteRenderer the local bounds of its
    /// drawn sprite, otherwise the world bounds of the GameObject's first renderer; false when
    /// there are none (or no GameObject).
    static bool GetRendererBounds(const Component& collider, AABB& bounds);

    const SpriteTilingProperty& GetTilingProperty() const { return m_SpriteTilingProperty; }

protected:
    bool m_AutoTiling = false;
    SpriteTilingProperty m_SpriteTilingProperty;
};

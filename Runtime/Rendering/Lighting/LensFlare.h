#pragma once
// The lens-flare component (class 123): puts a Flare at its GameObject's position, or, when
// directional, infinitely far away against its forward axis. While enabled on an active GameObject
// it holds one slot of the FlareManager, filled from its settings at registration, after loading
// and by its setters; the slot's position follows the Transform at every visibility update.
// Main thread.
#include <cstdint>

#include "Runtime/Math/Color.h"
#include "Runtime/Objects/Behaviours/Behaviour.h"

class LensFlare : public Behaviour
{
    QUELT_DECLARE_OBJECT_CLASS(LensFlare, Behaviour)

public:
    /// No slot, no flare, fade speed 3.
    LensFlare(MemLabelIdentifier label, ObjectCreationMode mode);
    ~LensFlare() override;

    /// The behaviour's fields, then "m_Flare", "m_Color", "m_Brightness", "m_FadeSpeed",
    /// "m_IgnoreLayers" and "m_Directional".
    QUELT_DECLARE_OBJECT_TRANSFERS

    /// Joins or leaves the manager, then (unless bit 0 of `mode`) refreshes the slot.
    void ApplyLoadedState(int32_t mode) override;
    /// Colour (1, 1, 1, 0), brightness 1, fade speed 3, ignore layers 1 and 2, not directional.
    void Reset() override;
    void AddToManager() override;
    void RemoveFromManager() override;

    /// Writes the settings into the slot.
    void UpdateManagerEntry();

    // Each setter stores and, while a slot is held, refreshes it.
    void SetBrightness(float brightness);
    float GetBrightness() const { return m_Brightness; }
    void SetFadeSpeed(float fadeSpeed);
    float GetFadeSpeed() const { return m_FadeSpeed; }
    void SetColor(const ColorRGBAf& color);
    const ColorRGBAf& GetColor() const { return m_Color; }
    /// The flare's instance ID, 0 for none.
    void SetFlare(int32_t flareID);
    int32_t GetFlare() const { return m_Flare; }
    void SetIgnoreLayers(uint32_t layers);
    uint32_t GetIgnoreLayers() const { return m_IgnoreLayers; }
    void SetDirectional(bool directional);
    bool GetDirectional() const { return m_Directional; }
    /// The manager slot; -1 while not registered.
    int32_t GetFlareHandle() const { return m_FlareHandle; }

private:
    int32_t m_Flare = 0;
    ColorRGBAf m_Color{1.0f, 1.0f, 1.0f, 0.0f};
    float m_Brightness = 1.0f;
    float m_FadeSpeed = 3.0f;
    uint32_t m_IgnoreLayers = 6;
    int32_t m_FlareHandle = -1;
    bool m_Directional = false;
};

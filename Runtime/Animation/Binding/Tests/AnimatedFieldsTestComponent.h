#pragma once
// Test support: a component whose fields cover what the binding tables take and leave, and which
// tells a test of every ApplyLoadedState it receives (animation writes arrive as mode 16).
#include <cstdint>
#include <functional>
#include <vector>

#include "Runtime/Objects/BaseLevels/Component.h"

class AnimatedFieldsTestComponent : public Component
{
    QUELT_DECLARE_OBJECT_CLASS(AnimatedFieldsTestComponent, Component)
public:
    AnimatedFieldsTestComponent(MemLabelIdentifier label, ObjectCreationMode mode) : Component(label, mode) {}

    /// "m_Speed", "m_Visible", "m_Flag" (a UInt8 read as a bool), "m_Count" (a plain UInt8),
    /// "m_Locked" (not animatable), "m_Offset" with "x" and "y", "m_Color" with "r", "g", "b", "a".
    QUELT_DECLARE_OBJECT_TRANSFERS

    /// Records the mode, then runs the hook (when set).
    void ApplyLoadedState(int32_t mode) override;

    /// Runs in every ApplyLoadedState after it is recorded; empty outside the test that sets it.
    static std::function<void(AnimatedFieldsTestComponent&, int32_t)>& Hook();

    float m_Speed = 0.0f;
    bool m_Visible = false;
    uint8_t m_Flag = 0;
    uint8_t m_Count = 0;
    float m_Locked = 0.0f;
    struct
    {
        float x = 0.0f;
        float y = 0.0f;
    } m_Offset;
    struct
    {
        float r = 0.0f;
        float g = 0.0f;
        float b = 0.0f;
        float a = 1.0f;
    } m_Color;
    std::vector<int32_t> appliedModes;
};

#pragma once
// Damping a parameter toward a target over time (setting a parameter with a damp time): each step
// covers the share |dt| / (|dt| + damp time) of the distance, so the result is independent of
// the step's sign and never overshoots.
#include "Runtime/Animation/Blobs/Xform.h"

struct FloatDamp
{
    float m_DampTime = 0.0f;
    float m_Value = 0.0f;
};

struct Float4Damp
{
    float m_DampTime = 0.0f;
    BlobFloat4 m_Value;
};

/// The new value, also stored as the state's current one; damp time 0 or below jumps to the target.
float DampFloat(FloatDamp& state, float target, float deltaTime);
BlobFloat4 DampFloat4(Float4Damp& state, const BlobFloat4& target, float deltaTime);

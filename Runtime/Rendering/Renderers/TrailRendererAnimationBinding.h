#pragma once
// The trail and line renderers' animatable width: the float property "m_Parameters.widthMultiplier",
// read from the renderer's line settings and written through a private copy of them (no clamp),
// registered with the animation module as binding kind 30 for trails and 29 for lines by each
// class's initialisation and withdrawn by its clean-up. Main thread.
#include <cstdint>

class AnimatableFloatProperties;
class Object;
struct LineParameters;

/// The binding kind the trail renderer's table is registered under.
constexpr int32_t kTrailRendererWidthBinding = 30;
/// The binding kind the line renderer's table is registered under.
constexpr int32_t kLineRendererWidthBinding = 29;
/// The property path curves name.
inline constexpr const char* kTrailRendererWidthPath = "m_Parameters.widthMultiplier";

/// What a line or trail renderer gives the bindings that reach its line settings: the slot that
/// holds them.
class LineParametersHolder
{
public:
    virtual LineParameters*& GetLineParametersSlot() = 0;

protected:
    ~LineParametersHolder() = default;
};

/// The current width multiplier of a trail (or line) renderer; never copies. 0 for an object that
/// holds no line settings.
float GetTrailRendererWidthMultiplier(Object& trail);
/// Makes the trail's line settings private, then stores the value in them.
void SetTrailRendererWidthMultiplier(Object& trail, float value);
/// With an animation module: a new table under "Animation" with the width property, registered
/// for the "TrailRenderer" class. Without one (or without that class) nothing, and no report.
void RegisterTrailRendererAnimationBinding();
/// Withdraws the table from the animation module, then frees it; nothing when none was registered.
void CleanupTrailRendererAnimationBinding();
/// The registered table, or null.
const AnimatableFloatProperties* GetTrailRendererAnimationBinding();
/// The same for the "LineRenderer" class under kind 29.
void RegisterLineRendererAnimationBinding();
void CleanupLineRendererAnimationBinding();
const AnimatableFloatProperties* GetLineRendererAnimationBinding();

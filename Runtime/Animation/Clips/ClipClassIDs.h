#pragma once
// The persistent class IDs the clip's records name: transforms and animators.
#include <cstdint>

inline constexpr int32_t kClipTransformClassID = 4;
inline constexpr int32_t kClipAnimatorClassID = 95;

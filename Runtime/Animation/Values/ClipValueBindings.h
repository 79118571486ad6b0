#pragma once
// Which clip curve feeds each value of a value array, as the animation playables bind a clip to a
// value layout: per position, quaternion (quaternion curves or Euler curves with their rotation
// order), scale, float and int value the first curve's number (−1: unbound), and the table the int
// curves select from. Each array is as long as its kind in the target value array; plain record.
#include <cstdint>

struct ClipValueBindings
{
    int16_t* m_PositionBindings = nullptr;
    int16_t* m_QuaternionBindings = nullptr;
    int16_t* m_EulerBindings = nullptr;
    /// 0-5 per quaternion, read with the Euler binding.
    int16_t* m_RotationOrders = nullptr;
    int16_t* m_ScaleBindings = nullptr;
    int16_t* m_FloatBindings = nullptr;
    int16_t* m_IntBindings = nullptr;
    const int32_t* m_IntTable = nullptr;
};
static_assert(sizeof(ClipValueBindings) == 64, "seven arrays and the int table");

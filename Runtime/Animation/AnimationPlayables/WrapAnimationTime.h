#pragma once
// A time outside a clip's range brought back into it by the clip's wrap mode: 1 and 8 clamp to
// the nearer end, 2 repeats, 4 ping-pongs, every other mode leaves the time as it is. Pure.

/// The wrap modes as clips and scripts store them.
enum AnimationWrapMode : int
{
    kWrapDefault = 0,
    kWrapOnce = 1,
    kWrapLoop = 2,
    kWrapPingPong = 4,
    kWrapClampForever = 8,
};

/// `time` wrapped into [start, stop] by `wrapMode`. A range of no length (a clip holding one
/// event) repeats or ping-pongs to its start rather than dividing by zero.
float WrapAnimationTime(float start, float stop, int wrapMode, float time);

#pragma once
// A replayable block of recorded device calls, as the shader-pass cache holds it: a device's
// EndRecording hands one out, the cache replays it with each application's property sheet and
// drops its reference when it evicts the block. The recording device's blocks implement it.
class ShaderParameterSheet;

struct GfxDisplayList
{
    virtual ~GfxDisplayList() = default;
    /// Replays the block on the calling thread's device with the values of `properties`.
    virtual void Call(const ShaderParameterSheet* properties) = 0;
    /// Drops one reference; the block is destroyed with the last.
    virtual void Release() = 0;
};

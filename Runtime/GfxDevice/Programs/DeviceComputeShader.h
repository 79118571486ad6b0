#pragma once
// What the device layer asks of a compute shader, which the materials subsystem owns: set a 4-byte
// value, bind a buffer to a kernel, dispatch a kernel. The device finds its built-in shaders (the
// GPU skinning one) through a hook the resources layer installs; without it none is found and the
// work that needs them is skipped. Main thread, or the thread that drives the device.
#include <cstdint>

#include "Runtime/GfxDevice/Interface/GfxDeviceTypes.h"

class DeviceComputeShader
{
public:
    virtual ~DeviceComputeShader() = default;
    /// Sets the 4-byte value parameter `nameID` (an interned property name).
    virtual void SetValueParam(int32_t nameID, uint32_t value) = 0;
    /// Binds a buffer to `kernel`'s parameter `nameID`: a compute buffer by its id, or a device
    /// buffer (vertex data) with id 0.
    virtual void SetBufferParam(int32_t kernel, int32_t nameID, ComputeBufferID bufferId, GfxBuffer* buffer) = 0;
    /// Runs `kernel` with x × y × z thread groups.
    virtual void Dispatch(int32_t kernel, uint32_t groupsX, uint32_t groupsY, uint32_t groupsZ) = 0;
};

/// The built-in compute shader of that file name ("internalskinning.compute"), or null.
using BuiltinComputeShaderHook = DeviceComputeShader* (*)(const char* name);
/// Installs the lookup (null removes it: then nothing is found). Main thread, start-up or tests.
void SetBuiltinComputeShaderHook(BuiltinComputeShaderHook hook);
/// The installed lookup's answer; null without one.
DeviceComputeShader* FindBuiltinComputeShader(const char* name);
/// The lookup's owner calls this when a shader that the lookup may have answered is destroyed.
void ForgetBuiltinComputeShaders();
/// Moves on with every install of the lookup and every ForgetBuiltinComputeShaders: whoever keeps
/// an answer looks it up again once this differs from the value it kept. Any thread.
uint32_t GetBuiltinComputeShaderGeneration();

#pragma once
// The base of the devices that may run under the graphics worker thread: the null, GL and
// Vulkan devices. It adds the slots of ThreadCapableGfxDeviceSlots.def after the device
// interface's and refuses SetShadersMainThread, whose work such a device does through
// SetShadersThreadable with values prepared beforehand.
#include "Runtime/GfxDevice/Interface/GfxDevice.h"

class ThreadCapableGfxDevice : public GfxDevice
{
public:
    /// Logs "Don't call SetShadersMainThread on threadable device! Use GraphicsHelper instead"
    /// and does nothing else.
    void SetShadersMainThread(const ShaderStagePrograms& programs, const ShaderParameterSheet* localProperties,
        const ShaderParameterSheet* globalProperties) override;

#define QUELT_GFX_SLOT(number, name, base, result, parameters, arguments) virtual result name parameters;
#include "Runtime/GfxDevice/Interface/ThreadCapableGfxDeviceSlots.def"

    /// Called on the graphics worker thread as it ends: a device lets go of what that thread holds
    /// for it (the GL device its context and the window system's per-thread data). Does nothing here.
    virtual void ReleaseWorkerThread() {}

protected:
    explicit ThreadCapableGfxDevice(int32_t memLabel) : GfxDevice(memLabel) { m_ThreadableShaders = true; }
};

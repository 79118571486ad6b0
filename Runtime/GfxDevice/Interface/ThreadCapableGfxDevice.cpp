/*
 * Expands the slot list into empty bodies for the slots a device may leave alone, and answers a
 * main-thread shader call with a logged error.
 */
#include "Runtime/GfxDevice/Interface/ThreadCapableGfxDevice.h"

#include "Runtime/Core/Logging/ReportError.h"

// The empty body suits slots that return void.
#define QUELT_GFX_DEFINE_NOOP(result, name, parameters) result ThreadCapableGfxDevice::name parameters {}
#define QUELT_GFX_SLOT(number, name, base, result, parameters, arguments) \
    QUELT_GFX_DEFINE_##base(result, name, parameters)
#include "Runtime/GfxDevice/Interface/ThreadCapableGfxDeviceSlots.def"
#undef QUELT_GFX_DEFINE_NOOP

void ThreadCapableGfxDevice::SetShadersMainThread(const ShaderStagePrograms&, const ShaderParameterSheet*,
    const ShaderParameterSheet*)
{
    ReportError("Don't call SetShadersMainThread on threadable device! Use GraphicsHelper instead");
}

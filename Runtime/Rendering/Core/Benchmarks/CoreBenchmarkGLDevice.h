#pragma once
// The GL device the core benchmarks share on one offscreen llvmpipe context, made on first use and
// kept for the program (one device per process: the device state is process-wide); each call makes
// it the main, calling thread's and executing device again. Null, after one message, without a
// context.
#include <cstdio>

#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Textures/TextureIdMap.h"
#include "Runtime/GfxDevice/opengles/Context/GLContextLevel.h"
#include "Runtime/GfxDevice/opengles/Device/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/TestSupport/Tests/GLOffscreenContext.h"

inline GfxDeviceGLES* StartCoreBenchmarkGLDevice()
{
    static GfxDeviceGLES* s_Device = [] () -> GfxDeviceGLES* {
        static GLOffscreenContext context;
        if (!context.Open(kGLContextLevelCore45, false))
        {
            std::fprintf(stderr, "No offscreen GL context: the GL device benchmarks are skipped\n");
            return nullptr;
        }
        CreateTextureIdMap();
        GfxDeviceGLES* device = CreateGfxDeviceGLES(17);
        if (device != nullptr)
            gGL = &device->GetApi();
        return device;
    }();
    if (s_Device != nullptr)
    {
        SetGfxDevice(s_Device);
        SetExecutingGfxDevice(s_Device);
    }
    return s_Device;
}

/// One compiled stage of a hand-written peer's program on the device's context (its caller
/// attaches and deletes it; a link status tells whether it compiled).
inline GLuint CompileCoreBenchmarkGLStage(GLApiWrapper& gl, GLenum stage, const char* text)
{
    const GLuint shader = gl.glCreateShader(stage);
    gl.glShaderSource(shader, 1, &text, nullptr);
    gl.glCompileShader(shader);
    return shader;
}

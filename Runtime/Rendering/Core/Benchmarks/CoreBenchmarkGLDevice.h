#pragma once
// The GL device the core benchmarks share on one offscreen llvmpipe context, made on first use and
// kept for the program (one device per process: the device state is process-wide); each call makes
// it the main, calling thread's and executing device again. Null, after one message, without a
// context.
#include <cstdint>
#include <cstdio>

#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Textures/TextureIdMap.h"
#include "Runtime/GfxDevice/opengles/Context/GLContextLevel.h"
#include "Runtime/GfxDevice/opengles/Device/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/TestSupport/Tests/GLOffscreenContext.h"
#include "Runtime/Rendering/Core/Benchmarks/CoreBenchmarkCube.h"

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

/// A hand-written peer's program of a vertex and a fragment stage and the cube's vertex array
/// (positions at attribute 0, 16-bit indices), made on the device's context; `linked` says whether
/// the program linked. Destroy gives them back and leaves neither bound.
struct CoreBenchmarkGLCubeProgram
{
    GLuint program = 0;
    GLuint stages[2] = {};
    GLuint buffers[2] = {}; // vertices, indices
    GLuint vertexArray = 0;
    bool linked = false;

    void Make(GLApiWrapper& gl, const char* vertexText, const char* fragmentText)
    {
        program = gl.glCreateProgram();
        const GLenum kinds[2] = {GL_VERTEX_SHADER, GL_FRAGMENT_SHADER};
        const char* texts[2] = {vertexText, fragmentText};
        for (int32_t i = 0; i < 2; ++i)
        {
            stages[i] = gl.glCreateShader(kinds[i]);
            gl.glShaderSource(stages[i], 1, &texts[i], nullptr);
            gl.glCompileShader(stages[i]);
            gl.glAttachShader(program, stages[i]);
        }
        gl.glLinkProgram(program);
        GLint status = 0;
        gl.glGetProgramiv(program, GL_LINK_STATUS, &status);
        linked = status != 0;

        gl.glGenBuffers(2, buffers);
        gl.glGenVertexArrays(1, &vertexArray);
        gl.glBindVertexArray(vertexArray);
        gl.glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
        gl.glBufferData(GL_ARRAY_BUFFER, sizeof(kCoreBenchmarkCubeCorners), kCoreBenchmarkCubeCorners, GL_STATIC_DRAW);
        gl.glEnableVertexAttribArray(0);
        gl.glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 12, nullptr);
        gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
        gl.glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof(kCoreBenchmarkCubeTriangles), kCoreBenchmarkCubeTriangles, GL_STATIC_DRAW);
        gl.glBindVertexArray(0);
    }

    void Destroy(GLApiWrapper& gl)
    {
        gl.glUseProgram(0);
        gl.glBindVertexArray(0);
        gl.glDeleteVertexArrays(1, &vertexArray);
        gl.glDeleteBuffers(2, buffers);
        for (GLuint stage : stages)
            gl.glDeleteShader(stage);
        gl.glDeleteProgram(program);
    }
};

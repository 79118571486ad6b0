#pragma once
// The devices the sprite benchmarks draw on besides the program's null device: the GL device on
// the core benchmarks' offscreen llvmpipe context and the Vulkan core device on lavapipe (the
// validation layer on when the environment asks for it), each with the built-in one-pass shader's
// pass set, so that the batches really reach the driver. A scope makes its device the main and
// executing one with its own capabilities, and puts the null device and its capabilities back at
// its end: the null benchmarks of the same run must not draw on a real device.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <optional>

#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/GfxDevice/opengles/Buffers/BufferManagerGLES.h"
#include "Runtime/GfxDevice/opengles/Wrapper/GLApiWrapper.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Rendering/Core/Benchmarks/CoreBenchmarkBuiltinResources.h"
#include "Runtime/Rendering/Core/Benchmarks/CoreBenchmarkGLDevice.h"
#include "Runtime/Rendering/Core/Benchmarks/CoreBenchmarkVulkanDevice.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Shaders/ErrorShader.h"

enum class SpriteBenchDevice
{
    kNull,
    kGL,
    kVulkan,
};

/// The GL device with the capabilities it described when it was made.
class SpriteBenchGLScope
{
public:
    SpriteBenchGLScope()
        : m_Device(GetMainGfxDevice()), m_Executing(GetExecutingGfxDevice()), m_Caps(GetGpuCapabilities())
    {
        // The capabilities are described once, when the device is made.
        static std::optional<GpuCapabilities> s_Caps;
        const bool first = !s_Caps.has_value();
        if (!first)
            GetGpuCapabilities() = *s_Caps;
        m_GL = StartCoreBenchmarkGLDevice();
        if (first && m_GL != nullptr)
            s_Caps = GetGpuCapabilities();
    }
    ~SpriteBenchGLScope()
    {
        GetGpuCapabilities() = m_Caps;
        SetGfxDevice(m_Device);
        SetExecutingGfxDevice(m_Executing);
    }
    SpriteBenchGLScope(const SpriteBenchGLScope&) = delete;
    SpriteBenchGLScope& operator=(const SpriteBenchGLScope&) = delete;

    GfxDeviceGLES* Get() const { return m_GL; }

private:
    GfxDevice* m_Device;
    GfxDevice* m_Executing;
    GpuCapabilities m_Caps;
    GfxDeviceGLES* m_GL = nullptr;
};

/// The chosen device made current, the built-in resources loaded on it and the error shader's
/// pass set; `Device()` is null, after the benchmark was skipped, when any of it is missing.
/// `EndFrame` closes a frame as a player's would on that device (GL: presented) and waits for it.
class SpriteBenchDeviceScope
{
public:
    SpriteBenchDeviceScope(benchmark::State& state, SpriteBenchDevice kind) : m_Kind(kind)
    {
        if (kind == SpriteBenchDevice::kNull)
        {
            m_Current = GetGfxDevice();
            return;
        }
        if (kind == SpriteBenchDevice::kGL)
        {
            m_GL.emplace();
            m_Current = m_GL->Get();
        }
        else
        {
            m_Vulkan.emplace(state);
            m_Current = m_Vulkan->Get() != nullptr ? m_Vulkan->Get()->device : nullptr;
        }
        if (m_Current == nullptr)
        {
            if (kind == SpriteBenchDevice::kGL)
                state.SkipWithError("no GL device on an offscreen context");
            return;
        }
        m_Resources.emplace(state);
        Shader* shader = m_Resources->Ready() ? GetErrorShader() : nullptr;
        m_Material = shader != nullptr ? Material::CreateMaterial(shader, 0) : nullptr;
        if (m_Material == nullptr)
        {
            if (m_Resources->Ready())
                state.SkipWithError("no built-in error shader");
            m_Current = nullptr;
            return;
        }
        if (kind == SpriteBenchDevice::kGL)
            m_GL->Get()->BeginFrame();
        m_Material->SetPass(0, GetGlobalShaderState());
    }
    ~SpriteBenchDeviceScope()
    {
        if (m_Material == nullptr)
            return;
        Finish(false);
        DestroyObjectInstance(m_Material);
    }
    SpriteBenchDeviceScope(const SpriteBenchDeviceScope&) = delete;
    SpriteBenchDeviceScope& operator=(const SpriteBenchDeviceScope&) = delete;

    GfxDevice* Device() const { return m_Current; }

    /// Waits for the frame's draws and opens the next with the pass set again (a frame's end may
    /// drop the bound state).
    void EndFrame() { Finish(true); }

private:
    void Finish(bool reopen)
    {
        if (m_Kind == SpriteBenchDevice::kGL)
        {
            m_GL->Get()->EndFrame();
            gGL->glFinish();
            // What presenting the frame does: the pooled GL buffers learn how far the GPU has come.
            AdvanceBufferManagerFrame();
            if (reopen)
                m_GL->Get()->BeginFrame();
        }
        else if (m_Kind == SpriteBenchDevice::kVulkan)
            m_Vulkan->Get()->device->FinishRendering();
        if (reopen && m_Material != nullptr)
            m_Material->SetPass(0, GetGlobalShaderState());
    }

    SpriteBenchDevice m_Kind;
    std::optional<SpriteBenchGLScope> m_GL;
    std::optional<CoreBenchmarkVulkanScope> m_Vulkan;
    std::optional<CoreBenchmarkBuiltinResources> m_Resources;
    Material* m_Material = nullptr;
    GfxDevice* m_Current = nullptr;
};

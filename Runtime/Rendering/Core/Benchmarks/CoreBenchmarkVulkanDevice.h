#pragma once
// The Vulkan device the core benchmarks share: the core device on lavapipe without a window, made
// on first use on the Vulkan benchmarks' shared context and kept until exit, drawing into a
// 64 x 64 render texture of its own (colour only) inside one open frame.
//
// The GL device of CoreBenchmarkGLDevice.h lives in the same program, and both devices describe
// themselves in the one process-wide capability record, so a benchmark holds a
// CoreBenchmarkVulkanScope while it runs: it makes the Vulkan device the main, calling thread's
// and executing device with the Vulkan capabilities, and puts the devices and capabilities of
// before back at its end.
//
// When the environment turns the validation layer on (VK_INSTANCE_LAYERS, as the benchmark's
// ctest entry does), the context is made as the driver-backed tests make theirs: synchronisation
// validation, a scratch HOME, and a messenger that hears instance creation and destruction too.
// Every message is printed at exit, after the instance is gone, and the program then exits 1.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/RenderPasses/RenderPassSetup.h"
#include "Runtime/GfxDevice/RenderPasses/RenderSurface.h"
#include "Runtime/GfxDevice/Textures/TextureIdMap.h"
#include "Runtime/GfxDevice/vulkan/Benchmarks/VulkanBenchmarkDevice.h"
#include "Runtime/GfxDevice/vulkan/TestSupport/Tests/VulkanValidationMessages.h"
#include "Runtime/GfxDevice/vulkan/Pipelines/VKPipelineTable.h"
#include "Runtime/GfxDevice/vulkan/RenderPasses/VKRenderSurface.h"
#include "Runtime/GfxDevice/vulkan/Context/VulkanCoreDevice.h"
#include "Runtime/Math/Geometry/RectRounding.h"

/// The side of the benchmark device's render texture.
constexpr int32_t kCoreBenchmarkVulkanTargetSide = 64;

namespace corebenchmarkvulkan
{
inline bool ValidationRequested()
{
    const char* layers = std::getenv("VK_INSTANCE_LAYERS");
    return layers != nullptr && std::strstr(layers, "VK_LAYER_KHRONOS_validation") != nullptr;
}

/// Runs after the shared context is destroyed (registered before its exit handler).
inline void ReportValidationMessagesAtExit()
{
    if (VulkanValidationMessages::Count() == 0)
        return;
    std::fprintf(stderr, "Vulkan validation: %d messages\n%s", VulkanValidationMessages::Count(),
        VulkanValidationMessages::Texts().c_str());
    std::fflush(stderr);
    std::_Exit(1);
}

/// The messenger on the instance, kept until exit before every other object, so destroyed after
/// them. A messenger chained into the instance's creation hears only that creation and the
/// instance's destruction: this one must still hear the device's destruction (its leak reports),
/// so the device goes first here and the context then destroys only the instance.
struct ValidationMessenger
{
    VkInstance instance = VK_NULL_HANDLE;
    VkDebugUtilsMessengerEXT messenger = VK_NULL_HANDLE;
    ~ValidationMessenger()
    {
        VKContext& context = GetVulkanContext();
        if (context.device != VK_NULL_HANDLE)
        {
            vkDeviceWaitIdle(context.device);
            vkDestroyDevice(context.device, nullptr);
            context.device = VK_NULL_HANDLE;
        }
        auto destroy = reinterpret_cast<PFN_vkDestroyDebugUtilsMessengerEXT>(
            vkGetInstanceProcAddr(instance, "vkDestroyDebugUtilsMessengerEXT"));
        if (destroy != nullptr && messenger != VK_NULL_HANDLE)
            destroy(instance, messenger, nullptr);
    }
};

inline VKContext* MakeContext()
{
    if (!ValidationRequested())
        return CreateVulkanContext();
    SetVulkanValidationEnvironment();
    if (!LoadVulkanLibrary())
        return nullptr;
    VKContext::AddInstanceExtension(VK_EXT_DEBUG_UTILS_EXTENSION_NAME);
    VKContext* context = nullptr;
    {
        ScopedWatchedVulkanInstances watched;
        context = CreateVulkanContext();
    }
    std::atexit(&ReportValidationMessagesAtExit);
    if (context == nullptr)
        return nullptr;
    auto create = reinterpret_cast<PFN_vkCreateDebugUtilsMessengerEXT>(
        vkGetInstanceProcAddr(context->instance, "vkCreateDebugUtilsMessengerEXT"));
    auto* kept = KeepUntilBenchmarkExit(new ValidationMessenger());
    kept->instance = context->instance;
    const VkDebugUtilsMessengerCreateInfoEXT info = VulkanValidationMessages::MessengerInfo();
    if (create == nullptr || create(context->instance, &info, nullptr, &kept->messenger) != VK_SUCCESS)
    {
        std::fprintf(stderr, "Vulkan validation: no messenger on the benchmark's instance\n");
        std::_Exit(1);
    }
    return context;
}
} // namespace corebenchmarkvulkan

/// The core device, its render texture and the capabilities it described.
struct CoreBenchmarkVulkanDevice
{
    VKContext* context;
    VulkanCoreDevice* device = nullptr;
    RenderSurface* target = nullptr;
    GpuCapabilities caps;

    explicit CoreBenchmarkVulkanDevice(VKContext& shared) : context(&shared)
    {
        const GpuCapabilities before = GetGpuCapabilities();
        DescribeBenchmarkDevice(shared);
        CreateTextureIdMap();
        InstallVKRenderSurfaceServices();
        device = new VulkanCoreDevice(kMemGfxDevice, shared, false);
        SetVulkanDeviceHandle(shared.device);
        SetPipelineTableReleaseQueue(device->GetReleaseQueue());
        caps = GetGpuCapabilities();
        GetGpuCapabilities() = before;
    }
    ~CoreBenchmarkVulkanDevice()
    {
        SetGfxDevice(device);
        SetExecutingGfxDevice(device);
        if (target != nullptr)
        {
            device->EndFrame();
            device->DestroyRenderSurface(target);
        }
        device->FinishRendering();
        SetGfxDevice(nullptr);
        SetExecutingGfxDevice(nullptr);
        delete device;
        SetPipelineTableReleaseQueue(nullptr);
        SetVulkanDeviceHandle(VK_NULL_HANDLE);
    }

    /// Makes the render texture and opens the frame on the first call, and binds the texture on
    /// every call: a benchmark before may have left another target bound (a blit's restored back
    /// buffer, which a device without a window cannot draw into). False when it could not be made.
    bool EnsureTarget()
    {
        if (target == nullptr)
        {
            target = device->CreateRenderColorSurface(device->CreateTextureID(), kCoreBenchmarkVulkanTargetSide,
                kCoreBenchmarkVulkanTargetSide, 1, 1, 2, 0, 0);
            if (target == nullptr)
                return false;
            device->BeginFrame();
        }
        RenderTargetSetup setup;
        setup.color[0] = target;
        setup.colorCount = 1;
        device->SetRenderTargets(setup);
        device->SetViewport(RectInt(0, 0, kCoreBenchmarkVulkanTargetSide, kCoreBenchmarkVulkanTargetSide));
        return true;
    }
};

/// Makes the Vulkan device current with its capabilities for the scope's life (see above).
class CoreBenchmarkVulkanScope
{
public:
    /// Skips the benchmark when the machine has no usable device or the target cannot be made.
    explicit CoreBenchmarkVulkanScope(benchmark::State& state)
        : m_Device(GetMainGfxDevice()), m_Executing(GetExecutingGfxDevice()), m_Caps(GetGpuCapabilities())
    {
        GetBenchmarkVulkanContext(&corebenchmarkvulkan::MakeContext);
        m_Bench = GetBenchmarkObjects<CoreBenchmarkVulkanDevice>(state);
        if (m_Bench == nullptr)
            return;
        GetGpuCapabilities() = m_Bench->caps;
        SetGfxDevice(m_Bench->device);
        SetExecutingGfxDevice(m_Bench->device);
        if (!m_Bench->EnsureTarget())
        {
            state.SkipWithError("the Vulkan device made no render texture");
            m_Bench = nullptr;
        }
    }
    ~CoreBenchmarkVulkanScope()
    {
        GetGpuCapabilities() = m_Caps;
        SetGfxDevice(m_Device);
        SetExecutingGfxDevice(m_Executing);
    }
    CoreBenchmarkVulkanScope(const CoreBenchmarkVulkanScope&) = delete;
    CoreBenchmarkVulkanScope& operator=(const CoreBenchmarkVulkanScope&) = delete;

    /// Null when the benchmark was skipped.
    CoreBenchmarkVulkanDevice* Get() const { return m_Bench; }

private:
    GfxDevice* m_Device;
    GfxDevice* m_Executing;
    GpuCapabilities m_Caps;
    CoreBenchmarkVulkanDevice* m_Bench = nullptr;
};

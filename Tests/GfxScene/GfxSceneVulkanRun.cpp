// The harness's run of a scene on the Vulkan device: the window, the device as the player makes
// it, the swap chain as the display layer asks for it, the frames, the grab of the window and the
// reference of the harness's own Vulkan path (see GfxSceneHarness.cpp for the options).
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "Platform/Linux/Display/WindowSystem.h"
#include "Runtime/Core/Logging/PrintConsole.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/Services/GfxDevicePlayerServices.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/vulkan/TestSupport/Tests/VulkanCallSeam.h"
#include "Runtime/GfxDevice/vulkan/TestSupport/Tests/VulkanValidationMessages.h"
#include "Runtime/GfxDevice/vulkan/Context/VKContext.h"
#include "Runtime/GfxDevice/vulkan/Context/VKDebugReport.h"
#include "Runtime/GfxDevice/vulkan/Context/VKSwapChain.h"
#include "Runtime/GfxDevice/vulkan/Context/VulkanCoreDevice.h"
#include "Runtime/Player/Startup/GfxDeviceOptions.h"
#include "Tests/GfxScene/GfxScene.h"
#include "Tests/GfxScene/GfxSceneHarness.h"
#include "Tests/GfxScene/GfxSceneLabelBytes.h"
#include "Tests/GfxScene/GfxSceneVulkanReference.h"
#include "Tests/GfxScene/GfxSceneWindowGrab.h"

namespace
{
constexpr int32_t kHarnessRefreshRate = 60;

// The platform's answer to the swap chain's question for the window's X11 handles, as the player
// program installs it.
bool QueryHarnessNativeWindow(void* window, void** outDisplay, unsigned long* outWindow)
{
    const NativeWindowInfo native = GetNativeWindowInfo(static_cast<PlatformWindow*>(window));
    if (!native.valid)
        return false;
    *outDisplay = native.display;
    *outWindow = native.window;
    return true;
}

// The messenger on the device's instance from its creation to its end, so that the layer's
// messages about the device's work, its leaks included, are counted; and the device's own debug
// report callback, which prints them as "VULKAN DEBUG:" lines, as a developer would install it.
class DeviceValidationWatch
{
public:
    void Attach()
    {
        VKContext& context = GetVulkanContext();
        if (context.instance == VK_NULL_HANDLE)
            return;
        auto create = reinterpret_cast<PFN_vkCreateDebugUtilsMessengerEXT>(
            vkGetInstanceProcAddr(context.instance, "vkCreateDebugUtilsMessengerEXT"));
        if (create == nullptr)
        {
            PrintConsole("QueltGfxScene: the device's instance has no debug-utils messenger; its validation messages go uncounted\n");
            return;
        }
        const VkDebugUtilsMessengerCreateInfoEXT info = VulkanValidationMessages::MessengerInfo();
        if (create(context.instance, &info, nullptr, &m_Messenger) != VK_SUCCESS)
            m_Messenger = VK_NULL_HANDLE;
        m_Instance = context.instance;
        m_DebugReport = CreateDebugReportCallback(context.instance);
    }
    /// After the device's teardown: the logical device goes while the messenger still hears its
    /// leak reports, then the messenger, then the instance (heard through the chained messenger).
    void Detach()
    {
        VKContext& context = GetVulkanContext();
        if (context.instance != m_Instance || m_Instance == VK_NULL_HANDLE)
            return;
        if (context.device != VK_NULL_HANDLE)
        {
            vkDeviceWaitIdle(context.device);
            vkDestroyDevice(context.device, nullptr);
            context.device = VK_NULL_HANDLE;
        }
        DestroyDebugReportCallback(context.instance, m_DebugReport);
        m_DebugReport = VK_NULL_HANDLE;
        auto destroy = reinterpret_cast<PFN_vkDestroyDebugUtilsMessengerEXT>(
            vkGetInstanceProcAddr(context.instance, "vkDestroyDebugUtilsMessengerEXT"));
        if (destroy != nullptr && m_Messenger != VK_NULL_HANDLE)
            destroy(context.instance, m_Messenger, nullptr);
        m_Messenger = VK_NULL_HANDLE;
        DestroyVulkanContext();
    }

private:
    VkInstance m_Instance = VK_NULL_HANDLE;
    VkDebugUtilsMessengerEXT m_Messenger = VK_NULL_HANDLE;
    VkDebugReportCallbackEXT m_DebugReport = VK_NULL_HANDLE;
};

// The window takes its new size (the window manager may take a moment).
void ResizeHarnessWindow(PlatformWindow* window, int32_t width, int32_t height)
{
    SetWindowSize(window, width, height);
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        PumpEvents();
        int32_t w = 0, h = 0;
        GetWindowSize(window, w, h);
        if (w == width && h == height)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    PrintConsole("QueltGfxScene: the window did not take the size %dx%d\n", width, height);
}

// The process's threads by name (as the kernel keeps them, 15 characters at most) with the CPU
// time each used so far, the main thread marked '*': a test sees which threads the configuration
// runs (the device worker, the submission thread), a benchmark what each of them cost.
//
//     QueltGfxScene: threads after the frames [QueltGfxScene*:120.0ms][Vulkan Submissi:8.5ms]...
void LogThreads(const char* when)
{
    std::string names;
    const long ticks = sysconf(_SC_CLK_TCK);
    const std::string self = std::to_string(getpid());
    std::error_code ignored;
    for (const std::filesystem::directory_entry& task : std::filesystem::directory_iterator("/proc/self/task", ignored))
    {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        if (!std::getline(comm, name))
            continue;
        // Fields 14 and 15 of the stat line, after the parenthesised name: user and system time.
        std::ifstream statFile(task.path() / "stat");
        std::string stat;
        std::getline(statFile, stat);
        const size_t close = stat.rfind(')');
        double milliseconds = 0.0;
        if (close != std::string::npos && ticks > 0)
        {
            std::istringstream fields(stat.substr(close + 2));
            std::string field;
            unsigned long long user = 0, system = 0;
            for (int index = 3; fields >> field; ++index)
            {
                if (index == 14)
                    user = std::strtoull(field.c_str(), nullptr, 10);
                else if (index == 15)
                {
                    system = std::strtoull(field.c_str(), nullptr, 10);
                    break;
                }
            }
            milliseconds = double(user + system) * 1000.0 / double(ticks);
        }
        char entry[64];
        std::snprintf(entry, sizeof(entry), ":%.1fms]", milliseconds);
        names += "[" + name + (task.path().filename() == self ? "*" : "") + entry;
    }
    PrintConsole("QueltGfxScene: threads %s %s\n", when, names.c_str());
}

// The reset runs on the real device from this thread: with a threaded device its worker holds
// the device, and may be running the commands sent before (the state the device set up at its
// creation among them), so this thread takes the device's ownership first, as the screen manager
// does, and the worker waits.
bool ResetHarnessSwapChain(GfxDevice& device, const VulkanSwapChainParameters& parameters, int32_t samples)
{
    device.AcquireThreadOwnership();
    const bool reset = samples > 1 ? InitializeOrResetSwapChain(parameters, samples) : InitializeOrResetSwapChain(parameters);
    device.ReleaseThreadOwnership();
    return reset;
}

void LogSwapChain()
{
    VulkanCoreDevice* core = GetVulkanCoreDevice();
    VKSwapChain* swapChain = core != nullptr ? core->GetSwapChain() : nullptr;
    if (swapChain == nullptr)
    {
        PrintConsole("QueltGfxScene: the device has no swap chain\n");
        return;
    }
    const VkExtent2D extent = swapChain->GetExtent();
    // The images asked for by the image-count rule; the driver may make more.
    PrintConsole("QueltGfxScene: swap chain %ux%u, %u images, format %d, present mode %d, intermediate images %d, rebuilds %u, "
                 "%u made by the driver\n",
        extent.width, extent.height, swapChain->GetRequestedImageCount(), int(swapChain->GetFormat()),
        int(swapChain->GetPresentMode()), swapChain->UsesIntermediateImages() ? 1 : 0, swapChain->GetRebuildCount(),
        swapChain->GetImageCount());
}
} // namespace

int RunVulkanScene(const HarnessOptions& options, const GfxScene& scene)
{
    HarnessSettings settings;
    if (!settings.Make(kGfxRendererVulkan, options.linearColorSpace))
    {
        PrintConsole("QueltGfxScene: cannot make the player and build settings\n");
        return kHarnessFailed;
    }
    ParseGfxDeviceOptions();

    if (!InitializePlatformWindowSystem())
    {
        PrintConsole("QueltGfxScene: the window system does not start (is DISPLAY an X server?)\n");
        return kHarnessFailed;
    }
    int32_t windowWidth = options.windowWidth != 0 ? options.windowWidth : HarnessOptions().width;
    int32_t windowHeight = options.windowHeight != 0 ? options.windowHeight : HarnessOptions().height;
    PlatformWindow* window = CreateVulkanWindow("QueltGfxScene", windowWidth, windowHeight);
    const NativeWindowInfo native = window != nullptr ? GetNativeWindowInfo(window) : NativeWindowInfo();
    WindowGrab grab;
    std::string error;
    if (!native.valid || !grab.Watch(native.window, error))
    {
        PrintConsole("QueltGfxScene: no X11 window for Vulkan: %s\n", error.empty() ? "the window has no X11 handles" : error.c_str());
        grab.Close();
        if (window != nullptr)
            DestroyPlatformWindow(window);
        ShutdownPlatformWindowSystem();
        return kHarnessFailed;
    }
    // The window is on the screen before the device draws into it.
    for (int i = 0; i < 10; ++i)
        PumpEvents();

    std::optional<SceneVulkanReference> referencePath(std::in_place);
    SceneVulkanReference& reference = *referencePath;
    if (!reference.Start(error))
    {
        PrintConsole("QueltGfxScene: the harness's own Vulkan path does not start: %s\n", error.c_str());
        grab.Close();
        DestroyPlatformWindow(window);
        ShutdownPlatformWindowSystem();
        return kHarnessFailed;
    }

    SetVulkanNativeWindowQuery(&QueryHarnessNativeWindow);
    RegisterVulkanGfxDevice(true);
    int status = kHarnessOk;
    DeviceValidationWatch watch;
    GfxDevice* device = nullptr;
    GfxDevicePlayerServices services(nullptr);
    const GfxSceneLabelBytes labelsBefore = GfxSceneLabelBytes::Now();
    if (LoadVulkanLibrary())
    {
        VKContext::AddInstanceExtension(VK_EXT_DEBUG_UTILS_EXTENSION_NAME);
        VKContext::AddInstanceExtension(VK_EXT_DEBUG_REPORT_EXTENSION_NAME);
        ScopedWatchedVulkanInstances watched;
        device = CreateGfxDevice(0);
        watch.Attach();
    }
    if (device == nullptr || device->GetRenderer() != kGfxRendererVulkan)
    {
        PrintConsole("QueltGfxScene: no vulkan device (CreateGfxDevice made %s)\n", device == nullptr ? "none" : "another renderer");
        status = kHarnessFailed;
    }
    else
    {
        GfxSceneContext context;
        context.device = device;
        context.width = options.width;
        context.height = options.height;
        context.deviceName = options.device;
        context.outFolder = options.out;
        context.vulkanReference = &reference;
        context.linearColorSpace = options.linearColorSpace;
        context.samples = options.msaa;
        context.drawVariant = options.drawVariant;
        context.xrView = options.xrView;
        context.clockTimes = options.clockTimes;
        context.tablePath = options.table;
        context.posesPath = options.poses;
        context.posesFrame = options.posesFrame;
        context.particlesPath = options.particles;
        context.jobWorkers = options.jobWorkers;
        context.commandNoOps = options.commandNoOps;
        const bool scaled = windowWidth != options.width || windowHeight != options.height;
        context.shownWidth = scaled ? windowWidth : 0;
        context.shownHeight = scaled ? windowHeight : 0;
        context.Log("QueltGfxScene: scene %s on vulkan, %dx%d in a %dx%d window, threading %d, graphics jobs %s, %d samples, vsync %d\n",
            scene.name, options.width, options.height, windowWidth, windowHeight, GetGfxThreadingMode(),
            options.jobs.empty() ? "as set" : options.jobs.c_str(), options.msaa, options.vsync);

        VulkanSwapChainParameters parameters;
        parameters.window = window;
        parameters.firstWidth = windowWidth;
        parameters.firstHeight = windowHeight;
        parameters.width = options.width;
        parameters.height = options.height;
        parameters.refreshRate = kHarnessRefreshRate;
        parameters.vSyncCount = options.vsync;
        std::optional<ScopedOutOfDateAtAcquire> outOfDate;
        if (options.outOfDateAt >= 0)
            outOfDate.emplace(options.outOfDateAt);
        bool ran = ResetHarnessSwapChain(*device, parameters, options.msaa);
        if (!ran)
            PrintConsole("QueltGfxScene: the device made no swap chain for the window\n");

        const int32_t frames = options.resizeWidth != 0 ? std::max(options.frames, 2) : options.frames;
        if (ran)
            LogThreads("before the frames");
        for (int32_t frame = 0; ran && frame < frames; ++frame)
        {
            if (frame == 1 && options.resizeWidth != 0)
            {
                windowWidth = options.resizeWidth;
                windowHeight = options.resizeHeight;
                ResizeHarnessWindow(window, windowWidth, windowHeight);
                parameters.firstWidth = parameters.width = windowWidth;
                parameters.firstHeight = parameters.height = windowHeight;
                context.width = windowWidth;
                context.height = windowHeight;
                context.shownWidth = context.shownHeight = 0;
                ran = ResetHarnessSwapChain(*device, parameters, options.msaa);
                if (!ran)
                    PrintConsole("QueltGfxScene: the device made no swap chain for the new size\n");
            }
            context.frame = frame;
            // Binding the back buffer through the engine (as the device's start does) inverts the
            // projection there; a scene that drives the device itself starts from its plain one.
            device->SetInvertProjectionMatrix(false);
            ran = ran && (frame == 0 || scene.repeatable) && scene.run(context);
            if (ran)
                device->PresentFrame();
        }
        device->FinishRendering();
        if (ran)
        {
            LogSwapChain();
            LogThreads("after the frames");
        }
        if (outOfDate.has_value())
            PrintConsole("QueltGfxScene: %d acquires, out of date answered at acquire %d\n", ScopedOutOfDateAtAcquire::Calls(),
                options.outOfDateAt);
        outOfDate.reset();

        ComparedImage frame, expected;
        if (!ran)
            status = kHarnessFailed;
        else if (scene.readVulkanResult != nullptr)
        {
            if (!scene.readVulkanResult(context, frame))
                status = kHarnessFailed;
        }
        else if (!grab.Read(frame, error))
        {
            PrintConsole("QueltGfxScene: the window could not be read: %s\n", error.c_str());
            status = kHarnessFailed;
        }
        if (status == kHarnessOk && !WriteSceneImage(options.out + "/frame.png", frame))
            status = kHarnessFailed;
        else if (status == kHarnessOk && scene.drawVulkanReference != nullptr &&
                 (!scene.drawVulkanReference(context, expected) || !WriteSceneImage(options.out + "/reference.png", expected)))
            status = kHarnessFailed;
        if (scene.finish != nullptr)
            scene.finish(context);
    }
    services.DestroyDevice();
    LogGfxSceneLabelChanges(labelsBefore);
    watch.Detach();
    RegisterVulkanGfxDevice(false);
    SetVulkanNativeWindowQuery(nullptr);
    grab.Close();
    DestroyPlatformWindow(window);
    ShutdownPlatformWindowSystem();

    // The reference's own instance ends before its messages are counted: its leak reports count too.
    const std::string referenceTexts = reference.ValidationTexts();
    referencePath.reset();
    const int messages = VulkanValidationMessages::Count() + int(std::count(referenceTexts.begin(), referenceTexts.end(), '\n'));
    if (messages != 0)
        PrintConsole("QueltGfxScene: validation messages:\n%s%s", VulkanValidationMessages::Texts().c_str(), referenceTexts.c_str());
    if (status == kHarnessOk && messages != 0)
        status = kHarnessGLError;
    PrintConsole("QueltGfxScene: status %d, %d validation messages\n", status, messages);
    return status;
}

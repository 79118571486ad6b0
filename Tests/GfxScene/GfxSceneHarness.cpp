// The scene harness program of the GL device's tests:
//
//     QueltGfxScene --device glcore|gles3|gles2 [--level N] [--threading direct|st|mt]
//                   [--size WxH] --scene NAME --out DIR [-engine-option ...]
//
// It starts the engine core as the player does, makes an offscreen window (SDL2's offscreen
// driver, debug GL contexts), creates the device through CreateGfxDevice with build settings that
// list the asked renderer, runs the scene through the device layer, and writes DIR/frame.png (the
// result read back with the harness's own GL calls), DIR/reference.png (the same picture drawn by
// direct GL calls) and DIR/scene.log (the engine's log and the scene's lines). Arguments that
// start with a single '-' go to the engine's command line ("-force-clamped").
//
// Exit status: 0 both images written; 1 bad arguments; 2 the window, device or scene failed;
// 3 the images were written but GL reported an error on the way.
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Platform/Linux/Program/LinuxGLDisplayServices.h"
#include "Runtime/Core/Logging/PrintConsole.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/GfxDevicePlayerServices.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/GLApiWrapper.h"
#include "Runtime/GfxDevice/opengles/GLContextLevel.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Tests/GfxScene/GfxScene.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Memory/Startup/CommandLine.h"
#include "Runtime/Memory/Startup/RuntimeInitializeAndCleanup.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/RegisterAllClasses.h"
#include "Runtime/Objects/Types/TypeRecord.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Player/Settings/BuildSettings.h"
#include "Runtime/Player/Settings/PlayerSettings.h"
#include "Runtime/Player/Startup/GfxDeviceOptions.h"

namespace
{
enum HarnessStatus : int
{
    kHarnessOk = 0,
    kHarnessUsage = 1,
    kHarnessFailed = 2,
    kHarnessGLError = 3,
};

struct HarnessOptions
{
    std::string device;
    int32_t level = 0;
    int32_t threading = kGfxThreadingDirect;
    int32_t width = 64;
    int32_t height = 64;
    std::string scene;
    std::string out;
    std::vector<std::string> engineArguments;
};

void PrintUsage()
{
    std::fprintf(stderr,
        "usage: QueltGfxScene --device glcore|gles3|gles2 [--level N] [--threading direct|st|mt] [--size WxH]\n"
        "                     --scene NAME --out DIR [-engine-option ...]\n"
        "scenes: %s\n",
        ListGfxScenes().c_str());
}

bool ParseSize(const std::string& text, int32_t& width, int32_t& height)
{
    int w = 0, h = 0;
    char tail = 0;
    if (std::sscanf(text.c_str(), "%dx%d%c", &w, &h, &tail) != 2 || w < 1 || h < 1 || w > 4096 || h > 4096)
        return false;
    width = w;
    height = h;
    return true;
}

bool ParseOptions(int argc, char** argv, HarnessOptions& options)
{
    for (int i = 1; i < argc; ++i)
    {
        const std::string argument = argv[i];
        const bool hasValue = i + 1 < argc;
        if (argument.rfind("--", 0) == 0 && !hasValue)
        {
            std::fprintf(stderr, "QueltGfxScene: %s needs a value\n", argument.c_str());
            return false;
        }
        if (argument == "--device")
            options.device = argv[++i];
        else if (argument == "--level")
        {
            char* end = nullptr;
            const long level = std::strtol(argv[++i], &end, 10);
            if (*end != '\0' || level < 1 || level >= kGLContextLevelCount)
            {
                std::fprintf(stderr, "QueltGfxScene: --level wants 1..%d\n", kGLContextLevelCount - 1);
                return false;
            }
            options.level = int32_t(level);
        }
        else if (argument == "--threading")
        {
            const std::string mode = argv[++i];
            if (mode == "direct")
                options.threading = kGfxThreadingDirect;
            else if (mode == "st")
                options.threading = kGfxThreadingSingleThreaded;
            else if (mode == "mt")
                options.threading = kGfxThreadingMultiThreaded;
            else
            {
                std::fprintf(stderr, "QueltGfxScene: --threading wants direct, st or mt\n");
                return false;
            }
        }
        else if (argument == "--size")
        {
            if (!ParseSize(argv[++i], options.width, options.height))
            {
                std::fprintf(stderr, "QueltGfxScene: --size wants WxH between 1 and 4096\n");
                return false;
            }
        }
        else if (argument == "--scene")
            options.scene = argv[++i];
        else if (argument == "--out")
            options.out = argv[++i];
        else if (argument.size() > 1 && argument[0] == '-' && argument[1] != '-')
            options.engineArguments.push_back(argument);
        else
        {
            std::fprintf(stderr, "QueltGfxScene: unknown argument %s\n", argument.c_str());
            return false;
        }
    }
    if (options.device != "glcore" && options.device != "gles3" && options.device != "gles2")
    {
        std::fprintf(stderr, "QueltGfxScene: --device wants glcore, gles3 or gles2\n");
        return false;
    }
    // A level of the other API would make another device than the one named.
    const bool levelFits = options.level == 0 || (options.device == "glcore" && IsGLCoreContextLevel(options.level)) ||
                           (options.device == "gles3" && options.level >= kGLContextLevelES30 && IsGLESContextLevel(options.level)) ||
                           (options.device == "gles2" && options.level == kGLContextLevelES20);
    if (!levelFits)
    {
        std::fprintf(stderr, "QueltGfxScene: level %d is not a %s level\n", options.level, options.device.c_str());
        return false;
    }
    if (options.scene.empty() || options.out.empty())
        return false;
    if (FindGfxScene(options.scene) == nullptr)
    {
        std::fprintf(stderr, "QueltGfxScene: no scene named %s\n", options.scene.c_str());
        return false;
    }
    return true;
}

int32_t RendererOfDevice(const std::string& device)
{
    if (device == "gles2")
        return kGfxRendererOpenGLES20;
    if (device == "gles3")
        return kGfxRendererOpenGLES3x;
    return kGfxRendererOpenGLCore;
}

// The GL errors debug output reported on any thread; each is logged.
std::atomic<int32_t> g_GLErrors{0};

void APIENTRY OnHarnessDebugMessage(GLenum source, GLenum type, GLuint, GLenum, GLsizei, const GLchar* message, const void*)
{
    // A shader that does not compile is a scene's test case ("Test/Broken"), not a GL error.
    if (type != GL_DEBUG_TYPE_ERROR || source == GL_DEBUG_SOURCE_SHADER_COMPILER)
        return;
    ++g_GLErrors;
    PrintConsole("QueltGfxScene: GL error: %s\n", message);
}

void InstallDebugGuard(GLApiWrapper& gl)
{
    if (gl.glDebugMessageCallback == nullptr)
        return;
    gl.glEnable(GL_DEBUG_OUTPUT);
    gl.glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
    gl.glDebugMessageCallback(&OnHarnessDebugMessage, nullptr);
}

// Errors GL holds that debug output did not report.
void DrainGLErrors(GLApiWrapper& gl, const char* when)
{
    for (GLenum error = gl.glGetError(); error != GL_NO_ERROR; error = gl.glGetError())
    {
        ++g_GLErrors;
        PrintConsole("QueltGfxScene: glGetError 0x%04x %s\n", error, when);
    }
}

// Player and build settings as a data folder gives them, the build listing the one renderer.
class HarnessSettings
{
public:
    bool Make(int32_t renderer)
    {
        RegisterAllClasses();
        GetTypeRegistry()->InitializeTypeIndices();
        FillGlobalManagerTableTypes();
        auto* player = static_cast<PlayerSettings*>(CreateObjectOfType(PlayerSettings::GetClassTypeRecord()));
        auto* build = static_cast<BuildSettings*>(CreateObjectOfType(BuildSettings::GetClassTypeRecord()));
        if (player == nullptr || build == nullptr)
            return false;
        m_Made = {player, build};
        player->Reset();
        BuildSettings::Contents contents;
        contents.graphicsAPIs.push_back(renderer);
        build->SetContents(contents);
        return SetGlobalManagerByIndex(kGlobalManagerPlayerSettings, player) &&
               SetGlobalManagerByIndex(kGlobalManagerBuildSettings, build);
    }
    ~HarnessSettings()
    {
        SetGlobalManagerByIndex(kGlobalManagerPlayerSettings, nullptr);
        SetGlobalManagerByIndex(kGlobalManagerBuildSettings, nullptr);
        for (Object* object : m_Made)
            DestroyObjectInstance(object);
    }

private:
    std::vector<Object*> m_Made;
};

bool WriteImage(const std::string& path, const ComparedImage& image)
{
    std::string error;
    if (WritePngImage(path, image, error))
        return true;
    PrintConsole("QueltGfxScene: cannot write %s: %s\n", path.c_str(), error.c_str());
    return false;
}

int RunScene(const HarnessOptions& options, const GfxScene& scene)
{
    const int32_t renderer = RendererOfDevice(options.device);
    HarnessSettings settings;
    if (!settings.Make(renderer))
    {
        PrintConsole("QueltGfxScene: cannot make the player and build settings\n");
        return kHarnessFailed;
    }
    ParseGfxDeviceOptions();
    GetGfxDeviceOptions().threadingMode = options.threading;
    if (options.level != 0)
        GetGfxDeviceOptions().glContextLevel = options.level;

    SDL_Window* window = StartOffscreenGLDisplayForTesting(options.width, options.height);
    if (window == nullptr)
    {
        PrintConsole("QueltGfxScene: no offscreen window (SDL2's offscreen driver, Mesa's EGL)\n");
        return kHarnessFailed;
    }
    LinuxGLDisplayServices display;
    display.SetWindow(window);
    display.SetDebugContexts(true);
    SetGLDisplayServices(&display);
    RegisterGfxDeviceGLES(true);

    int status = kHarnessOk;
    GfxDevicePlayerServices services(nullptr);
    GfxDevice* device = CreateGfxDevice(0);
    if (device == nullptr)
    {
        PrintConsole("QueltGfxScene: no %s device\n", options.device.c_str());
        status = kHarnessFailed;
    }
    else
    {
        const bool threaded = GetGfxThreadingMode() == kGfxThreadingMultiThreaded;
        GfxSceneContext context;
        context.device = device;
        context.width = options.width;
        context.height = options.height;
        context.deviceName = options.device;
        context.level = GetGpuCapabilities().gles.contextLevel;
        context.Log("QueltGfxScene: scene %s on %s%s, %dx%d, threading %d\n", scene.name, options.device.c_str(),
            GetGLContextLevelName(context.level), options.width, options.height, GetGfxThreadingMode());

        // The device's own thread, when it has one, installs the guard through its context too.
        if (!threaded)
        {
            GLApiWrapper probe;
            LoadGLEntryPoints(probe, context.level);
            InstallDebugGuard(probe);
        }
        const bool ran = scene.run(context);
        device->FinishRendering();
        if (threaded)
        {
            // The worker hands the context over; the harness makes it current on its own thread.
            device->AcquireThreadOwnership();
            display.ActivateGLContext(display.GetMasterGraphicsContext(), true);
        }

        GLApiWrapper* direct = new GLApiWrapper();
        LoadGLEntryPoints(*direct, context.level);
        InstallDebugGuard(*direct);
        context.gl = direct;
        DrainGLErrors(*direct, "after the scene ran");
        ComparedImage frame, reference;
        if (!ran)
            status = kHarnessFailed;
        else if (!scene.readResult(context, frame) || !WriteImage(options.out + "/frame.png", frame))
            status = kHarnessFailed;
        else if (!scene.drawReference(context, reference) || !WriteImage(options.out + "/reference.png", reference))
            status = kHarnessFailed;
        DrainGLErrors(*direct, "after the read-back and the reference");
        if (direct->glDebugMessageCallback != nullptr)
            direct->glDebugMessageCallback(nullptr, nullptr);
        delete direct;
        if (threaded)
            device->ReleaseThreadOwnership();
        if (scene.finish != nullptr)
            scene.finish(context);
        services.DestroyDevice();
    }
    RegisterGfxDeviceGLES(false);
    SetGLDisplayServices(nullptr);
    StopOffscreenGLDisplayForTesting(window);
    if (status == kHarnessOk && g_GLErrors.load() != 0)
        status = kHarnessGLError;
    PrintConsole("QueltGfxScene: status %d, %d GL errors\n", status, g_GLErrors.load());
    return status;
}
} // namespace

void GfxSceneContext::Log(const char* format, ...) const
{
    char line[1024];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(line, sizeof(line), format, arguments);
    va_end(arguments);
    PrintConsole("%s", line);
}

int main(int argc, char** argv)
{
    HarnessOptions options;
    if (!ParseOptions(argc, argv, options))
    {
        PrintUsage();
        return kHarnessUsage;
    }
    std::error_code ignored;
    std::filesystem::create_directories(options.out, ignored);

    // The engine's command line: the program, the passed-through options, the log file.
    const std::string logPath = options.out + "/scene.log";
    std::vector<std::string> engineLine = {argv[0]};
    engineLine.insert(engineLine.end(), options.engineArguments.begin(), options.engineArguments.end());
    std::vector<const char*> pointers;
    for (const std::string& argument : engineLine)
        pointers.push_back(argument.c_str());
    pointers.push_back(nullptr);
    StoreCommandLine(int(engineLine.size()), pointers.data());
    MemoryManager::InitializeMainThreadAllocators();
    RegisterRuntimeInitializeAndCleanup::ExecuteInitializations();
    SetLogFilePath(logPath.c_str());

    const int status = RunScene(options, *FindGfxScene(options.scene));

    RegisterRuntimeInitializeAndCleanup::ExecuteCleanup();
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(status);
}

// The scene harness program of the graphics devices' tests:
//
//     QueltGfxScene --device glcore|gles3|gles2|vulkan [--level N] [--threading direct|st|mt]
//                   [--size WxH] --scene NAME --out DIR [-engine-option ...]
//                   [--jobs off|native] [--frames N] [--resize WxH] [--msaa N] [--vsync N]
//                   [--window WxH] [--out-of-date-at N] [--vkcmd-noops]     (Vulkan only)
//                   [--color-space gamma|linear]
//                   [--draw-variant same|texture|program]                   (scene "drawcost")
//                   [--skin cpu|gpu]                                        (scene "skinning")
//                   [--xr-view eyes|distortion|splash]                      (scene "xr")
//                   [--clock T1,T2,...]                                     (scenes "splash", "xr" splash)
//                   [--table FILE]                                          (scenes "sample-game", "physics-scene", "particles")
//                   [--poses FILE]                                          (scenes "physics-scene", "animated-character")
//                   [--frame N]                                             (scene "animated-character")
//                   [--particles FILE]                                      (scene "particles")
//                   [--reference-frames N]                                  (GL "sample-game", "sample-game-lit")
//                   [--job-workers N]                                       (scenes "srp", "gi-box", "gi-disc")
//                   --size 640x480                                          (scene "terrain")
//
// It starts the engine core as the player does, creates the device through CreateGfxDevice with
// build settings that list the asked renderer, runs the scene through the device layer, and
// writes DIR/frame.png, DIR/reference.png and DIR/scene.log (the engine's log and the scene's
// lines). Arguments that start with a single '-' go to the engine's command line, with the value
// that follows one, if any ("-force-clamped", "-vrmode split"). --color-space linear sets the player settings' colour space to linear (the
// active colour space colour properties are stored in), on every device.
//
// GL devices: an offscreen window (SDL2's offscreen driver, debug GL contexts); the frame is read
// back with the harness's own GL calls and the reference drawn by direct GL calls.
//
// Vulkan (GfxSceneVulkanRun.cpp): the engine's command line gets "-force-vulkan", the threading's
// "-force-gfx-direct|st|mt" and "-force-gfx-jobs off|native" as the player's would; the window is
// an X11 window with the Vulkan flag on the X server DISPLAY names, --size is the size the scene
// renders at (the swap chain's requested size) and --window the window's (default 64x64, the
// harness's default size; when the two differ the swap chain renders into intermediate images and
// scales them onto the window by a linear blit); the frame is the window as the X server shows it after the
// last present, the reference comes from the harness's own Vulkan path. --frames runs the scene
// that many times, each presented; --resize gives the window a new size after the first frame
// and rebuilds the swap chain for it (at least one frame follows); --msaa asks for back-buffer
// samples; --vsync 0 turns vertical sync off; --out-of-date-at N makes the N-th acquire (0 the
// first) answer out of date once; under --color-space linear the swap chain takes an sRGB format.
// The validation layer's messages (the environment turns it on) are counted on both paths.
//
// Exit status: 0 the images were written; 1 bad arguments; 2 the window, device or scene failed;
// 3 the images were written but GL reported an error or the validation layer a message on the way.
#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Platform/Linux/Program/LinuxGLDisplayServices.h"
#include "Runtime/Core/Logging/PrintConsole.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/Services/GfxDevicePlayerServices.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/Wrapper/GLApiWrapper.h"
#include "Runtime/GfxDevice/opengles/Context/GLContextLevel.h"
#include "Runtime/GfxDevice/opengles/Context/GLDormantFeatureOverrides.h"
#include "Runtime/GfxDevice/opengles/Device/GfxDeviceGLES.h"
#include "Tests/GfxScene/GfxScene.h"
#include "Tests/GfxScene/GfxSceneHarness.h"
#include "Tests/GfxScene/GfxSceneLabelBytes.h"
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
#include "Runtime/Player/Settings/PlayerSettingsServices.h"
#include "Runtime/Player/Startup/GfxDeviceOptions.h"

extern const GfxScene kSceneParticleRecords;
extern const GfxScene kSceneParticleTable;

namespace
{
void PrintUsage()
{
    std::fprintf(stderr,
        "usage: QueltGfxScene --device glcore|gles3|gles2|vulkan [--level N] [--threading direct|st|mt] [--size WxH]\n"
        "                     --scene NAME --out DIR [-engine-option ...]\n"
        "                     [--color-space gamma|linear]\n"
        "       Vulkan only: [--jobs off|native] [--frames N] [--resize WxH] [--msaa 1|2|4|8] [--vsync N]\n"
        "                    [--window WxH] [--out-of-date-at N] [--vkcmd-noops]\n"
        "       drawcost: [--draw-variant same|texture|program]\n"
        "       skinning: [--skin cpu|gpu] (gpu: the GL device skins by transform feedback where it can)\n"
        "       xr: [--xr-view eyes|distortion|splash] (the device view: both eyes, both through lens distortion meshes,\n"
        "           or the XR splash at the times of --clock)\n"
        "       splash: [--clock T1,T2,...] (seconds, one frame each)\n"
        "       sample-game: --table FILE (the sample game writer's exported table)\n"
        "       physics-scene: --table FILE (the physics game writer's exported table) --poses FILE (the bodies' poses)\n"
        "       animated-character: --table FILE (the character level's table) --poses FILE (the player's log) --frame N\n"
        "       particles: [--particles FILE] (draws the particle records a game's probe read back, by the harness's own path)\n"
        "       particles: --table FILE --particles FILE (builds and draws the table's systems, compares their storage with the\n"
        "                  records and draws those as the reference)\n"
        "       text-ui-frame: [--table FILE] (a game's frame: its GUI window, quads and lines of text)\n"
        "       sample-game, sample-game-lit on GL: [--reference-frames N] (the frame drawn N more times, timed)\n"
        "       srp: [--job-workers N] (the job queue's workers while the pipeline renders; 0, the default, makes none)\n"
        "       gi-box, gi-disc: [--job-workers N] (the GI's worker threads; 0, the default, runs one)\n"
        "       terrain: --size 640x480 (the sample game's terrain level, written into DIR/game and checked against its references)\n"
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

// "T1,T2,...": at least one time, each a number of seconds from 0 to an hour.
bool ParseSceneClockTimes(const std::string& text, std::vector<double>& times)
{
    times.clear();
    size_t start = 0;
    while (start <= text.size())
    {
        const size_t comma = std::min(text.find(',', start), text.size());
        const std::string item = text.substr(start, comma - start);
        char* end = nullptr;
        const double value = std::strtod(item.c_str(), &end);
        if (item.empty() || *end != '\0' || !(value >= 0.0 && value <= 3600.0))
            return false;
        times.push_back(value);
        start = comma + 1;
    }
    return !times.empty();
}

// "particles" given a set-up table builds its systems and checks them against the records; given
// records alone it draws them by the harness's own path alone.
const GfxScene* FindHarnessScene(const HarnessOptions& options)
{
    if (options.scene == "particles" && !options.table.empty())
        return &kSceneParticleTable;
    if (options.scene == "particles" && !options.particles.empty())
        return &kSceneParticleRecords;
    return FindGfxScene(options.scene);
}

bool ParseOptions(int argc, char** argv, HarnessOptions& options)
{
    for (int i = 1; i < argc; ++i)
    {
        const std::string argument = argv[i];
        const bool hasValue = i + 1 < argc;
        if (argument == "--vkcmd-noops")
        {
            options.commandNoOps = true;
            options.vulkanOptionGiven = true;
            continue;
        }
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
        else if (argument == "--window")
        {
            if (!ParseSize(argv[++i], options.windowWidth, options.windowHeight))
            {
                std::fprintf(stderr, "QueltGfxScene: --window wants WxH between 1 and 4096\n");
                return false;
            }
        }
        else if (argument == "--resize")
        {
            if (!ParseSize(argv[++i], options.resizeWidth, options.resizeHeight))
            {
                std::fprintf(stderr, "QueltGfxScene: --resize wants WxH between 1 and 4096\n");
                return false;
            }
        }
        else if (argument == "--jobs")
        {
            options.jobs = argv[++i];
            if (options.jobs != "off" && options.jobs != "native")
            {
                std::fprintf(stderr, "QueltGfxScene: --jobs wants off or native\n");
                return false;
            }
        }
        else if (argument == "--frames" || argument == "--msaa" || argument == "--vsync" || argument == "--out-of-date-at")
        {
            char* end = nullptr;
            const long value = std::strtol(argv[++i], &end, 10);
            const bool msaa = argument == "--msaa";
            const bool fits = *end == '\0' && (argument == "--frames" ? value >= 1 && value <= 1000
                                               : msaa ? value == 1 || value == 2 || value == 4 || value == 8
                                                      : value >= 0 && value <= 1000);
            if (!fits)
            {
                std::fprintf(stderr, "QueltGfxScene: %s wants %s\n", argument.c_str(),
                    argument == "--frames" ? "1..1000" : msaa ? "1, 2, 4 or 8" : "0..1000");
                return false;
            }
            if (argument == "--frames")
                options.frames = int32_t(value);
            else if (msaa)
                options.msaa = int32_t(value);
            else if (argument == "--vsync")
                options.vsync = int32_t(value);
            else
                options.outOfDateAt = int32_t(value);
            options.vulkanOptionGiven = true;
        }
        else if (argument == "--color-space")
        {
            const std::string space = argv[++i];
            if (space != "gamma" && space != "linear")
            {
                std::fprintf(stderr, "QueltGfxScene: --color-space wants gamma or linear\n");
                return false;
            }
            options.linearColorSpace = space == "linear";
        }
        else if (argument == "--draw-variant")
        {
            options.drawVariant = argv[++i];
            if (options.drawVariant != "same" && options.drawVariant != "texture" && options.drawVariant != "program")
            {
                std::fprintf(stderr, "QueltGfxScene: --draw-variant wants same, texture or program\n");
                return false;
            }
        }
        else if (argument == "--skin")
        {
            options.skinMode = argv[++i];
            if (options.skinMode != "cpu" && options.skinMode != "gpu")
            {
                std::fprintf(stderr, "QueltGfxScene: --skin wants cpu or gpu\n");
                return false;
            }
        }
        else if (argument == "--xr-view")
        {
            options.xrView = argv[++i];
            if (options.xrView != "eyes" && options.xrView != "distortion" && options.xrView != "splash")
            {
                std::fprintf(stderr, "QueltGfxScene: --xr-view wants eyes, distortion or splash\n");
                return false;
            }
        }
        else if (argument == "--clock")
        {
            if (!ParseSceneClockTimes(argv[++i], options.clockTimes))
            {
                std::fprintf(stderr, "QueltGfxScene: --clock wants seconds from 0 to 3600, comma separated\n");
                return false;
            }
        }
        else if (argument == "--table")
            options.table = argv[++i];
        else if (argument == "--poses")
            options.poses = argv[++i];
        else if (argument == "--frame")
        {
            char* end = nullptr;
            const long value = std::strtol(argv[++i], &end, 10);
            if (*end != '\0' || value < 1 || value > 1000000)
            {
                std::fprintf(stderr, "QueltGfxScene: --frame wants 1..1000000\n");
                return false;
            }
            options.posesFrame = int32_t(value);
        }
        else if (argument == "--particles")
            options.particles = argv[++i];
        else if (argument == "--reference-frames")
        {
            char* end = nullptr;
            const long value = std::strtol(argv[++i], &end, 10);
            if (*end != '\0' || value < 1 || value > 1000)
            {
                std::fprintf(stderr, "QueltGfxScene: --reference-frames wants 1..1000\n");
                return false;
            }
            options.referenceFrames = int32_t(value);
        }
        else if (argument == "--job-workers")
        {
            char* end = nullptr;
            const long value = std::strtol(argv[++i], &end, 10);
            if (*end != '\0' || value < 0 || value > 64)
            {
                std::fprintf(stderr, "QueltGfxScene: --job-workers wants 0..64\n");
                return false;
            }
            options.jobWorkers = int32_t(value);
        }
        else if (argument == "--scene")
            options.scene = argv[++i];
        else if (argument == "--out")
            options.out = argv[++i];
        else if (argument.size() > 1 && argument[0] == '-' && argument[1] != '-')
        {
            options.engineArguments.push_back(argument);
            // An engine option's value goes with it ("-vrmode split").
            if (i + 1 < argc && argv[i + 1][0] != '-')
                options.engineArguments.push_back(argv[++i]);
        }
        else
        {
            std::fprintf(stderr, "QueltGfxScene: unknown argument %s\n", argument.c_str());
            return false;
        }
    }
    if (options.device != "glcore" && options.device != "gles3" && options.device != "gles2" && options.device != "vulkan")
    {
        std::fprintf(stderr, "QueltGfxScene: --device wants glcore, gles3, gles2 or vulkan\n");
        return false;
    }
    const bool vulkan = options.device == "vulkan";
    if (!vulkan && (options.vulkanOptionGiven || !options.jobs.empty() || options.resizeWidth != 0 || options.windowWidth != 0))
    {
        std::fprintf(stderr, "QueltGfxScene: --jobs, --frames, --resize, --msaa, --vsync, --window, --out-of-date-at and --vkcmd-noops are Vulkan options\n");
        return false;
    }
    if (vulkan && options.referenceFrames != 0)
    {
        std::fprintf(stderr, "QueltGfxScene: --reference-frames is a GL option\n");
        return false;
    }
    if (vulkan && options.level != 0)
    {
        std::fprintf(stderr, "QueltGfxScene: --level is a GL option\n");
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
    const GfxScene* scene = FindHarnessScene(options);
    if (scene == nullptr)
    {
        std::fprintf(stderr, "QueltGfxScene: no scene named %s\n", options.scene.c_str());
        return false;
    }
    if (scene->vulkanOnly && !vulkan)
    {
        std::fprintf(stderr, "QueltGfxScene: scene %s runs on the Vulkan device only\n", scene->name);
        return false;
    }
    if (vulkan && !scene->repeatable && (options.frames > 1 || options.resizeWidth != 0))
    {
        std::fprintf(stderr, "QueltGfxScene: scene %s draws one frame only (no --frames or --resize)\n", scene->name);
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

} // namespace

// Player and build settings as a data folder gives them, the build listing the one renderer.
bool HarnessSettings::Make(int32_t renderer, bool linearColorSpace)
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
    player->SetColorSpace(linearColorSpace ? 1 : 0);
    BuildSettings::Contents contents;
    contents.graphicsAPIs.push_back(renderer);
    build->SetContents(contents);
    // The player's start-up installs them: the active colour space comes from the settings.
    InstallPlayerSettingsHooks();
    return SetGlobalManagerByIndex(kGlobalManagerPlayerSettings, player) &&
           SetGlobalManagerByIndex(kGlobalManagerBuildSettings, build);
}

HarnessSettings::~HarnessSettings()
{
    if (!m_Made.empty())
        UninstallPlayerSettingsHooks();
    SetGlobalManagerByIndex(kGlobalManagerPlayerSettings, nullptr);
    SetGlobalManagerByIndex(kGlobalManagerBuildSettings, nullptr);
    for (Object* object : m_Made)
        DestroyObjectInstance(object);
}

bool WriteSceneImage(const std::string& path, const ComparedImage& image)
{
    std::string error;
    if (WritePngImage(path, image, error))
        return true;
    PrintConsole("QueltGfxScene: cannot write %s: %s\n", path.c_str(), error.c_str());
    return false;
}

namespace
{
int RunScene(const HarnessOptions& options, const GfxScene& scene)
{
    const int32_t renderer = RendererOfDevice(options.device);
    HarnessSettings settings;
    if (!settings.Make(renderer, options.linearColorSpace))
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

    // GPU skinning by transform feedback is dormant on GL until switched on before the device exists.
    GLDormantFeatureOverrides dormant;
    dormant.m_GPUSkinning = options.skinMode == "gpu";
    if (dormant.m_GPUSkinning)
        SetGLDormantFeatureOverrides(&dormant);

    int status = kHarnessOk;
    GfxDevicePlayerServices services(nullptr);
    const GfxSceneLabelBytes labelsBefore = GfxSceneLabelBytes::Now();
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
        context.outFolder = options.out;
        context.level = GetGpuCapabilities().gles.contextLevel;
        context.drawVariant = options.drawVariant;
        context.skinMode = options.skinMode;
        context.xrView = options.xrView;
        context.clockTimes = options.clockTimes;
        context.tablePath = options.table;
        context.posesPath = options.poses;
        context.posesFrame = options.posesFrame;
        context.particlesPath = options.particles;
        context.referenceFrames = options.referenceFrames;
        context.jobWorkers = options.jobWorkers;
        context.linearColorSpace = options.linearColorSpace;
        context.Log("QueltGfxScene: scene %s on %s%s, %dx%d, threading %d%s\n", scene.name, options.device.c_str(),
            GetGLContextLevelName(context.level), options.width, options.height, GetGfxThreadingMode(),
            options.linearColorSpace ? ", linear colour space" : "");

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
        else if (!scene.readResult(context, frame) || !WriteSceneImage(options.out + "/frame.png", frame))
            status = kHarnessFailed;
        else if (!scene.drawReference(context, reference) || !WriteSceneImage(options.out + "/reference.png", reference))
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
        LogGfxSceneLabelChanges(labelsBefore);
    }
    RegisterGfxDeviceGLES(false);
    if (dormant.m_GPUSkinning)
        SetGLDormantFeatureOverrides(nullptr);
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
    // The Vulkan device is chosen and driven by the player's own options (direct threading unless
    // asked otherwise, as on the GL devices).
    if (options.device == "vulkan")
    {
        engineLine.push_back("-force-vulkan");
        engineLine.push_back(options.threading == kGfxThreadingMultiThreaded    ? "-force-gfx-mt"
                                 : options.threading == kGfxThreadingSingleThreaded ? "-force-gfx-st"
                                                                                    : "-force-gfx-direct");
        if (!options.jobs.empty())
        {
            engineLine.push_back("-force-gfx-jobs");
            engineLine.push_back(options.jobs);
        }
    }
    std::vector<const char*> pointers;
    for (const std::string& argument : engineLine)
        pointers.push_back(argument.c_str());
    pointers.push_back(nullptr);
    StoreCommandLine(int(engineLine.size()), pointers.data());
    MemoryManager::InitializeMainThreadAllocators();
    RegisterRuntimeInitializeAndCleanup::ExecuteInitializations();
    SetLogFilePath(logPath.c_str());

    const GfxScene& scene = *FindHarnessScene(options);
    const int status = options.device == "vulkan" ? RunVulkanScene(options, scene) : RunScene(options, scene);

    RegisterRuntimeInitializeAndCleanup::ExecuteCleanup();
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(status);
}

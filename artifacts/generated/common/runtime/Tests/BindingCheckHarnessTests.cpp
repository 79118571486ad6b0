// The check harness: the player runs a written game whose first scene holds one script, the check
// runner of the binding check assembly, which runs every check group against the real bindings,
// logs one PASS (or FAIL) line per group and quits the game. The headless player runs the groups
// that need no graphics device; a windowed player on OpenGL runs the graphics groups alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <tuple>
#include <utility>
#include <vector>

#include "artifacts/generated/common/runtime/Tests/CheckBundleWriter.h"
#include "Modules/Audio/Public/mixer/AudioMixer.h"
#include "Modules/Audio/Public/mixer/AudioMixerGroup.h"
#include "Modules/Audio/Public/mixer/AudioMixerSnapshot.h"
#include "Modules/Audio/Public/mixer/TestMixerConstant.h"
#include "Modules/Audio/Public/Movies/MovieTexture.h"
#include "Runtime/FileSystem/FileSystem.h"
#include "Runtime/Mono/Tests/ManagedRuntimeTestFolder.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Procedural/Archive/SubstanceArchive.h"
#include "Runtime/Procedural/Archive/SubstancePackageData.h"
#include "Runtime/Procedural/Inputs/SubstanceInput.h"
#include "Runtime/Procedural/Kit/ProceduralPackageWriter.h"
#include "Runtime/Procedural/Kit/Tests/KitTestGraphs.h"
#include "Runtime/Procedural/Material/ProceduralMaterial.h"
#include "Runtime/Procedural/Texture/ProceduralTexture.h"
#include "Tests/MediaFixtures/OggTheoraWriter.h"
#include "Tests/SampleGame/SampleGame.h"
#include "Tests/TestPaths.h"

namespace
{
// The groups of the families built so far; every group the runner reports must pass either way.
// One list per line of work, so that each family adds its groups in its own list.
template<class Class>
Class* MakeCheckObject(std::vector<Object*>& made)
{
    auto* object = static_cast<Class*>(CreateObjectOfType(Class::GetClassTypeRecord()));
    made.push_back(object);
    return object;
}

// The procedural material checks' objects: the archive of the kit's three-output test graph at
// 8 x 8, the material (generated at load, readable) and its three RAW outputs "Diffuse", "Normal"
// and "Mask".
std::vector<Object*> MakeCheckProceduralMaterial(const std::string& name, std::vector<Object*>& made)
{
    const KitGraph graph = kittest::MakeThreeOutputGraph(3, 7);
    auto* archive = MakeCheckObject<SubstanceArchive>(made);
    archive->SetName(name.c_str());
    WriteProceduralPackage(graph, archive->GetPackageData()->m_PackageData);
    auto* material = MakeCheckObject<ProceduralMaterial>(made);
    material->SetName(name.c_str());
    material->SetPackageID(archive->GetInstanceID());
    material->m_GenerateMipmaps = false;
    ProceduralMaterialData& data = material->GetData();
    data.m_PrototypeName.assign("proto");
    data.m_LoadingBehavior = 1;
    data.m_Flags = kProceduralReadable;
    for (const KitInput& in : graph.inputs)
    {
        SubstanceInput input;
        input.name.assign(in.name);
        input.internalIdentifier = in.uid;
        input.internalType = in.type;
        for (int c = 0; c < 4; ++c)
            input.value.scalar[c] = IsSubstanceIntegerInput(in.type) ? float(in.defaultValue.i[c]) : in.defaultValue.f[c];
        // The tint is a colour to scripts; the built-in inputs keep the default type.
        if (in.name == "tint")
            input.type = 6;
        data.m_Inputs.push_back(std::move(input));
    }
    std::vector<Object*> objects = {archive, material};
    const char* const outputNames[] = {"Diffuse", "Normal", "Mask"};
    for (size_t o = 0; o < graph.outputs.size() && o < 3; ++o)
    {
        auto* texture = MakeCheckObject<ProceduralTexture>(made);
        texture->SetName(outputNames[o]);
        texture->SetSubstanceTextureUID(uint64_t(graph.outputs[o].uid) << 32);
        // RAW RGBA32, which a readable material keeps for GetPixels32.
        texture->SetOutputFormat(1);
        texture->SetSubstanceMaterialID(material->GetInstanceID());
        material->GetTextureIDs().push_back(texture->GetInstanceID());
        objects.push_back(texture);
    }
    return objects;
}

// The mixer checks' mixer, named `mixerName`: the audio module's test mixer (Master holding Music
// and SFX, the snapshots "Snapshot" and "Quiet", "MusicVol" exposed) with its groups and
// snapshots, the mixer first.
std::vector<Object*> MakeCheckMixer(const char* mixerName, std::vector<Object*>& made)
{
    auto* mixer = MakeCheckObject<AudioMixer>(made);
    mixer->Reset();
    mixer->SetName(mixerName);
    std::vector<Object*> objects = {mixer};
    AudioMixerGroup* groups[TestMixer::kGroupCount] = {};
    for (AudioMixerGroup*& group : groups)
        objects.push_back(group = MakeCheckObject<AudioMixerGroup>(made));
    AudioMixerSnapshot* snapshots[2] = {};
    for (AudioMixerSnapshot*& snapshot : snapshots)
        objects.push_back(snapshot = MakeCheckObject<AudioMixerSnapshot>(made));
    SetUpTestMixerAssets(mixer->GetInstanceID(), groups, snapshots);
    SetUpTestMixer(*mixer, groups, snapshots);
    return objects;
}

// The movie checks' movie: ten frames of Theora at 25 per second, no sound, a DURATION of 0.4 s,
// not looping.
std::vector<Object*> MakeCheckMovie(const std::string& name, std::vector<Object*>& made)
{
    OggTheoraMovie fixture;
    fixture.frameCount = 10;
    fixture.framesPerSecond = 25;
    fixture.theoraComments = {"DURATION=0.4"};
    const std::string bytes = WriteOggTheora(fixture);
    auto* movie = MakeCheckObject<MovieTexture>(made);
    movie->Reset();
    movie->SetName(name.c_str());
    movie->SetMovieData(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    return {movie};
}

const std::vector<std::string> kCoreCheckGroups = {"AnimationCurve", "Behaviour", "Debug", "GameObject", "Gradient",
    "LineUtility", "Math", "Object", "Profiler", "Random", "RectOffset", "ScriptingRuntime", "SortingLayer", "TextAsset",
    "Time", "Transform"};

// The application, system information, preferences, input and display families.
const std::vector<std::string> kApplicationCheckGroups = {"AbsentServices", "Application", "Display", "Input", "PlayerPrefs",
    "ScriptableObject", "SystemInfo"};

// The bundle, cache, scene, resource and asynchronous-operation families.
const std::vector<std::string> kAssetCheckGroups = {"AssetBundle", "AsyncOperation", "Caching", "ColorUtility", "Resources",
    "SceneManager"};

// The image-conversion family.
const std::vector<std::string> kImageCheckGroups = {"ImageConversion"};

// The wind module's family.
const std::vector<std::string> kWindCheckGroups = {"WindZone"};
// The XR family, bound through the XR module's entry, in a player without an XR device.
const std::vector<std::string> kXRCheckGroups = {"XR"};
// The physics module's families, bound through its own entry, and the wheel family, bound through
// the vehicles module's.
const std::vector<std::string> kPhysicsCheckGroups = {"CharacterController", "Collider", "Joint", "Physics", "PhysicMaterial",
    "Rigidbody", "WheelCollider"};
// The navigation module's families, bound through its own entry, on a floor the check builds.
const std::vector<std::string> kNavigationCheckGroups = {"NavMesh"};
// The UI canvas module.
const std::vector<std::string> kUICheckGroups = {"UI"};
// The web request family: its wrappers, refusals and a file URL request; the media download
// handlers' modules and the legacy download object over file URLs.
const std::vector<std::string> kWebRequestCheckGroups = {"QueltWebRequest", "MediaDownloadHandler", "WWW"};
// The playables' families: graphs evaluated by hand with script behaviours, and the director's
// family, bound through the director module's entry.
const std::vector<std::string> kPlayablesCheckGroups = {"Playables", "PlayableDirector"};
// The JSON module's script API, bound through its own entry.
const std::vector<std::string> kJsonCheckGroups = {"JsonUtility"};
// The connect module's script API, bound through its own entry.
const std::vector<std::string> kCloudCheckGroups = {"RemoteSettings", "ConnectSettings", "Analytics"};
// The animation module's families: clips, the legacy component and its states.
const std::vector<std::string> kAnimationCheckGroups = {"Animation", "Humanoid"};
// The legacy particles' components, on a prefab of the game's resources, and their collider on
// the 3D physics with script receivers of the collision message.
const std::vector<std::string> kLegacyParticlesCheckGroups = {"LegacyParticles"};
// The particle system module's script API, bound through its own entry.
const std::vector<std::string> kParticlesCheckGroups = {"ParticleCollision", "ParticleSystem", "ParticleModules"};
// The legacy networking's family without a connection.
const std::vector<std::string> kNetworkCheckGroups = {"Network"};
// The transport's family: two hosts of a started transport on 127.0.0.1, and the networking
// assembly's identity component.
const std::vector<std::string> kNetworkTransportCheckGroups = {"NetworkTransport"};
// Cluster input and the cluster network of a player that runs no cluster node.
const std::vector<std::string> kClusterCheckGroups = {"Cluster"};
// The video module's script API, bound through its own entry.
const std::vector<std::string> kVideoCheckGroups = {"Video"};
const std::vector<std::string> kAudioPlayablesCheckGroups = {"AudioPlayables"};
// The mixer, snapshot and group calls, on two mixers the game's resources hold.
const std::vector<std::string> kAudioMixerCheckGroups = {"AudioMixer"};
// The audio script API's settings, listener, source, clip, filter, microphone and reverb zone
// calls, on objects the groups make.
const std::vector<std::string> kAudioScriptCheckGroups = {"AudioSettings", "AudioSource", "AudioClip", "AudioFilters",
    "Microphone", "AudioReverbZone"};
// The movie texture's calls, on a movie the game's resources hold.
const std::vector<std::string> kMovieCheckGroups = {"MovieTexture"};
// The procedural materials, on a material loaded from its written archive and computed on the
// processing thread.
const std::vector<std::string> kProceduralCheckGroups = {"ProceduralMaterial"};

// The graphics families' groups, which run only in the windowed player with "-checkGraphics"; one
// list per line of work, each with the messages its groups log and how often per run.
const std::vector<std::string> kCameraCheckGroups = {"Camera"};
const std::vector<std::string> kGLCheckGroups = {"GL", "GizmosSplash"};
const std::vector<std::string> kMaterialCheckGroups = {"Material"};
const std::vector<std::string> kShaderCheckGroups = {"PropertyBlock", "Shader"};
const std::vector<std::string> kRendererCheckGroups = {"Renderer"};
const std::vector<std::string> kSettingsCheckGroups = {"GraphicsSettings", "QualityPersistence", "QualityScreen"};
const std::vector<std::string> kGUICheckGroups = {"GUIElement"};
const std::vector<std::string> kSafetyCheckGroups = {"SafetyHandle"};

struct GraphicsLoggedMessage
{
    const char* text;
    size_t count;
};
const std::vector<GraphicsLoggedMessage> kCameraLoggedMessages = {};
const std::vector<GraphicsLoggedMessage> kGLLoggedMessages = {};
const std::vector<GraphicsLoggedMessage> kMaterialLoggedMessages = {
    {"Trying to create a material from string - this is no longer supported.", 1},
    {"Trying to copy properties from null material.", 2},
    {"Trying to access pass -1, but material 'MaterialChecks' subshader (0)", 1},
    {"Trying to access pass 1, but material 'MaterialChecks' subshader (0)", 1},
};
const std::vector<GraphicsLoggedMessage> kShaderLoggedMessages = {};
const std::vector<GraphicsLoggedMessage> kRendererLoggedMessages = {
    {"Invalid layer id. Please use the unique id of the layer (which is not the same as its index in the list).", 1},
    {"The renderer RendererChecks is a part of a static batch. Setting the lightmap scale and offset will not affect the rendering.", 1}};
const std::vector<GraphicsLoggedMessage> kSettingsLoggedMessages = {
    {"Clamping DynamicGI.indirectScale to 0-5 range, was set to 7.000000.", 1},
    {"Clamping DynamicGI.indirectScale to 0-5 range, was set to -1.000000.", 1},
    {"QualityScreenChecks: level 5", 1},
    {"QualityScreenChecks: level 1", 1},
};
const std::vector<GraphicsLoggedMessage> kGUILoggedMessages = {};
const std::vector<GraphicsLoggedMessage> kSafetyLoggedMessages = {{"The Handle has already been released.", 1}};
// The command buffers and render passes.
const std::vector<std::string> kCommandBufferCheckGroups = {"CommandBuffer", "RenderPass"};
const std::vector<GraphicsLoggedMessage> kCommandBufferLoggedMessages = {{"Invalid color buffer count for SetRenderTarget", 2}};
// The Graphics, render buffers and camera rendering.
const std::vector<std::string> kGraphicsCameraCheckGroups = {"Graphics", "CameraRender"};
const std::vector<GraphicsLoggedMessage> kGraphicsCameraLoggedMessages = {{"Graphics.DrawProceduralIndirect with null buffer", 1},
    {"Cubemap must not be null", 2}, {"Invalid color buffer count for SetTargetBuffers", 1}};
// The textures and their kinds.
const std::vector<std::string> kTextureCheckGroups = {"Texture", "TextureKinds"};
const std::vector<GraphicsLoggedMessage> kTextureLoggedMessages = {
    {"SetPixels32 failed: array of size 16 cannot contain -1x4 area", 1},
    {"GetPixels32 failed: invalid miplevel, must be between 0 and 1", 1}};
// The render textures, custom render textures and skinned mesh renderers.
const std::vector<std::string> kRenderTextureSkinCheckGroups = {"CustomRenderTexture", "RenderTexture", "SkinnedMeshRenderer"};
const std::vector<GraphicsLoggedMessage> kRenderTextureSkinLoggedMessages = {
    {"Setting dimension of already created render texture is not supported!", 1},
    {"Attempting to release RenderTexture that were not gotten as a temp buffer", 1},
    {"Array index (0) is out of bounds (size=0)", 1},
};
// The custom render texture group's own, which it logs on Vulkan too, where it runs alone.
const std::vector<std::string> kCustomRenderTextureVulkanGroups = {"CustomRenderTexture"};
const std::vector<GraphicsLoggedMessage> kCustomRenderTextureLoggedMessages = {
    {"Trying to set a non existing pass 3 on material counter material for Custom Render Texture counter. Setting pass to 0 "
     "instead.", 1},
    {"Custom Render Texture counter: 300 updates requested for one frame; only 256 are run.", 1},
    // 256 updates of 1/255 fill the zone; outside it the texture holds the transparent black it
    // was initialised to on load.
    {"CustomRenderTextureChecks: after the updates the zone reads 255 255, the rest 0 0", 1},
};
// The meshes and compute.
const std::vector<std::string> kMeshComputeCheckGroups = {"Compute", "Mesh"};
const std::vector<GraphicsLoggedMessage> kMeshComputeLoggedMessages = {
    {"Failed getting topology. Submesh index is out of bounds.", 1}, {"subMeshCount can't be set to negative value", 1},
    {"Kernel 'NoSuchKernel' not found", 1}};
// The LOD groups, culling groups and lights.
const std::vector<std::string> kCullingLightCheckGroups = {"CullingGroup", "LODGroup", "Light"};
const std::vector<GraphicsLoggedMessage> kCullingLightLoggedMessages = {
    {"SetLODs: Attempting to set more then the maximum number of LODS (8) clamping", 1},
    {"SetLODs: Attempting to set LOD where the screen relative size is greater then or equal to a higher detail LOD level.", 1},
    {"Shadow strength 1.500000 was clamped to 0..1 range.", 1},
    {"Shadow strength 0.500000", 0},
};
// The probes and proxy volumes, projectors, lens flares, skyboxes and occlusion components.
const std::vector<std::string> kProbeProjectorCheckGroups = {"LensFlare", "LightProbeProxyVolume", "Occlusion", "Projector",
    "ReflectionProbeSkybox"};
const std::vector<GraphicsLoggedMessage> kProbeProjectorLoggedMessages = {
    {"Reflection Probe importance should be positive. The new value will be 0.", 1}};
// The billboard assets and renderers, and procedural materials.
const std::vector<std::string> kBillboardProceduralCheckGroups = {"BillboardProcedural"};
const std::vector<GraphicsLoggedMessage> kBillboardProceduralLoggedMessages = {};
// The sprites, sprite atlases and sorting groups.
const std::vector<std::string> kSpriteCheckGroups = {"Sprite", "SpriteMask"};
const std::vector<GraphicsLoggedMessage> kSpriteLoggedMessages = {};
// A sprite bound late to its atlas: the engine's request, a frame after the group, answered by the
// script's handler; its outcome logged then, on OpenGL with the others and on Vulkan alone.
const std::vector<std::string> kSpriteLateBindingCheckGroups = {"SpriteLateBinding"};
const std::vector<GraphicsLoggedMessage> kSpriteLateBindingLoggedMessages = {
    {"SpriteLateBindingChecks: the engine asked for \"late\" once, and the sprite drew from the atlas the handler handed back", 1}};
// The line and trail renderers: one bad index and one negative count on a real line, one index
// past a real trail's points.
const std::vector<std::string> kLineTrailCheckGroups = {"LineTrailRenderer"};
const std::vector<GraphicsLoggedMessage> kLineTrailLoggedMessages = {
    {"LineRenderer.SetPosition index out of bounds!", 1},
    {"LineRenderer.SetPositionsCount: Vertex count can't be set to negative value!", 1},
    {"TrailRenderer.GetPosition index out of bounds!", 1},
};
// The analytics session, AR device and CSS layout families.
const std::vector<std::string> kModuleFamilyCheckGroups = {"AnalyticsSession", "CSSLayout", "Tango"};
const std::vector<GraphicsLoggedMessage> kModuleFamilyLoggedMessages = {};
// The render and lightmap settings, light probes and geometry utilities.
const std::vector<std::string> kRenderSettingsCheckGroups = {"LightProbesGeometry", "RenderSettings"};
const std::vector<GraphicsLoggedMessage> kRenderSettingsLoggedMessages = {};
// The fonts, text generators and text meshes, whose group logs nothing; run on OpenGL with the
// others and on Vulkan alone, where the dynamic fonts' atlases are written on the CPU.
const std::vector<std::string> kTextRenderingCheckGroups = {"TextRendering"};
const std::vector<GraphicsLoggedMessage> kTextRenderingLoggedMessages = {};
// The immediate-mode GUI's events, hot control, declared calls and called-back methods.
const std::vector<std::string> kIMGUICheckGroups = {"IMGUI"};
const std::vector<GraphicsLoggedMessage> kIMGUILoggedMessages = {};
// The scriptable render pipeline, run on OpenGL with the others and on Vulkan alone.
const std::vector<std::string> kRenderPipelineCheckGroups = {"RenderPipeline"};
const std::vector<GraphicsLoggedMessage> kRenderPipelineLoggedMessages = {};

// How the windowed graphics runs start the player.
constexpr const char* kGraphicsCheckPlayerOptions = "-force-glcore45 -screen-width 640 -screen-height 480 -checkGraphics";

// The run's company and product, which name the per-user folders of the game.
constexpr const char* kCheckCompany = "Quelt Checks";
constexpr const char* kCheckProduct = "Binding Checks";

std::string ReadWholeFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

std::vector<std::string> LinesStartingWith(const std::string& text, const std::string& prefix)
{
    std::vector<std::string> found;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        if (line.rfind(prefix, 0) == 0)
            found.push_back(line);
    return found;
}

// One run of the check game: its log, and the folders the player's per-user files went to.
struct CheckGameRun
{
    int waitStatus = -1;
    std::string output;
    std::string log;
    /// The scratch configuration and cache folders given as XDG_CONFIG_HOME and XDG_CACHE_HOME.
    std::string configHome;
    std::string cacheHome;
    /// The game's preferences folder: the configuration folder's company/product folder.
    std::string prefsFolder;
    /// What the fake URL opener recorded: per call its argument count, then each argument, one a line.
    std::string openerRecord;
};

class BindingCheckHarness : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureAllClassesRegistered();
        if (!FileSystemExists())
        {
            CreateFileSystem();
            m_MadeFileSystem = true;
        }
    }

    void TearDown() override
    {
        if (m_MadeFileSystem)
            DestroyFileSystem();
    }

    // Writes the check game into the scratch folder and runs the headless player on it with the
    // extra options; the per-user folders are scratch folders too, so every run starts without
    // preferences or caches. The check scripts learn the configuration folder and a value to
    // read back from options of their own. The desktop's URL opener found first on the path is a
    // script that records how it was called.
    //
    // `playerOptions` replace the headless options (a windowed run names its device and window);
    // `again` runs the game already written in the scratch folder once more, with the per-user
    // folders the earlier run left.
    void RunCheckGame(const ScratchFolder& scratch, const std::string& extraOptions, CheckGameRun* run,
        const std::vector<std::string>& scriptClasses = {"BindingCheckRunner", "QuitRefuser"},
        const std::string& playerOptions = "-batchmode -nographics", bool again = false)
    {
        ASSERT_FALSE(scratch.Path().empty());
        const std::string folder = scratch.Path();
        run->configHome = folder + "/config";
        run->cacheHome = folder + "/cache";
        run->prefsFolder = run->configHome + "/quelt3d/" + kCheckCompany + "/" + kCheckProduct;
        const std::string record = folder + "/opener-record";
        if (!again)
            WriteCheckGame(folder, *run, scriptClasses);
        if (HasFatalFailure())
            return;
        // A windowed run draws with the software rasteriser of the test X server. Sound goes to the
        // audio kit's silent output, so the checks see one output driver whatever the machine has.
        const std::string windowed =
            std::string(playerOptions.find("-nographics") == std::string::npos ? "LIBGL_ALWAYS_SOFTWARE=1 " : "") +
            "QUELT_AUDIO_KIT_OUTPUT=nosound " + m_PlayerEnvironment;
        const ProgramRun player = RunProgram("cd '" + folder + "' && " + windowed + "PATH='" + folder + "/bin':\"$PATH\" HOME='" +
            folder + "/home' XDG_CONFIG_HOME='" +
            run->configHome + "' XDG_CACHE_HOME='" + run->cacheHome + "' timeout 120 ./QueltPlayer " + playerOptions +
            " -logfile out.log -checkConfigFolder '" + run->configHome + "/quelt3d' -checkCacheFolder '" + run->cacheHome +
            "/quelt3d' -checkOpenURLRecord '" + record + "' " + extraOptions + " -checkLastOption");
        run->waitStatus = player.waitStatus;
        run->output = player.output;
        run->log = ReadWholeFile(folder + "/out.log");
        run->openerRecord = ReadWholeFile(record);
    }

    // The check game, the player beside it and the per-user folders, in the scratch folder.
    void WriteCheckGame(const std::string& folder, const CheckGameRun& run, const std::vector<std::string>& scriptClasses)
    {
        for (const std::string& made : {folder + "/home", folder + "/bin", run.configHome, run.cacheHome})
            ASSERT_EQ(mkdir(made.c_str(), 0755), 0) << made;
        const std::string record = folder + "/opener-record";
        {
            std::ofstream opener(folder + "/bin/xdg-open");
            opener << "#!/bin/sh\n{ printf '%s\\n' \"$#\"; for argument in \"$@\"; do printf '%s\\n' \"$argument\"; done; } >> '"
                   << record << "'\n";
        }
        ASSERT_EQ(chmod((folder + "/bin/xdg-open").c_str(), 0755), 0);

        SampleGameOptions options;
        options.withScripts = true;
        options.scriptAssembly = TestProgramPath("BindingChecks/QueltBindingChecks.dll");
        options.scriptClasses = scriptClasses;
        options.enabledVRDevices = m_EnabledVRDevices;
        options.companyName = kCheckCompany;
        options.productName = kCheckProduct;
        // The windowed runs share the test X server with other tests' windows, which may take the
        // focus: a game that paused on losing it would run a frame with its analytics session paused.
        options.runInBackground = true;
        // What the asset-bundle and resource checks load: the resource index's assets (their texts
        // are the checks' own) and a bundle beside the player.
        options.resources = {{"checks/greeting", "hello from the resources"}, {"checks/prefab", "", true},
            {"checks/sub/other", "below a folder"}, {"checksextra/outside", "beside the folder"}};
        // The compute checks' shader: the compute fixture's.
        options.resources.push_back({"computechecks/fill", "", false, 0, true});
        // The light probes checks' asset: four probes, no cells.
        options.resources.push_back({"checks/lightprobes", "", false, 0, false, 4});
        // The scene probes' checks' asset: a baked cube of eight probes.
        options.resources.push_back({"checks/lightprobecube", "", false, 0, false, 0, false, true});
        // The sprite checks' atlas and its two sprites, and the sprite bound late to an atlas of its own.
        options.resources.push_back({"spritechecks/atlas", "", false, 0, false, 0, true});
        options.resources.push_back({"spritechecks/late", "", false, 0, false, 0, false, false, false, true});
        // The custom render texture checks' texture, with its material and shader.
        options.resources.push_back({"crtchecks/counter", "", false, 0, false, 0, false, false, true});
        // The procedural material checks' material, loaded from its written archive.
        SampleGameOptions::Resource procedural;
        procedural.path = "proceduralchecks/bricks";
        procedural.makeObjects = &MakeCheckProceduralMaterial;
        procedural.makeObjectsEntry = 1;
        options.resources.push_back(procedural);
        // The legacy particles checks' prefabs of the four legacy particle components: one whose
        // collider bounces with the defaults, one that stops particles, one that mirrors them at
        // full speed and one whose energy loss kills them.
        for (const auto& [path, bounce, loss] : {std::tuple<const char*, float, float>{"legacyparticlechecks/particles", 0.5f, 0.0f},
                 {"legacyparticlechecks/stop", 0.0f, 0.0f}, {"legacyparticlechecks/mirror", 1.0f, 0.0f}, {"legacyparticlechecks/loss", 1.0f, 100.0f}})
        {
            SampleGameOptions::Resource legacyParticles;
            legacyParticles.path = path;
            legacyParticles.legacyParticles = true;
            legacyParticles.legacyParticleBounce = bounce;
            legacyParticles.legacyParticleEnergyLoss = loss;
            options.resources.push_back(legacyParticles);
        }
        // The mixer checks' two mixers: the one the calls go to and one whose snapshot it refuses.
        for (const auto& [path, name] : {std::pair<const char*, const char*>{"mixerchecks/mixer", "MixerChecks"},
                 {"mixerchecks/other", "OtherMixerChecks"}})
        {
            SampleGameOptions::Resource mixer;
            mixer.path = path;
            const char* mixerName = name;
            mixer.makeObjects = [mixerName](const std::string&, std::vector<Object*>& made) {
                return MakeCheckMixer(mixerName, made);
            };
            options.resources.push_back(mixer);
        }
        SampleGameOptions::Resource movie;
        movie.path = "moviechecks/movie";
        movie.makeObjects = &MakeCheckMovie;
        options.resources.push_back(movie);
        ASSERT_TRUE(WriteCheckBundle(folder + "/checks.bundle", "checks", "assets/checks/hello.txt", "hello from a bundle"));
        ASSERT_TRUE(WriteCheckSceneBundle(folder + "/scenes.bundle", "scenes", "Assets/Scenes/Checks.quelt"));
        // The manifest of three bundles: a variant depending on the base, and one on the variant.
        std::vector<CheckManifestEntry> manifest(3);
        manifest[0].name = "base";
        manifest[0].hash.hashData.u32[0] = 0x11;
        manifest[1].name = "level/one.hd";
        manifest[1].hash.hashData.u32[0] = 1;
        manifest[1].hash.hashData.u32[1] = 2;
        manifest[1].hash.hashData.u32[2] = 3;
        manifest[1].hash.hashData.u32[3] = 4;
        manifest[1].dependencies = {0};
        manifest[1].hasVariant = true;
        manifest[2].name = "level/two";
        manifest[2].dependencies = {1};
        ASSERT_TRUE(WriteCheckManifestBundle(folder + "/manifest.bundle", "manifest", manifest));
        // Two versions of the bundle in a cache folder beside the player, which the checks add.
        for (uint32_t word : {0x10u, 0x20u})
        {
            Hash128 version;
            version.hashData.u32[0] = word;
            ASSERT_TRUE(WriteCheckCachedVersion(folder + "/cached", "checks", version, folder + "/checks.bundle"));
        }
        std::string error;
        ASSERT_TRUE(WriteSampleGame(folder + "/QueltPlayer_Data", options, &error)) << error;

        // The player finds its data folder by its own name, so it runs from a copy beside the game.
        const ProgramRun copy = RunCommandLine("cp '" + TestProgramPath("QueltPlayer") + "' '" + folder + "/QueltPlayer'");
        ASSERT_EQ(copy.waitStatus, 0) << copy.output;
    }

    bool m_MadeFileSystem = false;
    /// The build settings' enabled XR devices of the check game (none: no XR).
    std::vector<std::string> m_EnabledVRDevices;
    /// Variables put before the player's command ("NAME=value ", each with its blank).
    std::string m_PlayerEnvironment;
};

// What every run of the check game must show in its log, whatever its options.
void ExpectEveryGroupPassed(const CheckGameRun& run)
{
    const std::string& log = run.log;
    const std::vector<std::string> passed = LinesStartingWith(log, "PASS ");
    EXPECT_EQ(LinesStartingWith(log, "FAIL "), std::vector<std::string>()) << log;
    for (const std::vector<std::string>* groups :
         {&kCoreCheckGroups, &kApplicationCheckGroups, &kAssetCheckGroups, &kImageCheckGroups, &kWindCheckGroups,
             &kXRCheckGroups, &kPhysicsCheckGroups, &kNavigationCheckGroups, &kPlayablesCheckGroups, &kWebRequestCheckGroups,
             &kJsonCheckGroups, &kAnimationCheckGroups, &kUICheckGroups, &kLegacyParticlesCheckGroups,
             &kNetworkCheckGroups, &kParticlesCheckGroups, &kVideoCheckGroups, &kCloudCheckGroups,
             &kProceduralCheckGroups, &kNetworkTransportCheckGroups, &kAudioPlayablesCheckGroups,
             &kClusterCheckGroups, &kAudioMixerCheckGroups, &kAudioScriptCheckGroups, &kMovieCheckGroups})
        for (const std::string& group : *groups)
            EXPECT_EQ(std::count(passed.begin(), passed.end(), "PASS " + group), 1) << group << "\n" << log;
    // The refusals that log instead of raising, each once per run of its check.
    for (const char* text : {"Exposed name does not exist: Nope", "Exposed name does not exist: musicvol",
             "Cannot set Output Mixer for AudioMixer: MixerChecks, creates curcular routing."})
        EXPECT_EQ(LinesStartingWith(log, text).size(), 1u) << text << "\n" << log;
    EXPECT_EQ(LinesStartingWith(log, "A game object can only be in one layer. The layer needs to be in the range [0...31]").size(), 1u)
        << log;
    EXPECT_EQ(LinesStartingWith(log, "Changing desired transform hierarchy capacity (1) to the current transform count (2)").size(), 1u)
        << log;
    EXPECT_EQ(LinesStartingWith(log, "AddComponent with MonoBehaviour is not allowed. Create a class that derives from MonoBehaviour "
        "and add it instead.").size(), 1u) << log;
    EXPECT_EQ(LinesStartingWith(log, "AddComponent asking for \"String\" which is not a Quelt engine type.").size(), 1u) << log;
    struct LoggedRefusal
    {
        const char* text;
        size_t count;
    };
    const LoggedRefusal refusals[] = {
        {"Time.timeScale is out of range. Needs to be between 0 and 100.", 3},
        {"Look rotation viewing vector is zero", 1},
        {"Profiler is not supported in this build", 3},
        {"Max number of color keys is 8 (given 9)", 1},
        {"SetKeys: Invalid input ColorKey array", 2},
        // The application families' refusals.
        {"Layer index out of bounds", 2},
        {"OpenURL refused '-checks-never-opened'", 1},
        {"OpenURL refused ''", 1},
        {"OpenURL refused 'questgame://level/3 --help'", 1},
        {"OpenURL refused '/tmp/checks-never-opened.desktop'", 1},
        {"Application.Unload is only supported on iOS, Android and Windows Store apps.", 1},
        {"InvalidOperationException: ApplicationChecks: a listener threw", 1},
        {"External Call: checkFunction(\"1\",\"\",\"two\");", 1},
        {"Instance of NoSuchCheckAsset couldn't be created because there is no script with that name.", 1},
        {"Instance of System.String couldn't be created because there is no script with that name.", 1},
        {"Instance of BindingCheckRunner couldn't be created. The the script class needs to derive from ScriptableObject.", 1},
        {"CheckAsset must be instantiated using the ScriptableObject.CreateInstance method instead of new CheckAsset.", 1},
        {"Location service updates are not enabled. Check LocationService.status before querying last location.", 1},
        // The JSON family's refusal of a 64-bit enum field.
        {"Unsupported enum type 'JsonCheckWideEnum' used for field 'wide' in class 'JsonCheckWideEnumHolder'", 1},
        // The asset families' refusals.
        {"Cache expiration may not be higher then 12960000", 2},
        {"Cannot remove the default cache.", 1},
        {"AssetBundle with name \"level/three\" doesn't exist in the AssetBundleManifest.", 1},
        {"Priority can't be set to negative value", 2},
        {"Scene 'No Such Scene' couldn't be loaded because it has not been added to the build settings", 1},
        {"Scene with build index: 9 couldn't be loaded because it has not been added to the build settings.", 1},
        // The physics families' refusals.
        {"layer numbers must be between 0 and 31", 1},
        {"Physics.Simulate(...) was called but auto simulation is active. You should disable auto simulation first before calling "
         "this function therefore the simulation was not run.", 1},
        {"Contact offset must be greater than zero", 1},
        {"Triggers on concave MeshColliders are not supported", 1},
        {"Step offset can't be greater than the height of the character controller", 1},
        {"A Character Controller cannot be a trigger.", 1},
        {"Physics material Ice cannot have dynamicFriction = -1.000000", 1},
        {"Physics material Ice cannot have bounciness = 1.500000", 1},
        {"A joint can't connect the body to itself.", 1},
        // The transport's refusals.
        {"network simulation allowed only for editor or developer build or in debug mode only", 1},
        {"Cannot send message of 0 bytes length", 1},
        {"Max message size cannot be greater than 65527", 1},
        {"Invalid sockaddr object", 2},
        {"web socket server has been already existed", 1},
        {"web socket host doesn't exist", 1},
    };
    for (const LoggedRefusal& refusal : refusals)
        EXPECT_EQ(LinesStartingWith(log, refusal.text).size(), refusal.count) << refusal.text << "\n" << log;
    // A script's entry, from any thread, is placed at the log binding's own place.
    const std::string workerEntry = "DebugChecks: logged from a worker thread\n";
    const size_t worker = log.find(workerEntry);
    ASSERT_NE(worker, std::string::npos) << log;
    const std::string place = "(Filename: artifacts/generated/common/runtime/DebugBindings.gen Line: 51)";
    const size_t placed = log.find(place, worker);
    ASSERT_NE(placed, std::string::npos) << log.substr(worker, 200);
    EXPECT_EQ(log.substr(worker + workerEntry.size(), placed - worker - workerEntry.size()).find_first_not_of(" \n"), std::string::npos)
        << "the entry's place follows its text: " << log.substr(worker, 200);
    const std::vector<std::string> done = LinesStartingWith(log, "Binding checks done: ");
    ASSERT_EQ(done.size(), 1u) << log;
    EXPECT_EQ(done[0], "Binding checks done: " + std::to_string(passed.size()) + " groups") << log;
}

// What every windowed graphics run must show: one PASS per graphics group, no FAIL, and each
// family's logged messages as often as its groups log them.
void ExpectEveryGraphicsGroupPassed(const CheckGameRun& run)
{
    const std::string& log = run.log;
    const std::vector<std::string> passed = LinesStartingWith(log, "PASS ");
    EXPECT_EQ(LinesStartingWith(log, "FAIL "), std::vector<std::string>()) << log;
    for (const std::vector<std::string>* groups : {&kCameraCheckGroups, &kGLCheckGroups, &kMaterialCheckGroups, &kShaderCheckGroups,
             &kRendererCheckGroups, &kSettingsCheckGroups, &kGUICheckGroups, &kSafetyCheckGroups,
             &kCommandBufferCheckGroups,
             &kGraphicsCameraCheckGroups,
             &kTextureCheckGroups,
             &kRenderTextureSkinCheckGroups,
             &kMeshComputeCheckGroups,
             &kCullingLightCheckGroups,
             &kProbeProjectorCheckGroups,
             &kBillboardProceduralCheckGroups,
             &kSpriteCheckGroups,
             &kSpriteLateBindingCheckGroups,
             &kLineTrailCheckGroups,
             &kModuleFamilyCheckGroups,
             &kRenderSettingsCheckGroups,
             &kRenderPipelineCheckGroups,
             &kTextRenderingCheckGroups,
             &kIMGUICheckGroups})
        for (const std::string& group : *groups)
            EXPECT_EQ(std::count(passed.begin(), passed.end(), "PASS " + group), 1) << group << "\n" << log;
    for (const std::vector<GraphicsLoggedMessage>* messages : {&kCameraLoggedMessages, &kGLLoggedMessages, &kMaterialLoggedMessages,
             &kShaderLoggedMessages, &kRendererLoggedMessages, &kSettingsLoggedMessages, &kGUILoggedMessages, &kSafetyLoggedMessages,
             &kCommandBufferLoggedMessages,
             &kGraphicsCameraLoggedMessages,
             &kTextureLoggedMessages,
             &kRenderTextureSkinLoggedMessages,
             &kCustomRenderTextureLoggedMessages,
             &kMeshComputeLoggedMessages,
             &kCullingLightLoggedMessages,
             &kProbeProjectorLoggedMessages,
             &kBillboardProceduralLoggedMessages,
             &kSpriteLoggedMessages,
             &kSpriteLateBindingLoggedMessages,
             &kLineTrailLoggedMessages,
             &kModuleFamilyLoggedMessages,
             &kRenderSettingsLoggedMessages,
             &kRenderPipelineLoggedMessages,
             &kTextRenderingLoggedMessages,
             &kIMGUILoggedMessages})
        for (const GraphicsLoggedMessage& message : *messages)
            EXPECT_EQ(LinesStartingWith(log, message.text).size(), message.count) << message.text << "\n" << log;
    // No headless group ran alongside.
    for (const std::string& group : kCoreCheckGroups)
        EXPECT_EQ(std::count(passed.begin(), passed.end(), "PASS " + group), 0) << group;
    const std::vector<std::string> done = LinesStartingWith(log, "Binding checks done: ");
    ASSERT_EQ(done.size(), 1u) << log;
    EXPECT_EQ(done[0], "Binding checks done: " + std::to_string(passed.size()) + " groups") << log;
}

// The graphics groups in a 640 x 480 window of the test X server on OpenGL, twice with the same
// per-user folders: what the first run stores (the quality level among it) the second one reads.
TEST_F(BindingCheckHarness, EveryGraphicsGroupPassesInTheWindowedPlayerOnOpenGL)
{
    const char* display = std::getenv("DISPLAY");
    ASSERT_TRUE(display != nullptr && display[0] != '\0')
        << "The graphics checks need an X server: DISPLAY is not set. Run them through scripts/with-xserver.sh (make test does).";
    ScratchFolder scratch("QueltGraphicsChecks");
    for (const bool second : {false, true})
    {
        SCOPED_TRACE(second ? "second run" : "first run");
        CheckGameRun run;
        RunCheckGame(scratch, second ? "-checkSecondRun" : "", &run, {"BindingCheckRunner", "QuitRefuser"}, kGraphicsCheckPlayerOptions,
            second);
        if (HasFatalFailure())
            return;
        ASSERT_EQ(run.waitStatus, 0) << run.output << run.log;
        ExpectEveryGraphicsGroupPassed(run);
    }
}

// The groups that must pass on Vulkan too, each alone in a window of the test X server on lavapipe
// with the validation layer (synchronisation validation on): one PASS line, its logged messages,
// and no message of the layer.
TEST_F(BindingCheckHarness, TheGroupsCheckedOnVulkanPassThereWithoutValidationMessages)
{
    const char* display = std::getenv("DISPLAY");
    ASSERT_TRUE(display != nullptr && display[0] != '\0')
        << "The graphics checks need an X server: DISPLAY is not set. Run them through scripts/with-xserver.sh (make test does).";
    struct VulkanGroup
    {
        const std::vector<std::string>* groups;
        const std::vector<GraphicsLoggedMessage>* messages;
    };
    const VulkanGroup rows[] = {{&kRenderPipelineCheckGroups, &kRenderPipelineLoggedMessages},
        {&kCustomRenderTextureVulkanGroups, &kCustomRenderTextureLoggedMessages},
        {&kSpriteLateBindingCheckGroups, &kSpriteLateBindingLoggedMessages},
        {&kTextRenderingCheckGroups, &kTextRenderingLoggedMessages}};
    m_PlayerEnvironment = "VK_INSTANCE_LAYERS=VK_LAYER_KHRONOS_validation "
                          "VK_LAYER_ENABLES=VK_VALIDATION_FEATURE_ENABLE_SYNCHRONIZATION_VALIDATION_EXT ";
    for (const VulkanGroup& row : rows)
        for (const std::string& group : *row.groups)
        {
            SCOPED_TRACE(group);
            ScratchFolder scratch("QueltVulkanChecks");
            CheckGameRun run;
            RunCheckGame(scratch, "-checkGroup " + group, &run, {"BindingCheckRunner", "QuitRefuser"},
                "-force-vulkan -screen-width 640 -screen-height 480 -checkGraphics");
            if (HasFatalFailure())
                return;
            ASSERT_EQ(run.waitStatus, 0) << run.output << run.log;
            EXPECT_NE(run.log.find("Vulkan"), std::string::npos) << "the player ran on Vulkan\n" << run.log;
            const std::vector<std::string> passed = LinesStartingWith(run.log, "PASS ");
            EXPECT_EQ(passed, std::vector<std::string>{"PASS " + group}) << run.log;
            EXPECT_EQ(LinesStartingWith(run.log, "FAIL "), std::vector<std::string>()) << run.log;
            for (const GraphicsLoggedMessage& message : *row.messages)
                EXPECT_EQ(LinesStartingWith(run.log, message.text).size(), message.count) << message.text << "\n" << run.log;
            // The layer prints what it finds to the output when no messenger listens.
            for (const char* message : {"Validation Error", "Validation Warning", "VUID-", "SYNC-HAZARD"})
            {
                EXPECT_EQ(run.output.find(message), std::string::npos) << message << "\n" << run.output;
                EXPECT_EQ(run.log.find(message), std::string::npos) << message << "\n" << run.log;
            }
        }
}

TEST_F(BindingCheckHarness, EveryCheckGroupPassesInTheHeadlessPlayerWhichQuitsThroughTheScript)
{
    // The same game on the direct device and on the threaded client with its worker.
    struct OptionRow
    {
        const char* options;
        bool threaded;
    };
    const OptionRow rows[] = {{"", false}, {"-force-gfx-mt", true}};
    for (const OptionRow& row : rows)
    {
        const std::string options = row.options;
        SCOPED_TRACE("options: " + options);
        ScratchFolder scratch("QueltBindingChecks");
        CheckGameRun run;
        RunCheckGame(scratch, options, &run);
        if (HasFatalFailure())
            return;
        ASSERT_EQ(run.waitStatus, 0) << run.output << run.log;
        ExpectEveryGroupPassed(run);
        // Every module's lists took its entries.
        EXPECT_EQ(run.log.find("Callback registration failed."), std::string::npos) << run.log;
        // The runner's quit was refused once by a handler, and the quit asked for again ended the run.
        const size_t done = run.log.find("Binding checks done: ");
        const size_t refused = run.log.find("QuitRefuser: refused the first quit");
        const size_t again = run.log.find("QuitRefuser: quitting again");
        const size_t ended = run.log.find("QuitRefuser: let quit 2 go");
        ASSERT_NE(ended, std::string::npos) << run.log;
        EXPECT_LT(done, refused);
        EXPECT_LT(refused, again);
        EXPECT_LT(again, ended);
        EXPECT_NE(run.log.find(row.threaded ? "GfxDevice: creating device client; threaded=1" : "GfxDevice: creating device client"),
            std::string::npos) << run.log;
        if (!row.threaded)
        {
            EXPECT_EQ(run.log.find("threaded=1"), std::string::npos) << run.log;
        }
        EXPECT_EQ(LinesStartingWith(run.log, "SystemInfo.graphicsMultiThreaded: "),
            std::vector<std::string>{row.threaded ? "SystemInfo.graphicsMultiThreaded: True" : "SystemInfo.graphicsMultiThreaded: False"});
        // The opener ran once per web or file URL, with the URL as its one argument; the other
        // scheme, the bare path, the URL that reads as an option and the empty one never reached it.
        EXPECT_EQ(run.openerRecord, "1\nhttp://quelt.example/a b?c=1&d=\"2\"\n1\nfile:///tmp/checks opened.txt\n");
        // The scripts' last Save left one key of theirs in the preferences file after their
        // DeleteAll; the others are the analytics session's, which the player's quit stored.
        const std::string prefs = ReadWholeFile(run.prefsFolder + "/prefs");
        EXPECT_NE(prefs.find("<quelt_prefs"), std::string::npos) << prefs;
        EXPECT_NE(prefs.find("name=\"saved by the checks\""), std::string::npos) << prefs;
        std::vector<std::string> others;
        std::istringstream lines(prefs);
        for (std::string line; std::getline(lines, line);)
            if (line.find("<pref ") != std::string::npos && line.find("name=\"quelt.player_session") == std::string::npos &&
                line.find("name=\"saved by the checks\"") == std::string::npos)
                others.push_back(line);
        EXPECT_EQ(others, std::vector<std::string>()) << "one entry of the scripts: " << prefs;
        EXPECT_NE(prefs.find("name=\"quelt.player_sessionid\""), std::string::npos) << "the session's id is kept: " << prefs;
    }
}

// The XR family over the device the build enables: the group reads the loaded device's names
// and scales and finds the node calls as neutral for node ids that name no node.
TEST_F(BindingCheckHarness, TheXRGroupReadsTheDeviceTheBuildEnables)
{
    m_EnabledVRDevices = {"split"};
    ScratchFolder scratch("QueltXRChecks");
    CheckGameRun run;
    RunCheckGame(scratch, "-checkGroup XR -checkXRDevice split", &run);
    if (HasFatalFailure())
        return;
    ASSERT_EQ(run.waitStatus, 0) << run.output << run.log;
    EXPECT_EQ(LinesStartingWith(run.log, "FAIL "), std::vector<std::string>()) << run.log;
    EXPECT_EQ(LinesStartingWith(run.log, "PASS "), std::vector<std::string>{"PASS XR"}) << run.log;
}

// The stereo display asks for a stereoscopic window before the window is made; the test display
// has no stereo visual, so the player says so once and runs on a mono window, the device's eyes
// side by side on it.
TEST_F(BindingCheckHarness, TheStereoDisplayAsksForAStereoscopicWindowAndRunsOnAMonoOneWhereTheDisplayHasNone)
{
    const char* display = std::getenv("DISPLAY");
    ASSERT_TRUE(display != nullptr && display[0] != '\0')
        << "The windowed checks need an X server: DISPLAY is not set. Run them through scripts/with-xserver.sh (make test does).";
    m_EnabledVRDevices = {"stereo"};
    ScratchFolder scratch("QueltStereoChecks");
    CheckGameRun run;
    RunCheckGame(scratch, "-checkGroup XR -checkXRDevice stereo", &run, {"BindingCheckRunner", "QuitRefuser"},
        "-force-glcore45 -screen-width 320 -screen-height 240");
    if (HasFatalFailure())
        return;
    ASSERT_EQ(run.waitStatus, 0) << run.output << run.log;
    EXPECT_EQ(LinesStartingWith(run.log, "PASS "), std::vector<std::string>{"PASS XR"}) << run.log;
    EXPECT_EQ(LinesStartingWith(run.log, "No stereoscopic window is available on this display: the window is mono").size(), 1u)
        << run.log;
}

// The crash calls in a child player: mode 0 raises the memory-access fault, which the engine's
// crash handler reports before it aborts; mode 2 aborts at once; mode 1 logs a fatal error and
// mode 3 does nothing, and the player then quits normally.
TEST_F(BindingCheckHarness, ForceCrashEndsAChildPlayerByItsSignalOrReturns)
{
    struct CrashRow
    {
        int mode;
        /// The signal that ends the player, 0 when it quits with status 0.
        int signal;
        const char* logged;
    };
    const CrashRow rows[] = {
        {0, SIGABRT, "Receiving unhandled NULL exception"},
        {1, 0, "Intentionally caused fatal error"},
        {2, SIGABRT, nullptr},
        {3, 0, "CrashCheckRunner: crash mode 3 returned"},
    };
    for (const CrashRow& row : rows)
    {
        SCOPED_TRACE("crash mode " + std::to_string(row.mode));
        ScratchFolder scratch("QueltCrashCheck");
        CheckGameRun run;
        RunCheckGame(scratch, "-checkForceCrash " + std::to_string(row.mode), &run, {"CrashCheckRunner"});
        if (HasFatalFailure())
            return;
        const std::string everything = run.output + run.log;
        EXPECT_NE(everything.find("CrashCheckRunner: forcing crash mode " + std::to_string(row.mode)), std::string::npos) << everything;
        if (row.signal != 0)
        {
            // The shell reports a program a signal ended as 128 + the signal.
            ASSERT_TRUE(WIFEXITED(run.waitStatus)) << everything;
            EXPECT_EQ(WEXITSTATUS(run.waitStatus), 128 + row.signal) << everything;
            EXPECT_EQ(everything.find("CrashCheckRunner: crash mode " + std::to_string(row.mode) + " returned"), std::string::npos)
                << everything;
        }
        else
        {
            EXPECT_EQ(run.waitStatus, 0) << everything;
        }
        if (row.logged != nullptr)
        {
            EXPECT_NE(everything.find(row.logged), std::string::npos) << everything;
        }
        if (row.mode == 0)
        {
            // The announcement comes before the handler's report.
            const size_t announced = everything.find("Forcing a crash -- Intentionally Dereferencing NULL pointer");
            ASSERT_NE(announced, std::string::npos) << everything;
            EXPECT_LT(announced, everything.find(row.logged)) << everything;
        }
    }
}
} // namespace

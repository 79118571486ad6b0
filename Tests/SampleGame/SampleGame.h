#pragma once
// The small sample game that the build writes beside the player and that the program tests run:
// the global managers, two scenes of GameObjects in a Transform hierarchy and their shared assets
// with preload data, written as loose files or packed into the data archive, and the managed
// runtime the player loads. The main scene is drawn: its render settings, a camera on "Camera Rig"
// (tagged "MainCamera"), three meshes with normals ("Ground" a 10 x 10 plane with a checker,
// "Player" a unit cube tinted orange, "Lantern" a cube of side 0.3 tinted yellow) and two lights
// ("Sun" directional with soft shadows, "Lamp" a point light with hard shadows), all stored in the
// scene's own file, the meshes' materials on the shader "Sample/Unlit" (or, asked for,
// "Sample/Lit", as the build's game is), both stored in the scene's shared assets; the quality
// level casts shadows of all kinds up to 40 units in 2 cascades and every graphics tier collects
// cascaded shadows in screen space. The global managers carry the shader name registry: those
// shaders and every built-in one by name.
// WriteSampleGameSceneTable exports that drawn part as plain text for references that draw it by
// their own means.
//
//     SampleGameOptions options;
//     options.packIntoArchive = true;
//     std::string error;
//     if (!WriteSampleGame("/tmp/x/QueltPlayer_Data", options, &error)) ...
//
// The engine core must be running with its file system and every class registered: the writer
// makes engine objects to write them, and writes the archive through the file system.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class Mesh;
class Object;
struct AABB;
struct SerializedFileFixture;

struct SampleGameOptions
{
    /// Only "data.quelt3d" (beside the managed runtime) in the data folder, holding every other file.
    bool packIntoArchive = false;
    /// Build settings that this player refuses ("Incompatible build settings.").
    bool incompatibleBuild = false;
    /// The build settings' native plug-ins to load once the global managers are in.
    std::vector<std::string> preloadedPlugins;
    /// Libraries copied into the data folder's "Plugins/x86_64" under their file names, where the
    /// player finds native plug-ins and runtimes by name (a VR runtime "libopenvr_api.so").
    std::vector<std::string> pluginLibraries;
    /// The build settings' graphics APIs in the order the player tries them (device type numbers):
    /// by default the renderers the Linux player creates, OpenGL core, then Vulkan.
    std::vector<int32_t> graphicsAPIs = {17, 21};
    /// The managed runtime (its library, configuration folder and the engine's assemblies), which
    /// the player needs to start.
    bool withManagedRuntime = true;
    /// The built-in resources file (the error and clear shaders) in the data folder's "Resources"
    /// folder, loose in either form as a player ships it: the file the build wrote.
    bool withBuiltinResources = true;
    /// The game's scripts: the assembly the build compiles from Tests/SampleGame/Managed, listed by
    /// the managed manager, its script assets, the "Player" GameObject of the first scene carrying
    /// a "Player" and a "PlayerListener" script component and its "Walker" GameObject a "Walker"
    /// one. The player script quits the game after a few frames; the walker walks a few of them
    /// and logs where it ended. Needs the managed runtime.
    bool withScripts = false;
    /// With scripts: the assembly to carry as the game's scripts in place of the sample game's own,
    /// and the classes of its script components, each on the GameObject of its name or else on the
    /// "Player" GameObject (both empty: the sample game's).
    std::string scriptAssembly;
    std::vector<std::string> scriptClasses;
    /// With scripts: a render pipeline the player draws every camera through. The assembly (a
    /// path) is carried as the game's second assembly; the scripts file holds a script asset of
    /// the pipeline asset class (its namespace and name) and an asset of that class, which the
    /// graphics settings name. Empty: the built-in paths draw.
    std::string renderPipelineAssembly;
    std::string renderPipelineAssetNamespace;
    std::string renderPipelineAssetClass;
    /// The build settings' enabled XR devices ("enabledVRDevices"): the player loads the first of
    /// them that initialises, after the names of its "-vrmode" option. None: no XR.
    std::vector<std::string> enabledVRDevices;
    /// The drawn meshes' materials on "Sample/Lit" (kept beside "Sample/Unlit" in the scene's shared
    /// assets and named by the registry either way) in place of "Sample/Unlit". The build writes
    /// its game with them (the writer's --lit); the variants the tests write stay unlit unless
    /// they ask.
    bool litMaterials = false;
    /// The current quality level's anti-aliasing samples; -1 keeps the level's own (0 with the
    /// terrain level, whose frame is checked pixel for pixel).
    int32_t qualityAntiAliasing = -1;
    /// Makes the game's module managers (each into `made`, which the writer destroys after the
    /// write) and adds them to the global managers' file; called once. None: only the managers
    /// the player's own modules need.
    std::function<void(SerializedFileFixture& fixture, std::vector<Object*>& made)> addModuleManagers;
    /// The player settings' company and product names, which name the per-user folder.
    std::string companyName = "Quelt Samples";
    std::string productName = "Sample Game";
    /// The player settings' resizable window: the window system may then give the window a new size.
    bool resizableWindow = false;
    /// The player settings' run in background: the game then keeps running, and presenting, while
    /// its window does not have the focus (on a server without a window manager the focus follows
    /// the pointer, and another test's window can take it).
    bool runInBackground = false;
    /// The player settings' splash screen: shown, over the background colour below (no overlay, no
    /// background texture), with two logo entries that name no sprite. Without the engine logo's
    /// sprite the sequence skips its first entry, so the second one's two seconds and the
    /// half-second fade make 2.5 seconds of background before the first scene's frame.
    bool splashScreen = false;
    /// 0xRRGGBB.
    uint32_t splashBackground = 0x336699;
    /// Assets of the resource index, stored beside it in the global managers' file: a text asset
    /// with the text, or, without one, a GameObject of that name with its Transform (a prefab),
    /// or, with a render texture side, a square render texture of that side (8-bit RGBA colour,
    /// 24-bit depth, no anti-aliasing or mips) that a script can draw into and sample, or, marked
    /// compute, the compute fixture's shader (its kernels "CSMain" and "CSDouble"), or, with a
    /// light probe count, a light probes asset of that many probes one unit apart along x, with
    /// zero coefficients and no cells, or, marked light probe cube, a light probes asset of the
    /// eight corners of the cube from (0, 0, 0) to (2, 2, 2), baked into five inner and twelve
    /// outer cells, whose red constant band is x + 2 y + 3 z + 1 at each probe, or, marked sprite atlas, an atlas tagged "checks" packing
    /// the sprites "Leaf" and "Stone", each made over its own 16 x 16 rectangle of a white 32 x 32
    /// page and placed (rectangle-packed) at that rectangle moved up by 16 pixels, or, marked custom
    /// render texture, a 16 x 16 double-buffered custom render texture (8-bit RGBA, no depth, no
    /// anisotropic filtering) initialised on load to transparent black and updated on demand over one stored zone, the
    /// left half (centre (0.25, 0.5, 0.5), size (0.5, 1, 1)), with a material of "Test/CRTCounter"
    /// (each update adds 1/255), the shader and material stored beside it, or, marked late-bound
    /// sprite, a sprite bound late to its atlas: the sprite (its name the path's last part) over
    /// the whole of a red 16 x 16 texture of its own, tagged "late" and bound to no atlas, and under
    /// the path with "atlas" appended an atlas tagged "late" that places it at (0, 16, 16, 16) of a
    /// blue 32 x 32 page (kSampleGameLateSpriteColor, kSampleGameLateAtlasColor), which no sprite
    /// names: loading the sprite asks for an atlas of its tag, or, marked legacy particles, a prefab
    /// GameObject (the path's last part) with a Transform, an ellipsoid particle emitter that does
    /// not emit by itself, a particle animator, a particle renderer and a world particle collider
    /// that sends the collision message, with the resource's bounce and energy loss, each with its
    /// defaults otherwise.
    /// The path is the index key (lower case, "/" separated, no extension).
    struct Resource
    {
        std::string path;
        std::string text;
        bool prefab = false;
        int32_t renderTextureSize = 0;
        bool computeShader = false;
        int32_t lightProbeCount = 0;
        bool spriteAtlas = false;
        bool lightProbeCube = false;
        bool customRenderTexture = false;
        bool lateBoundSprite = false;
        bool legacyParticles = false;
        /// A material of the particle fixture shader "Test/ParticleUnlit" (its texture white, so a
        /// particle shows its vertex colour), the shader stored beside it.
        bool particleMaterial = false;
        float legacyParticleBounce = 0.5f;
        float legacyParticleEnergyLoss = 0.0f;
        /// Objects of a module the game does not link, made by the caller from the name (the last
        /// part of the path) and added to `made`, which the writer destroys after writing; stored
        /// at consecutive path IDs in their order, the index naming the one at `makeObjectsEntry`.
        std::function<std::vector<Object*>(const std::string& name, std::vector<Object*>& made)> makeObjects{};
        size_t makeObjectsEntry = 0;
    };
    std::vector<Resource> resources;
    /// The terrain level: the first scene also holds the terrain asset "Sample Terrain" (heights
    /// from SampleGameTerrainHeight, five splat layers each on a texture of its own, one grass
    /// layer, 50 trees of one single-mesh prefab), the wind asset "Sample Wind", the "Wind Tree"
    /// GameObject whose Tree names it (kSampleGameWindTreePosition), a "Wind" GameObject with an
    /// enabled directional wind zone (main strength 0.75, turbulence
    /// kSampleGameTerrainWindTurbulence) and the "Terrain" GameObject drawing the asset, seen by
    /// the main camera (the drawn terrain level below). With scripts, the "TerrainLevel" script
    /// runs the level in place of the Player's, and the "TerrainWind" script reads the zone's six
    /// settings, sets two and reads them again.
    bool withTerrain = false;
    /// The tilemap level: the first scene also holds a "Grid" GameObject with a Grid, and under it a
    /// "Tilemap" GameObject with an empty Tilemap. With scripts, the "TilemapBlock" script makes
    /// test tiles, sets a block of ten cells from (-5, 0, 0) and logs what the tilemap reports.
    bool withTilemap = false;
    /// The navigation level: the first scene also holds a "NavMeshSettings" naming a navigation
    /// data asset of one 4 x 4 m floor tile at height 0 (corner at the origin, written by the tile
    /// writer), and an "Agent" GameObject at kSampleGameAgentStart with a NavMeshAgent of base
    /// offset kSampleGameAgentBaseOffset. With scripts, the "AgentProbe" script logs where the
    /// agent's Transform stands after a few frames.
    bool withNavigation = false;
    /// The playables level: with scripts, the "PlayablesProbe" script builds a graph it evaluates by
    /// hand: one playable of duration 1.0 with a "PlayablesProbeBehaviour" feeding a script
    /// output, evaluated four times by 0.25 s; every callback logs "PlayablesProbe NAME", the frame
    /// ones with " id=ID t=TIME flags=FLAGS" (the time as C# writes a double with "R"); then it
    /// logs "PlayablesProbe done True|False" and destroys the graph, whose end callbacks follow at
    /// the next command point. The "DirectorProbe" script beside it drives a director it adds to a
    /// GameObject of its own through the director's script calls, one step a frame, logging each
    /// as "DirectorProbe ..." (Tests/SampleGame/Managed/DirectorProbe.cs), and holds the game's
    /// quit until it logs "DirectorProbe done". The first scene also holds a stored director on
    /// "Stored Director" (kSampleGamePlayablesPathID) that plays a stored "DirectorProbeAsset" of the
    /// scripts file from the scene's load on.
    bool withPlayables = false;
    /// The animation level: with scripts, the "AnimProbe" script makes a GameObject with an
    /// Animation in its first frame, samples a legacy clip it builds (a straight line on x, three
    /// keys with hand-set tangents on y) at a list of times, clamped and looping, and logs each
    /// position as "AnimProbe MODE t=T x=X y=Y pos=(…)" (the numbers as C# writes a float with
    /// "R"), then the clip's length, the refused frame rate of 0 and a curve set on a clip that is
    /// not legacy (Tests/SampleGame/Managed/AnimProbe.cs). The first scene also holds "Cube"
    /// (kSampleGameAnimationPathID) with an Animation that does not play by itself, whose default
    /// clip is the stored kSampleGameStoredClipName; the script samples it and logs the rotations
    /// as "AnimProbe stored t=T rot=X Y Z W", then the Animator queries of an Animator without a
    /// controller. In the drawn scene, "Tint" (kSampleGameTintPosition) stands in front of the
    /// camera for the "AnimTint" script, which the scripts' list must name to run (in place of
    /// the Player's, which quits too soon).
    bool withAnimation = false;
    /// With the animation level and scripts: the animated character level as well
    /// (Tests/SampleGame/SampleGameCharacter.h), whose "Character" script the scripts' list names
    /// to run it (in place of the Player's, which quits too soon).
    bool withCharacter = false;
    /// The real-time GI level: the first scene also holds a room lit by the real-time GI
    /// (kSampleGameGIRoomMin to kSampleGameGIRoomMax, closed but for a window's slot in its +x wall
    /// that the Sun shines through), its surfaces on the GI-lit fixture shader "Test/GILit" (stored
    /// in the level: the real-time lightmap in its forward pass, albedo and emission in its Meta
    /// pass), the "GI Panel" on the back wall emissive at run time; the lightmap settings with
    /// real-time lightmaps on, the scene mapping of the room's system and probe set, and a light
    /// probes asset of a cube of eight probes about the room's centre. The precompute writes the
    /// room's GI data into "GI/Main" beside the scene path the build settings name, which are
    /// then the absolute paths of the data folder's "Scenes/Main.quelt" and "Scenes/Second.quelt".
    /// With scripts, the "GIRoom" script runs in place of the Player's: in synchronous mode it logs
    /// "DynamicGI.isConverged=True at frame N", the probe at the room's centre ("GIRoom probe
    /// before V"), puts the main camera at kSampleGameGICameraPosition turned by
    /// kSampleGameGICameraEuler ("GIRoom camera at (x, y, z) euler (a, b, c)") and captures the
    /// screen into kSampleGameGIScreenshotName, then in the next frame lights the panel through
    /// DynamicGI.SetEmissive, once the GI converged again (four frames later at the earliest) logs
    /// the probe again ("GIRoom probe after V") and captures kSampleGameGILitScreenshotName, turns
    /// the synchronous mode off and quits.
    bool withGI = false;
    /// The particle level: the first scene also holds two stored particle systems, each with its
    /// renderer on a GameObject of its own beside the Player (kSampleGameParticlePositions): "Clamped
    /// Particles", whose stored main settings lie outside their ranges (duration 0.05, simulation
    /// speed 200, prewarm without looping: the load brings them to 0.1, 100 and no prewarm), and
    /// "Burst Particles", three bursts of kSampleGameParticleBurstCount at 0, 0.5 and 1 s of a 2 s
    /// loop. The particle renderer draws nothing yet, so the frame is the one without them.
    bool withParticleSystems = false;
    /// The particle script level: with scripts, the "ParticleProbe" script makes two systems at run
    /// time with AddComponent ("Fx", a burst of 7 billboards, and "Streaks", 40 stretched particles
    /// from a cone), both seeded 12345; it logs "ps count=7 z=4.9000 remain=1.0200" after
    /// simulating Fx 1.01 s from a restart and "ps count=0 paused=True" after 3 s more, then plays
    /// both again for kSampleGameParticleProbeFrames frames of 1/60 s, pauses them and logs every
    /// particle of both as "ps particle SYSTEM I pos=... vel=... size=... rot=... color=..." and
    /// each renderer's settings as "ps renderer SYSTEM count=N mode=... lengthScale=...
    /// velocityScale=... shader=NAME" (its material's shader, "none" without one), and writes
    /// the same lines (Fx's, then Streaks') to "Particles.txt" in the data folder,
    /// after "ps camera pos=X Y Z fov=F near=N far=R": a perspective camera of its own, looking
    /// along +z over the whole screen after the scene's, seeing only the systems' layer and clearing
    /// to black. In that frame it captures kSampleGameParticleScreenshotName. Both systems draw
    /// with the particle material the resource index holds at kSampleGameParticleMaterialPath
    /// (with scripts, the level adds it to the resources).
    /// Unlike the stored systems above, nothing of particles is written into the scene.
    bool withParticles = false;
};

/// The frames the particle script level's systems play, at 1/60 s, before they are read back.
constexpr int kSampleGameParticleProbeFrames = 30;
/// The particle script level's material, a resource of the "Test/ParticleUnlit" shader (the index
/// holds its paths in lower case, as a build writes them; the probe asks for "Particles/ParticleUnlit").
constexpr const char* kSampleGameParticleMaterialPath = "particles/particleunlit";
/// The particle script level's screenshot, of the frame its read-back records draw.
constexpr const char* kSampleGameParticleScreenshotName = "ParticleFrame.png";

/// The particle level's GameObjects: their names, places, the first's path ID in the first scene's
/// file (the other objects follow it) and the bursts' count.
constexpr const char* kSampleGameClampedParticles = "Clamped Particles";
constexpr const char* kSampleGameBurstParticles = "Burst Particles";
constexpr float kSampleGameParticlePositions[2][3] = {{-1.5f, 1.0f, 0.0f}, {1.5f, 1.0f, 0.0f}};
constexpr int64_t kSampleGameParticlesPathID = 6500;
constexpr float kSampleGameParticleBurstCount = 7.0f;

/// The GI level's room and the path ID of its first object in the first scene's file.
/// The late-bound sprite resource's own texture and its atlas's page (RGB, opaque).
constexpr uint8_t kSampleGameLateSpriteColor[3] = {200, 40, 40};
constexpr uint8_t kSampleGameLateAtlasColor[3] = {40, 80, 200};

constexpr float kSampleGameGIRoomMin[3] = {-2.0f, 0.0f, 28.0f};
constexpr float kSampleGameGIRoomMax[3] = {2.0f, 3.0f, 32.0f};
constexpr int64_t kSampleGameGIPathID = 8000;
/// Where the GI level's script puts the main camera for its screenshot (Euler angles in degrees):
/// by the front wall, looking at the back wall over the floor where the Sun falls through the
/// window.
constexpr float kSampleGameGICameraPosition[3] = {0.0f, 2.2f, 31.8f};
constexpr float kSampleGameGICameraEuler[3] = {30.0f, 180.0f, 0.0f};
constexpr const char* kSampleGameGIScreenshotName = "GIRoomFrame.png";
/// The same view once the GI has taken in the panel's emission of kSampleGameGIPanelEmission
/// (each of red, green and blue).
constexpr const char* kSampleGameGILitScreenshotName = "GIRoomLitFrame.png";
constexpr float kSampleGameGIPanelEmission = 4.0f;

/// The folder of the first scene's GI data in the data folder `dataFolder`, where the player looks
/// for it.
std::string SampleGameGIDataFolder(const std::string& dataFolder);

/// The terrain level's asset: samples a side, world size, and the path ID of the asset in the first
/// scene's file ("level0").
constexpr int32_t kSampleGameTerrainResolution = 257;
constexpr float kSampleGameTerrainSize[3] = {200.0f, 40.0f, 200.0f};
constexpr int64_t kSampleGameTerrainPathID = 5000;
constexpr int32_t kSampleGameTerrainTrees = 50;
/// The path ID of the tilemap level's "Grid" GameObject in the first scene's file; its other
/// objects follow it.
constexpr int64_t kSampleGameTilemapPathID = 6000;
/// The navigation level's agent: where its Transform is written (above the floor, off its base
/// offset, so that the crowd's placing shows) and its base offset.
constexpr float kSampleGameAgentStart[3] = {2.0f, 1.6f, 2.0f};
constexpr float kSampleGameAgentBaseOffset = 1.0f;
/// The path ID of the navigation level's data asset in the first scene's file; its other objects
/// follow it.
constexpr int64_t kSampleGameNavigationPathID = 7000;
/// The path ID of the playables level's stored director's GameObject in the first scene's file; its
/// Transform and director follow it.
constexpr int64_t kSampleGamePlayablesPathID = 9000;
/// The path ID of the animation level's "Cube" GameObject in the first scene's file; its
/// Transform, its Animation and the Animation's default clip (kSampleGameStoredClipName) follow it.
constexpr int64_t kSampleGameAnimationPathID = 9500;
/// Adds the animation level's objects to the first scene's file; false with `error` set when they
/// could not be made. Its objects are the animation module's, which only some of the programs that
/// write the game link: those compile Tests/SampleGame/SampleGameAnimationLevel.cpp, which installs
/// the writer at start-up; elsewhere the level is refused with an error.
/// `withCharacter` adds the animated character level.
using SampleGameAnimationLevelWriter = bool (*)(SerializedFileFixture& fixture, std::vector<Object*>& made, bool withCharacter,
    std::string& error);
void SetSampleGameAnimationLevelWriter(SampleGameAnimationLevelWriter writer);
bool AddSampleGameAnimationLevel(SerializedFileFixture& fixture, std::vector<Object*>& made, bool withCharacter, std::string& error);
/// The instance IDs that stand for the drawn scene's unlit shader and its white texture in the
/// first scene's file (mapped with the drawn objects), for the materials of the levels beside it.
constexpr int32_t kSampleGameShaderStandIn = 0x3d000001;
constexpr int32_t kSampleGameWhiteTextureStandIn = 0x3d000009;
/// A mesh's vertices (positions, normals and uvs, flat), its 16-bit triangle list.
struct SampleGameMeshData
{
    std::vector<float> positions;
    std::vector<float> normals;
    std::vector<float> uvs;
    std::vector<uint16_t> indices;
};
/// Gives `mesh` the game's vertex layout (position, normal, uv), the data and one sub-mesh with
/// the bounds.
void FillSampleGameMesh(Mesh& mesh, const SampleGameMeshData& data, const AABB& bounds);
/// The animation level's drawn cube "Tint" (of side kSampleGameTintSide, on the white texture and
/// the game's unlit shader, "Sample/Unlit"): 2 units in front of the camera along its view,
/// turned as the camera is; the middle of the view shows its material colour kSampleGameTintColor,
/// whose red the "AnimTint" script animates from 0.1 (slope 0.2) at 0 s to 0.9 (slope -0.4) at
/// 1.5 s, held after, at 30 frames a second, capturing kSampleGameTintScreenshotNames at its frames
/// kSampleGameTintShotFrames and logging "AnimTint frame N time=T" (the clip state's time).
constexpr float kSampleGameTintPosition[3] = {0.0f, 2.31596f, -4.12061f};
constexpr float kSampleGameTintSide = 0.5f;
constexpr float kSampleGameTintColor[4] = {0.2f, 0.6f, 0.4f, 1.0f};
constexpr int kSampleGameTintShotFrames[2] = {15, 60};
constexpr const char* kSampleGameTintScreenshotNames[2] = {"AnimTint15.png", "AnimTint60.png"};
/// The animation level's stored clip: legacy, its one rotation curve (on the Cube itself) written in
/// the compressed form, kSampleGameStoredClipKeyCount keys of kSampleGameStoredClipKeys (time, then
/// x, y, z, w of the value, the in-slope and the out-slope).
constexpr const char* kSampleGameStoredClipName = "Stored Spin";
constexpr size_t kSampleGameStoredClipKeyCount = 3;
constexpr float kSampleGameStoredClipKeys[kSampleGameStoredClipKeyCount][13] = {
    {0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.6f, 0.0f, -0.1f},
    {0.5f, 0.0f, 0.5f, 0.0f, 0.8660254f, 0.0f, 0.0f, 0.0f, 0.0f, 0.3f, -0.4f, 0.2f, -0.25f},
    {1.25f, 0.3f, 0.4f, 0.1f, 0.8602325f, 0.1f, 0.2f, 0.0f, -0.1f, 0.0f, 0.0f, 0.0f, 0.0f}};
/// The animation level's "Propeller" (its GameObject at kSampleGamePropellerPathID, then its
/// Transform, its Animation, which does not play by itself, and the clip): a looping legacy clip
/// kSampleGamePropellerClipName of 1 s whose one position curve moves x along the keys
/// kSampleGamePropellerXKeys (time, value, in-slope, out-slope; y and z stay 0), with one event at
/// kSampleGamePropellerEventTime calling "OnBlade" with the parameters below and the clip as its
/// object. The "PropellerProbe" script plays it at 30 frames a second and logs
/// "Propeller frame N time=T x=X" every frame and "Propeller event ..." for each event.
constexpr int64_t kSampleGamePropellerPathID = kSampleGameAnimationPathID + 4;
constexpr const char* kSampleGamePropellerClipName = "Propeller Turn";
constexpr float kSampleGamePropellerXKeys[2][4] = {{0.0f, 0.0f, 0.0f, 4.0f}, {1.0f, 10.0f, 25.0f, 0.0f}};
constexpr float kSampleGamePropellerEventTime = 0.5f;
constexpr const char* kSampleGamePropellerEventFunction = "OnBlade";
constexpr float kSampleGamePropellerEventFloat = 2.5f;
constexpr int32_t kSampleGamePropellerEventInt = 7;
constexpr const char* kSampleGamePropellerEventString = "tip";
/// The normalised height of sample (x, z) (x along the terrain's x axis), in [0, 1].
double SampleGameTerrainHeight(int32_t x, int32_t z);
/// The analytic surface the samples are taken from, at normalised terrain position (u, v) (u along
/// x), in [0, 1] of the height scale.
double SampleGameTerrainSurface(double u, double v);

/// The terrain level as it is drawn. The "Terrain" GameObject (a Terrain component on the asset,
/// enabled) stands at kSampleGameTerrainPosition, so the main scene's meshes lie under its surface;
/// the main scene's camera ("Camera Rig", 60 degrees of vertical field of view) stands at
/// kSampleGameTerrainCameraPosition, pitched down by kSampleGameTerrainCameraPitchDegrees about x
/// (right along world x, forward (0, -sin, cos)). Every shader of the level is unlit: the splat
/// passes (Tests/ShaderFixtures/TerrainEngineFixtureShaders.h) draw the sum of each layer's solid
/// colour kSampleGameTerrainLayerColors weighted by its alphamap at the terrain point; mesh trees
/// draw kSampleGameTerrainMeshTreeColor, billboards kSampleGameTerrainBillboardColor, grass
/// kTerrainFixtureGrassColor.
constexpr float kSampleGameTerrainPosition[3] = {-100.0f, 0.0f, -100.0f};
constexpr float kSampleGameTerrainCameraPosition[3] = {0.0f, 52.0f, -92.0f};
constexpr float kSampleGameTerrainCameraPitchDegrees = 32.0f;
constexpr size_t kSampleGameTerrainLayers = 5;
constexpr uint8_t kSampleGameTerrainLayerColors[kSampleGameTerrainLayers][3] = {
    {60, 140, 50}, {200, 180, 110}, {120, 120, 140}, {40, 90, 70}, {240, 240, 250}};
/// The alphamaps' side (two maps: layers 0-3, then layer 4 in the second map's red channel).
constexpr int32_t kSampleGameTerrainAlphamapResolution = 32;
/// The layer weights of alphamap texel (x, y) (y along the terrain's z axis), summing to 1:
/// bands of the analytic height at the texel's centre.
void SampleGameTerrainSplatWeights(int32_t x, int32_t y, float weights[kSampleGameTerrainLayers]);
/// The terrain's distances: trees (billboards from kSampleGameTerrainBillboardDistance, no
/// cross-fade, none from kSampleGameTerrainTreeDistance; both measured across the ground) and the
/// grass (measured in space).
constexpr float kSampleGameTerrainTreeDistance = 130.0f;
constexpr float kSampleGameTerrainBillboardDistance = 60.0f;
constexpr float kSampleGameTerrainDetailDistance = 60.0f;
/// The trees: where tree i stands (normalised terrain position, height 0: on the ground) and its
/// scale; its mesh a unit cube about the point (so the upper half shows).
void SampleGameTerrainTreePlacement(int32_t tree, float position[3], float& widthScale, float& heightScale);
constexpr uint8_t kSampleGameTerrainMeshTreeColor[3] = {230, 46, 40};
constexpr uint8_t kSampleGameTerrainBillboardColor[3] = {230, 230, 40};
/// The terrain level's script ("TerrainLevel", with the terrain and scripts in place of the
/// Player's): it logs "TerrainLevel height X Z H" for kSampleGameTerrainHeightSamples seeded
/// points (world x and z, Terrain.SampleHeight's answer; round-trip formatting), captures the
/// screen into kSampleGameTerrainScreenshotName in frame kSampleGameTerrainScreenshotFrame, into
/// kSampleGameTerrainLaterScreenshotName in the first frame at least 0.5 s later on the game clock,
/// and quits in the frame after that, logging "TerrainLevel quits at frame N". Its wind zone blows
/// gusts (turbulence kSampleGameTerrainWindTurbulence) that sway the mesh trees between the two.
constexpr int32_t kSampleGameTerrainHeightSamples = 2000;
constexpr int32_t kSampleGameTerrainScreenshotFrame = 30;
constexpr const char* kSampleGameTerrainScreenshotName = "TerrainFrame.png";
constexpr const char* kSampleGameTerrainLaterScreenshotName = "TerrainFrameLater.png";
constexpr float kSampleGameTerrainWindTurbulence = 12.0f;
/// The terrain level's "Wind Tree": a standalone tree GameObject (a unit cube drawn with the
/// tree imposter shader in kSampleGameWindTreeColor, its material asking for wind with
/// "_WindQuality" 1) whose Tree names the wind asset "Sample Wind". It stands on the ground at
/// kSampleGameWindTreePosition (the cube's centre is half a unit above), turned by
/// kSampleGameWindTreeYawDegrees about y so its local space differs from the world's, close in
/// front of the camera where the ground is grass, not splat probes.
constexpr float kSampleGameWindTreePosition[2] = {0.0f, -58.0f};
constexpr float kSampleGameWindTreeYawDegrees = 90.0f;
constexpr float kSampleGameWindTreeColor[4] = {0.1f, 0.35f, 0.9f, 1.0f};

/// Destroys objects made or loaded together, in any mix of GameObjects, components and assets:
/// hierarchy blocks are released and parent links cut first, so that the order of destruction
/// does not matter; newest first, null entries skipped.
void DestroyObjectsTogether(const std::vector<Object*>& objects);

/// Creates the data folder (and its parents) and writes the game into it; false with the reason
/// in `error` (when given) when a file cannot be written.
bool WriteSampleGame(const std::string& dataFolder, const SampleGameOptions& options, std::string* error);

/// The player's command-line argument that makes the player script hold its last frame on screen
/// for two seconds before it quits (it logs "Player holds the frame" first).
constexpr const char* kSampleGameHoldArgument = "-sample-hold-frame";
/// The file the player script asks the screen capture for, in the third frame.
constexpr const char* kSampleGameScreenshotName = "SampleFrame.png";

/// Writes the main scene's drawn part as a plain table at `path`, with each texture's bytes in a
/// file beside it (named after the table and the texture). One record per line, fields separated
/// by single spaces, '#' lines are comments, numbers as printf's %.9g prints them, names with '_'
/// in place of spaces:
///   node INDEX NAME PARENT PX PY PZ QX QY QZ QW      local pose; parent -1 for a root
///   camera FOV NEAR FAR R G B A NODE                 a perspective camera over the whole screen
///                                                    (aspect = screen width / height), clearing
///                                                    to the colour (clear flags 2)
///   mesh NODE KIND SIZE                              "plane" (side) or "cube" (side), as below
///   vertex NODE X Y Z U V NX NY NZ                   the mesh's vertices in order, with normals
///   triangle NODE I0 I1 I2                           its triangles (vertex numbers of that node)
///   texture NAME WIDTH HEIGHT FILE                   RGBA32 bytes, first stored row (the bottom,
///                                                    v = 0) first; sampled bilinear, repeating,
///                                                    without mips or anisotropy
///   material NODE TEXTURE R G B A                    pass colour = texture(uv) * colour; depth
///                                                    test less-equal with writes, no culling, no
///                                                    blending
///   light NODE TYPE R G B INTENSITY RANGE SHADOWS STRENGTH BIAS NORMAL_BIAS
///                                                    "directional" (along the node's +z) or
///                                                    "point"; shadows "none", "hard" or "soft"
///   ambient R G B                                    the render settings' flat ambient (gamma)
///   quality SHADOWS DISTANCE CASCADES SPLIT          the current quality level's shadows ("none",
///                                                    "hard" or "all"), shadow distance, cascade
///                                                    count and two-cascade split
/// Lines come in that order of kinds; every node line comes before the lines that name it.
/// False with the reason in `error` (when given) when a file cannot be written.
bool WriteSampleGameSceneTable(const std::string& path, std::string* error);

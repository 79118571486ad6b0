/*
 * Builds four small game data folders for the audio and video tests: a plain audio scene, a video
 * scene, a mixer scene and a milestone scene that joins sound, mixer and pictures. Each public
 * writer checks that the engine's classes are registered, encodes its media in memory, builds the
 * level from the encoded sizes, and hands five named files to WriteGameDataFolder. Clips hold only
 * an offset and a size into the shared resource file, so encoding has to come before the level.
 * One script set must serve the managers, the script assets, the level and the folder, because
 * scenes pick scripts by their place in it.
 */
#include "Tests/AudioVideoGame/AudioVideoGame.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/AudioListener.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Modules/Audio/Public/Filters/AudioLowPassFilter.h"
#include "Modules/Audio/Public/Movies/MovieTexture.h"
#include "Modules/Audio/Public/mixer/AudioMixer.h"
#include "Modules/Audio/Public/mixer/AudioMixerGroup.h"
#include "Modules/Audio/Public/mixer/AudioMixerSnapshot.h"
#include "Modules/Audio/Public/mixer/TestMixerConstant.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Renderers/MeshFilter.h"
#include "Runtime/Rendering/Renderers/MeshRenderer.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTexture.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Player/Settings/Tests/GlobalManagersFileWriting.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Video/Clip/VideoClip.h"
#include "Runtime/Video/Decoding/VideoMediaKind.h"
#include "Runtime/Video/Player/VideoPlayer.h"
#include "Tests/GameWriting/GameDataFolder.h"
#include "Tests/GameWriting/GameFileObjects.h"
#include "Tests/GameWriting/GameManagersFile.h"
#include "Tests/GameWriting/GameScripts.h"
#include "Tests/MediaFixtures/TwoToneClip.h"
#include "Tests/MediaFixtures/WebMFixtureWriter.h"
#include "Tests/ShaderFixtures/UnlitTexturedFixtureShader.h"
#include "Tests/ShaderFixtures/VideoDecodeFixtureShader.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

namespace
{
constexpr const char* kAudioVideoGameScenePath = "Assets/Scenes/AudioVideo.quelt";
/// The built-in tag "MainCamera".
constexpr uint32_t kAudioVideoGameMainCameraTag = 5;
/// The camera's clear flags that clear to its background colour.
constexpr uint32_t kAudioVideoGameSolidColorClear = 2;
/// The milestone scene's picture shader, stored in its level, and the reference that names it.
constexpr int64_t kAudioVideoGamePictureShaderPathID = 100000;
// Materials store this number as their shader ID. AddVideoQuad maps it to file 0, the level
// itself, and the path ID above; without that mapping the number leads to no shader.
constexpr int32_t kAudioVideoGamePictureShaderStandIn = 0x3d000030;
/// The texture filter mode that takes the nearest texel.
constexpr int32_t kAudioVideoGamePointFilter = 0;
/// Where the pictures lie in front of the camera.
constexpr float kAudioVideoGamePictureDepth = 5.0f;

// The order of the names matters: the level attaches entry 0 to the camera and entry 1 to
// "Halved". Swapping them would put the halving filter on the camera.
GameScriptSet AudioVideoGameScripts()
{
    return GameScriptSet{"Assembly-CSharp.dll", {"AudioVideoGameRun", "HalvingFilter"}};
}

GameScriptSet AudioVideoGameVideoScripts()
{
    return GameScriptSet{"Assembly-CSharp.dll", {"AudioVideoGameVideo"}};
}

GameScriptSet AudioVideoGameMilestoneScripts()
{
    return GameScriptSet{"Assembly-CSharp.dll", {"AudioVideoGameMilestone"}};
}

// Entry 0 goes on the camera and entry 1 on the "Music" object, so a new script belongs at the end
// of the list.
GameScriptSet AudioVideoGameMixerScripts()
{
    return GameScriptSet{"Assembly-CSharp.dll", {"AudioVideoGameRun", "AudioVideoGameMixer"}};
}

// The four games differ here only in their scripts and in `withVideo`, which adds both the video
// module and the decode shader. A scene with a VideoPlayer needs both, so one flag controls them
// together.
std::vector<uint8_t> WriteAudioVideoGameManagers(const GameScriptSet& scripts, bool withVideo)
{
    GameManagersOptions options;
    options.productName = "Audio Video Game";
    options.scenePath = kAudioVideoGameScenePath;
    options.engineAssemblies = {"QueltEngine.dll", "QueltEngine.CoreModule.dll", "QueltEngine.TilemapModule.dll",
        "QueltEngine.PhysicsModule.dll", "QueltEngine.GridModule.dll", "QueltEngine.AIModule.dll", "QueltEngine.Physics2DModule.dll",
        "QueltEngine.AudioModule.dll"};
    if (withVideo)
        options.engineAssemblies.push_back("QueltEngine.VideoModule.dll");
    options.scripts = scripts;
    // Its windowed runs share the test X server with other runs' windows: a player that paused
    // when one of them took the focus would let its clips run on without it.
    options.runInBackground = true;
    // The video's decode passes find their built-in shader by name in the registry.
    if (withVideo)
        options.builtinShaders.emplace_back(kVideoDecodeShaderName, kBuiltinVideoDecodeLocalIdentifier);
    // The lambda captures nothing and works from constants alone, so it holds no reference to this
    // function's locals when WriteGameManagers uses it.
    options.addModuleManagers = [](GameFileObjects& objects, SerializedFileFixture& fixture) {
        AudioManager& audio = objects.Make<AudioManager>(false);
        // Only the rate and the buffer size are pinned; the speaker mode and voice counts are read
        // from the new manager and passed straight back, which keeps its defaults. At 48000 Hz a
        // buffer of 1024 frames lasts about 21.3 ms, the step in which the mix advances.
        audio.SetStoredSettings(1.0f, audio.GetDefaultSpeakerMode(), kAudioVideoGameSampleRate, kAudioVideoGameDSPBufferSize,
            audio.GetVirtualVoiceCount(), audio.GetRealVoiceCount());
        AddGlobalManagerToFile(fixture, audio, kGlobalManagerAudioManager);
    };
    return WriteGameManagers(options);
}

// The shared-assets file the player loads beside the scene: its preload data only.
std::vector<uint8_t> WriteAudioVideoGameSharedAssets()
{
    SerializedFileFixture fixture = GameFileFixture();
    AddPreloadDataToFile(fixture, 1, "", {});
    return WriteSerializedFile(fixture);
}

// Gives the object an enabled source that plays `clip` on awake. It leaves the spatial blend and
// the output group alone, so callers set those on the returned reference, and a caller whose
// script starts the sound must turn play on awake off again.
AudioSource& AddClipSource(GameFileObjects& objects, GameObject& gameObject, const AudioClip& clip)
{
    AudioSource& source = objects.Add<AudioSource>(gameObject);
    source.SetClipInstanceID(clip.GetInstanceID());
    source.SetPlayOnAwake(true);
    source.SetEnabled(true);
    return source;
}

// The two-tone clip of the audio scenes, its Ogg Vorbis bytes in the resource file beside the level.
AudioClip& MakeTwoToneClip(GameFileObjects& objects, size_t clipBytes)
{
    AudioClip& clip = objects.Make<AudioClip>();
    clip.SetName("Two Tones");
    clip.m_Resource.m_Source = kAudioVideoGameClipResource;
    // The sound's bytes come first in the resource file in every scene that uses this clip. The
    // milestone writer appends its video after them, so this offset stays zero.
    clip.m_Resource.m_Offset = 0;
    clip.m_Resource.m_Size = clipBytes;
    // The rate, channel count and length are stated here, not read from the Ogg bytes. A change to
    // the two-tone encoder has to be repeated in these three lines.
    clip.m_Frequency = kTwoToneRate;
    clip.m_Channels = 1;
    clip.m_Length = 1.0f;
    return clip;
}

// The test mixer, its groups (into `groups`) and its two snapshots as objects of the level.
bool AddTestMixer(GameFileObjects& objects, AudioMixerGroup* (&groups)[TestMixer::kGroupCount], std::string* error)
{
    // The mixer, groups and snapshots are all made before anything is linked, because the set-up
    // calls below take the mixer's instance ID and the filled arrays.
    AudioMixer& mixer = objects.Make<AudioMixer>();
    mixer.SetName("Audio Video Mixer");
    for (AudioMixerGroup*& group : groups)
        group = &objects.Make<AudioMixerGroup>();
    AudioMixerSnapshot* snapshots[2] = {};
    for (AudioMixerSnapshot*& snapshot : snapshots)
        snapshot = &objects.Make<AudioMixerSnapshot>();
    SetUpTestMixerAssets(mixer.GetInstanceID(), groups, snapshots);
    // On failure `groups` is already filled, but the level must not be written; callers return an
    // empty file instead.
    if (!SetUpTestMixer(mixer, groups, snapshots))
        return GameWritingFail(error, "the test mixer's constant was refused");
    return true;
}

// The mixer scene: the mixer, its groups and snapshots are objects of the level.
std::vector<uint8_t> WriteAudioVideoGameMixerLevel(size_t clipBytes, std::string* error)
{
    SerializedFileFixture fixture = GameFileFixture();
    // This external is the first in the list and so is file 1, the number MapGameScripts gets on
    // the next line. File 0 means the level itself. Another external placed ahead of it would
    // shift that number.
    fixture.externals.push_back(FixtureExternal{kGameScriptsFile, GUID(), 0});
    MapGameScripts(fixture, 1, AudioVideoGameMixerScripts());
    GameFileObjects objects(fixture);

    AudioClip& clip = MakeTwoToneClip(objects, clipBytes);
    AudioMixerGroup* groups[TestMixer::kGroupCount] = {};
    // An empty vector is the failure signal: WriteAudioVideoGameMixer tests for it and returns
    // false, with the reason already in `error`.
    if (!AddTestMixer(objects, groups, error))
        return {};

    GameObject& cameraObject = objects.Node("Camera", Vector3f(0.0f, 0.0f, 0.0f));
    cameraObject.SetTag(kAudioVideoGameMainCameraTag);
    objects.Add<Camera>(cameraObject).SetEnabled(true);
    objects.Add<AudioListener>(cameraObject).SetEnabled(true);
    objects.AddScript(cameraObject, 0);

    GameObject& music = objects.Node("Music", Vector3f(0.0f, 0.0f, 0.0f));
    AudioSource& source = AddClipSource(objects, music, clip);
    // `groups` was filled by AddTestMixer above, so this lookup is only valid after that call has
    // succeeded.
    source.SetOutputAudioMixerGroup(groups[TestMixer::kMusic]->GetInstanceID());
    objects.AddScript(music, 1);

    // Hands the collected objects to the fixture, so it comes after the last object is made and
    // set up and just before the file is written.
    objects.AddToFile();
    return WriteSerializedFile(fixture);
}

// A quad of the picture's size in pixels, its left edge at `left` (world units are the window's
// pixels), centred in height, drawing `texture` through the unlit picture material.
void AddPictureQuad(GameObject& node, GameFileObjects& objects, int32_t texture, float left)
{
    Material& material = objects.Make<Material>();
    material.SetName(node.GetName());
    // This is the mapped reference, not the ID of a live shader object, so a level that uses this
    // quad must also map it, as AddVideoQuad does.
    material.SetShaderID(kAudioVideoGamePictureShaderStandIn);
    QueltTexEnv picture;
    picture.m_Texture = texture;
    material.GetSavedProperties().m_TexEnvs[PropertyNameToId("_MainTex")] = picture;

    // With `left` at 0 the quad spans x from 0 to 320, and with -320 it spans -320 to 0. The
    // height of 240 gives y from -120 to 120. In a view 360 units tall the top edge lies 180 - 120
    // = 60 rows down and the bottom edge at row 300, as the rectangles in the header say.
    const float x0 = left, x1 = left + kAudioVideoGameMilestonePictureWidth;
    const float y0 = -0.5f * kAudioVideoGameMilestonePictureHeight, y1 = -y0;
    const Vector3f points[4] = {Vector3f(x0, y0, 0.0f), Vector3f(x1, y0, 0.0f), Vector3f(x1, y1, 0.0f), Vector3f(x0, y1, 0.0f)};
    // The normals point along -z, back towards the camera, which sits at the origin and looks
    // along +z.
    const Vector3f normals[4] = {Vector3f(0.0f, 0.0f, -1.0f), Vector3f(0.0f, 0.0f, -1.0f), Vector3f(0.0f, 0.0f, -1.0f),
        Vector3f(0.0f, 0.0f, -1.0f)};
    // Two floats a corner, in the order of `points`: v is 0 at the lower edge and 1 at the upper
    // one, so the two arrays must be reordered together.
    const float uvs[8] = {0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f};
    // Both triangles share the diagonal from corner 0 to corner 2 and run clockwise as the camera
    // sees them: lower left, upper right, lower right, then lower left, upper left, upper right.
    // Reversing the order would turn the quad's face away from the camera.
    const uint16_t indices[6] = {0, 2, 1, 0, 3, 2};
    Mesh& mesh = objects.Make<Mesh>();
    mesh.SetName(node.GetName());
    mesh.SetVertices(points, 4);
    mesh.SetNormals(normals, 4);
    mesh.SetUVs(0, uvs, 2, 4);
    mesh.SetIndices16(indices, 6, 0, kPrimitiveTriangles, true);

    objects.Add<MeshFilter>(node).SetSharedMesh(mesh.GetInstanceID());
    MeshRenderer& renderer = objects.Add<MeshRenderer>(node);
    // The slot has to exist before material 0 can be put in it.
    renderer.SetMaterialCount(1);
    renderer.SetMaterial(material.GetInstanceID(), 0);
}

// "VideoQuad" and its player, the VP8 clip's bytes at `videoOffset` of the resource file.
bool AddVideoQuad(GameFileObjects& objects, SerializedFileFixture& fixture, size_t videoOffset, size_t videoBytes, std::string* error)
{
    std::string failure;
    // The shader comes first because it is the one step here that can be refused; on refusal no
    // texture, clip or quad has been made yet.
    if (!AddUnlitTexturedFixtureShader(fixture, failure, kAudioVideoGamePictureShaderPathID, "Test/AudioVideoPicture"))
        return GameWritingFail(error, "the picture shader was refused: " + failure);
    fixture.MapReference(kAudioVideoGamePictureShaderStandIn, 0, kAudioVideoGamePictureShaderPathID);

    RenderTexture& target = objects.Make<RenderTexture>();
    target.SetName("Video Target");
    RenderTextureDescriptor desc;
    // The target has the clip's own size and the quad is as many units wide and high, so a video
    // pixel, a texel and a window pixel match one to one. Point filtering then keeps neighbouring
    // pixels from blending.
    desc.width = kAudioVideoGameMilestonePictureWidth;
    desc.height = kAudioVideoGameMilestonePictureHeight;
    desc.colorFormat = kRTFormatColor8888;
    target.SetRenderTextureDesc(desc);
    target.SetFilterMode(kAudioVideoGamePointFilter);

    VideoClip& clip = objects.Make<VideoClip>();
    clip.SetName("Numbered Frames 320");
    clip.SetOriginalPath("Assets/Video/NumberedFrames320.webm");
    clip.SetMediaKind(kVideoMediaKindWebM);
    // The clip's rate, count and size come from the same constants as
    // AudioVideoGameMilestoneVideoOptions, so they describe the encoded file: 60 frames at 30 a
    // second make 2 seconds.
    clip.SetFrameRate(kAudioVideoGameMilestoneVideoFrameRate);
    clip.SetFrameCount(kAudioVideoGameMilestoneVideoFrames);
    clip.SetSize(kAudioVideoGameMilestonePictureWidth, kAudioVideoGameMilestonePictureHeight);
    // The range starts where the sound ends. If the Ogg data took 5000 bytes, the video would
    // start at offset 5000, as the writer that joins the two lays them out.
    clip.SetExternalResource(StreamedResource{core::string(kAudioVideoGameClipResource), uint64_t(videoOffset), uint64_t(videoBytes)});

    GameObject& quad = objects.Node("VideoQuad", Vector3f(0.0f, 0.0f, kAudioVideoGamePictureDepth));
    AddPictureQuad(quad, objects, target.GetInstanceID(), 0.0f);
    VideoPlayer& player = objects.Add<VideoPlayer>(quad);
    player.SetClip(&clip);
    player.SetRenderMode(VideoPlayer::kRenderTexture);
    player.SetTargetTexture(target.GetInstanceID());
    player.SetAudioOutputMode(VideoPlayer::kAudioOutputNone);
    // The scene's script starts the video, so it must not begin by itself when the level loads.
    player.SetPlayOnAwake(false);
    player.SetWaitForFirstFrame(true);
    player.SetLooping(false);
    player.SetSendFrameReadyEvents(true);
    player.SetEnabled(true);
    return true;
}

// "MovieQuad" and its movie, the Ogg bytes in the movie itself.
void AddMovieQuad(GameFileObjects& objects, const std::string& ogg)
{
    MovieTexture& movie = objects.Make<MovieTexture>();
    movie.SetName("Numbered Movie");
    // The encoder returns its bytes in a std::string, hence the cast. Unlike the two clips, the
    // movie needs no range in the resource file.
    movie.SetMovieData(reinterpret_cast<const uint8_t*>(ogg.data()), ogg.size());
    movie.SetLoop(false);
    movie.SetFilterMode(kAudioVideoGamePointFilter);
    GameObject& quad = objects.Node("MovieQuad", Vector3f(0.0f, 0.0f, kAudioVideoGamePictureDepth));
    // The left edge at -320 makes this quad end at x = 0, exactly where "VideoQuad" begins, so the
    // two pictures touch without overlapping.
    AddPictureQuad(quad, objects, movie.GetInstanceID(), -float(kAudioVideoGameMilestonePictureWidth));
}

// The milestone scene: the test mixer's objects beside the camera, the speaker and the pictures.
std::vector<uint8_t> WriteAudioVideoGameMilestoneLevel(size_t clipBytes, size_t videoBytes, const std::string& movie, std::string* error)
{
    SerializedFileFixture fixture = GameFileFixture();
    fixture.externals.push_back(FixtureExternal{kGameScriptsFile, GUID(), 0});
    MapGameScripts(fixture, 1, AudioVideoGameMilestoneScripts());
    GameFileObjects objects(fixture);

    AudioClip& clip = MakeTwoToneClip(objects, clipBytes);
    AudioMixerGroup* groups[TestMixer::kGroupCount] = {};
    if (!AddTestMixer(objects, groups, error))
        return {};

    GameObject& cameraObject = objects.Node("Camera", Vector3f(0.0f, 0.0f, 0.0f));
    cameraObject.SetTag(kAudioVideoGameMainCameraTag);
    Camera& camera = objects.Add<Camera>(cameraObject);
    camera.SetOrthographic(true);
    // The orthographic size is half the view's height: 0.5 * 360 = 180 units up and 180 down. A
    // 360-row window therefore shows one unit a pixel, which the quads' sizes rely on.
    camera.SetOrthographicSize(0.5f * kAudioVideoGameMilestoneWindowHeight);
    camera.SetClearFlags(kAudioVideoGameSolidColorClear);
    // The bytes 51, 102 and 153 become 0.2, 0.4 and 0.6.
    camera.SetBackgroundColor(ColorRGBAf(kAudioVideoGameVideoBackground[0] / 255.0f, kAudioVideoGameVideoBackground[1] / 255.0f,
        kAudioVideoGameVideoBackground[2] / 255.0f, 1.0f));
    camera.SetEnabled(true);
    objects.Add<AudioListener>(cameraObject).SetEnabled(true);
    objects.AddScript(cameraObject, 0);

    GameObject& speaker = objects.Node("Speaker",
        Vector3f(kAudioVideoGameSpeakerPosition[0], kAudioVideoGameSpeakerPosition[1], kAudioVideoGameSpeakerPosition[2]));
    AudioSource& source = AddClipSource(objects, speaker, clip);
    // Undoes the setting made by AddClipSource; otherwise the tones would start at load, before
    // the script schedules them.
    source.SetPlayOnAwake(false);
    source.SetOutputAudioMixerGroup(groups[TestMixer::kMusic]->GetInstanceID());
    source.SetSpatialBlend(1.0f);
    // The speaker at (3, 0, 4) is 5 units from the listener, well past the minimum distance of 1,
    // so the rolloff does affect its level.
    source.SetMinDistance(kAudioVideoGameSpeakerMinDistance);
    source.SetRolloffMode(kRolloffLogarithmic);
    AudioLowPassFilter& lowPass = objects.Add<AudioLowPassFilter>(speaker);
    lowPass.SetCutoffFrequency(kAudioVideoGameCutoff);
    lowPass.SetResonance(kAudioVideoGameResonance);
    lowPass.SetEnabled(true);

    // `clipBytes` is passed as the video's offset because the sound fills the resource file up to
    // there.
    if (!AddVideoQuad(objects, fixture, clipBytes, videoBytes, error))
        return {};
    // The movie's material uses the shader reference mapped by AddVideoQuad, so dropping the video
    // quad would also take the shader from this one.
    AddMovieQuad(objects, movie);

    objects.AddToFile();
    return WriteSerializedFile(fixture);
}

// The scene: the scripts are file 1; the clip's bytes lie in the resource file beside it.
std::vector<uint8_t> WriteAudioVideoGameLevel(size_t clipBytes)
{
    SerializedFileFixture fixture = GameFileFixture();
    fixture.externals.push_back(FixtureExternal{kGameScriptsFile, GUID(), 0});
    MapGameScripts(fixture, 1, AudioVideoGameScripts());
    GameFileObjects objects(fixture);

    AudioClip& clip = MakeTwoToneClip(objects, clipBytes);

    GameObject& cameraObject = objects.Node("Camera", Vector3f(0.0f, 0.0f, 0.0f));
    cameraObject.SetTag(kAudioVideoGameMainCameraTag);
    objects.Add<Camera>(cameraObject).SetEnabled(true);
    objects.Add<AudioListener>(cameraObject).SetEnabled(true);
    objects.AddScript(cameraObject, 0);

    GameObject& tones = objects.Node("Tones",
        Vector3f(kAudioVideoGameTonesPosition[0], kAudioVideoGameTonesPosition[1], kAudioVideoGameTonesPosition[2]));
    AudioSource& positional = AddClipSource(objects, tones, clip);
    // Makes the source fully 3D, so its place at (3, 0, 4), 5 units from the listener and to the
    // right, shapes what is heard.
    positional.SetSpatialBlend(1.0f);
    AudioLowPassFilter& lowPass = objects.Add<AudioLowPassFilter>(tones);
    lowPass.SetCutoffFrequency(kAudioVideoGameCutoff);
    lowPass.SetResonance(kAudioVideoGameResonance);
    lowPass.SetEnabled(true);

    GameObject& halved = objects.Node("Halved", Vector3f(0.0f, 0.0f, 0.0f));
    // The spatial blend is left as the source has it, unlike on "Tones", so the script's scaling
    // is the deliberate difference in this sound.
    AddClipSource(objects, halved, clip);
    objects.AddScript(halved, 1);

    objects.AddToFile();
    return WriteSerializedFile(fixture);
}
// The video scene: the clip's WebM bytes lie in the resource file beside the level, as the clip's
// resource range says.
std::vector<uint8_t> WriteAudioVideoGameVideoLevel(size_t clipBytes)
{
    SerializedFileFixture fixture = GameFileFixture();
    fixture.externals.push_back(FixtureExternal{kGameScriptsFile, GUID(), 0});
    MapGameScripts(fixture, 1, AudioVideoGameVideoScripts());
    GameFileObjects objects(fixture);

    VideoClip& clip = objects.Make<VideoClip>();
    clip.SetName("Numbered Frames");
    clip.SetOriginalPath("Assets/Video/NumberedFrames.webm");
    clip.SetMediaKind(kVideoMediaKindWebM);
    clip.SetFrameRate(kAudioVideoGameVideoFrameRate);
    clip.SetFrameCount(kAudioVideoGameVideoFrames);
    clip.SetSize(kAudioVideoGameVideoWidth, kAudioVideoGameVideoHeight);
    // The track count is set before the channels, rate and language of track 0, which describe an
    // entry that must exist.
    clip.SetAudioTrackCount(1);
    clip.SetAudioChannelCount(0, 2);
    clip.SetAudioSampleRate(0, kAudioVideoGameVideoAudioRate);
    clip.SetAudioLanguage(0, "en");
    // The video is alone in this scene's resource file, so its range starts at 0 and covers the
    // whole file.
    clip.SetExternalResource(StreamedResource{core::string(kAudioVideoGameClipResource), 0, uint64_t(clipBytes)});

    GameObject& cameraObject = objects.Node("Camera", Vector3f(0.0f, 0.0f, 0.0f));
    cameraObject.SetTag(kAudioVideoGameMainCameraTag);
    Camera& camera = objects.Add<Camera>(cameraObject);
    // A solid colour, not the skybox: the bands beside the fitted picture are then known.
    camera.SetClearFlags(kAudioVideoGameSolidColorClear);
    camera.SetBackgroundColor(ColorRGBAf(kAudioVideoGameVideoBackground[0] / 255.0f, kAudioVideoGameVideoBackground[1] / 255.0f,
        kAudioVideoGameVideoBackground[2] / 255.0f, 1.0f));
    camera.SetEnabled(true);
    objects.Add<AudioListener>(cameraObject).SetEnabled(true);
    // This source has no clip of its own: the player feeds it track 0 through SetTargetAudioSource
    // below. That is why play on awake is off here while the player's is on.
    AudioSource& screenSound = objects.Add<AudioSource>(cameraObject);
    screenSound.SetPlayOnAwake(false);
    screenSound.SetEnabled(true);
    VideoPlayer& player = objects.Add<VideoPlayer>(cameraObject);
    player.SetClip(&clip);
    player.SetRenderMode(VideoPlayer::kCameraFarPlane);
    player.SetTargetCamera(camera.GetInstanceID());
    // The picture keeps its 160 x 120 shape, 4 to 3, and is fitted whole into the view. In a wider
    // window the space left at the sides shows the background colour.
    player.SetAspectRatio(VideoPlayer::kFitInside);
    player.SetAudioOutputMode(VideoPlayer::kAudioOutputAudioSource);
    player.SetTargetAudioSource(0, screenSound.GetInstanceID());
    player.SetPlayOnAwake(true);
    player.SetWaitForFirstFrame(true);
    player.SetLooping(false);
    player.SetSendFrameReadyEvents(true);
    player.SetEnabled(true);
    objects.AddScript(cameraObject, 0);

    objects.AddToFile();
    return WriteSerializedFile(fixture);
}
} // namespace

bool WriteAudioVideoGame(const std::string& dataFolder, std::string* error)
{
    // The engine's classes must be registered before the first object is made, so this check
    // precedes all other work and turns a missing set-up into an error message.
    if (!GameObject::GetClassTypeRecord()->HasRuntimeIndex() || AudioSource::GetClassTypeRecord() == nullptr)
        return GameWritingFail(error, "the engine's classes are not registered");
    const std::string ogg = WriteTwoToneOggVorbis();
    if (ogg.empty())
        return GameWritingFail(error, "the Ogg Vorbis encoder refused the two-tone clip");
    GameDataFiles files;
    files.emplace_back("globalgamemanagers", WriteAudioVideoGameManagers(AudioVideoGameScripts(), false));
    files.emplace_back(kGameScriptsFile, WriteGameScriptAssets(AudioVideoGameScripts()));
    // The level stores the size of the encoded clip, so `ogg` here and the bytes stored under the
    // resource name below must be the same data.
    files.emplace_back("level0", WriteAudioVideoGameLevel(ogg.size()));
    files.emplace_back("sharedassets0.assets", WriteAudioVideoGameSharedAssets());
    files.emplace_back(kAudioVideoGameClipResource, std::vector<uint8_t>(ogg.begin(), ogg.end()));
    return WriteGameDataFolder(dataFolder, QUELT_AUDIO_VIDEO_GAME_SCRIPT_ASSEMBLY, AudioVideoGameScripts(), files, error);
}

bool WriteAudioVideoGameVideo(const std::string& dataFolder, std::string* error)
{
    if (!GameObject::GetClassTypeRecord()->HasRuntimeIndex() || VideoPlayer::GetClassTypeRecord() == nullptr)
        return GameWritingFail(error, "the engine's classes are not registered");
    const WebMFixture webm = WriteWebMFixture(AudioVideoGameVideoClipOptions());
    // The frame count is checked as well as the bytes because the level states 60 frames from a
    // constant; a shorter clip would contradict its own description.
    if (webm.file.empty() || webm.frames.size() != size_t(kAudioVideoGameVideoFrames))
        return GameWritingFail(error, "the WebM fixture writer refused the numbered clip");
    GameDataFiles files;
    files.emplace_back("globalgamemanagers", WriteAudioVideoGameManagers(AudioVideoGameVideoScripts(), true));
    files.emplace_back(kGameScriptsFile, WriteGameScriptAssets(AudioVideoGameVideoScripts()));
    files.emplace_back("level0", WriteAudioVideoGameVideoLevel(webm.file.size()));
    files.emplace_back("sharedassets0.assets", WriteAudioVideoGameSharedAssets());
    files.emplace_back(kAudioVideoGameClipResource, webm.file);
    return WriteGameDataFolder(dataFolder, QUELT_AUDIO_VIDEO_GAME_SCRIPT_ASSEMBLY, AudioVideoGameVideoScripts(), files, error);
}

bool WriteAudioVideoGameMixer(const std::string& dataFolder, std::string* error)
{
    if (!GameObject::GetClassTypeRecord()->HasRuntimeIndex() || AudioMixer::GetClassTypeRecord() == nullptr)
        return GameWritingFail(error, "the engine's classes are not registered");
    const std::string ogg = WriteTwoToneOggVorbis();
    if (ogg.empty())
        return GameWritingFail(error, "the Ogg Vorbis encoder refused the two-tone clip");
    // The level is built before the file list because it can fail; returning here leaves the data
    // folder untouched and keeps the reason that the level writer set.
    std::vector<uint8_t> level = WriteAudioVideoGameMixerLevel(ogg.size(), error);
    if (level.empty())
        return false;
    GameDataFiles files;
    files.emplace_back("globalgamemanagers", WriteAudioVideoGameManagers(AudioVideoGameMixerScripts(), false));
    files.emplace_back(kGameScriptsFile, WriteGameScriptAssets(AudioVideoGameMixerScripts()));
    files.emplace_back("level0", std::move(level));
    files.emplace_back("sharedassets0.assets", WriteAudioVideoGameSharedAssets());
    files.emplace_back(kAudioVideoGameClipResource, std::vector<uint8_t>(ogg.begin(), ogg.end()));
    return WriteGameDataFolder(dataFolder, QUELT_AUDIO_VIDEO_GAME_SCRIPT_ASSEMBLY, AudioVideoGameMixerScripts(), files, error);
}

bool WriteAudioVideoGameMilestone(const std::string& dataFolder, std::string* error)
{
    if (!GameObject::GetClassTypeRecord()->HasRuntimeIndex() || AudioMixer::GetClassTypeRecord() == nullptr)
        return GameWritingFail(error, "the engine's classes are not registered");
    const std::string ogg = WriteTwoToneOggVorbis();
    if (ogg.empty())
        return GameWritingFail(error, "the Ogg Vorbis encoder refused the two-tone clip");
    const WebMFixture webm = WriteWebMFixture(AudioVideoGameMilestoneVideoOptions());
    // The frames must number 60, as the level's VideoClip will claim.
    if (webm.file.empty() || webm.frames.size() != size_t(kAudioVideoGameMilestoneVideoFrames))
        return GameWritingFail(error, "the WebM fixture writer refused the numbered clip");
    const std::string movie = WriteOggTheora(AudioVideoGameMilestoneMovieOptions());
    if (movie.empty())
        return GameWritingFail(error, "the Theora encoder refused the numbered movie");
    // All three media are encoded by now: the level needs the sizes of the sound and the video and
    // the movie's bytes themselves.
    std::vector<uint8_t> level = WriteAudioVideoGameMilestoneLevel(ogg.size(), webm.file.size(), movie, error);
    if (level.empty())
        return false;
    // Sound first, then video: the level has already stored ogg.size() as the video's offset, so
    // changing this order, or adding padding between them, would make both clips read the wrong
    // bytes.
    std::vector<uint8_t> resource(ogg.begin(), ogg.end());
    resource.insert(resource.end(), webm.file.begin(), webm.file.end());
    GameDataFiles files;
    // `true` brings in the video module and the decode shader; the mixer scene, which has no
    // player, passes `false`.
    files.emplace_back("globalgamemanagers", WriteAudioVideoGameManagers(AudioVideoGameMilestoneScripts(), true));
    files.emplace_back(kGameScriptsFile, WriteGameScriptAssets(AudioVideoGameMilestoneScripts()));
    files.emplace_back("level0", std::move(level));
    files.emplace_back("sharedassets0.assets", WriteAudioVideoGameSharedAssets());
    files.emplace_back(kAudioVideoGameClipResource, std::move(resource));
    return WriteGameDataFolder(dataFolder, QUELT_AUDIO_VIDEO_GAME_SCRIPT_ASSEMBLY, AudioVideoGameMilestoneScripts(), files, error);
}

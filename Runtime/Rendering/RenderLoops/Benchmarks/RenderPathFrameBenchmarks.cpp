// One camera's frame at 1280 x 720 on each rendering path (1 forward, 2 legacy deferred lighting,
// 3 deferred shading) on the GL device over llvmpipe, against a raw GL program with the same
// passes and targets on the same offscreen context.
//
// The scene is the scene harness's lit scene (Tests/ShaderFixtures/RenderPathsLitScene.h): the
// ground and the cube in "Sample/Lit", the flat ambient, the directional light and the two point
// lights (one crossing the near plane, one small and inside the view), lit in gamma space. Left
// out, so that both sides draw the same passes: shadows (no light casts one here), the spot light
// with its cookie, the reflection probe and the reflections stage (turned off in the graphics
// settings: without a probe it would clear its target and composite nothing), the depth-normals
// texture.
//
// Engine side: a frame is the renderers' and lights' update, RenderManager::RenderOffscreenCameras
// between the device's BeginFrame and EndFrame, and glFinish. Peers, each frame ending in glFinish:
//   forward   the camera target (RGBA8, depth-stencil): per object the base pass (ambient and the
//             directional light), then one additive pass per point light (One / One);
//   legacy    a normals pass (RGBA8 and the depth-stencil texture), one pass per light into a light
//             buffer (RGBA8, cleared to white, DstColor / Zero multiplying exp2(-light)), the final
//             pass drawing the objects again into the camera target over the same depth;
//   deferred  the G-buffer pass into four targets (albedo RGBA8, specular RGBA8, normal and the
//             lighting target RGB10_A2, the lighting target starting at exp2(-albedo * ambient)),
//             one pass per light multiplying the lighting target, the final pass decoding it into
//             the camera target.
// The peers' shaders do the per-pixel work "Sample/Lit" and the deferred lighting shaders do (the
// albedo texture read, the SH ambient through the sRGB curve in the base, G-buffer and final
// passes, a point light's falloff through a world-to-light matrix), so that the ratio measures
// the engine's own cost, not two shaders. A point light's pass covers the screen rectangle of its
// range's box (the whole screen when the box reaches behind the near plane), where the engine
// bounds it by its volume; each light pass reads depth, normal (and albedo) at its pixel. The
// peers sample the depth texture where it was drawn; the engine's deferred paths copy it first
// (into "Deferred Depth", as they must on GL, since their light volumes test against the bound
// depth): that copy is the engine's own cost here. "draws", "passes" and "targets" are the
// engine's draw calls, SetPass calls and render-target changes in one frame.
//
// Wall time is the measure: on both sides most of a frame is the software rasteriser's work on
// its own threads, which the calling thread's CPU time does not count. The engine's frame is
// checked once, after the timed frames, against the peer's frame (drawn then, on the same context):
// at most 0.5% of the pixels may differ by more than 3 in a channel, and at least a quarter of the
// frame must not be the background, so that an empty frame cannot be timed. A frame that fails the
// check fails the benchmark.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <system_error>
#include <vector>

#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/Textures/TextureGLES.h"
#include "Runtime/Math/ColorUtilities.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Player/Settings/GraphicsSettings.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/RenderManager.h"
#include "Runtime/Rendering/Core/Benchmarks/CoreBenchmarkBuiltinResources.h"
#include "Runtime/Rendering/Core/Benchmarks/CoreBenchmarkCubeRenderers.h"
#include "Runtime/Rendering/Core/Benchmarks/CoreBenchmarkGLDevice.h"
#include "Runtime/Rendering/Core/Benchmarks/CoreBenchmarkRenderTexture.h"
#include "Runtime/Rendering/Culling/RendererRegistry.h"
#include "Runtime/Rendering/Culling/Tests/RegistryFlattenRun.h"
#include "Runtime/Rendering/Lighting/LightManager.h"
#include "Runtime/Rendering/Shaders/Shader.h"
#include "Runtime/Rendering/Textures/BuiltinTextures.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTargetBinding.h"
#include "Runtime/Serialization/StoredObjects/StoredObjectManager.h"
#include "Tests/ShaderFixtures/GfxSceneCubeObjects.h"
#include "Tests/ShaderFixtures/RenderPathsLitScene.h"
#include "Tests/ShaderFixtures/ShaderFixtureFile.h"
#include "Tests/ShaderFixtures/ShaderFixtureScratchFile.h"

namespace
{
constexpr int32_t kPathBenchWidth = 1280;
constexpr int32_t kPathBenchHeight = 720;
constexpr int32_t kPathBenchSolidColor = 2;
/// The lights the benchmark draws: the scene's own up to its spot light.
constexpr size_t kPathBenchLights = kRenderPathsSpotLight;
constexpr int32_t kPathBenchTolerance = 3;
constexpr double kPathBenchDifferingShare = 0.005;
constexpr double kPathBenchDrawnShare = 0.25;

const char* PathBenchName(int32_t path)
{
    return path == kRenderPathForward ? "forward" : path == kRenderPathLegacyDeferred ? "legacy deferred" : "deferred shading";
}

/// The frame of the camera target as RGBA8 rows, bottom first.
std::vector<uint8_t> ReadPathBenchTexture(GLApiWrapper& gl, GLuint texture)
{
    std::vector<uint8_t> texels(size_t(kPathBenchWidth) * kPathBenchHeight * 4);
    gl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
    gl.glBindTexture(GL_TEXTURE_2D, texture);
    gl.glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    gl.glBindTexture(GL_TEXTURE_2D, 0);
    return texels;
}

/// What the peer needs of the scene, taken from the engine's objects: each object's matrices, the
/// camera's view-projection and the lights.
struct PathBenchPeerScene
{
    Matrix4x4f objectToWorld[2];
    Matrix4x4f viewProjection;
    Matrix4x4f clipToWorld;
    /// Per light: xyz towards a directional light (w 0) or a point light's position (w 1), the
    /// colour and 1 / range².
    float lightVectors[kPathBenchLights][4];
    float lightColors[kPathBenchLights][3];
    float lightInverseRangeSquared[kPathBenchLights];
    /// The ambient probe's constant term (linear).
    float ambient[3];
    float background[4];
};

// ---------------------------------------------------------------------------------------------
// The engine side

int PathBenchGammaColorSpace()
{
    return 0;
}

/// The lit scene on the GL device: the built-in resources, "Sample/Lit" from the fixture file, the
/// settings, the ground and the cube, the lights and the camera drawing into its render texture.
class PathBenchEngineScene
{
public:
    explicit PathBenchEngineScene(benchmark::State& state) : m_Resources(state)
    {
        if (!m_Resources.Ready())
            return;
        // The scene is lit in gamma space, as the sample game's player settings say: the lights'
        // colours reach the shaders as they are set.
        SetActiveColorSpaceHook(&PathBenchGammaColorSpace);
        StartCoreBenchmarkRendererWorld();
        SetRenderTargetScreenSizeOverride(kPathBenchWidth, kPathBenchHeight);
        CreateRenderManager();
        m_OwnsLightManager = GetLightManager() == nullptr;
        CreateLightManager();
        std::string error;
        if (!LoadSampleLit(error) || !InstallRenderPathsLitSettings(m_Settings, error))
        {
            state.SkipWithError(error.c_str());
            return;
        }
        // Without a probe the reflections stage would clear its target and composite nothing.
        m_Settings.graphics->GetBuiltinShaderSettings(kBuiltinShaderDeferredReflections).mode = BuiltinShaderSettings::kModeDisabled;
        if (!MakeObjects(error))
        {
            state.SkipWithError(error.c_str());
            return;
        }
        m_Ready = true;
    }
    ~PathBenchEngineScene()
    {
        if (!m_Resources.Ready())
            return;
        RenderTexture::SetActive(nullptr);
        if (m_Camera != nullptr)
            DestroyGameObject(*m_Camera->GetGameObjectPtr());
        for (GameObject* light : m_Lights)
            if (light != nullptr)
                DestroyGameObject(*light);
        for (GameObject*& object : m_Objects.objects)
            DestroyGfxSceneCubeObject(object);
        if (m_Objects.material != nullptr)
            DestroyObjectInstance(m_Objects.material);
        if (m_Objects.cube != nullptr)
            DestroyObjectInstance(m_Objects.cube);
        if (m_Target != nullptr)
            DestroyObjectInstance(m_Target);
        if (m_OwnsLightManager)
            DestroyLightManager();
        if (m_Objects.madeBuiltinTextures)
            DestroyBuiltinTextures();
        RestoreRenderPathsLitSettings(m_Settings);
        StopCoreBenchmarkRendererWorld({}, {m_SampleLit});
        ClearRenderTargetScreenSizeOverride();
        SetActiveColorSpaceHook(nullptr);
        if (!m_Folder.empty())
        {
            std::error_code ignored;
            std::filesystem::remove_all(m_Folder, ignored);
        }
    }
    PathBenchEngineScene(const PathBenchEngineScene&) = delete;
    PathBenchEngineScene& operator=(const PathBenchEngineScene&) = delete;

    bool Ready() const { return m_Ready; }
    RenderTexture& Target() { return *m_Target; }

    /// False when the device offers no such path.
    bool SetPath(int32_t path)
    {
        m_Camera->SetRenderingPath(path);
        return m_Camera->GetActualRenderingPath() == path;
    }

    void RenderFrame(GfxDeviceGLES& device)
    {
        RegistryFlattenRun::UpdateRenderers(GetRendererRegistry());
        UpdateCullingSceneAndLights();
        device.BeginFrame();
        GetRenderManager()->RenderOffscreenCameras();
        device.EndFrame();
        device.GetApi().glFinish();
    }

    PathBenchPeerScene PeerScene()
    {
        PathBenchPeerScene peer {};
        for (int32_t i = 0; i < 2; ++i)
            peer.objectToWorld[i] =
                static_cast<Transform*>(FindComponentOfType(*m_Objects.objects[i], *Transform::GetClassTypeRecord()))->GetLocalToWorldMatrix();
        MultiplyMatrices4x4(m_Camera->GetProjectionMatrix(), m_Camera->GetWorldToCameraMatrix(), peer.viewProjection);
        peer.viewProjection.Invert(peer.clipToWorld);
        for (size_t i = 0; i < kPathBenchLights; ++i)
        {
            const GfxSceneLightEntry& light = kRenderPathsLights[i];
            const double* f = light.forward;
            const double length = std::sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]);
            const bool directional = light.type == kLightDirectional;
            for (int32_t axis = 0; axis < 3; ++axis)
            {
                peer.lightVectors[i][axis] = directional ? float(-f[axis] / length) : float(light.position[axis]);
                peer.lightColors[i][axis] = light.color[axis];
            }
            peer.lightVectors[i][3] = directional ? 0.0f : 1.0f;
            peer.lightInverseRangeSquared[i] = 1.0f / (light.range * light.range);
        }
        for (int32_t channel = 0; channel < 3; ++channel)
            peer.ambient[channel] = kRenderPathsAmbient[channel];
        std::copy(std::begin(kRenderPathsBackground), std::end(kRenderPathsBackground), peer.background);
        return peer;
    }

private:
    bool LoadSampleLit(std::string& error)
    {
        m_SampleLit = LoadShaderFromScratchFixtureFile("/tmp/QueltPathBenchXXXXXX", kShaderFixtureSampleLit, "Sample/Lit", m_Folder, error);
        if (m_SampleLit == nullptr)
            return false;
        return true;
    }

    bool MakeObjects(std::string& error)
    {
        core::string reason;
        if (!MakeGfxSceneLitGroundAndCubeObjects(*m_SampleLit, kRenderPathsLayer, kRenderPathsPoses[0], kRenderPathsGroundSide,
                kRenderPathsPoses[1], m_Objects, reason))
        {
            error = reason.c_str();
            return false;
        }
        for (size_t i = 0; i < kPathBenchLights; ++i)
        {
            GfxSceneLightEntry entry = kRenderPathsLights[i];
            entry.shadows = 0;
            m_Lights[i] = MakeGfxSceneLight(entry, kRenderPathsLayer, reason);
            if (!reason.empty())
            {
                error = reason.c_str();
                return false;
            }
        }
        // 24-bit depth with stencil, which both deferred paths mark.
        m_Target = MakeCoreBenchmarkRenderTexture(kPathBenchWidth, kPathBenchHeight, kDepthFormat24);
        if (m_Target == nullptr)
        {
            error = "the camera's render texture was not made";
            return false;
        }
        m_Camera = &MakeGfxSceneCubeCamera("Main", 0.0f, kPathBenchSolidColor, kRenderPathsLayer, kRenderPathsBackground, kRenderPathsView,
            kRenderPathsNear, kRenderPathsFar);
        m_Camera->SetAspect(float(kPathBenchWidth) / float(kPathBenchHeight));
        m_Camera->GetGameObjectPtr()->Activate();
        m_Camera->SetTargetTexture(m_Target);
        // The camera was filed among the on-screen ones when its GameObject became active.
        GetRenderManager()->RemoveCamera(m_Camera);
        GetRenderManager()->AddCamera(m_Camera);
        GetRenderManager()->ApplyPendingCameraChanges();
        return true;
    }

    CoreBenchmarkBuiltinResources m_Resources;
    std::string m_Folder;
    Shader* m_SampleLit = nullptr;
    RenderPathsLitSettings m_Settings;
    GfxSceneLitGroundAndCube m_Objects;
    GameObject* m_Lights[kPathBenchLights] = {};
    Camera* m_Camera = nullptr;
    RenderTexture* m_Target = nullptr;
    bool m_OwnsLightManager = false;
    bool m_Ready = false;
};

// ---------------------------------------------------------------------------------------------
// The raw GL peer

/// The unit the albedo texture is bound at, after the passes' own inputs.
constexpr int32_t kPathPeerMainTexUnit = 4;
constexpr size_t kPathPeerPrograms = 8;

const char* const kPathPeerGeometryVertex = R"(#version 450
layout(location = 0) in vec3 position;
layout(location = 1) in vec3 normal;
// The cube mesh has no uv: the attribute is left disabled and reads 0, as the engine's does.
layout(location = 2) in vec2 texcoord;
uniform mat4 u_ObjectToWorld;
uniform mat3 u_NormalToWorld;
uniform mat4 u_ViewProjection;
out vec3 v_World;
out vec3 v_Normal;
out vec2 v_TexCoord;
void main()
{
    vec4 world = u_ObjectToWorld * vec4(position, 1.0);
    v_World = world.xyz;
    v_Normal = u_NormalToWorld * normal;
    v_TexCoord = texcoord;
    gl_Position = u_ViewProjection * world;
}
)";

const char* const kPathPeerScreenVertex = R"(#version 450
uniform vec4 u_Rect; // the quad's corners in clip space: x0, y0, x1, y1
void main()
{
    vec2 corner = vec2((gl_VertexID & 1) != 0 ? u_Rect.z : u_Rect.x, (gl_VertexID & 2) != 0 ? u_Rect.w : u_Rect.y);
    gl_Position = vec4(corner, 0.0, 1.0);
}
)";

// The formula of "Sample/Lit", evaluated per pixel as that shader does: the albedo sampled from
// "_MainTex" (the built-in white), the ambient of the SH coefficients
// put through the sRGB curve, and per light colour * max(0, n.l) * attenuation, a point light's
// over its position through the world-to-light matrix (scaled by 1 / range).
const char* const kPathPeerLighting = R"(
uniform sampler2D u_MainTex;
uniform vec4 u_SHAr;
uniform vec4 u_SHAg;
uniform vec4 u_SHAb;
uniform vec4 u_SHBr;
uniform vec4 u_SHBg;
uniform vec4 u_SHBb;
uniform vec4 u_SHC;
uniform vec4 u_LightVector;
uniform vec3 u_LightColor;
uniform mat4 u_WorldToLight;
vec3 Albedo(vec2 uv)
{
    return texture(u_MainTex, uv).rgb;
}
vec3 LinearToGamma(vec3 linear)
{
    vec3 c = max(linear, vec3(0.0));
    return mix(12.92 * c, 1.055 * pow(c, vec3(1.0 / 2.4)) - 0.055, step(vec3(0.0031308), c));
}
vec3 AmbientSH(vec3 n)
{
    vec4 n1 = vec4(n, 1.0);
    vec3 l1 = vec3(dot(u_SHAr, n1), dot(u_SHAg, n1), dot(u_SHAb, n1));
    vec4 n2 = n.xyzz * n.yzzx;
    vec3 l2 = vec3(dot(u_SHBr, n2), dot(u_SHBg, n2), dot(u_SHBb, n2));
    return max(l1 + l2 + u_SHC.rgb * (n.x * n.x - n.y * n.y), vec3(0.0));
}
vec3 Ambient(vec3 n)
{
    return LinearToGamma(AmbientSH(n));
}
float LightAttenuation(float t)
{
    float inverse = 1.0 / (25.0 * t + 1.0);
    if (t < 0.64)
        return inverse;
    if (t > 1.0)
        return 0.0;
    return inverse * (1.0 - (t - 0.64) / 0.36);
}
vec3 LightTerm(vec3 world, vec3 n)
{
    vec3 towards = normalize(u_LightVector.xyz - world * u_LightVector.w);
    float attenuation = 1.0;
    if (u_LightVector.w != 0.0)
    {
        vec3 inLight = (u_WorldToLight * vec4(world, 1.0)).xyz;
        attenuation = LightAttenuation(dot(inLight, inLight));
    }
    return u_LightColor * (max(0.0, dot(n, towards)) * attenuation);
}
// The world position under a pixel, from the depth texture.
uniform sampler2D u_Depth;
uniform mat4 u_ClipToWorld;
uniform vec2 u_TargetSize;
bool WorldAtPixel(out vec3 world)
{
    float depth = texelFetch(u_Depth, ivec2(gl_FragCoord.xy), 0).r;
    if (depth >= 1.0)
        return false;
    vec4 clip = vec4(gl_FragCoord.xy / u_TargetSize * 2.0 - 1.0, depth * 2.0 - 1.0, 1.0);
    vec4 w = u_ClipToWorld * clip;
    world = w.xyz / w.w;
    return true;
}
)";

const char* const kPathPeerForwardFragment = R"(
in vec3 v_World;
in vec3 v_Normal;
in vec2 v_TexCoord;
layout(location = 0) out vec4 color;
void main()
{
    vec3 albedo = Albedo(v_TexCoord);
    vec3 n = normalize(v_Normal);
    vec3 light = LightTerm(v_World, n);
#ifndef FORWARD_ADD
    light += Ambient(n);
#endif
    color = vec4(albedo * light, 1.0);
}
)";

const char* const kPathPeerNormalsFragment = R"(#version 450
in vec3 v_World;
in vec3 v_Normal;
layout(location = 0) out vec4 color;
void main() { color = vec4(normalize(v_Normal) * 0.5 + 0.5, 0.0); }
)";

const char* const kPathPeerLegacyLightFragment = R"(
uniform sampler2D u_Normals;
layout(location = 0) out vec4 color;
void main()
{
    vec3 world;
    if (!WorldAtPixel(world))
        discard;
    vec3 n = normalize(texelFetch(u_Normals, ivec2(gl_FragCoord.xy), 0).xyz * 2.0 - 1.0);
    color = vec4(exp2(-LightTerm(world, n)), 1.0);
}
)";

const char* const kPathPeerLegacyFinalFragment = R"(
in vec3 v_World;
in vec3 v_Normal;
in vec2 v_TexCoord;
uniform sampler2D u_LightBuffer;
layout(location = 0) out vec4 color;
void main()
{
    vec3 lights = -log2(max(texelFetch(u_LightBuffer, ivec2(gl_FragCoord.xy), 0).rgb, vec3(1.0 / 65536.0)));
    color = vec4(Albedo(v_TexCoord) * (lights + Ambient(normalize(v_Normal))), 1.0);
}
)";

const char* const kPathPeerGBufferFragment = R"(
in vec3 v_World;
in vec3 v_Normal;
in vec2 v_TexCoord;
layout(location = 0) out vec4 albedo;
layout(location = 1) out vec4 specular;
layout(location = 2) out vec4 normal;
layout(location = 3) out vec4 lighting;
void main()
{
    vec3 n = normalize(v_Normal);
    albedo = vec4(Albedo(v_TexCoord), 1.0);
    specular = vec4(0.0);
    normal = vec4(n * 0.5 + 0.5, 1.0);
    lighting = vec4(exp2(-(albedo.rgb * Ambient(n))), 1.0);
}
)";

const char* const kPathPeerDeferredLightFragment = R"(
uniform sampler2D u_Albedo;
uniform sampler2D u_Normals;
layout(location = 0) out vec4 color;
void main()
{
    vec3 world;
    if (!WorldAtPixel(world))
        discard;
    vec3 albedo = texelFetch(u_Albedo, ivec2(gl_FragCoord.xy), 0).rgb;
    vec3 n = normalize(texelFetch(u_Normals, ivec2(gl_FragCoord.xy), 0).xyz * 2.0 - 1.0);
    color = vec4(exp2(-(albedo * LightTerm(world, n))), 1.0);
}
)";

const char* const kPathPeerDeferredFinalFragment = R"(
uniform sampler2D u_Lighting;
layout(location = 0) out vec4 color;
void main()
{
    vec3 world;
    if (!WorldAtPixel(world))
        discard;
    color = vec4(-log2(max(texelFetch(u_Lighting, ivec2(gl_FragCoord.xy), 0).rgb, vec3(1.0 / 65536.0))), 1.0);
}
)";

/// A texture of the frame's size, sampled by texel fetches.
GLuint MakePathPeerTexture(GLApiWrapper& gl, GLenum internalFormat, GLenum format, GLenum type)
{
    GLuint texture = 0;
    gl.glGenTextures(1, &texture);
    gl.glBindTexture(GL_TEXTURE_2D, texture);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl.glTexImage2D(GL_TEXTURE_2D, 0, GLint(internalFormat), kPathBenchWidth, kPathBenchHeight, 0, format, type, nullptr);
    gl.glBindTexture(GL_TEXTURE_2D, 0);
    return texture;
}

/// A linked program of a vertex stage and a fragment stage (the lighting functions put in front
/// of it when `lit`, after `defines`); 0 with the log on stderr when it does not link.
GLuint MakePathPeerProgram(GLApiWrapper& gl, const char* vertexText, const char* fragmentText, bool lit, const char* defines = "")
{
    const std::string fragment =
        lit ? std::string("#version 450\n") + defines + kPathPeerLighting + fragmentText : std::string(fragmentText);
    const char* texts[2] = {vertexText, fragment.c_str()};
    const GLenum kinds[2] = {GL_VERTEX_SHADER, GL_FRAGMENT_SHADER};
    const GLuint program = gl.glCreateProgram();
    GLuint stages[2] = {};
    for (int32_t i = 0; i < 2; ++i)
    {
        stages[i] = gl.glCreateShader(kinds[i]);
        gl.glShaderSource(stages[i], 1, &texts[i], nullptr);
        gl.glCompileShader(stages[i]);
        gl.glAttachShader(program, stages[i]);
    }
    gl.glLinkProgram(program);
    for (GLuint stage : stages)
        gl.glDeleteShader(stage);
    GLint linked = 0;
    gl.glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked != 0)
        return program;
    char log[2048] = {};
    gl.glGetProgramInfoLog(program, sizeof(log), nullptr, log);
    std::fprintf(stderr, "a peer program did not link: %s\n", log);
    gl.glDeleteProgram(program);
    return 0;
}

/// The raw GL programs, targets and geometry of the three paths, on the device's context.
class PathBenchPeer
{
public:
    PathBenchPeer(GLApiWrapper& gl, const PathBenchPeerScene& scene) : m_GL(gl), m_Scene(scene)
    {
        MakeGeometry();
        m_Forward = MakePathPeerProgram(gl, kPathPeerGeometryVertex, kPathPeerForwardFragment, true);
        m_ForwardAdd = MakePathPeerProgram(gl, kPathPeerGeometryVertex, kPathPeerForwardFragment, true, "#define FORWARD_ADD\n");
        m_Normals = MakePathPeerProgram(gl, kPathPeerGeometryVertex, kPathPeerNormalsFragment, false);
        m_LegacyLight = MakePathPeerProgram(gl, kPathPeerScreenVertex, kPathPeerLegacyLightFragment, true);
        m_LegacyFinal = MakePathPeerProgram(gl, kPathPeerGeometryVertex, kPathPeerLegacyFinalFragment, true);
        m_GBuffer = MakePathPeerProgram(gl, kPathPeerGeometryVertex, kPathPeerGBufferFragment, true);
        m_DeferredLight = MakePathPeerProgram(gl, kPathPeerScreenVertex, kPathPeerDeferredLightFragment, true);
        m_DeferredFinal = MakePathPeerProgram(gl, kPathPeerScreenVertex, kPathPeerDeferredFinalFragment, true);
        m_Color = MakePathPeerTexture(gl, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE);
        const uint8_t white[4] = {255, 255, 255, 255};
        gl.glGenTextures(1, &m_White);
        gl.glBindTexture(GL_TEXTURE_2D, m_White);
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
        gl.glBindTexture(GL_TEXTURE_2D, 0);
        m_Depth = MakePathPeerTexture(gl, GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8);
        m_Albedo = MakePathPeerTexture(gl, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE);
        m_Specular = MakePathPeerTexture(gl, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE);
        m_NormalsTarget = MakePathPeerTexture(gl, GL_RGB10_A2, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV);
        m_Lighting = MakePathPeerTexture(gl, GL_RGB10_A2, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV);
        m_LegacyNormals = MakePathPeerTexture(gl, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE);
        m_LightBuffer = MakePathPeerTexture(gl, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE);
        m_CameraTarget = MakeFramebuffer({m_Color}, true);
        m_LegacyNormalsTarget = MakeFramebuffer({m_LegacyNormals}, true);
        m_LightBufferTarget = MakeFramebuffer({m_LightBuffer}, false);
        m_GBufferTarget = MakeFramebuffer({m_Albedo, m_Specular, m_NormalsTarget, m_Lighting}, true);
        m_LightingTarget = MakeFramebuffer({m_Lighting}, false);
        m_FinalTarget = MakeFramebuffer({m_Color}, false);
        m_Ready = m_Forward != 0 && m_ForwardAdd != 0 && m_Normals != 0 && m_LegacyLight != 0 && m_LegacyFinal != 0 && m_GBuffer != 0 && m_DeferredLight != 0
            && m_DeferredFinal != 0 && m_Complete;
        for (size_t i = 0; i < kPathBenchLights; ++i)
        {
            m_LightRects[i] = LightRect(i);
            WorldToLight(i, m_WorldToLight[i]);
        }
        for (int32_t object = 0; object < 2; ++object)
            NormalToWorld(object, m_NormalToWorld[object]);
        if (m_Ready)
            for (size_t i = 0; i < kPathPeerPrograms; ++i)
                SetConstants(i);
    }
    ~PathBenchPeer()
    {
        GLApiWrapper& gl = m_GL;
        gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
        gl.glUseProgram(0);
        gl.glBindVertexArray(0);
        for (GLuint framebuffer : {m_CameraTarget, m_LegacyNormalsTarget, m_LightBufferTarget, m_GBufferTarget, m_LightingTarget, m_FinalTarget})
            gl.glDeleteFramebuffers(1, &framebuffer);
        for (GLuint texture : {m_White, m_Color, m_Depth, m_Albedo, m_Specular, m_NormalsTarget, m_Lighting, m_LegacyNormals, m_LightBuffer})
            gl.glDeleteTextures(1, &texture);
        for (GLuint program : Programs())
            gl.glDeleteProgram(program);
        gl.glDeleteBuffers(2, m_Buffers);
        gl.glDeleteVertexArrays(1, &m_VertexArray);
        gl.glDeleteVertexArrays(1, &m_EmptyArray);
    }
    PathBenchPeer(const PathBenchPeer&) = delete;
    PathBenchPeer& operator=(const PathBenchPeer&) = delete;

    bool Ready() const { return m_Ready; }
    GLuint Frame() const { return m_Color; }

    void DrawFrame(int32_t path)
    {
        GLApiWrapper& gl = m_GL;
        gl.glViewport(0, 0, kPathBenchWidth, kPathBenchHeight);
        gl.glDisable(GL_CULL_FACE);
        gl.glDisable(GL_STENCIL_TEST);
        gl.glDisable(GL_SCISSOR_TEST);
        gl.glDisable(GL_BLEND);
        gl.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        gl.glDepthMask(GL_TRUE);
        if (path == kRenderPathForward)
            DrawForward();
        else if (path == kRenderPathLegacyDeferred)
            DrawLegacy();
        else
            DrawDeferred();
        gl.glFinish();
    }

private:
    GLuint MakeFramebuffer(std::initializer_list<GLuint> colors, bool withDepth)
    {
        GLApiWrapper& gl = m_GL;
        GLuint framebuffer = 0;
        gl.glGenFramebuffers(1, &framebuffer);
        gl.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        GLenum buffers[4] = {};
        GLsizei count = 0;
        for (GLuint color : colors)
        {
            gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GLenum(GL_COLOR_ATTACHMENT0 + count), GL_TEXTURE_2D, color, 0);
            buffers[count] = GLenum(GL_COLOR_ATTACHMENT0 + count);
            ++count;
        }
        if (withDepth)
            gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D, m_Depth, 0);
        gl.glDrawBuffers(count, buffers);
        m_Complete = m_Complete && gl.glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
        return framebuffer;
    }

    /// The unit cube of the scene's mesh: 24 positions with their face's normal, two triangles a face.
    void MakeGeometry()
    {
        GLApiWrapper& gl = m_GL;
        std::vector<float> vertices;
        for (uint32_t v = 0; v < 24; ++v)
        {
            const uint32_t axis = v / 8;
            float position[3] = {};
            position[(axis + 1) % 3] = (v & 1) ? 0.5f : -0.5f;
            position[(axis + 2) % 3] = (v & 2) ? 0.5f : -0.5f;
            position[axis] = (v & 4) ? 0.5f : -0.5f;
            float normal[3] = {};
            normal[axis] = position[axis] * 2.0f;
            vertices.insert(vertices.end(), position, position + 3);
            vertices.insert(vertices.end(), normal, normal + 3);
        }
        std::vector<uint16_t> indices;
        for (uint16_t face = 0; face < 6; ++face)
            for (const uint16_t corner : {0, 1, 2, 2, 1, 3})
                indices.push_back(uint16_t(face * 4 + corner));
        gl.glGenVertexArrays(1, &m_EmptyArray);
        gl.glGenVertexArrays(1, &m_VertexArray);
        gl.glGenBuffers(2, m_Buffers);
        gl.glBindVertexArray(m_VertexArray);
        gl.glBindBuffer(GL_ARRAY_BUFFER, m_Buffers[0]);
        gl.glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(float)), vertices.data(), GL_STATIC_DRAW);
        gl.glEnableVertexAttribArray(0);
        gl.glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 24, nullptr);
        gl.glEnableVertexAttribArray(1);
        gl.glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 24, reinterpret_cast<const void*>(uintptr_t(12)));
        gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_Buffers[1]);
        gl.glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices.size() * sizeof(uint16_t)), indices.data(), GL_STATIC_DRAW);
        gl.glBindVertexArray(0);
    }

    /// The clip-space rectangle a light's pass covers: the whole screen for a directional light
    /// and for a point light whose range's box reaches behind the near plane, else that box's.
    std::array<float, 4> LightRect(size_t light) const
    {
        std::array<float, 4> rect = {-1.0f, -1.0f, 1.0f, 1.0f};
        if (m_Scene.lightVectors[light][3] == 0.0f)
            return rect;
        const float range = 1.0f / std::sqrt(m_Scene.lightInverseRangeSquared[light]);
        float low[2] = {1.0f, 1.0f}, high[2] = {-1.0f, -1.0f};
        for (int32_t corner = 0; corner < 8; ++corner)
        {
            const Vector3f p(m_Scene.lightVectors[light][0] + ((corner & 1) ? range : -range),
                m_Scene.lightVectors[light][1] + ((corner & 2) ? range : -range), m_Scene.lightVectors[light][2] + ((corner & 4) ? range : -range));
            const Matrix4x4f& m = m_Scene.viewProjection;
            const float w = m.Get(3, 0) * p.x + m.Get(3, 1) * p.y + m.Get(3, 2) * p.z + m.Get(3, 3);
            if (w <= kRenderPathsNear)
                return rect;
            for (int32_t axis = 0; axis < 2; ++axis)
            {
                const float c = (m.Get(axis, 0) * p.x + m.Get(axis, 1) * p.y + m.Get(axis, 2) * p.z + m.Get(axis, 3)) / w;
                low[axis] = std::min(low[axis], c);
                high[axis] = std::max(high[axis], c);
            }
        }
        return {std::max(low[0], -1.0f), std::max(low[1], -1.0f), std::min(high[0], 1.0f), std::min(high[1], 1.0f)};
    }

    /// Where a program keeps the uniforms that change between its draws.
    struct PeerUniforms
    {
        GLint objectToWorld = -1, normalToWorld = -1, lightVector = -1, lightColor = -1, worldToLight = -1, rect = -1;
    };

    std::array<GLuint, kPathPeerPrograms> Programs() const
    {
        return {m_Forward, m_ForwardAdd, m_Normals, m_LegacyLight, m_LegacyFinal, m_GBuffer, m_DeferredLight, m_DeferredFinal};
    }

    /// The uniforms that stay for the program's life: the scene's matrices and SH, the target's
    /// size and the texture units; and where the others are.
    void SetConstants(size_t index)
    {
        GLApiWrapper& gl = m_GL;
        const GLuint program = Programs()[index];
        gl.glUseProgram(program);
        gl.glUniformMatrix4fv(gl.glGetUniformLocation(program, "u_ViewProjection"), 1, GL_FALSE, m_Scene.viewProjection.GetPtr());
        gl.glUniformMatrix4fv(gl.glGetUniformLocation(program, "u_ClipToWorld"), 1, GL_FALSE, m_Scene.clipToWorld.GetPtr());
        const char* const constantTerms[3] = {"u_SHAr", "u_SHAg", "u_SHAb"};
        for (int32_t channel = 0; channel < 3; ++channel)
        {
            const float term[4] = {0.0f, 0.0f, 0.0f, m_Scene.ambient[channel]};
            gl.glUniform4fv(gl.glGetUniformLocation(program, constantTerms[channel]), 1, term);
        }
        const float none[4] = {};
        for (const char* name : {"u_SHBr", "u_SHBg", "u_SHBb", "u_SHC"})
            gl.glUniform4fv(gl.glGetUniformLocation(program, name), 1, none);
        const float size[2] = {float(kPathBenchWidth), float(kPathBenchHeight)};
        gl.glUniform2fv(gl.glGetUniformLocation(program, "u_TargetSize"), 1, size);
        const struct
        {
            const char* name;
            int32_t unit;
        } samplers[] = {{"u_MainTex", kPathPeerMainTexUnit}, {"u_Depth", 0}, {"u_Normals", 1}, {"u_Albedo", 2}, {"u_LightBuffer", 0},
            {"u_Lighting", 1}};
        for (const auto& sampler : samplers)
            gl.glUniform1i(gl.glGetUniformLocation(program, sampler.name), sampler.unit);
        PeerUniforms& uniforms = m_Uniforms[index];
        uniforms.objectToWorld = gl.glGetUniformLocation(program, "u_ObjectToWorld");
        uniforms.normalToWorld = gl.glGetUniformLocation(program, "u_NormalToWorld");
        uniforms.lightVector = gl.glGetUniformLocation(program, "u_LightVector");
        uniforms.lightColor = gl.glGetUniformLocation(program, "u_LightColor");
        uniforms.worldToLight = gl.glGetUniformLocation(program, "u_WorldToLight");
        uniforms.rect = gl.glGetUniformLocation(program, "u_Rect");
    }

    /// Makes `program` current with the albedo texture bound; its uniform locations.
    const PeerUniforms& Use(GLuint program)
    {
        GLApiWrapper& gl = m_GL;
        gl.glUseProgram(program);
        gl.glActiveTexture(GLenum(GL_TEXTURE0 + kPathPeerMainTexUnit));
        gl.glBindTexture(GL_TEXTURE_2D, m_White);
        const std::array<GLuint, kPathPeerPrograms> programs = Programs();
        return m_Uniforms[size_t(std::find(programs.begin(), programs.end(), program) - programs.begin())];
    }

    /// World to light: less the position, over the range.
    void WorldToLight(size_t light, float (&out)[16]) const
    {
        const float scale = std::sqrt(m_Scene.lightInverseRangeSquared[light]);
        std::fill(std::begin(out), std::end(out), 0.0f);
        for (int32_t axis = 0; axis < 3; ++axis)
        {
            out[axis * 5] = scale;
            out[12 + axis] = -m_Scene.lightVectors[light][axis] * scale;
        }
        out[15] = 1.0f;
    }

    /// The normals' matrix: the inverse's transpose, its upper 3 x 3 column-major.
    void NormalToWorld(int32_t object, float (&out)[9]) const
    {
        Matrix4x4f inverse;
        m_Scene.objectToWorld[object].Invert(inverse);
        for (int32_t column = 0; column < 3; ++column)
            for (int32_t row = 0; row < 3; ++row)
                out[column * 3 + row] = inverse.Get(column, row);
    }

    void SetLight(const PeerUniforms& uniforms, size_t light)
    {
        GLApiWrapper& gl = m_GL;
        gl.glUniform4fv(uniforms.lightVector, 1, m_Scene.lightVectors[light]);
        gl.glUniform3fv(uniforms.lightColor, 1, m_Scene.lightColors[light]);
        gl.glUniformMatrix4fv(uniforms.worldToLight, 1, GL_FALSE, m_WorldToLight[light]);
    }

    void BindTexture(int32_t unit, GLuint texture)
    {
        m_GL.glActiveTexture(GLenum(GL_TEXTURE0 + unit));
        m_GL.glBindTexture(GL_TEXTURE_2D, texture);
    }

    void DrawObject(const PeerUniforms& uniforms, int32_t object)
    {
        GLApiWrapper& gl = m_GL;
        gl.glUniformMatrix4fv(uniforms.objectToWorld, 1, GL_FALSE, m_Scene.objectToWorld[object].GetPtr());
        gl.glUniformMatrix3fv(uniforms.normalToWorld, 1, GL_FALSE, m_NormalToWorld[object]);
        gl.glBindVertexArray(m_VertexArray);
        gl.glDrawElements(GL_TRIANGLES, 36, GL_UNSIGNED_SHORT, nullptr);
    }

    void DrawLightQuad(const PeerUniforms& uniforms, size_t light)
    {
        GLApiWrapper& gl = m_GL;
        const std::array<float, 4>& rect = m_LightRects[light];
        if (rect[0] >= rect[2] || rect[1] >= rect[3])
            return;
        SetLight(uniforms, light);
        gl.glUniform4fv(uniforms.rect, 1, rect.data());
        gl.glBindVertexArray(m_EmptyArray);
        gl.glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    }

    void ClearCameraTarget(bool depth)
    {
        GLApiWrapper& gl = m_GL;
        gl.glBindFramebuffer(GL_FRAMEBUFFER, m_CameraTarget);
        gl.glClearColor(m_Scene.background[0], m_Scene.background[1], m_Scene.background[2], m_Scene.background[3]);
        gl.glClearDepth(1.0);
        gl.glClearStencil(0);
        gl.glClear(GL_COLOR_BUFFER_BIT | (depth ? GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT : 0));
    }

    void DrawForward()
    {
        GLApiWrapper& gl = m_GL;
        ClearCameraTarget(true);
        gl.glEnable(GL_DEPTH_TEST);
        gl.glDepthFunc(GL_LEQUAL);
        for (int32_t object = 0; object < 2; ++object)
        {
            gl.glDepthMask(GL_TRUE);
            gl.glDisable(GL_BLEND);
            const PeerUniforms& base = Use(m_Forward);
            SetLight(base, 0);
            DrawObject(base, object);
            gl.glDepthMask(GL_FALSE);
            gl.glEnable(GL_BLEND);
            gl.glBlendFuncSeparate(GL_ONE, GL_ONE, GL_ONE, GL_ONE);
            const PeerUniforms& add = Use(m_ForwardAdd);
            for (size_t light = 1; light < kPathBenchLights; ++light)
            {
                SetLight(add, light);
                DrawObject(add, object);
            }
        }
        gl.glDisable(GL_BLEND);
        gl.glDepthMask(GL_TRUE);
        UnbindTextures(kPathPeerMainTexUnit + 1);
    }

    // Both objects into a cleared target with its depth: the normals or G-buffer pass.
    void DrawGeometryPass(GLuint target, GLuint program)
    {
        GLApiWrapper& gl = m_GL;
        gl.glBindFramebuffer(GL_FRAMEBUFFER, target);
        gl.glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        gl.glClearDepth(1.0);
        gl.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        gl.glEnable(GL_DEPTH_TEST);
        gl.glDepthFunc(GL_LEQUAL);
        const PeerUniforms& uniforms = Use(program);
        for (int32_t object = 0; object < 2; ++object)
            DrawObject(uniforms, object);
    }

    // Each light's screen quad multiplied into the bound target, reading `textures` from unit 0 up.
    void DrawLightQuads(GLuint program, std::initializer_list<GLuint> textures)
    {
        GLApiWrapper& gl = m_GL;
        gl.glDisable(GL_DEPTH_TEST);
        gl.glEnable(GL_BLEND);
        gl.glBlendFuncSeparate(GL_DST_COLOR, GL_ZERO, GL_DST_ALPHA, GL_ZERO);
        const PeerUniforms& uniforms = Use(program);
        int32_t unit = 0;
        for (GLuint texture : textures)
            BindTexture(unit++, texture);
        for (size_t light = 0; light < kPathBenchLights; ++light)
            DrawLightQuad(uniforms, light);
        gl.glDisable(GL_BLEND);
    }

    void DrawLegacy()
    {
        GLApiWrapper& gl = m_GL;
        DrawGeometryPass(m_LegacyNormalsTarget, m_Normals);
        gl.glBindFramebuffer(GL_FRAMEBUFFER, m_LightBufferTarget);
        gl.glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
        gl.glClear(GL_COLOR_BUFFER_BIT);
        DrawLightQuads(m_LegacyLight, {m_Depth, m_LegacyNormals});

        ClearCameraTarget(false);
        gl.glEnable(GL_DEPTH_TEST);
        gl.glDepthFunc(GL_LEQUAL);
        gl.glDepthMask(GL_FALSE);
        const PeerUniforms& legacyFinalUniforms = Use(m_LegacyFinal);
        BindTexture(0, m_LightBuffer);
        for (int32_t object = 0; object < 2; ++object)
            DrawObject(legacyFinalUniforms, object);
        gl.glDepthMask(GL_TRUE);
        UnbindTextures(kPathPeerMainTexUnit + 1);
    }

    void DrawDeferred()
    {
        GLApiWrapper& gl = m_GL;
        DrawGeometryPass(m_GBufferTarget, m_GBuffer);
        gl.glBindFramebuffer(GL_FRAMEBUFFER, m_LightingTarget);
        DrawLightQuads(m_DeferredLight, {m_Depth, m_NormalsTarget, m_Albedo});

        // The final pass samples the G-buffer's depth, so its target has the colour alone.
        gl.glBindFramebuffer(GL_FRAMEBUFFER, m_FinalTarget);
        gl.glClearColor(m_Scene.background[0], m_Scene.background[1], m_Scene.background[2], m_Scene.background[3]);
        gl.glClear(GL_COLOR_BUFFER_BIT);
        const PeerUniforms& deferredFinalUniforms = Use(m_DeferredFinal);
        BindTexture(0, m_Depth);
        BindTexture(1, m_Lighting);
        const float whole[4] = {-1.0f, -1.0f, 1.0f, 1.0f};
        gl.glUniform4fv(deferredFinalUniforms.rect, 1, whole);
        gl.glBindVertexArray(m_EmptyArray);
        gl.glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        UnbindTextures(kPathPeerMainTexUnit + 1);
    }

    void UnbindTextures(int32_t count)
    {
        for (int32_t unit = count; unit-- > 0;)
        {
            m_GL.glActiveTexture(GLenum(GL_TEXTURE0 + unit));
            m_GL.glBindTexture(GL_TEXTURE_2D, 0);
        }
    }

    GLApiWrapper& m_GL;
    PathBenchPeerScene m_Scene;
    std::array<float, 4> m_LightRects[kPathBenchLights] = {};
    GLuint m_Forward = 0, m_ForwardAdd = 0, m_Normals = 0, m_LegacyLight = 0, m_LegacyFinal = 0, m_GBuffer = 0, m_DeferredLight = 0,
           m_DeferredFinal = 0;
    PeerUniforms m_Uniforms[kPathPeerPrograms];
    float m_WorldToLight[kPathBenchLights][16] = {};
    float m_NormalToWorld[2][9] = {};
    GLuint m_White = 0, m_Color = 0, m_Depth = 0, m_Albedo = 0, m_Specular = 0, m_NormalsTarget = 0, m_Lighting = 0, m_LegacyNormals = 0,
           m_LightBuffer = 0;
    GLuint m_CameraTarget = 0, m_LegacyNormalsTarget = 0, m_LightBufferTarget = 0, m_GBufferTarget = 0, m_LightingTarget = 0, m_FinalTarget = 0;
    GLuint m_Buffers[2] = {};
    GLuint m_VertexArray = 0, m_EmptyArray = 0;
    bool m_Complete = true;
    bool m_Ready = false;
};

/// The share of pixels of `engine` that differ from `peer` by more than the tolerance, and the
/// share that is not the background.
struct PathBenchComparison
{
    double differing = 0.0;
    double drawn = 0.0;
};

PathBenchComparison ComparePathBenchFrames(const std::vector<uint8_t>& engine, const std::vector<uint8_t>& peer)
{
    const int32_t background[3] = {int32_t(std::lround(kRenderPathsBackground[0] * 255.0f)),
        int32_t(std::lround(kRenderPathsBackground[1] * 255.0f)), int32_t(std::lround(kRenderPathsBackground[2] * 255.0f))};
    size_t differing = 0, drawn = 0;
    const size_t pixels = engine.size() / 4;
    for (size_t i = 0; i < pixels; ++i)
    {
        bool differs = false, isBackground = true;
        for (int32_t c = 0; c < 3; ++c)
        {
            differs = differs || std::abs(int32_t(engine[i * 4 + size_t(c)]) - int32_t(peer[i * 4 + size_t(c)])) > kPathBenchTolerance;
            isBackground = isBackground && std::abs(int32_t(engine[i * 4 + size_t(c)]) - background[c]) <= kPathBenchTolerance;
        }
        differing += differs ? 1 : 0;
        drawn += isBackground ? 0 : 1;
    }
    return {double(differing) / double(pixels), double(drawn) / double(pixels)};
}

/// The core benchmarks' GL device with the capabilities the player's device creation completes
/// (the deferred paths among them).
GfxDeviceGLES* StartPathBenchDevice()
{
    GfxDeviceGLES* device = StartCoreBenchmarkGLDevice();
    static const bool completed = [device] {
        if (device != nullptr)
            GetGpuCapabilities().PostInitialize();
        return device != nullptr;
    }();
    (void)completed;
    return device;
}

void BM_RenderPathGL(benchmark::State& state, int32_t path)
{
    GfxDeviceGLES* device = StartPathBenchDevice();
    if (device == nullptr)
    {
        state.SkipWithError("no GL device on an offscreen context");
        return;
    }
    PathBenchEngineScene scene(state);
    if (!scene.Ready())
        return;
    if (!scene.SetPath(path))
    {
        state.SkipWithError("the device offers no such rendering path");
        return;
    }
    // A warming frame makes the programs, the pooled targets and the meshes' buffers; the next is
    // counted.
    scene.RenderFrame(*device);
    GfxDeviceStats& stats = device->GetFrameStats();
    stats.ResetFrame();
    stats.BeginFrameStats();
    scene.RenderFrame(*device);
    stats.EndFrameStats();
    const GfxDeviceStatCounters counted = stats.GetCounters();
    stats.ResetFrame();
    state.counters["draws"] = counted.m_DrawCalls;
    state.counters["passes"] = counted.m_SetPassCalls;
    state.counters["targets"] = counted.m_RenderTextureChanges;
    for (auto _ : state)
        scene.RenderFrame(*device);

    // The last frame against the peer's frame of the same scene.
    const TextureGLES* target = FindTextureGLES(scene.Target().GetTextureID());
    if (target == nullptr)
    {
        state.SkipWithError("the camera target has no GL texture");
        return;
    }
    GLApiWrapper& gl = device->GetApi();
    const std::vector<uint8_t> engine = ReadPathBenchTexture(gl, target->glName);
    std::vector<uint8_t> peer;
    {
        PathBenchPeer raw(gl, scene.PeerScene());
        if (raw.Ready())
        {
            raw.DrawFrame(path);
            peer = ReadPathBenchTexture(gl, raw.Frame());
        }
    }
    device->InvalidateState();
    if (peer.empty())
    {
        state.SkipWithError("the peer's programs or targets were not made");
        return;
    }
    const PathBenchComparison comparison = ComparePathBenchFrames(engine, peer);
    state.counters["differing"] = comparison.differing;
    state.counters["drawn"] = comparison.drawn;
    if (comparison.differing > kPathBenchDifferingShare || comparison.drawn < kPathBenchDrawnShare)
    {
        std::fprintf(stderr, "%s: %.4f of the pixels differ from the peer's frame by more than %d, %.4f are drawn\n", PathBenchName(path),
            comparison.differing, kPathBenchTolerance, comparison.drawn);
        state.SkipWithError("the engine's frame does not match the peer's");
    }
}

void BM_RenderPathPeerGL(benchmark::State& state, int32_t path)
{
    GfxDeviceGLES* device = StartPathBenchDevice();
    if (device == nullptr)
    {
        state.SkipWithError("no GL device on an offscreen context");
        return;
    }
    PathBenchPeerScene peerScene;
    {
        // The peer draws the engine's scene: its matrices are taken from the engine's objects.
        PathBenchEngineScene scene(state);
        if (!scene.Ready())
            return;
        peerScene = scene.PeerScene();
    }
    {
        PathBenchPeer peer(device->GetApi(), peerScene);
        if (!peer.Ready())
            state.SkipWithError("the peer's programs or targets were not made");
        else
        {
            peer.DrawFrame(path);
            for (auto _ : state)
                peer.DrawFrame(path);
        }
    }
    device->InvalidateState();
}

void BM_RenderPathForwardGL(benchmark::State& state)
{
    BM_RenderPathGL(state, kRenderPathForward);
}
void BM_RenderPathForwardPeerGL(benchmark::State& state)
{
    BM_RenderPathPeerGL(state, kRenderPathForward);
}
void BM_RenderPathLegacyDeferredGL(benchmark::State& state)
{
    BM_RenderPathGL(state, kRenderPathLegacyDeferred);
}
void BM_RenderPathLegacyDeferredPeerGL(benchmark::State& state)
{
    BM_RenderPathPeerGL(state, kRenderPathLegacyDeferred);
}
void BM_RenderPathDeferredShadingGL(benchmark::State& state)
{
    BM_RenderPathGL(state, kRenderPathDeferredShading);
}
void BM_RenderPathDeferredShadingPeerGL(benchmark::State& state)
{
    BM_RenderPathPeerGL(state, kRenderPathDeferredShading);
}
} // namespace

BENCHMARK(BM_RenderPathForwardGL)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RenderPathForwardPeerGL)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RenderPathLegacyDeferredGL)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RenderPathLegacyDeferredPeerGL)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RenderPathDeferredShadingGL)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RenderPathDeferredShadingPeerGL)->Unit(benchmark::kMillisecond)->UseRealTime();

namespace
{
const bool kPathBenchRatios = BenchmarkTimesReporter::RegisterRatio("BM_RenderPathForwardGL", "BM_RenderPathForwardPeerGL")
    && BenchmarkTimesReporter::RegisterRatio("BM_RenderPathLegacyDeferredGL", "BM_RenderPathLegacyDeferredPeerGL")
    && BenchmarkTimesReporter::RegisterRatio("BM_RenderPathDeferredShadingGL", "BM_RenderPathDeferredShadingPeerGL");
} // namespace

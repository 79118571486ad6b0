#pragma once
// The lit sample game as the harness computes it from the exported table alone, without a shadow
// map: every light in world space, the meshes' boxes as shadow casters, the analytic ray test from
// a surface point to a light, the lighting formula the "Sample/Lit" shader evaluates, the band of
// pixels around the shadow outlines that a shadow map's filter may blur, and the named pixels a
// lit frame is checked at.
//
// The formula, per pixel, in gamma space as the sample game renders:
//     albedo = texture(uv) * colour
//     light  = ambient + sum over the lights of colour * intensity * max(0, n.l) * attenuation * shadow
//     pixel  = (albedo.rgb * light + reflection, albedo.a)
// with n the interpolated normal made unit length, l the unit vector towards the light (a
// directional light's -forward), attenuation 1 for a directional light and, for a point light,
// SampleGameLightAttenuation of the squared distance over the squared range (a spot light's the
// same inside its cone, 0 outside it, times its cookie's alpha), and shadow
// 1 - strength where the segment from the point towards the light meets a box of another mesh
// (a directional light's reaches to infinity), 1 elsewhere. Lights cast shadows only when their
// table record and the quality level both say so, and a directional light only up to the shadow
// distance (in view depth). The reflection is 0 without the table's reflection probe; with it,
// the probe's one colour as its HDR values decode it, times the material's specular colour, times
// the probe's weight at the point (1 inside its box, falling linearly to 0 over the blend
// distance outside it), the same at every mip, so whatever the surface's smoothness.
//
//     SampleGameLitScene lit = MakeSampleGameLitScene(table);
//     SampleGameLitPicture picture = EvaluateSampleGameLit(table, scene, lit);
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Tests/GfxScene/GfxSceneSampleGameTable.h"

struct SampleGameWorldLight
{
    std::string node;
    bool directional = true;
    /// Unit vector towards a directional light; a point or spot light's position.
    double vector[3] = {0, 1, 0};
    /// A spot light's unit direction and the cosine of half its cone; -2 (every direction) for others.
    double spotForward[3] = {0, 0, 1};
    double spotCosine = -2;
    /// A spot light's cookie (into SampleGameTable::textures, -1 for none), sampled at
    /// 0.5 + (d.cookieU, d.cookieV) / d.spotForward for d from the light to the point; a directional
    /// light's at (p.cookieU, p.cookieV) + cookieOffset for the point p.
    int32_t cookie = -1;
    double cookieU[3] = {};
    double cookieV[3] = {};
    double cookieOffset[2] = {};
    /// A point light's cube cookie: alpha cubeCookie[0] + cubeCookie[1] (d.cookieU) for the unit
    /// direction d from the light to the point; hasCubeCookie false for none.
    bool hasCubeCookie = false;
    double cubeCookie[2] = {1, 0};
    /// Colour times intensity.
    double color[3] = {1, 1, 1};
    double range = 10;
    /// The light and the quality level both cast shadows; soft when both allow soft ones.
    bool castsShadows = false;
    bool softShadows = false;
    double strength = 1;
    double normalBias = 0;
};

/// A mesh's box: the local bounds of its vertices in its node's world pose.
struct SampleGameCaster
{
    size_t mesh = 0;
    std::string node;
    SampleGameWorldPose pose;
    double minimum[3] = {};
    double maximum[3] = {};
};

struct SampleGameLitScene
{
    std::vector<SampleGameWorldLight> lights;
    std::vector<SampleGameCaster> casters;
    /// The camera's world position and unit forward, for view depths.
    double cameraPosition[3] = {};
    double cameraForward[3] = {0, 0, 1};
};

/// The table's lights in world space, in table order, and a box per mesh.
SampleGameLitScene MakeSampleGameLitScene(const SampleGameTable& table);

/// 1 / (1 + 25 t), faded linearly to 0 between t = 0.64 and 1, 0 beyond: the falloff over the
/// squared distance over the squared range.
double SampleGameLightAttenuation(double t);

/// The caster (index into `lit.casters`) that the segment from `point` towards light `light` meets
/// first among those of other meshes than `receiver`, or -1 for none.
int32_t SampleGameOccluder(const SampleGameLitScene& lit, size_t light, const double (&point)[3], size_t receiver);

/// The formula at one surface point: `occluded[i]` says whether light i's ray test failed.
void SampleGameLitColor(const SampleGameTable& table, const SampleGameLitScene& lit, size_t mesh, const double* attributes,
    const std::vector<bool>& occluded, double (&out)[4]);

/// The map side and filter that decide how far a light's shadow outline may move on screen:
/// world units per texel at a receiver and the filter's reach in texels (filter, rasterization
/// and normal bias together).
double SampleGameShadowTexel(const SampleGameTable& table, const SampleGameWorldLight& light, int32_t width, int32_t height,
    double viewDepth, double lightDistance);
double SampleGameShadowFilterTexels(const SampleGameWorldLight& light);

/// What EvaluateSampleGameLit computed.
struct SampleGameLitPicture
{
    /// The formula at every pixel centre on the clear colour (rows top first).
    ComparedImage image;
    /// The edge mask: the triangle edges and the band around every shadow outline.
    ComparedImage edges;
    /// Pixels in the band around the shadow outlines alone.
    size_t bandPixels = 0;
    /// White where a light's ray test fails (the shadows), black elsewhere.
    ComparedImage shadows;
    /// Per pixel and light (pixel * lights + light): the ray test failed.
    std::vector<bool> occluded;
    std::vector<SampleGameCheckPixel> checks;
};

/// The picture, the mask and the checks: per light and caster, a receiver pixel in that caster's
/// shadow of that light alone ("Ground shadow-of-Player-from-Sun"), and per mesh a pixel every
/// light reaches ("Player lit") and one the first light does not reach ("Player shaded"), each
/// where the surface, the texture and the ray answers are the same for two pixels around it and
/// nearest the middle of its candidates; kinds without a candidate are left out.
SampleGameLitPicture EvaluateSampleGameLit(const SampleGameTable& table, const SampleGameClipScene& scene, const SampleGameLitScene& lit);

/// The lighting data the reference shaders read (std140 vec4s): see SampleGameLitReference.frag.
constexpr size_t kSampleGameLitMaxLights = 4;
constexpr size_t kSampleGameLitMaxCasters = 8;
constexpr size_t kSampleGameLitFirstLight = 3;
constexpr size_t kSampleGameLitVectorsPerLight = 6;
constexpr size_t kSampleGameLitFirstCaster = kSampleGameLitFirstLight + kSampleGameLitMaxLights * kSampleGameLitVectorsPerLight;
constexpr size_t kSampleGameLitReflection = kSampleGameLitFirstCaster + kSampleGameLitMaxCasters * 5;
/// Whose x is 1 when the lights pass through an LDR light buffer of 8 bits a channel, as the
/// legacy deferred path keeps them, before they light the albedo; PackSampleGameLighting leaves it 0.
constexpr size_t kSampleGameLitLightBuffer = kSampleGameLitReflection + 3;
constexpr size_t kSampleGameLitVectors = kSampleGameLitLightBuffer + 1;
/// False with `error` when the scene has more lights or casters than the shaders take, or cookies
/// of more than one texture (the shaders bind one).
bool PackSampleGameLighting(const SampleGameTable& table, const SampleGameLitScene& lit, std::vector<float>& vectors, std::string& error);

#pragma once
// The sample game's scene as its writer exports it for the harness (QueltSampleGameWriter
// --export-table), and what the harness computes from it with its own code alone: the nodes' world
// poses through their parents, the camera's view and projection in double precision (the camera
// looks down its local +z, the projection flips z as the engine's does), every triangle in clip
// space, the pixels along the projected triangle edges, a rasterization of its own of the pixel
// centres, and the pixels it names for checks.
//
// The table is plain text, one record per line, '#' starting a comment, fields separated by
// whitespace:
//
//     camera FOV NEAR FAR CLEAR_R CLEAR_G CLEAR_B CLEAR_A NODE
//     orthographic SIZE                                    (optional: the camera sees SIZE up and down from its
//                                                          centre, FOV unused)
//     node INDEX NAME PARENT PX PY PZ QX QY QZ QW          (local pose; PARENT -1 for a root)
//     mesh NODE KIND SIZE                                  (KIND plane: SIDE x SIDE on y = 0, centred; cube: SIDE)
//     vertex NODE X Y Z U V [NX NY NZ]                     (optional: the mesh's own vertices ...)
//     triangle NODE I0 I1 I2                               (... and triangles, in place of KIND's)
//     texture NAME WIDTH HEIGHT FILE [bilinear repeat]     (raw RGBA32 bytes beside the table, bottom row first)
//     material NODE TEXTURE COLOR_R COLOR_G COLOR_B COLOR_A [SPEC_R SPEC_G SPEC_B]
//                                                          (the specular colour, 0..1, default black,
//                                                          tints the reflection)
//     viewport X Y WIDTH HEIGHT                            (optional: the camera's pixel rect, rows bottom first)
//     light NODE TYPE R G B INTENSITY RANGE SHADOWS STRENGTH BIAS NORMAL_BIAS [ANGLE [COOKIE] | COOKIE SIZE | cube A B]
//                                                          (TYPE directional, point or spot, SHADOWS none,
//                                                          hard or soft; a directional light shines along
//                                                          its node's +z, a point light from its position,
//                                                          a spot light from its position along its +z
//                                                          within the cone of full ANGLE degrees, times
//                                                          the alpha of its COOKIE texture, whose square
//                                                          the cone's disc fills: u along the node's -x,
//                                                          v along its -y; a directional light times the
//                                                          alpha of its COOKIE tiled over the world, one
//                                                          tile a SIZE square, u along the node's x and v
//                                                          along its y, the node's position at the
//                                                          middle of a tile; a point light [cube A B]
//                                                          times A + B times the x of the unit direction
//                                                          from it in its node's axes, as a cube cookie
//                                                          of that alpha would be)
//     ambient R G B                                        (the flat ambient, gamma space)
//     reflection R G B A HDR_X HDR_Y HDR_Z HDR_W MIN_X MIN_Y MIN_Z MAX_X MAX_Y MAX_Z BLEND
//                                                          (at most one: a reflection probe whose cube
//                                                          is the one colour R G B A, 0..1, at every
//                                                          texel and mip, decoded by the HDR values as
//                                                          HDR_X (HDR_W (A - 1) + 1)^HDR_Y RGB; its box
//                                                          from MIN to MAX weighs a point 1 inside, fading
//                                                          to 0 over BLEND world units outside)
//     quality SHADOWS DISTANCE CASCADES SPLIT              (SHADOWS none, hard or all; SPLIT the
//                                                          first cascade's share of two)
//
// A vertex without a normal takes its triangle's face normal when the scene is projected; the
// generated plane's normals point up (+y), the cube's out of each face. The unlit scene draws no
// light; the lit one (GfxSceneSampleGameLighting.h) reads the lights, the ambient and the quality.
//
// A node's NAME may hold spaces: it is everything between INDEX and the last eight fields. The
// file is untrusted: every count, index and size is checked and a bad table gives a message
// naming its line.
//
//     SampleGameTable table;
//     if (!ReadSampleGameTable(path, table, error)) ...
//     SampleGameClipScene scene;
//     ProjectSampleGameTable(table, 640, 480, scene);
#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/TestSupport/Tests/ImageCompare/ImageCompare.h"

struct SampleGameTableNode
{
    int32_t index = 0;
    std::string name;
    int32_t parent = -1;
    double position[3] = {};
    /// x, y, z, w.
    double rotation[4] = {0, 0, 0, 1};
};

struct SampleGameTableVertex
{
    double position[3] = {};
    double uv[2] = {};
    /// In the node's space; unset (hasNormal false): the triangle's face normal.
    double normal[3] = {0, 1, 0};
    bool hasNormal = false;
};

/// Shadow kinds as the lights and the quality level name them.
enum SampleGameShadows : int32_t
{
    kSampleGameShadowsNone = 0,
    kSampleGameShadowsHard = 1,
    kSampleGameShadowsSoft = 2,
};

struct SampleGameTableLight
{
    int32_t node = 0;
    /// Directional (shines along its node's +z) or point (from its node's position).
    bool directional = true;
    /// A point light lighting only the cone of `spotAngle` degrees round its node's +z.
    bool spot = false;
    double spotAngle = 30;
    double color[3] = {1, 1, 1};
    double intensity = 1;
    double range = 10;
    int32_t shadows = kSampleGameShadowsNone;
    double strength = 1;
    double bias = 0.05;
    double normalBias = 0.4;
    /// A spot or directional light's cookie: into SampleGameTable::textures, -1 for none.
    int32_t cookie = -1;
    /// A directional light's cookie tile side, in world units.
    double cookieSize = 0;
    /// A point light's cube cookie as its alpha A + B x of the unit direction in the node's axes.
    bool cubeCookie = false;
    double cubeCookieA = 1;
    double cubeCookieB = 0;
};

struct SampleGameTableTexture
{
    std::string name;
    int32_t width = 0;
    int32_t height = 0;
    /// RGBA8, rows bottom first (row 0 is sampled at v = 0).
    std::vector<uint8_t> rgba;
};

/// One drawn mesh: its node's triangles with the material's texture and colour.
struct SampleGameTableMesh
{
    int32_t node = 0;
    std::vector<SampleGameTableVertex> vertices;
    std::vector<uint32_t> indices;
    /// Into SampleGameTable::textures.
    size_t texture = 0;
    double color[4] = {1, 1, 1, 1};
    /// The material's specular colour, which tints the reflection.
    double specular[3] = {};
};

/// A reflection probe of one colour over a box.
struct SampleGameTableReflection
{
    bool present = false;
    double color[4] = {};
    double decode[4] = {1, 1, 0, 0};
    double minimum[3] = {};
    double maximum[3] = {};
    double blend = 0;
};

struct SampleGameTable
{
    double fieldOfView = 60;
    double nearClip = 0.3;
    double farClip = 1000;
    /// Half the height the camera sees, in world units; 0 for a perspective camera.
    double orthographicSize = 0;
    float clear[4] = {0, 0, 0, 1};
    /// Row in `nodes` of the camera's node.
    size_t cameraNode = 0;
    /// The camera's pixel rect on the target (x, y from the bottom left, width, height); the
    /// whole target when `hasViewport` is false.
    bool hasViewport = false;
    int32_t viewport[4] = {};
    std::vector<SampleGameTableNode> nodes;
    std::vector<SampleGameTableTexture> textures;
    std::vector<SampleGameTableMesh> meshes;
    std::vector<SampleGameTableLight> lights;
    /// The flat ambient in gamma space.
    double ambient[3] = {0, 0, 0};
    SampleGameTableReflection reflection;
    /// The quality level's shadows (none, hard only or all, as SampleGameShadows 0, 1, 2), shadow
    /// distance, cascade count (1, 2 or 4) and the first cascade's share of two.
    int32_t qualityShadows = kSampleGameShadowsNone;
    double shadowDistance = 0;
    int32_t shadowCascades = 1;
    double cascadeSplit = 1.0 / 3.0;
};

/// Reads the table and the texture files beside it; false with a message naming the line.
bool ReadSampleGameTable(const std::string& path, SampleGameTable& table, std::string& error);
/// Reads the table's text; `folder` is where its texture files lie.
bool ParseSampleGameTable(const std::string& text, const std::string& folder, SampleGameTable& table, std::string& error);

/// A vertex in clip space (GL's convention: y up, z from -w to w) with its texture coordinates,
/// its world position and its world normal (unit length).
struct SampleGameClipVertex
{
    double clip[4] = {};
    double uv[2] = {};
    double world[3] = {};
    double normal[3] = {0, 1, 0};
};

/// The table's triangles in clip space, each mesh's as one range of three vertices per triangle.
struct SampleGameClipScene
{
    int32_t width = 0;
    int32_t height = 0;
    /// The camera's pixel rect (x, y from the bottom left, width, height) the clip space maps onto.
    int32_t viewport[4] = {};
    std::vector<SampleGameClipVertex> vertices;
    struct Range
    {
        size_t mesh = 0;
        uint32_t first = 0;
        uint32_t count = 0;
    };
    std::vector<Range> ranges;
};

/// A node's world pose: rotation rows r[row][column] and translation t.
struct SampleGameWorldPose
{
    double r[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    double t[3] = {};

    void Apply(const double (&point)[3], double (&out)[3]) const;
    void Rotate(const double (&direction)[3], double (&out)[3]) const;
};
/// The world pose of the node with `index` through its parents (the table was checked).
SampleGameWorldPose SampleGameNodeWorldPose(const SampleGameTable& table, int32_t index);

/// The world-to-clip transform of the table's camera for a width x height target, applied to
/// every mesh vertex through its node's world pose. With a viewport the projection takes the
/// viewport's aspect and the clip space is moved and scaled so that its -1..1 square lands on the
/// viewport's pixels of the whole target (what lies beyond is the edge mask's).
void ProjectSampleGameTable(const SampleGameTable& table, int32_t width, int32_t height, SampleGameClipScene& scene);

/// White where a pixel's centre lies within one pixel of a projected triangle edge (the triangles
/// clipped to the near plane first) or outside the viewport, black elsewhere; rows top first.
ComparedImage SampleGameEdgeMask(const SampleGameClipScene& scene);

/// A pixel named for a check: where a mesh's colour shows clear of every edge, and that colour.
struct SampleGameCheckPixel
{
    std::string node;
    uint32_t x = 0;
    uint32_t y = 0;
    uint8_t rgba[4] = {};
};

/// What covers each pixel centre (rows top first): the nearest triangle's mesh (kNone for none)
/// and its perspective-correct texture coordinates, world position and world normal (as
/// interpolated, not normalised).
struct SampleGameSurfaces
{
    static constexpr size_t kNone = size_t(-1);
    int32_t width = 0;
    int32_t height = 0;
    std::vector<size_t> mesh;
    /// Per pixel: u, v, world x, y, z, normal x, y, z.
    std::vector<double> attributes;
    static constexpr size_t kAttributes = 8;
    const double* At(size_t pixel) const { return attributes.data() + pixel * kAttributes; }
};
SampleGameSurfaces RasterizeSampleGameSurfaces(const SampleGameClipScene& scene);

/// White where a pixel centre within one pixel of this one (the eight around it) shows another mesh
/// or the background: where check pixels keep clear of. Unlike the edge mask it leaves the edges
/// inside one mesh alone, which cannot change the colour of a mesh drawn in one colour, so that
/// small tessellated shapes, and the centres of quads, have check pixels too.
ComparedImage SampleGameMeshOutlines(const SampleGameClipScene& clip);

/// The texture sampled bilinearly with repeat at (u, v), times the colour, per channel (0..1 for
/// colours of 0..1).
void SampleGameTexture(const SampleGameTableMesh& mesh, const SampleGameTableTexture& texture, double u, double v, double (&out)[4]);
/// Every texel the sample's bilinear footprint may reach, with a texel of slack, is the same.
bool IsSampleGameTextureFlatAt(const SampleGameTableTexture& texture, double u, double v);
/// Every texel of the texture is the same.
bool IsSampleGameTextureFlat(const SampleGameTableTexture& texture);

/// The harness's own picture: each pixel centre takes the nearest triangle covering it, its texture
/// sampled bilinearly with repeat at the perspective-correct coordinates, times the material
/// colour; rows top first. `checks` gets, per mesh, a pixel deep inside its visible part where the
/// texture is flat around the sample (two of different colours for a texture that is not flat).
ComparedImage RasterizeSampleGame(const SampleGameTable& table, const SampleGameClipScene& scene, const ComparedImage& edges,
    std::vector<SampleGameCheckPixel>& checks);

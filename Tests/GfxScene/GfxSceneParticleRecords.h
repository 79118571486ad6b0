#pragma once
// The particle records the "particles" scene draws by the harness's own path (the records file's
// form is described in SceneParticleRecords.cpp): read from a file, and made into the scene's
// reference (the table of quads, its CPU rasterization, edge mask and check pixels) for the GL
// and Vulkan reference draws below.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/TestSupport/Tests/ImageCompare/ImageCompare.h"

struct GfxSceneContext;

using ParticleVector = std::array<double, 3>;

struct ParticleRecord
{
    ParticleVector position {};
    ParticleVector velocity {};
    double size = 0;
    /// The billboard's height: the size unless the record names one.
    double sizeY = 0;
    double rotationDegrees = 0;
    /// A billboard turned about its x and y axes as well (degrees), when the record names them.
    bool rotation3D = false;
    double rotationXDegrees = 0;
    double rotationYDegrees = 0;
    /// 0..255 each.
    double color[4] = {};
    /// The rectangle of its system's texture the billboard shows: u and v at its lower left, then
    /// at its upper right (v up the texture); the whole texture unless the record names one.
    double uv[4] = {0, 0, 1, 1};
};

/// A texture a system's billboards show, times their colours: RGBA8, rows bottom first (row 0
/// at v = 0), sampled with repeat.
struct ParticleRecordTexture
{
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> rgba;
};

/// A particle's trail as a camera-facing strip: its points in world space from the head to the
/// oldest, its full width and its colour (0..255 each).
struct ParticleRecordTrail
{
    std::vector<ParticleVector> points;
    double width = 0;
    double color[4] = {255, 255, 255, 255};
};

struct ParticleRecordsSystem
{
    std::string name;
    bool stretched = false;
    /// Drawn in each particle's colour (the particle shader) or in the error colour (no material).
    bool vertexColors = false;
    double lengthScale = 0;
    double velocityScale = 0;
    /// Into ParticleRecords::textures; -1: none (white).
    int32_t texture = -1;
    std::vector<ParticleRecord> particles;
    /// Drawn after the system's particles, in order.
    std::vector<ParticleRecordTrail> trails;
};

/// A flat quad in world space (its corners in order) of one colour (0..255 each), such as a
/// surface the particles are drawn over.
struct ParticleRecordQuad
{
    std::array<ParticleVector, 4> corners {};
    double color[4] = {255, 255, 255, 255};
};

struct ParticleRecords
{
    ParticleVector cameraPosition {};
    double fieldOfView = 60;
    double nearClip = 0.3;
    double farClip = 1000;
    std::vector<ParticleRecordsSystem> systems;
    std::vector<ParticleRecordTexture> textures;
    /// Drawn before every system, in order, whatever their depth.
    std::vector<ParticleRecordQuad> backdrop;
    /// A backdrop shaded per pixel: when not empty, these quads (each one pixel's footprint on the
    /// backdrop's surface) are drawn in the backdrop's place, and the backdrop's own quads only make
    /// the edge mask, so that the seams between the pixels mask nothing.
    std::vector<ParticleRecordQuad> backdropTiles;
};

/// False with `error` naming the line when the file is missing or a record is refused.
bool ReadParticleRecords(const std::string& path, ParticleRecords& records, std::string& error);

/// Makes the reference of `records` and writes "edges.png" and "checks.txt" into the scene's
/// folder. With `inDrawOrder` overlapping quads show the one later in the records (a renderer
/// drawing them in order); otherwise the nearest. False (logged) when a file was not written.
bool PrepareParticleRecordsReference(GfxSceneContext& context, const ParticleRecords& records, bool inDrawOrder);
/// The prepared reference drawn by raw GL, by the harness's own Vulkan path, and rasterized.
bool DrawParticleRecordsGL(GfxSceneContext& context, ComparedImage& image);
bool DrawParticleRecordsVulkan(GfxSceneContext& context, ComparedImage& image);
bool RasterizedParticleRecords(GfxSceneContext& context, ComparedImage& image);
/// Forgets the prepared reference.
void ReleaseParticleRecordsReference();

#pragma once
// Camera-aligned quads of a particle system in the default vertex layout: four vertices per
// particle (top left, top right, bottom right, bottom left), each position, normal, colour and
// one texture coordinate. The quad's axes come from an alignment matrix (the camera, the world or
// the emitter) scaled by the emitter; its size from the particle, limited on screen; its texture
// cell from the sheet, with random flips. Runs inside one system's geometry job; reads only what
// the job hands it.
#include <cstdint>

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Particles/Geometry/ParticleGeometryPreparation.h"

class ParticleSystemParticles;

/// The default billboard vertex, 36 bytes.
struct ParticleBillboardVertex
{
    Vector3f position;
    Vector3f normal;
    /// Red in the lowest byte.
    uint32_t color;
    float uv[2];
};
static_assert(sizeof(ParticleBillboardVertex) == 36, "the default particle layout");

/// A texture sheet of tilesX × tilesY cells, read row by row from the top.
struct ParticleBillboardSheet
{
    uint32_t tilesX = 1;
    uint32_t tilesY = 1;
    float frameCount = 1.0f;
    /// Per particle, the frame position in [0, 1]; null: no sheet animation, the whole texture.
    const float* frames = nullptr;
    /// Chance of a horizontal and of a vertical flip, drawn per particle from its seed.
    float flipU = 0.0f;
    float flipV = 0.0f;
    /// Sprite mode: `spriteCount` entries of kParticleSpriteFloats floats (the texture sheet
    /// module's sprite records), the frame count then being the entry count; null: a grid sheet.
    const float* sprites = nullptr;
    uint32_t spriteCount = 0;
    /// Which texture sets the sheet animates: bit 0 the first (UV0), bit 1 the second (UV1, the
    /// next frame); a set left out keeps the whole texture.
    int32_t uvChannelMask = -1;
};

/// One sprite entry: its rectangle's lower-left (u, v) and upper-right (u, v) corners, the way
/// from the sprite's pivot to its rectangle's centre in rectangle sizes (x, y), and its width and
/// height over the first sprite's width.
constexpr uint32_t kParticleSpriteFloats = 8;

/// How quads are turned: all by one matrix (view, world or local), each towards the camera
/// position, or each across its direction of motion.
enum ParticleBillboardAlignment : uint8_t
{
    kParticleBillboardAlignMatrix = 0,
    kParticleBillboardAlignFacing = 3,
    kParticleBillboardAlignVelocity = 4,
};

/// One particle's quad axes: unit right and normal, up = normal × right.
struct ParticleBillboardAxes
{
    Vector3f right;
    Vector3f up;
    Vector3f normal;
};
/// The quad faces away from the camera along the line to `centre`, right = unit(cameraUp ×
/// normal). Falls back to normal (0, 0, 1) at the camera and right (1, 0, 0) on its up line.
ParticleBillboardAxes BuildFacingAxes(const Vector3f& centre, const Vector3f& cameraPosition, const Vector3f& cameraUp);
/// The quad's normal is the world velocity, right = unit(z × normal). Falls back to normal
/// (0, 0, 1) at rest and right (1, 0, 0) when moving along z.
ParticleBillboardAxes BuildVelocityAxes(const Vector3f& worldVelocity);

/// How stretched particles lengthen along their motion seen from the camera.
struct ParticleStretch
{
    /// The camera's own velocity in camera space; its share is subtracted from the motion.
    Vector3f cameraVelocity{0.0f, 0.0f, 0.0f};
    float cameraVelocityScale = 0.0f;
    /// Length = lengthScale × size + velocityScale × speed.
    float lengthScale = 2.0f;
    float velocityScale = 0.0f;
};

/// Everything a billboard job reads besides the particles.
struct ParticleBillboardJob
{
    ParticleBillboardAlignment alignmentMode = kParticleBillboardAlignMatrix;
    /// Horizontal and vertical billboards: quads spanned by two prepared camera-space axes
    /// (ComputeParticleBillboardFrame), with `alignment` the camera's matrix taking them back.
    bool onPreparedAxes = false;
    /// On prepared axes, the extended path's pivot: horizontal quads turn its y and z with the
    /// particle, vertical ones its x and y.
    bool verticalAxes = false;
    Vector3f quadAxisA{0.0f, 0.0f, 0.0f};
    Vector3f quadAxisB{0.0f, 0.0f, 0.0f};
    /// Facing: the camera's world position and its (not necessarily unit) up axis.
    Vector3f cameraPosition{0.0f, 0.0f, 0.0f};
    Vector3f cameraUp{0.0f, 1.0f, 0.0f};
    Matrix4x4f simulationToWorld = Matrix4x4f::identity;
    /// Matrix alignment: the camera's, the emitter's rotation or identity (world alignment).
    Matrix4x4f alignment = Matrix4x4f::identity;
    Vector3f emitterScale{1.0f, 1.0f, 1.0f};
    /// View depth of a simulation-space position: dot(xyz, position) + w.
    float depthRow[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    /// Screen limits of the size: lower = perDepth × depth + fixed, likewise upper; a negative
    /// upper limit is no limit, a negative lower one hides the particle.
    float minSizePerDepth = 0.0f;
    float minSizeFixed = 0.0f;
    float maxSizePerDepth = 0.0f;
    float maxSizeFixed = -1.0f;
    /// Normal of a corner: fixedNormal + radialWeight × unit(corner offset).
    Vector3f fixedNormal{0.0f, 0.0f, 0.0f};
    float radialWeight = 0.0f;
    /// The extended path: quads of their own width and height shifted off their particle by the
    /// renderer's pivot (x and z in widths, y in heights), turned with the particle. Stretched
    /// quads shift sideways by x widths and along their motion by y lengths of the particle.
    bool extended = false;
    Vector3f pivot{0.0f, 0.0f, 0.0f};
    /// Billboards of render mode 0 turned by all three of the particle's angles (y, then x, then z,
    /// each negated), when the storage keeps them; else by its z angle alone.
    bool rotation3D = false;
    ParticleBillboardSheet sheet;
    ParticleStretch stretch;
    /// Per particle colours; null: the storage's own.
    const uint32_t* colors = nullptr;
    /// Draw order (padded to whole groups of four); null: storage order.
    const ParticleSortEntry* order = nullptr;
};

/// The texture coordinates of particle `i`'s corners 0 to 3 with its random flips applied: the cell
/// (or sprite) of its frame, or with `next` the frame after it, which custom layouts blend towards.
/// A grid sheet does not wrap (past its last cell the next lies below the sheet); sprites go back to
/// the first. Without frames both are the whole texture.
void GetParticleSheetCorners(const ParticleBillboardSheet& sheet, const ParticleSystemParticles& particles, uint32_t i,
    bool next, float (&uv)[4][2]);

/// Vertices written for `count` particles: whole groups of four particles, four vertices each.
inline uint32_t GetParticleBillboardVertexCount(uint32_t count)
{
    return ((count + 3u) & ~3u) * 4u;
}

/// Whether a system takes the extended path: a pivot whose squared length is above 0.00001, or
/// separate size axes, or a sprite sheet.
bool UsesExtendedBillboardPath(const Vector3f& pivot, bool separateSizeAxes, bool spriteSheet);

/// Writes GetParticleBillboardVertexCount(particle count) vertices from `out`. Lanes past the
/// count repeat the last particle, so every byte written is defined.
void GenerateParticleBillboards(ParticleBillboardVertex* out, const ParticleBillboardJob& job,
    const ParticleSystemParticles& particles);

/// Stretched particles: the head at the particle, the tail behind it along its motion relative to
/// the camera, the width across that motion in the camera's x-y plane; `alignment` is the camera's
/// matrix. A particle at rest with no length scale, or moving with the camera, has no area. On the
/// extended path a sprite scales the particle's sizes (its pivot is not applied) and the renderer's
/// pivot shifts the quad (its z does nothing).
void GenerateParticleStretchedBillboards(ParticleBillboardVertex* out, const ParticleBillboardJob& job,
    const ParticleSystemParticles& particles);

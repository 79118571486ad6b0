#include "Runtime/Particles/Geometry/ParticleBillboards.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Particles/Random/ParticleRandom.h"
#include "Runtime/Particles/Storage/ParticleSystemParticles.h"

namespace
{
constexpr uint32_t kFlipURandom = 693089735u;
constexpr uint32_t kFlipVRandom = 13945730u;
constexpr float kMinimumSize = 0.000001f;
constexpr float kDegenerateSquaredLength = 1e-30f;
// Prepared-axis quads turn their half-diagonals, which lie a quarter turn off the axes.
constexpr float kQuarterTurn = 0.7853982f;

// Table entries each corner takes: none, U, V, both flipped.
constexpr uint8_t kFlipPermutations[4][4] = {{0, 1, 2, 3}, {1, 0, 3, 2}, {3, 2, 1, 0}, {2, 3, 0, 1}};

// The unit vector, or `fallback` when the squared length is not above 1e-30 (NaN included).
Vector3f UnitOr(const Vector3f& v, const Vector3f& fallback)
{
    const float squared = SqrMagnitude(v);
    if (!(squared > kDegenerateSquaredLength))
        return fallback;
    return v * (1.0f / std::sqrt(squared));
}

Vector3f UnitOrZero(const Vector3f& v)
{
    return UnitOr(v, Vector3f(0.0f, 0.0f, 0.0f));
}

ParticleBillboardAxes AxesAround(const Vector3f& normal, const Vector3f& rightDirection)
{
    ParticleBillboardAxes axes;
    axes.normal = normal;
    axes.right = UnitOr(rightDirection, Vector3f(1.0f, 0.0f, 0.0f));
    axes.up = Cross(axes.normal, axes.right);
    return axes;
}

struct CornerTable
{
    float uv[4][2] = {{0.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, 0.0f}, {0.0f, 0.0f}};
};

// The cell of frame position `frame` (with `next`, of the frame after it); a sheet without cells
// keeps the whole texture.
void FillSheetCell(const ParticleBillboardSheet& sheet, float frame, bool next, CornerTable& table)
{
    if (sheet.tilesX == 0 || sheet.tilesY == 0 || !(sheet.frameCount >= 1.0f))
        return;
    const float inverseX = 1.0f / float(sheet.tilesX);
    const float inverseY = 1.0f / float(sheet.tilesY);
    // frameCount × 1.0 lands on the frame after the last: it stays on the last.
    const float position = std::floor(sheet.frameCount * frame);
    const uint32_t last = uint32_t(sheet.frameCount) - 1u;
    const uint32_t f = (position > 0.0f ? std::min(uint32_t(std::min(position, 4294967040.0f)), last) : 0u) + (next ? 1u : 0u);
    const uint32_t row = f / sheet.tilesX;
    const float uMin = float(f - sheet.tilesX * row) * inverseX;
    const float vMin = (1.0f - inverseY) - float(row) * inverseY;
    const float cell[4][2] = {{uMin, vMin + inverseY}, {uMin + inverseX, vMin + inverseY}, {uMin + inverseX, vMin}, {uMin, vMin}};
    std::copy(&cell[0][0], &cell[0][0] + 8, &table.uv[0][0]);
}
// Q·v with Q = Ry(-y)·Rx(-x)·Rz(-z), z applied first: a particle's three angles turn its corner
// the way one angle turns it about z.
Vector3f TurnByThreeAngles(const Vector3f& v, float x, float y, float z)
{
    const float cz = std::cos(z);
    const float sz = std::sin(z);
    const Vector3f a(v.x * cz + v.y * sz, v.y * cz - v.x * sz, v.z);
    const float cx = std::cos(x);
    const float sx = std::sin(x);
    const Vector3f b(a.x, a.y * cx + a.z * sx, a.z * cx - a.y * sx);
    const float cy = std::cos(y);
    const float sy = std::sin(y);
    return Vector3f(b.x * cy - b.z * sy, b.y, b.x * sy + b.z * cy);
}

// The sprite a frame position shows (with `next`, the one after it, back to the first past the
// last): floor(count × frame) kept inside the table, since the product can round up to the count
// itself (and a frame from a file may be no number at all).
const float* SpriteOf(const ParticleBillboardSheet& sheet, float frame, bool next = false)
{
    const float position = std::floor(float(sheet.spriteCount) * frame);
    const uint32_t last = sheet.spriteCount - 1u;
    uint32_t k = position > 0.0f ? std::min(uint32_t(std::min(position, 4294967040.0f)), last) : 0u;
    if (next)
        k = k == last ? 0u : k + 1u;
    return sheet.sprites + size_t(k) * kParticleSpriteFloats;
}

bool UsesSprites(const ParticleBillboardSheet& sheet)
{
    return sheet.sprites != nullptr && sheet.spriteCount != 0 && sheet.frames != nullptr;
}

// The current sizes when the storage keeps them, else the start sizes; y is x without separate axes.
const float* SizeXOf(const ParticleSystemParticles& particles)
{
    return particles.UsesCurrentSize() ? particles.currentSize.x.data() : particles.size.x.data();
}

const float* SizeYOf(const ParticleSystemParticles& particles)
{
    if (!particles.UsesSize3D())
        return SizeXOf(particles);
    return particles.UsesCurrentSize() ? particles.currentSize.y.data() : particles.size.y.data();
}

// The factor taking the particle's sizes to its half sizes on screen, limits applied.
float HalfSizeScale(const ParticleBillboardJob& job, float depth, float sx, float sy)
{
    const float m = std::max(std::max(sx, sy), kMinimumSize);
    const float lo = job.minSizePerDepth * depth + job.minSizeFixed;
    const float hi = job.maxSizePerDepth * depth + job.maxSizeFixed;
    float half = lo >= 0.0f ? std::max(m, lo) * 0.5f : 0.0f;
    if (hi >= 0.0f)
        half = std::min(half, hi * 0.5f);
    return half / m;
}

// Writes one particle's four corners: positions, normals bent along `units`, colour, texture cell.
void WriteQuad(ParticleBillboardVertex* out, const ParticleBillboardJob& job, const ParticleSystemParticles& particles,
    uint32_t i, const Vector3f (&positions)[4], const Vector3f (&units)[4])
{
    float uv[4][2];
    GetParticleSheetCorners(job.sheet, particles, i, false, uv);
    const uint32_t color = job.colors != nullptr ? job.colors[i] : particles.color[i].ToPacked();
    for (int corner = 0; corner < 4; ++corner)
    {
        ParticleBillboardVertex& vertex = out[corner];
        vertex.position = positions[corner];
        vertex.normal = job.fixedNormal + units[corner] * job.radialWeight;
        vertex.color = color;
        vertex.uv[0] = uv[corner][0];
        vertex.uv[1] = uv[corner][1];
    }
}
} // namespace

void GetParticleSheetCorners(const ParticleBillboardSheet& sheet, const ParticleSystemParticles& particles, uint32_t i,
    bool next, float (&uv)[4][2])
{
    int flip = 0;
    if (sheet.flipU > 0.0f || sheet.flipV > 0.0f)
    {
        const uint32_t seed = particles.randomSeed[i];
        flip |= GetParticleRandomValue(seed, kFlipURandom) < sheet.flipU ? 1 : 0;
        flip |= GetParticleRandomValue(seed, kFlipVRandom) < sheet.flipV ? 2 : 0;
    }
    CornerTable table;
    // A texture set the sheet does not animate keeps the whole texture.
    const bool animated = (sheet.uvChannelMask & (next ? 2 : 1)) != 0;
    if (animated && UsesSprites(sheet))
    {
        // The sprite's own rectangle in place of a grid cell.
        const float* sprite = SpriteOf(sheet, sheet.frames[i], next);
        const float cell[4][2] = {{sprite[0], sprite[3]}, {sprite[2], sprite[3]}, {sprite[2], sprite[1]}, {sprite[0], sprite[1]}};
        std::copy(&cell[0][0], &cell[0][0] + 8, &table.uv[0][0]);
    }
    else if (animated && sheet.frames != nullptr)
        FillSheetCell(sheet, sheet.frames[i], next, table);
    for (int corner = 0; corner < 4; ++corner)
    {
        const uint8_t entry = kFlipPermutations[flip][corner];
        uv[corner][0] = table.uv[entry][0];
        uv[corner][1] = table.uv[entry][1];
    }
}

bool UsesExtendedBillboardPath(const Vector3f& pivot, bool separateSizeAxes, bool spriteSheet)
{
    // Summed in single precision and compared strictly: 0.003 stays plain, 0.004 does not.
    const float squared = pivot.x * pivot.x + pivot.y * pivot.y + pivot.z * pivot.z;
    return squared > 0.00001f || separateSizeAxes || spriteSheet;
}

ParticleBillboardAxes BuildFacingAxes(const Vector3f& centre, const Vector3f& cameraPosition, const Vector3f& cameraUp)
{
    const Vector3f normal = UnitOr(centre - cameraPosition, Vector3f(0.0f, 0.0f, 1.0f));
    return AxesAround(normal, Cross(cameraUp, normal));
}

ParticleBillboardAxes BuildVelocityAxes(const Vector3f& worldVelocity)
{
    const Vector3f normal = UnitOr(worldVelocity, Vector3f(0.0f, 0.0f, 1.0f));
    return AxesAround(normal, Vector3f(-normal.y, normal.x, 0.0f));
}

void GenerateParticleBillboards(ParticleBillboardVertex* out, const ParticleBillboardJob& job,
    const ParticleSystemParticles& particles)
{
    const uint32_t count = uint32_t(particles.GetParticleCount());
    if (count == 0)
        return;
    const float* sizeX = SizeXOf(particles);
    const float* sizeY = SizeYOf(particles);

    // Right and up axes: the alignment's columns with world x, y, z scaled by the emitter's x, z, y.
    const Vector3f scale(job.emitterScale.x, job.emitterScale.z, job.emitterScale.y);
    const Vector3f matrixRight(job.alignment.Get(0, 0) * scale.x, job.alignment.Get(1, 0) * scale.y, job.alignment.Get(2, 0) * scale.z);
    const Vector3f matrixUp(job.alignment.Get(0, 1) * scale.x, job.alignment.Get(1, 1) * scale.y, job.alignment.Get(2, 1) * scale.z);
    const Vector3f matrixForward(job.alignment.Get(0, 2) * scale.x, job.alignment.Get(1, 2) * scale.y, job.alignment.Get(2, 2) * scale.z);

    // The x and y angles exist only while the storage keeps them.
    const bool threeAngles = job.rotation3D && particles.UsesRotation3D();
    const bool sprites = UsesSprites(job.sheet);

    const uint32_t slots = (count + 3u) & ~3u;
    for (uint32_t slot = 0; slot < slots; ++slot)
    {
        const uint32_t i = job.order != nullptr ? job.order[slot].index : std::min(slot, count - 1u);
        const Vector3f position(particles.position.x[i], particles.position.y[i], particles.position.z[i]);
        const Vector3f centre = job.simulationToWorld.MultiplyPoint3(position);
        const float depth = job.depthRow[0] * position.x + job.depthRow[1] * position.y + job.depthRow[2] * position.z + job.depthRow[3];

        const float sx = sizeX[i];
        const float sy = sizeY[i];
        // A sprite scales the quad by its own size and shifts it by its own pivot; the renderer's
        // pivot keeps measuring in the particle's sizes.
        float w = sx;
        float h = sy;
        float spriteShiftX = 0.0f;
        float spriteShiftY = 0.0f;
        if (job.extended && sprites)
        {
            const float* sprite = SpriteOf(job.sheet, job.sheet.frames[i]);
            w = sx * sprite[6];
            h = sy * sprite[7];
            spriteShiftX = sprite[4] * w;
            spriteShiftY = sprite[5] * h;
        }
        const float q = HalfSizeScale(job, depth, w, h);
        const bool alive = particles.agePercent[i] < 100.0f;
        const float hx = alive ? w * q : 0.0f;
        const float hy = alive ? h * q : 0.0f;

        // Per-particle frames scale each axis by its own component of the emitter's scale.
        Vector3f right = matrixRight;
        Vector3f up = matrixUp;
        Vector3f forward = matrixForward;
        if (job.alignmentMode == kParticleBillboardAlignFacing || job.alignmentMode == kParticleBillboardAlignVelocity)
        {
            ParticleBillboardAxes axes;
            if (job.alignmentMode == kParticleBillboardAlignFacing)
                axes = BuildFacingAxes(centre, job.cameraPosition, job.cameraUp);
            else
                axes = BuildVelocityAxes(job.simulationToWorld.MultiplyVector3(
                    Vector3f(particles.velocity.x[i] + particles.moduleVelocity.x[i], particles.velocity.y[i] + particles.moduleVelocity.y[i],
                        particles.velocity.z[i] + particles.moduleVelocity.z[i])));
            right = axes.right * job.emitterScale.x;
            up = axes.up * job.emitterScale.y;
            forward = axes.normal * job.emitterScale.z;
        }

        const float angle = particles.rotation.z[i];
        Vector3f offset0;
        Vector3f offset1;
        if ((job.extended || threeAngles) && !job.onPreparedAxes)
        {
            // The pivot shifts by the full sizes: the screen limits and the age act on the extents.
            const float ox = job.extended ? job.pivot.x * sx + spriteShiftX : 0.0f;
            const float oy = job.extended ? job.pivot.y * sy + spriteShiftY : 0.0f;
            const float oz = job.extended ? job.pivot.z * sx : 0.0f;
            const float c = std::cos(angle);
            const float s = std::sin(angle);
            const float signs[4][2] = {{-1.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, -1.0f}, {-1.0f, -1.0f}};
            Vector3f positions[4];
            for (int corner = 0; corner < 4; ++corner)
            {
                const float a0 = ox + signs[corner][0] * hx;
                const float b0 = oy + signs[corner][1] * hy;
                Vector3f turned(a0 * c + b0 * s, b0 * c - a0 * s, oz);
                if (threeAngles)
                    turned = TurnByThreeAngles(Vector3f(a0, b0, oz), particles.rotation.x[i], particles.rotation.y[i], angle);
                const Vector3f offset = right * turned.x + up * turned.y + forward * turned.z;
                positions[corner] = centre + offset;
                if (corner == 0)
                    offset0 = offset;
                else if (corner == 1)
                    offset1 = offset;
            }
            const Vector3f unit0 = UnitOrZero(offset0);
            const Vector3f unit1 = UnitOrZero(offset1);
            const Vector3f units[4] = {unit0, unit1, unit0 * -1.0f, unit1 * -1.0f};
            WriteQuad(out + slot * 4u, job, particles, i, positions, units);
            continue;
        }
        Vector3f shift(0.0f, 0.0f, 0.0f);
        if (job.onPreparedAxes)
        {
            const float phi = angle + kQuarterTurn;
            const float c = std::cos(phi);
            const float s = std::sin(phi);
            const Vector3f d1 = job.quadAxisA * (c * hx) + job.quadAxisB * (s * hy);
            const Vector3f d2 = job.quadAxisB * (c * hy) - job.quadAxisA * (s * hx);
            // Camera space back to world: the alignment's columns as scaled above.
            offset0 = matrixRight * d1.x + matrixUp * d1.y + matrixForward * d1.z;
            offset1 = matrixRight * d2.x + matrixUp * d2.y + matrixForward * d2.z;
            if (job.extended)
            {
                // A camera-space shift by the whole (unlimited, living or not) sizes, which leaves
                // the normals alone.
                const float ex = job.pivot.x * sx + spriteShiftX;
                const float ey = job.pivot.y * sy + spriteShiftY;
                const float ez = job.pivot.z * sx;
                const float ct = std::cos(angle);
                const float st = std::sin(angle);
                const Vector3f p = job.verticalAxes ? Vector3f(ex * ct + ey * st, ey * ct - ex * st, ez)
                                                    : Vector3f(ex, ez * ct - ey * st, ez * st + ey * ct);
                shift = matrixRight * p.x + matrixUp * p.y + matrixForward * p.z;
            }
        }
        else
        {
            const float c = std::cos(angle);
            const float s = std::sin(angle);
            offset0 = right * (s * hx - c * hy) + up * (s * hx + c * hy);
            offset1 = right * (s * hx + c * hy) + up * (c * hy - s * hx);
        }
        const Vector3f offsets[4] = {offset0, offset1, offset0 * -1.0f, offset1 * -1.0f};
        const Vector3f unit0 = UnitOrZero(offset0);
        const Vector3f unit1 = UnitOrZero(offset1);
        const Vector3f units[4] = {unit0, unit1, unit0 * -1.0f, unit1 * -1.0f};

        const Vector3f at = centre + shift;
        const Vector3f positions[4] = {at + offsets[0], at + offsets[1], at + offsets[2], at + offsets[3]};
        WriteQuad(out + slot * 4u, job, particles, i, positions, units);
    }
}

void GenerateParticleStretchedBillboards(ParticleBillboardVertex* out, const ParticleBillboardJob& job,
    const ParticleSystemParticles& particles)
{
    const uint32_t count = uint32_t(particles.GetParticleCount());
    if (count == 0)
        return;
    const float* sizeX = SizeXOf(particles);
    const float* sizeY = SizeYOf(particles);
    Matrix4x4f worldToCamera;
    job.alignment.InvertAffine(worldToCamera);
    Matrix4x4f simulationToCamera;
    MultiplyMatrices4x4(worldToCamera, job.simulationToWorld, simulationToCamera);
    const Vector3f scale(job.emitterScale.x, job.emitterScale.z, job.emitterScale.y);
    const Vector3f cameraTerm = job.stretch.cameraVelocity * (job.stretch.cameraVelocityScale * job.emitterScale.x);
    const float lengthTerm = job.stretch.lengthScale * job.emitterScale.x;
    const float sideShift = job.extended ? 2.0f * job.pivot.x : 0.0f;
    const float lengthShift = job.extended ? 2.0f * job.pivot.y : 0.0f;
    const bool sprites = job.extended && UsesSprites(job.sheet);

    const uint32_t slots = (count + 3u) & ~3u;
    for (uint32_t slot = 0; slot < slots; ++slot)
    {
        const uint32_t i = job.order != nullptr ? job.order[slot].index : std::min(slot, count - 1u);
        const Vector3f position(particles.position.x[i], particles.position.y[i], particles.position.z[i]);
        const Vector3f world = job.simulationToWorld.MultiplyPoint3(position);
        const Vector3f head = worldToCamera.MultiplyPoint3(world);
        const Vector3f velocity(particles.velocity.x[i] + particles.moduleVelocity.x[i],
            particles.velocity.y[i] + particles.moduleVelocity.y[i], particles.velocity.z[i] + particles.moduleVelocity.z[i]);
        const Vector3f motion = simulationToCamera.MultiplyVector3(velocity) - cameraTerm;
        const float depth = job.depthRow[0] * position.x + job.depthRow[1] * position.y + job.depthRow[2] * position.z + job.depthRow[3];

        float sx = sizeX[i];
        float sy = sizeY[i];
        if (sprites)
        {
            // The sprite's size only: a stretched quad keeps its head at the particle.
            const float* sprite = SpriteOf(job.sheet, job.sheet.frames[i]);
            sx *= sprite[6];
            sy *= sprite[7];
        }
        const float halfWidth = particles.agePercent[i] < 100.0f ? HalfSizeScale(job, depth, sx, sy) * sx : 0.0f;
        const float squaredLength = SqrMagnitude(motion);
        const float inverseLength = squaredLength > kDegenerateSquaredLength ? 1.0f / std::sqrt(squaredLength) : 0.0f;
        const float stretch = inverseLength * (lengthTerm * sy) + job.stretch.velocityScale;
        // The lengthwise pivot moves the head along the motion by lengths of the particle's size.
        const Vector3f shiftedHead = head + motion * (inverseLength * (lengthShift * sy));
        Vector3f tail = shiftedHead - motion * stretch;

        // Across the motion as the camera sees it: the x-y part of tail × head.
        const Vector3f across(tail.y * shiftedHead.z - tail.z * shiftedHead.y, tail.z * shiftedHead.x - tail.x * shiftedHead.z, 0.0f);
        const Vector3f side = UnitOrZero(across) * halfWidth;
        // The camera's axes, each world component scaled as the emitter scales it (x, z, y).
        const Vector3f offset = job.alignment.MultiplyVector3(side);
        const Vector3f scaledOffset(offset.x * scale.x, offset.y * scale.y, offset.z * scale.z);
        Vector3f worldHead = world;
        if (job.extended)
        {
            // The sideways pivot in widths: `side` already holds half of one.
            worldHead = job.alignment.MultiplyPoint3(shiftedHead + side * sideShift);
            tail = tail + side * sideShift;
        }
        const Vector3f worldTail = job.alignment.MultiplyPoint3(tail);
        const Vector3f positions[4] = {worldHead + scaledOffset, worldTail + scaledOffset, worldTail - scaledOffset,
            worldHead - scaledOffset};
        const Vector3f bend = UnitOrZero(scaledOffset);
        const Vector3f units[4] = {bend, bend, -bend, -bend};
        WriteQuad(out + slot * 4u, job, particles, i, positions, units);
    }
}

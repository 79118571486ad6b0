/*
 * Checks the two texture coordinate pairs of custom-stream vertices against cells worked out by
 * hand, once with sheet frames and once without. The billboard generator makes the quads, the
 * stream writer fills one row of stream data per particle and records in the destinations where
 * that data goes, and the vertex writer merges quads and rows into interleaved bytes. That order
 * is needed because the last step reads what the first two produced. The sheet frames must be the
 * same in all three steps, so they are switched on the shared job before the quads are generated.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Particles/Geometry/ParticleBillboards.h"
#include "Runtime/Particles/Geometry/ParticleCustomVertices.h"
#include "Runtime/Particles/Storage/ParticleSystemParticles.h"
#include "Runtime/Particles/Streams/ParticleVertexStreamWriter.h"

// Position, UV0 and UV1 of two particles on a 4 x 4 sheet: UV0 the frame's cell, UV1 the next
// frame's, which the shader blends towards by the frame blend; without frames both are the whole
// texture.
TEST(ParticleCustomVertices, TheSecondTextureSetTakesTheNextFramesCell)
{
    ParticleSystemParticles* particles = ParticleSystemParticles::Create(kMemParticles);
    particles->Resize(2);
    for (size_t i = 0; i < 2; ++i)
    {
        particles->position.x[i] = float(i);
        particles->position.y[i] = 0.0f;
        particles->position.z[i] = 0.0f;
        particles->size.x[i] = 1.0f;
        particles->rotation.z[i] = 0.0f;
        particles->agePercent[i] = 0.0f;
        particles->randomSeed[i] = uint32_t(i);
        particles->color[i] = ColorRGBA32(255, 255, 255, 255);
    }
    // Positions within the sheet as fractions: 0.3 x 16 = 4.8 shows frame 4, and 0.99 x 16 = 15.84
    // shows frame 15, the last one.
    const float frames[2] = {0.3f, 0.99f};
    ParticleBillboardJob job;
    job.sheet.tilesX = 4;
    job.sheet.tilesY = 4;
    job.sheet.frameCount = 16.0f;
    job.sheet.frames = frames;
    uint8_t streams[kParticleVertexStreamListBytes];
    // Filling the list with the end marker first means that whatever follows the three streams set
    // below ends the list.
    std::memset(streams, kParticleVertexStreamEnd, sizeof(streams));
    streams[0] = kParticleStreamPosition;
    streams[1] = kParticleStreamUV;
    streams[2] = kParticleStreamUV + 1;
    // A row holds two pairs of floats, 2 x 8 = 16 bytes, and the position takes 12 before it, so a
    // vertex is 28 bytes.
    constexpr uint32_t kRowBytes = 16;
    constexpr uint32_t kStride = 12 + kRowBytes;

    for (const bool withFrames : {true, false})
    {
        job.sheet.frames = withFrames ? frames : nullptr;
        std::vector<ParticleBillboardVertex> quads(GetParticleBillboardVertexCount(2));
        GenerateParticleBillboards(quads.data(), job, *particles);
        // Four rows for two particles, matching the quads, whose count is raised to a multiple of
        // four.
        std::vector<uint8_t> rows(4 * kRowBytes);
        ParticleStreamDestinations destinations;
        WriteParticleVertexStreams(streams, rows.data(), kRowBytes, false, job.sheet.frameCount, *particles, job.sheet.frames,
            destinations);
        std::vector<uint8_t> out(quads.size() * kStride);
        WriteParticleCustomVertices(out.data(), kStride, quads.data(), nullptr, *particles, Matrix4x4f::identity, rows.data(),
            kRowBytes, destinations, &job.sheet);
        // Vertex 6 is corner 2 of particle 1. Cells are 0.25 wide and rows count down from v = 1:
        // frame 4 has its top at 1 - 0.25 = 0.75, and frame 5 begins at u = 0.25. Frame 16 would
        // be column 0 of row 4, so its right edge is 0.25 and its bottom 1 - 5 x 0.25 = -0.25.
        struct Expected
        {
            size_t vertex;
            float uv0[2];
            float uv1[2];
        };
        // Particle 0 at frame 4 (row 1), corner 0; particle 1 at frame 15, corner 2: its next cell
        // lies below the sheet.
        const Expected withSheet[] = {{0, {0.0f, 0.75f}, {0.25f, 0.75f}}, {6, {1.0f, 0.0f}, {0.25f, -0.25f}}};
        const Expected whole[] = {{0, {0.0f, 1.0f}, {0.0f, 1.0f}}, {6, {1.0f, 0.0f}, {1.0f, 0.0f}}};
        for (const Expected& e : withFrames ? withSheet : whole)
        {
            float uv[4];
            // The 12 bytes skipped are the position; the four floats after it are UV0 and UV1 in
            // turn.
            std::memcpy(uv, out.data() + e.vertex * kStride + 12, sizeof(uv));
            EXPECT_FLOAT_EQ(uv[0], e.uv0[0]) << "vertex " << e.vertex << " frames " << withFrames;
            EXPECT_FLOAT_EQ(uv[1], e.uv0[1]) << "vertex " << e.vertex << " frames " << withFrames;
            EXPECT_FLOAT_EQ(uv[2], e.uv1[0]) << "vertex " << e.vertex << " frames " << withFrames;
            EXPECT_FLOAT_EQ(uv[3], e.uv1[1]) << "vertex " << e.vertex << " frames " << withFrames;
        }
    }
    particles->Release();
}

// The legacy particle renderer: its class and defaults, the UV tile frames, its stored form and the
// older one, the quads of every render mode against the formulas worked out here in double
// precision, the render node's copies and their release, and the bounds refresh.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

#include "Runtime/GfxDevice/RenderNodes/RenderNode.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNodeQueue.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Particles/Legacy/LegacyParticleQuads.h"
#include "Runtime/Particles/Legacy/ParticleRenderer.h"
#include "Runtime/Particles/Legacy/Tests/LegacyEmitterTest.h"
#include "Runtime/Rendering/Core/RendererInterface.h"
#include "Runtime/Rendering/Core/RendererUpdateManager.h"
#include "Runtime/Serialization/Binary/BinaryStreamReadTransfer.h"
#include "Runtime/Serialization/Binary/BinaryStreamWriteTransfer.h"
#include "Runtime/Serialization/Tests/TransferTestSupport.h"
#include "Runtime/Serialization/TypeChecked/Tests/TypeCheckedTestSupport.h"

namespace
{
using ParticleRendererTest = LegacyEmitterTest;

// The renderer's own fields as version 1 stored them, without the Renderer's: the type-checked
// read keeps the others as they are.
struct Version1RendererFields
{
    // Both values differ from what Reset leaves in the renderer (length scale 2, one tile), so a
    // conversion that skipped either field would show.
    float lengthScale = 3.0f;
    int32_t animatedTextureCount = 4;

    static const char* GetTypeString() { return "ParticleRenderer"; }
    static constexpr bool kTransferHoldsNoReferences = true;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The current renderer writes version 2. The 1 stored here is what tells the type-checked
        // read that this data needs converting.
        transfer.SetVersion(1);
        transfer.Transfer(lengthScale, "m_LengthScale");
        // In version 1 the frame count is a single flat integer. The current form has a nested "UV
        // Animation" with x and y tiles and cycles instead.
        transfer.Transfer(animatedTextureCount, "m_AnimatedTextureCount");
    }
};

// Tree and bytes come from the same object, so they describe each other and can be handed to the
// type-checked read as a pair. The round-trip test also calls this on a renderer it has just read:
// equal bytes mean equal stored fields, without a getter for each.
StoredObject StoreRenderer(ParticleRenderer& renderer)
{
    StoredObject stored;
    BuildStoredTree(stored.tree, renderer, "ParticleRenderer");
    stored.bytes = WriteStoredBytes<BinaryStreamWriteTransfer>(renderer);
    return stored;
}

// Expected corners are worked out in double so that they don't share the rounding of the float
// code they check.
struct DVec
{
    double x, y, z;
};
DVec operator+(DVec a, DVec b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
DVec operator-(DVec a, DVec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
DVec operator*(DVec a, double s) { return {a.x * s, a.y * s, a.z * s}; }

void ExpectCorner(const LegacyParticleVertex& vertex, DVec expected, double tolerance = 1e-5)
{
    EXPECT_NEAR(vertex.position.x, expected.x, tolerance);
    EXPECT_NEAR(vertex.position.y, expected.y, tolerance);
    EXPECT_NEAR(vertex.position.z, expected.z, tolerance);
}

// Energy equal to the start energy means a particle at the very start of its life, which picks
// frame 0 when frames are in use. The four colour bytes all differ, so a swapped channel can't go
// unnoticed.
LegacyParticle MakeParticle(Vector3f position, float size, float rotation = 0.0f, Vector3f velocity = Vector3f(0, 0, 0))
{
    LegacyParticle particle{};
    particle.position = position;
    particle.velocity = velocity;
    particle.size = size;
    particle.rotation = rotation;
    particle.energy = 1.0f;
    particle.startEnergy = 1.0f;
    particle.color = ColorRGBA32(10, 20, 30, 40);
    return particle;
}

// A camera at (0, 0, 10) looking down -z: right x, up y, backward z; the size limit at the depth
// of the origin (-10) is 1.
LegacyParticleNodeData CameraAtTen(std::vector<LegacyParticle>& particles, int32_t mode)
{
    LegacyParticleNodeData data;
    data.viewMatrix = Matrix4x4f::identity;
    // Moves the world 10 down the view's z: view depth is world z minus 10. The origin lies at
    // -10, and a particle at z = 20 lies at +10, behind the camera.
    data.viewMatrix.Set(2, 3, -10.0f);
    // The size limit is the depth times this factor: -10 × -0.1 = 1 at the origin and -100 × -0.1
    // = 10 at z = -90.
    data.sizePerDepth = -0.1f;
    data.renderMode = mode;
    data.particleCount = int32_t(particles.size());
    // Only a pointer is kept. The caller's vector must outlive the returned data and must not grow
    // while that data is in use.
    data.particles = particles.data();
    return data;
}

// The generator writes through a bare pointer, so the vector gets its full size of four vertices
// per particle first. In the unsorted modes, particle i owns vertices i × 4 to i × 4 + 3, which is
// how the tests index the result.
std::vector<LegacyParticleVertex> Quads(const LegacyParticleNodeData& data, bool bgra = false)
{
    std::vector<LegacyParticleVertex> vertices(size_t(data.particleCount) * 4);
    GenerateLegacyParticleQuads(vertices.data(), data, bgra);
    return vertices;
}
} // namespace

TEST_F(ParticleRendererTest, Class26IsATypeFiveRendererAndItsTilesBecomeFramesTopLeftFirst)
{
    const TypeRecord* record = ParticleRenderer::GetClassTypeRecord();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->persistentTypeID, 26);
    EXPECT_EQ(record->base, Renderer::GetClassTypeRecord());
    ParticleRenderer& renderer = Bare<ParticleRenderer>();
    renderer.Reset();
    EXPECT_EQ(renderer.GetRendererType(), uint32_t(kRendererTypeLegacyParticle));
    EXPECT_EQ(renderer.GetRenderMode(), 0);
    EXPECT_EQ(renderer.GetLengthScale(), 2.0f);
    EXPECT_EQ(renderer.GetMaxParticleSize(), 0.25f);
    EXPECT_EQ(renderer.GetUVFrameCount(), 0) << "one tile is the whole texture";
    EXPECT_EQ(renderer.GetUVFrames(), nullptr);

    // Each setter rebuilds the table from both tile counts, so the order of the two calls doesn't
    // matter: 2 × 1 first, then 2 × 2 = 4 frames.
    renderer.SetUVAnimationXTile(2);
    renderer.SetUVAnimationYTile(2);
    ASSERT_EQ(renderer.GetUVFrameCount(), 4);
    // Frames run left to right and then down, while v grows upwards. The top row therefore starts
    // at y = 0.5, and frame 2, the first of the bottom row, is at (0, 0). Halves are exact in
    // float, so plain equality is enough.
    const float expected[4][2] = {{0.0f, 0.5f}, {0.5f, 0.5f}, {0.0f, 0.0f}, {0.5f, 0.0f}};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(renderer.GetUVFrames()[i].x, expected[i][0]) << i;
        EXPECT_EQ(renderer.GetUVFrames()[i].y, expected[i][1]) << i;
        EXPECT_EQ(renderer.GetUVFrames()[i].width, 0.5f);
        EXPECT_EQ(renderer.GetUVFrames()[i].height, 0.5f);
    }

    // The current value rebuilds nothing: a table set by hand stays.
    const Rectf custom[3] = {Rectf(0, 0, 1, 1), Rectf(0, 0, 0.5f, 0.5f), Rectf(0.5f, 0.5f, 0.5f, 0.5f)};
    // Three frames can't come from 2 × 2 tiles, so the count tells the custom table from a rebuilt
    // one.
    renderer.SetUVFrames(custom, 3);
    renderer.SetUVAnimationXTile(2);
    EXPECT_EQ(renderer.GetUVFrameCount(), 3);
    // -3 is raised to 1. As that differs from the current 2, the table is rebuilt and the custom
    // frames are lost.
    renderer.SetUVAnimationXTile(-3);
    EXPECT_EQ(renderer.GetUVAnimationXTile(), 1);
    EXPECT_EQ(renderer.GetUVFrameCount(), 2) << "one column, two rows";
    // A count of 0 drops the table even though the pointer passed is valid, and the getter then
    // returns null.
    renderer.SetUVFrames(custom, 0);
    EXPECT_EQ(renderer.GetUVFrames(), nullptr);
    renderer.SetUVAnimationCycles(-1.0f);
    EXPECT_EQ(renderer.GetUVAnimationCycles(), 0.0f);
}

TEST_F(ParticleRendererTest, TheStoredFormRoundTripsAndOlderDataReadsItsCountAsColumns)
{
    ParticleRenderer& written = Bare<ParticleRenderer>();
    // Reset comes first so that the fields not set below hold known values. Mode, length scale,
    // size limit and tiles are then moved off their defaults, so a field lost on the way can't
    // pass by being right already.
    written.Reset();
    written.SetRenderMode(3);
    written.SetLengthScale(4.0f);
    written.SetVelocityScale(0.5f);
    written.SetCameraVelocityScale(0.25f);
    written.SetMaxParticleSize(0.75f);
    written.SetUVAnimationXTile(3);
    written.SetUVAnimationYTile(2);
    written.SetUVAnimationCycles(2.0f);
    const StoredObject stored = StoreRenderer(written);
    EXPECT_EQ(stored.tree.Root().GetNode().m_Version, 2);
    const char* names[] = {"m_CameraVelocityScale", "m_StretchParticles", "m_LengthScale", "m_VelocityScale",
        "m_MaxParticleSize", "UV Animation"};
    // Only the end of the child list is compared: the base Renderer's fields come first, and their
    // number is left open.
    std::vector<std::string> tail;
    for (TypeTreeIterator child = stored.tree.Root().FirstChild(); !child.IsNull(); child = child.Next())
        tail.push_back(child.Name());
    // Needed before the loop, because the unsigned subtraction of the two sizes would wrap round
    // if the tree had fewer children than names.
    ASSERT_GE(tail.size(), std::size(names));
    for (size_t i = 0; i < std::size(names); ++i)
        EXPECT_EQ(tail[tail.size() - std::size(names) + i], names[i]);
    const TypeTreeIterator animation = FindStoredChild(stored.tree.Root(), "UV Animation");
    ASSERT_FALSE(animation.IsNull());
    EXPECT_STREQ(animation.Type(), "UVAnimation");
    EXPECT_FALSE(FindStoredChild(animation, "x Tile").IsNull());
    EXPECT_FALSE(FindStoredChild(animation, "cycles").IsNull());

    // The binary read takes the bytes in the order of its own fields, while the type-checked one
    // is guided by the stored tree. Data of the current version must give the same object both
    // ways.
    for (const bool typeChecked : {false, true})
    {
        SCOPED_TRACE(typeChecked ? "type-checked" : "binary");
        ParticleRenderer& read = Bare<ParticleRenderer>();
        const StoredReadResult result = typeChecked
            ? ReadTypeChecked(stored.tree, stored.bytes, read, 0, nullptr, "ParticleRenderer")
            : ReadStoredBytes<BinaryStreamReadTransfer>(stored.bytes, read);
        EXPECT_FALSE(result.outOfRange);
        // Writing the object again and comparing bytes covers the fields that have no check of
        // their own below, such as the two velocity scales.
        EXPECT_EQ(StoreRenderer(read).bytes, stored.bytes);
        // The frame table isn't among the stored fields. It has to be made again from the tiles
        // that were read: 3 × 2 = 6.
        read.RebuildUVFrames();
        EXPECT_EQ(read.GetUVFrameCount(), 6);
        EXPECT_EQ(read.GetRenderMode(), 3);
        EXPECT_EQ(read.GetUVAnimationCycles(), 2.0f);
    }

    Version1RendererFields old;
    const StoredObject older = StoreObject(old);
    ParticleRenderer& converted = Bare<ParticleRenderer>();
    // The old data holds two fields only. The rest keep what they had before the read, so they
    // need known values first.
    converted.Reset();
    ASSERT_FALSE(ReadTypeChecked(older.tree, older.bytes, converted, 0, nullptr, "ParticleRenderer").outOfRange);
    // The old count of 4 becomes four columns in one row, played once.
    EXPECT_EQ(converted.GetUVAnimationXTile(), 4);
    EXPECT_EQ(converted.GetUVAnimationYTile(), 1);
    EXPECT_EQ(converted.GetUVAnimationCycles(), 1.0f);
    EXPECT_EQ(converted.GetLengthScale(), 3.0f);

    // Hostile values are brought back to what the drawing can use.
    ParticleRenderer& hostile = Bare<ParticleRenderer>();
    hostile.Reset();
    // A NaN fails every ordered comparison, so a check such as "value < 0" would let it through.
    // The consistency check has to turn it into 0 all the same.
    hostile.SetMaxParticleSize(std::numeric_limits<float>::quiet_NaN());
    hostile.CheckConsistency();
    EXPECT_EQ(hostile.GetMaxParticleSize(), 0.0f);
}

// Half the edge is min(size, limit) / 2: 0.5 gives 0.25, and 3 under a limit of 1 gives 0.5. The
// unturned particle after the turned one must still come out upright.
TEST_F(ParticleRendererTest, BillboardsFaceTheCameraWithinTheSizeLimitAndTurnFromTheFirstTurnedParticle)
{
    // Unlimited (0.5 < 1), limited (3 → 1), turned by a quarter, and a later unturned one.
    std::vector<LegacyParticle> particles = {MakeParticle(Vector3f(1, 2, 0), 0.5f), MakeParticle(Vector3f(0, 0, 0), 3.0f),
        MakeParticle(Vector3f(0, 0, 0), 0.5f, std::numbers::pi_v<float> / 2), MakeParticle(Vector3f(0, 0, 0), 0.5f)};
    const std::vector<LegacyParticleVertex> out = Quads(CameraAtTen(particles, kLegacyParticleBillboard));
    const DVec right{1, 0, 0}, up{0, 1, 0};
    // One expected quad: the centre w, half the edge h, and the unit axes r and u that the quad's
    // right and up run along.
    struct Row
    {
        DVec w;
        double h;
        DVec r, u;
    };
    // The quarter turn is clockwise as the camera sees it: right becomes down and up becomes
    // right. The third quad's first corner, -r + u, is therefore at (0.25, 0.25) and not at
    // (-0.25, 0.25).
    const Row rows[] = {{{1, 2, 0}, 0.25, right, up}, {{0, 0, 0}, 0.5, right, up}, {{0, 0, 0}, 0.25, up * -1.0, right},
        {{0, 0, 0}, 0.25, right, up}};
    for (size_t i = 0; i < std::size(rows); ++i)
    {
        SCOPED_TRACE(i);
        const Row& row = rows[i];
        const DVec r = row.r * row.h, u = row.u * row.h;
        // Corners go clockwise from the top left: top left, top right, bottom right, bottom left.
        // Every billboard check in this file relies on that order.
        ExpectCorner(out[i * 4 + 0], row.w - r + u);
        ExpectCorner(out[i * 4 + 1], row.w + r + u);
        ExpectCorner(out[i * 4 + 2], row.w + r - u);
        ExpectCorner(out[i * 4 + 3], row.w - r - u);
        EXPECT_EQ(out[i * 4].normal, Vector3f(0, 0, 1)) << "the camera's backward axis";
    }
    EXPECT_EQ(out[0].color[0], 10);
    EXPECT_EQ(out[0].color[2], 30);
    // With bgra set, the first and third bytes trade places (10 and 30) and alpha stays last.
    const std::vector<LegacyParticleVertex> swapped = Quads(CameraAtTen(particles, kLegacyParticleBillboard), true);
    EXPECT_EQ(swapped[0].color[0], 30);
    EXPECT_EQ(swapped[0].color[2], 10);
    EXPECT_EQ(swapped[0].color[3], 40);

    // Orthographic: the same limit at every depth. Behind the camera: a negative limit mirrors.
    std::vector<LegacyParticle> far = {MakeParticle(Vector3f(0, 0, -90), 3.0f), MakeParticle(Vector3f(0, 0, 20), 3.0f)};
    // The two particles lie at depths -100 and +10. With no factor per depth only the constant is
    // left, so both get 0.4.
    LegacyParticleNodeData ortho = CameraAtTen(far, kLegacyParticleBillboard);
    ortho.sizePerDepth = 0.0f;
    ortho.sizeConstant = 0.4f;
    const std::vector<LegacyParticleVertex> flat = Quads(ortho);
    // Corner 1 minus corner 0 is the full signed width. The second particle's quad starts at
    // vertex 4.
    EXPECT_NEAR(flat[1].position.x - flat[0].position.x, 0.4, 1e-6);
    EXPECT_NEAR(flat[5].position.x - flat[4].position.x, 0.4, 1e-6);
    // The limit isn't held above zero: min(-1, 3) = -1 becomes the size, which puts the right
    // corners to the left of the left ones.
    const std::vector<LegacyParticleVertex> behind = Quads(CameraAtTen(far, kLegacyParticleBillboard));
    EXPECT_NEAR(behind[5].position.x - behind[4].position.x, -1.0, 1e-5) << "depth +10: limit -1";
}

// In these modes the turned and unturned paths place their corners differently, so it shows which
// path a particle took. The first particle with a rotation switches the path for itself and for
// those after it.
TEST_F(ParticleRendererTest, FlatBillboardsUseTheModelAxesAndTheShiftedDepthUntilTheFirstTurnedParticle)
{
    std::vector<LegacyParticle> particles = {MakeParticle(Vector3f(0, 0, 0), 4.0f), MakeParticle(Vector3f(0, 0, 0), 0.5f, 0.3f),
        MakeParticle(Vector3f(0, 0, 0), 0.5f)};
    const std::vector<LegacyParticleVertex> out = Quads(CameraAtTen(particles, kLegacyParticleHorizontalBillboard));
    const DVec x{1, 0, 0}, z{0, 0, 1}, w{0, 0, 0};
    // Unturned: the depth moves by 0.70710677 × 4 towards the camera before the limit.
    const double h0 = std::min((-10.0 - 0.70710677 * 4.0) * -0.1, 4.0) * 0.5;
    ExpectCorner(out[0], w - x * h0 + z * h0);
    ExpectCorner(out[2], w + x * h0 - z * h0);
    for (size_t i = 1; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        // Turned (the third too, its rotation of 0 notwithstanding): corners on the turned axes.
        const double angle = particles[i].rotation;
        const double h = 0.25;
        const DVec turnedX = (x * std::cos(angle) + z * std::sin(angle)) * h;
        const DVec turnedZ = (z * std::cos(angle) - x * std::sin(angle)) * h;
        ExpectCorner(out[i * 4 + 0], w + turnedX);
        ExpectCorner(out[i * 4 + 1], w + turnedZ);
        ExpectCorner(out[i * 4 + 2], w - turnedX);
        ExpectCorner(out[i * 4 + 3], w - turnedZ);
    }

    // Vertical: the model's up and a side across the camera's forward view of it.
    std::vector<LegacyParticle> one = {MakeParticle(Vector3f(0, 0, 0), 0.5f)};
    LegacyParticleNodeData vertical = CameraAtTen(one, kLegacyParticleVerticalBillboard);
    // The identity rotation gives a forward of (0, 0, 1), from which the quad's side is taken
    // below.
    vertical.cameraRotation = Quaternionf(0, 0, 0, 1);
    const std::vector<LegacyParticleVertex> standing = Quads(vertical);
    // side = up × forward = (0, 1, 0) × (0, 0, 1) = (1, 0, 0); Z = up.
    const double hv = std::min((-10.0 - 0.70710677 * 0.5) * -0.1, 0.5) * 0.5;
    ExpectCorner(standing[0], DVec{-hv, hv, 0});
    ExpectCorner(standing[2], DVec{hv, -hv, 0});
}

TEST_F(ParticleRendererTest, StretchedQuadsRunAlongTheMotionAndAParticleAtRestSpansTheViewsUpAxis)
{
    // Both particles share place and size, so the velocity alone makes the difference between the
    // quads.
    std::vector<LegacyParticle> particles = {MakeParticle(Vector3f(0, 0, 0), 0.5f), MakeParticle(Vector3f(0, 0, 0), 0.5f, 0, Vector3f(2, 0, 0))};
    LegacyParticleNodeData data = CameraAtTen(particles, kLegacyParticleStretchedScreenAligned);
    // The tail's distance along the velocity is k = lengthScale × size / speed + velocityScale. In
    // the sum below, the first 0.5 is the size and the second the velocity scale.
    data.lengthScale = 2.0f;
    data.velocityScale = 0.5f;
    const std::vector<LegacyParticleVertex> out = Quads(data);
    // At rest: head = tail, e = (1, 0), n = (0, h, 0).
    ExpectCorner(out[0], DVec{0, 0.25, 0});
    // With head and tail in one place, corners 0 and 1 coincide and the quad has width but no
    // length.
    ExpectCorner(out[1], DVec{0, 0.25, 0});
    ExpectCorner(out[2], DVec{0, -0.25, 0});
    // Moving at 2 along x: k = 2 × 0.5 / 2 + 0.5 = 1, so the tail is at x = 2, ahead of the head.
    ExpectCorner(out[4], DVec{0, 0.25, 0});
    // Corners 0 and 3 belong to the head, 1 and 2 to the tail.
    ExpectCorner(out[5], DVec{2, 0.25, 0});
    ExpectCorner(out[6], DVec{2, -0.25, 0});
    ExpectCorner(out[7], DVec{0, -0.25, 0});

    // Mode 3 trails behind the head; its width comes from the cross product with the head's ray.
    data.renderMode = kLegacyParticleStretched;
    const std::vector<LegacyParticleVertex> behind = Quads(data);
    // Worked out in view space, where the head at the world's origin has z = -10. The tail is the
    // head minus velocity × k = (2, 0, 0).
    const DVec head{0, 0, -10}, tail{-2, 0, -10};
    // The head's ray with a small offset in x and y. The offset drops out here, because the motion
    // g = (2, 0, 0) has no y or z.
    const DVec a{0.01, 0.01, -10};
    const DVec g = head - tail;
    const double cx = a.y * g.z - a.z * g.y, cy = a.z * g.x - a.x * g.z;
    // The cross product is (0, -20), so the scale is 0.25 / 20 = 0.0125 and n = (0, -0.25, 0).
    // Corner 0 therefore lies below the head, where the screen-aligned mode has it above.
    const double scale = 0.25 / std::sqrt(cx * cx + cy * cy);
    const DVec n{cx * scale, cy * scale, 0};
    // Undoes the camera's shift of -10, since the vertices are in world space.
    const DVec toWorld{0, 0, 10};
    ExpectCorner(behind[4], head + n + toWorld, 1e-3);
    ExpectCorner(behind[5], tail + n + toWorld, 1e-3);
    ExpectCorner(behind[7], head - n + toWorld, 1e-3);
    // At rest mode 3 has no finite width: a quad of none, not NaN.
    for (int i = 0; i < 4; ++i)
    {
        // Without motion the cross product is zero, and scaling it by 0.25 / 0 would give 0 ×
        // infinity, a NaN. The width has to fall to exactly 0 instead.
        EXPECT_TRUE(std::isfinite(behind[size_t(i)].position.y));
        EXPECT_EQ(behind[size_t(i)].position.y, 0.0f);
    }
}

TEST_F(ParticleRendererTest, FramesFollowTheLifeAndSortedBillboardsDrawFarthestFirst)
{
    std::vector<LegacyParticle> particles;
    // The start energy stays 1, so the energy is the share of life left. The frame is (1 - life) ×
    // 4 cut to a whole number and wrapped: 0.7 gives 1.2, frame 1, while 0 gives 4 and wraps to
    // frame 0. The values in between keep clear of whole numbers, so rounding can't tip them over.
    for (float life : {1.0f, 0.7f, 0.4f, 0.1f, 0.0f})
    {
        particles.push_back(MakeParticle(Vector3f(0, 0, 0), 0.5f));
        particles.back().energy = life;
    }
    Rectf frames[4] = {Rectf(0, 0.5f, 0.5f, 0.5f), Rectf(0.5f, 0.5f, 0.5f, 0.5f), Rectf(0, 0, 0.5f, 0.5f),
        Rectf(0.5f, 0, 0.5f, 0.5f)};
    LegacyParticleNodeData data = CameraAtTen(particles, kLegacyParticleBillboard);
    data.frames = frames;
    data.frameCount = 4;
    // The frames played over a whole life, as against the size of the table. They are equal for
    // one cycle.
    data.totalFrames = 4;
    const std::vector<LegacyParticleVertex> out = Quads(data);
    const int expectedFrame[5] = {0, 1, 2, 3, 0};
    for (size_t i = 0; i < 5; ++i)
    {
        SCOPED_TRACE(i);
        const Rectf& f = frames[expectedFrame[i]];
        // Corner 0 is the top left and v grows upwards, so it takes the frame's y plus its height.
        // Corner 2, the bottom right, takes y itself.
        EXPECT_EQ(out[i * 4 + 0].uv[0], f.x);
        EXPECT_EQ(out[i * 4 + 0].uv[1], f.y + f.height);
        EXPECT_EQ(out[i * 4 + 2].uv[0], f.x + f.width);
        EXPECT_EQ(out[i * 4 + 2].uv[1], f.y);
    }
    // A count of 0 means the whole texture, even with the frame pointer still set. Corner 1, the
    // top right, then has uv (1, 1).
    data.frameCount = 0;
    const std::vector<LegacyParticleVertex> whole = Quads(data);
    EXPECT_EQ(whole[1].uv[0], 1.0f);
    EXPECT_EQ(whole[1].uv[1], 1.0f);

    // Both sides of the stack limit sort the same way: by depth, farthest first.
    for (const int count : {249, 250})
    {
        SCOPED_TRACE(count);
        // Seeded anew for each count, so every run gets the same cloud.
        std::mt19937 random(7);
        std::uniform_real_distribution<float> spread(-5.0f, 5.0f);
        std::vector<LegacyParticle> cloud;
        for (int i = 0; i < count; ++i)
            cloud.push_back(MakeParticle(Vector3f(spread(random), spread(random), spread(random)), 0.1f));
        const int64_t tempBefore = GetMemoryLabelLiveBytes(kMemTempAlloc);
        const std::vector<LegacyParticleVertex> sorted = Quads(CameraAtTen(cloud, kLegacyParticleSortedBillboard));
        // Whatever temporary memory the sort takes must be back before the call returns, for
        // either count.
        EXPECT_EQ(GetMemoryLabelLiveBytes(kMemTempAlloc), tempBefore);
        std::vector<float> depths;
        // The mean of two opposite corners is the quad's centre. The camera looks down -z, so the
        // farthest first means world z in ascending order.
        for (int i = 0; i < count; ++i)
            depths.push_back((sorted[size_t(i) * 4].position.z + sorted[size_t(i) * 4 + 2].position.z) * 0.5f);
        EXPECT_TRUE(std::is_sorted(depths.begin(), depths.end()));
        // Equal depths would count as sorted too. This makes sure there was an order to find.
        EXPECT_NE(depths.front(), depths.back());
    }
}

TEST_F(ParticleRendererTest, ANodeHoldsCopiesOfTheParticlesAndFramesAndItsReleaseFreesThem)
{
    GameObject& gameObject = CreateGameObject("emitter", {"Transform", "EllipsoidParticleEmitter", "ParticleRenderer"});
    EllipsoidParticleEmitter& emitter = Adopt(gameObject);
    ParticleRenderer& renderer = Get<ParticleRenderer>(emitter);
    RenderNodeQueue queue;
    // Each call takes a new node from the queue before asking the renderer to fill it, also when
    // the renderer then refuses and returns kNoRenderNode.
    const auto addNode = [&] {
        RenderNodeFlattenContext context;
        context.m_Renderer = &renderer;
        context.m_NodeIndex = uint32_t(queue.AddNode());
        return renderer.AddAsRenderNode(queue, context);
    };
    EXPECT_EQ(addNode(), kNoRenderNode) << "no particle yet";

    emitter.EmitOne(Vector3f(1, 2, 3), Vector3f(0, 1, 0), 0.5f, 2.0f, ColorRGBA32(1, 2, 3, 4), 0.0f, 0.0f);
    emitter.EmitOne(Vector3f(4, 5, 6), Vector3f(0, 0, 0), 0.5f, 2.0f, ColorRGBA32(1, 2, 3, 4), 0.0f, 0.0f);
    renderer.SetUVAnimationXTile(2);
    renderer.SetUVAnimationCycles(1.5f);
    // Taken before the node is filled, so the comparison after the cleanup covers the particle
    // copy and the frame copy together.
    const int64_t jobBytes = GetMemoryLabelLiveBytes(kMemTempJobAlloc);
    const uint32_t index = addNode();
    ASSERT_NE(index, kNoRenderNode);
    RenderNode& node = queue.GetNode(index);
    ASSERT_NE(node.m_CustomData, nullptr);
    const auto& data = *static_cast<const LegacyParticleNodeData*>(node.m_CustomData);
    EXPECT_EQ(data.particleCount, 2);
    // Different addresses with equal contents show a copy, for the particles here and for the
    // frames below.
    EXPECT_NE(data.particles, emitter.GetParticles().data());
    EXPECT_EQ(data.particles[1].position, Vector3f(4, 5, 6));
    EXPECT_EQ(data.frameCount, 2);
    ASSERT_NE(data.frames, nullptr);
    EXPECT_NE(data.frames, renderer.GetUVFrames());
    EXPECT_EQ(data.frames[1].x, 0.5f);
    EXPECT_EQ(data.totalFrames, 3) << "trunc(2 frames × 1.5 cycles)";
    EXPECT_EQ(node.m_DrawCallback, &DrawLegacyParticleRenderNode);
    EXPECT_GT(GetMemoryLabelLiveBytes(kMemTempJobAlloc), jobBytes);

    // The emitter moves on; the node's copy does not.
    emitter.ClearParticles();
    EXPECT_EQ(data.particles[0].position, Vector3f(1, 2, 3));
    ASSERT_NE(node.m_CleanupCallback, nullptr);
    // Frees what `data` refers to, so nothing may be read through it after this call.
    node.m_CleanupCallback(queue, index);
    EXPECT_EQ(GetMemoryLabelLiveBytes(kMemTempJobAlloc), jobBytes);
    // The emitter was cleared above, so the renderer refuses again.
    EXPECT_EQ(addNode(), kNoRenderNode);
}

TEST_F(ParticleRendererTest, TheBoundsHoldTheParticlesTheirLargestSizeAndInModeThreeTheirTails)
{
    GameObject& gameObject = CreateGameObject("emitter", {"Transform", "EllipsoidParticleEmitter", "ParticleRenderer"});
    EllipsoidParticleEmitter& emitter = Adopt(gameObject);
    ParticleRenderer& renderer = Get<ParticleRenderer>(emitter);
    Transform& transform = *gameObject.GetTransform();
    // Runs the refresh for this one transform and returns the renderer's data by value, so a
    // result kept from one call isn't changed by the next.
    const auto refresh = [&] {
        RendererUpdateJobData job;
        job.m_Stamp = 3;
        const TransformHandle handle = transform.GetTransformAccess();
        UpdateParticleRendererBounds(&job, 0, &handle, nullptr, 1);
        return renderer.GetRendererData();
    };
    EXPECT_EQ(refresh().m_WorldBounds.m_Extent, Vector3f(0, 0, 0)) << "no particle: an empty box";

    emitter.EmitOne(Vector3f(0, 0, 0), Vector3f(2, 0, 0), 0.5f, 2.0f, ColorRGBA32(1, 2, 3, 4), 0.0f, 0.0f);
    LegacyParticleUpdateData& update = emitter.GetUpdateData();
    // The emitter's own update isn't run here. Its results are put in by hand: a box that is a
    // single point and a largest size of 1.
    update.bounds = MinMaxAABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    update.maxGrownSize = 1.0f;
    update.useWorldSpace = true;
    transform.SetLocalPosition(Vector3f(10, 0, 0));
    RendererData data = refresh();
    // Half the diagonal of a quad of size 1, √2 / 2. With this margin the box holds the quad
    // however it is turned.
    EXPECT_NEAR(data.m_WorldBounds.m_Extent.x, 0.70710677f, 1e-6f);
    EXPECT_NEAR(data.m_LocalBounds.m_Center.x, -10.0f, 1e-5f) << "the world box seen from the transform";

    // Mode 3: the tail at p - v × (2 × 0.5 / 2 + 0) = (-1, 0, 0) joins the box.
    renderer.SetRenderMode(kLegacyParticleStretched);
    data = refresh();
    // The box now runs from the tail at -1 to the head at 0, with the same margin at both ends:
    // -1.707 to 0.707.
    EXPECT_NEAR(data.m_WorldBounds.GetMin().x, -1.0f - 0.70710677f, 1e-5f);
    EXPECT_NEAR(data.m_WorldBounds.GetMax().x, 0.70710677f, 1e-5f);

    // Local space: the particle box is local and the world one is moved with the transform.
    renderer.SetRenderMode(kLegacyParticleBillboard);
    update.useWorldSpace = false;
    data = refresh();
    EXPECT_NEAR(data.m_WorldBounds.m_Center.x, 10.0f, 1e-5f);
    EXPECT_NEAR(data.m_LocalBounds.m_Center.x, 0.0f, 1e-6f);
}

// The cloth's frame on a skinned strip: the random generator's first draws and the order they
// feed the acceleration, the root's speed through the air, the fade, the motion and separation
// constraints made from a skinned stream, and the read-back that writes only inside that stream.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Physics/Cloth/ClothRandom.h"
#include "Runtime/Physics/Cloth/Tests/ClothTestFixture.h"
#include "Runtime/Physics/Kit/KitCloth.h"

namespace
{
// A skinned stream as the renderer writes it: position, normal, then 16 bytes of other data.
struct StreamVertex
{
    Vector3f position;
    Vector3f normal;
    float rest[4];
};

// Stream and Exchange play the renderer's part: one builds the vertices, the other hands them to
// the cloth.
class ClothFrameTest : public ClothTest
{
protected:
    // The stream of `mesh`'s vertices as they stand, normals up, with `guard` vertices after it.
    static std::vector<StreamVertex> Stream(const Cloth& cloth, size_t guard = 0)
    {
        std::vector<StreamVertex> stream(cloth.GetMeshVertexCount() + guard);
        for (size_t i = 0; i < stream.size(); ++i)
        {
            const bool inside = i < cloth.GetMeshVertexCount();
            // Streams are per mesh vertex and positions per particle, so the remap turns one index
            // into the other; a 3 × 3 strip has twelve vertices but nine particles. The -7 filler
            // marks what nobody should overwrite.
            stream[i].position = inside ? cloth.GetParticlePositions()[cloth.GetVertexRemap()[i]] : Vector3f(-7, -7, -7);
            stream[i].normal = inside ? Vector3f(0, 1, 0) : Vector3f(-7, -7, -7);
            for (float& value : stream[i].rest)
                value = -7.0f;
        }
        return stream;
    }
    static void Exchange(Cloth& cloth, std::vector<StreamVertex>& stream, bool withNormals, uint32_t count)
    {
        // The count is in vertices and may be smaller than the vector. ReadBackSimulation takes no
        // stream and writes through these pointers, so the vector must stay alive and must not
        // reallocate until then.
        cloth.SetUpSkinnedBuffers(&stream[0].position, withNormals ? &stream[0].normal : nullptr, sizeof(StreamVertex), count);
    }
};

TEST(ClothRandomTest, TheFirstDrawsFollowTheSeed)
{
    ClothRandom random;
    // First draw: t = 1 ^ 2048 = 2049, t ^ (t >> 8) = 2057 and w >> 19 = 7039, so the word is
    // 3690981084 ^ 7039 ^ 2057 = 3690984874.
    const uint32_t words[5] = {3690984874u, 2346916618u, 2899782266u, 2285563962u, 2890667570u};
    for (uint32_t word : words)
        EXPECT_EQ(random.Next(), word);
    // A fresh generator repeats the same words: 3690984874 & 0x7FFFFF = 8385962, which is about
    // 0.99968 of 2^23.
    ClothRandom floats;
    const float values[3] = {0.9996846914291382f, 0.7742627859115601f, 0.68098384141922f};
    for (float value : values)
        EXPECT_EQ(floats.NextFloat(), value);
}

TEST_F(ClothFrameTest, TheRandomDrawsFeedZThenYThenXAndNoneLeavesTheExternalAcceleration)
{
    Cloth& cloth = MakeCloth(&Strip(3, 3));
    ASSERT_NE(cloth.GetKitCloth(), nullptr);
    cloth.SetExternalAcceleration(Vector3f(1.0f, 2.0f, 3.0f));
    // The second argument is the reciprocal of the frame time, here 1 / 0.02 = 50; the two must
    // agree.
    cloth.AdvanceFrame(0.02f, 50.0f);
    EXPECT_EQ(cloth.GetKitCloth()->GetExternalAcceleration(), Vector3f(1.0f, 2.0f, 3.0f));

    // A different size on each axis makes a swapped draw show up in the result.
    const Vector3f range(1.0f, 10.0f, 100.0f);
    cloth.SetRandomAcceleration(range);
    // Copied by value just before the frame, so the test can predict the three draws without
    // advancing the shared state.
    ClothRandom copy = GetClothRandom();
    const float r1 = copy.NextFloat(), r2 = copy.NextFloat(), r3 = copy.NextFloat();
    cloth.AdvanceFrame(0.02f, 50.0f);
    const Vector3f a = cloth.GetKitCloth()->GetExternalAcceleration();
    // Equals range × (1 - 2r): a draw of 0.25 with range 100 gives 50. The longer form stays
    // because the comparison is exact and a simplified one could round differently.
    EXPECT_EQ(a.z, 3.0f + ((1.0f - r1) * range.z - range.z * r1));
    EXPECT_EQ(a.y, 2.0f + ((1.0f - r2) * range.y - range.y * r2));
    EXPECT_EQ(a.x, 1.0f + ((1.0f - r3) * range.x - range.x * r3));
}

TEST_F(ClothFrameTest, TheRootsSpeedPushesBackOnlyAClothWithFixedParticles)
{
    for (const bool fixed : {true, false})
    {
        SCOPED_TRACE(fixed);
        std::vector<ClothConstrainCoefficients> coefficients(9);
        // A maxDistance of 0 fixes this particle; the other eight keep their defaults and stay
        // free.
        if (fixed)
            coefficients[0].maxDistance = 0.0f;
        Cloth& cloth = MakeClothWithCoefficients(Strip(3, 3), coefficients);
        ASSERT_NE(cloth.GetKitCloth(), nullptr);
        cloth.SetUseGravity(false);
        Transform& root = *cloth.GetGameObjectPtr()->GetTransform();
        // Comes before the move, so that the 0.04 step is the only motion the next frame sees.
        cloth.ClearTransformMotion();
        // 2 units/s along x: 0.04 in a frame of 0.02 s.
        root.SetPosition(root.GetPosition() + Vector3f(0.04f, 0.0f, 0.0f));
        cloth.AdvanceFrame(0.02f, 50.0f);
        const Vector3f a = cloth.GetKitCloth()->GetExternalAcceleration();
        EXPECT_NEAR(a.x, fixed ? -2.0f : 0.0f, 1e-4f) << "0.5 × 2 × 2 against the motion";
        EXPECT_EQ(a.y, 0.0f);
    }
}

TEST_F(ClothFrameTest, TheFadeMovesByTheFrameOverItsTimeAndJumpsWithoutOne)
{
    Cloth& cloth = MakeCloth(&Strip(3, 3));
    EXPECT_EQ(cloth.GetFadeCurrent(), 0.0f);
    cloth.AdvanceFrame(0.025f, 40.0f);
    EXPECT_FLOAT_EQ(cloth.GetFadeCurrent(), 0.25f) << "0.025 s of 0.1 s";
    // One second would be ten whole fades of 0.1 s, so this checks the clamp at 1.
    cloth.AdvanceFrame(1.0f, 1.0f);
    EXPECT_EQ(cloth.GetFadeCurrent(), 1.0f) << "never past the target";
    // The target becomes 0 with a fade time of 0, where dividing the frame by the fade time gives
    // no usable fraction.
    cloth.SetEnabledFading(false, 0.0f);
    cloth.AdvanceFrame(0.001f, 1000.0f);
    EXPECT_EQ(cloth.GetFadeCurrent(), 0.0f) << "fade time 0 jumps";
}

TEST_F(ClothFrameTest, MotionAndSeparationConstraintsFollowTheCoefficientsTheScaleAndTheMeshExtent)
{
    // A 6 × 8 strip: its local bounds' extent (3, 0, 4) is 5 long.
    std::vector<ClothConstrainCoefficients> coefficients(20, ClothConstrainCoefficients{1.0f, 0.5f});
    Mesh& mesh = Strip(4, 5, 2.0f);
    Cloth& cloth = MakeClothWithCoefficients(mesh, coefficients);
    ASSERT_NE(cloth.GetKitCloth(), nullptr);
    cloth.GetGameObjectPtr()->GetTransform()->SetLocalScale(Vector3f(2.0f, 2.0f, 2.0f));
    // One second outlasts the fade, so the radii below depend on coefficients, scale and extent,
    // not on a partial fade.
    cloth.AdvanceFrame(1.0f, 1.0f);
    std::vector<StreamVertex> stream = Stream(cloth);
    Exchange(cloth, stream, true, cloth.GetMeshVertexCount());
    const KitCloth& kit = *cloth.GetKitCloth();
    ASSERT_NE(kit.GetMotionConstraints(), nullptr);
    ASSERT_NE(kit.GetSeparationConstraints(), nullptr);
    // Kit constraints are stored per particle, so stream vertex 7 must go through the remap before
    // it is compared.
    const uint32_t p = cloth.GetVertexRemap()[7];
    EXPECT_FLOAT_EQ(kit.GetMotionConstraints()[p].radius, 2.0f) << "maxDistance 1 under scale 2";
    EXPECT_EQ(kit.GetMotionConstraints()[p].position, stream[7].position);
    EXPECT_FLOAT_EQ(kit.GetSeparationConstraints()[p].radius, 4.0f) << "min(5, 2 × 1) × 2";
    // The scale that doubles the radius from 2 to 4 does not enter this offset: the centre lies
    // 0.5 + 2 = 2.5 below the vertex, whose normal points up.
    EXPECT_FLOAT_EQ(kit.GetSeparationConstraints()[p].position.y, stream[7].position.y - 2.5f) << "0.5 + 2 behind the normal";

    // Unconstrained coefficients at full fade send none and take the old ones away.
    cloth.SetCoefficients(std::vector<ClothConstrainCoefficients>(20).data());
    Exchange(cloth, stream, true, cloth.GetMeshVertexCount());
    EXPECT_FALSE(kit.HasMotionConstraints());
    EXPECT_FALSE(kit.HasSeparationConstraints());
}

TEST_F(ClothFrameTest, AHalfFadeReadsBackTheMidpointAndOnlyInsideTheStream)
{
    Cloth& cloth = MakeCloth(&Strip(3, 3));
    ASSERT_NE(cloth.GetKitCloth(), nullptr);
    cloth.AdvanceFrame(0.05f, 20.0f);
    ASSERT_FLOAT_EQ(cloth.GetFadeCurrent(), 0.5f);
    // Fourteen vertices: 0 to 9 are exchanged, 10 and 11 belong to the mesh but lie past the
    // count, and 12 and 13 are guards.
    std::vector<StreamVertex> stream = Stream(cloth, 2);
    // Copied before the exchange, because the read-back overwrites the stream that holds the
    // skinned input.
    const std::vector<StreamVertex> skinned = stream;
    // The stream is two vertices short of the mesh's twelve: those two are never written.
    const uint32_t count = cloth.GetMeshVertexCount() - 2;
    Exchange(cloth, stream, true, count);
    ASSERT_NE(cloth.GetKitCloth()->GetMotionConstraints(), nullptr) << "a fading cloth sends its skinned positions";
    // Steps the kit directly for 0.2 s; with no AdvanceFrame in between, the fade stays at 0.5.
    for (int frame = 0; frame < 10; ++frame)
        cloth.GetKitCloth()->Simulate(0.02f);
    cloth.ReadBackSimulation();
    const KitClothParticle* particles = cloth.GetKitCloth()->GetParticles();
    for (uint32_t i = 0; i < count; ++i)
    {
        SCOPED_TRACE(i);
        const Vector3f simulated = particles[cloth.GetVertexRemap()[i]].position;
        const Vector3f expected = skinned[i].position * 0.5f + simulated * 0.5f;
        EXPECT_NEAR(stream[i].position.y, expected.y, 1e-6f);
        // Without this check a cloth that never moved would also match its midpoint.
        EXPECT_LT(stream[i].position.y, -0.001f) << "half of a fall";
        EXPECT_EQ(stream[i].rest[0], -7.0f) << "only positions and normals change";
    }
    // Compares whole vertices, so a stray write to position, normal or the other data of vertices
    // 10 to 13 fails.
    for (size_t i = count; i < stream.size(); ++i)
        EXPECT_EQ(std::memcmp(&stream[i], &skinned[i], sizeof(StreamVertex)), 0) << "vertex " << i << " is outside the stream";

    // A disabled cloth leaves the stream alone.
    std::vector<StreamVertex> before = stream;
    cloth.SetEnabled(false);
    cloth.ReadBackSimulation();
    EXPECT_EQ(std::memcmp(stream.data(), before.data(), stream.size() * sizeof(StreamVertex)), 0);
}

TEST_F(ClothFrameTest, SkinnedPositionsThatAreNotFiniteNeverReachTheKit)
{
    Cloth& cloth = MakeCloth(&Strip(3, 3));
    ASSERT_NE(cloth.GetKitCloth(), nullptr);
    std::vector<StreamVertex> stream = Stream(cloth);
    // One NaN and one infinity, on different axes, cover both kinds of non-finite value.
    stream[4].position.x = NAN;
    stream[5].position.y = INFINITY;
    Exchange(cloth, stream, true, cloth.GetMeshVertexCount());
    for (int frame = 0; frame < 5; ++frame)
        cloth.GetKitCloth()->Simulate(0.02f);
    // Looks at every particle, not just those of vertices 4 and 5, since a NaN spreads through
    // arithmetic to whatever is computed from it during the five steps.
    for (uint32_t p = 0; p < cloth.GetParticleCount(); ++p)
    {
        const Vector3f& position = cloth.GetKitCloth()->GetParticles()[p].position;
        EXPECT_TRUE(std::isfinite(position.x) && std::isfinite(position.y) && std::isfinite(position.z)) << p;
    }
}
} // namespace

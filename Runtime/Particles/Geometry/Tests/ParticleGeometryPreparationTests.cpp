/*
 * Checks the steps that run before particle geometry is built: the sort into a drawing order, the
 * on-screen size limits, and the axes and normal bend that billboards share. The sort tests go
 * through a fixture that fills a particle storage, runs the sort into a marked buffer and compares
 * the returned indices. The other tests call free functions and compare against numbers worked out
 * by hand or from the same view matrices.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "Runtime/Math/Quaternion.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Particles/Geometry/ParticleGeometryPreparation.h"
#include "Runtime/Particles/Storage/ParticleSystemParticles.h"

namespace
{
// A storage of particles at given positions and ages.
class ParticleDrawOrderTest : public testing::Test
{
protected:
    // Each test gets a storage of its own, and TearDown gives it back through Release, so a test
    // must not release it itself.
    void SetUp() override { m_Particles = ParticleSystemParticles::Create(kMemParticles); }
    void TearDown() override { m_Particles->Release(); }

    // Both lists are indexed by particle, so ages needs at least as many values as positions. Ages
    // are percentages of the lifetime.
    void Fill(const std::vector<Vector3f>& positions, const std::vector<float>& ages)
    {
        m_Particles->Resize(positions.size());
        for (size_t i = 0; i < positions.size(); ++i)
        {
            m_Particles->position.x[i] = positions[i].x;
            m_Particles->position.y[i] = positions[i].y;
            m_Particles->position.z[i] = positions[i].z;
            m_Particles->agePercent[i] = ages[i];
        }
    }
    std::vector<uint32_t> Order(const Matrix4x4f& systemView, uint16_t mode)
    {
        // The sort pads its output to groups of four, so the buffer is rounded up: 3 particles get
        // 4 entries, 5 get 8, 0 get none. The 99s are no valid index in these tests and would
        // expose an entry that was counted but not written.
        std::vector<ParticleSortEntry> entries((m_Particles->GetParticleCount() + 3) & ~size_t(3), {99, 99});
        // The returned count includes the padding, which is why the expected lists are longer than
        // the particle lists.
        const uint32_t n = SortParticlesForDrawing(*m_Particles, systemView, mode, entries.data());
        std::vector<uint32_t> order;
        for (uint32_t i = 0; i < n; ++i)
            order.push_back(entries[i].index);
        return order;
    }

    ParticleSystemParticles* m_Particles = nullptr;
};

// A camera at `eye` looking down -z of its own space, as view matrices are.
Matrix4x4f ViewFrom(const Vector3f& eye, const Quaternionf& rotation)
{
    // The eye and rotation describe camera-to-world, while the functions under test take
    // world-to-camera, hence the inversion.
    Matrix4x4f cameraToWorld;
    cameraToWorld.SetTR(eye, rotation);
    Matrix4x4f view;
    cameraToWorld.InvertAffine(view);
    return view;
}

void ExpectNear(const Vector3f& actual, const Vector3f& expected, const char* what)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-6f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-6f) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-6f) << what;
}
} // namespace

TEST_F(ParticleDrawOrderTest, EachSortModeOrdersByItsKeyAndPadsToAMultipleOfFour)
{
    // Camera at z = 20 looking towards -z: depths 10 and 2, then one behind the camera.
    const Matrix4x4f view = ViewFrom(Vector3f(0, 0, 20), Quaternionf(0, 0, 0, 1));
    // Distance sorts farthest first: particle 2 has depth 10, particle 0 depth 2 and particle 1
    // depth -10, giving 2, 0, 1 and then 1 again as padding. The ages 10, 50, 90 give the same
    // order for youngest first, so only oldest first tells the keys apart here.
    Fill({{0, 0, 18}, {0, 0, 30}, {1, 0, 10}}, {50, 90, 10});
    EXPECT_EQ(Order(view, kParticleSortByDistance), (std::vector<uint32_t>{2, 0, 1, 1}));
    EXPECT_EQ(Order(view, kParticleSortYoungestFirst), (std::vector<uint32_t>{2, 0, 1, 1}));
    EXPECT_EQ(Order(view, kParticleSortOldestFirst), (std::vector<uint32_t>{1, 0, 2, 2}));

    // The system's own space: a rotated, moved system view sorts by the camera's depth all the same.
    const Matrix4x4f turned = ViewFrom(Vector3f(20, 0, 0), AxisAngleToQuaternion(Vector3f(0, 1, 0), float(M_PI / 2)));
    // A quarter turn about y makes the camera look along -x from x = 20. The depths are then 2, 10
    // and -10, so particle 1 comes first and the one behind the camera last.
    Fill({{18, 0, 0}, {10, 0, 1}, {30, 0, 0}}, {0, 0, 0});
    EXPECT_EQ(Order(turned, kParticleSortByDistance), (std::vector<uint32_t>{1, 0, 2, 2}));
}

TEST_F(ParticleDrawOrderTest, FiveParticlesGiveEightEntriesTheLastThreeRepeatingTheFifth)
{
    // Ages rise with the index, so oldest first is the exact reverse.
    Fill({{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, {10, 20, 30, 40, 50});
    EXPECT_EQ(Order(Matrix4x4f::identity, kParticleSortOldestFirst), (std::vector<uint32_t>{4, 3, 2, 1, 0, 0, 0, 0}));
}

TEST_F(ParticleDrawOrderTest, ModesOtherThanOneToThreeWriteNothingAndDrawUnsorted)
{
    Fill({{0, 0, 0}, {0, 0, 1}}, {10, 20});
    // The two values next to the valid range 1 to 3 are covered, and the largest 16-bit value as
    // well. An untouched 99 in the first entry shows that nothing was written.
    for (uint16_t mode : {uint16_t(0), uint16_t(4), uint16_t(7), uint16_t(0xFFFF)})
    {
        std::vector<ParticleSortEntry> entries(4, {99, 99});
        EXPECT_EQ(SortParticlesForDrawing(*m_Particles, Matrix4x4f::identity, mode, entries.data()), 0u) << mode;
        EXPECT_EQ(entries[0].index, 99u) << mode;
    }
    // With no particles the buffer is empty too, so a valid mode must return 0 without touching an
    // entry.
    m_Particles->Resize(0);
    EXPECT_EQ(Order(Matrix4x4f::identity, kParticleSortByDistance), std::vector<uint32_t>{});
}

TEST(ParticleSizeLimits, OnlyTheCamerasKindGetsLimitsAndNonFiniteOnesFallBack)
{
    // The limits scale by 2 / |-4| = 0.5, so 0.1 becomes 0.05 and 0.5 becomes 0.25; the sign of
    // the divisor drops out.
    const ParticleSizeLimits perspective = ComputeParticleSizeLimits(false, 2.0f, -4.0f, 0.1f, 0.5f);
    EXPECT_FLOAT_EQ(perspective.perspective.x, 0.05f);
    EXPECT_FLOAT_EQ(perspective.perspective.y, 0.25f);
    EXPECT_EQ(perspective.orthographic.x, 0.0f);
    EXPECT_EQ(perspective.orthographic.y, 0.0f);

    // Here 0.1 and 0.5 scale by 3, and now the perspective pair has to stay exactly zero.
    const ParticleSizeLimits orthographic = ComputeParticleSizeLimits(true, 3.0f, 1.0f, 0.1f, 0.5f);
    EXPECT_FLOAT_EQ(orthographic.orthographic.x, 0.3f);
    EXPECT_FLOAT_EQ(orthographic.orthographic.y, 1.5f);
    EXPECT_EQ(orthographic.perspective.x, 0.0f);
    EXPECT_EQ(orthographic.perspective.y, 0.0f);

    // A zero divisor divides to infinities: the minimum falls back to 0 and the maximum to -1.
    const ParticleSizeLimits degenerate = ComputeParticleSizeLimits(false, 2.0f, 0.0f, 0.1f, 0.5f);
    EXPECT_EQ(degenerate.perspective.x, 0.0f);
    EXPECT_EQ(degenerate.perspective.y, -1.0f);
}

TEST(ParticleBillboardFrame, NormalDirectionBlendsBetweenRoundedAndFlatNormals)
{
    const Matrix4x4f view = ViewFrom(Vector3f(1, 2, 3), AxisAngleToQuaternion(Vector3f(0, 1, 0), 0.6f));
    Matrix4x4f inverseView;
    view.InvertAffine(inverseView);

    const ParticleBillboardFrame flat = ComputeParticleBillboardFrame(0, 1.0f, view, inverseView);
    EXPECT_NEAR(flat.normalBendScale, 0.0f, 1e-7f);
    // The flat normal is the camera's own +z axis carried back through the inverse view, so it
    // points from the scene towards the camera.
    ExpectNear(flat.normalBendDirection, inverseView.MultiplyVector3(Vector3f(0, 0, 1)), "flat");

    const ParticleBillboardFrame rounded = ComputeParticleBillboardFrame(0, 0.0f, view, inverseView);
    // 0.70710677 is the sine of 45 degrees: in mode 0 the bend scale runs from this value at
    // factor 0 down to 0 at factor 1.
    EXPECT_EQ(rounded.normalBendScale, 0.70710677f);
    ExpectNear(rounded.normalBendDirection, Vector3f(0, 0, 0), "rounded");

    // Other modes bend by the full factor.
    EXPECT_EQ(ComputeParticleBillboardFrame(1, 0.0f, view, inverseView).normalBendScale, 1.0f);
}

TEST(ParticleBillboardFrame, AxesAreTheViewsImagesOfTheModesAxes)
{
    const Matrix4x4f view = ViewFrom(Vector3f(0, 0, 5), AxisAngleToQuaternion(Vector3f(0, 1, 0), 0.5f));
    Matrix4x4f inverseView;
    view.InvertAffine(inverseView);
    const ParticleBillboardFrame plain = ComputeParticleBillboardFrame(0, 1.0f, view, inverseView);
    ExpectNear(plain.axisA, view.MultiplyVector3(Vector3f(-1, 0, 0)), "axis A");
    ExpectNear(plain.axisB, view.MultiplyVector3(Vector3f(0, 0, 1)), "axis B");

    // Mode 3 lies on the ground plane across the view's z.
    const ParticleBillboardFrame ground = ComputeParticleBillboardFrame(3, 1.0f, view, inverseView);
    const Vector3f viewZ = view.MultiplyVector3(Vector3f(0, 0, 1));
    // The ground axis is view z turned a quarter turn within the x-z plane: (z, 0, -x) dotted with
    // (x, y, z) is zero. Dividing by the length of the horizontal part alone makes it a unit
    // vector.
    const float length = std::sqrt(viewZ.z * viewZ.z + viewZ.x * viewZ.x);
    ExpectNear(ground.axisA, view.MultiplyVector3(Vector3f(viewZ.z / length, 0, -viewZ.x / length)), "ground A");
    ExpectNear(ground.axisB, view.MultiplyVector3(Vector3f(0, 1, 0)), "ground B");

    // A view whose z points straight up gives a zero ground axis, never a NaN.
    const Matrix4x4f up = ViewFrom(Vector3f(0, 0, 0), AxisAngleToQuaternion(Vector3f(1, 0, 0), float(M_PI / 2)));
    // Turned by a quarter about x, view z becomes (0, 1, 0) up to rounding. Its horizontal length
    // is then zero or a rounding residue, which must not be blown up into a direction.
    Matrix4x4f inverseUp;
    up.InvertAffine(inverseUp);
    const ParticleBillboardFrame degenerate = ComputeParticleBillboardFrame(3, 0.5f, up, inverseUp);
    ExpectNear(degenerate.axisA, Vector3f(0, 0, 0), "degenerate A");
    EXPECT_FALSE(std::isnan(degenerate.normalBendDirection.x));
}

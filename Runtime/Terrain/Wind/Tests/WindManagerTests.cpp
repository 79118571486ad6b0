/*
 * Checks the wind manager: which zones it lists and in what order, and the force and direction it
 * sums from them for a box. The fixture puts zones on active GameObjects and sets the time that
 * the pulse reads. Expected forces are worked out a second time in double precision and compared
 * within a tolerance, while results that must be zero are compared exactly. The last two tests use
 * a zone without a GameObject to check its stored bytes and its consistency check.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Objects/Object/Tests/NotedTestObjects.h"
#include "Runtime/Serialization/Binary/BinaryStreamReadTransfer.h"
#include "Runtime/Serialization/Binary/BinaryStreamWriteTransfer.h"
#include "Runtime/Serialization/Tests/TransferTestSupport.h"
#include "Runtime/Terrain/Wind/WindManager.h"
#include "Runtime/Terrain/Wind/WindZone.h"
#include "Runtime/Terrain/Wind/Tests/WindZoneTestSupport.h"

namespace
{
using WindManagerTest = WindZoneTest;

// The manager's pulse formula repeated in double, so that a constant changed there shows up here.
// At a = 0 the cosines add up to 3, so a magnitude of 0.5 gives 3 * 0.333 * 0.5 + 1 = 1.4995.
double Pulse(double a, double magnitude)
{
    return (std::cos(a) + std::cos(0.375 * a) + std::cos(0.05 * a)) * 0.333 * magnitude + 1.0;
}
} // namespace

TEST_F(WindManagerTest, AZoneIsListedWhileEnabledOnAnActiveGameObjectInJoiningOrder)
{
    EXPECT_TRUE(GetWindManager().GetZones().empty());
    WindZone* first = MakeZone(WindZone::kDirectional, Vector3f::zero);
    WindZone* second = MakeZone(WindZone::kSpherical, Vector3f::zero);
    ASSERT_EQ(GetWindManager().GetZones().size(), 2u);
    EXPECT_EQ(GetWindManager().GetZones()[0], first);
    first->SetEnabled(false);
    EXPECT_EQ(GetWindManager().GetZones().size(), 1u);
    // Enabling again appends the zone, so it loses its first place: [first, second] has become
    // [second, first].
    first->SetEnabled(true);
    ASSERT_EQ(GetWindManager().GetZones().size(), 2u);
    EXPECT_EQ(GetWindManager().GetZones()[0], second);
    EXPECT_EQ(GetWindManager().GetZones()[1], first);
    // The zone itself stays enabled; its GameObject going inactive is enough to take it out of the
    // list.
    second->GetGameObjectPtr()->Deactivate(0);
    EXPECT_EQ(GetWindManager().GetZones().size(), 1u);
}

TEST_F(WindManagerTest, NoZonesGiveZeroVectors)
{
    const AABB bounds(Vector3f(3.0f, 1.0f, 2.0f), Vector3f(1.0f, 1.0f, 1.0f));
    const Vector4f force = GetWindManager().ComputeWindForce(bounds);
    EXPECT_EQ(force.x + force.y + force.z + force.w, 0.0f);
    EXPECT_EQ(GetWindManager().ComputeWindDirection(bounds, 0), Vector3f::zero);
}

TEST_F(WindManagerTest, ForcesFollowThePulseAndTheSphericalFalloff)
{
    SetTimeSinceLevelLoad(12.5);
    // A directional zone turned a quarter about y blows along +x.
    WindZone* directional = MakeZone(WindZone::kDirectional, Vector3f(50.0f, 0.0f, 0.0f), float(M_PI / 2));
    directional->SetWindMain(2.0f);
    directional->SetWindTurbulence(0.5f);
    directional->SetWindPulseFrequency(0.2f);
    // Settings not set here keep their reset values, and the expectations below rely on them:
    // pulse magnitude 0.5 for the directional zone, turbulence 1 and pulse frequency 0.01 for this
    // one.
    WindZone* spherical = MakeZone(WindZone::kSpherical, Vector3f(0.0f, 0.0f, 0.0f));
    spherical->SetRadius(10.0f);
    spherical->SetWindMain(3.0f);
    spherical->SetWindPulseMagnitude(0.8f);

    struct Case
    {
        Vector3f center;
        Vector3f extent;
    };
    // The first box has gaps of 3 in x and 2 in z, so its squared distance is 13 and the falloff
    // 0.87. The second holds the origin and gets falloff 1. The third is 29 away: 1 - 841 / 100 is
    // negative, so only the directional zone counts.
    for (const Case& c : {Case{{4.0f, 1.0f, 3.0f}, {1.0f, 2.0f, 1.0f}}, Case{{0.5f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f}},
             Case{{30.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f}}})
    {
        SCOPED_TRACE(c.center.x);
        const AABB bounds(c.center, c.extent);
        const Vector4f force = GetWindManager().ComputeWindForce(bounds);
        const double t = 12.5;
        // The manager's float value of pi, widened, so that the two phases differ only by
        // rounding.
        const double pi = double(3.1415927f);
        const double pd = Pulse(0.1 * c.center.x + t * pi * 0.2 + 0.1 * c.center.z, 0.5);
        const double ps = Pulse(0.1 * c.center.x + t * pi * 0.01 + 0.1 * c.center.z, 0.8);
        // The squared distance from the zone at the origin to the box, 0 inside.
        double d2 = 0.0;
        for (int axis = 0; axis < 3; ++axis)
        {
            // Measures from the origin, so it holds only while the spherical zone stands there.
            // The indexing relies on x, y and z lying one after another.
            const double gap = std::fabs(double((&c.center.x)[axis])) - double((&c.extent.x)[axis]);
            if (gap > 0.0)
                d2 += gap * gap;
        }
        const double falloff = 1.0 - d2 / 100.0;
        double sx = c.center.x;
        // The spherical wind aims at a point half the y extent above the centre: (4, 2, 3) for the
        // first box, at a length of sqrt(29).
        double sy = c.center.y + c.extent.y * 0.5;
        double sz = c.center.z;
        const double length = std::sqrt(sx * sx + sy * sy + sz * sz);
        const double f = falloff > 0.0 ? falloff * ps : 0.0;
        EXPECT_NEAR(force.x, 2.0 * pd + sx / length * 3.0 * f, 1e-4);
        EXPECT_NEAR(force.y, sy / length * 3.0 * f, 1e-4);
        EXPECT_NEAR(force.z, sz / length * 3.0 * f, 1e-4);
        // Turbulence has no direction, but the pulse and the falloff still scale it.
        EXPECT_NEAR(force.w, 0.5 * pd + 1.0 * f, 1e-4);
    }
}

TEST_F(WindManagerTest, APulseOfMagnitudeZeroIsOne)
{
    // Exact equality holds because a product with 0 leaves just the 1, whatever the phase.
    for (float a : {0.0f, 1.0f, 17.0f, -3.5f})
        EXPECT_EQ(ComputeWindPulse(a, 0.0f), 1.0f);
    EXPECT_FLOAT_EQ(ComputeWindPulse(0.0f, 1.0f), float(3.0 * 0.333 + 1.0));
}

TEST_F(WindManagerTest, DirectionsCountOnlyTheZonesOfTheAskedMode)
{
    MakeZone(WindZone::kDirectional, Vector3f::zero)->SetWindMain(2.0f);
    MakeZone(WindZone::kSpherical, Vector3f(0.0f, -1.0f, 0.0f));
    MakeZone(2, Vector3f(0.0f, 0.0f, -1.0f))->SetWindMain(4.0f);
    // Without height the box's sample point is its centre, so the expected directions lie along
    // single axes.
    const AABB bounds(Vector3f::zero, Vector3f(0.5f, 0.0f, 0.5f));
    struct Case
    {
        int32_t mode;
        Vector3f expected;
    };
    // Falloff only decides whether a zone counts here and does not scale it: the mode 1 zone, 1
    // below the box with the default radius 20, has falloff 0.9975 yet gives its full main wind of
    // 1. No zone has mode 3, so that sum stays zero.
    for (const Case& c : {Case{0, {0.0f, 0.0f, 2.0f}}, Case{1, {0.0f, 1.0f, 0.0f}}, Case{2, {0.0f, 0.0f, 4.0f}},
             Case{3, {0.0f, 0.0f, 0.0f}}})
    {
        SCOPED_TRACE(c.mode);
        const Vector3f direction = GetWindManager().ComputeWindDirection(bounds, c.mode);
        EXPECT_NEAR(direction.x, c.expected.x, 1e-6);
        EXPECT_NEAR(direction.y, c.expected.y, 1e-6);
        EXPECT_NEAR(direction.z, c.expected.z, 1e-6);
    }
    // Mode 2 is spherical for the force: the box holds its position, so falloff 1 before pulsing.
    const Vector4f force = GetWindManager().ComputeWindForce(bounds);
    EXPECT_GT(force.z, 0.0f);
}

TEST_F(WindManagerTest, ARadiusZeroZoneAddsNothing)
{
    WindZone* zone = MakeZone(WindZone::kSpherical, Vector3f::zero);
    zone->SetRadius(0.0f);
    // The first box holds the zone, so its falloff is 1 - 0 / 0, a NaN; the second gives 1 - 9 /
    // 0, minus infinity. Neither is greater than 0, so both must be skipped before they reach the
    // sum.
    for (const AABB& bounds : {AABB(Vector3f::zero, Vector3f(1.0f, 1.0f, 1.0f)), AABB(Vector3f(3.0f, 0.0f, 0.0f), Vector3f::zero)})
    {
        const Vector4f force = GetWindManager().ComputeWindForce(bounds);
        EXPECT_EQ(force.x, 0.0f);
        EXPECT_EQ(force.w, 0.0f);
        EXPECT_FALSE(std::isnan(force.y));
        EXPECT_EQ(GetWindManager().ComputeWindDirection(bounds, WindZone::kSpherical), Vector3f::zero);
    }
}

TEST_F(WindManagerTest, AZoneStoresItsSettingsPackedAfterTheBehaviour)
{
    auto* zone = static_cast<WindZone*>(MakeNotedTestObject(WindZone::GetClassTypeRecord(), m_Objects));
    zone->Reset();
    zone->SetMode(WindZone::kSpherical);
    zone->SetRadius(7.0f);
    zone->SetEnabled(true);
    const std::vector<uint8_t> written = WriteStoredBytes<BinaryStreamWriteTransfer>(*zone);
    StoredBytes b(false);
    // No GameObject, enabled.
    b.I32(0).Value(int64_t(0));
    b.U8(1).Pad();
    // Mode, radius, main, turbulence, pulse magnitude and pulse frequency follow each other in
    // this order; changing it would misread data already stored.
    b.I32(1).Value(7.0f).Value(1.0f).Value(1.0f).Value(0.5f).Value(0.01f);
    EXPECT_EQ(written, b.Bytes());
}

// A stored setting that is NaN or an infinity would make every force the zone adds one: the
// consistency check resets it to its default with a warning naming it, and keeps finite ones.
TEST_F(WindManagerTest, StoredSettingsNotFiniteAreResetToTheirDefaultsWithAWarning)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    struct Row
    {
        const char* name;
        // Both arrays run in stored order: radius, main, turbulence, pulse magnitude, pulse
        // frequency.
        float stored[5];
        float expected[5];
        const char* warned;
    };
    // The first row shows that only finiteness is checked, not range: a radius of -3 and a main
    // wind of 1e30 stay. Each other row spoils one setting, so a reset of a neighbour would show.
    const Row rows[] = {
        {"finite, kept", {-3.0f, 1e30f, -2.0f, 0.0f, 7.0f}, {-3.0f, 1e30f, -2.0f, 0.0f, 7.0f}, nullptr},
        {"radius NaN", {nan, 2.0f, 2.0f, 2.0f, 2.0f}, {20.0f, 2.0f, 2.0f, 2.0f, 2.0f}, "m_Radius"},
        {"main infinite", {5.0f, infinity, 2.0f, 2.0f, 2.0f}, {5.0f, 1.0f, 2.0f, 2.0f, 2.0f}, "m_WindMain"},
        {"turbulence below every number", {5.0f, 2.0f, -infinity, 2.0f, 2.0f}, {5.0f, 2.0f, 1.0f, 2.0f, 2.0f},
            "m_WindTurbulence"},
        {"pulse magnitude NaN", {5.0f, 2.0f, 2.0f, nan, 2.0f}, {5.0f, 2.0f, 2.0f, 0.5f, 2.0f}, "m_WindPulseMagnitude"},
        {"pulse frequency infinite", {5.0f, 2.0f, 2.0f, 2.0f, infinity}, {5.0f, 2.0f, 2.0f, 2.0f, 0.01f},
            "m_WindPulseFrequency"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        StoredBytes b(false);
        b.I32(0).Value(int64_t(0));
        b.U8(1).Pad();
        b.I32(1);
        for (float value : row.stored)
            b.Value(value);
        auto* zone = static_cast<WindZone*>(MakeNotedTestObject(WindZone::GetClassTypeRecord(), m_Objects));
        zone->Reset();
        ASSERT_FALSE(ReadStoredBytes<BinaryStreamReadTransfer>(b.Bytes(), *zone).outOfRange);
        // Made anew for each row and after the read, so the counts below belong to this row's
        // check.
        LogCapture log;
        zone->CheckConsistency();
        const float settings[5] = {zone->GetRadius(), zone->GetWindMain(), zone->GetWindTurbulence(),
            zone->GetWindPulseMagnitude(), zone->GetWindPulseFrequency()};
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(settings[i], row.expected[i]) << "setting " << i;
        if (row.warned == nullptr)
        {
            EXPECT_TRUE(log.Entries().empty());
            continue;
        }
        EXPECT_EQ(log.Entries().size(), 1u);
        EXPECT_TRUE(log.Contains(std::string("Wind zone setting ") + row.warned));
    }
}

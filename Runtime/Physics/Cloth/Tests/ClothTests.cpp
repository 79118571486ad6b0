// The cloth component on a skinned strip: its settings' defaults and clamps, the wake requests,
// enabling and disabling with sleep and fading, creation from the renderer's welded mesh with its
// messages, the cloth scene's lifetime and its gravity, the colliders, and the kit cloth it builds
// hanging under gravity.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Physics/Cloth/Cloth.h"
#include "Runtime/Physics/Cloth/ClothScene.h"
#include "Runtime/Physics/Colliders/CapsuleCollider.h"
#include "Runtime/Physics/Colliders/SphereCollider.h"
#include "Runtime/Physics/Kit/KitCloth.h"
#include "Runtime/Physics/Cloth/ClothTransfer.h"
#include "Runtime/Physics/Cloth/Tests/ClothTestFixture.h"
#include "Runtime/Physics/Manager/Tests/PhysicsModuleTest.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Meshes/MeshGeometry.h"
#include "Runtime/Rendering/Skinning/SkinnedMeshRenderer.h"
#include "Runtime/Serialization/FieldTypes/DynamicArrayTransfer.h"
#include "Runtime/Serialization/FieldTypes/Vector3Transfer.h"
#include "Runtime/Serialization/TypeChecked/Tests/TypeCheckedTestSupport.h"

namespace
{
TEST_F(ClothTest, ANewClothHasTheDefaultsAndResetRestoresThemButNotTheLists)
{
    Cloth& cloth = MakeCloth(nullptr);
    struct Check
    {
        const char* name;
        float value;
        float expected;
    };
    const auto check = [&]() {
        const Check checks[] = {
            {"stretching", cloth.GetStretchingStiffness(), 1.0f}, {"bending", cloth.GetBendingStiffness(), 0.0f},
            {"damping", cloth.GetDamping(), 0.0f}, {"world velocity", cloth.GetWorldVelocityScale(), 0.5f},
            {"world acceleration", cloth.GetWorldAccelerationScale(), 1.0f}, {"friction", cloth.GetFriction(), 0.5f},
            {"collision mass", cloth.GetCollisionMassScale(), 0.0f}, {"solver frequency", cloth.GetSolverFrequency(), 120.0f},
            {"sleep threshold", cloth.GetSleepThreshold(), 0.1f}, {"external x", cloth.GetExternalAcceleration().x, 0.0f},
            {"random y", cloth.GetRandomAcceleration().y, 0.0f},
        };
        for (const Check& c : checks)
            EXPECT_EQ(c.value, c.expected) << c.name;
        EXPECT_TRUE(cloth.GetUseTethers() && cloth.GetUseGravity() && cloth.GetUseContinuousCollision() && cloth.GetUseVirtualParticles());
    };
    check();
    cloth.SetStretchingStiffness(0.3f);
    cloth.SetDamping(0.7f);
    cloth.SetSolverFrequency(30.0f);
    cloth.SetUseGravity(false);
    cloth.SetExternalAcceleration(Vector3f(1.0f, 2.0f, 3.0f));
    cloth.ResizeCoefficients(3);
    const ClothSphereColliderPair pair{7, 8};
    cloth.SetSphereColliders(&pair, 1);
    cloth.Reset();
    check();
    EXPECT_EQ(cloth.GetCoefficients().size(), 3u);
    EXPECT_EQ(cloth.GetSphereColliders().size(), 1u);
}

// The cloth's settings as a file stores them, with values off their defaults.
struct StoredClothFields
{
    float stretching = 0.25f;
    float bending = 0.5f;
    bool tethers = false;
    float damping = 0.125f;
    Vector3f external = Vector3f(1.0f, 2.0f, 3.0f);
    float solverFrequency = 60.0f;
    dynamic_array<ClothConstrainCoefficients> coefficients{kMemTempAlloc};
    dynamic_array<ClothSphereColliderPair> spheres{kMemTempAlloc};
    static const char* GetTypeString() { return "Cloth"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(stretching, "m_StretchingStiffness");
        transfer.Transfer(bending, "m_BendingStiffness");
        transfer.Transfer(tethers, "m_UseTethers");
        transfer.Align();
        transfer.Transfer(damping, "m_Damping");
        transfer.Transfer(external, "m_ExternalAcceleration");
        transfer.Transfer(solverFrequency, "m_SolverFrequency");
        transfer.Transfer(coefficients, "m_Coefficients");
        transfer.Align();
        transfer.Transfer(spheres, "m_SphereColliders");
        transfer.Align();
    }
};

TEST_F(ClothTest, StoredSettingsCoefficientsAndSpherePairsLoadByName)
{
    StoredClothFields fields;
    fields.coefficients.push_back({0.5f, 0.25f});
    fields.coefficients.push_back({0.0f, 1.0f});
    fields.spheres.push_back({0, 0});
    StoredObject stored = StoreObject(fields);
    Cloth& cloth = MakeCloth(nullptr);
    ReadTypeChecked(stored.tree, stored.bytes, cloth, 0, nullptr, "Cloth");
    EXPECT_EQ(cloth.GetStretchingStiffness(), 0.25f);
    EXPECT_EQ(cloth.GetBendingStiffness(), 0.5f);
    EXPECT_FALSE(cloth.GetUseTethers());
    EXPECT_EQ(cloth.GetDamping(), 0.125f);
    EXPECT_EQ(cloth.GetExternalAcceleration(), Vector3f(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(cloth.GetSolverFrequency(), 60.0f);
    ASSERT_EQ(cloth.GetCoefficients().size(), 2u);
    EXPECT_EQ(cloth.GetCoefficients()[0].maxDistance, 0.5f);
    EXPECT_EQ(cloth.GetCoefficients()[1].collisionSphereDistance, 1.0f);
    EXPECT_EQ(cloth.GetSphereColliders().size(), 1u);
    EXPECT_EQ(cloth.GetFriction(), 0.5f) << "a field the data lacks keeps its value";
}

TEST_F(ClothTest, SettingsAreClampedAsStored)
{
    Cloth& cloth = MakeCloth(nullptr);
    struct Case
    {
        const char* name;
        void (Cloth::*set)(float);
        float (Cloth::*get)() const;
        float value;
        float stored;
    };
    const Case cases[] = {
        {"stretching above 1", &Cloth::SetStretchingStiffness, &Cloth::GetStretchingStiffness, 1.5f, 1.0f},
        {"bending below 0", &Cloth::SetBendingStiffness, &Cloth::GetBendingStiffness, -0.2f, 0.0f},
        {"solver frequency below 1", &Cloth::SetSolverFrequency, &Cloth::GetSolverFrequency, 0.5f, 1.0f},
        {"sleep threshold below 0", &Cloth::SetSleepThreshold, &Cloth::GetSleepThreshold, -1.0f, 0.0f},
        {"collision mass scale below 0", &Cloth::SetCollisionMassScale, &Cloth::GetCollisionMassScale, -3.0f, 0.0f},
        {"world acceleration scale as is", &Cloth::SetWorldAccelerationScale, &Cloth::GetWorldAccelerationScale, 5.0f, 5.0f},
        {"damping above 1", &Cloth::SetDamping, &Cloth::GetDamping, 2.0f, 1.0f},
        {"friction below 0", &Cloth::SetFriction, &Cloth::GetFriction, -0.5f, 0.0f},
    };
    for (const Case& c : cases)
    {
        (cloth.*c.set)(c.value);
        EXPECT_EQ((cloth.*c.get)(), c.stored) << c.name;
    }
}

// Values that are not finite would reach the kit as NaN: a setter keeps what it holds, and a load's
// check gives a stored one its default.
TEST_F(ClothTest, SettingsThatAreNotFiniteNeverReachTheCloth)
{
    Cloth& cloth = MakeCloth(nullptr);
    cloth.SetDamping(0.25f);
    cloth.SetSolverFrequency(30.0f);
    for (float bad : {NAN, INFINITY, -INFINITY})
    {
        SCOPED_TRACE(bad);
        cloth.SetDamping(bad);
        cloth.SetSolverFrequency(bad);
        cloth.SetWorldAccelerationScale(bad);
        cloth.SetWorldVelocityScale(bad);
        cloth.SetExternalAcceleration(Vector3f(0.0f, bad, 0.0f));
        EXPECT_EQ(cloth.GetDamping(), 0.25f);
        EXPECT_EQ(cloth.GetSolverFrequency(), 30.0f);
        EXPECT_EQ(cloth.GetWorldAccelerationScale(), 1.0f);
        EXPECT_EQ(cloth.GetWorldVelocityScale(), 0.5f);
        EXPECT_EQ(cloth.GetExternalAcceleration(), Vector3f());
    }

    StoredClothFields fields;
    fields.stretching = NAN;
    fields.damping = INFINITY;
    fields.external = Vector3f(1.0f, NAN, 0.0f);
    fields.solverFrequency = -INFINITY;
    StoredObject stored = StoreObject(fields);
    ReadTypeChecked(stored.tree, stored.bytes, cloth, 0, nullptr, "Cloth");
    cloth.CheckConsistency();
    EXPECT_EQ(cloth.GetStretchingStiffness(), 1.0f);
    EXPECT_EQ(cloth.GetDamping(), 0.0f);
    EXPECT_EQ(cloth.GetExternalAcceleration(), Vector3f());
    EXPECT_EQ(cloth.GetSolverFrequency(), 120.0f);
    EXPECT_EQ(cloth.GetBendingStiffness(), 0.5f) << "a finite stored value stays";
}

TEST_F(ClothTest, OnlyAChangedAccelerationAsksForAWakeUp)
{
    Cloth& cloth = MakeCloth(nullptr);
    cloth.SetExternalAcceleration(Vector3f());
    cloth.SetRandomAcceleration(Vector3f());
    cloth.SetWorldVelocityScale(0.5f);
    EXPECT_FALSE(cloth.GetWakeRequest());
    cloth.SetExternalAcceleration(Vector3f(0.0f, 1.0f, 0.0f));
    EXPECT_TRUE(cloth.GetWakeRequest());
}

TEST_F(ClothTest, CreationWeldsTheMeshScalesItByTheRootAndReattachesForTheSameMesh)
{
    Mesh& mesh = Strip(4, 3);
    Cloth& cloth = MakeCloth(&mesh, Vector3f(2.0f, 2.0f, 2.0f));
    ASSERT_NE(cloth.GetKitCloth(), nullptr);
    EXPECT_EQ(cloth.GetParticleCount(), 12u) << "the seam's copies are welded";
    EXPECT_EQ(cloth.GetMeshVertexCount(), 16u);
    EXPECT_EQ(cloth.GetVertexRemap()[12], 0u);
    EXPECT_EQ(cloth.GetCoefficients().size(), 12u) << "extended with unconstrained entries";
    EXPECT_FLOAT_EQ(cloth.GetParticlePositions()[11].x, 0.6f) << "root scale 2 doubles the positions";
    EXPECT_FLOAT_EQ(cloth.GetParticlePositions()[11].z, 0.4f);
    EXPECT_NEAR(cloth.GetParticleNormals()[5].y, 1.0f, 1e-6f) << "the strip's triangles face up";
    ASSERT_NE(cloth.GetScene(), nullptr);
    EXPECT_TRUE(cloth.GetScene()->Contains(*cloth.GetKitCloth()));
    EXPECT_FALSE(cloth.HasFixedParticles());
    EXPECT_EQ(cloth.GetKitCloth()->GetTetherStiffness(), 0.0f) << "tethers without a fixed particle send 0";
    EXPECT_EQ(Get<SkinnedMeshRenderer>(*cloth.GetGameObjectPtr())->GetCloth(), &cloth);

    KitCloth* first = cloth.GetKitCloth();
    cloth.Create();
    EXPECT_EQ(cloth.GetKitCloth(), first) << "the same mesh only re-attaches";
    EXPECT_FALSE(cloth.RefreshForRenderer(*Get<SkinnedMeshRenderer>(*cloth.GetGameObjectPtr())));

    // Another mesh drops the coefficients and builds anew at the next refresh.
    Mesh& other = Strip(3, 3);
    Get<SkinnedMeshRenderer>(*cloth.GetGameObjectPtr())->SetMesh(&other);
    EXPECT_TRUE(cloth.RefreshForRenderer(*Get<SkinnedMeshRenderer>(*cloth.GetGameObjectPtr())));
    EXPECT_EQ(cloth.GetParticleCount(), 9u);
    EXPECT_EQ(cloth.GetCoefficients().size(), 9u);
}

TEST_F(ClothTest, FixedParticlesHoldTheStripWhileTheRestHangsUnderTheScenesGravity)
{
    Mesh& mesh = Strip(4, 6);
    std::vector<ClothConstrainCoefficients> rows(24);
    for (uint32_t i = 0; i < 4; ++i)
        rows[i].maxDistance = 0.0f;
    Cloth& cloth = MakeClothWithCoefficients(mesh, rows);
    ASSERT_NE(cloth.GetKitCloth(), nullptr);
    EXPECT_TRUE(cloth.HasFixedParticles());
    EXPECT_EQ(cloth.GetKitCloth()->GetTetherStiffness(), 1.0f);
    cloth.SetUseTethers(false);
    EXPECT_EQ(cloth.GetKitCloth()->GetTetherStiffness(), 0.0f);
    cloth.SetUseTethers(true);
    cloth.SetDamping(0.2f);
    EXPECT_EQ(cloth.GetKitCloth()->GetGlobalPose().p.y, 0.0f);
    for (int frame = 0; frame < 150; ++frame)
        cloth.GetKitCloth()->Simulate(0.02f);
    const KitClothParticle* particles = cloth.GetKitCloth()->GetParticles();
    EXPECT_EQ(particles[0].position.y, 0.0f) << "the fixed row stays";
    EXPECT_NEAR(particles[23].position.y, -0.5f, 0.05f) << "five rows of 0.1 below the fixed one";
}

TEST_F(ClothTest, CreationMessagesLeaveNoKitCloth)
{
    {
        // Adding a cloth brings its renderer along: only a cloth on no GameObject lacks one.
        Cloth* alone = static_cast<Cloth*>(CreateObjectOfType(Cloth::GetClassTypeRecord()));
        ASSERT_NE(alone, nullptr);
        LogCapture capture;
        alone->Create();
        EXPECT_EQ(capture.CountContaining("Cannot initialize Cloth: Missing SkinnedMeshRenderer component"), 1u);
        EXPECT_EQ(alone->GetKitCloth(), nullptr);
        DestroyObjectInstance(alone);
    }
    {
        Mesh& mesh = Strip(3, 3);
        LogCapture capture;
        Cloth& cloth = MakeClothWithCoefficients(mesh, std::vector<ClothConstrainCoefficients>(9, ClothConstrainCoefficients{0.0f, 0.0f}));
        EXPECT_EQ(capture.CountContaining("All cloth particles are fixed so the Cloth component is not initialized"), 1u);
        EXPECT_EQ(cloth.GetKitCloth(), nullptr);
    }
    {
        Mesh& mesh = Strip(3, 3);
        LogCapture capture;
        Cloth& flat = MakeCloth(&mesh, Vector3f(0.0f, 0.0f, 0.0f));
        EXPECT_EQ(capture.CountContaining("Cannot initialise Cloth: scale is zero!"), 1u);
        EXPECT_EQ(flat.GetKitCloth(), nullptr);
        // The refresh neither retries nor reports the same failure again.
        SkinnedMeshRenderer& renderer = *Get<SkinnedMeshRenderer>(*flat.GetGameObjectPtr());
        EXPECT_FALSE(flat.RefreshForRenderer(renderer));
        EXPECT_FALSE(flat.RefreshForRenderer(renderer));
        EXPECT_EQ(capture.CountContaining("scale is zero"), 1u);
        flat.GetGameObjectPtr()->GetTransform()->SetLocalScale(Vector3f(1.0f, 1.0f, 1.0f));
        EXPECT_TRUE(flat.RefreshForRenderer(renderer));
        EXPECT_NE(flat.GetKitCloth(), nullptr);
    }
}

TEST_F(ClothTest, DisablingSleepsAndLeavesTheSceneAndEnablingFadesBackIn)
{
    Mesh& mesh = Strip(3, 3);
    Cloth& cloth = MakeCloth(&mesh);
    KitCloth* kit = cloth.GetKitCloth();
    ASSERT_NE(kit, nullptr);
    cloth.SetEnabled(false);
    EXPECT_TRUE(kit->IsSleeping());
    EXPECT_FALSE(cloth.GetScene()->Contains(*kit));
    EXPECT_EQ(cloth.GetSleepRequestCount(), 1);
    cloth.SetEnabled(true);
    EXPECT_EQ(cloth.GetKitCloth(), kit);
    EXPECT_FALSE(kit->IsSleeping());
    EXPECT_TRUE(cloth.GetScene()->Contains(*kit));
    EXPECT_EQ(cloth.GetFadeCurrent(), 0.0f);
    EXPECT_EQ(cloth.GetFadeTarget(), 1.0f);
    EXPECT_EQ(cloth.GetFadeTime(), 0.1f);
    EXPECT_TRUE(cloth.GetTeleport());

    cloth.SetEnabled(false);
    cloth.SetEnabledFading(true, 2.0f);
    EXPECT_TRUE(cloth.GetEnabled());
    EXPECT_EQ(cloth.GetFadeTarget(), 1.0f);
    EXPECT_EQ(cloth.GetFadeTime(), 2.0f);
    cloth.SetEnabledFading(false, 0.5f);
    EXPECT_EQ(cloth.GetFadeTarget(), 0.0f);
    EXPECT_TRUE(cloth.GetEnabled()) << "fading out leaves it enabled";
}

TEST_F(ClothTest, TheSceneGoesWithItsLastClothAndANewOneTakesTheCurrentGravity)
{
    Mesh& mesh = Strip(3, 3);
    Cloth& cloth = MakeCloth(&mesh);
    ASSERT_NE(GetClothScene(), nullptr);
    EXPECT_EQ(GetClothScene()->GetGravity().y, m_Manager->GetGravity().y);
    DestroyGameObject(*cloth.GetGameObjectPtr());
    m_GameObjects.erase(std::find(m_GameObjects.begin(), m_GameObjects.end(), m_GameObjects.back()));
    EXPECT_EQ(GetClothScene(), nullptr);
    m_Manager->SetGravity(Vector3f(0.0f, -2.0f, 0.0f));
    Cloth& next = MakeCloth(&mesh);
    ASSERT_NE(next.GetScene(), nullptr);
    EXPECT_EQ(next.GetScene()->GetGravity().y, -2.0f);
}

TEST_F(ClothTest, AClothDestroyedAloneLeavesItsRendererWithoutIt)
{
    Mesh& mesh = Strip(3, 3);
    Cloth& cloth = MakeCloth(&mesh);
    SkinnedMeshRenderer& renderer = *Get<SkinnedMeshRenderer>(*cloth.GetGameObjectPtr());
    ASSERT_EQ(renderer.GetCloth(), &cloth);
    DestroyObject(&cloth);
    EXPECT_EQ(renderer.GetCloth(), nullptr);
    EXPECT_EQ(GetClothScene(), nullptr) << "its kit cloth went with it, and the scene with its last cloth";
}

TEST_F(ClothTest, SpherePairsAndCapsuleCollidersBecomeTheKitsSpheresAndCapsules)
{
    Mesh& mesh = Strip(3, 3);
    Cloth& cloth = MakeCloth(&mesh);
    ASSERT_NE(cloth.GetKitCloth(), nullptr);
    const auto sphere = [&](const Vector3f& position, float radius) {
        GameObject& gameObject = MakeGameObject("sphere", {"SphereCollider"}, position);
        SphereCollider& collider = *Get<SphereCollider>(gameObject);
        collider.SetRadius(radius);
        return collider.GetInstanceID();
    };
    const int32_t a = sphere(Vector3f(1, 0, 0), 0.1f), b = sphere(Vector3f(2, 0, 0), 0.2f), c = sphere(Vector3f(3, 0, 0), 0.3f);
    struct Case
    {
        const char* name;
        std::vector<ClothSphereColliderPair> pairs;
        std::vector<int32_t> spheres;
        std::vector<uint32_t> capsules;
    };
    const Case cases[] = {
        {"(A, B), (B, C)", {{a, b}, {b, c}}, {a, b, c}, {0, 1, 1, 2}},
        {"(A, 0) and (A, A)", {{a, 0}, {a, a}}, {a}, {}},
        {"a first collider that is gone", {{123456, b}}, {b}, {}},
    };
    for (const Case& row : cases)
    {
        SCOPED_TRACE(row.name);
        cloth.SetSphereColliders(row.pairs.data(), row.pairs.size());
        ASSERT_EQ(cloth.GetSphereList().size(), row.spheres.size());
        for (size_t i = 0; i < row.spheres.size(); ++i)
            EXPECT_EQ(cloth.GetSphereList()[i], row.spheres[i]);
        const KitCloth& kit = *cloth.GetKitCloth();
        EXPECT_EQ(kit.GetNbCollisionSpheres(), row.spheres.size());
        ASSERT_EQ(kit.GetNbCollisionCapsules() * 2, row.capsules.size());
        for (size_t i = 0; i < row.capsules.size(); ++i)
            EXPECT_EQ(kit.GetCollisionCapsules()[i], row.capsules[i]);
    }

    // A capsule collider after spheres A and B: spheres 2 and 3, half the cylinder either side.
    GameObject& capsuleObject = MakeGameObject("capsule", {"CapsuleCollider"}, Vector3f(0.0f, 5.0f, 0.0f));
    CapsuleCollider& capsule = *Get<CapsuleCollider>(capsuleObject);
    capsule.SetDirection(0);
    capsule.SetRadius(0.25f);
    capsule.SetHeight(2.0f);
    const ClothSphereColliderPair ab{a, b};
    cloth.SetSphereColliders(&ab, 1);
    const int32_t capsuleID = capsule.GetInstanceID();
    cloth.SetCapsuleColliders(&capsuleID, 1);
    cloth.SetCapsuleColliders(&capsuleID, 1);
    const KitCloth& kit = *cloth.GetKitCloth();
    ASSERT_EQ(kit.GetNbCollisionSpheres(), 4u);
    ASSERT_EQ(kit.GetNbCollisionCapsules(), 2u) << "assigning twice keeps one of each, not copies";
    EXPECT_EQ(kit.GetCollisionCapsules()[2], 2u);
    EXPECT_EQ(kit.GetCollisionCapsules()[3], 3u);
    // Radius 0.25, height 2: the end spheres' centres 0.75 either side of (0, 5, 0) along x.
    for (uint32_t i : {2u, 3u})
    {
        const KitClothSphere& end = kit.GetCollisionSpheres()[i];
        EXPECT_NEAR(std::fabs(end.position.x), 0.75f, 1e-5f);
        EXPECT_NEAR(end.position.y, 5.0f, 1e-5f);
        EXPECT_NEAR(end.radius, 0.25f, 1e-6f);
    }
    EXPECT_NEAR(kit.GetCollisionSpheres()[2].position.x + kit.GetCollisionSpheres()[3].position.x, 0.0f, 1e-5f);
    EXPECT_NEAR(kit.GetCollisionSpheres()[1].radius, 0.2f, 1e-6f);
}
} // namespace

// The collider as a component: its class, defaults and stored form, and its frame behind an
// emitter: the bounce in either space and the collision message to both GameObjects.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Objects/Messages/MessageData.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Messages/ModuleMessages.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Particles/Legacy/Tests/LegacyEmitterTest.h"

#include "Runtime/Core/Callbacks/ModuleRegistration.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Particles/Legacy/LegacyParticlesModule.h"
#include "Runtime/Particles/Legacy/WorldParticleCollider.h"

TEST(WorldParticleCollider, TheModuleRegistersClass76AndResetGivesTheDefaults)
{
    // The module's registration function must sit in its slot, as that hook is how the class gets
    // registered.
    EXPECT_EQ(GetModuleRegistrationHook(kModuleSlotLegacyParticles), &RegisterLegacyParticlesModule);
    EnsureAllClassesRegistered();
    const TypeRecord* record = WorldParticleCollider::GetClassTypeRecord();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->persistentTypeID, 76);
    // Checked before an object of the type is created, since a class that was never registered
    // would make the rest of the test meaningless.
    ASSERT_TRUE(record->HasRuntimeIndex());

    auto* collider = static_cast<WorldParticleCollider*>(CreateObjectOfType(record));
    ASSERT_NE(collider, nullptr);
    collider->Reset();
    EXPECT_EQ(collider->GetBounceFactor(), 0.5f);
    EXPECT_EQ(collider->GetCollisionEnergyLoss(), 0.0f);
    // All 32 bits set: the collider hits every layer by default.
    EXPECT_EQ(collider->GetCollidesWith(), 0xFFFFFFFFu);
    EXPECT_FALSE(collider->GetSendCollisionMessage());
    EXPECT_EQ(collider->GetMinKillVelocity(), 0.0f);
    // The object was made without a fixture or a GameObject, so the test has to destroy it itself.
    DestroyObjectInstance(collider);
}

namespace
{
// A floor at y = 0 facing up over all layers, owned by whatever GameObject the test names.
class FloorQueries : public PhysicsQueryInterface
{
public:
    // Both answers are true so that a caller asking for physics first goes on to cast its rays.
    bool IsModulePresent() const override { return true; }
    bool HasPhysics3D() const override { return true; }
    bool Raycast(const float origin[3], const float direction[3], uint32_t, int32_t, PhysicsRayHit* hit, float length) override
    {
        // A level or rising ray can't meet the floor from above. Leaving here also keeps the
        // division below from dividing by zero.
        if (direction[1] >= 0.0f)
            return false;
        // Solves origin.y + direction.y × distance = 0: from 0.05 straight down with direction -1
        // the distance is 0.05. It is negative for an origin already below the floor, which counts
        // as a miss.
        const float distance = -origin[1] / direction[1];
        if (distance < 0.0f || distance > length)
            return false;
        *hit = PhysicsRayHit{};
        // Only x and z are set. The y of 0 left by the cleared hit is the floor's own height.
        hit->point[0] = origin[0] + direction[0] * distance;
        hit->point[2] = origin[2] + direction[2] * distance;
        hit->normal[1] = 1.0f;
        hit->distance = distance;
        hit->gameObjectInstanceID = floorGameObject;
        return true;
    }
    int32_t floorGameObject = 0;
};

// Hears "OnParticleCollision" as "receiver other"; when armed, the first message it hears emits and
// clears the particles of the emitter on its GameObject, which reallocates them.
class ParticleCollisionRecorder : public Component
{
    QUELT_DECLARE_OBJECT_CLASS(ParticleCollisionRecorder, Component)
public:
    ParticleCollisionRecorder(MemLabelIdentifier label, ObjectCreationMode mode) : Component(label, mode) {}
    // Static, because the message handler is a plain function with no way to reach the test's
    // fixture. The list outlives a test and must be emptied before the next one.
    static std::vector<std::string>& Heard()
    {
        static std::vector<std::string> heard;
        return heard;
    }
    static bool& Meddle()
    {
        static bool meddle = false;
        return meddle;
    }
};
QUELT_IMPLEMENT_OBJECT_CLASS(ParticleCollisionRecorder, 1740213901, false)

void RecordParticleCollision(Object* receiver, int32_t, MessageData* data)
{
    // The receiver is the component. The message's value is the other GameObject, so the two names
    // read "rain floor" or "floor rain".
    GameObject& own = *static_cast<Component*>(receiver)->GetGameObjectPtr();
    const auto* other = static_cast<const GameObject*>(data->GetValue<Object*>());
    ParticleCollisionRecorder::Heard().push_back(std::string(own.GetName()) + " " + other->GetName());
    auto* emitter = static_cast<ParticleEmitter*>(FindComponentOfType(own, *ParticleEmitter::GetClassTypeRecord()));
    // The floor has no emitter, so its recorder leaves the flag armed. Only the one beside the
    // emitter can act on it.
    if (emitter != nullptr && ParticleCollisionRecorder::Meddle())
    {
        // Disarmed before anything is emitted, so this happens once and later messages are only
        // recorded.
        ParticleCollisionRecorder::Meddle() = false;
        // 500 particles after two force the array to grow and move. Clearing and shrinking then
        // let its memory go, so a pointer into the old particles would be left dangling.
        emitter->EmitFromScript(500);
        emitter->ClearParticles();
        emitter->GetParticles().shrink_to_fit();
    }
}

class WorldParticleColliderTest : public LegacyEmitterTest
{
protected:
    void SetUp() override
    {
        LegacyEmitterTest::SetUp();
        MessageHandlerTable& table = GetMessageHandlerTable();
        // Handlers go in between Initialize and Build, and the table is built before any frame
        // sends a message.
        table.Initialize(*GetTypeRegistry(), *Object::GetClassTypeRecord());
        table.RegisterHandler(*ParticleCollisionRecorder::GetClassTypeRecord(), g_OnParticleCollisionMessage,
            &RecordParticleCollision, nullptr);
        table.Build();
        ParticleCollisionRecorder::Heard().clear();
        ParticleCollisionRecorder::Meddle() = false;
        // Kept so that TearDown can put it back. The floor is a member of the fixture, and the
        // interface would otherwise point at it after its end.
        m_Previous = &GetPhysicsQueryInterface();
        SetPhysicsQueryInterface(&m_Floor);
    }
    void TearDown() override
    {
        SetPhysicsQueryInterface(m_Previous);
        GetMessageHandlerTable().Clear();
        LegacyEmitterTest::TearDown();
    }

    // An emitter 0.05 above the floor whose particles fall onto it in their first frame.
    EllipsoidParticleEmitter& Rain(bool worldSpace)
    {
        GameObject& gameObject = CreateGameObject("rain",
            {"Transform", "EllipsoidParticleEmitter", "WorldParticleCollider", "ParticleCollisionRecorder"});
        EllipsoidParticleEmitter& emitter = Adopt(gameObject);
        gameObject.GetTransform()->SetPosition(Vector3f(0.0f, 0.05f, 0.0f));
        LegacyEllipsoidShape point;
        // Axes of zero length make every particle start exactly at the emitter, 0.05 above the
        // floor.
        point.semiAxes = Vector3f(0.0f, 0.0f, 0.0f);
        emitter.SetShape(point);
        // One frame of 0.02 moves a particle down by 0.2, well past the floor 0.05 below it.
        emitter.SetWorldVelocity(Vector3f(0.0f, -10.0f, 0.0f));
        emitter.SetUseWorldSpace(worldSpace);
        emitter.SetOneShot(true);
        // Equal limits and a one-shot emission give exactly two particles, which the message
        // counts below rely on.
        emitter.SetEmissionRange(2.0f, 2.0f);
        emitter.GetSpawnSettings().minSize = 0.2f;
        emitter.GetSpawnSettings().maxSize = 0.2f;
        // Brings the collider to its defaults, a bounce of 0.5 and no messages. Tests change its
        // settings only after calling this.
        Get<WorldParticleCollider>(emitter).Reset();
        return emitter;
    }
    GameObject& Floor()
    {
        GameObject& floor = CreateGameObject("floor", {"Transform", "ParticleCollisionRecorder"});
        m_GameObjects.push_back(&floor);
        // Hits carry this ID, and the collider finds the second receiver of its message through
        // it. Call this before the frame is run.
        m_Floor.floorGameObject = floor.GetInstanceID();
        return floor;
    }

    FloorQueries m_Floor;
    PhysicsQueryInterface* m_Previous = nullptr;
};
} // namespace

TEST_F(WorldParticleColliderTest, TheStoredFormRoundTripsInEveryKind)
{
    WorldParticleCollider& written = Bare<WorldParticleCollider>();
    written.SetBounceFactor(0.75f);
    written.SetCollisionEnergyLoss(0.5f);
    written.SetCollidesWith(0x00F0000Fu);
    written.SetSendCollisionMessage(true);
    written.SetMinKillVelocity(2.0f);
    StoredObject stored;
    BuildStoredTree(stored.tree, written, "WorldParticleCollider");
    stored.bytes = WriteStoredBytes<BinaryStreamWriteTransfer>(written);
    std::vector<std::string> names;
    for (TypeTreeIterator child = stored.tree.Root().FirstChild(); !child.IsNull(); child = child.Next())
        names.push_back(child.Name());
    EXPECT_EQ(names, (std::vector<std::string>{"m_GameObject", "m_BounceFactor", "m_CollisionEnergyLoss", "m_CollidesWith",
                         "m_SendCollisionMessage", "m_MinKillVelocity"}));
    EXPECT_STREQ(FindStoredChild(stored.tree.Root(), "m_CollidesWith").Type(), "BitField");
    // 12 bytes for the reference to the GameObject and 4 for each of the five fields. The bool
    // takes 4 as well, because it is padded.
    EXPECT_EQ(stored.bytes.size(), 12u + 4u + 4u + 4u + 4u + 4u);

    for (const bool swapped : {false, true})
    {
        SCOPED_TRACE(swapped);
        // The swapped kind stores the same fields in the other byte order, so it needs its own
        // bytes and its own reader.
        const std::vector<uint8_t> bytes = swapped ? WriteStoredBytes<SwappedBinaryStreamWriteTransfer>(written) : stored.bytes;
        WorldParticleCollider& read = Bare<WorldParticleCollider>();
        const StoredReadResult result = swapped ? ReadStoredBytes<SwappedBinaryStreamReadTransfer>(bytes, read)
                                                : ReadStoredBytes<BinaryStreamReadTransfer>(bytes, read);
        EXPECT_FALSE(result.outOfRange);
        EXPECT_EQ(read.GetCollidesWith(), 0x00F0000Fu);
        EXPECT_EQ(swapped ? WriteStoredBytes<SwappedBinaryStreamWriteTransfer>(read) : WriteStoredBytes<BinaryStreamWriteTransfer>(read), bytes);
    }
    WorldParticleCollider& checked = Bare<WorldParticleCollider>();
    ASSERT_FALSE(ReadTypeChecked(stored.tree, stored.bytes, checked, 0, nullptr, "WorldParticleCollider").outOfRange);
    EXPECT_EQ(WriteStoredBytes<BinaryStreamWriteTransfer>(checked), stored.bytes);
    // Two bytes short, so the last field, a float of 4 bytes, runs past the end and the read has
    // to report it.
    const std::vector<uint8_t> shortBytes(stored.bytes.begin(), stored.bytes.end() - 2);
    EXPECT_TRUE(ReadStoredBytes<BinaryStreamReadTransfer>(shortBytes, Bare<WorldParticleCollider>()).outOfRange);
}

TEST_F(WorldParticleColliderTest, BouncingParticlesTellBothGameObjectsAfterThePassInParticleOrder)
{
    GameObject& floor = Floor();
    (void)floor;
    struct Case
    {
        const char* name;
        bool worldSpace;
    };
    for (const Case c : {Case{"world space", true}, Case{"local space", false}})
    {
        SCOPED_TRACE(c.name);
        ParticleCollisionRecorder::Heard().clear();
        EllipsoidParticleEmitter& emitter = Rain(c.worldSpace);
        WorldParticleCollider& collider = Get<WorldParticleCollider>(emitter);
        // With a bounce of 1 no speed is lost, so the fall at -10 comes back as exactly +10.
        collider.SetBounceFactor(1.0f);
        collider.SetSendCollisionMessage(true);
        Frame(0.02);
        UpdateAllParticleEmitters();
        ASSERT_EQ(emitter.GetParticles().size(), 2u);
        for (const LegacyParticle& particle : emitter.GetParticles())
        {
            // Mirrored at full speed and lifted 0.51 of the size off the floor, in the particles' space.
            EXPECT_NEAR(particle.velocity.y, 10.0f, 1e-5f);
            // Particles in local space are relative to the emitter, which stands at y = 0.05.
            // Adding that gives a world height to compare in both cases.
            const float worldY = c.worldSpace ? particle.position.y : particle.position.y + 0.05f;
            EXPECT_NEAR(worldY, 0.51f * 0.2f, 1e-5f);
        }
        // Each hit sends two messages, first to the emitter's GameObject and then to the one it
        // struck. Two particles make four.
        EXPECT_EQ(ParticleCollisionRecorder::Heard(),
            (std::vector<std::string>{"rain floor", "floor rain", "rain floor", "floor rain"}));
        // The next case makes its own emitter. The floor stays at index 0 of the fixture's list,
        // and the destroyed GameObject at index 1 is taken out so that no dead pointer is left
        // there.
        DestroyGameObject(*emitter.GetGameObjectPtr());
        m_GameObjects.erase(std::remove(m_GameObjects.begin(), m_GameObjects.end(), m_GameObjects[1]), m_GameObjects.end());
    }
}

TEST_F(WorldParticleColliderTest, EnergyLossKillsAfterTheMessageAndAReceiverMayReplaceTheParticles)
{
    Floor();
    EllipsoidParticleEmitter& emitter = Rain(true);
    WorldParticleCollider& collider = Get<WorldParticleCollider>(emitter);
    collider.SetSendCollisionMessage(true);
    // Far more than the particles' energy, so the first hit kills both. The messages must not
    // depend on the particle still being alive.
    collider.SetCollisionEnergyLoss(100.0f);
    Frame(0.02);
    UpdateAllParticleEmitters();
    EXPECT_TRUE(emitter.GetParticles().empty());
    EXPECT_EQ(ParticleCollisionRecorder::Heard().size(), 4u) << "both hits are still told";

    // The first receiver emits, clears and frees the particles while the second hit is pending.
    ParticleCollisionRecorder::Heard().clear();
    // With no energy loss the hit kills nothing, so the empty array at the end comes from the
    // receiver clearing it.
    collider.SetCollisionEnergyLoss(0.0f);
    ParticleCollisionRecorder::Meddle() = true;
    Frame(0.02);
    UpdateAllParticleEmitters();
    EXPECT_TRUE(emitter.GetParticles().empty());
    // Four messages show that two new particles fell and that the second hit was still told after
    // the array was gone. The pending hits must therefore be held apart from the particles.
    EXPECT_EQ(ParticleCollisionRecorder::Heard().size(), 4u);
}

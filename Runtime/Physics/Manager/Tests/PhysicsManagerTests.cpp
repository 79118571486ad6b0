// The physics settings, the layer matrix over the real kit scene, the pair filter's table and the
// kit's error report.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Physics/Kit/KitActor.h"
#include "Runtime/Physics/Kit/KitPhysics.h"
#include "Runtime/Physics/Kit/KitScene.h"
#include "Runtime/Physics/Kit/KitShape.h"
#include "Runtime/Physics/Manager/PhysicsManager.h"
#include "Runtime/Physics/Manager/PhysicsModule.h"
#include "Runtime/Physics/Manager/PhysicsScene.h"
#include "Runtime/Physics/Manager/Tests/PhysicsModuleTest.h"
#include "Runtime/Serialization/FieldTypes/DynamicArrayTransfer.h"
#include "Runtime/Serialization/Tests/TransferTestSupport.h"
#include "Runtime/Serialization/TypeChecked/FieldRenameRegistry.h"
#include "Runtime/Serialization/TypeChecked/Tests/TypeCheckedTestSupport.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeBuildTransfer.h"

namespace
{
// An older stored layout of the settings: version 1, the old names, a short matrix.
struct OldPhysicsSettings
{
    int32_t version = 1;
    // Both values lie outside what the current settings accept: the offset must be greater than
    // zero and the iterations end between 1 and 255. Loading them shows that stored data goes
    // through the same checks as the setters.
    float contactOffset = 0.0f;
    int32_t solverIterationCount = 1000;
    bool raycastsHitTriggers = false;
    dynamic_array<uint32_t> matrix{kMemTempAlloc};

    // The same name is handed to ReadTypeChecked as the root, so these bytes load as if a
    // PhysicsManager had written them.
    static const char* GetTypeString() { return "PhysicsManager"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        transfer.Transfer(contactOffset, "m_DefaultContactOffset");
        transfer.Transfer(solverIterationCount, "m_SolverIterationCount");
        transfer.Transfer(raycastsHitTriggers, "m_RaycastsHitTriggers");
        // The bool before this leaves the stream at an uneven offset; the padding has to come
        // before the array, where the reader expects it.
        transfer.Align();
        transfer.Transfer(matrix, "m_LayerCollisionMatrix");
    }
};

class PhysicsManagerTest : public PhysicsModuleTest
{
protected:
    void TearDown() override
    {
        // The bodies are released before the base fixture tears down, while the physics set up for
        // the test still stands.
        for (KitActor* actor : m_Actors)
            actor->Release();
        PhysicsModuleTest::TearDown();
    }

    // Adds a gravity-free sphere of radius 0.5 at `x` on the given layer. Bodies at 0 and 0.5 are
    // closer than the 1.0 their radii add up to, so they overlap from the first step and form a
    // pair unless the filter suppresses it. The fixture keeps the body and releases it in
    // TearDown; a test must not release it itself.
    KitRigidDynamic* BodyOnLayer(uint32_t layer, float x)
    {
        KitTransform pose;
        pose.p = Vector3f(x, 0.0f, 0.0f);
        KitRigidDynamic* body = GetKitPhysics()->CreateRigidDynamic(pose);
        KitShape* shape = GetKitPhysics()->CreateShape(KitGeometry::Sphere(0.5f), *GetKitDefaultMaterial(), 11);
        KitFilterData data;
        // The low byte holds the layer and the bits from 8 up hold the requested report flags, so
        // a plain layer number asks for no reports.
        data.word0 = layer;
        // Marks the shape as belonging to a moving body, with no continuous-detection bits and
        // without the bit that turns collisions off.
        data.word2 = 2;
        shape->SetSimulationFilterData(data);
        body->AttachShape(*shape);
        body->SetFlag(kKitBodyDisableGravity, true);
        GetPhysicsScene()->AddActor(*body);
        m_Actors.push_back(body);
        return body;
    }

    // Steps the kit scene directly, so the manager's own step and its reports stay out of these
    // tests. The fetch waits for the simulation to end, after which pair flags can be read. A
    // failed ASSERT here leaves this helper, not the calling test.
    void Step()
    {
        ASSERT_TRUE(GetPhysicsScene()->Simulate(0.02f));
        ASSERT_TRUE(GetPhysicsScene()->FetchResults(true));
    }

    std::vector<KitActor*> m_Actors;
};

TEST_F(PhysicsManagerTest, IgnoringALayerPairClearsBothBitsAndFiltersTheScenesPairsAgain)
{
    KitRigidDynamic* a = BodyOnLayer(3, 0.0f);
    KitRigidDynamic* b = BodyOnLayer(5, 0.5f);
    Step();
    EXPECT_NE(GetPhysicsScene()->GetPairFlags(*a, *b), 0);

    const uint32_t refilters = GetPhysicsScene()->GetRefilterCount();
    m_Manager->IgnoreLayerCollision(3, 5, true);
    // The matrix is kept symmetric: row 3 loses bit 5 (0xFFFFFFDF) and row 5 loses bit 3
    // (0xFFFFFFF7), so the question gives the same answer with the layers swapped.
    EXPECT_EQ(m_Manager->GetLayerCollisionMatrix()[3], ~(1u << 5));
    EXPECT_EQ(m_Manager->GetLayerCollisionMatrix()[5], ~(1u << 3));
    EXPECT_TRUE(m_Manager->GetIgnoreLayerCollision(5, 3));
    // Two bodies stand on the two changed layers, and the count rises by two. The pair itself is
    // looked at after the next step.
    EXPECT_EQ(GetPhysicsScene()->GetRefilterCount(), refilters + 2);
    Step();
    EXPECT_EQ(GetPhysicsScene()->GetPairFlags(*a, *b), 0);

    // Asking for the state the matrix already has filters nothing again.
    m_Manager->IgnoreLayerCollision(3, 5, true);
    EXPECT_EQ(GetPhysicsScene()->GetRefilterCount(), refilters + 2);
    m_Manager->IgnoreLayerCollision(5, 3, false);
    Step();
    EXPECT_NE(GetPhysicsScene()->GetPairFlags(*a, *b), 0);
}

// A GameObject that starts answering contact messages (a script loads after its body) changes
// only what its pairs report: they take the new flags where they stand, so the body and its
// contacts keep their place in the solver's order. A change that also suppresses a pair filters
// the body again whole.
TEST_F(PhysicsManagerTest, AReportOnlyFilterChangeKeepsThePairsInPlaceAndASuppressingOneFiltersAgain)
{
    KitRigidDynamic* a = BodyOnLayer(3, 0.0f);
    KitRigidDynamic* b = BodyOnLayer(5, 0.5f);
    Step();
    const uint16_t before = GetPhysicsScene()->GetPairFlags(*a, *b);
    ASSERT_NE(before, 0);
    // The touch report must be absent at first, or the change below would prove nothing.
    ASSERT_EQ(before & kKitPairNotifyTouchFound, 0);

    const uint32_t refilters = GetPhysicsScene()->GetRefilterCount();
    KitShape& shape = *a->GetShape(0);
    KitFilterData data = shape.GetSimulationFilterData();
    // Shifted past the layer byte; the filter moves it back down and ORs it into the pair's flags.
    data.word0 |= uint32_t(kKitPairNotifyTouchFound) << 8;
    shape.SetReportFilterData(data);
    EXPECT_EQ(GetPhysicsScene()->GetRefilterCount(), refilters);
    // No step has run since the change, so the flags were updated within the call, and the
    // unchanged count shows that the body was not filtered again.
    EXPECT_EQ(GetPhysicsScene()->GetPairFlags(*a, *b), before | kKitPairNotifyTouchFound);
    // Keeps layer 3 and drops the requested flags, which must take the pair back to exactly its
    // first value.
    data.word0 &= 0xFFu;
    shape.SetReportFilterData(data);
    EXPECT_EQ(GetPhysicsScene()->GetPairFlags(*a, *b), before);

    m_Manager->IgnoreLayerCollision(5, 7, true);
    // Read after the matrix change, since that may itself filter the body on layer 5 again.
    const uint32_t ignored = GetPhysicsScene()->GetRefilterCount();
    // Moves the first body to layer 7, which now ignores the other body's layer 5. The pair has to
    // disappear, which new flags alone cannot do, so one full filtering is expected.
    data.word0 = 7;
    shape.SetReportFilterData(data);
    EXPECT_EQ(GetPhysicsScene()->GetRefilterCount(), ignored + 1);
    Step();
    EXPECT_EQ(GetPhysicsScene()->GetPairFlags(*a, *b), 0);
}

TEST_F(PhysicsManagerTest, LayersOutsideTheMatrixAreReportedAndChangeNothing)
{
    LogCapture capture;
    // Each call has one layer just outside 0 to 31, once above and once below, and each logs one
    // error. The query answers false for such a layer.
    EXPECT_FALSE(m_Manager->GetIgnoreLayerCollision(0, 32));
    m_Manager->IgnoreLayerCollision(-1, 3, true);
    EXPECT_EQ(capture.CountContaining("layer numbers must be between 0 and 31"), 2u);
    for (uint32_t row : m_Manager->GetLayerCollisionMatrix())
        EXPECT_EQ(row, 0xFFFFFFFFu);
}

TEST_F(PhysicsManagerTest, SettersClampOrRefuseOutOfRangeValues)
{
    m_Manager->SetDefaultSolverIterations(0);
    EXPECT_EQ(m_Manager->GetDefaultSolverIterations(), 1);
    m_Manager->SetDefaultSolverIterations(1000);
    EXPECT_EQ(m_Manager->GetDefaultSolverIterations(), 255);
    m_Manager->SetDefaultSolverVelocityIterations(-4);
    EXPECT_EQ(m_Manager->GetDefaultSolverVelocityIterations(), 1);
    LogCapture capture;
    m_Manager->SetDefaultContactOffset(0.0f);
    m_Manager->SetDefaultContactOffset(-1.0f);
    EXPECT_EQ(m_Manager->GetDefaultContactOffset(), 0.01f);
    EXPECT_EQ(capture.CountContaining("The default contact offset must be greater than zero"), 2u);
    // Gravity that is not finite is refused and the old value stays; an accepted one reaches the
    // kit scene at once, without a step.
    m_Manager->SetGravity(Vector3f(0.0f, NAN, 0.0f));
    EXPECT_EQ(m_Manager->GetGravity().y, -9.81f);
    m_Manager->SetGravity(Vector3f(0.0f, -1.0f, 0.0f));
    EXPECT_EQ(GetPhysicsScene()->GetGravity().y, -1.0f);
}

TEST_F(PhysicsManagerTest, SettingTheSameGravityLeavesASleepingBodyAsleepAndANewOneWakesIt)
{
    KitRigidDynamic* body = BodyOnLayer(0, 0.0f);
    body->PutToSleep();
    // An equal value must not touch the scene, because a real change wakes sleeping bodies, as the
    // second call shows.
    m_Manager->SetGravity(m_Manager->GetGravity());
    EXPECT_TRUE(body->IsSleeping());
    m_Manager->SetGravity(Vector3f(0.0f, -5.0f, 0.0f));
    EXPECT_FALSE(body->IsSleeping());
}

TEST_F(PhysicsManagerTest, OldStoredSettingsLoadThroughTheRenamesChecksAndPadding)
{
    OldPhysicsSettings old;
    // Only rows 0 and 1 are stored. Loading must bring the matrix to 32 rows and fill the absent
    // ones with all bits set, so that layers the old data did not know collide with everything.
    old.matrix.push_back(0x0u);
    old.matrix.push_back(0x1u);
    StoredObject stored = StoreObject(old);
    LogCapture capture;
    ReadTypeChecked(stored.tree, stored.bytes, *m_Manager, 0, GetFieldRenameRegistry(), "PhysicsManager");
    EXPECT_EQ(m_Manager->GetDefaultContactOffset(), 0.01f);
    EXPECT_EQ(capture.CountContaining("The default contact offset must be greater than zero"), 1u);
    EXPECT_EQ(m_Manager->GetDefaultSolverIterations(), 255);
    EXPECT_FALSE(m_Manager->GetQueriesHitTriggers());
    const dynamic_array<uint32_t>& matrix = m_Manager->GetLayerCollisionMatrix();
    ASSERT_EQ(matrix.size(), 32u);
    EXPECT_EQ(matrix[0], 0x0u);
    // Rows are taken as stored and not mirrored: row 1 keeps bit 0 although row 0 has no bit 1.
    EXPECT_EQ(matrix[1], 0x1u);
    EXPECT_EQ(matrix[31], 0xFFFFFFFFu);
    EXPECT_TRUE(m_Manager->GetIgnoreLayerCollision(0, 5));
}

TEST_F(PhysicsManagerTest, TheSettingsRoundTripThroughTheirStoredForm)
{
    m_Manager->SetGravity(Vector3f(1.0f, -2.0f, 3.0f));
    m_Manager->SetDefaultSolverIterations(12);
    m_Manager->SetAutoSimulation(false);
    m_Manager->IgnoreLayerCollision(2, 7, true);
    StoredObject stored;
    TypeTreeBuildTransfer build;
    // The type tree is built from the live manager and the bytes are written separately; the
    // checked reader needs both, and they must describe the same field order.
    build.Init(&stored.tree, 0, m_Manager, static_cast<int32_t>(sizeof(PhysicsManager)));
    build.TransferRoot(*m_Manager, "PhysicsManager");
    stored.bytes = WriteStoredBytes<BinaryStreamWriteTransfer>(*m_Manager);
    PhysicsManager* copy = static_cast<PhysicsManager*>(CreateObjectOfType(PhysicsManager::GetClassTypeRecord()));
    ReadTypeChecked(stored.tree, stored.bytes, *copy, 0, GetFieldRenameRegistry(), "PhysicsManager");
    EXPECT_EQ(copy->GetGravity().z, 3.0f);
    EXPECT_EQ(copy->GetDefaultSolverIterations(), 12);
    EXPECT_FALSE(copy->GetAutoSimulation());
    EXPECT_TRUE(copy->GetIgnoreLayerCollision(7, 2));
    // Writing the copy again and comparing bytes also covers the stored fields that have no check
    // of their own above.
    EXPECT_EQ(WriteStoredBytes<BinaryStreamWriteTransfer>(*copy), stored.bytes);
    // The copy was made by this test, apart from the fixture's manager, so it is destroyed here.
    DestroyObjectInstance(copy);
}

TEST(LayerCollisionFilterShader, GivesEachPairItsFlags)
{
    struct Case
    {
        uint32_t attributes0;
        uint32_t word0A;
        uint32_t word2A;
        uint32_t word2B;
        KitFilterResult result;
        uint16_t flags;
    };
    // The flags can be followed by hand: 0x214 | 0x401 = 0x615 and 0x401 | 0x801 = 0xC01. In word
    // 2, 0x6 is a body (2) with bit value 4, which meets a static shape (1); 0xE adds 8, which
    // meets a body (2) as well. 0x12 is a body with 16, which suppresses the pair.
    const Case cases[] = {
        {0, 0, 0x2, 0x1, kKitFilterKeep, 0x401},                            // two solid shapes
        {kKitFilterAttributeTrigger, 0, 0x1, 0x2, kKitFilterKeep, 0x414},  // a trigger and a solid
        {0, 0x214 << 8, 0x2, 0x1, kKitFilterKeep, 0x615},                  // reports asked for
        {0, 0, 0x6, 0x1, kKitFilterKeep, 0xC01},                           // continuous against static
        {0, 0, 0x6, 0x2, kKitFilterKeep, 0x401},                           // not against a body
        {0, 0, 0xE, 0x2, kKitFilterKeep, 0xC01},                           // continuous dynamic
        {0, 0, 0xE, 0x1, kKitFilterKeep, 0xC01},
        {0, 0, 0x12, 0x1, kKitFilterSuppress, 0},                          // collisions off
    };
    for (const Case& c : cases)
    {
        // Names the failing row by its two words in decimal: 0xE against 0x2 shows as 1402.
        SCOPED_TRACE(c.word2A * 100 + c.word2B);
        KitFilterData a;
        a.word0 = c.word0A;
        a.word2 = c.word2A;
        KitFilterData b;
        b.word2 = c.word2B;
        uint16_t flags = 0;
        EXPECT_EQ(LayerCollisionFilterShader(c.attributes0, a, 0, b, flags), c.result);
        // A suppressed pair has no meaningful flags, so just its result is checked.
        if (c.result == kKitFilterKeep)
        {
            EXPECT_EQ(flags, c.flags);
        }
    }
}

TEST(PhysicsErrorReport, DropsWarningsLogsInformationTwiceAndCutsLongTexts)
{
    LogCapture capture;
    ReportKitError(kKitErrorDebugWarning, "dropped", "kit.cpp", 10);
    ReportKitError(kKitErrorPerfWarning, "dropped", "kit.cpp", 10);
    EXPECT_TRUE(capture.Entries().empty());
    ReportKitError(kKitErrorDebugInfo, "hello", "kit.cpp", 12);
    std::vector<CapturedLogEntry> entries = capture.Entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].message, "[Physics.Kit] hello");
    EXPECT_EQ(entries[0].mode, static_cast<uint32_t>(kLogModeLog));
    // The plain log entry has a line of its own instead of the 12 passed in; the error entry after
    // it carries the kit's file and line.
    EXPECT_EQ(entries[0].line, 198);
    EXPECT_EQ(entries[1].mode, static_cast<uint32_t>(kLogModeError));
    EXPECT_EQ(entries[1].file, "kit.cpp");
    EXPECT_EQ(entries[1].line, 12);
    // Longer than a report may be: 10300 characters come out as 10239. An invalid parameter is
    // logged once, which brings the entries from two to three.
    const std::string longText(10300, 'x');
    ReportKitError(kKitErrorInvalidParameter, longText.c_str(), "kit.cpp", 1);
    entries = capture.Entries();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[2].message.size(), 10239u);
}
} // namespace

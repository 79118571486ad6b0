// The 2D physics settings: defaults and the tunables they write, the checks after loading, the
// stored form and its old names, the setters' ranges, gravity and the waking of sleeping bodies,
// and the layer collision matrix with its errors.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/2D/Physics/Physics2DSettings.h"
#include "Runtime/2D/Physics/Physics2DWorldServices.h"
#include "Runtime/2D/Physics/Tests/StoredPhysics2DSettings.h"
#include "Runtime/2D/Solver/Common/SolverSettings.h"
#include "Runtime/2D/Solver/Dynamics/Body.h"
#include "Runtime/2D/Solver/Dynamics/PhysicsWorld.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Objects/BaseLevels/Tests/StoredFormTestSupport.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Serialization/CacheIO/Tests/ScratchFileFixture.h"
#include "Runtime/Serialization/Remap/PPtrRemapTransfer.h"
#include "Runtime/Serialization/StoredObjects/StoredObjectManager.h"
#include "Runtime/Serialization/Tests/TransferTestSupport.h"
#include "Runtime/Serialization/TypeChecked/FieldRenameRegistry.h"
#include "Runtime/Serialization/TypeChecked/Tests/TypeCheckedTestSupport.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeBuildTransfer.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeIterator.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeNode.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

namespace
{
using solver2d::b2Body;
using solver2d::b2BodyDef;
using solver2d::b2PhysicsWorld;

// A world the settings reach as the manager's, and a count of the contact clean-ups asked for.
struct LentWorld
{
    // Not owned: the fixture holds the world and sets this back to null once it has freed it.
    static inline b2PhysicsWorld* world = nullptr;
    static inline int32_t clears = 0;
    // The two functions capture nothing and read the static members when called, so one constant
    // table serves every test, whichever world is lent at the time.
    static inline const Physics2DWorldServices services = {[] { return world; }, [] { ++clears; }};
};

// Creates the object through its type record, so the classes must be registered first. The caller
// owns the result and gives it back with DestroyObjectInstance.
Physics2DSettings* MakeSettings()
{
    return static_cast<Physics2DSettings*>(CreateObjectOfType(Physics2DSettings::GetClassTypeRecord()));
}

// Gives each test its own settings object. There is no world until a test calls LendWorld, so a
// test can also check what the settings do without one.
class Physics2DSettingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Registration comes before MakeSettings, which needs the class's type record.
        EnsureAllClassesRegistered();
        InitializePhysics2DSettingsClass();
        settings = MakeSettings();
        ASSERT_NE(settings, nullptr);
    }
    void TearDown() override
    {
        DestroyObjectInstance(settings);
        // The services are withdrawn before the world is freed, so the settings code can't reach a
        // world that is gone. The body pointers are dropped first for the same reason, as they
        // point into the world.
        SetPhysics2DWorldServices(nullptr);
        bodies.clear();
        world.reset();
        LentWorld::world = nullptr;
        LentWorld::clears = 0;
        // The solver's tunables are globals that many of these tests change. Without this, the
        // values of one test would leak into the next.
        solver2d::gSolverSettings = solver2d::b2SolverSettings();
        solver2d::b2DefaultContactOffset = 0.01f;
    }

    // Creates a world without gravity and makes it the one the settings reach. Call it before
    // AddSleepingBody or any check on the world.
    void LendWorld()
    {
        world = std::make_unique<b2PhysicsWorld>(solver2d::b2Vec2{0.0f, 0.0f});
        LentWorld::world = world.get();
        SetPhysics2DWorldServices(&LentWorld::services);
    }
    // Adds a body that is already asleep to the lent world and remembers it for loops over all
    // bodies. The world must exist, because it is used without a check.
    b2Body* AddSleepingBody(solver2d::b2BodyType type, float gravityScale)
    {
        b2BodyDef def = {};
        def.type = type;
        // Sleeping is allowed explicitly because the body is put to sleep right after its
        // creation.
        def.allowSleep = true;
        def.active = true;
        def.gravityScale = gravityScale;
        b2Body* body = world->CreateBody(def);
        body->PutToSleep();
        bodies.push_back(body);
        return body;
    }

    // Writes the settings in the binary stored form, which has no field names: a value is found by
    // its offset alone.
    std::vector<uint8_t> WrittenBytes() { return WriteStoredBytes<BinaryStreamWriteTransfer>(*settings); }
    /// Reads the stored form type-checked into the settings, with the class's renames.
    void ReadStored(StoredPhysics2DSettings& stored)
    {
        // The type tree stored with the bytes carries the field names, which lets the reader match
        // old names to the new fields through the rename registry. CheckConsistency and
        // ApplyLoadedState are not called here; a test that needs them calls them itself.
        StoredObject object = StoreObject(stored);
        ReadTypeChecked(object.tree, object.bytes, *settings, 0, GetFieldRenameRegistry(), "Physics2DSettings");
    }

    Physics2DSettings* settings = nullptr;
    std::unique_ptr<b2PhysicsWorld> world;
    // Plain pointers in order of creation; the world owns the bodies.
    std::vector<b2Body*> bodies;
};

TEST_F(Physics2DSettingsTest, ResetStoresTheDefaultsAndWritesTheDefaultTunables)
{
    // The tunables are spoiled first, so the defaults found further down must have been written by
    // Reset.
    solver2d::gSolverSettings.maxLinearCorrection = 7.0f;
    solver2d::gSolverSettings.maxRotation = 1.0f;
    solver2d::b2DefaultContactOffset = 0.5f;
    LendWorld();
    // A gravity unlike the default, so that the last check can tell whether Reset touched the
    // world.
    world->SetGravity({1.0f, 2.0f});
    settings->Reset();

    EXPECT_EQ(settings->GetGravity(), Vector2f(0.0f, -9.81f));
    EXPECT_EQ(settings->GetDefaultMaterial(), 0);
    EXPECT_EQ(settings->GetVelocityIterations(), 8);
    EXPECT_EQ(settings->GetPositionIterations(), 3);
    // One value with its expectation, and the name to print on failure. The stored fields and the
    // solver's tunables share it.
    struct FloatRow
    {
        const char* field;
        float value, expected;
    };
    const FloatRow stored[] = {
        {"m_VelocityThreshold", settings->GetVelocityThreshold(), 1.0f},
        {"m_MaxLinearCorrection", settings->GetMaxLinearCorrection(), 0.2f},
        {"m_MaxAngularCorrection", settings->GetMaxAngularCorrection(), 8.0f},
        {"m_MaxTranslationSpeed", settings->GetMaxTranslationSpeed(), 100.0f},
        {"m_MaxRotationSpeed", settings->GetMaxRotationSpeed(), 360.0f},
        {"m_BaumgarteScale", settings->GetBaumgarteScale(), 0.2f},
        {"m_BaumgarteTimeOfImpactScale", settings->GetBaumgarteTOIScale(), 0.75f},
        {"m_TimeToSleep", settings->GetTimeToSleep(), 0.5f},
        {"m_LinearSleepTolerance", settings->GetLinearSleepTolerance(), 0.01f},
        {"m_AngularSleepTolerance", settings->GetAngularSleepTolerance(), 2.0f},
        {"m_DefaultContactOffset", settings->GetDefaultContactOffset(), 0.01f},
        {"contactArrowScale", settings->GetContactArrowScale(), 0.2f},
    };
    for (const FloatRow& row : stored)
        EXPECT_EQ(row.value, row.expected) << row.field;
    EXPECT_TRUE(settings->GetAutoSimulation());
    EXPECT_TRUE(settings->GetQueriesHitTriggers());
    EXPECT_TRUE(settings->GetQueriesStartInColliders());
    EXPECT_FALSE(settings->GetChangeStopsCallbacks());
    EXPECT_TRUE(settings->GetCallbacksOnDisable());
    EXPECT_TRUE(settings->GetAutoSyncTransforms());
    EXPECT_FALSE(settings->GetAlwaysShowColliders());
    EXPECT_TRUE(settings->GetShowColliderSleep());
    EXPECT_FALSE(settings->GetShowColliderContacts());
    EXPECT_FALSE(settings->GetShowColliderAABB());
    EXPECT_EQ(settings->GetColliderAwakeColor(), ColorRGBAf(145 / 255.0f, 244 / 255.0f, 139 / 255.0f, 192 / 255.0f));
    EXPECT_EQ(settings->GetColliderAsleepColor(), ColorRGBAf(145 / 255.0f, 244 / 255.0f, 139 / 255.0f, 92 / 255.0f));
    EXPECT_EQ(settings->GetColliderContactColor(), ColorRGBAf(1.0f, 0.0f, 1.0f, 175 / 255.0f));
    EXPECT_EQ(settings->GetColliderAABBColor(), ColorRGBAf(1.0f, 1.0f, 0.0f, 64 / 255.0f));
    ASSERT_EQ(settings->GetLayerCollisionMatrix().size(), 32u);
    // A set bit lets two layers collide, so a full mask in each row means that no pair is ignored.
    for (uint32_t row : settings->GetLayerCollisionMatrix())
        EXPECT_EQ(row, 0xFFFFFFFFu);

    const solver2d::b2SolverSettings& solver = solver2d::gSolverSettings;
    // The settings hold angles in degrees and the solver in radians: 8 degrees become 0.13962634
    // and 2 degrees become 0.034906585. The solver also keeps the squares of the two speed limits,
    // which must change together with the limits.
    const FloatRow tunables[] = {
        {"contact slop", solver2d::b2DefaultContactOffset, 0.01f},
        {"velocity threshold", solver.velocityThreshold, 1.0f},
        {"maximum linear correction", solver.maxLinearCorrection, 0.2f},
        {"maximum angular correction", solver.maxAngularCorrection, 0.13962634f},
        {"maximum translation", solver.maxTranslation, 100.0f},
        {"its square", solver.maxTranslationSquared, 10000.0f},
        // 360 degrees, where the solver's own default allows 9000.
        {"maximum rotation", solver.maxRotation, 6.2831855f},
        {"its square", solver.maxRotationSquared, 39.47842f},
        {"Baumgarte factor", solver.baumgarte, 0.2f},
        {"time-of-impact Baumgarte factor", solver.baumgarteImpact, 0.75f},
        {"time to sleep", solver.timeToSleep, 0.5f},
        {"linear sleep tolerance", solver.linearSleepTolerance, 0.01f},
        {"angular sleep tolerance", solver.angularSleepTolerance, 0.034906585f},
    };
    // The conversion to radians rounds, so these are compared within a few units in the last
    // place, while the stored values above must match exactly.
    for (const FloatRow& row : tunables)
        EXPECT_FLOAT_EQ(row.value, row.expected) << row.field;
    // Reset leaves the world's gravity alone.
    EXPECT_EQ(world->GetGravity(), (solver2d::b2Vec2{1.0f, 2.0f}));
}

TEST_F(Physics2DSettingsTest, CheckConsistencyBringsStoredValuesIntoRangeWithoutPushingThem)
{
    // The fields are spoiled in different ways: below the range, above it, or not finite. Reading
    // puts them into the settings, and CheckConsistency has to mend them.
    StoredPhysics2DSettings stored;
    stored.velocityIterations = 0;
    stored.positionIterations = 2000000000;
    stored.defaultContactOffset = 5.0f;
    stored.velocityThreshold = 0.0f;
    stored.maxLinearCorrection = -3.0f;
    stored.maxAngularCorrection = 1e9f;
    stored.maxTranslationSpeed = NAN;
    stored.maxRotationSpeed = INFINITY;
    stored.timeToSleep = 1e7f;
    // Only x is not finite, but the whole vector is expected to fall back to the default, so y =
    // -1 is lost too.
    stored.gravity = Vector2f(NAN, -1.0f);
    ReadStored(stored);
    // A marker. A push of the mended threshold would replace it with 0.0001.
    solver2d::gSolverSettings.velocityThreshold = 42.0f;
    settings->CheckConsistency();

    // Values outside a range go to its nearer end: 0 iterations become 1, two billion become the
    // maximum, and a correction of -3 becomes 0.0001.
    EXPECT_EQ(settings->GetVelocityIterations(), 1);
    EXPECT_EQ(settings->GetPositionIterations(), Physics2DSettings::kMaxIterations);
    EXPECT_EQ(settings->GetDefaultContactOffset(), 1.0f);
    EXPECT_EQ(settings->GetVelocityThreshold(), 0.0001f);
    EXPECT_EQ(settings->GetMaxLinearCorrection(), 0.0001f);
    EXPECT_EQ(settings->GetMaxAngularCorrection(), 1000000.0f);
    EXPECT_EQ(settings->GetTimeToSleep(), 1000000.0f);
    // Values that are not finite take the defaults the settings held before the load.
    EXPECT_EQ(settings->GetMaxTranslationSpeed(), 100.0f);
    EXPECT_EQ(settings->GetMaxRotationSpeed(), 360.0f);
    EXPECT_EQ(settings->GetGravity(), Vector2f(0.0f, -9.81f));
    EXPECT_EQ(solver2d::gSolverSettings.velocityThreshold, 42.0f) << "CheckConsistency pushed a tunable";

    // A contact offset of 0 is raised to the lowest one.
    stored = StoredPhysics2DSettings();
    // The stored form was set back to its defaults first, so the contact offset is the one value
    // out of range this time.
    stored.defaultContactOffset = 0.0f;
    ReadStored(stored);
    settings->CheckConsistency();
    EXPECT_EQ(settings->GetDefaultContactOffset(), 0.0001f);
}

TEST_F(Physics2DSettingsTest, TheStoredFormHasItsFixedLayoutAndRoundTripsByteForByte)
{
    settings->Reset();
    // Values unlike the defaults, so that a field written at the wrong offset or left out shows
    // up.
    settings->SetGravity(Vector2f(1.5f, -2.5f));
    settings->SetVelocityIterations(12);
    settings->SetPositionIterations(5);
    settings->SetMaxRotationSpeed(180.0f);
    settings->SetChangeStopsCallbacks(true);
    settings->SetAutoSyncTransforms(false);
    settings->IgnoreLayerCollision(2, 7, true);
    const std::vector<uint8_t> bytes = WrittenBytes();

    // Two floats, file ID, path ID, two ints, eleven floats, six bools, two pad bytes, the count
    // and 32 masks.
    ASSERT_EQ(bytes.size(), 8u + 4 + 8 + 8 + 44 + 6 + 2 + 4 + 128);
    // Copies the bytes instead of casting the pointer, so neither the alignment of the buffer nor
    // the aliasing rules matter.
    auto read32 = [&](size_t offset) {
        uint32_t value;
        std::memcpy(&value, bytes.data() + offset, 4);
        return value;
    };
    auto readFloat = [&](size_t offset) {
        float value;
        std::memcpy(&value, bytes.data() + offset, 4);
        return value;
    };
    EXPECT_EQ(readFloat(0), 1.5f);
    EXPECT_EQ(readFloat(4), -2.5f);
    // Gravity takes 8 bytes, the file ID 4 and the path ID 8, so the first count is at 20. The
    // path ID follows the file ID without padding.
    EXPECT_EQ(read32(20), 12u);
    EXPECT_EQ(read32(24), 5u);
    // The floats start at 28. The rotation speed is the fifth, at 28 + 16 = 44, and the contact
    // offset is the eleventh and last, at 28 + 40 = 68.
    EXPECT_EQ(readFloat(28 + 4 * 4), 180.0f) << "m_MaxRotationSpeed";
    EXPECT_EQ(readFloat(28 + 10 * 4), 0.01f) << "m_DefaultContactOffset";
    // The order is auto simulation, hitting triggers, starting in colliders, change stops
    // callbacks, callbacks on disable and auto sync. The fourth and the sixth were changed above,
    // so their values here are not the defaults.
    const uint8_t switches[6] = {1, 1, 1, 1, 1, 0};
    EXPECT_EQ(std::memcmp(bytes.data() + 72, switches, 6), 0);
    // The six switches end at 78, and two zero bytes bring the offset to 80, a multiple of 4, for
    // the count of the matrix.
    EXPECT_EQ(bytes[78], 0);
    EXPECT_EQ(bytes[79], 0);
    EXPECT_EQ(read32(80), 32u);
    // The masks start at 84, after the count, so row 2 is at 92. Ignoring the pair (2, 7) cleared
    // bit 7 in it.
    EXPECT_EQ(read32(84 + 2 * 4), ~(1u << 7));

    // A second object shows that the bytes alone carry the state. It isn't the fixture's, so the
    // test destroys it itself.
    Physics2DSettings* copy = MakeSettings();
    ASSERT_NE(copy, nullptr);
    StoredReadResult result = ReadStoredBytes<BinaryStreamReadTransfer>(bytes, *copy);
    EXPECT_FALSE(result.outOfRange);
    EXPECT_EQ(copy->GetGravity(), Vector2f(1.5f, -2.5f));
    // The pair is asked for the other way round than it was set, which reads row 7 and so checks
    // that both rows were stored.
    EXPECT_TRUE(copy->GetIgnoreLayerCollision(7, 2));
    // Writing the copy again must give the same bytes, which covers the fields that have no check
    // of their own.
    EXPECT_EQ(WriteStoredBytes<BinaryStreamWriteTransfer>(*copy), bytes);
    DestroyObjectInstance(copy);
}

TEST_F(Physics2DSettingsTest, TheTypeTreeNamesTheFieldsWithTheirVersionAndFlags)
{
    TypeTree tree;
    TypeTreeBuildTransfer build;
    build.Init(&tree, 0, settings, static_cast<int32_t>(sizeof(Physics2DSettings)));
    build.TransferRoot(*settings, "Physics2DSettings");
    TypeTreeIterator root = tree.Root();
    EXPECT_EQ(root.GetNode().m_Version, 3);
    const char* const names[] = {"m_Gravity", "m_DefaultMaterial", "m_VelocityIterations", "m_PositionIterations",
        "m_VelocityThreshold", "m_MaxLinearCorrection", "m_MaxAngularCorrection", "m_MaxTranslationSpeed",
        "m_MaxRotationSpeed", "m_BaumgarteScale", "m_BaumgarteTimeOfImpactScale", "m_TimeToSleep",
        "m_LinearSleepTolerance", "m_AngularSleepTolerance", "m_DefaultContactOffset", "m_AutoSimulation",
        "m_QueriesHitTriggers", "m_QueriesStartInColliders", "m_ChangeStopsCallbacks", "m_CallbacksOnDisable",
        "m_AutoSyncTransforms", "m_LayerCollisionMatrix"};
    size_t index = 0;
    // Goes through the children in step with the list, so a field out of order fails as well as
    // one with a wrong name.
    for (TypeTreeIterator child = root.FirstChild(); !child.IsNull(); child = child.Next(), ++index)
    {
        // Stops the test before an additional field would read past the end of the list. The count
        // after the loop catches the opposite case, a field that is absent.
        ASSERT_LT(index, std::size(names));
        EXPECT_STREQ(child.Name(), names[index]);
        const uint32_t flags = child.GetNode().m_MetaFlag;
        const std::string name = child.Name();
        if (name == "m_Gravity")
        {
            EXPECT_STREQ(child.Type(), "Vector2f");
            // The flag belongs to the vector's node and must not be passed down to its components,
            // as the next check shows with x.
            EXPECT_EQ(flags & 0x200000u, 0x200000u);
            EXPECT_EQ(child.FirstChild().GetNode().m_MetaFlag & 0x200000u, 0u) << "x inherited the flag";
        }
        else if (name == "m_DefaultMaterial")
        {
            EXPECT_STREQ(child.Type(), "PPtr<PhysicsMaterial2D>");
            // For the reference, the flag is checked on the two IDs inside it.
            EXPECT_EQ(FindStoredChild(child, "m_FileID").GetNode().m_MetaFlag & 1u, 1u);
            EXPECT_EQ(FindStoredChild(child, "m_PathID").GetNode().m_MetaFlag & 1u, 1u);
        }
        else if (name == "m_LayerCollisionMatrix")
        {
            EXPECT_EQ(flags & 1u, 1u);
        }
        else
        {
            // 0x200001 joins the two flags tested above, so the remaining fields must carry
            // neither of them.
            EXPECT_EQ(flags & 0x200001u, 0u) << name;
        }
    }
    EXPECT_EQ(index, std::size(names));
}

TEST_F(Physics2DSettingsTest, DataUnderTheFourOldNamesIsReadIntoTheNewFields)
{
    // The renames must work for each of these stored versions, not just for the oldest.
    for (int32_t version : {1, 2, 3})
    {
        SCOPED_TRACE(version);
        // Brings back the defaults, so values left by the previous version can't satisfy the
        // checks.
        settings->Reset();
        StoredPhysics2DSettings stored;
        stored.version = version;
        stored.oldNames = true;
        // All four values differ from the defaults (0.01, true, true and false). A name that was
        // not matched would leave its default in place and fail.
        stored.defaultContactOffset = 0.05f;
        stored.queriesHitTriggers = false;
        stored.queriesStartInColliders = false;
        stored.changeStopsCallbacks = true;
        ReadStored(stored);
        EXPECT_EQ(settings->GetDefaultContactOffset(), 0.05f);
        EXPECT_FALSE(settings->GetQueriesHitTriggers());
        EXPECT_FALSE(settings->GetQueriesStartInColliders());
        EXPECT_TRUE(settings->GetChangeStopsCallbacks());
    }
}

TEST_F(Physics2DSettingsTest, StoredMatricesOfAnyLengthLoadAsThirtyTwoRows)
{
    // The number of rows in the stored data and the mask that each of them holds.
    struct Row
    {
        size_t storedRows;
        uint32_t storedMask;
    };
    // No rows, too few, exactly enough and too many. With 20 rows, rows 0 to 19 keep 0x5 and rows
    // 20 to 31 become full masks; with 40, the last 8 are dropped.
    const Row rows[] = {{0, 0}, {20, 0x5u}, {32, 0x7u}, {40, 0x9u}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.storedRows);
        StoredPhysics2DSettings stored;
        stored.layerCollisionMatrix.clear();
        stored.layerCollisionMatrix.resize_initialized(row.storedRows, row.storedMask);
        // CheckConsistency isn't called, so the read itself must bring the matrix to 32 rows.
        ReadStored(stored);
        const dynamic_array<uint32_t>& matrix = settings->GetLayerCollisionMatrix();
        ASSERT_EQ(matrix.size(), 32u);
        for (size_t i = 0; i < 32; ++i)
            EXPECT_EQ(matrix[i], i < row.storedRows ? row.storedMask : 0xFFFFFFFFu) << "row " << i;
        // The last row reads as stored or padded, never past the array.
        EXPECT_EQ(settings->GetLayerCollisionMask(31), row.storedRows >= 32 ? row.storedMask : 0xFFFFFFFFu);
    }
}

TEST_F(Physics2DSettingsTest, SettersClampTheirValuesAndKeepTheOldOneForValuesThatAreNotFinite)
{
    settings->Reset();
    struct IterationRow
    {
        int32_t value, stored;
    };
    // The range is 1 to 1000: 0 and -5 become 1, and 5000 becomes 1000. Naming the type in the
    // first row lets the compiler deduce it for the others.
    for (const IterationRow& row : {IterationRow{0, 1}, {-5, 1}, {12, 12}, {1000, 1000}, {5000, 1000}})
    {
        settings->SetVelocityIterations(row.value);
        settings->SetPositionIterations(row.value);
        EXPECT_EQ(settings->GetVelocityIterations(), row.stored) << row.value;
        EXPECT_EQ(settings->GetPositionIterations(), row.stored) << row.value;
    }

    // Pairs a setter with its getter through member pointers, so one loop can test them all.
    struct TunableRow
    {
        const char* setter;
        void (Physics2DSettings::*set)(float);
        float (Physics2DSettings::*get)() const;
        float value, stored;
    };
    using S = Physics2DSettings;
    // The order of the rows matters, because a row that is not finite expects the value left by
    // the row before it. The rotation speed stays at 180 after NaN, and the contact offset stays
    // at the 0.0001 that 0 was raised to.
    const TunableRow rows[] = {
        {"contact offset 5", &S::SetDefaultContactOffset, &S::GetDefaultContactOffset, 5.0f, 1.0f},
        {"contact offset 0", &S::SetDefaultContactOffset, &S::GetDefaultContactOffset, 0.0f, 0.0001f},
        {"contact offset NaN", &S::SetDefaultContactOffset, &S::GetDefaultContactOffset, NAN, 0.0001f},
        {"velocity threshold -1", &S::SetVelocityThreshold, &S::GetVelocityThreshold, -1.0f, 0.0001f},
        {"velocity threshold infinite", &S::SetVelocityThreshold, &S::GetVelocityThreshold, INFINITY, 0.0001f},
        {"linear correction 2e6", &S::SetMaxLinearCorrection, &S::GetMaxLinearCorrection, 2e6f, 1000000.0f},
        {"angular correction 10", &S::SetMaxAngularCorrection, &S::GetMaxAngularCorrection, 10.0f, 10.0f},
        {"translation speed 50", &S::SetMaxTranslationSpeed, &S::GetMaxTranslationSpeed, 50.0f, 50.0f},
        {"rotation speed 180", &S::SetMaxRotationSpeed, &S::GetMaxRotationSpeed, 180.0f, 180.0f},
        {"rotation speed NaN", &S::SetMaxRotationSpeed, &S::GetMaxRotationSpeed, NAN, 180.0f},
        {"Baumgarte 0.5", &S::SetBaumgarteScale, &S::GetBaumgarteScale, 0.5f, 0.5f},
        {"impact Baumgarte 0", &S::SetBaumgarteTOIScale, &S::GetBaumgarteTOIScale, 0.0f, 0.0001f},
        {"time to sleep 2", &S::SetTimeToSleep, &S::GetTimeToSleep, 2.0f, 2.0f},
        {"linear sleep -0", &S::SetLinearSleepTolerance, &S::GetLinearSleepTolerance, -0.0f, 0.0001f},
        {"angular sleep 4", &S::SetAngularSleepTolerance, &S::GetAngularSleepTolerance, 4.0f, 4.0f},
    };
    for (const TunableRow& row : rows)
    {
        (settings->*row.set)(row.value);
        EXPECT_EQ((settings->*row.get)(), row.stored) << row.setter;
    }
    // Each setter pushed its value to the solver, the angles in radians.
    const solver2d::b2SolverSettings& solver = solver2d::gSolverSettings;
    // The solver now holds the last accepted value of each setter, so a refused NaN must not have
    // reached it either.
    EXPECT_EQ(solver2d::b2DefaultContactOffset, 0.0001f);
    EXPECT_EQ(solver.maxLinearCorrection, 1000000.0f);
    EXPECT_FLOAT_EQ(solver.maxAngularCorrection, 10.0f * 0.017453292f);
    // The square follows its limit: 50 * 50 = 2500.
    EXPECT_EQ(solver.maxTranslationSquared, 2500.0f);
    // 180 degrees are pi radians.
    EXPECT_FLOAT_EQ(solver.maxRotation, 3.1415927f);
    EXPECT_FLOAT_EQ(solver.maxRotationSquared, 3.1415927f * 3.1415927f);
    EXPECT_EQ(solver.baumgarte, 0.5f);
    EXPECT_EQ(solver.baumgarteImpact, 0.0001f);
    EXPECT_EQ(solver.timeToSleep, 2.0f);
    EXPECT_FLOAT_EQ(solver.angularSleepTolerance, 4.0f * 0.017453292f);

    // The arrow scale is no solver value: clamped, and nothing is pushed.
    solver2d::gSolverSettings.baumgarte = 0.9f;
    // The range is 0.1 to 1, so 0.05 is raised and 3 is lowered, and NaN keeps the 1 from the call
    // before. The Baumgarte factor of 0.9 set above differs from the 0.5 in the settings, so
    // pushing all the tunables again would overwrite it.
    settings->SetContactArrowScale(0.05f);
    EXPECT_EQ(settings->GetContactArrowScale(), 0.1f);
    settings->SetContactArrowScale(3.0f);
    EXPECT_EQ(settings->GetContactArrowScale(), 1.0f);
    settings->SetContactArrowScale(NAN);
    EXPECT_EQ(settings->GetContactArrowScale(), 1.0f);
    EXPECT_EQ(solver2d::gSolverSettings.baumgarte, 0.9f);
}

TEST_F(Physics2DSettingsTest, GravityGoesIntoTheWorldAndWakesTheSleepingBodiesItMoves)
{
    LendWorld();
    // Only the first body can be moved by gravity: the second has a gravity scale of 0, and the
    // other two are not dynamic.
    b2Body* falling = AddSleepingBody(solver2d::kDynamicBody, 1.0f);
    b2Body* floating = AddSleepingBody(solver2d::kDynamicBody, 0.0f);
    b2Body* kinematic = AddSleepingBody(solver2d::kKinematicBody, 1.0f);
    b2Body* ground = AddSleepingBody(solver2d::kStaticBody, 1.0f);
    // A sleep time above 0, so the check further down can see that waking the body starts the
    // count again.
    falling->m_SleepTime = 0.3f;

    // Zero gravity moves nothing, so it reaches the world but wakes no body. It comes first, while
    // all four are still asleep.
    settings->SetGravity(Vector2f(0.0f, 0.0f));
    EXPECT_EQ(world->GetGravity(), (solver2d::b2Vec2{0.0f, 0.0f}));
    for (b2Body* body : bodies)
        EXPECT_FALSE(body->IsAwake()) << "a zero gravity woke a body";

    settings->SetGravity(Vector2f(0.0f, -20.0f));
    EXPECT_EQ(world->GetGravity(), (solver2d::b2Vec2{0.0f, -20.0f}));
    // Waking must be selective, because a needless wake costs simulation time for bodies that
    // gravity can't move.
    EXPECT_TRUE(falling->IsAwake());
    EXPECT_EQ(falling->m_SleepTime, 0.0f);
    EXPECT_FALSE(floating->IsAwake());
    EXPECT_FALSE(kinematic->IsAwake());
    EXPECT_FALSE(ground->IsAwake());

    // A gravity that is not finite keeps the old one, in the settings and the world.
    settings->SetGravity(Vector2f(NAN, 1.0f));
    // One bad component refuses the whole vector: the y = 1 of the call before and the x = 0 of
    // this one are not taken over.
    settings->SetGravity(Vector2f(0.0f, -INFINITY));
    EXPECT_EQ(settings->GetGravity(), Vector2f(0.0f, -20.0f));
    EXPECT_EQ(world->GetGravity(), (solver2d::b2Vec2{0.0f, -20.0f}));
}

TEST_F(Physics2DSettingsTest, ApplyingTheLoadedStateSetsGravityAndTunablesAndClearsStoppedContacts)
{
    StoredPhysics2DSettings stored;
    stored.gravity = Vector2f(3.0f, -4.0f);
    stored.baumgarteScale = 0.4f;
    // The clean-up of stopped contacts is asked for only with auto simulation on, so the test sets
    // it explicitly.
    stored.autoSimulation = true;
    ReadStored(stored);
    // Without a manager there is no world: the gravity is only stored.
    settings->ApplyLoadedState(0);
    // Reading alone leaves the solver as it was; applying is the step that pushes the tunables,
    // and it does so without a world too.
    EXPECT_EQ(solver2d::gSolverSettings.baumgarte, 0.4f);

    // With a world lent, the same call also hands over the gravity and asks for one clean-up.
    LendWorld();
    settings->ApplyLoadedState(0);
    EXPECT_EQ(world->GetGravity(), (solver2d::b2Vec2{3.0f, -4.0f}));
    EXPECT_EQ(LentWorld::clears, 1);
    // With auto simulation off, the second call must leave the count at 1.
    settings->SetAutoSimulation(false);
    settings->ApplyLoadedState(0);
    EXPECT_EQ(LentWorld::clears, 1);
}

TEST_F(Physics2DSettingsTest, LayerPairsAreSymmetricAndMasksChangeOneRow)
{
    settings->Reset();
    // Ignoring a pair clears two bits: bit 5 in row 3 and bit 3 in row 5.
    settings->IgnoreLayerCollision(3, 5, true);
    // A reference to the settings' own matrix, so the later checks see the changes without
    // fetching it again.
    const dynamic_array<uint32_t>& matrix = settings->GetLayerCollisionMatrix();
    EXPECT_EQ(matrix[3], ~(1u << 5));
    EXPECT_EQ(matrix[5], ~(1u << 3));
    EXPECT_TRUE(settings->GetIgnoreLayerCollision(3, 5));
    EXPECT_TRUE(settings->GetIgnoreLayerCollision(5, 3));
    // Allowing the pair again with the layers swapped must restore both rows.
    settings->IgnoreLayerCollision(5, 3, false);
    EXPECT_EQ(matrix[3], 0xFFFFFFFFu);
    EXPECT_EQ(matrix[5], 0xFFFFFFFFu);

    // A mask replaces one row and leaves the others alone, so the matrix can become lopsided.
    // GetIgnoreLayerCollision(a, b) reads row a, which is why 3 against 5 is ignored and 5 against
    // 3 is not.
    settings->SetLayerCollisionMask(3, 0u);
    EXPECT_TRUE(settings->GetIgnoreLayerCollision(3, 5));
    EXPECT_FALSE(settings->GetIgnoreLayerCollision(5, 3));
    EXPECT_EQ(settings->GetLayerCollisionMask(3), 0u);
    EXPECT_EQ(settings->GetLayerCollisionMask(5), 0xFFFFFFFFu);
}

TEST_F(Physics2DSettingsTest, LayersOutsideTheMatrixLogTheirOperationsErrorAndChangeNothing)
{
    settings->Reset();
    // A call with a bad layer and the error it must log. The functions capture nothing, so they
    // fit a plain function pointer, and those that test a getter check its result themselves.
    struct Row
    {
        const char* call;
        void (*run)(Physics2DSettings*);
        const char* message;
    };
    // The valid layers are 0 to 31, so -1 and 32 are the nearest values outside. The pair
    // functions are tried with the bad layer in either place. A getter that fails answers as if
    // nothing were ignored: false, or a full mask.
    const Row rows[] = {
        {"IgnoreLayerCollision(32, 5)", [](Physics2DSettings* s) { s->IgnoreLayerCollision(32, 5, true); },
            "Failed IgnoreLayerCollision : layer numbers must be between 0 and 31"},
        {"IgnoreLayerCollision(3, -1)", [](Physics2DSettings* s) { s->IgnoreLayerCollision(3, -1, true); },
            "Failed IgnoreLayerCollision : layer numbers must be between 0 and 31"},
        {"GetIgnoreLayerCollision(0, 32)",
            [](Physics2DSettings* s) { EXPECT_FALSE(s->GetIgnoreLayerCollision(0, 32)); },
            "Failed GetIgnoreLayerCollision : layer numbers must be between 0 and 31"},
        {"SetLayerCollisionMask(-1)", [](Physics2DSettings* s) { s->SetLayerCollisionMask(-1, 0u); },
            "Failed SetLayerCollisionMask : layer numbers must be between 0 and 31"},
        {"SetLayerCollisionMask(32)", [](Physics2DSettings* s) { s->SetLayerCollisionMask(32, 0u); },
            "Failed SetLayerCollisionMask : layer numbers must be between 0 and 31"},
        {"GetLayerCollisionMask(-1)",
            [](Physics2DSettings* s) { EXPECT_EQ(s->GetLayerCollisionMask(-1), 0xFFFFFFFFu); },
            "Failed GetLayerCollisionMask : layer numbers must be between 0 and 31"},
        {"GetLayerCollisionMask(40)",
            [](Physics2DSettings* s) { EXPECT_EQ(s->GetLayerCollisionMask(40), 0xFFFFFFFFu); },
            "Failed GetLayerCollisionMask : layer numbers must be between 0 and 31"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.call);
        // A new capture for each row, so the count of one entry belongs to this call alone.
        LogCapture capture;
        row.run(settings);
        const std::vector<CapturedLogEntry> entries = capture.Entries();
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].message, row.message);
        EXPECT_EQ(entries[0].type, kLogTypeError);
        EXPECT_NE(entries[0].mode & kLogModeError, 0u);
        // The entry is tied to no object.
        EXPECT_EQ(entries[0].instanceID, 0);
        // Checked after each row, because a write through a bad layer could change any of the
        // masks.
        for (uint32_t mask : settings->GetLayerCollisionMatrix())
            EXPECT_EQ(mask, 0xFFFFFFFFu);
    }
}

TEST_F(Physics2DSettingsTest, TheReferenceRemapVisitsTheDefaultMaterialAlone)
{
    // The material is held as an instance ID, and the table below maps -40 to -140.
    settings->SetDefaultMaterial(-40);
    TableRemap remap(std::map<int32_t, int32_t>{{-40, -140}});
    PPtrRemapTransfer transfer;
    transfer.Init(kNoTransferOptions, true);
    transfer.SetRemapFunctor(&remap);
    settings->TransferReferenceRemap(transfer);
    // The list of visited IDs must hold this one alone, so the settings offer no other reference
    // to the remap.
    EXPECT_EQ(remap.m_Seen, (std::vector<int32_t>{-40}));
    EXPECT_EQ(settings->GetDefaultMaterial(), -140);
}

TEST_F(Physics2DSettingsTest, TheSettingsAreTheGlobalManagerOfSlotSixteen)
{
    // The persistent type ID identifies the class in stored files and is a different number from
    // the slot in the manager table.
    EXPECT_EQ(Physics2DSettings::GetClassTypeRecord()->persistentTypeID, 19);
    FillGlobalManagerTableTypes();
    ASSERT_TRUE(SetGlobalManagerByIndex(kGlobalManagerPhysics2DSettings, settings));
    EXPECT_EQ(GetPhysics2DSettings(), settings);
    // Empties the slot before TearDown destroys the settings, or the global table would keep a
    // pointer to a freed object.
    SetGlobalManagerByIndex(kGlobalManagerPhysics2DSettings, nullptr);
    EXPECT_EQ(GetPhysics2DSettings(), nullptr);
}

// The settings as "globalgamemanagers" holds them: a file written by the project's writer, loaded
// through the stored-object manager.
class Physics2DSettingsFileTest : public ScratchFileTest
{
protected:
    // The classes are registered before the stored-object manager is created, so they are known by
    // the time a file is loaded.
    void SetUp() override
    {
        ScratchFileTest::SetUp();
        EnsureAllClassesRegistered();
        InitializePhysics2DSettingsClass();
        CreateStoredObjectManager();
    }
    void TearDown() override
    {
        // The loaded objects go first, while the manager that loaded them still exists. The
        // tunables are reset because loading pushes them to the solver.
        for (Object* object : m_Loaded)
            DestroyObjectInstance(object);
        DestroyStoredObjectManager();
        solver2d::gSolverSettings = solver2d::b2SolverSettings();
        solver2d::b2DefaultContactOffset = 0.01f;
        ScratchFileTest::TearDown();
    }
    // Takes the settings through a real file: the stored form becomes a tree and bytes, these go
    // into a serialized file as the object with local ID 1, and the manager turns path and ID into
    // an instance ID and loads it. Returns null if nothing was loaded or the object has another
    // type.
    Physics2DSettings* Load(const char* name, StoredPhysics2DSettings& stored)
    {
        StoredObject object = StoreObject(stored);
        SerializedFileFixture fixture;
        const int32_t classID = Physics2DSettings::GetClassTypeRecord()->persistentTypeID;
        fixture.AddStoredObject(classID, object.tree, object.bytes, 1);
        const std::string path = WriteScratchFile(name, WriteSerializedFile(fixture));
        StoredObjectManager* manager = GetStoredObjectManager();
        Object* loaded = manager->LoadObject(manager->GetInstanceIDForPathAndLocalID(core::string(path.c_str()), 1));
        // Remembered before the cast, so that an object of the wrong type is destroyed in TearDown
        // as well.
        if (loaded != nullptr)
            m_Loaded.push_back(loaded);
        return dynamic_cast<Physics2DSettings*>(loaded);
    }

private:
    // Objects to destroy in TearDown; the pointer returned by Load is only borrowed.
    std::vector<Object*> m_Loaded;
};

TEST_F(Physics2DSettingsFileTest, AnOldFileLoadsThroughTheRenamesAndTheChecks)
{
    StoredPhysics2DSettings stored;
    stored.version = 2;
    stored.oldNames = true;
    stored.defaultContactOffset = 0.03f;
    stored.queriesHitTriggers = false;
    stored.velocityIterations = -3;
    stored.gravity = Vector2f(0.0f, -5.0f);
    // Just 20 rows are stored, so row 4 comes from the file, while row 25 lies past its end and
    // must read as a full mask.
    stored.layerCollisionMatrix.resize_uninitialized(20);
    stored.layerCollisionMatrix[4] = 0x10u;
    Physics2DSettings* settings = Load("physics2d-v2", stored);
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->GetDefaultContactOffset(), 0.03f);
    EXPECT_FALSE(settings->GetQueriesHitTriggers());
    // The test never calls CheckConsistency, so the 1 in place of -3 shows that loading runs the
    // checks.
    EXPECT_EQ(settings->GetVelocityIterations(), 1);
    EXPECT_EQ(settings->GetGravity(), Vector2f(0.0f, -5.0f));
    ASSERT_EQ(settings->GetLayerCollisionMatrix().size(), 32u);
    EXPECT_EQ(settings->GetLayerCollisionMask(4), 0x10u);
    EXPECT_EQ(settings->GetLayerCollisionMask(25), 0xFFFFFFFFu);
    EXPECT_FLOAT_EQ(solver2d::b2DefaultContactOffset, 0.03f) << "the load applied the settings";
}
} // namespace

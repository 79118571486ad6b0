// The 2D physics settings (class 19) from untrusted bytes, as "globalgamemanagers" holds them: the
// binary read, or the type-checked read under the class's own layout or a stored layout of
// versions 1 to 3 (versions 1 and 2 under the fields' old names), then what loading does with
// them: the checks, the applied state, and ten steps of a one-box world with the settings'
// iteration counts. Checked on every input that is read:
// - every tunable is finite and inside its range, in the settings and in the solver's copies;
// - the layer matrix has 32 rows (no layer operation can read past it);
// - both iteration counts lie in [1, 1000], so every step's loops are bounded;
// - the steps finish.
//
// Input: byte 0 picks the read: bits 0-1 the layout (0 the class's, 1 version 1 with the old
// names, 2 version 2 with the old names, 3 version 3), bit 2 the type-checked read (else the
// binary read, which has one layout). The rest is the record's bytes. Run with
// QUELT_FUZZ_WRITE_SEEDS=<folder> to write the seeds from the class's and the stored form's writers.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Fuzz/FuzzCheck.h"
#include "Fuzz/FuzzObjectTarget.h"
#include "Runtime/2D/Physics/Physics2DSettings.h"
#include "Runtime/2D/Physics/Physics2DWorldServices.h"
#include "Runtime/2D/Physics/Tests/StoredPhysics2DSettings.h"
#include "Runtime/2D/Solver/Common/SolverSettings.h"
#include "Runtime/2D/Solver/Dynamics/Body.h"
#include "Runtime/2D/Solver/Dynamics/PhysicsWorld.h"
#include "Runtime/2D/Solver/Shapes/PolygonShape.h"
#include "Runtime/Serialization/TypeChecked/FieldRenameRegistry.h"

namespace
{
StoredPhysics2DSettings StoredLayout(int32_t version, bool oldNames)
{
    StoredPhysics2DSettings stored;
    stored.version = version;
    stored.oldNames = oldNames;
    return stored;
}

struct Physics2DSettingsFuzzState
{
    FuzzObjectTarget<Physics2DSettings> target{"Physics2DSettings", FuzzObjectReset::kBeforeEachRead};
    TypeTree storedLayouts[3] = {TypeTree(kMemTempAlloc), TypeTree(kMemTempAlloc), TypeTree(kMemTempAlloc)};

    Physics2DSettingsFuzzState()
    {
        InitializePhysics2DSettingsClass();
        for (int32_t version = 1; version <= 3; ++version)
        {
            StoredPhysics2DSettings stored = StoredLayout(version, version < 3);
            TypeTreeBuildTransfer build;
            build.Init(&storedLayouts[version - 1], 0, &stored, int32_t(sizeof(stored)));
            build.TransferRoot(stored, "Physics2DSettings");
        }
    }
};

// The world the settings are applied to, lent as the manager's for one input.
solver2d::b2PhysicsWorld* gFuzzWorld = nullptr;
const Physics2DWorldServices kFuzzWorldServices = {[] { return gFuzzWorld; }, [] {}};

void CheckTunable(float value, float high, const char* what)
{
    QUELT_FUZZ_CHECK(std::isfinite(value) && value >= Physics2DSettings::kMinTunable && value <= high, what);
}

void CheckSettings(const Physics2DSettings& settings)
{
    const float high = Physics2DSettings::kMaxTunable;
    CheckTunable(settings.GetVelocityThreshold(), high, "a velocity threshold out of range");
    CheckTunable(settings.GetMaxLinearCorrection(), high, "a linear correction out of range");
    CheckTunable(settings.GetMaxAngularCorrection(), high, "an angular correction out of range");
    CheckTunable(settings.GetMaxTranslationSpeed(), high, "a translation speed out of range");
    CheckTunable(settings.GetMaxRotationSpeed(), high, "a rotation speed out of range");
    CheckTunable(settings.GetBaumgarteScale(), high, "a Baumgarte factor out of range");
    CheckTunable(settings.GetBaumgarteTOIScale(), high, "an impact Baumgarte factor out of range");
    CheckTunable(settings.GetTimeToSleep(), high, "a time to sleep out of range");
    CheckTunable(settings.GetLinearSleepTolerance(), high, "a linear sleep tolerance out of range");
    CheckTunable(settings.GetAngularSleepTolerance(), high, "an angular sleep tolerance out of range");
    CheckTunable(settings.GetDefaultContactOffset(), Physics2DSettings::kMaxContactOffset,
        "a contact offset out of range");
    QUELT_FUZZ_CHECK(std::isfinite(settings.GetGravity().x) && std::isfinite(settings.GetGravity().y),
        "a gravity that is not finite");
    QUELT_FUZZ_CHECK(settings.GetLayerCollisionMatrix().size() == 32u, "a layer matrix of other than 32 rows");
    for (int32_t count : {settings.GetVelocityIterations(), settings.GetPositionIterations()})
        QUELT_FUZZ_CHECK(count >= 1 && count <= Physics2DSettings::kMaxIterations, "an iteration count out of range");

    const solver2d::b2SolverSettings& solver = solver2d::gSolverSettings;
    const float copies[] = {solver.velocityThreshold, solver.maxLinearCorrection, solver.maxAngularCorrection,
        solver.maxTranslation, solver.maxRotation, solver.baumgarte, solver.baumgarteImpact, solver.timeToSleep,
        solver.linearSleepTolerance, solver.angularSleepTolerance, solver2d::b2DefaultContactOffset};
    for (float copy : copies)
        QUELT_FUZZ_CHECK(std::isfinite(copy) && copy > 0.0f, "a solver tunable that is not a finite positive value");
}

void StepOneBox(Physics2DSettings& settings)
{
    solver2d::b2PhysicsWorld world({0.0f, 0.0f});
    gFuzzWorld = &world;
    SetPhysics2DWorldServices(&kFuzzWorldServices);
    solver2d::b2BodyDef def = {};
    def.type = solver2d::kDynamicBody;
    def.position = {0.0f, 2.0f};
    def.allowSleep = true;
    def.awake = true;
    def.active = true;
    def.gravityScale = 1.0f;
    solver2d::b2Body* box = world.CreateBody(def);
    solver2d::b2PolygonShape shape;
    shape.SetRectangle(0.5f, 0.5f);
    box->CreateFixtureFromShape(&shape, 1.0f);
    // As loading does: the settings reach the world through the manager's services.
    settings.ApplyLoadedState(0);
    for (int32_t i = 0; i < 10; ++i)
        world.RunStep(0.02f, settings.GetVelocityIterations(), settings.GetPositionIterations());
    SetPhysics2DWorldServices(nullptr);
    gFuzzWorld = nullptr;
}

void WriteSeeds(Physics2DSettingsFuzzState& state, const std::string& folder)
{
    Physics2DSettings& settings = *state.target.read;
    settings.Reset();
    settings.SetGravity(Vector2f(0.5f, -12.0f));
    settings.SetVelocityIterations(6);
    settings.IgnoreLayerCollision(3, 5, true);
    WriteFuzzSeedFile(folder, "current-binary", 0, WriteFuzzRoot(settings, "Physics2DSettings"));
    WriteFuzzSeedFile(folder, "current-type-checked", 4, WriteFuzzRoot(settings, "Physics2DSettings"));
    for (int32_t version = 1; version <= 3; ++version)
    {
        StoredPhysics2DSettings stored = StoredLayout(version, version < 3);
        stored.defaultContactOffset = 0.02f;
        stored.queriesHitTriggers = false;
        stored.changeStopsCallbacks = true;
        stored.layerCollisionMatrix.resize_uninitialized(20);
        const std::string name = "stored-v" + std::to_string(version) + (version < 3 ? "-old-names" : "");
        WriteFuzzSeedFile(folder, name.c_str(), uint8_t(4 | version), WriteFuzzRoot(stored, "Physics2DSettings"));
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Physics2DSettingsFuzzState& state = FuzzObjectState<Physics2DSettingsFuzzState>();
    if (const char* folder = std::getenv("QUELT_FUZZ_WRITE_SEEDS"))
    {
        WriteSeeds(state, folder);
        std::_Exit(0);
    }
    if (size == 0)
        return 0;
    const uint32_t layout = data[0] & 3u;
    const bool typeChecked = (data[0] & 4u) != 0;
    Physics2DSettings& settings = *state.target.read;
    settings.Reset();
    bool accepted;
    if (!typeChecked)
        accepted = ReadFuzzRoot(settings, "Physics2DSettings", data + 1, size - 1);
    else
        accepted = ReadTypeCheckedFuzzRoot(layout == 0 ? state.target.layout : state.storedLayouts[layout - 1],
            settings, "Physics2DSettings", data + 1, size - 1, 0, GetFieldRenameRegistry());
    if (!accepted)
        return 0;
    settings.CheckConsistency();
    StepOneBox(settings);
    CheckSettings(settings);
    return 0;
}

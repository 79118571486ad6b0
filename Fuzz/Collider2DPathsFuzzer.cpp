// Polygon and composite colliders from untrusted bytes, built on a static body in a fresh 2D
// world. Checked on every input:
// - every read is refused or builds only convex pieces of 3 to 8 points enclosing a positive,
//   finite area, or closed chains of at least 2 segments, whatever the paths held (holes,
//   overlaps, repeated, far and non-finite points, integer points beyond any range);
// - the composite answers nothing for a path index outside its paths, and every path read stays
//   within its count (under the address sanitizer);
// - "Physics2D" memory is back where it was once the collider, the world and the manager are gone.
//
// Input: byte 0 bit 0 picks the read (type-checked, else binary), bit 1 the class (composite, else
// polygon), bit 2 has a polygon contribute to a composite on its body instead, bit 3 has a
// type-checked polygon read under the layout that stored the paths as "m_Poly". The rest is the
// collider's stored form. A composite is built as stored, then united again from its stored
// contributions, then in the other geometry type.
//
// Run with QUELT_FUZZ_WRITE_SEEDS=<folder> to write the seeds from the stored forms' writers.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "Fuzz/FuzzCheck.h"
#include "Fuzz/FuzzCollider2DChecks.h"
#include "Fuzz/FuzzComponentRecords.h"
#include "Fuzz/FuzzTransfers.h"
#include "Runtime/2D/Physics/Bodies/Rigidbody2D.h"
#include "Runtime/2D/Physics/Colliders/CompositeCollider2D.h"
#include "Runtime/2D/Physics/Colliders/PolygonCollider2D.h"
#include "Runtime/2D/Physics/Colliders/Tests/Collider2DTestSupport.h"
#include "Runtime/2D/Physics/Colliders/Tests/StoredCollider2D.h"
#include "Runtime/2D/Physics/Manager/Tests/Physics2DTestScope.h"
#include "Runtime/2D/Physics/Module/Physics2DModule.h"
#include "Runtime/2D/Solver/Dynamics/Fixture.h"
#include "Runtime/2D/Solver/Shapes/ChainShape.h"
#include "Runtime/2D/Solver/Shapes/PolygonShape.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Serialization/TypeChecked/BuiltinTypeConverters.h"
#include "Runtime/Serialization/TypeChecked/FieldRenameRegistry.h"

namespace
{
constexpr uint8_t kPathsTypeChecked = 1;
constexpr uint8_t kPathsComposite = 2;
constexpr uint8_t kPathsContributes = 4;
constexpr uint8_t kPathsOldName = 8;

EnabledStoredCollider<StoredPolygonCollider2D> StoredPolygon(bool oldName)
{
    EnabledStoredCollider<StoredPolygonCollider2D> stored;
    stored.oldName = oldName;
    return stored;
}

struct PathsFuzzState
{
    // Made once, never freed: the process ends with them.
    TypeTree* polygonLayout = nullptr;
    TypeTree* oldPolygonLayout = nullptr;
    TypeTree* compositeLayout = nullptr;
    int64_t idleBytes = 0;

    PathsFuzzState()
    {
        EnsureAllClassesRegistered();
        RegisterBuiltinTypeConverters();
        DestroyPhysics2DModule();
        polygonLayout = BuildFuzzClassLayout<PolygonCollider2D>("PolygonCollider2D");
        oldPolygonLayout = BuildFuzzStoredLayout(StoredPolygon(true), "PolygonCollider2D");
        compositeLayout = BuildFuzzClassLayout<CompositeCollider2D>("CompositeCollider2D");
        idleBytes = GetMemoryLabelLiveBytes(kMemPhysics2D);
    }
};

PathsFuzzState& FuzzState()
{
    static PathsFuzzState* state = new PathsFuzzState;
    return *state;
}

void BuildFuzzedColliders(const PathsFuzzState& state, uint8_t selector, const uint8_t* data, size_t size)
{
    const bool typeChecked = (selector & kPathsTypeChecked) != 0;
    GameObject& gameObject = CreateGameObjectWithHideFlags("paths", true, 0, {"Transform"});
    AppendFuzzComponent<Rigidbody2D>(gameObject).SetBodyType(Rigidbody2D::kStatic, false);
    if ((selector & kPathsComposite) != 0)
    {
        if (auto* composite = ReadFuzzComponent<CompositeCollider2D>(*state.compositeLayout, "CompositeCollider2D",
                typeChecked, data, size))
        {
            gameObject.AppendComponent(*composite);
            CheckFuzzCompositeAnswers(*composite);
            composite->GenerateGeometry();
            CheckFuzzCompositeAnswers(*composite);
            composite->SetGeometryType(composite->GetGeometryType() == 0 ? 1 : 0);
            composite->GenerateGeometry();
            CheckFuzzCompositeAnswers(*composite);
        }
    }
    else
    {
        const TypeTree& layout = (selector & kPathsOldName) != 0 ? *state.oldPolygonLayout : *state.polygonLayout;
        if (auto* polygon = ReadFuzzComponent<PolygonCollider2D>(layout, "PolygonCollider2D", typeChecked, data, size))
        {
            gameObject.AppendComponent(*polygon);
            CheckFuzzColliderShapes(*polygon);
            if ((selector & kPathsContributes) != 0)
            {
                polygon->SetUsedByComposite(true);
                auto& composite = AppendFuzzComponent<CompositeCollider2D>(gameObject);
                composite.ApplyLoadedState(4);
                QUELT_FUZZ_CHECK(polygon->GetShapes().empty(), "a contributor kept fixtures of its own");
                CheckFuzzCompositeAnswers(composite);
                composite.SetGeometryType(CompositeCollider2D::kConvexPolygons);
                CheckFuzzCompositeAnswers(composite);
            }
        }
    }
    DestroyGameObject(gameObject);
}

using TestPaths = std::vector<std::vector<Vector2f>>;

std::vector<Vector2f> SeedRectangle(float x0, float y0, float x1, float y1)
{
    return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

std::vector<StoredIntPoint> SeedIntRectangle(int64_t x0, int64_t y0, int64_t x1, int64_t y1)
{
    return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

void WritePolygonSeed(const std::string& folder, const char* name, uint8_t selector, const TestPaths& paths,
    bool autoTiling = false)
{
    EnabledStoredCollider<StoredPolygonCollider2D> stored = StoredPolygon((selector & kPathsOldName) != 0);
    stored.points.paths = paths;
    stored.autoTiling = autoTiling;
    if (autoTiling)
    {
        stored.tiling.border = Vector4f(0.25f, 0.25f, 0.25f, 0.25f);
        stored.tiling.pivot = Vector2f(0.5f, 0.5f);
        stored.tiling.oldSize = Vector2f(1.0f, 1.0f);
        stored.tiling.newSize = Vector2f(3.0f, 2.0f);
        stored.tiling.drawMode = 2;
    }
    WriteFuzzSeedFile(folder, name, selector, WriteFuzzRoot(stored, "PolygonCollider2D"));
}

void WriteSeeds(const std::string& folder)
{
    const float nan = std::nanf("");
    const TestPaths holes = {SeedRectangle(0, 0, 4, 4), SeedRectangle(1, 1, 3, 3), SeedRectangle(2, 2, 5, 5),
        {{0, 6}, {3, 6}, {3, 7}, {1, 7}, {1, 9}, {0, 9}}};
    WritePolygonSeed(folder, "polygon-holes-overlaps", 0, holes);
    const TestPaths degenerate = {SeedRectangle(0, 0, 1, 1), {{0, 0}, {1, 1}}, {{2, 2}, {2, 2}, {2, 2}, {3, 3}},
        {{0, 0}, {0.002f, 0}, {0.001f, 0.0017f}}, {{5, 5}, {2000000, 0}, {5, 6}}, {{0, 0}, {1e30f, 1}, {0, 1}},
        {{0, 0}, {nan, 1}, {1, 1}}, {{10, 10}, {10.01f, 10}, {10.005f, 10.00002f}}};
    WritePolygonSeed(folder, "polygon-degenerate-huge", kPathsTypeChecked | kPathsOldName, degenerate);
    WritePolygonSeed(folder, "polygon-contributes", kPathsContributes, holes);
    WritePolygonSeed(folder, "polygon-tiled", kPathsTypeChecked, {SeedRectangle(-0.5f, -0.5f, 0.5f, 0.5f)}, true);

    for (int32_t geometry = 0; geometry < 2; ++geometry)
    {
        EnabledStoredCollider<StoredCompositeCollider2D> stored;
        stored.geometryType = geometry;
        stored.edgeRadius = 0.1f * float(geometry);
        StoredSubCollider first;
        first.paths = {SeedIntRectangle(0, 0, 20000000, 10000000), SeedIntRectangle(10000000, 0, 30000000, 10000000)};
        StoredSubCollider second;
        second.collider.fileID = 1;
        second.collider.pathID = 7;
        second.paths = {SeedIntRectangle(-5000000, -5000000, 5000000, 5000000), {{0, 0}, {10, 10}},
            SeedIntRectangle(0, 0, INT64_MAX, 10000000)};
        stored.colliderPaths = {first, second};
        stored.compositePaths.paths = {SeedRectangle(0, 0, 3, 1), {{0, 0}, {1e20f, 0}, {0, 1}}};
        WriteFuzzSeedFile(folder, geometry == 0 ? "composite-outline" : "composite-polygons",
            uint8_t(kPathsComposite | (geometry == 0 ? 0 : kPathsTypeChecked)), WriteFuzzRoot(stored, "CompositeCollider2D"));
    }
    EnabledStoredCollider<StoredCompositeCollider2D> repairs;
    repairs.geometryType = 7;
    repairs.generationType = 1;
    repairs.edgeRadius = INFINITY;
    repairs.vertexDistance = nan;
    repairs.compositePaths.paths = {{{0, 0}, {nan, 0}, {0, 1}, {1, 1}}};
    WriteFuzzSeedFile(folder, "composite-repairs", kPathsComposite | kPathsTypeChecked,
        WriteFuzzRoot(repairs, "CompositeCollider2D"));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    PathsFuzzState& state = FuzzState();
    if (const char* folder = std::getenv("QUELT_FUZZ_WRITE_SEEDS"))
    {
        WriteSeeds(folder);
        std::_Exit(0);
    }
    if (size == 0)
        return 0;
    QUELT_FUZZ_CHECK(GetMemoryLabelLiveBytes(kMemPhysics2D) == state.idleBytes, "2D physics memory outlived an input");
    {
        Physics2DTestScope scope(&RegisterCollider2DTestHandlers);
        BuildFuzzedColliders(state, data[0], data + 1, size - 1);
    }
    QUELT_FUZZ_CHECK(GetMemoryLabelLiveBytes(kMemPhysics2D) == state.idleBytes, "2D physics memory outlived the colliders");
    return 0;
}

// What the geometry utility and render settings bindings cost a script, against their peers in the
// same run on the test runtime:
// - GeometryUtility.TestPlanesAABB over 100,000 boxes from C# (one call per box), against the same
//   plane test of the same boxes (the managed array, read in place) and planes in a C++ loop;
// - 100,000 GeometryUtility.CalculateFrustumPlanes into one six-plane array from C#, against
//   100,000 ExtractProjectionPlanes of the same matrix from C++;
// - 10 million RenderSettings.fogDensity writes (each re-applies the fog) and 10 million equal
//   RenderSettings.reflectionIntensity writes (each left alone) from C#, against 10 million calls
//   of the empty internal call (BM_GraphicsBinding_EmptyCall of the internal-call benchmarks).
#include <cstdint>

#include "artifacts/generated/common/runtime/Benchmarks/BindingBenchmarkScene.h"
#include "artifacts/generated/common/runtime/Benchmarks/BindingCallLoop.h"
#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Geometry/Frustum.h"
#include "Runtime/Math/Geometry/Intersection.h"
#include "Runtime/Math/Geometry/Plane.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Rendering/RenderSettings/RenderSettings.h"

namespace
{
// Also the length the script's array must have, as the native loop indexes the array up to this
// number.
constexpr int32_t kGeometryBoxCount = 100000;
constexpr int32_t kFrustumExtractions = 100000;
// Has to equal the call count of BM_GraphicsBinding_EmptyCall, 10 million: the ratio sets whole
// runs against each other, so a different count would skew it.
constexpr int32_t kRenderSettingsWrites = 10000000;
constexpr const char* kLightingGeometryLoopScripts = "QueltMonoTestScripts.dll";

// Holds the data for the C++ loops (boxes, planes, matrix) beside the script loops they are
// compared with. StartLightingGeometryFixture hands it out only when it is complete.
struct LightingGeometryFixture
{
    // Points straight at the elements of the managed array, so the C++ loop reads the script's own
    // boxes. The memory belongs to the collector and must not be freed here.
    const AABB* boxes = nullptr;
    /// A copy of the script's planes (a small array the collector may move).
    Plane planes[kFrustumPlaneCount];
    Matrix4x4f matrix;
    ScriptingMethodPtr testBoxes = nullptr;
    ScriptingMethodPtr extractPlanes = nullptr;
    ScriptingMethodPtr setFogDensities = nullptr;
    ScriptingMethodPtr setReflectionIntensities = nullptr;
};

// The loops share one class, so only the method name varies. The result may be null, and
// StartLightingGeometryFixture tests each one.
ScriptingMethodPtr LoopMethod(const char* name)
{
    return FindScriptingClassMethod(kLightingGeometryLoopScripts, "QueltTests", "LightingGeometryLoops", name);
}

// Finds the loops, has the script make its boxes and planes, takes these over for C++, and last
// makes sure that render settings exist. Any failure gives null, and all the benchmarks of this
// file then skip.
LightingGeometryFixture* StartLightingGeometryFixture()
{
    // Kept to the end of the process, as the scene is.
    if (GetStartedBindingBenchmarkScene() == nullptr)
        return nullptr;
    LightingGeometryFixture& fixture = *new LightingGeometryFixture();
    // This method and the next are run once, below, and so are not kept in the fixture.
    ScriptingMethodPtr prepare = LoopMethod("PrepareBoxes");
    ScriptingMethodPtr planes = LoopMethod("Planes");
    fixture.testBoxes = LoopMethod("TestBoxes");
    fixture.extractPlanes = LoopMethod("ExtractPlanes");
    fixture.setFogDensities = LoopMethod("SetFogDensities");
    fixture.setReflectionIntensities = LoopMethod("SetReflectionIntensities");
    if (prepare == nullptr || planes == nullptr || fixture.testBoxes == nullptr || fixture.extractPlanes == nullptr ||
        fixture.setFogDensities == nullptr || fixture.setReflectionIntensities == nullptr)
        return nullptr;
    int32_t count = kGeometryBoxCount;
    void* arguments[] = {&count};
    ScriptingObjectPtr exception = nullptr;
    // Arrays this large live in the collector's large-object space, which never moves.
    auto* boxes = reinterpret_cast<ScriptingArrayPtr>(InvokeScriptingMethod(prepare, nullptr, arguments, &exception));
    // The exact length is required because the native loop indexes the elements with no bounds
    // check of its own.
    if (exception != nullptr || boxes == nullptr || GetScriptingArrayLength(boxes) != kGeometryBoxCount)
        return nullptr;
    auto* planeArray = reinterpret_cast<ScriptingArrayPtr>(InvokeScriptingMethod(planes, nullptr, nullptr, &exception));
    // The copy below fills a fixed array of kFrustumPlaneCount planes, so the script must supply
    // exactly that many.
    if (exception != nullptr || planeArray == nullptr || GetScriptingArrayLength(planeArray) != kFrustumPlaneCount)
        return nullptr;
    // The element size passed is that of the C++ type, so the managed box must have the same
    // layout as AABB. Otherwise every element after the first would be read from the wrong place.
    fixture.boxes = static_cast<const AABB*>(GetScriptingArrayElementPtr(boxes, 0, sizeof(AABB)));
    // Copied out in the loop that follows directly, with no managed call in between that could let
    // the collector move the array.
    const auto* scriptPlanes = static_cast<const Plane*>(GetScriptingArrayElementPtr(planeArray, 0, sizeof(Plane)));
    for (int32_t i = 0; i < kFrustumPlaneCount; ++i)
        fixture.planes[i] = scriptPlanes[i];
    // Only the C++ extraction reads this matrix. It has to stay equal to the one the script uses,
    // or the two benchmarks would no longer do the same work.
    fixture.matrix.SetPerspective(60.0f, 1.5f, 0.3f, 1000.0f);
    // The setters need the scene's render settings.
    if (GetRenderSettings() == nullptr)
    {
        // Settings already in place are kept. New ones are made only if there are none, with the
        // manager table's types filled before an entry is set.
        FillGlobalManagerTableTypes();
        auto* settings = static_cast<RenderSettings*>(CreateObjectOfType(RenderSettings::GetClassTypeRecord()));
        if (settings == nullptr)
            return nullptr;
        // Brings the new object to its default state before the table makes it visible to others.
        settings->Reset();
        SetGlobalManagerByIndex(kGlobalManagerRenderSettings, settings);
    }
    // Asks again through GetRenderSettings, so success means that the settings can really be found
    // there.
    return GetRenderSettings() != nullptr ? &fixture : nullptr;
}

LightingGeometryFixture* LightingGeometry()
{
    // Built on the first call, and a null from a failed start is kept, so the script's data is
    // prepared at most once.
    static LightingGeometryFixture* fixture = StartLightingGeometryFixture();
    return fixture;
}

void BM_GeometryTestPlanesAABB_Script(benchmark::State& state)
{
    LightingGeometryFixture* fixture = LightingGeometry();
    if (fixture == nullptr)
        return state.SkipWithError("the test runtime, its render settings or the geometry loops could not be made");
    // The loop takes no arguments: it tests the boxes that PrepareBoxes made earlier. The count
    // passed here must therefore match the one given to PrepareBoxes.
    RunBindingCallLoop(state, fixture->testBoxes, nullptr, kGeometryBoxCount);
}

void BM_GeometryTestPlanesAABB_Native(benchmark::State& state)
{
    LightingGeometryFixture* fixture = LightingGeometry();
    if (fixture == nullptr)
        return state.SkipWithError("the test runtime, its render settings or the geometry loops could not be made");
    for (auto _ : state)
    {
        // Counting the hits gives each test a result that is used. With DoNotOptimize on the
        // total, the compiler cannot drop the loop.
        int32_t inside = 0;
        for (int32_t i = 0; i < kGeometryBoxCount; ++i)
            inside += TestPlanesAABB(fixture->planes, kFrustumPlaneCount, fixture->boxes[i]) ? 1 : 0;
        benchmark::DoNotOptimize(inside);
    }
    state.SetItemsProcessed(state.iterations() * kGeometryBoxCount);
}

void BM_CalculateFrustumPlanes_Script(benchmark::State& state)
{
    LightingGeometryFixture* fixture = LightingGeometry();
    if (fixture == nullptr)
        return state.SkipWithError("the test runtime, its render settings or the geometry loops could not be made");
    int32_t count = kFrustumExtractions;
    void* arguments[] = {&count};
    // The count goes to the script as an argument this time, and again by value for the runner.
    RunBindingCallLoop(state, fixture->extractPlanes, arguments, kFrustumExtractions);
}

void BM_CalculateFrustumPlanes_Native(benchmark::State& state)
{
    LightingGeometryFixture* fixture = LightingGeometry();
    if (fixture == nullptr)
        return state.SkipWithError("the test runtime, its render settings or the geometry loops could not be made");
    // One array is reused for every extraction, as the script reuses its own, so no allocation is
    // timed on this side.
    Plane planes[kFrustumPlaneCount];
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (int32_t i = 0; i < kFrustumExtractions; ++i)
        {
            ExtractProjectionPlanes(fixture->matrix, planes);
            // The matrix never changes, so without this barrier an inlined extraction could be
            // worked out once and reused for the whole loop.
            benchmark::ClobberMemory();
            // Reading one distance from each result ties the sum to the extractions. The sum
            // itself has no meaning.
            sum += planes[kFrustumPlaneNear].m_Distance;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kFrustumExtractions);
}

// The time includes applying the fog on each write, so its ratio to the empty call covers more
// than the crossing from C#.
void BM_RenderSettingsFogDensitySet_Binding(benchmark::State& state)
{
    LightingGeometryFixture* fixture = LightingGeometry();
    if (fixture == nullptr)
        return state.SkipWithError("the test runtime, its render settings or the geometry loops could not be made");
    int32_t count = kRenderSettingsWrites;
    void* arguments[] = {&count};
    RunBindingCallLoop(state, fixture->setFogDensities, arguments, kRenderSettingsWrites);
}

// The counterpart to the fog benchmark: the written value equals the stored one, so what remains
// is mostly the call and the comparison.
void BM_RenderSettingsReflectionIntensitySet_Binding(benchmark::State& state)
{
    LightingGeometryFixture* fixture = LightingGeometry();
    if (fixture == nullptr)
        return state.SkipWithError("the test runtime, its render settings or the geometry loops could not be made");
    int32_t count = kRenderSettingsWrites;
    void* arguments[] = {&count};
    RunBindingCallLoop(state, fixture->setReflectionIntensities, arguments, kRenderSettingsWrites);
}

// The reporter matches whole run names, repetitions included.
const bool s_TestPlanesRatio =
    BenchmarkTimesReporter::RegisterRatio("BM_GeometryTestPlanesAABB_Script/repeats:5", "BM_GeometryTestPlanesAABB_Native/repeats:5");
// The flag is there only so that its initialiser registers the pair before main. The suffix comes
// from Repetitions(5), so a change to that number below has to be made in these strings too.
const bool s_FrustumPlanesRatio =
    BenchmarkTimesReporter::RegisterRatio("BM_CalculateFrustumPlanes_Script/repeats:5", "BM_CalculateFrustumPlanes_Native/repeats:5");
// Iterations(1) puts its own part into the name ahead of the repeats. The second name is a
// benchmark of another source file, so the ratio needs both in the same run.
const bool s_FogDensityRatio = BenchmarkTimesReporter::RegisterRatio(
    "BM_RenderSettingsFogDensitySet_Binding/iterations:1/repeats:5", "BM_GraphicsBinding_EmptyCall/iterations:1/repeats:5");
const bool s_ReflectionIntensityRatio = BenchmarkTimesReporter::RegisterRatio(
    "BM_RenderSettingsReflectionIntensitySet_Binding/iterations:1/repeats:5", "BM_GraphicsBinding_EmptyCall/iterations:1/repeats:5");
} // namespace

// The library picks the iteration count for this and the next three, which is why their names
// carry no iterations part.
BENCHMARK(BM_GeometryTestPlanesAABB_Script)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_GeometryTestPlanesAABB_Native)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_CalculateFrustumPlanes_Script)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_CalculateFrustumPlanes_Native)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
// Each run is 10 million calls.
BENCHMARK(BM_RenderSettingsFogDensitySet_Binding)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_RenderSettingsReflectionIntensitySet_Binding)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true);

// The composite and polygon colliders' geometry work against its floors:
// - a composite of 1000 box contributors (a 40 x 25 grid of unit boxes overlapping their
//   neighbours by 0.1) regenerated, against one bare call of the polygon-union library on the same
//   integer paths (the floor: aim at most 1.2 times);
// - DecomposePolygonPaths2D of a 200-point concave star with 3 holes, against a bare odd-rule GLU
//   tessellation of the same contours into triangles (aim at most 1.5 times);
// - 100 contributor moves a frame with on-request generation (one GenerateGeometry a frame)
//   against automatic generation (a rebuild per move); both are reported;
// - the heap allocations of a fixed step once warm, with the 1000-box composite unchanged (aim 0).
#include <GL/glu.h>
#include <benchmark/benchmark.h>
#include <polyclipping/clipper.hpp>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <vector>

#include "Runtime/2D/Physics/Bodies/Rigidbody2D.h"
#include "Runtime/2D/Physics/Colliders/BoxCollider2D.h"
#include "Runtime/2D/Physics/Colliders/CompositeCollider2D.h"
#include "Runtime/2D/Physics/Colliders/PolygonPathDecomposition2D.h"
#include "Runtime/2D/Physics/Colliders/Tests/Collider2DTestSupport.h"
#include "Runtime/2D/Physics/Manager/Physics2DManager.h"
#include "Runtime/2D/Physics/Manager/Tests/Physics2DTestScope.h"
#include "Runtime/2D/Solver/Dynamics/PhysicsWorld.h"
#include "Runtime/2D/Solver/Shapes/Shape.h"
#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/Math/Polygons/Polygon2D.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/WorldState.h"

namespace
{
// Times the composite collider's rebuild and the polygon decomposition beside bare library calls
// on matching input, and counts allocations in steps where nothing moves. CompositeScene builds
// the grid of boxes inside a test scope that the caller creates first. The benchmarks then drive
// it through GenerateGeometry, SetOffset or Simulate. Setup sits outside the timed loops, except
// in the allocation benchmark, whose result is a count and not a time. The GLU corner counter and
// the allocation counter are file-level variables, because plain function callbacks write them, so
// each is set to zero before a measurement.
constexpr int32_t kCompositeColumns = 40;
constexpr int32_t kCompositeRows = 25;
constexpr int32_t kCompositeMoves = 100;

// A static body whose 1000 boxes feed a composite.
struct CompositeScene
{
    // The scope must outlive the scene, which keeps plain pointers to the components added through
    // it and frees nothing itself. Callers therefore declare the scope first, so that it is
    // destroyed last.
    explicit CompositeScene(Physics2DTestScope& scope, int32_t generation)
    {
        GameObject& node = *scope.MakeNode("composite");
        scope.Add<Rigidbody2D>(node)->SetBodyType(Rigidbody2D::kStatic, false);
        composite = scope.Add<CompositeCollider2D>(node);
        composite->SetGenerationType(generation);
        for (int32_t i = 0; i < kCompositeColumns * kCompositeRows; ++i)
        {
            auto* box = scope.Add<BoxCollider2D>(node);
            box->SetSize(Vector2f(1.1f, 1.1f));
            // Half of the 1.1 side is 0.55, so a box's lower left corner falls on whole
            // coordinates. Box 41 is column 1, row 1: its centre is (1.55, 1.55) and it spans 1.0
            // to 2.1 on both axes, sharing a strip 0.1 wide with box 42, which starts at x = 2.0.
            box->SetOffset(Vector2f(float(i % kCompositeColumns) + 0.55f, float(i / kCompositeColumns) + 0.55f));
            box->SetUsedByComposite(true);
            boxes.push_back(box);
        }
        // With on-request generation this first build is what fills the sub-collider paths that
        // the bare union benchmark copies straight after construction.
        composite->GenerateGeometry();
    }

    CompositeCollider2D* composite = nullptr;
    std::vector<BoxCollider2D*> boxes;
};

void BM_CompositeOf1000BoxesRegenerated(benchmark::State& state)
{
    Physics2DTestScope scope(&RegisterCollider2DTestHandlers);
    CompositeScene scene(scope, CompositeCollider2D::kOnRequest);
    for (auto _ : state)
    {
        // On request the union is always made again.
        scene.composite->GenerateGeometry();
        benchmark::DoNotOptimize(scene.composite->GetPathCount());
    }
    state.counters["paths"] = double(scene.composite->GetPathCount());
}
BENCHMARK(BM_CompositeOf1000BoxesRegenerated)->Unit(benchmark::kMillisecond);

void BM_CompositeOf1000BoxesBareUnion(benchmark::State& state)
{
    // The paths are copied out as values inside the inner block, so the world and its colliders
    // are already gone when timing starts, and only the integer paths remain.
    IntPaths2D paths;
    {
        Physics2DTestScope scope(&RegisterCollider2DTestHandlers);
        CompositeScene scene(scope, CompositeCollider2D::kOnRequest);
        for (const CompositeCollider2D::SubCollider& entry : scene.composite->GetSubColliders())
            paths.insert(paths.end(), entry.m_ColliderPaths.begin(), entry.m_ColliderPaths.end());
    }
    for (auto _ : state)
    {
        // A Clipper object accumulates the paths added to it, so a new one is made for each pass.
        // Its construction and AddPaths are therefore part of the measured floor.
        ClipperLib::Clipper clipper;
        clipper.AddPaths(paths, ClipperLib::ptClip, true);
        IntPaths2D solution;
        // The non-zero rule keeps areas covered by several boxes of the same winding inside the
        // union. An even-odd rule would cut out the 0.1 strips that two boxes share.
        clipper.Execute(ClipperLib::ctUnion, solution, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
        benchmark::DoNotOptimize(solution.size());
    }
}
BENCHMARK(BM_CompositeOf1000BoxesBareUnion)->Unit(benchmark::kMillisecond);

// A 200-point star (radii 10 and 6) with three square holes inside its core.
void MakeStarWithHoles(Polygon2D& polygon)
{
    polygon.SetPathCount(4);
    Polygon2D::Path& star = polygon.GetPath(0);
    for (int32_t i = 0; i < 200; ++i)
    {
        const float angle = float(i) * 6.2831853f / 200.0f;
        // Even points lie on the outer radius and odd ones on the inner, which makes the outline
        // concave at every odd point. For example, i = 50 gives a quarter turn and radius 10, so
        // about (0, 10).
        const float radius = (i % 2) == 0 ? 10.0f : 6.0f;
        star.push_back(Vector2f(radius * std::cos(angle), radius * std::sin(angle)));
    }
    // Lower left corners of squares with side 1.5. The farthest corner of the three is (-1, 3.5),
    // about 3.64 from the centre, so the holes stay well within the inner radius of 6, and they do
    // not touch each other.
    const float holes[3][2] = {{-3.0f, -1.0f}, {1.0f, -1.0f}, {-1.0f, 2.0f}};
    for (int32_t h = 0; h < 3; ++h)
    {
        Polygon2D::Path& hole = polygon.GetPath(size_t(h + 1));
        const float x = holes[h][0];
        const float y = holes[h][1];
        for (const Vector2f& p : {Vector2f(x, y), Vector2f(x + 1.5f, y), Vector2f(x + 1.5f, y + 1.5f), Vector2f(x, y + 1.5f)})
            hole.push_back(p);
    }
}

void BM_DecomposeConcave200PointPathWith3Holes(benchmark::State& state)
{
    Physics2DTestScope scope(&RegisterCollider2DTestHandlers);
    Polygon2D polygon(kMemTempAlloc);
    MakeStarWithHoles(polygon);
    Matrix4x4f identity;
    identity.SetIdentity();
    solver2d::SmallBlockPool& pool = scope.Manager().GetWorld()->m_Pool;
    Collider2DShapeList shapes(kMemTempAlloc);
    for (auto _ : state)
    {
        int32_t status = 0;
        DecomposePolygonPaths2D(shapes, polygon, identity, Vector2f(0.0f, 0.0f), status, kPolygonPathMinimumDistance);
        state.counters["pieces"] = double(shapes.size());
        // The list holds bare pointers, so the shapes go back to the world's pool before the list
        // is cleared. Without this, pieces would pile up from pass to pass and the pieces counter
        // would grow. The cost of destroying them is included in the time.
        for (solver2d::b2Shape* shape : shapes)
            solver2d::DestroyShape(shape, &pool);
        shapes.clear();
    }
}
BENCHMARK(BM_DecomposeConcave200PointPathWith3Holes)->Unit(benchmark::kMicrosecond);

int32_t s_GluTriangleCorners = 0;
void GluCountVertex(void*) { ++s_GluTriangleCorners; }
// The body is empty, but registering an edge flag callback makes GLU emit separate triangles only,
// with no fans or strips. The division of the corner count by 3 depends on that.
void GluEdgeFlag(GLboolean) {}
// GLU needs a vertex pointer back for any point it creates where edges meet. Handing back coords
// is enough only because GluCountVertex never reads through its argument.
void GluCombine(GLdouble coords[3], void*[4], GLfloat[4], void** out) { *out = coords; }

void BM_DecomposeConcave200PointPathWith3HolesBareGlu(benchmark::State& state)
{
    Polygon2D polygon(kMemTempAlloc);
    MakeStarWithHoles(polygon);
    std::vector<std::vector<GLdouble>> contours;
    for (size_t p = 0; p < polygon.GetPathCount(); ++p)
    {
        std::vector<GLdouble> contour;
        // gluTessVertex reads three doubles per point, so z is stored as 0 and the star's 200
        // points become 600 values. GLU keeps the pointers until gluTessEndPolygon, so the
        // contours must not be resized in between.
        for (const Vector2f& point : polygon.GetPath(p))
            contour.insert(contour.end(), {GLdouble(point.x), GLdouble(point.y), 0.0});
        contours.push_back(contour);
    }
    for (auto _ : state)
    {
        s_GluTriangleCorners = 0;
        GLUtesselator* tess = gluNewTess();
        gluTessCallback(tess, GLU_TESS_VERTEX, reinterpret_cast<_GLUfuncptr>(&GluCountVertex));
        gluTessCallback(tess, GLU_TESS_EDGE_FLAG, reinterpret_cast<_GLUfuncptr>(&GluEdgeFlag));
        gluTessCallback(tess, GLU_TESS_COMBINE, reinterpret_cast<_GLUfuncptr>(&GluCombine));
        // The star and the holes are all wound counter-clockwise, so a point in a hole has winding
        // number 2. The odd rule leaves it empty, where a non-zero rule would fill it.
        gluTessProperty(tess, GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_ODD);
        gluTessNormal(tess, 0.0, 0.0, 1.0);
        gluTessBeginPolygon(tess, nullptr);
        for (std::vector<GLdouble>& contour : contours)
        {
            gluTessBeginContour(tess);
            for (size_t i = 0; i < contour.size(); i += 3)
                gluTessVertex(tess, &contour[i], &contour[i]);
            gluTessEndContour(tess);
        }
        gluTessEndPolygon(tess);
        gluDeleteTess(tess);
        state.counters["triangles"] = double(s_GluTriangleCorners / 3);
    }
}
BENCHMARK(BM_DecomposeConcave200PointPathWith3HolesBareGlu)->Unit(benchmark::kMicrosecond);

// One frame: 100 boxes moved (each rebuilds at once when automatic), then one generation on request.
void RunCompositeMoveFrames(benchmark::State& state, int32_t generation)
{
    Physics2DTestScope scope(&RegisterCollider2DTestHandlers);
    CompositeScene scene(scope, generation);
    int32_t frame = 0;
    for (auto _ : state)
    {
        // The shift alternates in sign, so boxes moved on one frame return on the next, apart from
        // float rounding, and the layout does not drift however many iterations run. At 0.05 it is
        // half the overlap, so a moved box still meets its neighbours.
        const float shift = (frame++ % 2) == 0 ? 0.05f : -0.05f;
        for (int32_t i = 0; i < kCompositeMoves; ++i)
        {
            // Steps of 7 pick boxes 0, 7, 14 up to 693. With 1000 boxes the index never wraps, so
            // a frame moves 100 different boxes, and no two of them are side by side in a row.
            BoxCollider2D* box = scene.boxes[size_t(i * 7 % int32_t(scene.boxes.size()))];
            box->SetOffset(Vector2f(box->GetOffset().x + shift, box->GetOffset().y));
        }
        if (generation == CompositeCollider2D::kOnRequest)
            scene.composite->GenerateGeometry();
        benchmark::DoNotOptimize(scene.composite->GetPathCount());
    }
}

void BM_Composite100MovesAFrameOnRequest(benchmark::State& state)
{
    RunCompositeMoveFrames(state, CompositeCollider2D::kOnRequest);
}
BENCHMARK(BM_Composite100MovesAFrameOnRequest)->Unit(benchmark::kMillisecond);

void BM_Composite100MovesAFrameAutomatic(benchmark::State& state)
{
    RunCompositeMoveFrames(state, CompositeCollider2D::kAutomatic);
}
BENCHMARK(BM_Composite100MovesAFrameAutomatic)->Unit(benchmark::kMillisecond)->Iterations(3);

std::atomic<int64_t> s_CompositeFrameAllocations{0};
void CountCompositeFrameAllocation(size_t, MemLabelIdentifier)
{
    // Counts calls, not bytes. The counter is atomic so that allocations on other threads would be
    // counted too, and relaxed order is enough because only the total is used.
    s_CompositeFrameAllocations.fetch_add(1, std::memory_order_relaxed);
}

void BM_CompositeHeapAllocationsPerUnchangedStep(benchmark::State& state)
{
    constexpr int32_t kWarmUp = 50;
    constexpr int32_t kCounted = 500;
    for (auto _ : state)
    {
        Physics2DTestScope scope(&RegisterCollider2DTestHandlers);
        SetWorldPlaying(true);
        CompositeScene scene(scope, CompositeCollider2D::kAutomatic);
        Physics2DManager& manager = scope.Manager();
        for (int32_t i = 0; i < kWarmUp; ++i)
            manager.Simulate(scope.FixedStep());
        s_CompositeFrameAllocations = 0;
        // The hook is installed after the warm-up and removed before the counter is read, so the
        // count covers just the 500 steps. A total of 250 calls would be reported as 0.5 per step.
        SetAllocationCountHook(&CountCompositeFrameAllocation);
        for (int32_t i = 0; i < kCounted; ++i)
            manager.Simulate(scope.FixedStep());
        SetAllocationCountHook(nullptr);
        state.counters["allocations_per_step"] = double(s_CompositeFrameAllocations.load()) / kCounted;
        // The playing state is set outside the scope object, so it is switched off here before the
        // next benchmark starts.
        SetWorldPlaying(false);
    }
}
BENCHMARK(BM_CompositeHeapAllocationsPerUnchangedStep)->Iterations(1)->Unit(benchmark::kMillisecond);

// The initialisers of these constants run before main, which is how the pairs get registered. The
// names are plain strings, so renaming a benchmark means changing them here as well.
const bool s_CompositeUnionRatio =
    BenchmarkTimesReporter::RegisterRatio("BM_CompositeOf1000BoxesRegenerated", "BM_CompositeOf1000BoxesBareUnion");
const bool s_DecompositionRatio = BenchmarkTimesReporter::RegisterRatio(
    "BM_DecomposeConcave200PointPathWith3Holes", "BM_DecomposeConcave200PointPathWith3HolesBareGlu");
const bool s_CompositeMovesRatio =
    BenchmarkTimesReporter::RegisterRatio("BM_Composite100MovesAFrameOnRequest", "BM_Composite100MovesAFrameAutomatic");
} // namespace

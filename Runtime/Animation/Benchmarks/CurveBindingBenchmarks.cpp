// Animation curve binding against plain peers in one program, so both sides see the same machine:
// - the legacy cache's key hash over 1,000 (path, attribute) texts against libxxhash's XXH32 over
//   the same texts combined by hand (same bits; reported as "x_xxh32");
// - writing 1,000 bound values per frame (600 position components of 200 transforms through bound
//   float curves, 400 float fields) against direct WriteLocalPosition calls and field stores of the
//   same values (reported as "x_direct"), with the heap allocations of a frame after warm-up
//   counted ("allocations_per_frame");
// - the legacy binding pass over a 1,000-curve cache on 200 transforms against looking the same
//   paths up in a presized std::unordered_map of the hierarchy's path hashes ("x_map");
// - building (and freeing) an Animator binding set of 1,000 transform bindings over the same 200
//   transforms against the same map lookups ("x_map"), with the heap allocations of one build
//   counted ("allocations_per_set");
// - writing the same 1,000 values per frame through a binding set (200 position vectors, the
//   root's left to its own write, and 400 float fields) against the direct writes ("x_direct"),
//   with the heap allocations of a frame after warm-up counted ("allocations_per_frame").
// - binding 10,000 float curves over 500 GameObjects through the binding registry's class tables
//   (the first bind of the class, which builds its one table, before the timing) against a sort of
//   the same 10,000 attribute hashes plus one binary search each ("x_sort"), with the heap
//   allocations of a repeated pass counted ("allocations_per_bind").
// The program's start-up is the path hash benchmarks' main.
#include <benchmark/benchmark.h>

#include <xxhash.h>

#include <algorithm>
#include <ctime>
#include <string>
#include <unordered_map>
#include <vector>

#include "Runtime/Animation/Binding/AnimationBindingRegistry.h"
#include "Runtime/Animation/Binding/AnimatorBindingSet.h"
#include "Runtime/Animation/Binding/BoundCurve.h"
#include "Runtime/Animation/Binding/CurveBinding.h"
#include "Runtime/Animation/Binding/TypeTreeCache.h"
#include "Runtime/Animation/Legacy/CurveBindingCache.h"
#include "Runtime/Animation/Values/ValueArray.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Hashing/PropertyNameId.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/GameObject/Tests/ObjectModelTestSetup.h"

namespace
{
// The counts belong together: 200 transforms with three position components each, plus 400 fields,
// make the 1,000 curves. Changing one of them alone breaks the index layout the write benchmarks
// share.
constexpr size_t kTransformCount = 200;
constexpr size_t kFieldCount = 400;
constexpr size_t kCurveCount = 1000;
const char* const kAttributes[] = {"m_LocalPosition", "m_LocalRotation", "m_LocalScale", "m_LocalEuler", "m_LocalPosition.x"};

// Reads the CPU time of the calling thread, so time spent waiting or switched out is not counted.
// The ratios below use differences of this clock and not the benchmark library's own times.
double BindingBenchThreadNanoseconds()
{
    timespec now;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e9 + double(now.tv_nsec);
}

// 200 transforms: a root, then chains of ten, each named by its number.
struct BenchHierarchy
{
    // Holds the GameObjects and the Transforms for destruction. The two lists below run in
    // parallel: transforms[i] is found at paths[i].
    std::vector<Object*> objects;
    std::vector<Transform*> transforms;
    std::vector<std::string> paths;

    // The class set-up goes between setting up the object model and building the message table,
    // before any object is created. The destructor undoes it in the opposite order.
    BenchHierarchy()
    {
        MessageHandlerTable& table = SetUpObjectModelForTest();
        Transform::InitializeClass();
        table.Build();
        for (size_t i = 0; i < kTransformCount; ++i)
        {
            GameObject* gameObject = static_cast<GameObject*>(CreateObjectOfType(GameObject::GetClassTypeRecord()));
            objects.push_back(gameObject);
            gameObject->Reset();
            const std::string name = "Bone" + std::to_string(i);
            gameObject->SetName(name.c_str());
            Transform* transform = static_cast<Transform*>(CreateObjectOfType(Transform::GetClassTypeRecord()));
            objects.push_back(transform);
            transform->Reset();
            gameObject->AppendComponent(*transform);
            // Every tenth transform starts a new chain under the root, the others hang below the
            // one before. Transforms 1 to 10 form the first chain, 11 is again a child of the
            // root; the last chain, 191 to 199, has nine. A parent always has a lower index, so it
            // already exists when it is looked up.
            const size_t parent = i == 0 ? 0 : (i % 10 == 1 ? 0 : i - 1);
            if (i != 0)
                transform->SetParent(transforms[parent], 0);
            transforms.push_back(transform);
            // Paths are relative to the root and leave its name out: the root's is empty, Bone11's
            // is "Bone11" and Bone12's is "Bone11/Bone12".
            paths.push_back(i == 0 ? std::string() : (parent == 0 ? name : paths[parent] + "/" + name));
        }
    }
    // The objects are destroyed while their class and the object model are still up.
    ~BenchHierarchy()
    {
        DestroyObjectsMadeForTest(objects);
        Transform::CleanupClass();
        TearDownObjectModelForTest();
    }
};

// Set by the peer benchmark and read by the one measured against it. It relies on the peer being
// registered first; if a filter leaves the peer out, it stays 0 and the ratio is not reported.
double g_XXH32NanosecondsPerPass = 0;

void BM_CurveKeyHashByHand(benchmark::State& state)
{
    BenchHierarchy hierarchy;
    // The clock starts after the hierarchy is built, so making the objects is not part of the
    // figure.
    const double start = BindingBenchThreadNanoseconds();
    for (auto _ : state)
    {
        uint32_t sum = 0;
        for (size_t i = 0; i < kCurveCount; ++i)
        {
            const std::string& path = hierarchy.paths[i % kTransformCount];
            const char* attribute = kAttributes[i % 5];
            // The two texts are hashed with the same seed and joined by XOR. This expression, and
            // the replacement of 0 and 1 by 2 below it, appear again in the check of
            // BM_CurveKeyHash and must stay the same in both places.
            uint32_t hash = XXH32(path.data(), path.size(), kCurveKeyHashSeed) ^
                            XXH32(attribute, std::strlen(attribute), kCurveKeyHashSeed) ^ 4u;
            sum += hash <= 1 ? 2 : hash;
        }
        benchmark::DoNotOptimize(sum);
    }
    g_XXH32NanosecondsPerPass = (BindingBenchThreadNanoseconds() - start) / double(state.iterations());
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kCurveCount));
}
BENCHMARK(BM_CurveKeyHashByHand)->Unit(benchmark::kMicrosecond);

// Times ComputeCurveKeyHash, then proves it equal to the version by hand. The comparison is made
// on the sum over all 1,000 keys, after the timing, so it adds nothing to the result.
void BM_CurveKeyHash(benchmark::State& state)
{
    BenchHierarchy hierarchy;
    uint32_t check = 0;
    const double start = BindingBenchThreadNanoseconds();
    for (auto _ : state)
    {
        uint32_t sum = 0;
        for (size_t i = 0; i < kCurveCount; ++i)
            sum += ComputeCurveKeyHash(hierarchy.paths[i % kTransformCount].c_str(), kAttributes[i % 5]);
        // Keeps the sum of the last pass. Every pass hashes the same texts, so one sum stands for
        // them all; unsigned wrap-around is harmless because the reference sum wraps alike.
        check = sum;
        benchmark::DoNotOptimize(sum);
    }
    const double perPass = (BindingBenchThreadNanoseconds() - start) / double(state.iterations());
    uint32_t reference = 0;
    for (size_t i = 0; i < kCurveCount; ++i)
    {
        const std::string& path = hierarchy.paths[i % kTransformCount];
        const char* attribute = kAttributes[i % 5];
        const uint32_t hash = XXH32(path.data(), path.size(), kCurveKeyHashSeed) ^ XXH32(attribute, std::strlen(attribute), kCurveKeyHashSeed) ^ 4u;
        reference += hash <= 1 ? 2 : hash;
    }
    if (reference != check)
        state.SkipWithError("the key hashes differ from XXH32's");
    // Skips the ratio when the peer has not run, which also avoids a division by zero.
    if (g_XXH32NanosecondsPerPass > 0)
        state.counters["x_xxh32"] = perPass / g_XXH32NanosecondsPerPass;
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kCurveCount));
}
BENCHMARK(BM_CurveKeyHash)->Unit(benchmark::kMicrosecond);

// Gives a repeatable value from 0 to 1: frame 1, index 2 is (7 + 26) % 101 = 33, so 0.33. Since 7
// is no multiple of 101, the value at an index changes from each frame to the next, and a write is
// never a repeat of the previous one.
float ValueOf(size_t frame, size_t index)
{
    return float((frame * 7 + index * 13) % 101) * 0.01f;
}

// Shared by two measurements: the writes through bound curves and those through a binding set both
// divide by it.
double g_DirectNanosecondsPerFrame = 0;

void BM_DirectWrites(benchmark::State& state)
{
    BenchHierarchy hierarchy;
    std::vector<float> fields(kFieldCount);
    size_t frame = 0;
    const double start = BindingBenchThreadNanoseconds();
    for (auto _ : state)
    {
        // Transform t takes the value indices 3t to 3t + 2, which fill 0 to 599; the fields follow
        // from 600 to 999. The other two write benchmarks keep this layout, so all three write the
        // same values.
        for (size_t t = 0; t < kTransformCount; ++t)
            hierarchy.transforms[t]->WriteLocalPosition(Vector3f(ValueOf(frame, 3 * t), ValueOf(frame, 3 * t + 1), ValueOf(frame, 3 * t + 2)), 0);
        for (size_t f = 0; f < kFieldCount; ++f)
            fields[f] = ValueOf(frame, 3 * kTransformCount + f);
        benchmark::DoNotOptimize(fields.data());
        ++frame;
    }
    g_DirectNanosecondsPerFrame = (BindingBenchThreadNanoseconds() - start) / double(state.iterations());
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kCurveCount));
}
BENCHMARK(BM_DirectWrites)->Unit(benchmark::kMicrosecond);

// Binds 600 position components by path and 400 fields by hand, then writes them one float at a
// time. A transform therefore gets three separate component writes per frame where the direct peer
// makes one vector write.
void BM_BoundWrites(benchmark::State& state)
{
    BenchHierarchy hierarchy;
    std::vector<float> fields(kFieldCount);
    std::vector<LegacyBoundCurve> curves;
    TypeTreeCache cache;
    const char* components[] = {"m_LocalPosition.x", "m_LocalPosition.y", "m_LocalPosition.z"};
    for (size_t t = 0; t < kTransformCount; ++t)
    {
        for (const char* component : components)
        {
            CurveID id;
            id.path = hierarchy.paths[t].c_str();
            id.type = Transform::GetClassTypeRecord();
            id.attribute = component;
            LegacyBoundCurve bound;
            // The path is resolved from the root transform, which is why the hierarchy's paths are
            // relative to it.
            if (!BindCurve(cache, id, bound, *hierarchy.transforms[0]))
                state.SkipWithError("a position component did not bind");
            curves.push_back(bound);
        }
    }
    for (size_t f = 0; f < kFieldCount; ++f)
    {
        LegacyBoundCurve bound;
        bound.kind = kBindFloat;
        // The curve keeps the address of the vector's element, so fields must not be resized while
        // the curves are in use.
        bound.targetAddress = &fields[f];
        curves.push_back(bound);
    }
    size_t frame = 0;
    const auto writeFrame = [&] {
        // The position in the list is also the value index. The components were added first and in
        // x, y, z order, so curve 3t + 1 is the y of transform t and curve 600 is the first field.
        for (size_t i = 0; i < curves.size(); ++i)
            static_cast<const BoundCurve&>(curves[i]).SetFloatValue(ValueOf(frame, i));
        ++frame;
    };
    // The first frame is a warm-up; the allocations are counted over the second, before the clock
    // starts.
    writeFrame();
    const uint64_t allocationsBefore = GetThreadAllocationCount();
    writeFrame();
    const uint64_t allocations = GetThreadAllocationCount() - allocationsBefore;
    const double start = BindingBenchThreadNanoseconds();
    for (auto _ : state)
    {
        writeFrame();
        benchmark::DoNotOptimize(fields.data());
    }
    const double perFrame = (BindingBenchThreadNanoseconds() - start) / double(state.iterations());
    const Vector3f last = hierarchy.transforms[kTransformCount - 1]->GetLocalPosition();
    // The frame counter has already moved on after the last write, hence frame - 1. The last
    // transform's x is value index 597. An exact comparison is right here, as the same function
    // gives both sides.
    if (last.x != ValueOf(frame - 1, 3 * (kTransformCount - 1)))
        state.SkipWithError("the bound writes did not reach the transforms");
    state.counters["allocations_per_frame"] = double(allocations);
    if (g_DirectNanosecondsPerFrame > 0)
        state.counters["x_direct"] = perFrame / g_DirectNanosecondsPerFrame;
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kCurveCount));
}
BENCHMARK(BM_BoundWrites)->Unit(benchmark::kMicrosecond);

// The time of 1,000 map lookups, used as the measure for both the legacy binding pass and the
// binding set build.
double g_MapNanosecondsPerPass = 0;

void BM_PathMapLookup(benchmark::State& state)
{
    BenchHierarchy hierarchy;
    std::unordered_map<uint32_t, Transform*> byHash;
    // Room for 400 entries is reserved for the 200 paths, so filling the map does not rehash it.
    byHash.reserve(kTransformCount * 2);
    for (size_t t = 0; t < kTransformCount; ++t)
        byHash[Crc32OfText(hierarchy.paths[t].c_str())] = hierarchy.transforms[t];
    // The hashes are worked out beforehand, so the timed loop holds lookups alone. The 1,000
    // entries go through the 200 paths five times.
    std::vector<uint32_t> hashes;
    for (size_t i = 0; i < kCurveCount; ++i)
        hashes.push_back(Crc32OfText(hierarchy.paths[i % kTransformCount].c_str()));
    const double start = BindingBenchThreadNanoseconds();
    for (auto _ : state)
    {
        size_t found = 0;
        for (uint32_t hash : hashes)
            found += byHash.find(hash) != byHash.end() ? 1 : 0;
        // The count of hits is handed to the compiler as used; without this the lookups could be
        // dropped as dead code.
        benchmark::DoNotOptimize(found);
    }
    g_MapNanosecondsPerPass = (BindingBenchThreadNanoseconds() - start) / double(state.iterations());
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kCurveCount));
}
BENCHMARK(BM_PathMapLookup)->Unit(benchmark::kMicrosecond);

// Fills the key cache once and times BindAllCurves over it, again and again into the same arrays.
// Their memory can thus be reused from one pass to the next.
void BM_LegacyBindingPass(benchmark::State& state)
{
    BenchHierarchy hierarchy;
    CurveBindingCache keys;
    for (size_t i = 0; i < kCurveCount; ++i)
    {
        CurveID id;
        id.path = hierarchy.paths[i % kTransformCount].c_str();
        id.type = Transform::GetClassTypeRecord();
        // The attribute changes after each full round of paths, so the 1,000 keys are all
        // different: i = 7 is path 7 with attribute 0, i = 207 is path 7 with attribute 1. Taking
        // i % 5 would give just 200 different pairs, because 5 divides 200.
        id.attribute = kAttributes[(i / kTransformCount) % 5];
        // The hash is put into the ID before the ID is handed to the cache.
        ComputeCurveIDHash(id);
        keys.GetOrAddIndex(id);
    }
    TypeTreeCache cache;
    dynamic_array<LegacyBoundCurve> bound(kMemDynamicArray);
    dynamic_array<Transform*> animated(kMemDynamicArray);
    int32_t mask = 0;
    const double start = BindingBenchThreadNanoseconds();
    for (auto _ : state)
    {
        BindAllCurves(cache, keys, *hierarchy.transforms[0], bound, animated, mask);
        benchmark::DoNotOptimize(bound.data());
    }
    const double perPass = (BindingBenchThreadNanoseconds() - start) / double(state.iterations());
    // Guards the ratio: a pass that bound too few curves would look fast. The last curve stands
    // for the rest.
    if (bound.size() != kCurveCount || bound[kCurveCount - 1].kind == kBindUnbound)
        state.SkipWithError("the pass left curves unbound");
    if (g_MapNanosecondsPerPass > 0)
        state.counters["x_map"] = perPass / g_MapNanosecondsPerPass;
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kCurveCount));
}
BENCHMARK(BM_LegacyBindingPass)->Unit(benchmark::kMicrosecond);

// Blob blocks straight from the engine heap, as an Animator's own allocator gives them.
class HeapBlobAllocator final : public BlobAllocator
{
public:
    // Each call takes one block from the heap, so the allocation counts below show how many blocks
    // a set needs. Deallocate has to name the same memory label.
    void* Allocate(size_t size, size_t alignment) override { return AllocateMemory(size, alignment, kMemAnimation); }
    void Deallocate(void* pointer) override { FreeMemory(pointer, kMemAnimation); }
};

// Times Create and Destroy together for 1,000 transform bindings. The value constant and the
// binding list are made once outside the loop, as inputs the sets are built from.
void BM_AnimatorBindingSetBuild(benchmark::State& state)
{
    BenchHierarchy hierarchy;
    HeapBlobAllocator allocator;
    std::vector<AnimationSetTransformBinding> bindings;
    std::vector<uint32_t> types;
    for (size_t i = 0; i < kCurveCount; ++i)
    {
        // The kinds 1 to 4 change every 200 bindings, and the remainder brings the fifth round
        // back to 1: binding 199 has kind 1, binding 200 kind 2, binding 800 kind 1 again, with
        // the same path as binding 0.
        const uint32_t kind = 1 + uint32_t(i / kTransformCount) % 4;
        bindings.push_back({Crc32OfText(hierarchy.paths[i % kTransformCount].c_str()), kind});
        // The types run parallel to the bindings, one value per binding. Position and scale have
        // their own types; the two remaining kinds are both stored as quaternions.
        types.push_back(kind == kBindTransformPosition ? kValueTypePosition : kind == kBindTransformScale ? kValueTypeScale : kValueTypeQuaternion);
    }
    ValueArrayConstant* constant = CreateValueArrayConstantFromTypes(types.data(), uint32_t(types.size()), allocator);
    AnimationSetBindings set;
    set.transformBindingCount = uint32_t(bindings.size());
    // The set description points into the vector, so the bindings must not change or go away while
    // sets are being created.
    set.transformBindings = bindings.data();
    set.valueConstant = constant;
    set.valueCount = uint32_t(types.size());
    Transform& root = *hierarchy.transforms[0];
    // One set is made and freed before counting, so one-time allocations stay out of the figure.
    AnimatorBindingSet::Destroy(AnimatorBindingSet::Create(set, root, nullptr, false, allocator), allocator);
    const uint64_t allocationsBefore = GetThreadAllocationCount();
    AnimatorBindingSet* probe = AnimatorBindingSet::Create(set, root, nullptr, false, allocator);
    const uint64_t allocations = GetThreadAllocationCount() - allocationsBefore;
    // Binding 999 uses path 999 % 200 = 199, so it must have found the last transform, the one at
    // the end of the last chain.
    if (probe == nullptr || probe->transformCurves[kCurveCount - 1].targetObject != hierarchy.transforms[kTransformCount - 1])
        state.SkipWithError("the set left transforms unbound");
    AnimatorBindingSet::Destroy(probe, allocator);
    const double start = BindingBenchThreadNanoseconds();
    for (auto _ : state)
    {
        AnimatorBindingSet* built = AnimatorBindingSet::Create(set, root, nullptr, false, allocator);
        benchmark::DoNotOptimize(built);
        AnimatorBindingSet::Destroy(built, allocator);
    }
    const double perSet = (BindingBenchThreadNanoseconds() - start) / double(state.iterations());
    // Freed after the last set is gone, through the allocator that made it.
    DestroyValueArrayConstant(constant, allocator);
    state.counters["allocations_per_set"] = double(allocations);
    if (g_MapNanosecondsPerPass > 0)
        state.counters["x_map"] = perSet / g_MapNanosecondsPerPass;
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kCurveCount));
}
BENCHMARK(BM_AnimatorBindingSetBuild)->Unit(benchmark::kMicrosecond);

// Writes the values into a value array first and lets the set carry them to the transforms and
// fields. Filling the array is part of the timed frame.
void BM_BindingSetWrites(benchmark::State& state)
{
    BenchHierarchy hierarchy;
    HeapBlobAllocator allocator;
    std::vector<float> fields(kFieldCount);
    std::vector<AnimationSetTransformBinding> bindings;
    std::vector<GenericBinding> floats(kFieldCount);
    // The value types list the 400 floats first, and the loop below appends one position per
    // transform. Their number must equal the floats plus the transform bindings.
    std::vector<uint32_t> types(kFieldCount, kValueTypeFloat);
    for (size_t t = 0; t < kTransformCount; ++t)
    {
        bindings.push_back({Crc32OfText(hierarchy.paths[t].c_str()), uint32_t(kBindTransformPosition)});
        types.push_back(kValueTypePosition);
    }
    ValueArrayConstant* constant = CreateValueArrayConstantFromTypes(types.data(), uint32_t(types.size()), allocator);
    AnimationSetBindings source;
    source.floatBindingCount = uint32_t(floats.size());
    source.floatBindings = floats.data();
    source.transformBindingCount = uint32_t(bindings.size());
    source.transformBindings = bindings.data();
    source.valueConstant = constant;
    source.valueCount = uint32_t(types.size());
    Transform& root = *hierarchy.transforms[0];
    AnimatorBindingSet* set = AnimatorBindingSet::Create(source, root, nullptr, false, allocator);
    // The fields are plain floats here: bound as a float property binds them.
    for (size_t f = 0; f < kFieldCount; ++f)
    {
        set->floatCurves[f].kind = kBindFloat;
        set->floatCurves[f].targetAddress = &fields[f];
    }
    // Made from the constant the set itself holds, so the array has the layout the set's writes
    // read.
    ValueArray* values = CreateValueArray(*set->valueSet->constant, allocator);
    size_t frame = 0;
    const auto writeFrame = [&] {
        // Position t and float f are stored at their own index, which relies on the set keeping
        // the order of the bindings. The check after the loop compares the last transform and the
        // last field.
        for (size_t t = 0; t < kTransformCount; ++t)
            values->m_Positions[t] = BlobFloat4{ValueOf(frame, 3 * t), ValueOf(frame, 3 * t + 1), ValueOf(frame, 3 * t + 2), 0.0f};
        for (size_t f = 0; f < kFieldCount; ++f)
            values->m_Floats[f] = ValueOf(frame, 3 * kTransformCount + f);
        set->WriteTransforms(*values, root, 0);
        set->WriteFloats(*values);
        ++frame;
    };
    writeFrame();
    const uint64_t allocationsBefore = GetThreadAllocationCount();
    writeFrame();
    const uint64_t allocations = GetThreadAllocationCount() - allocationsBefore;
    const double start = BindingBenchThreadNanoseconds();
    for (auto _ : state)
    {
        writeFrame();
        benchmark::DoNotOptimize(fields.data());
    }
    const double perFrame = (BindingBenchThreadNanoseconds() - start) / double(state.iterations());
    const Vector3f last = hierarchy.transforms[kTransformCount - 1]->GetLocalPosition();
    // The last field has value index 600 + 399 = 999, written in frame - 1. Both kinds of target
    // are checked, since transforms and floats go through separate writes.
    if (last.x != ValueOf(frame - 1, 3 * (kTransformCount - 1)) || fields[kFieldCount - 1] != ValueOf(frame - 1, 3 * kTransformCount + kFieldCount - 1))
        state.SkipWithError("the set's writes did not reach their targets");
    // The value array and the set go before the constant the set was created from, and all three
    // before the hierarchy's destructor runs.
    BlobFree(values, allocator);
    AnimatorBindingSet::Destroy(set, allocator);
    DestroyValueArrayConstant(constant, allocator);
    state.counters["allocations_per_frame"] = double(allocations);
    if (g_DirectNanosecondsPerFrame > 0)
        state.counters["x_direct"] = perFrame / g_DirectNanosecondsPerFrame;
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kCurveCount));
}
BENCHMARK(BM_BindingSetWrites)->Unit(benchmark::kMicrosecond);
} // namespace

namespace
{
// The two counts are tied by the 20 curves on each GameObject: 500 * 20 = 10,000. The divisions by
// 20 below depend on it, and more curves would index past the last transform.
constexpr size_t kBindGameObjects = 500;
constexpr size_t kBindCurves = 10000;
const char* const kTransformFloats[] = {"m_LocalPosition.x", "m_LocalPosition.y", "m_LocalPosition.z", "m_LocalRotation.x",
    "m_LocalRotation.y", "m_LocalRotation.z", "m_LocalRotation.w", "m_LocalScale.x", "m_LocalScale.y", "m_LocalScale.z"};

// 500 GameObjects with their Transforms and 20 float curves on each.
struct BindScene
{
    // Holds GameObjects and Transforms alike for destruction; the transforms are listed again
    // below, so that curve i can find its own at i / 20.
    std::vector<Object*> objects;
    std::vector<Transform*> transforms;
    std::vector<GenericBinding> bindings;

    // Unlike the hierarchy above, the objects have no parents or names, because the binding is
    // given each transform directly and does not search for it.
    BindScene()
    {
        MessageHandlerTable& table = SetUpObjectModelForTest();
        Transform::InitializeClass();
        table.Build();
        for (size_t i = 0; i < kBindGameObjects; ++i)
        {
            GameObject* gameObject = static_cast<GameObject*>(CreateObjectOfType(GameObject::GetClassTypeRecord()));
            objects.push_back(gameObject);
            gameObject->Reset();
            Transform* transform = static_cast<Transform*>(CreateObjectOfType(Transform::GetClassTypeRecord()));
            objects.push_back(transform);
            transform->Reset();
            gameObject->AppendComponent(*transform);
            transforms.push_back(transform);
        }
        // Twenty curves per object run twice through the ten attributes. Curve 45 has path 45 / 20
        // + 1 = 3 and attribute 5, m_LocalRotation.z, and belongs to transforms[2].
        for (size_t i = 0; i < kBindCurves; ++i)
        {
            GenericBinding binding;
            binding.path = uint32_t(i / 20 + 1);
            binding.attribute = Crc32OfText(kTransformFloats[i % 10]);
            binding.typeID = Transform::GetClassTypeRecord()->persistentTypeID;
            bindings.push_back(binding);
        }
    }
    ~BindScene()
    {
        DestroyObjectsMadeForTest(objects);
        Transform::CleanupClass();
        TearDownObjectModelForTest();
    }
};

double g_SortNanosecondsPerPass = 0;

// The peer does the least work a bind by sorted table would need: one sort and one binary search
// per curve. The list holds ten different hashes, each 1,000 times.
void BM_SortedHashLookups(benchmark::State& state)
{
    BindScene scene;
    std::vector<uint32_t> hashes;
    for (const GenericBinding& binding : scene.bindings)
        hashes.push_back(binding.attribute);
    // Sized before the loop, so the copy in each pass overwrites it without allocating, and the
    // sort starts from the unsorted order again.
    std::vector<uint32_t> sorted(hashes.size());
    const double start = BindingBenchThreadNanoseconds();
    for (auto _ : state)
    {
        std::copy(hashes.begin(), hashes.end(), sorted.begin());
        std::sort(sorted.begin(), sorted.end());
        size_t found = 0;
        // Adds up the positions found, so that the result of each search is used.
        for (const uint32_t hash : hashes)
            found += size_t(std::lower_bound(sorted.begin(), sorted.end(), hash) - sorted.begin());
        benchmark::DoNotOptimize(found);
    }
    g_SortNanosecondsPerPass = (BindingBenchThreadNanoseconds() - start) / double(state.iterations());
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kBindCurves));
}
BENCHMARK(BM_SortedHashLookups)->Unit(benchmark::kMicrosecond);

void BM_RegistryBind(benchmark::State& state)
{
    BindScene scene;
    AnimationBindingRegistry registry;
    std::vector<BoundCurve> bound(kBindCurves);
    // Binds all the curves and returns how many failed. Each slot is reset first, so a bind cannot
    // pass by what an earlier pass left in it.
    const auto bindAll = [&] {
        size_t failed = 0;
        for (size_t i = 0; i < kBindCurves; ++i)
        {
            bound[i] = BoundCurve();
            failed += registry.BindGenericCurve(scene.bindings[i], *scene.transforms[i / 20], bound[i]) == nullptr;
        }
        return failed;
    };
    // This pass builds the class's table, so the count and the timing that follow see the repeated
    // case.
    if (bindAll() != 0)
        state.SkipWithError("a transform float did not bind");
    const uint64_t allocationsBefore = GetThreadAllocationCount();
    bindAll();
    const uint64_t allocations = GetThreadAllocationCount() - allocationsBefore;
    // Curve 9,999 is attribute 9, m_LocalScale.z, of transform 499. Despite its name the accessor
    // returns a reference, as the address of its z could not be taken otherwise, so this is the
    // place the curve has to point to.
    const float* last = &scene.transforms[kBindGameObjects - 1]->GetLocalScaleCopy().z;
    if (bound[kBindCurves - 1].targetAddress != last)
        state.SkipWithError("the last curve bound elsewhere");
    const double start = BindingBenchThreadNanoseconds();
    for (auto _ : state)
        benchmark::DoNotOptimize(bindAll());
    const double perPass = (BindingBenchThreadNanoseconds() - start) / double(state.iterations());
    // The count covers a whole pass and is divided by its 10,000 binds: 5 allocations in a pass
    // would show as 0.0005.
    state.counters["allocations_per_bind"] = double(allocations) / double(kBindCurves);
    if (g_SortNanosecondsPerPass > 0)
        state.counters["x_sort"] = perPass / g_SortNanosecondsPerPass;
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kBindCurves));
}
BENCHMARK(BM_RegistryBind)->Unit(benchmark::kMicrosecond);
} // namespace

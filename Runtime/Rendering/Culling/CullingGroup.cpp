/*
 * Keeps the state byte of each bounding sphere current and tells scripts which ones changed.
 * CullForCamera drives a frame: it disposes queued groups, has ScheduleCullingJob split the
 * spheres of the enabled groups into jobs, waits on the fence, then lets the groups of that camera
 * send events. The jobs write m_States through ComputeStates and, with occlusion in use, narrow
 * the visible bit further. SendChangedStates compares m_States with m_PreviousStates, which holds
 * what was last reported. A group's place in the manager's list is also its enabled flag, so both
 * must change together.
 */
#include "Runtime/Rendering/Culling/CullingGroup.h"

#include <cstdio>
#include <cstring>
#include <new>

#include <emmintrin.h>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Threads/MainThreadDisposals.h"
#include "Runtime/Math/Geometry/CullingPlanes.h"
#include "Runtime/Math/Geometry/Intersection.h"
#include "Runtime/Math/Geometry/Sphere.h"
#include "Runtime/Memory/Startup/RuntimeInitializeAndCleanup.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Rendering/Culling/CullingParameters.h"
#include "Runtime/Core/Jobs/JobRange.h"
#include "Runtime/Core/Jobs/JobScheduling.h"
#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Rendering/Culling/CullingOutput.h"
#include "Runtime/Rendering/Occlusion/OcclusionCullingContexts.h"

namespace
{
CullingGroups* s_CullingGroups = nullptr;

// Queued groups go first, while the manager they may still be listed in exists. Clearing the
// pointer at the end lets GetCullingGroups build a new manager if it is called again.
void DestroyCullingGroups(void*)
{
    CullingGroup::DisposeQueued();
    if (s_CullingGroups == nullptr)
        return;
    s_CullingGroups->~CullingGroups();
    FreeMemory(s_CullingGroups, kMemRenderer);
    s_CullingGroups = nullptr;
}

// There is only a cleanup callback, because the manager is created on first use and not at
// startup.
RegisterRuntimeInitializeAndCleanup s_CullingGroupsRegistration(nullptr, &DestroyCullingGroups, 0);

// The largest finite float: a last distance above it can only be infinite.
constexpr float kCullingGroupLargestDistance = 3.4028235e38f;

// The address of this function also identifies the culling groups in the shared disposal queue:
// GetQueuedDisposalCount counts by it, so QueueDisposal must pass the same function.
void DisposeQueuedCullingGroup(void* group)
{
    CullingGroup::Dispose(static_cast<CullingGroup*>(group));
}

void ReportCullingGroupIndexOutOfBounds()
{
    ReportLogEntry("CullingGroup index is out of bounds", 0, __FILE__, __LINE__, kLogModeError, 0);
}
} // namespace

CullingGroups& GetCullingGroups()
{
    // The check and the creation are not locked, so two threads must not make the first call
    // together.
    if (s_CullingGroups == nullptr)
        s_CullingGroups = new (AllocateMemory(sizeof(CullingGroups), alignof(CullingGroups), kMemRenderer)) CullingGroups();
    return *s_CullingGroups;
}

CullingGroup::CullingGroup(ScriptingObjectPtr scriptObject) { AcquireStrongScriptingGCHandle(m_ScriptObject, scriptObject); }

CullingGroup::~CullingGroup()
{
    // Leaving the list comes before the memory goes, otherwise the manager would keep a dangling
    // pointer that the next culling would follow.
    SetEnabled(false);
    ReleaseScriptingGCHandle(m_ScriptObject);
    ReleaseScriptingGCHandle(m_SpheresHandle);
}

CullingGroup* CullingGroup::Init(ScriptingObjectPtr scriptObject)
{
    DisposeQueued();
    return new (AllocateMemory(sizeof(CullingGroup), alignof(CullingGroup), kMemCulling)) CullingGroup(scriptObject);
}

void CullingGroup::Dispose(CullingGroup* group)
{
    DisposeQueued();
    Destroy(group);
}

// The destructor is private and the memory comes from AllocateMemory, so the destructor call and
// the release are paired by hand, with the same kMemCulling label that Init used.
void CullingGroup::Destroy(CullingGroup* group)
{
    if (group == nullptr)
        return;
    group->~CullingGroup();
    FreeMemory(group, kMemCulling);
}

void CullingGroup::QueueDisposal(CullingGroup* group)
{
    QueueMainThreadDisposal(&DisposeQueuedCullingGroup, group);
}

void CullingGroup::DisposeQueued()
{
    DisposeQueuedOnMainThread();
}

size_t CullingGroup::GetQueuedDisposalCount()
{
    return GetQueuedMainThreadDisposalCount(&DisposeQueuedCullingGroup);
}

void CullingGroup::SetEnabled(bool enabled)
{
    // There is no separate flag: GetEnabled reads the manager index, which Add and Remove set.
    // This early return is what keeps a group from being listed twice.
    if (enabled == GetEnabled())
        return;
    if (enabled)
        GetCullingGroups().Add(*this);
    else
        GetCullingGroups().Remove(*this);
}

void CullingGroup::SetBoundingSpheres(Sphere* spheres, uint32_t length, ScriptingObjectPtr arrayObject)
{
    // Passing the same pointer again keeps the existing handle and only applies the new length.
    // For a different pointer the old array's handle is released before the new one is taken, so
    // m_SpheresHandle holds one array at a time.
    if (spheres != m_Spheres)
    {
        m_Spheres = spheres;
        ReleaseScriptingGCHandle(m_SpheresHandle);
        AcquireStrongScriptingGCHandle(m_SpheresHandle, spheres != nullptr ? arrayObject : nullptr);
    }
    // Without an array the length is forced to 0, so the index checks elsewhere reject every index
    // before m_Spheres could be read.
    if (spheres == nullptr)
        length = 0;
    m_SphereCapacity = length;
    m_SphereCount = length;
    m_States.resize_initialized(length, 0);
    m_PreviousStates.resize_initialized(length, 0);
}

void CullingGroup::SetBoundingSphereCount(uint32_t count)
{
    // The capacity is the length given to SetBoundingSpheres. A larger count would make the
    // culling read beyond the script's array.
    if (count > m_SphereCapacity)
    {
        ReportLogEntry("Bounding sphere count must be less or equal to the bounding sphere array.", 0, __FILE__, __LINE__,
            kLogModeWarning, 0);
        return;
    }
    m_States.resize_initialized(count, 0);
    m_PreviousStates.resize_initialized(count, 0);
    m_SphereCount = count;
}

void CullingGroup::EraseSwapBack(uint32_t index)
{
    // This also covers an empty group: with a count of 0 every index is rejected, so the
    // subtraction below cannot wrap around.
    if (index >= m_SphereCount)
    {
        ReportCullingGroupIndexOutOfBounds();
        return;
    }
    const uint32_t last = m_SphereCount - 1;
    // Only the count shrinks; the capacity and both state arrays keep their size. This is why the
    // culling code takes the smaller of the sphere count and the state array's size.
    m_SphereCount = last;
    if (index == last)
        return;
    // Copied as bytes: a script's array is only 8-byte aligned.
    std::memcpy(reinterpret_cast<char*>(m_Spheres) + size_t(index) * sizeof(Sphere),
        reinterpret_cast<const char*>(m_Spheres) + size_t(last) * sizeof(Sphere), sizeof(Sphere));
    // Both state bytes move with the sphere. If the previous one stayed behind, the moved sphere
    // would be compared with the erased sphere's last report and could send a false change or miss
    // a real one.
    m_States[index] = m_States[last];
    m_PreviousStates[index] = m_PreviousStates[last];
}

int32_t CullingGroup::QueryIndices(bool visible, int32_t distanceBand, int32_t options, int32_t* result,
    int32_t resultLength, int32_t firstIndex, int32_t maximumCount) const
{
    // A first index equal to the count is accepted: the range is then empty and the result is 0
    // without an error.
    if (firstIndex < 0 || uint32_t(firstIndex) > m_SphereCount)
    {
        ReportCullingGroupIndexOutOfBounds();
        return 0;
    }
    int64_t end = m_SphereCount;
    if (result != nullptr)
    {
        // Neither the script's count nor its array length may carry the writes past the array.
        const int64_t room = maximumCount < resultLength ? maximumCount : resultLength;
        // The limits cut the range that is searched, not the number of matches. With 10 spheres,
        // firstIndex 4, maximumCount 3 and room for 8 results, end becomes 7, so only spheres 4, 5
        // and 6 are looked at. The sum is 64-bit so that a large maximumCount cannot overflow it.
        // Without a result array neither limit applies.
        const int64_t limit = int64_t(firstIndex) + (room > 0 ? room : 0);
        if (limit < end)
            end = limit;
    }
    const bool ignoreVisibility = (options & kQueryIgnoreVisibility) != 0;
    const bool ignoreDistance = (options & kQueryIgnoreDistance) != 0;
    const uint8_t wantedVisibility = visible ? kVisibleBit : 0;
    int32_t found = 0;
    for (int64_t i = firstIndex; i < end; ++i)
    {
        const uint8_t state = m_States[size_t(i)];
        if (!ignoreVisibility && (state & kVisibleBit) != wantedVisibility)
            continue;
        if (!ignoreDistance && int32_t(state & kDistanceBandMask) != distanceBand)
            continue;
        if (result != nullptr)
            result[found] = int32_t(i);
        ++found;
    }
    return found;
}

bool CullingGroup::IsVisible(int32_t index) const
{
    if (index < 0 || uint32_t(index) >= m_SphereCount)
    {
        ReportCullingGroupIndexOutOfBounds();
        return false;
    }
    return (m_States[size_t(index)] & kVisibleBit) != 0;
}

int32_t CullingGroup::GetDistance(int32_t index) const
{
    if (index < 0 || uint32_t(index) >= m_SphereCount)
    {
        ReportCullingGroupIndexOutOfBounds();
        return 0;
    }
    return m_States[size_t(index)] & kDistanceBandMask;
}

// The distances are checked completely before anything is stored, so a rejected call leaves the
// old bands in place. They are kept squared, which spares ComputeState and ComputeStates a square
// root for every sphere.
void CullingGroup::SetBoundingDistances(const float* distances, int32_t count)
{
    if (distances == nullptr)
    {
        m_SquaredDistances.clear();
        m_LastDistanceInfinite = 0;
        return;
    }
    // The band is the number of distances passed, so 127 distances give at most band 127, the
    // largest value that fits below the visible bit.
    if (count > kMaximumBoundingDistances)
    {
        char message[96];
        std::snprintf(message, sizeof(message), "CullingGroup only supports a maximum of %i bounding distances.",
            int(kMaximumBoundingDistances));
        ReportLogEntry(message, 0, __FILE__, __LINE__, kLogModeError, 0);
        return;
    }
    if (count < 0)
        count = 0;
    for (int32_t i = 1; i < count; ++i)
    {
        // Equal neighbours are accepted. The band between them is then never produced, since a
        // sphere passes both distances at once.
        if (distances[i - 1] > distances[i])
        {
            ReportLogEntry("CullingGroup bounding distances must be sorted in ascending order.", 0, __FILE__, __LINE__,
                kLogModeError, 0);
            return;
        }
    }
    m_SquaredDistances.resize_uninitialized(size_t(count));
    for (int32_t i = 0; i < count; ++i)
    {
        const float squared = distances[i] * distances[i];
        for (float& lane : m_SquaredDistances[size_t(i)].lanes)
            lane = squared;
    }
    // The count is tested first because distances[count - 1] would read before the array when
    // count is 0.
    m_LastDistanceInfinite = count > 0 && distances[count - 1] > kCullingGroupLargestDistance ? 1 : 0;
}

void CullingGroup::SetDistanceReferencePoint(const Vector3f& point)
{
    m_ReferencePoint = point;
    m_ReferenceTransform = 0;
}

void CullingGroup::SetDistanceReferencePoint(const Transform* transform)
{
    // The instance ID is stored instead of the pointer, and GetReferencePoint looks it up on each
    // call. When the lookup finds no Transform, the fixed point is used.
    m_ReferenceTransform = transform != nullptr ? transform->GetInstanceID() : 0;
}

Vector3f CullingGroup::GetReferencePoint() const
{
    if (m_ReferenceTransform != 0)
    {
        if (const auto* transform = dynamic_cast<const Transform*>(FindRegisteredObject(m_ReferenceTransform)))
            return transform->GetPosition();
    }
    return m_ReferencePoint;
}

void CullingGroup::SetEventReceiver(CullingGroupEventReceiver receiver, void* userData)
{
    m_EventReceiver = receiver;
    m_EventReceiverData = userData;
}

uint8_t CullingGroup::ComputeState(const SoAPlaneBlock* blocks, int32_t planeCount, const Sphere& sphere,
    const Vector3f& reference) const
{
    uint8_t state = IntersectSpherePlanesSoA(sphere, blocks, planeCount) ? kVisibleBit : 0;
    if (m_SquaredDistances.empty())
        return state;
    // This is the squared centre distance minus the squared radius, not the square of the distance
    // to the surface: a centre 13 away with radius 5 gives 169 - 25 = 144. With distances 10 and
    // 20, stored as 100 and 400, only 100 is below 144, so the band is 1. A reference point inside
    // the sphere gives a negative value and band 0.
    const float squared = SqrMagnitude(sphere.m_Center - reference) - sphere.m_Radius * sphere.m_Radius;
    uint8_t band = 0;
    // The comparison is strict, so a value exactly on a bounding distance stays in the nearer
    // band. An infinite distance is never below the value, so it is never counted.
    for (const CullingGroupSquaredDistance& distance : m_SquaredDistances)
        band += distance.lanes[0] < squared ? 1 : 0;
    return uint8_t(state | band);
}

void CullingGroup::ComputeStates(const SoAPlaneBlock* blocks, int32_t planeCount, int64_t begin, int64_t end,
    const Vector3f& reference, uint8_t* states) const
{
    // A script's sphere array is only 8-byte aligned: every load is unaligned.
    const char* spheres = reinterpret_cast<const char*>(m_Spheres);
    const __m128 referenceX = _mm_set1_ps(reference.x);
    const __m128 referenceY = _mm_set1_ps(reference.y);
    const __m128 referenceZ = _mm_set1_ps(reference.z);
    const size_t distanceCount = m_SquaredDistances.size();
    const CullingGroupSquaredDistance* distances = m_SquaredDistances.data();
    int64_t i = begin;
    // Four spheres a step, with the operations in the order the one-sphere test uses, so that
    // every state equals ComputeState's bit for bit.
    for (; i + 4 <= end; i += 4)
    {
        __m128 x = _mm_loadu_ps(reinterpret_cast<const float*>(spheres + (i + 0) * int64_t(sizeof(Sphere))));
        __m128 y = _mm_loadu_ps(reinterpret_cast<const float*>(spheres + (i + 1) * int64_t(sizeof(Sphere))));
        __m128 z = _mm_loadu_ps(reinterpret_cast<const float*>(spheres + (i + 2) * int64_t(sizeof(Sphere))));
        __m128 radius = _mm_loadu_ps(reinterpret_cast<const float*>(spheres + (i + 3) * int64_t(sizeof(Sphere))));
        // Before this step each register holds one whole sphere; after it, each holds one
        // component of all four, with sphere k in lane k.
        _MM_TRANSPOSE4_PS(x, y, z, radius);
        // Flipping the sign bit negates the radius. A sphere is outside a plane when its signed
        // distance is below this value, so one that just touches the plane from outside still
        // counts as visible.
        const __m128 negativeRadius = _mm_xor_ps(radius, _mm_set1_ps(-0.0f));
        __m128 outside = _mm_setzero_ps();
        for (int32_t p = 0; p < planeCount; ++p)
        {
            // Planes are packed four to a block: plane 5 is lane 1 of block 1.
            const SoAPlaneBlock& block = blocks[p >> 2];
            const int lane = p & 3;
            const __m128 distance = _mm_add_ps(
                _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(block.m_NormalX[lane]), x),
                               _mm_mul_ps(_mm_set1_ps(block.m_NormalY[lane]), y)),
                    _mm_mul_ps(_mm_set1_ps(block.m_NormalZ[lane]), z)),
                _mm_set1_ps(block.m_Distance[lane]));
            outside = _mm_or_ps(outside, _mm_cmplt_ps(distance, negativeRadius));
        }
        // Bit k is set when sphere k lies outside at least one plane. A mask of binary 0100 hides
        // only the third sphere of the four.
        const int outsideMask = _mm_movemask_ps(outside);
        uint32_t bands[4] = {0, 0, 0, 0};
        if (distanceCount != 0)
        {
            const __m128 dx = _mm_sub_ps(x, referenceX);
            const __m128 dy = _mm_sub_ps(y, referenceY);
            const __m128 dz = _mm_sub_ps(z, referenceZ);
            const __m128 squared = _mm_sub_ps(
                _mm_add_ps(_mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy)), _mm_mul_ps(dz, dz)),
                _mm_mul_ps(radius, radius));
            __m128i count = _mm_setzero_si128();
            // A true comparison fills its lane with ones, which is -1 as an integer, so
            // subtracting it adds one to that sphere's band.
            for (size_t d = 0; d < distanceCount; ++d)
                count = _mm_sub_epi32(count, _mm_castps_si128(_mm_cmplt_ps(_mm_set1_ps(distances[d].lanes[0]), squared)));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(bands), count);
        }
        for (int k = 0; k < 4; ++k)
            states[i + k] = uint8_t(((outsideMask >> k) & 1) != 0 ? bands[k] : (kVisibleBit | bands[k]));
    }
    // The last one to three spheres go through the single-sphere path, because a four-wide step
    // would read and write beyond end.
    for (; i < end; ++i)
    {
        Sphere sphere;
        std::memcpy(&sphere, spheres + i * int64_t(sizeof(Sphere)), sizeof(Sphere));
        states[i] = ComputeState(blocks, planeCount, sphere, reference);
    }
}

// Culls one group directly on the calling thread, using planes and distance bands only; the
// occlusion test runs only in the scheduled jobs.
void CullingGroup::UpdateStates(const CullingParameters& parameters)
{
    if (m_Spheres == nullptr)
        return;
    const int32_t planeCount = GetClampedCullingPlaneCount(parameters);
    SoAPlaneBlock blocks[GetSoAPlaneBlockCount(kMaxCullingPlanes)];
    ConvertPlanesToSoA(parameters.m_CullingPlanes, planeCount, blocks);
    const size_t count = m_SphereCount < m_States.size() ? m_SphereCount : m_States.size();
    ComputeStates(blocks, planeCount, 0, int64_t(count), GetReferencePoint(), m_States.data());
}

// Called twice per culling, first for visible spheres and then for all. A changed sphere that the
// first pass skips keeps its previous byte, so the second pass still finds it, while those already
// reported now compare equal and are not sent again.
void CullingGroup::SendChangedStates(bool visibleOnly)
{
    dynamic_array<CullingGroupEvent> events(kMemTempAlloc);
    const size_t count = m_SphereCount < m_States.size() ? m_SphereCount : m_States.size();
    const uint8_t* states = m_States.data();
    const uint8_t* previousStates = m_PreviousStates.data();
    for (size_t i = 0; i < count; ++i)
    {
        // Most states do not change from one culling to the next: unchanged runs are passed over
        // eight at a time.
        while (i + 8 <= count)
        {
            uint64_t now;
            uint64_t before;
            std::memcpy(&now, states + i, sizeof(now));
            std::memcpy(&before, previousStates + i, sizeof(before));
            if (now != before)
                break;
            i += 8;
        }
        // The skip above may have moved i to count, when all remaining states were unchanged, so
        // it has to be tested again before reading.
        if (i >= count)
            break;
        const uint8_t state = m_States[i];
        const uint8_t previous = m_PreviousStates[i];
        if (state == previous || (visibleOnly && (state & kVisibleBit) == 0))
            continue;
        // When the list cannot grow, the loop stops before this sphere is marked as reported. It
        // and the later ones still differ from their previous bytes and are found by the next
        // pass.
        if (!events.push_back(CullingGroupEvent{int32_t(i), previous, state, {0, 0}}))
            break;
        m_PreviousStates[i] = state;
    }
    // The events live in a local temporary array, so a receiver must copy whatever it wants to
    // keep after it returns.
    Deliver(events.data(), int32_t(events.size()));
}

void CullingGroup::SendVisibleEvents() { SendChangedStates(true); }

void CullingGroup::SendEvents() { SendChangedStates(false); }

void CullingGroup::Deliver(const CullingGroupEvent* events, int32_t count)
{
    // A native receiver replaces the script call completely; the script object is not told as
    // well.
    if (m_EventReceiver != nullptr)
    {
        m_EventReceiver(m_EventReceiverData, events, count);
        return;
    }
    const ScriptingObjectPtr target = GetScriptingGCHandleRecordTarget(m_ScriptObject);
    if (target == nullptr)
        return;
    ManagedMethodCall call;
    call.InitForObjectMethodName(target, "SendEvents");
    call.AddIntPtr(reinterpret_cast<intptr_t>(events));
    call.AddInt(count);
    ScriptingObjectPtr exception = nullptr;
    call.InvokeChecked(&exception);
}

CullingGroups::CullingGroups() = default;

// Resetting the index makes the groups count as disabled. Disposing one later then skips Remove,
// which would otherwise have GetCullingGroups create a new manager.
CullingGroups::~CullingGroups()
{
    // Groups still enabled at shutdown belong to their scripts; they only lose their slot.
    for (CullingGroup* group : m_Groups)
        group->SetManagerIndex(-1);
}

void CullingGroups::Add(CullingGroup& group)
{
    group.SetManagerIndex(int32_t(m_Groups.size()));
    m_Groups.push_back(&group);
}

void CullingGroups::Remove(CullingGroup& group)
{
    const int32_t index = group.GetManagerIndex();
    // The slot must really hold this group. A stale index would otherwise remove some other group.
    if (index < 0 || size_t(index) >= m_Groups.size() || m_Groups[size_t(index)] != &group)
        return;
    CullingGroup* last = m_Groups.back();
    m_Groups[size_t(index)] = last;
    last->SetManagerIndex(index);
    m_Groups.pop_back();
    // This has to come last: when the group is itself the last entry, the line that renumbers the
    // moved entry writes to the same object. Removing A from A, B, C leaves C, B, with C now at
    // index 0.
    group.SetManagerIndex(-1);
}

// Compares pointers without following them, so it can be asked about a group that has already been
// freed.
bool CullingGroups::Contains(const CullingGroup* group) const
{
    for (const CullingGroup* entry : m_Groups)
    {
        if (entry == group)
            return true;
    }
    return false;
}

namespace
{
/// One culling pass over every listed group: the spheres of the groups in list order, split into
/// jobs of at least kMinSpheresPerCullingGroupJob that may hold pieces of several groups. One
/// block under "TempJobAlloc", freed after the jobs.
struct CullingGroupJobData
{
    struct Entry
    {
        CullingGroup* group;
        Vector3f reference;
        /// The spheres in use: the count cut to the state array.
        int64_t count;
    };
    // Borrowed, not copied: the caller's parameters must stay alive until the fence has completed.
    const CullingParameters* parameters = nullptr;
    OcclusionCullingInterface* occlusion = nullptr;
    SoAPlaneBlock blocks[GetSoAPlaneBlockCount(kMaxCullingPlanes)];
    int32_t planeCount = 0;
    Entry* entries = nullptr;
    /// Per piece: its sphere range within its group, and the group's entry.
    JobRange* pieces = nullptr;
    int32_t* pieceGroups = nullptr;
    /// Per job: its first piece and piece count.
    JobRange jobs[kMaxJobRanges];
    /// Scratch sphere indices for the occlusion test, at each piece's offset in the whole pass.
    int32_t* indices = nullptr;
    // Gives each piece its own stretch of indices, so jobs running at the same time do not write
    // over each other's scratch data.
    int64_t* pieceOffsets = nullptr;
};

void FreeCullingGroupJob(void* userData)
{
    CullingGroupJobData* data = static_cast<CullingGroupJobData*>(userData);
    data->~CullingGroupJobData();
    FreeMemory(data, kMemTempJobAlloc);
}

void RunCullingGroupJob(void* userData, uint32_t jobIndex)
{
    CullingGroupJobData& data = *static_cast<CullingGroupJobData*>(userData);
    const JobRange& job = data.jobs[jobIndex];
    for (int64_t p = job.m_Start; p < job.m_Start + job.m_Count; ++p)
    {
        const JobRange& piece = data.pieces[p];
        const CullingGroupJobData::Entry& entry = data.entries[data.pieceGroups[p]];
        CullingGroup& group = *entry.group;
        // GetStates is read-only to callers, but the jobs write through it. No lock is taken
        // because the pieces cover separate sphere ranges, and the arrays must not be resized
        // while the jobs run.
        uint8_t* states = const_cast<uint8_t*>(group.GetStates().data());
        const char* spheres = reinterpret_cast<const char*>(group.GetSpheres());
        group.ComputeStates(data.blocks, data.planeCount, piece.m_Start, piece.m_Start + piece.m_Count, entry.reference, states);
        if (data.occlusion == nullptr || piece.m_Count == 0)
            continue;
        // The occlusion back end narrows the plane survivors to the spheres the view may see.
        int32_t* indices = data.indices + data.pieceOffsets[p];
        int64_t survivors = 0;
        for (int64_t i = piece.m_Start; i < piece.m_Start + piece.m_Count; ++i)
            if ((states[i] & CullingGroup::kVisibleBit) != 0)
                indices[survivors++] = int32_t(i);
        if (survivors == 0)
            continue;
        SphereCullingContext context;
        context.parameters = data.parameters;
        context.spheres = reinterpret_cast<const Vector4f*>(spheres);
        // The context describes the whole group and not just this piece, because the indices count
        // from the group's first sphere.
        context.sphereCount = int32_t(entry.count);
        context.flags = nullptr;
        JobRange range = {0, survivors, 1};
        context.indices = indices;
        data.occlusion->TestSphereRangeVisibility(context, range);
        // The returned count is clamped to what was handed in: with 10 survivors, -1 becomes 0 and
        // 12 becomes 10.
        const int64_t kept = range.m_Count < 0 ? 0 : (range.m_Count < survivors ? range.m_Count : survivors);
        for (int64_t k = 0; k < survivors; ++k)
            states[indices[k]] = uint8_t(states[indices[k]] & ~CullingGroup::kVisibleBit);
        for (int64_t k = range.m_Start; k < range.m_Start + kept && k < survivors; ++k)
        {
            const int32_t index = indices[k];
            if (index >= piece.m_Start && index < piece.m_Start + piece.m_Count)
                states[index] = uint8_t(states[index] | CullingGroup::kVisibleBit);
        }
    }
}
} // namespace

void CullingGroups::ScheduleCullingJob(const CullingParameters& parameters, const CullingOutput& output, JobFence& fence)
{
    const size_t groupCount = m_Groups.size();
    int64_t total = 0;
    for (CullingGroup* group : m_Groups)
    {
        if (group->GetSpheres() == nullptr)
            continue;
        total += group->GetSphereCount() < group->GetStates().size() ? group->GetSphereCount() : group->GetStates().size();
    }
    // The fence is left untouched here, so the caller must pass one that can be waited on without
    // a job.
    if (total == 0)
        return;
    const int32_t jobCount = CalculateJobCount(total, kMinSpheresPerCullingGroupJob);
    // Rounded up so that the jobs cover every sphere: 1000 spheres in 3 jobs gives 334 per job,
    // where rounding down would leave one over.
    const int64_t perJob = (total + jobCount - 1) / jobCount;
    // A group adds at most one piece beyond those that fill whole jobs.
    const size_t pieceRoom = groupCount + size_t(jobCount) + 1;
    OcclusionCullingInterface& occlusion = GetOcclusionCullingInterface();
    const bool useOcclusion = output.m_UseOcclusion != 0 && occlusion.IsModulePresent();
    // The arrays share the block with the header. The extra 16 and 64 bytes cover the two
    // roundings up to 16 below, which cost at most 15 bytes each. Any array added to the layout
    // must be added to this sum too.
    const size_t bytes = sizeof(CullingGroupJobData) + 16 + groupCount * sizeof(CullingGroupJobData::Entry) +
        pieceRoom * (sizeof(JobRange) + sizeof(int32_t) + sizeof(int64_t)) + (useOcclusion ? size_t(total) * sizeof(int32_t) : 0) + 64;
    char* block = static_cast<char*>(AllocateMemory(bytes, 16, kMemTempJobAlloc));
    CullingGroupJobData* data = new (block) CullingGroupJobData();
    char* cursor = block + ((sizeof(CullingGroupJobData) + 15) & ~size_t(15));
    data->entries = reinterpret_cast<CullingGroupJobData::Entry*>(cursor);
    cursor += groupCount * sizeof(CullingGroupJobData::Entry);
    cursor = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(cursor) + 15) & ~uintptr_t(15));
    data->pieces = reinterpret_cast<JobRange*>(cursor);
    cursor += pieceRoom * sizeof(JobRange);
    data->pieceOffsets = reinterpret_cast<int64_t*>(cursor);
    cursor += pieceRoom * sizeof(int64_t);
    data->pieceGroups = reinterpret_cast<int32_t*>(cursor);
    cursor += pieceRoom * sizeof(int32_t);
    data->indices = useOcclusion ? reinterpret_cast<int32_t*>(cursor) : nullptr;
    data->parameters = &parameters;
    data->occlusion = useOcclusion ? &occlusion : nullptr;
    data->planeCount = GetClampedCullingPlaneCount(parameters);
    ConvertPlanesToSoA(parameters.m_CullingPlanes, data->planeCount, data->blocks);

    BlockedRangeBuilderState state;
    state.m_Blocks = data->jobs;
    state.m_BlockCapacity = perJob;
    int64_t offset = 0;
    for (size_t g = 0; g < groupCount; ++g)
    {
        CullingGroup* group = m_Groups[g];
        const int64_t count = group->GetSpheres() == nullptr ? 0
            : int64_t(group->GetSphereCount() < group->GetStates().size() ? group->GetSphereCount() : group->GetStates().size());
        // Read here, on the main thread: the reference may be a Transform.
        data->entries[g] = CullingGroupJobData::Entry{group, group->GetReferencePoint(), count};
        JobRange added;
        // The pieces of this group start where the current block's pieces end, so this must be
        // read before Add moves the state on. Before the first block exists, that is piece 0.
        const int32_t firstPiece = state.m_CurrentBlock < 0 ? 0
            : int32_t(state.m_Blocks[state.m_CurrentBlock].m_Start + state.m_Blocks[state.m_CurrentBlock].m_Count);
        BlockedRangeBuilder::Add(added, state, count, data->pieces, data->pieceGroups);
        // With groups of 400 and 200 spheres and 300 per job, the pieces are 0-299 and 300-399 of
        // the first group and 0-199 of the second. Their offsets are 0, 300 and 400.
        for (int64_t p = firstPiece; p < firstPiece + added.m_Count; ++p)
            data->pieceOffsets[p] = offset + data->pieces[p].m_Start;
        offset += count;
    }
    const uint32_t jobs = uint32_t(state.m_CurrentBlock + 1);
    // The block now belongs to the scheduled work, which releases it through FreeCullingGroupJob;
    // it must not be touched here afterwards.
    ScheduleJobForEach(fence, &RunCullingGroupJob, data, jobs, &FreeCullingGroupJob);
}

void CullingGroups::CullForCamera(const CullingParameters& parameters, int32_t cameraInstanceID,
    const CullingOutput& output, CullResults& results)
{
    (void)results;
    // Done before the list is read, so that a group waiting for disposal is neither culled nor
    // reported.
    CullingGroup::DisposeQueued();
    if (m_Groups.empty())
        return;
    JobFence fence;
    ScheduleCullingJob(parameters, output, fence);
    // The wait must come before any receiver runs: the jobs hold pointers to the groups and their
    // arrays, which a script could resize or free.
    SyncFence(fence);

    // The receivers are scripts: they may disable or dispose any group, so the groups to report
    // are taken first and each is looked up again before every call.
    dynamic_array<CullingGroup*> targets(kMemTempAlloc);
    for (CullingGroup* group : m_Groups)
    {
        // Every enabled group was culled with this view, but only those aimed at this camera
        // report. The others keep their previous bytes.
        if (group->GetTargetCamera() == cameraInstanceID)
            targets.push_back(group);
    }
    for (CullingGroup* group : targets)
    {
        if (!Contains(group))
            continue;
        group->SendVisibleEvents();
        // The first call may have run a script that disposed this very group, so it is looked up
        // again before the second.
        if (Contains(group))
            group->SendEvents();
    }
}

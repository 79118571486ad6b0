#pragma once
// A script's set of bounding spheres culled together with one camera. Each sphere keeps a state
// byte: bit 7 visible, bits 0-6 the distance band (how many of the group's sorted bounding
// distances lie below the sphere's distance from the reference point). After a camera's culling
// every sphere whose state changed is reported to the group's receiver, visible ones first: in
// two separate calls, each made even when it has nothing to report.
//
// The sphere array belongs to the script (its handle keeps it alive and in place); the group
// only reads it. The manager keeps the enabled groups; CullForCamera updates their states on the
// main thread once the camera's culling parameters are filled. Main thread only.
#include <cstddef>
#include <cstdint>

#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Objects/Object/ObjectScriptingServices.h"

class Transform;
struct CullResults;
struct CullingOutput;
struct CullingParameters;
struct JobFence;
struct Sphere;
struct SoAPlaneBlock;

/// One state change as the receiver gets it.
struct CullingGroupEvent
{
    int32_t index;
    uint8_t prevState;
    uint8_t thisState;
    uint8_t padding[2];
};
static_assert(sizeof(CullingGroupEvent) == 8, "scripts read the events as 8-byte records");

/// A native stand-in for the script object's "SendEvents": (user data, events, count).
using CullingGroupEventReceiver = void (*)(void* userData, const CullingGroupEvent* events, int32_t count);

/// d squared in all four lanes, for four-lane comparisons.
struct alignas(16) CullingGroupSquaredDistance
{
    float lanes[4];
};

/// Fewest spheres a culling-group job takes.
constexpr int64_t kMinSpheresPerCullingGroupJob = 256;

class CullingGroup
{
public:
    static constexpr uint8_t kVisibleBit = 0x80;
    static constexpr uint8_t kDistanceBandMask = 0x7F;
    static constexpr int32_t kMaximumBoundingDistances = 127;
    /// QueryIndices options.
    static constexpr int32_t kQueryIgnoreVisibility = 1;
    static constexpr int32_t kQueryIgnoreDistance = 2;

    /// A new disabled group (target camera 0, no spheres, no distances) whose events go to the
    /// managed object (null: none). Allocated under "Culling".
    static CullingGroup* Init(ScriptingObjectPtr scriptObject);
    /// Disables the group, releases both handles, frees its arrays and itself. Null does nothing.
    static void Dispose(CullingGroup* group);
    /// Hands a group to the main thread to be disposed there: a group whose script object is
    /// finalised without Dispose may still be culled, so the finaliser never frees it itself. Any
    /// thread; null does nothing.
    static void QueueDisposal(CullingGroup* group);
    /// Disposes the queued groups, with everything else handed to the main thread: before every
    /// camera's culling of the groups, in Init and Dispose, and when the manager is destroyed. Main
    /// thread.
    static void DisposeQueued();
    /// How many groups wait in the queue.
    static size_t GetQueuedDisposalCount();

    bool GetEnabled() const { return m_ManagerIndex != -1; }
    /// Enabling appends the group to the manager's list; disabling swaps the last group into its
    /// slot. Asking for the current state does nothing.
    void SetEnabled(bool enabled);
    int32_t GetTargetCamera() const { return m_TargetCamera; }
    void SetTargetCamera(int32_t cameraInstanceID) { m_TargetCamera = cameraInstanceID; }

    /// The script's array (first element, length; null for none) and the managed array object
    /// whose handle keeps it in place. Capacity and count become the length; the states follow.
    void SetBoundingSpheres(Sphere* spheres, uint32_t length, ScriptingObjectPtr arrayObject);
    /// Warns and changes nothing for a count above the capacity.
    void SetBoundingSphereCount(uint32_t count);
    /// Moves the last sphere (with its states) into `index`; an error for an index not in use.
    void EraseSwapBack(uint32_t index);
    /// The matching indices of [firstIndex, sphereCount), cut to firstIndex + maximumCount and to
    /// the result array's length when one is given, written in ascending order; the number found.
    /// An error (and 0) for a first index outside 0..sphereCount.
    int32_t QueryIndices(bool visible, int32_t distanceBand, int32_t options, int32_t* result, int32_t resultLength,
        int32_t firstIndex, int32_t maximumCount) const;
    /// Bit 7 of the sphere's state; an error (and false) for an index not in use.
    bool IsVisible(int32_t index) const;
    /// Bits 0-6 of the sphere's state; an error (and 0) for an index not in use.
    int32_t GetDistance(int32_t index) const;
    /// Sorted distances, at most 127 of them (null: none). Errors change nothing.
    void SetBoundingDistances(const float* distances, int32_t count);
    /// A fixed reference point; forgets the reference Transform.
    void SetDistanceReferencePoint(const Vector3f& point);
    /// A Transform followed as the reference (null: none; the fixed point is kept).
    void SetDistanceReferencePoint(const Transform* transform);
    /// The reference Transform's world position while it exists, else the fixed point.
    Vector3f GetReferencePoint() const;
    /// 3 (visibility and distance) with bounding distances, else 1.
    int32_t GetQueryModes() const { return m_SquaredDistances.empty() ? 1 : 3; }

    /// Reports the changed visible spheres, then (SendEvents) every other changed sphere.
    void SendVisibleEvents();
    void SendEvents();
    /// Events go to `receiver` instead of the script object (null: back to the script object).
    void SetEventReceiver(CullingGroupEventReceiver receiver, void* userData);

    /// The culling step: every sphere in use gets its new state for the view's planes (visibility)
    /// and the reference point (distance band).
    void UpdateStates(const CullingParameters& parameters);
    /// A sphere's state for the planes (in blocks of four) and the reference point.
    uint8_t ComputeState(const SoAPlaneBlock* blocks, int32_t planeCount, const Sphere& sphere,
        const Vector3f& reference) const;
    /// The states of spheres [begin, end) into `states`, four spheres at a time; each equals
    /// ComputeState's for its sphere.
    void ComputeStates(const SoAPlaneBlock* blocks, int32_t planeCount, int64_t begin, int64_t end,
        const Vector3f& reference, uint8_t* states) const;

    int32_t GetManagerIndex() const { return m_ManagerIndex; }
    void SetManagerIndex(int32_t index) { m_ManagerIndex = index; }
    const Sphere* GetSpheres() const { return m_Spheres; }
    uint32_t GetSphereCapacity() const { return m_SphereCapacity; }
    uint32_t GetSphereCount() const { return m_SphereCount; }
    const dynamic_array<uint8_t>& GetStates() const { return m_States; }
    const dynamic_array<uint8_t>& GetPreviousStates() const { return m_PreviousStates; }
    const dynamic_array<CullingGroupSquaredDistance>& GetSquaredDistances() const { return m_SquaredDistances; }
    bool GetLastDistanceInfinite() const { return m_LastDistanceInfinite != 0; }
    int32_t GetReferenceTransform() const { return m_ReferenceTransform; }

private:
    explicit CullingGroup(ScriptingObjectPtr scriptObject);
    ~CullingGroup();
    CullingGroup(const CullingGroup&) = delete;
    CullingGroup& operator=(const CullingGroup&) = delete;
    static void Destroy(CullingGroup* group);

    /// Collects the changed spheres (visible only, or all), marks them reported and delivers them.
    void SendChangedStates(bool visibleOnly);
    void Deliver(const CullingGroupEvent* events, int32_t count);

    ScriptingGCHandleRecord m_ScriptObject;
    int32_t m_ManagerIndex = -1;
    int32_t m_TargetCamera = 0;
    Sphere* m_Spheres = nullptr;
    uint32_t m_SphereCapacity = 0;
    uint32_t m_SphereCount = 0;
    dynamic_array<uint8_t> m_States{kMemDynamicArray};
    dynamic_array<uint8_t> m_PreviousStates{kMemDynamicArray};
    Vector3f m_ReferencePoint{0.0f, 0.0f, 0.0f};
    int32_t m_ReferenceTransform = 0;
    dynamic_array<CullingGroupSquaredDistance> m_SquaredDistances{kMemDynamicArray};
    uint8_t m_LastDistanceInfinite = 0;
    ScriptingGCHandleRecord m_SpheresHandle;
    CullingGroupEventReceiver m_EventReceiver = nullptr;
    void* m_EventReceiverData = nullptr;
};

/// The enabled culling groups.
class CullingGroups
{
public:
    CullingGroups();
    ~CullingGroups();

    /// Appends the group and stores its index in it.
    void Add(CullingGroup& group);
    /// Moves the last group into the group's slot (updating its index) and marks the group -1.
    void Remove(CullingGroup& group);
    const dynamic_array<CullingGroup*>& GetGroups() const { return m_Groups; }

    /// Updates the state bytes of every enabled group for the view, then delivers the events of
    /// each group whose target camera is `cameraInstanceID` (a group a receiver disables or
    /// disposes on the way gets no further call).
    void CullForCamera(const CullingParameters& parameters, int32_t cameraInstanceID, const CullingOutput& output,
        CullResults& results);

    /// The state bytes of every listed group for the view in jobs of at least
    /// kMinSpheresPerCullingGroupJob spheres (a job may hold pieces of several groups) into
    /// `fence`: the planes and the distance bands, then, when the view culls with occlusion, the
    /// occlusion back end's sphere test. Nothing when no group has spheres. Main thread; the
    /// groups' spheres and states must not change until the fence.
    void ScheduleCullingJob(const CullingParameters& parameters, const CullingOutput& output, JobFence& fence);

private:
    bool Contains(const CullingGroup* group) const;

    dynamic_array<CullingGroup*> m_Groups{kMemRenderer};
};

/// The manager, made on first use under "Renderer" and freed at shutdown.
CullingGroups& GetCullingGroups();

/*
 * Spreads the marked bit from the roots through the candidate list. MarkInstanceID turns an
 * instance ID into a candidate index, Mark sets the bit and queues the index, and ScanObject later
 * marks what that object refers to, by a path for its exact class or by the remap transfer, whose
 * functor leads back to MarkInstanceID. Marking only queues and does not scan, so a long reference
 * chain grows the work stack and not the call stack. A managed walk collects its roots while
 * objects are scanned, and has to be ended before Release, because its last reports can still need
 * the transfer.
 */
#include "Runtime/Player/Unloading/UnloadMarker.h"

#include <atomic>
#include <new>

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/BaseLevels/Component.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/Object.h"
#include "Runtime/Objects/Scripting/ScriptComponentServices.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Player/Unloading/NoReferenceScanClassSet.h"
#include "Runtime/Player/Unloading/UnloadClassScans.h"
#include "Runtime/Player/Unloading/UnloadRemapFunctor.h"
#include "Runtime/Player/Unloading/UnloadUnusedAssets.h"
#include "Runtime/Player/Unloading/UnloadUnusedAssetsServices.h"
#include "Runtime/Serialization/Remap/PPtrRemapTransfer.h"

namespace
{
/// The options the scan's remap transfer runs with (bits other subsystems' field lists test).
constexpr uint32_t kUnloadScanTransferOptions = 0x2002000;

// A null or unnumbered record matches no candidate, so the object falls through to the next path
// in ScanObject.
bool UnloadMarkerIsExactClass(uint32_t classIndex, const TypeRecord* type)
{
    return type != nullptr && type->HasRuntimeIndex() && classIndex == type->runtimeTypeIndex;
}

void ReportLiveManagedObjectsToMarker(ScriptingObjectPtr const* objects, int32_t count, void* userData)
{
    ReportLiveManagedObjects(objects, count, *static_cast<UnloadMarker*>(userData));
}

// The coroutine visitor receives a single user pointer, so the walk state and the function that
// feeds it travel together. The struct lives on the stack of ScanScriptComponent and is valid only
// during that forEachCoroutineObject call.
struct UnloadCoroutineWalk
{
    void* walk;
    void (*addFromRoot)(ScriptingObjectPtr root, void* walk);
};

void AddCoroutineObjectToWalk(ScriptingObjectPtr object, void* userData)
{
    const UnloadCoroutineWalk& coroutineWalk = *static_cast<const UnloadCoroutineWalk*>(userData);
    if (object != nullptr)
        coroutineWalk.addFromRoot(object, coroutineWalk.walk);
}
} // namespace

int32_t UnloadRemapFunctor::Remap(int32_t instanceID, uint32_t metaFlags)
{
    (void)metaFlags;
    MarkObjectUsed(instanceID, m_Marker);
    return instanceID;
}

UnloadMarker::UnloadMarker(UnloadCandidateList& candidates, const UnloadCandidateMap& map,
    bool includeManagedReferences)
    : m_Candidates(candidates)
    , m_Map(map)
{
    // The functor is built first because the transfer is given a pointer to it; Release takes them
    // down in the opposite order.
    m_Functor = new (AllocateMemory(sizeof(UnloadRemapFunctor), alignof(UnloadRemapFunctor), kMemTempAlloc))
        UnloadRemapFunctor(*this);
    m_Transfer = new (AllocateMemory(sizeof(PPtrRemapTransfer), alignof(PPtrRemapTransfer), kMemTempAlloc))
        PPtrRemapTransfer();
    m_Transfer->Init(kUnloadScanTransferOptions, false);
    m_Transfer->SetRemapFunctor(m_Functor);
    // The walk gets this marker as its user data, so its reports mark into the same candidates. If
    // beginLivenessWalk answers null, m_ManagedWalk stays null and script components are scanned
    // as in a run without managed references.
    if (includeManagedReferences && HasUnloadLivenessWalk())
        m_ManagedWalk = GetUnloadUnusedAssetsServices().beginLivenessWalk(
            uint32_t(candidates.size()), &ReportLiveManagedObjectsToMarker, this);
}

UnloadMarker::~UnloadMarker()
{
    // Ending the walk drains the work stack, which can call ScanCommon, so the transfer must still
    // exist at this point. After an explicit EndManagedWalk and Release both calls find null
    // pointers and have nothing left to end or free.
    EndManagedWalk();
    Release();
}

void UnloadMarker::Mark(uint32_t index, UnloadIndexList& list)
{
    // The bit is set without looking at its old value: a caller passes an index that is not marked
    // yet, or the index would be queued twice. A class in the no-reference set still gets the bit,
    // so the object is kept, but it is not queued for scanning.
    UnloadCandidate& candidate = m_Candidates[index];
    candidate.marked = 1;
    if (!IsNoReferenceScanClass(candidate.classIndex))
        list.push_back(index);
}

void UnloadMarker::MarkInstanceID(int32_t instanceID, UnloadIndexList& list)
{
    if (instanceID == 0)
        return;
    // A negative index means the ID is not a candidate, for example a scene GameObject that
    // classification removed. The test of the marked bit queues each object at most once, which is
    // what ends cycles such as parent and child Transforms.
    const int64_t index = m_Map.Find(instanceID);
    if (index < 0 || m_Candidates[size_t(index)].marked)
        return;
    Mark(uint32_t(index), list);
}

void UnloadMarker::ReserveWorkStack()
{
    m_WorkStack.reserve(m_Candidates.size());
}

void UnloadMarker::ScanFromRoots(const UnloadIndexList& roots)
{
    // The counter is what a parallel scan would share; here one thread takes the roots from the
    // last to the first.
    std::atomic<int64_t> remaining{int64_t(roots.size())};
    for (;;)
    {
        // fetch_sub answers the old value, hence the extra subtraction: with three roots the loop
        // takes indices 2, 1 and 0, then gets -1 and stops. With no roots it stops at once, and
        // the drain after the loop does all the scanning.
        const int64_t next = remaining.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (next < 0)
            break;
        ScanObject(roots[size_t(next)]);
        DrainWorkStack();
    }
    // What the hooks and the managed walk marked before any root was scanned.
    DrainWorkStack();
}

void UnloadMarker::DrainWorkStack()
{
    // Scanning can push more indices, so emptiness is tested again each round; the index is popped
    // before its scan so that new entries do not bury it.
    while (!m_WorkStack.empty())
    {
        const uint32_t index = m_WorkStack.back();
        m_WorkStack.pop_back();
        ScanObject(index);
    }
}

void UnloadMarker::ScanObject(uint32_t index)
{
    const UnloadCandidate candidate = m_Candidates[index];
    Object& object = *candidate.object;
    const bool persistent = candidate.persistent != 0;

    // The built-in paths are tested before the installed table, so a scan function installed for
    // one of these three classes would not be consulted.
    if (UnloadMarkerIsExactClass(candidate.classIndex, GameObject::GetClassTypeRecord()))
    {
        if (!persistent)
            return;
        for (const ComponentPair& pair : static_cast<GameObject&>(object).GetComponentPairs())
        {
            if (pair.component != nullptr)
                MarkObjectUsed(pair.component->GetInstanceID(), *this);
        }
        return;
    }
    if (UnloadMarkerIsExactClass(candidate.classIndex, Transform::GetClassTypeRecord()))
    {
        const Transform& transform = static_cast<Transform&>(object);
        MarkComponentGameObject(transform, persistent, *this);
        for (const Transform* child : transform.GetChildren())
        {
            if (child != nullptr)
                MarkObjectUsed(child->GetInstanceID(), *this);
        }
        // Marking the father as well as the children means that one reached Transform brings in
        // its whole hierarchy, not only the part below it.
        if (const Transform* father = transform.GetParent())
            MarkObjectUsed(father->GetInstanceID(), *this);
        return;
    }
    if (UnloadMarkerIsExactClass(candidate.classIndex, &GetScriptComponentTypeRecord()))
    {
        ScanScriptComponent(object, persistent);
        return;
    }
    // An installed scan replaces the common scan completely: a reference it does not mark is not
    // followed from this object.
    if (const UnloadClassScan scan = GetUnloadClassScan(candidate.classIndex))
    {
        scan(object, persistent, *this);
        return;
    }
    ScanCommon(object);
}

void UnloadMarker::ScanScriptComponent(Object& object, bool persistent)
{
    Component& behaviour = static_cast<Component&>(object);
    MarkComponentGameObject(behaviour, persistent, *this);
    // This also covers script components scanned after EndManagedWalk has cleared the pointer.
    if (m_ManagedWalk == nullptr)
    {
        ScanCommon(object);
        return;
    }
    // With managed references the behaviour's fields live in its managed object, which the walk
    // follows; the native transfer would only see the script reference.
    if (const auto getScript = GetScriptComponentServices().getScriptInstanceID)
        MarkObjectUsed(getScript(behaviour), *this);
    const UnloadUnusedAssetsServices& services = GetUnloadUnusedAssetsServices();
    if (services.getBehaviourManagedObject != nullptr)
    {
        // The walk's functions need no null test here, because a walk is begun only after
        // HasUnloadLivenessWalk has found all of them set. The managed object is only added as a
        // root; the engine objects it leads to come back through ReportLiveManagedObjectsToMarker.
        if (ScriptingObjectPtr managed = services.getBehaviourManagedObject(behaviour))
            services.addLivenessFromRoot(managed, m_ManagedWalk);
    }
    if (services.forEachCoroutineObject != nullptr)
    {
        UnloadCoroutineWalk coroutineWalk{m_ManagedWalk, services.addLivenessFromRoot};
        services.forEachCoroutineObject(behaviour, &AddCoroutineObjectToWalk, &coroutineWalk);
    }
}

void UnloadMarker::ScanCommon(Object& object)
{
    if (m_Transfer != nullptr)
        object.TransferReferenceRemap(*m_Transfer);
}

void UnloadMarker::AddManagedStatics()
{
    if (m_ManagedWalk != nullptr)
        GetUnloadUnusedAssetsServices().addLivenessFromStatics(m_ManagedWalk);
}

void UnloadMarker::EndManagedWalk()
{
    if (m_ManagedWalk == nullptr)
        return;
    void* walk = m_ManagedWalk;
    // The pointer is cleared after this call and before the drain. Reports that arrive during the
    // call only queue objects, and the drain then scans them without touching the finished walk.
    GetUnloadUnusedAssetsServices().endLivenessWalk(walk);
    m_ManagedWalk = nullptr;
    // The last reports may have marked objects that still have to be scanned; a script component
    // among them can no longer join the walk and gets the common scan.
    DrainWorkStack();
}

void UnloadMarker::Release()
{
    m_WorkStack.clear();
    m_WorkStack.shrink_to_fit();
    if (m_Transfer != nullptr)
    {
        // The memory came from AllocateMemory with placement new, so the destructor is called by
        // hand and the block goes back under the same label. Setting the pointer to null allows
        // Release to run again from the destructor.
        m_Transfer->~PPtrRemapTransfer();
        FreeMemory(m_Transfer, kMemTempAlloc);
        m_Transfer = nullptr;
    }
    if (m_Functor != nullptr)
    {
        m_Functor->~UnloadRemapFunctor();
        FreeMemory(m_Functor, kMemTempAlloc);
        m_Functor = nullptr;
    }
}

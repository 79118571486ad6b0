/*
 * Stores one record per LOD group and, for each camera, a mask and a fade value per group. The
 * group list and the arrays of every camera record run in parallel, so appending, removing and
 * clearing are applied to all of them alike. Entry 0 stands for no group. GetCameraLODData() finds
 * or creates the camera's record, evaluates it when enough time has passed and returns pointers
 * into it. The static part creates the global manager at startup and keeps the table that finds
 * the other managers by data index.
 */
#include "Runtime/Rendering/Culling/LODGroupManager.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "Runtime/Core/Application/ApplicationServices.h"
#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Pools/IndexFreeList.h"
#include "Runtime/Memory/Startup/RuntimeInitializeAndCleanup.h"
#include "Runtime/Objects/TransformDispatch/TransformChangeDispatch.h"
#include "Runtime/Objects/TransformDispatch/TransformChangeKind.h"
#include "Runtime/Rendering/Culling/CullingParameters.h"

// The transform change systems of the groups' transforms: moved or turned, and scaled. -1 while not
// registered. The component-facing half of the manager reads them too.
int32_t s_LODPositionSystem = -1;
int32_t s_LODScaleSystem = -1;

namespace
{
// What a non-positive bias becomes: it divides the view factor, and 0 would cull every group.
constexpr float kLODManagerSmallestBias = 0.0001f;
// A camera is evaluated at most once per millisecond (the single-precision value, as stored).
constexpr double kLODManagerMinimumUpdateInterval = static_cast<double>(0.001f);
constexpr float kLODManagerPi = 3.14159274f;

LODGroupManager* s_LODGroupManager = nullptr;
IndexFreeList* s_LODDataIndexFreeList = nullptr;
alignas(IndexFreeList) unsigned char s_LODDataIndexFreeListStorage[sizeof(IndexFreeList)];

IndexFreeList& GetLODDataIndexFreeList()
{
    // Built in static storage on first use. A call after DestroyLODDataIndexFreeList() would build
    // it again, so code that runs during shutdown tests the pointer instead.
    if (s_LODDataIndexFreeList == nullptr)
        s_LODDataIndexFreeList = new (s_LODDataIndexFreeListStorage) IndexFreeList(kMemRenderer);
    return *s_LODDataIndexFreeList;
}

/// The managers by LOD data index, so that a camera's culling finds the ones the terrain module
/// made for its trees; held only while any is listed.
dynamic_array<LODGroupManager*>* s_LODManagersByIndex = nullptr;
alignas(dynamic_array<LODGroupManager*>) unsigned char s_LODManagersByIndexStorage[sizeof(dynamic_array<LODGroupManager*>)];

void ListLODGroupManager(int32_t index, LODGroupManager* manager)
{
    // Index 0 is the global manager's, which the collection names itself.
    if (index <= 0)
        return;
    if (s_LODManagersByIndex == nullptr)
    {
        // Taking a manager out when there is no table needs no work, so none is created for it.
        if (manager == nullptr)
            return;
        s_LODManagersByIndex = new (s_LODManagersByIndexStorage) dynamic_array<LODGroupManager*>(kMemRenderer);
    }
    dynamic_array<LODGroupManager*>& list = *s_LODManagersByIndex;
    // Gaps are filled with null: listing index 3 in an empty table makes four entries, of which 0
    // to 2 are null.
    if (size_t(index) >= list.size())
        list.resize_initialized(size_t(index) + 1, nullptr);
    list[size_t(index)] = manager;
    // Entry 0 stays null because index 0 returns above, so the table goes away together with its
    // last manager. Its storage is static, so only the destructor runs.
    if (manager == nullptr && std::all_of(list.begin(), list.end(), [](LODGroupManager* m) { return m == nullptr; }))
    {
        list.~dynamic_array();
        s_LODManagersByIndex = nullptr;
    }
}

void DestroyLODDataIndexFreeList()
{
    if (s_LODDataIndexFreeList == nullptr)
        return;
    s_LODDataIndexFreeList->~IndexFreeList();
    s_LODDataIndexFreeList = nullptr;
}

void RegisterLODGroupTransformSystems()
{
    TransformChangeDispatch* dispatch = GetTransformChangeDispatch();
    if (dispatch == nullptr)
        return;
    // The -1 test keeps a second call from registering the same system twice. Without a dispatch
    // both IDs stay -1.
    if (s_LODPositionSystem == -1)
        s_LODPositionSystem = dispatch->RegisterSystem(kPositionChanged | kRotationChanged);
    if (s_LODScaleSystem == -1)
        s_LODScaleSystem = dispatch->RegisterSystem(kScaleChanged);
}

void UnregisterLODGroupTransformSystems()
{
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatch())
    {
        dispatch->UnregisterSystem(s_LODPositionSystem);
        dispatch->UnregisterSystem(s_LODScaleSystem);
    }
    s_LODPositionSystem = -1;
    s_LODScaleSystem = -1;
}

void CreateLODGroupManager(void*)
{
    GetLODDataIndexFreeList();
    void* memory = AllocateMemory(sizeof(LODGroupManager), 16, kMemRenderer);
    s_LODGroupManager = new (memory) LODGroupManager(kMemRenderer);
    RegisterLODGroupTransformSystems();
}

void DestroyLODGroupManager(void*)
{
    if (s_LODGroupManager != nullptr)
    {
        s_LODGroupManager->~LODGroupManager();
        FreeMemory(s_LODGroupManager, kMemRenderer);
        s_LODGroupManager = nullptr;
    }
    // The list goes after the global manager, whose destructor returns its data index to it.
    DestroyLODDataIndexFreeList();
    UnregisterLODGroupTransformSystems();
}

RegisterRuntimeInitializeAndCleanup s_LODGroupManagerRegistration(&CreateLODGroupManager, &DestroyLODGroupManager, 0);

LODGroupData MakeEmptyLODGroupData()
{
    LODGroupData data{};
    return data;
}
} // namespace

LODGroupManager* GetLODGroupManager()
{
    return s_LODGroupManager;
}

void CollectLODGroupManagers(const LODCameraContext& context, dynamic_array<LODGroupManager*>& out, bool skipTerrain)
{
    // The other managers are the terrain trees', each evaluated by the camera whose trees it
    // selects (the terrain puts it into that camera's table); listed all together, a released
    // camera's records leave every one of them.
    (void)context;
    const uint32_t slots = GetLODDataIndexFreeList().GetSlotCount();
    // At least one entry is made, so out[0] exists even before any data index has been allocated.
    const size_t count = std::max<size_t>(slots, 1);
    out.clear();
    out.reserve(count);
    out.resize_initialized(count, nullptr);
    out[0] = s_LODGroupManager;
    // The result keeps its full length with null entries when the terrain managers are skipped, so
    // a position in it still equals a data index.
    if (skipTerrain || s_LODManagersByIndex == nullptr)
        return;
    const dynamic_array<LODGroupManager*>& listed = *s_LODManagersByIndex;
    for (size_t i = 1; i < count && i < listed.size(); ++i)
        out[i] = listed[i];
}

// Camera records.

void CameraLODData::AddGroup()
{
    // Mask 0 means the new group has no active level for this camera until the next evaluation.
    activeLODMask.push_back(0);
    lodFade.push_back(0.0f);
}

void CameraLODData::RemoveGroup(uint32_t index)
{
    if (index >= activeLODMask.size())
        return;
    // This must be the same move that RemoveLODGroupRecord() makes in m_Groups, or masks would
    // belong to the wrong groups. Removing index 1 from masks {0, 1, 2, 4} leaves {0, 4, 2}.
    activeLODMask[index] = activeLODMask.back();
    lodFade[index] = lodFade.back();
    activeLODMask.pop_back();
    lodFade.pop_back();
}

bool CameraLODData::BeginUpdate(double now)
{
    // A refused call leaves lastUpdateTime alone, so frequent calls cannot put off the next
    // evaluation. After an update at 10.0 s, a call at 10.0005 s is refused and one at 10.002 s is
    // accepted.
    if (now - lastUpdateTime <= kLODManagerMinimumUpdateInterval)
        return false;
    lastUpdateTime = now;
    return true;
}

// The manager.

LODGroupManager::LODGroupManager(MemLabelIdentifier label)
    : m_LODDataIndex(static_cast<int32_t>(GetLODDataIndexFreeList().Allocate()) - 1)
    , m_Groups(label)
    , m_LODBias(1.0f)
    , m_MaximumLODLevel(0)
    , m_CrossFadeAnimationDuration(0.5f)
    , m_CameraLODData(label)
{
    // The placeholder at index 0 lets 0 mean no group: AppendGroup() returns it on failure, and
    // the functions that take an index ignore it.
    m_Groups.push_back(MakeEmptyLODGroupData());
    ListLODGroupManager(m_LODDataIndex, this);
}

LODGroupManager::~LODGroupManager()
{
    ListLODGroupManager(m_LODDataIndex, nullptr);
    while (!m_CameraLODData.empty())
        DestroyCameraRecord(m_CameraLODData.size() - 1);
    // The constructor took 1 off the allocated number, so it is added back here: slot 4 became
    // data index 3 and returns as 4. The pointer is tested directly because the getter would
    // create a new list.
    if (s_LODDataIndexFreeList != nullptr && m_LODDataIndex >= 0)
        s_LODDataIndexFreeList->Free(static_cast<uint32_t>(m_LODDataIndex) + 1);
}

void LODGroupManager::DestroyCameraRecord(size_t index)
{
    CameraLODData* record = m_CameraLODData[index];
    // The last record takes the freed place, so a caller walking the array must look at the same
    // index again.
    m_CameraLODData[index] = m_CameraLODData.back();
    m_CameraLODData.pop_back();
    // The records were allocated under the array's label, so they are freed under it too.
    const MemLabelIdentifier label = m_CameraLODData.GetMemoryLabel();
    record->~CameraLODData();
    FreeMemory(record, label);
}

uint32_t LODGroupManager::AppendGroup(int32_t contextInstanceID)
{
    // The placeholder counts towards the limit, so the number of real groups is one lower.
    if (m_Groups.size() >= kMaximumLODGroupEntries)
    {
        ReportLogEntry("Reaching maximum allowed number of LODGroups. Skipping.", 0, __FILE__, __LINE__,
            kLogModeWarning, contextInstanceID);
        return 0;
    }
    const uint32_t index = static_cast<uint32_t>(m_Groups.size());
    m_Groups.push_back(MakeEmptyLODGroupData());
    // Growing can move the arrays, so pointers from an earlier GetCameraLODData() must not be used
    // after a group is added.
    for (CameraLODData* record : m_CameraLODData)
        record->AddGroup();
    return index;
}

uint32_t LODGroupManager::AddLODGroupRecord(const LODGroupRecordSource& source, const Vector3f& worldReferencePoint,
    float worldSize)
{
    const uint32_t index = AppendGroup(source.instanceID);
    if (index != 0)
        BuildLODGroupRecord(m_Groups[index], source, nullptr, worldReferencePoint, worldSize);
    return index;
}

void LODGroupManager::UpdateLODGroupRecord(uint32_t index, const LODGroupRecordSource& source,
    const Vector3f& worldReferencePoint, float worldSize)
{
    if (index != 0 && index < m_Groups.size())
        BuildLODGroupRecord(m_Groups[index], source, nullptr, worldReferencePoint, worldSize);
}

void LODGroupManager::RemoveLODGroupRecord(uint32_t index)
{
    if (index == 0 || index >= m_Groups.size())
        return;
    const uint32_t last = static_cast<uint32_t>(m_Groups.size()) - 1;
    // The last group takes over the freed index: with entries 0 to 4, removing 2 moves entry 4 to
    // 2. Nothing here tells that group's owner, so the caller must pass on the new index.
    m_Groups[index] = m_Groups[last];
    m_Groups.pop_back();
    for (CameraLODData* record : m_CameraLODData)
        record->RemoveGroup(index);
}

void LODGroupManager::Reserve(size_t count)
{
    // The count includes the placeholder, so n groups need n + 1. Sizes do not change, only
    // capacity.
    m_Groups.reserve(count);
    for (CameraLODData* record : m_CameraLODData)
    {
        record->activeLODMask.reserve(count);
        record->lodFade.reserve(count);
    }
}

void LODGroupManager::Clear()
{
    // The placeholder stays. Group indices given out before this call no longer name their groups.
    m_Groups.resize_initialized(1);
    for (CameraLODData* record : m_CameraLODData)
    {
        record->activeLODMask.resize_initialized(1);
        record->lodFade.resize_initialized(1);
    }
}

void LODGroupManager::SetForcedLODMask(uint32_t index, uint8_t mask)
{
    // The new mask shows at a camera's next evaluation, not in results already handed out.
    if (index != 0 && index < m_Groups.size())
        m_Groups[index].forcedLODMask = mask;
}

void LODGroupManager::SetLODBias(float bias)
{
    // Written as a negated comparison so that NaN is caught along with zero and negative values.
    if (!(bias > 0.0f))
    {
        ReportLogEntry("The LOD bias must be positive; a small positive bias is used instead.", 0, __FILE__, __LINE__,
            kLogModeWarning);
        bias = kLODManagerSmallestBias;
    }
    m_LODBias = bias;
}

bool LODGroupManager::SetCrossFadeAnimationDuration(float seconds)
{
    // The duration divides deltaTime in CalculateLODMasks(), so zero, negative values and NaN are
    // refused and the old duration stays.
    if (!(seconds > 0.0f))
        return false;
    m_CrossFadeAnimationDuration = seconds;
    return true;
}

// Evaluation.

LODDataArray LODGroupManager::GetCameraLODData(int32_t cameraInstanceID, const LODParameters& parameters,
    float deltaTime)
{
    CameraLODData* record = nullptr;
    for (CameraLODData* candidate : m_CameraLODData)
    {
        if (candidate->cameraInstanceID == cameraInstanceID)
        {
            record = candidate;
            break;
        }
    }
    if (record == nullptr)
    {
        const MemLabelIdentifier label = m_CameraLODData.GetMemoryLabel();
        record = new (AllocateMemory(sizeof(CameraLODData), alignof(CameraLODData), label)) CameraLODData(label);
        record->cameraInstanceID = cameraInstanceID;
        // The arrays match m_Groups from the start, placeholder included, because
        // CalculateLODMasks() writes by group index without a bounds check.
        record->activeLODMask.resize_initialized(m_Groups.size(), 0);
        record->lodFade.resize_initialized(m_Groups.size(), 0.0f);
        m_CameraLODData.push_back(record);
    }

    // When the update is refused, the stored values are returned and this call's parameters and
    // deltaTime have no effect. Several requests close together therefore advance the fades only
    // once.
    if (record->BeginUpdate(GetTimeSinceStartup()))
        CalculateLODMasks(parameters, record->activeLODMask.data(), record->lodFade.data(), deltaTime);

    LODDataArray result;
    // These pointers refer to the record's own arrays and are valid only until the arrays grow or
    // the record is destroyed.
    result.m_ActiveLODMasks = record->activeLODMask.data();
    result.m_LODFades = record->lodFade.data();
    result.m_GroupCount = static_cast<uint32_t>(m_Groups.size());
    return result;
}

void LODGroupManager::RemoveStaleCameraLODData()
{
    const double now = GetTimeSinceStartup();
    for (size_t i = 0; i < m_CameraLODData.size();)
    {
        // A record evaluated within the update interval may just have been handed to culling
        // unevaluated: a duration shorter than the interval must not free it under the jobs.
        const double age = now - m_CameraLODData[i]->lastUpdateTime;
        // With a duration of 0.5 s, a record last evaluated 0.6 s ago is freed and one from 0.3 s
        // ago is kept. The index advances only when nothing was removed, since removal puts
        // another record in this place.
        if (age > kLODManagerMinimumUpdateInterval && static_cast<float>(age) > m_CrossFadeAnimationDuration)
            DestroyCameraRecord(i);
        else
            ++i;
    }
}

void LODGroupManager::RemoveCameraLODData(int32_t cameraInstanceID)
{
    for (size_t i = 0; i < m_CameraLODData.size(); ++i)
    {
        if (m_CameraLODData[i]->cameraInstanceID == cameraInstanceID)
        {
            // GetCameraLODData() creates a record only when the camera has none, so the search can
            // stop at the first match.
            DestroyCameraRecord(i);
            return;
        }
    }
}

void LODGroupManager::CalculateLODMasks(const LODParameters& parameters, uint8_t* masks, float* fades,
    float deltaTime) const
{
    float viewFactor;
    if (parameters.m_IsOrthographic != 0)
        viewFactor = 2.0f * parameters.m_OrthographicSize;
    else
        viewFactor = std::tan(parameters.m_FieldOfView / 360.0f * 2.0f * kLODManagerPi * 0.5f) * 2.0f;
    // A bias of 2 halves the factor, so a group is judged as if it were half as far away.
    viewFactor /= m_LODBias;

    fades[0] = 0.0f;
    // Limiting the level to 7 keeps the shifted bit inside the byte: a maximum level of 9 gives 1
    // << 7 = 128.
    const uint32_t startLevel = std::min(static_cast<uint32_t>(m_MaximumLODLevel), 7u);
    const uint8_t startBit = static_cast<uint8_t>(1u << startLevel);
    // The share of a whole cross-fade that this update covers: 0.1 s with a duration of 0.5 s
    // gives 0.2.
    const float fadeStep = deltaTime / m_CrossFadeAnimationDuration;
    const float squaredFactor = viewFactor * viewFactor;
    const size_t count = m_Groups.size();
    for (size_t g = 1; g < count; ++g)
    {
        const LODGroupData& group = m_Groups[g];
        // A forced mask replaces the selection completely, so distance, bias and the maximum level
        // do not matter and no fade is shown.
        if (group.forcedLODMask != 0)
        {
            masks[g] = group.forcedLODMask;
            fades[g] = 0.0f;
            continue;
        }
        float relativeDistance = viewFactor;
        if (parameters.m_IsOrthographic == 0)
        {
            const Vector3f offset = group.worldReferencePoint - parameters.m_CameraPosition;
            // Equals distance times view factor, the biased view height at the group: at distance
            // 10 with factor 1.155 it is 11.55. The straight-line distance is used, so turning the
            // camera in place does not change the result.
            relativeDistance = std::sqrt(Dot(offset, offset) * squaredFactor);
        }
        CalculateLODMask(group, m_MaximumLODLevel, startBit, masks[g], fades[g], relativeDistance, fadeStep);
    }
}

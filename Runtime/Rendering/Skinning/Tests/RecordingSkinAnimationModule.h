/*
 * Answers the renderers' animation calls from tables the test fills and records each pose it
 * writes. Name hashes are first mapped to skeleton indices; a pose request then carries such
 * indices, and the matching matrices are copied to its output. The pose job and the direct call
 * share one routine, so both leave the same kind of record. The mutex guards only the records, so
 * the skeleton matrices must be set before pose jobs run.
 */
#pragma once
// A stand-in animation module for skinned-renderer tests: one designated GameObject carries an
// "Animator" (the GameObject itself stands for it), whose skeleton maps the bone name hashes the
// test enters to indices; its pose job copies the test's skeleton matrices. Publishes itself while
// it lives. Pose requests are recorded from any thread.
#include <array>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "Runtime/Core/Jobs/JobFence.h"
#include "Runtime/Core/Services/AnimatorPoseRequest.h"
#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Objects/Object/Object.h"

class RecordingSkinAnimationModule final : public AnimationModuleInterface
{
public:
    struct PoseRecord
    {
        Object* animator = nullptr;
        std::vector<uint16_t> skeletonIndices;
        int32_t rootSkeletonIndex = 0;
        int32_t boneCount = 0;
        // Whether the request carried shared geometry; only the fact is kept, not the pointer.
        bool heldGeometry = false;
        uint8_t flags = 0;
    };

    RecordingSkinAnimationModule()
    {
        // Set before the interface is published, so a pose job obtained through it already finds
        // its module. The destructor withdraws them in the reverse order.
        s_Published = this;
        SetAnimationModuleInterface(this);
    }
    ~RecordingSkinAnimationModule() override
    {
        SetAnimationModuleInterface(nullptr);
        s_Published = nullptr;
    }
    RecordingSkinAnimationModule(const RecordingSkinAnimationModule&) = delete;
    RecordingSkinAnimationModule& operator=(const RecordingSkinAnimationModule&) = delete;

    bool IsModulePresent() const override { return true; }

    /// The GameObject whose Animator the renderers find; null for none.
    void SetAnimatorGameObject(Object* gameObject) { m_AnimatorGameObject = gameObject; }
    void MapHash(uint32_t hash, uint16_t skeletonIndex) { m_Skeleton[hash] = skeletonIndex; }
    void ForgetHash(uint32_t hash) { m_Skeleton.erase(hash); }
    /// The matrix the pose job writes for `skeletonIndex` (identity for indices never set).
    void SetSkeletonMatrix(uint16_t skeletonIndex, const float matrix[16])
    {
        // Grows the table up to the index and fills the gap with identity: setting index 5 in an
        // empty table creates six matrices, of which 0 to 4 are identity.
        if (skeletonIndex >= m_SkeletonMatrices.size())
            m_SkeletonMatrices.resize(skeletonIndex + 1u, kRecordingSkinIdentity);
        std::memcpy(m_SkeletonMatrices[skeletonIndex].data(), matrix, sizeof(float) * 16);
    }
    // Switches both pose paths: with false, GetPoseJobFunction returns null and
    // ProvideSkinMatrices returns false.
    void SetHasPoseJob(bool hasJob) { m_HasPoseJob = hasJob; }
    /// What the Animator does when it clears its own bindings: fires its event 3.
    void ClearBindings()
    {
        // Only the event is fired; the hash table stays as it is, so a later mapping gives the
        // same indices unless the test changes them.
        if (m_AnimatorGameObject != nullptr)
            m_AnimatorGameObject->InvokeEventCallbacks(kObjectEventAnimation);
    }

    int32_t GetMapCallCount() const { return m_MapCalls; }
    // Returns a copy made under the lock, so the test can read it while jobs are still adding
    // records.
    std::vector<PoseRecord> GetPoseRecords() const
    {
        std::lock_guard<std::mutex> lock(m_PoseMutex);
        return m_PoseRecords;
    }
    // The same fence GetAnimatorJobFence hands out, so a test can act on the one the renderers
    // see.
    JobFence& GetOwnFence() { return m_AnimatorFence; }

    Object* GetAnimatorOf(Object& gameObject) override
    {
        return &gameObject == m_AnimatorGameObject ? m_AnimatorGameObject : nullptr;
    }
    bool MapNameHashesToSkeletonIndices(Object& animator, const uint32_t* hashes, int32_t count, uint16_t* out) override
    {
        // Counted before the checks, so failed mappings are included.
        ++m_MapCalls;
        if (&animator != m_AnimatorGameObject)
            return false;
        for (int32_t i = 0; i < count; ++i)
        {
            auto found = m_Skeleton.find(hashes[i]);
            // One unknown hash fails the whole call; entries before it have already been written
            // to the output.
            if (found == m_Skeleton.end())
                return false;
            out[i] = found->second;
        }
        return true;
    }
    AnimatorPoseJobFunction GetPoseJobFunction() override { return m_HasPoseJob ? &RunRecordingPoseJob : nullptr; }
    JobFence* GetAnimatorJobFence(Object& animator) override
    {
        return &animator == m_AnimatorGameObject ? &m_AnimatorFence : nullptr;
    }
    // Writes the pose at once on the calling thread, without a job.
    bool ProvideSkinMatrices(AnimatorPoseRequest& request) override
    {
        if (!m_HasPoseJob)
            return false;
        WritePose(request);
        return true;
    }

private:
    static constexpr std::array<float, 16> kRecordingSkinIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    // A job function receives only the request, so the module is reached through the static
    // pointer. The module must outlive its pose jobs; once it is gone, the output is left
    // unwritten.
    static void RunRecordingPoseJob(AnimatorPoseRequest* request)
    {
        if (s_Published != nullptr && request != nullptr)
            s_Published->WritePose(*request);
    }

    void WritePose(const AnimatorPoseRequest& request)
    {
        PoseRecord record;
        record.animator = request.animator;
        record.rootSkeletonIndex = request.rootSkeletonIndex;
        record.boneCount = request.boneCount;
        record.heldGeometry = request.sharedGeometry != nullptr;
        record.flags = request.flags;
        for (int32_t i = 0; i < request.boneCount; ++i)
        {
            const uint16_t index = request.skeletonIndices[i];
            record.skeletonIndices.push_back(index);
            // An index beyond the table yields identity instead of reading past its end.
            const std::array<float, 16>& matrix =
                index < m_SkeletonMatrices.size() ? m_SkeletonMatrices[index] : kRecordingSkinIdentity;
            // Each bone takes 16 floats, so bone 2 starts at float 32. The output needs room for
            // 16 times boneCount floats.
            std::memcpy(request.outputMatrices + 16 * i, matrix.data(), sizeof(float) * 16);
        }
        // The record is built before locking, so the lock is held only for the append.
        std::lock_guard<std::mutex> lock(m_PoseMutex);
        m_PoseRecords.push_back(std::move(record));
    }

    static inline RecordingSkinAnimationModule* s_Published = nullptr;

    Object* m_AnimatorGameObject = nullptr;
    std::unordered_map<uint32_t, uint16_t> m_Skeleton;
    std::vector<std::array<float, 16>> m_SkeletonMatrices;
    bool m_HasPoseJob = true;
    int32_t m_MapCalls = 0;
    JobFence m_AnimatorFence;
    mutable std::mutex m_PoseMutex;
    std::vector<PoseRecord> m_PoseRecords;
};

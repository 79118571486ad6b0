#include "Runtime/Animation/Optimization/AnimatorSkeletonPoseAccess.h"

#include <atomic>

namespace
{
// Read by the skin job's workers while the main thread may install or clear it.
std::atomic<const AnimatorSkeletonPoseAccess*> s_Access{nullptr};
} // namespace

void SetAnimatorSkeletonPoseAccess(const AnimatorSkeletonPoseAccess* access)
{
    s_Access.store(access, std::memory_order_release);
}

const AnimatorSkeletonPoseAccess* GetAnimatorSkeletonPoseAccess()
{
    return s_Access.load(std::memory_order_acquire);
}

// Seeded random hierarchy edits (create, re-parent with and without the world pose, reorder,
// pose writes, destroy), each followed by a check of every block invariant and of every world
// matrix against a naive recursive product of local matrices over the object links.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Objects/Transform/Tests/TransformParentingTestScene.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Transform/TransformHierarchy.h"

namespace
{
/// Describes the first broken invariant of the tree under `root`, or answers the empty string.
std::string CheckBlockOfRoot(Transform& root)
{
    TransformHierarchy* block = root.GetHierarchy();
    if (block == nullptr)
        return "root without block";
    if (root.GetHierarchyIndex() != 0)
        return "root not in slot 0";
    if (block->parentIndex[0] != -1 || block->prevIndex[0] != -1)
        return "slot 0 has a parent or a predecessor";

    // The expected depth-first order, straight from the object links.
    std::vector<Transform*> order;
    std::vector<Transform*> pending{&root};
    while (!pending.empty())
    {
        Transform* transform = pending.back();
        pending.pop_back();
        order.push_back(transform);
        const dynamic_array<Transform*>& children = transform->GetChildren();
        for (size_t i = children.size(); i-- > 0;)
        {
            if (children[i]->GetParent() != transform)
                return "child whose father is not its parent";
            pending.push_back(children[i]);
        }
    }
    if (order.size() > block->capacity || block->subtreeSize[0] != int32_t(order.size()))
        return "transform count differs from subtreeSize[0] or exceeds the capacity";

    std::vector<int> seen(block->capacity, 0);
    int32_t slot = 0;
    int32_t previous = -1;
    for (size_t i = 0; i < order.size(); ++i)
    {
        Transform* transform = order[i];
        if (slot < 0 || uint32_t(slot) >= block->capacity)
            return "chain ends early or leaves the block";
        if (seen[size_t(slot)]++ != 0)
            return "chain visits a slot twice";
        if (block->prevIndex[slot] != previous)
            return "prevIndex disagrees with the chain";
        if (transform->GetHierarchy() != block || transform->GetHierarchyIndex() != slot)
            return "transform does not name its slot";
        if (block->transformObjects[slot] != transform)
            return "transformObjects does not name the transform";
        const Transform* father = transform->GetParent();
        if (slot != 0 && block->parentIndex[slot] != father->GetHierarchyIndex())
            return "parentIndex differs from the father's slot";
        int32_t expectedSize = 1;
        for (size_t j = i + 1; j < order.size() && order[j]->IsChildOf(transform); ++j)
            ++expectedSize;
        if (block->subtreeSize[slot] != expectedSize)
            return "subtreeSize differs from the subtree";
        previous = slot;
        slot = block->nextIndex[slot];
    }
    if (slot != -1)
        return "chain goes on after the last transform";

    previous = -1;
    size_t freeCount = 0;
    for (int32_t free = block->freeHead; free != -1; free = block->nextIndex[free])
    {
        if (uint32_t(free) >= block->capacity || seen[size_t(free)]++ != 0)
            return "free chain leaves the block or meets a used slot";
        if (block->prevIndex[free] != previous)
            return "free chain's prevIndex disagrees";
        previous = free;
        ++freeCount;
    }
    if (order.size() + freeCount != block->capacity)
        return "a slot is neither used nor free";
    return "";
}

/// The naive reference: the world matrix as the product of local matrices, parents first, by
/// recursion over the object links.
void NaiveWorldMatrices(Transform& transform, const Matrix4x4f& parentWorld, std::vector<std::pair<Transform*, Matrix4x4f>>& out)
{
    Matrix4x4f local;
    local.SetTRS(transform.GetLocalPosition(), transform.GetLocalRotation(), transform.GetLocalScale());
    Matrix4x4f world = parentWorld;
    world *= local;
    out.emplace_back(&transform, world);
    for (Transform* child : transform.GetChildren())
        NaiveWorldMatrices(*child, world, out);
}

class TransformHierarchyStress : public testing::Test
{
protected:
    TransformParentingTestScene scene;
    std::vector<Transform*> live;
    std::mt19937 random;

    float Uniform(float low, float high) { return std::uniform_real_distribution<float>(low, high)(random); }
    size_t Pick(size_t count) { return std::uniform_int_distribution<size_t>(0, count - 1)(random); }

    Vector3f RandomPosition() { return Vector3f(Uniform(-3, 3), Uniform(-3, 3), Uniform(-3, 3)); }
    Quaternionf RandomRotation()
    {
        return NormalizeSafe(Quaternionf(Uniform(-1, 1), Uniform(-1, 1), Uniform(-1, 1), Uniform(-1, 1)));
    }
    // Scales stay near 1 (one in eight mirrored) so that products over deep chains keep float
    // precision; zero scales are covered by the pose tests.
    Vector3f RandomScale()
    {
        const float sign = Pick(8) == 0 ? -1.0f : 1.0f;
        return Vector3f(sign * Uniform(0.8f, 1.25f), Uniform(0.8f, 1.25f), Uniform(0.8f, 1.25f));
    }

    Transform& Create()
    {
        Transform& transform = scene.CreateGameObject("t" + std::to_string(live.size()));
        transform.SetLocalPositionRotationScale(RandomPosition(), RandomRotation(), RandomScale());
        live.push_back(&transform);
        return transform;
    }

    void Destroy(Transform& transform)
    {
        std::vector<Transform*> subtree;
        std::vector<Transform*> pending{&transform};
        while (!pending.empty())
        {
            Transform* next = pending.back();
            pending.pop_back();
            subtree.push_back(next);
            for (Transform* child : next->GetChildren())
                pending.push_back(child);
        }
        scene.DestroyGameObject(transform);
        for (Transform* gone : subtree)
            live.erase(std::find(live.begin(), live.end(), gone));
    }

    Transform* PickOrNull(size_t nullChance)
    {
        if (Pick(nullChance) == 0)
            return nullptr;
        return live[Pick(live.size())];
    }

    void CheckEverything(const std::string& step)
    {
        size_t counted = 0;
        for (Transform* transform : live)
        {
            if (transform->GetParent() != nullptr)
                continue;
            const std::string broken = CheckBlockOfRoot(*transform);
            ASSERT_EQ(broken, "") << step;
            std::vector<std::pair<Transform*, Matrix4x4f>> expected;
            Matrix4x4f identity;
            identity.SetIdentity();
            NaiveWorldMatrices(*transform, identity, expected);
            counted += expected.size();
            for (const auto& [node, world] : expected)
            {
                const Matrix4x4f actual = node->GetLocalToWorldMatrix();
                for (int i = 0; i < 16; ++i)
                    ASSERT_NEAR(actual[i], world[i], 2e-3f * std::max(1.0f, std::fabs(world[i]))) << step << ", element " << i;
            }
        }
        ASSERT_EQ(counted, live.size()) << step << ": a live transform is in no tree";
    }

    void Run(uint32_t seed, int steps)
    {
        random.seed(seed);
        for (int i = 0; i < 8; ++i)
            Create();
        for (int step = 0; step < steps; ++step)
        {
            const std::string where = "seed " + std::to_string(seed) + ", step " + std::to_string(step);
            const size_t action = Pick(live.size() > 60 ? 10 : 8);
            if (live.empty() || action == 0)
            {
                Transform& created = Create();
                if (Transform* parent = PickOrNull(3); parent != nullptr && parent != &created)
                {
                    ASSERT_TRUE(created.SetParent(parent, Pick(2) == 0 ? 1 : 2)) << where;
                }
            }
            else if (action <= 3)
            {
                Transform& moved = *live[Pick(live.size())];
                Transform* parent = PickOrNull(5);
                const bool keepWorld = Pick(2) == 0;
                const Vector3f before = moved.GetPosition();
                const bool refused = parent != nullptr && parent->IsChildOf(&moved);
                const Transform* oldParent = moved.GetParent();
                ASSERT_EQ(moved.SetParent(parent, keepWorld ? 1 : 2), !refused || parent == oldParent) << where;
                if (refused && parent != oldParent)
                    ASSERT_EQ(moved.GetParent(), oldParent) << where;
                else
                    ASSERT_EQ(moved.GetParent(), parent) << where;
                // Float error of the walks up and down the chains stays far below this; a wrong
                // conversion is off by whole units.
                if (keepWorld)
                {
                    const Vector3f after = moved.GetPosition();
                    for (int axis = 0; axis < 3; ++axis)
                        ASSERT_NEAR(after[axis], before[axis], 2e-3f * std::max(1.0f, std::fabs(before[axis]))) << where;
                }
            }
            else if (action <= 5)
            {
                Transform& moved = *live[Pick(live.size())];
                static const int32_t kIndices[] = {0, 1, 2, -1, 0x7FFFFFFF, 5};
                const int32_t index = kIndices[Pick(std::size(kIndices))];
                moved.SetSiblingIndex(index, Pick(2) == 0);
                if (const Transform* parent = moved.GetParent())
                {
                    const int32_t last = int32_t(parent->GetChildren().size()) - 1;
                    const int32_t expected = index < 0 || index > last ? last : index;
                    ASSERT_EQ(moved.GetSiblingIndex(), expected) << where;
                }
            }
            else if (action <= 7)
            {
                Transform& posed = *live[Pick(live.size())];
                switch (Pick(3))
                {
                case 0: posed.SetLocalPosition(RandomPosition()); break;
                case 1: posed.SetRotation(RandomRotation()); break;
                default: posed.SetLocalScale(RandomScale()); break;
                }
            }
            else
            {
                Destroy(*live[Pick(live.size())]);
            }
            // Keeping world poses under random parents lets local positions grow step by step,
            // and with them the float error of every world matrix; pull the far ones back in.
            for (Transform* transform : live)
            {
                if (SqrMagnitude(transform->GetLocalPosition()) > 400.0f)
                    transform->SetLocalPosition(RandomPosition());
            }
            CheckEverything(where);
            if (HasFatalFailure())
                return;
        }
    }
};

TEST_F(TransformHierarchyStress, SeededEditsKeepEveryInvariantAndWorldMatrix)
{
    for (uint32_t seed : {1u, 2u, 3u, 1234u})
    {
        Run(seed, 1500);
        if (HasFatalFailure())
            return;
        while (!live.empty())
            Destroy(*live.front());
    }
}
} // namespace

// Seeded random hierarchy edits (create, re-parent with and without the world pose, reorder,
// pose writes, destroy), each followed by a check of every block invariant, of what each slot
// carries with it through moves (interest of both change systems, the change-message bit, the
// scale type), of the scene's root list, of the change dispatch's queue, and of every world
// matrix (one transform's walk and the whole-tree pass) against a naive recursive product of local
// matrices over the object links.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Messages/EngineMessages.h"
#include "Runtime/Objects/Transform/SceneRootServices.h"
#include "Runtime/Objects/Transform/Tests/TransformTestSupport.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Transform/TransformHierarchy.h"
#include "Runtime/Objects/Transform/TransformTypeBits.h"
#include "Runtime/Objects/Transform/TransformWorldMatrices.h"
#include "Runtime/Objects/TransformDispatch/TransformChangeDispatch.h"
#include "Runtime/Objects/TransformDispatch/TransformChangeKind.h"
#include "Runtime/Objects/TransformDispatch/TransformHierarchyChangeDispatch.h"
#include "Runtime/Objects/TransformDispatch/TransformHierarchyEvent.h"

namespace
{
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

void IgnoreStructureChanges(const TransformHandle* handles, int32_t count)
{
    (void)handles;
    (void)count;
}

class TransformHierarchyStress : public TransformTest
{
protected:
    std::vector<Transform*> live;
    std::mt19937 random;
    /// A change system that watches every transform, so that edits queue their blocks.
    int32_t watcher = -1;
    /// A structure system that watches every transform.
    int32_t structureWatcher = -1;
    /// The active scene, which every new root joins, as a new GameObject does.
    SceneRecord scene;

    void TearDown() override
    {
        GetTransformChangeDispatch()->UnregisterSystem(watcher);
        GetTransformHierarchyChangeDispatch()->UnregisterSystem(structureWatcher);
        while (!scene.roots.IsEmpty())
            RemoveRootFromScene(*scene.roots.Begin()->owner, false);
        TransformTest::TearDown();
    }

    float Uniform(float low, float high) { return std::uniform_real_distribution<float>(low, high)(random); }
    size_t Pick(size_t count) { return std::uniform_int_distribution<size_t>(0, count - 1)(random); }

    // Every draw is a statement of its own: the order in which a call's arguments are evaluated is
    // the compiler's, and a seed must give the same edits whichever compiler built the test. (The
    // draws run last component first, the order g++ gave the arguments they replace.)
    Vector3f RandomPosition()
    {
        const float z = Uniform(-3, 3);
        const float y = Uniform(-3, 3);
        const float x = Uniform(-3, 3);
        return Vector3f(x, y, z);
    }
    Quaternionf RandomRotation()
    {
        const float w = Uniform(-1, 1);
        const float z = Uniform(-1, 1);
        const float y = Uniform(-1, 1);
        const float x = Uniform(-1, 1);
        return NormalizeSafe(Quaternionf(x, y, z, w));
    }
    // Scales stay near 1 (one in eight mirrored) so that products over deep chains keep float
    // precision; zero scales are covered by the pose tests.
    Vector3f RandomScale()
    {
        const float sign = Pick(8) == 0 ? -1.0f : 1.0f;
        const float z = Uniform(0.8f, 1.25f);
        const float y = Uniform(0.8f, 1.25f);
        const float x = sign * Uniform(0.8f, 1.25f);
        return Vector3f(x, y, z);
    }

    /// A new active root in the scene; one in four also hears the transform messages, so that
    /// its slot carries the change-message bit.
    Transform& Create()
    {
        Transform& transform = MakeTransform(("t" + std::to_string(live.size())).c_str(), Pick(4) == 0);
        transform.GetGameObjectPtr()->Activate();
        const Vector3f scale = RandomScale();
        const Quaternionf rotation = RandomRotation();
        const Vector3f position = RandomPosition();
        transform.SetLocalPositionRotationScale(position, rotation, scale);
        const uint32_t slot = uint32_t(transform.GetHierarchyIndex());
        GetTransformChangeDispatch()->SetSystemInterested(transform.GetHierarchy(), slot, watcher, true);
        TransformHierarchyChangeDispatch::SetSystemInterested(transform.GetHierarchy(), slot, structureWatcher, true);
        AddRootToScene(&scene, transform);
        live.push_back(&transform);
        return transform;
    }

    /// Destroys the GameObject of `transform` and its subtree the way destruction does: the
    /// subtree leaves the active lists and its parent's block first, then goes deepest first, so
    /// that the root of a block, which frees it, goes last.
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
        transform.GetGameObjectPtr()->Deactivate(2);
        for (Transform* member : subtree)
            member->GetGameObjectPtr()->SetBeingDestroyed();
        transform.RemoveFromParent(1);
        for (size_t i = subtree.size(); i-- > 0;)
        {
            GameObject* gameObject = subtree[i]->GetGameObjectPtr();
            std::vector<Object*> gone;
            for (int32_t c = gameObject->GetComponentCount(); c-- > 0;)
                gone.push_back(gameObject->GetComponentPtrAtIndex(c));
            gone.push_back(gameObject);
            for (Object* object : gone)
            {
                m_Objects.erase(std::find(m_Objects.begin(), m_Objects.end(), object));
                DestroyObjectInstance(object);
            }
            live.erase(std::find(live.begin(), live.end(), subtree[i]));
        }
    }

    /// Whether the watcher, which hears every kind of change, was told about every transform of
    /// the subtree of `transform`.
    void ExpectSubtreeFlagged(const Transform& transform, const std::string& step)
    {
        const uint64_t watcherBit = uint64_t(1) << watcher;
        const TransformHierarchy& block = *transform.GetHierarchy();
        int32_t slot = transform.GetHierarchyIndex();
        for (int32_t left = block.subtreeSize[slot]; left > 0; --left, slot = block.nextIndex[slot])
            ASSERT_NE(block.changedSystems[slot] & watcherBit, 0u) << step << ": slot " << slot << " not flagged";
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
            ASSERT_EQ(DescribeHierarchyFaults(*transform), "") << step;
            std::vector<std::pair<Transform*, Matrix4x4f>> expected;
            Matrix4x4f identity;
            identity.SetIdentity();
            NaiveWorldMatrices(*transform, identity, expected);
            counted += expected.size();
            // The whole-tree pass must give every slot, wherever edits left it, the same matrix,
            // and leave the free slots' entries alone.
            const TransformHierarchy& block = *transform->GetHierarchy();
            Matrix4x4f poison;
            for (int i = 0; i < 16; ++i)
                poison[i] = std::nanf("");
            std::vector<Matrix4x4f> bySlot(block.capacity, poison);
            ComputeHierarchyWorldMatrices(block, bySlot.data());
            for (const auto& [node, world] : expected)
            {
                const Matrix4x4f actual = node->GetLocalToWorldMatrix();
                const Matrix4x4f& passed = bySlot[size_t(node->GetHierarchyIndex())];
                for (int i = 0; i < 16; ++i)
                {
                    ASSERT_NEAR(actual[i], world[i], 2e-3f * std::max(1.0f, std::fabs(world[i]))) << step << ", element " << i;
                    ASSERT_NEAR(passed[i], world[i], 2e-3f * std::max(1.0f, std::fabs(world[i]))) << step << ", whole-tree pass, element " << i;
                }
            }
            for (int32_t free = block.freeHead; free != -1; free = block.nextIndex[free])
                ASSERT_TRUE(std::isnan(bySlot[size_t(free)][0])) << step << ": the whole-tree pass wrote free slot " << free;
        }
        ASSERT_EQ(counted, live.size()) << step << ": a live transform is in no tree";

        // What a slot carries must survive every move between slots and blocks.
        const uint64_t watcherBit = uint64_t(1) << watcher;
        const uint32_t structureBit = uint32_t(1) << structureWatcher;
        size_t roots = 0;
        for (const Transform* transform : live)
        {
            const TransformHierarchy& block = *transform->GetHierarchy();
            const int32_t slot = transform->GetHierarchyIndex();
            const std::string name = transform->GetName();
            ASSERT_NE(block.interestedSystems[slot] & watcherBit, 0u) << step << ": " << name << " lost its change system";
            ASSERT_NE(block.hierarchyInterest[slot] & structureBit, 0u) << step << ": " << name << " lost its structure system";
            ASSERT_EQ(block.GetChangeMessageBit(slot), transform->GetGameObjectPtr()->HandlesMessage(g_OnTransformChangedMessage))
                << step << ": " << name;
            ASSERT_EQ(block.transformType[slot], ComputeTransformTypeOfScale(transform->GetLocalScale())) << step << ": " << name;

            // Roots are in the scene's list, children in none; all belong to the scene.
            const bool isRoot = transform->GetParent() == nullptr;
            roots += isRoot ? 1 : 0;
            ASSERT_EQ(transform->GetSceneRootNode().IsLinked(), isRoot) << step << ": " << name;
            ASSERT_EQ(transform->GetScene(), &scene) << step << ": " << name;
        }
        size_t listed = 0;
        for (TransformListNode* node = scene.roots.Begin(); node != scene.roots.End() && listed <= roots; node = node->next)
        {
            ++listed;
            ASSERT_EQ(node->owner->GetParent(), nullptr) << step << ": the scene lists a child";
        }
        ASSERT_EQ(listed, roots) << step << ": the scene's root list";

        // The change dispatch's queue holds live blocks only, each at the position it records.
        const TransformChangeDispatch& dispatch = *GetTransformChangeDispatch();
        for (size_t i = 0; i < dispatch.GetQueuedHierarchyCount(); ++i)
        {
            const TransformHierarchy* queued = dispatch.GetQueuedHierarchy(i);
            const bool isLive = std::any_of(live.begin(), live.end(), [queued](const Transform* transform) {
                return transform->GetParent() == nullptr && transform->GetHierarchy() == queued;
            });
            ASSERT_TRUE(isLive) << step << ": queue entry " << i << " is no live block";
            ASSERT_EQ(queued->dispatchQueueIndex, int32_t(i)) << step;
        }
    }

    void Run(uint32_t seed, int steps)
    {
        random.seed(seed);
        watcher = GetTransformChangeDispatch()->RegisterSystem(kAllTransformChangeKinds);
        structureWatcher = GetTransformHierarchyChangeDispatch()->RegisterSystem(
            kHandlesChanged | kChildrenChanged | kHierarchyParentChanged | kWillBeDestroyed, &IgnoreStructureChanges);
        InstallScenes(&scene, &scene);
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
                const Quaternionf rotationBefore = moved.GetRotation();
                const bool refused = parent != nullptr && parent->IsChildOf(&moved);
                const Transform* oldParent = moved.GetParent();
                ASSERT_EQ(moved.SetParent(parent, keepWorld ? 1 : 2), !refused || parent == oldParent) << where;
                if (refused && parent != oldParent)
                    ASSERT_EQ(moved.GetParent(), oldParent) << where;
                else
                    ASSERT_EQ(moved.GetParent(), parent) << where;
                if (!refused && parent != oldParent)
                    ExpectSubtreeFlagged(moved, where);
                // Float error of the walks up and down the chains stays far below this; a wrong
                // conversion is off by whole units.
                if (keepWorld)
                {
                    const Vector3f after = moved.GetPosition();
                    for (int axis = 0; axis < 3; ++axis)
                        ASSERT_NEAR(after[axis], before[axis], 2e-3f * std::max(1.0f, std::fabs(before[axis]))) << where;
                    // q and -q are the same rotation.
                    ASSERT_NEAR(std::fabs(Dot(moved.GetRotation(), rotationBefore)), 1.0f, 1e-4f) << where;
                }
            }
            else if (action <= 5)
            {
                Transform& moved = *live[Pick(live.size())];
                static const int32_t kIndices[] = {0, 1, 2, -1, 0x7FFFFFFF, 5};
                const int32_t index = kIndices[Pick(std::size(kIndices))];
                const bool notify = Pick(2) == 0;
                const bool alreadyThere = moved.GetParent() != nullptr && index >= 0 &&
                    size_t(index) < moved.GetParent()->GetChildren().size() && moved.GetSiblingIndex() == index;
                moved.SetSiblingIndex(index, notify);
                if (const Transform* parent = moved.GetParent())
                {
                    const int32_t last = int32_t(parent->GetChildren().size()) - 1;
                    const int32_t expected = index < 0 || index > last ? last : index;
                    ASSERT_EQ(moved.GetSiblingIndex(), expected) << where;
                    if (notify && !alreadyThere)
                        ExpectSubtreeFlagged(moved, where);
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
            ClearHeard();
            CheckEverything(where);
            if (HasFatalFailure())
                return;
            // A collection now and then takes drained blocks out of the queue.
            if (step % 64 == 63)
                GetTransformChangeDispatch()->DiscardChanges(uint64_t(1) << watcher);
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
        GetTransformChangeDispatch()->UnregisterSystem(watcher);
        GetTransformHierarchyChangeDispatch()->UnregisterSystem(structureWatcher);
    }
}
} // namespace

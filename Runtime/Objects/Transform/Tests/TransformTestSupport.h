#pragma once
// Test support for transforms: a fixture that numbers the classes, makes the active lists, fills
// the message handler table so that a recording component hears the four transform messages,
// initialises the Transform class (its hasChanged system) and destroys what a test made; and a
// scene stand-in with its root list for the scene-root seam.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Objects/BaseLevels/Component.h"
#include "Runtime/Objects/Transform/SceneRootServices.h"
#include "Runtime/Objects/Transform/Transform.h"

class GameObject;

/// Hears OnTransformChanged, OnBeforeTransformParentChanged, OnTransformParentChanged and
/// OnTransformChildrenChanged and records them, with its GameObject's name, in the fixture's list.
class TransformMessageRecorder : public Component
{
    QUELT_DECLARE_OBJECT_CLASS(TransformMessageRecorder, Component)
public:
    TransformMessageRecorder(MemLabelIdentifier label, ObjectCreationMode mode) : Component(label, mode) {}
};

/// One heard message: the receiving GameObject's name, the message name and its int (0 without).
struct HeardTransformMessage
{
    std::string receiver;
    std::string message;
    int32_t value;

    bool operator==(const HeardTransformMessage& other) const
    {
        return receiver == other.receiver && message == other.message && value == other.value;
    }
};
std::ostream& operator<<(std::ostream& stream, const HeardTransformMessage& heard);

/// A scene of the tests: just a root list; the fixture's services hand it out.
class SceneRecord
{
public:
    SceneRootList roots;
    /// GameObjects the joining callback was told about, in order.
    std::vector<GameObject*> joined;
};

class TransformTest : public testing::Test
{
public:
    /// The messages heard since the test started or the last ClearHeard.
    static std::vector<HeardTransformMessage>& Heard();
    static void ClearHeard() { Heard().clear(); }

protected:
    void SetUp() override;
    void TearDown() override;

    /// A bare Transform without GameObject, reset to the identity pose, destroyed when the test ends.
    Transform& MakeBareTransform();
    /// A GameObject named `name` with a reset Transform (and, with `recording`, a message recorder
    /// after it). Attaching builds the Transform's own block; trees are made with LinkChild and
    /// BuildTransformHierarchy.
    Transform& MakeTransform(const char* name, bool recording = false);
    /// Raw links only: `child` is appended to `parent`'s children and gets it as father. The blocks
    /// are not touched; BuildTransformHierarchy afterwards.
    static void LinkChild(Transform& parent, Transform& child);
    /// Installs scene services whose active scene is `active` and last loaded scene `lastLoaded`.
    void InstallScenes(SceneRecord* active, SceneRecord* lastLoaded);

    std::vector<Object*> m_Objects;
};

/// Every invariant of a block and its Transforms' links, as one description of what is wrong
/// ("" when the tree is sound): slot 0 is the root, parents match m_Father, the chain visits the
/// tree depth first in m_Children order, subtree sizes match, the free chain holds every other slot.
std::string DescribeHierarchyFaults(const Transform& root);

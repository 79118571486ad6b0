#pragma once
// Test support for cloning: a component with references to other objects (so that the remapping
// of a copy's references shows) that records how it is awakened, and a fixture over the transform
// fixture that destroys everything a test's clones made.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Objects/BaseLevels/Component.h"
#include "Runtime/Objects/Transform/Tests/TransformTestSupport.h"
#include "Runtime/Serialization/Tests/TestReference.h"

/// Stands in for WorldParticleCollider (76): a value, two references and a list of references.
class CloneLinkComponent : public Component
{
    QUELT_DECLARE_OBJECT_CLASS(CloneLinkComponent, Component)
public:
    CloneLinkComponent(MemLabelIdentifier label, ObjectCreationMode mode) : Component(label, mode) {}

    /// "m_Value", "m_Target", "m_Asset", "m_Others", after Component's fields.
    QUELT_DECLARE_OBJECT_TRANSFERS

    /// Records the call (with the hide flags and the world position of its Transform then).
    void ApplyLoadedState(int32_t mode) override;

    int32_t m_Value = 0;
    TestReference m_Target;
    TestReference m_Asset;
    dynamic_array<TestReference> m_Others;
};

/// One ApplyLoadedState a CloneLinkComponent received.
struct CloneAwakeRecord
{
    int32_t instanceID;
    int32_t mode;
    uint32_t hideFlags;
    Vector3f position;
};

class CloneTest : public TransformTest
{
public:
    static std::vector<CloneAwakeRecord>& Awakened();
    /// Runs in every CloneLinkComponent's ApplyLoadedState after it is recorded, as script code
    /// run by an awakening would; empty outside the test that sets it.
    static std::function<void(CloneLinkComponent&)>& AwakeHook();

protected:
    void SetUp() override;
    /// Destroys every object registered since SetUp (the copies), then the fixture's own.
    void TearDown() override;

    /// A CloneLinkComponent appended to the GameObject of `transform`.
    CloneLinkComponent& AddLink(Transform& transform);
    /// MakeTransform under `parent` (linked and built into the parent's block).
    Transform& MakeChild(const char* name, Transform& parent);
    /// Objects registered now.
    static size_t CountRegisteredObjects();
    /// The names of a tree in depth-first order, "/"-separated by level: "R(A(C)B)".
    static std::string DescribeTree(const Transform& root);

    std::vector<int32_t> m_IDsAtStart;
};

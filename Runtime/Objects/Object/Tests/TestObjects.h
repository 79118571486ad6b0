#pragma once
// Small classes derived from Object for the object-model tests: a base with one derived class, an
// unrelated class and an abstract one with a concrete child. Each instance reports its ReleaseBeforeDestroy and its
// destructor to the current DestructionLog, with what it saw of itself at that moment.
#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Objects/Object/Object.h"

/// Records destruction steps while it lives (one at a time; main thread).
struct DestructionLog
{
    DestructionLog();
    ~DestructionLog();
    DestructionLog(const DestructionLog&) = delete;
    DestructionLog& operator=(const DestructionLog&) = delete;

    /// Appends a step; the test's fakes and callbacks add theirs.
    static void Add(const std::string& step);

    std::vector<std::string> steps;
};

class TestObjectBase : public Object
{
    QUELT_DECLARE_OBJECT_CLASS(TestObjectBase, Object)
public:
    TestObjectBase(MemLabelIdentifier label, ObjectCreationMode mode);
    ~TestObjectBase() override;
    void ReleaseBeforeDestroy() override;
    void Reset() override;
};

class TestObjectDerived : public TestObjectBase
{
    QUELT_DECLARE_OBJECT_CLASS(TestObjectDerived, TestObjectBase)
public:
    TestObjectDerived(MemLabelIdentifier label, ObjectCreationMode mode) : TestObjectBase(label, mode) {}
};

class TestObjectOther : public Object
{
    QUELT_DECLARE_OBJECT_CLASS(TestObjectOther, Object)
public:
    TestObjectOther(MemLabelIdentifier label, ObjectCreationMode mode) : Object(label, mode) {}
};

class TestObjectAbstract : public Object
{
    QUELT_DECLARE_OBJECT_CLASS(TestObjectAbstract, Object)
public:
    TestObjectAbstract(MemLabelIdentifier label, ObjectCreationMode mode) : Object(label, mode) {}
};

class TestObjectAbstractChild : public TestObjectAbstract
{
    QUELT_DECLARE_OBJECT_CLASS(TestObjectAbstractChild, TestObjectAbstract)
public:
    TestObjectAbstractChild(MemLabelIdentifier label, ObjectCreationMode mode) : TestObjectAbstract(label, mode) {}
};

/// Persistent class IDs of the test classes, far from the catalogue's.
constexpr int32_t kTestObjectBaseID = 990001;
constexpr int32_t kTestObjectDerivedID = 990002;
constexpr int32_t kTestObjectOtherID = 990003;
constexpr int32_t kTestObjectAbstractID = 990004;
constexpr int32_t kTestObjectAbstractChildID = 990005;

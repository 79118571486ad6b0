#pragma once
// Test classes standing in for the object model's registered classes: a name, a persistent class
// ID and a place in a small hierarchy, served through TypeRecordServices while a fixture lives.
#include <cstdint>
#include <cstring>

#include <gtest/gtest.h>

#include "Runtime/Serialization/TypeChecked/TypeRecordServices.h"

struct TypeRecord
{
    const char* name;
    int32_t persistentID;
    const TypeRecord* base;
    bool isAbstract;
};

inline const TypeRecord kTestShapeType = {"TestShape", 1001, nullptr, false};
inline const TypeRecord kTestCircleType = {"TestCircle", 1002, &kTestShapeType, false};
inline const TypeRecord kTestSquareType = {"TestSquare", 1003, &kTestShapeType, false};
inline const TypeRecord kTestAbstractType = {"TestAbstract", 1004, nullptr, true};
inline const TypeRecord kTestLeafAType = {"TestLeafA", 1005, &kTestAbstractType, false};
inline const TypeRecord kTestLeafBType = {"TestLeafB", 1006, &kTestAbstractType, false};
/// Known only to the locked lookup, as a class registered while loading runs.
inline const TypeRecord kTestLateType = {"TestLate", 1007, nullptr, false};
inline const TypeRecord kTestScriptType = {"MonoBehaviour", 114, nullptr, false};

inline const TypeRecord* const kTestTypes[] = {&kTestShapeType, &kTestCircleType, &kTestSquareType,
    &kTestAbstractType, &kTestLeafAType, &kTestLeafBType, &kTestScriptType};

inline bool IsTestTypeDerivedFrom(const TypeRecord* type, const TypeRecord* base)
{
    for (; type != nullptr; type = type->base)
        if (type == base)
            return true;
    return false;
}

inline const TypeRecordServices kTestTypeRecordServices = {
    [](int32_t id) -> const TypeRecord* {
        for (const TypeRecord* type : kTestTypes)
            if (type->persistentID == id)
                return type;
        return nullptr;
    },
    [](int32_t id) -> const TypeRecord* { return id == kTestLateType.persistentID ? &kTestLateType : nullptr; },
    [](const char* name, bool) -> const TypeRecord* {
        for (const TypeRecord* type : kTestTypes)
            if (std::strcmp(type->name, name) == 0)
                return type;
        return nullptr;
    },
    [](const TypeRecord* base, dynamic_array<const TypeRecord*>& types, bool onlyNonAbstract) {
        for (const TypeRecord* type : kTestTypes)
            if (IsTestTypeDerivedFrom(type, base) && !(onlyNonAbstract && type->isAbstract))
                types.push_back(type);
    },
    [](const TypeRecord* type) { return type->name; },
};

/// Serves the test classes while it lives.
class TestTypeRecordsInstalled : public testing::Test
{
protected:
    void SetUp() override { SetTypeRecordServices(&kTestTypeRecordServices); }
    void TearDown() override { SetTypeRecordServices(nullptr); }
};

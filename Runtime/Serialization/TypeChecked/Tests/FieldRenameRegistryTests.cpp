#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Runtime/Serialization/TypeChecked/FieldRenameRegistry.h"
#include "Runtime/Serialization/TypeChecked/TypeRecordServices.h"

// Test classes stand in for the object model's records: a name and where it sits in a hierarchy.
struct TypeRecord
{
    const char* name;
    const TypeRecord* base;
    bool isAbstract;
};

namespace
{
const TypeRecord kRenameShape = {"RenameShape", nullptr, false};
const TypeRecord kRenameCircle = {"RenameCircle", &kRenameShape, false};
const TypeRecord kRenameSquare = {"RenameSquare", &kRenameShape, false};
const TypeRecord kRenameAbstractBase = {"RenameAbstractBase", nullptr, true};
const TypeRecord kRenameLeafA = {"RenameLeafA", &kRenameAbstractBase, false};
const TypeRecord kRenameLeafB = {"RenameLeafB", &kRenameAbstractBase, false};
const TypeRecord* const kRenameTypes[] = {&kRenameShape, &kRenameCircle, &kRenameSquare, &kRenameAbstractBase,
    &kRenameLeafA, &kRenameLeafB};

bool IsRenameTypeDerivedFrom(const TypeRecord* type, const TypeRecord* base)
{
    for (; type != nullptr; type = type->base)
        if (type == base)
            return true;
    return false;
}

const TypeRecordServices kRenameTypeServices = {
    [](int32_t) -> const TypeRecord* { return nullptr; },
    [](int32_t) -> const TypeRecord* { return nullptr; },
    [](const char* name, bool) -> const TypeRecord* {
        for (const TypeRecord* type : kRenameTypes)
            if (std::strcmp(type->name, name) == 0)
                return type;
        return nullptr;
    },
    [](const TypeRecord* base, dynamic_array<const TypeRecord*>& types, bool onlyNonAbstract) {
        for (const TypeRecord* type : kRenameTypes)
            if (IsRenameTypeDerivedFrom(type, base) && !(onlyNonAbstract && type->isAbstract))
                types.push_back(type);
    },
    [](const TypeRecord* type) { return type->name; },
};

class FieldRenameForDerived : public testing::Test
{
protected:
    void SetUp() override { SetTypeRecordServices(&kRenameTypeServices); }
    void TearDown() override { SetTypeRecordServices(nullptr); }
};

bool HasRename(const char* className, const char* newName, const char* oldName)
{
    return FieldRenameSetContains(FindFieldRenames(GetFieldRenameRegistry(), className, newName), oldName);
}
} // namespace

TEST(FieldRenameRegistry, RenamesAreKeptPerClassAndCurrentNameAndAllOldNamesMatch)
{
    RegisterFieldRename("RenameCamera", "m_IsOrthoGraphic", "m_Orthographic");
    RegisterFieldRename("RenameCamera", "m_Ortho", "m_Orthographic");
    RegisterFieldRename("RenameCamera", "m_Ortho", "m_Orthographic");
    const FieldRenameSet* set = FindFieldRenames(GetFieldRenameRegistry(), "RenameCamera", "m_Orthographic");
    const std::string asStored = "m_IsOrthoGraphic";
    EXPECT_TRUE(FieldRenameSetContains(set, asStored.c_str()));
    EXPECT_TRUE(FieldRenameSetContains(set, "m_Ortho"));
    EXPECT_FALSE(FieldRenameSetContains(set, "m_Orthographic"));
    EXPECT_EQ(FindFieldRenames(GetFieldRenameRegistry(), "RenameLight", "m_Orthographic"), nullptr);
    EXPECT_EQ(FindFieldRenames(nullptr, "RenameCamera", "m_Orthographic"), nullptr);
    EXPECT_FALSE(FieldRenameSetContains(nullptr, "m_Ortho"));
}

TEST(FieldRenameRegistry, AnOwningRegistryKeepsItsOwnCopiesOfOldNames)
{
    FieldRenameRegistry* registry = CreateFieldRenameRegistry(true);
    std::string oldName = "m_Before";
    RegisterFieldRenameIn(*registry, "RenameOwned", oldName.c_str(), "m_After");
    RegisterFieldRenameIn(*registry, "RenameOwned", oldName.c_str(), "m_After");
    oldName = "m_Changed";
    const FieldRenameSet* set = FindFieldRenames(registry, "RenameOwned", "m_After");
    EXPECT_TRUE(FieldRenameSetContains(set, "m_Before"));
    EXPECT_FALSE(FieldRenameSetContains(set, "m_Changed"));
    DestroyFieldRenameRegistry(registry);
}

TEST_F(FieldRenameForDerived, TheRenameReachesTheClassAndItsNonAbstractDescendants)
{
    RegisterFieldRenameForDerived("RenameShape", "m_OldRadius", "m_Radius");
    EXPECT_TRUE(HasRename("RenameShape", "m_Radius", "m_OldRadius"));
    EXPECT_TRUE(HasRename("RenameCircle", "m_Radius", "m_OldRadius"));
    EXPECT_TRUE(HasRename("RenameSquare", "m_Radius", "m_OldRadius"));

    RegisterFieldRenameForDerived("RenameAbstractBase", "m_OldSize", "m_Size");
    EXPECT_FALSE(HasRename("RenameAbstractBase", "m_Size", "m_OldSize"));
    EXPECT_TRUE(HasRename("RenameLeafA", "m_Size", "m_OldSize"));
    EXPECT_TRUE(HasRename("RenameLeafB", "m_Size", "m_OldSize"));

    RegisterFieldRenameForDerived("RenameUnknown", "m_Old", "m_New");
    EXPECT_FALSE(HasRename("RenameUnknown", "m_New", "m_Old"));
}

/*
 * Checks registration and lookup of renamed fields in the process-wide registry and in a separate
 * one that owns its old names. The process-wide registry is not emptied between tests, so each
 * test uses class names of its own.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Runtime/Serialization/TypeChecked/FieldRenameRegistry.h"
#include "Runtime/Serialization/TypeChecked/Tests/TestTypeRecords.h"

namespace
{
// A suite name of its own, because GoogleTest does not let TEST and TEST_F share one suite.
class FieldRenameForDerived : public TestTypeRecordsInstalled
{
};

// Takes the new name before the old one, the reverse of the registration functions.
bool HasRename(const char* className, const char* newName, const char* oldName)
{
    return FieldRenameSetContains(FindFieldRenames(GetFieldRenameRegistry(), className, newName), oldName);
}
} // namespace

TEST(FieldRenameRegistry, RenamesAreKeptPerClassAndCurrentNameAndAllOldNamesMatch)
{
    RegisterFieldRename("RenameCamera", "m_IsOrthoGraphic", "m_Orthographic");
    RegisterFieldRename("RenameCamera", "m_Ortho", "m_Orthographic");
    // The repeated registration is deliberate: it must leave the set unchanged.
    RegisterFieldRename("RenameCamera", "m_Ortho", "m_Orthographic");
    const FieldRenameSet* set = FindFieldRenames(GetFieldRenameRegistry(), "RenameCamera", "m_Orthographic");
    // A separate buffer gives the name another address, so a match proves that the text is
    // compared.
    const std::string asStored = "m_IsOrthoGraphic";
    EXPECT_TRUE(FieldRenameSetContains(set, asStored.c_str()));
    EXPECT_TRUE(FieldRenameSetContains(set, "m_Ortho"));
    // The current name is the key and not a member of the set.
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
    // The second, equal name makes the registry give up its new copy and keep the first.
    RegisterFieldRenameIn(*registry, "RenameOwned", oldName.c_str(), "m_After");
    // Changes the caller's text after registration. The set must still hold "m_Before", which only
    // a copy guarantees.
    oldName = "m_Changed";
    const FieldRenameSet* set = FindFieldRenames(registry, "RenameOwned", "m_After");
    EXPECT_TRUE(FieldRenameSetContains(set, "m_Before"));
    EXPECT_FALSE(FieldRenameSetContains(set, "m_Changed"));
    DestroyFieldRenameRegistry(registry);
}

TEST_F(FieldRenameForDerived, TheRenameReachesTheClassAndItsNonAbstractDescendants)
{
    RegisterFieldRenameForDerived("TestShape", "m_OldRadius", "m_Radius");
    EXPECT_TRUE(HasRename("TestShape", "m_Radius", "m_OldRadius"));
    EXPECT_TRUE(HasRename("TestCircle", "m_Radius", "m_OldRadius"));
    EXPECT_TRUE(HasRename("TestSquare", "m_Radius", "m_OldRadius"));

    RegisterFieldRenameForDerived("TestAbstract", "m_OldSize", "m_Size");
    // The abstract class gets no entry of its own, yet its two concrete leaves do.
    EXPECT_FALSE(HasRename("TestAbstract", "m_Size", "m_OldSize"));
    EXPECT_TRUE(HasRename("TestLeafA", "m_Size", "m_OldSize"));
    EXPECT_TRUE(HasRename("TestLeafB", "m_Size", "m_OldSize"));

    // The name lookup finds no such class, so nothing is registered.
    RegisterFieldRenameForDerived("RenameUnknown", "m_Old", "m_New");
    EXPECT_FALSE(HasRename("RenameUnknown", "m_New", "m_Old"));
}

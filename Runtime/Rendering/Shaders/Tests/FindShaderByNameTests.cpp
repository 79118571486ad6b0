// Finding fallback and dependency shaders by name: among the dependency list of a baked shader
// (exact names, old built-in names by their current ones, each parsed first), or through the
// shader name registry, whose finds join the list.
#include <gtest/gtest.h>

#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Rendering/Shaders/FindShaderByName.h"
#include "Runtime/Rendering/Shaders/ScriptMapper.h"
#include "Runtime/Rendering/Shaders/Tests/ShaderTestSupport.h"

namespace
{
// Runs the lookup in its two modes, chosen by the last argument: true searches the caller's
// dependency list, false asks the registry kept in the global manager table. In registry mode the
// list is written rather than read, since a found shader is appended to it. Both modes hand out
// shaders already parsed, which the tests see as IsSupported turning true on shaders they had only
// made.
class FindShaderByNameInList : public ShaderObjectTestBase
{
};

TEST_F(FindShaderByNameInList, TheListIsSearchedByExactAndByCurrentNames)
{
    Shader* diffuse = MakeShader("Legacy Shaders/Diffuse", {RunnableShaderTestSubShader()});
    Shader* other = MakeShader("Test/Other", {RunnableShaderTestSubShader()});
    ShaderDependencyList list(kMemTempAlloc);
    // The first two references lead to no shader made here, so the search has to step past them to
    // reach the real ones behind.
    list.push_back(ShaderReference {0});
    list.push_back(ShaderReference {123456789});
    list.push_back(ShaderReference {other->GetInstanceID()});
    list.push_back(ShaderReference {diffuse->GetInstanceID()});

    struct Row
    {
        const char* name;
        Shader* found;
    };
    // Names are compared with case, so "test/other" finds nothing although "Test/Other" is listed.
    const Row rows[] = {
        {"Test/Other", other},
        {"test/other", nullptr},
        {"Legacy Shaders/Diffuse", diffuse},
        {"Diffuse", diffuse}, // an old built-in name
        {" Glossy", nullptr}, // an old name whose current one is not listed
        {"Test/Nowhere", nullptr},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(FindShaderByName(core::string(row.name), list, true), row.found);
    }
    EXPECT_EQ(list.size(), 4u) << "a search of the list adds nothing";
    EXPECT_TRUE(other->IsSupported()) << "listed shaders are parsed before their names are compared";
    EXPECT_TRUE(diffuse->IsSupported());
}
TEST_F(FindShaderByNameInList, TheRegistryAnswersUnbakedLookupsAndItsFindsJoinTheList)
{
    Shader* diffuse = MakeShader("Legacy Shaders/Diffuse", {RunnableShaderTestSubShader()});
    Shader* other = MakeShader("Test/Other", {RunnableShaderTestSubShader()});
    Shader* unregistered = MakeShader("Test/Unregistered", {RunnableShaderTestSubShader()});
    ShaderDependencyList list(kMemTempAlloc);
    list.push_back(ShaderReference {unregistered->GetInstanceID()});
    EXPECT_EQ(FindShaderByName(core::string("Test/Other"), list, false), nullptr) << "no registry: nothing found";

    FillGlobalManagerTableTypes();
    // The registry maps names to instance IDs; the third shader is left out on purpose, so that
    // its lookup can succeed only through the list.
    ScriptMapper* mapper = static_cast<ScriptMapper*>(CreateObjectOfType(ScriptMapper::GetClassTypeRecord()));
    mapper->GetShaders().Add(diffuse->GetInstanceID(), core::string("Legacy Shaders/Diffuse"));
    mapper->GetShaders().Add(other->GetInstanceID(), core::string("Test/Other"));
    ASSERT_TRUE(SetGlobalManagerByIndex(kGlobalManagerScriptMapper, mapper));

    EXPECT_EQ(FindShaderByName(core::string("Test/Unregistered"), list, false), nullptr) << "the list is not searched";
    EXPECT_EQ(FindShaderByName(core::string("Test/Other"), list, false), other);
    EXPECT_TRUE(other->IsSupported()) << "parsed before it is handed out";
    EXPECT_EQ(FindShaderByName(core::string("Test/Other"), list, false), other);
    EXPECT_EQ(FindShaderByName(core::string("Diffuse"), list, false), diffuse);
    // One entry at the start, one for "Test/Other" although it was found twice, and one for
    // "Diffuse": 1 + 1 + 1 = 3.
    ASSERT_EQ(list.size(), 3u) << "each find joins the list once";
    EXPECT_EQ(list[1].m_InstanceID, other->GetInstanceID());
    EXPECT_EQ(list[2].m_InstanceID, diffuse->GetInstanceID());

    // The table lets go of the mapper before it is destroyed, so that it is not left holding a
    // dangling pointer.
    SetGlobalManagerByIndex(kGlobalManagerScriptMapper, nullptr);
    DestroyObjectInstance(mapper);
}
} // namespace

// Finding fallback and dependency shaders by name: among the dependency list of a baked shader
// (exact names, old built-in names by their current ones, each parsed first), or through the
// shader name registry, whose finds join the list.
#include <gtest/gtest.h>

#include "Runtime/Rendering/Shaders/FindShaderByName.h"
#include "Runtime/Rendering/Shaders/Tests/ShaderTestSupport.h"

namespace
{
class FindShaderByNameInList : public ShaderObjectTestBase
{
};

TEST_F(FindShaderByNameInList, TheListIsSearchedByExactAndByCurrentNames)
{
    Shader* diffuse = MakeShader("Legacy Shaders/Diffuse", {RunnableStoredSubShader()});
    Shader* other = MakeShader("Test/Other", {RunnableStoredSubShader()});
    ShaderDependencyList list(kMemTempAlloc);
    list.push_back(ShaderReference {0});
    list.push_back(ShaderReference {123456789});
    list.push_back(ShaderReference {other->GetInstanceID()});
    list.push_back(ShaderReference {diffuse->GetInstanceID()});

    struct Row
    {
        const char* name;
        Shader* found;
    };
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
} // namespace

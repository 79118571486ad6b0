// The core registrar table through a counting sink: the rows run in order (the CrashReport
// registrar twice), every built row registers exactly the number of calls its classes have, a
// partial row some but not all of them, a placeholder row registers nothing, no name is registered twice, and the modules' registrars run
// after the rows.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "artifacts/generated/common/runtime/CoreBindingRegistrars.h"
#include "Runtime/Core/Callbacks/ModuleCallbacks.h"

namespace
{
std::vector<std::string> s_RegisteredNames;

void CountRegistration(const char* fullName, const void* function)
{
    EXPECT_NE(function, nullptr) << fullName;
    s_RegisteredNames.emplace_back(fullName);
}

std::map<std::string, std::set<const void*>> s_Functions;

void CollectFunction(const char* fullName, const void* function)
{
    s_Functions[fullName].insert(function);
}

// The number of internal calls of each row's classes, in row order.
constexpr int kCallsPerRow[kCoreBindingRegistrarCount] = {
    55, 2, 6, 3, 25, 5, 45, 3, 10, 16, 423, 3, 30, 23, 50, 16, 172, 25, 14, 0, 60, 1, 7, 19, 141, 24, 8, 22, 32, 15,
    45, 17, 109, 23, 3, 13, 8, 57, 4, 10, 10, 13, 71, 60, 9, 41, 7, 2, 23, 5, 2, 10, 27, 29, 26, 12, 62, 15, 4, 3,
    7, 1, 109, 5, 3, 4, 1, 6, 1, 49, 1, 11, 15, 3, 2, 23, 8, 5, 5, 9, 17, 3, 1};

std::vector<std::string> RegisterRow(const CoreBindingRow& row)
{
    s_RegisteredNames.clear();
    InternalCallSinkScope counting(&CountRegistration);
    row.registrar();
    return s_RegisteredNames;
}

TEST(CoreBindingRegistrars, EveryBuiltRowRegistersItsClassesCallsAndPlaceholdersNothing)
{
    const CoreBindingRow* rows = GetCoreBindingRows();
    for (size_t i = 0; i < kCoreBindingRegistrarCount; ++i)
    {
        const std::vector<std::string> names = RegisterRow(rows[i]);
        if (rows[i].state == kCoreBindingRowPlaceholder)
            EXPECT_TRUE(names.empty()) << "row " << i << " (" << rows[i].classes << ") is a placeholder";
        else if (rows[i].state == kCoreBindingRowPartial)
        {
            // Some classes registered, not all: a row that is complete is marked built.
            EXPECT_GT(names.size(), 0u) << "row " << i << " (" << rows[i].classes << ") is partial";
            EXPECT_LT(static_cast<int>(names.size()), kCallsPerRow[i]) << "row " << i << " (" << rows[i].classes << ") is partial";
        }
        else
            EXPECT_EQ(static_cast<int>(names.size()), kCallsPerRow[i]) << "row " << i << " (" << rows[i].classes << ")";
    }
}

// The graphics rows whose classes belong to later work register nothing yet; the two rows that
// this work fills only in part (their other classes come later) are never complete.
// The rows of the second part of the graphics families, each in the state its family left it.
struct GraphicsRowExpectation
{
    const char* classes;
    CoreBindingRowState state;
};
const GraphicsRowExpectation kSecondGraphicsPartRows[] = {
    // Command buffers and render passes.
    {"Rendering.CommandBuffer", kCoreBindingRowBuilt},
    {"Experimental.Rendering.RenderPassAttachment", kCoreBindingRowBuilt},
    {"Experimental.Rendering.ScriptableRenderContext (render passes)", kCoreBindingRowBuilt},
    // Camera rendering, enumeration, command buffers and picking.
    {"Camera", kCoreBindingRowBuilt},
    // Textures and their kinds, render textures and custom render textures.
    {"Texture and its kinds", kCoreBindingRowBuilt},
    // Meshes and compute.
    {"CombineInstanceHelper, StaticBatchingHelper, Mesh", kCoreBindingRowBuilt},
    {"Mesh (sub-meshes, indices, blend shapes, native buffers)", kCoreBindingRowBuilt},
    {"ComputeShader, ComputeBuffer", kCoreBindingRowBuilt},
    // LOD groups, culling groups and lights.
    {"LODGroup", kCoreBindingRowBuilt},
    {"CullingGroup", kCoreBindingRowBuilt},
    {"Light", kCoreBindingRowBuilt},
    // The scriptable render pipeline.
    {"Experimental.Rendering: ShaderPassName, DrawRendererSettings, ScriptableRenderContext, CullResults", kCoreBindingRowBuilt},
};

TEST(CoreBindingRegistrars, TheSecondGraphicsPartsRowsStandAsTheirFamiliesLeftThem)
{
    const CoreBindingRow* rows = GetCoreBindingRows();
    for (const GraphicsRowExpectation& expected : kSecondGraphicsPartRows)
    {
        size_t seen = 0;
        for (size_t i = 0; i < kCoreBindingRegistrarCount; ++i)
        {
            if (std::string(rows[i].classes) != expected.classes)
                continue;
            ++seen;
            EXPECT_EQ(rows[i].state, expected.state) << expected.classes;
        }
        EXPECT_EQ(seen, 1u) << expected.classes;
    }
}

TEST(CoreBindingRegistrars, TheLaterGraphicsRowsArePlaceholdersAndTheSharedOnesNeverBuilt)
{
    const std::set<std::string> later = {"ReflectionProbe",
        "Rendering.SortingGroup", "Sprite, SpriteRenderer, Sprites.DataUtility",
        "U2D.SpriteAtlasManager, U2D.SpriteAtlas", "LightProbeProxyVolume", "BillboardAsset, BillboardRenderer",
        "ProceduralMaterial, ProceduralTexture"};
    const std::set<std::string> shared = {"OcclusionArea, RenderSettings, QualitySettings, Renderer, Graphics, Screen, GL and the rest"};
    const CoreBindingRow* rows = GetCoreBindingRows();
    size_t seenLater = 0;
    size_t seenShared = 0;
    for (size_t i = 0; i < kCoreBindingRegistrarCount; ++i)
    {
        if (later.count(rows[i].classes) != 0)
        {
            ++seenLater;
            EXPECT_EQ(rows[i].state, kCoreBindingRowPlaceholder) << rows[i].classes;
        }
        if (shared.count(rows[i].classes) != 0)
        {
            ++seenShared;
            EXPECT_NE(rows[i].state, kCoreBindingRowBuilt) << rows[i].classes;
        }
    }
    EXPECT_EQ(seenLater, later.size());
    EXPECT_EQ(seenShared, shared.size());
}

TEST(CoreBindingRegistrars, TheCrashReportRegistrarStandsTwice)
{
    const CoreBindingRow* rows = GetCoreBindingRows();
    EXPECT_EQ(rows[3].registrar, rows[7].registrar);
    EXPECT_STREQ(rows[3].classes, "CrashReport");
}

// The runtime keeps one function per name: a name registered twice leaves one of its calls
// running the other's native function (with the other's arguments).
TEST(CoreBindingRegistrars, NoNameIsRegisteredTwice)
{
    const CoreBindingRow* rows = GetCoreBindingRows();
    std::set<void (*)()> registrars;
    std::map<std::string, int> registrations;
    for (size_t i = 0; i < kCoreBindingRegistrarCount; ++i)
    {
        // The one registrar that stands in two rows registers the same calls both times.
        if (!registrars.insert(rows[i].registrar).second)
            continue;
        for (const std::string& name : RegisterRow(rows[i]))
            ++registrations[name];
    }
    for (const auto& [name, count] : registrations)
        EXPECT_EQ(count, 1) << name;

    // Over the whole registration, the modules' registrars included, a name meets one function.
    s_Functions.clear();
    {
        InternalCallSinkScope collecting(&CollectFunction);
        RegisterAllInternalCalls();
    }
    for (const auto& [name, functions] : s_Functions)
        EXPECT_EQ(functions.size(), 1u) << name;
}

// How many calls were registered when the module registrar ran.
std::vector<size_t> s_ModuleOrder;

void ModuleRegistrar()
{
    s_ModuleOrder.push_back(s_RegisteredNames.size());
}

TEST(CoreBindingRegistrars, RunsTheRowsInOrderThenTheModulesRegistrars)
{
    std::vector<std::string> expected;
    const CoreBindingRow* rows = GetCoreBindingRows();
    for (size_t i = 0; i < kCoreBindingRegistrarCount; ++i)
    {
        const std::vector<std::string> names = RegisterRow(rows[i]);
        expected.insert(expected.end(), names.begin(), names.end());
    }

    ModuleCallbacks& modules = GetModuleCallbacks();
    ASSERT_TRUE(modules.registerScriptBindings.Register(&ModuleRegistrar));
    s_RegisteredNames.clear();
    s_ModuleOrder.clear();
    {
        InternalCallSinkScope counting(&CountRegistration);
        RegisterAllInternalCalls();
    }
    modules.registerScriptBindings.Unregister(&ModuleRegistrar);

    ASSERT_GE(s_RegisteredNames.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(s_RegisteredNames.begin(), s_RegisteredNames.begin() + long(expected.size())), expected);
    ASSERT_EQ(s_ModuleOrder.size(), 1u);
    // After every core row; the modules registered before this one (image conversion) may come first.
    EXPECT_GE(s_ModuleOrder[0], expected.size());
}
} // namespace

// The module-registered binding families: each module's registration sits in its slot of the module
// table, its entry registers exactly the family's names in order, no core row binds any name of the
// family, and the whole registration binds each name once, after the core rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

#include "artifacts/generated/common/runtime/CoreBindingRegistrars.h"
#include "artifacts/generated/common/runtime/Graphics/Modules/ARModule.h"
#include "artifacts/generated/common/runtime/Graphics/Modules/AnalyticsModule.h"
#include "artifacts/generated/common/runtime/Tests/RegisteredBindingLookup.h"
#include "Runtime/Core/Callbacks/ModuleRegistration.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"

namespace
{
std::vector<std::string> Prefixed(const std::string& prefix, const std::vector<std::string>& members)
{
    std::vector<std::string> names;
    for (const std::string& member : members)
        names.push_back(prefix + member);
    return names;
}

std::vector<std::string> Concatenated(std::initializer_list<std::vector<std::string>> parts)
{
    std::vector<std::string> names;
    for (const std::vector<std::string>& part : parts)
        names.insert(names.end(), part.begin(), part.end());
    return names;
}

const std::string kTangoServer = "QueltEngine.XR.Tango.MeshReconstructionServer::";
const std::string kTangoDevice = "QueltEngine.XR.Tango.TangoDevice::";
const std::string kTangoTracking = "QueltEngine.XR.Tango.TangoInputTracking::";

// Registration order: the commands, the failing queries, then the base frame.
const std::vector<std::string> kTangoNames = Concatenated({
    Prefixed(kTangoServer, {"Internal_ClearMeshes", "Internal_SetEnabled", "Destroy", "DestroyThreaded", "Internal_GetChangedSegments",
                          "Internal_GenerateSegmentAsync_Injected"}),
    Prefixed(kTangoDevice, {"set_baseCoordinateFrame", "Disconnect", "SetRenderMode", "set_depthCameraRate",
                          "set_synchronizeFramerateWithColorCamera", "SetBackgroundMaterial", "Internal_ReleasePointCloud",
                          "Internal_ReleaseImageBuffer"}),
    Prefixed(kTangoServer, {"Internal_GetEnabled", "Internal_GetNativeReconstructionContextPtr", "Internal_GetNumGenerationRequests",
                          "Internal_Create_Injected"}),
    Prefixed(kTangoTracking, {"Internal_TryGetPoseAtTime"}),
    Prefixed(kTangoDevice, {"Connect", "TryGetHorizontalFov", "TryGetVerticalFov", "get_depthCameraRate",
                          "get_synchronizeFramerateWithColorCamera", "TryGetLatestPointCloudInternal", "TryGetLatestImageDataInternal",
                          "get_isServiceConnected", "get_isServiceAvailable", "Internal_TryAcquireLatestImageBuffer",
                          "Internal_TryAcquireLatestPointCloud", "get_baseCoordinateFrame"}),
});

const std::vector<std::string> kAnalyticsSessionInfoNames = Prefixed("QueltEngine.Analytics.AnalyticsSessionInfo::",
    {"get_sessionState", "get_sessionId", "get_sessionElapsedTime", "get_userId"});

std::vector<std::string> NamesOf(const std::vector<CapturedRegistration>& registrations)
{
    std::vector<std::string> names;
    for (const CapturedRegistration& registration : registrations)
        names.push_back(registration.name);
    return names;
}

void RegisterCoreRowsOnly()
{
    const CoreBindingRow* rows = GetCoreBindingRows();
    for (size_t i = 0; i < kCoreBindingRegistrarCount; ++i)
        rows[i].registrar();
}

TEST(ModuleFamilyRegistration, OnlyEachModulesEntryRegistersItsFamilyInOrderOnceAfterTheCoreRows)
{
    struct Row
    {
        const char* family;
        ModuleRegistrationSlot slot;
        void (*moduleRegistration)();
        void (*entry)();
        std::string prefix;
        const std::vector<std::string>& names;
        size_t count;
    };
    const Row rows[] = {
        {"AnalyticsSessionInfo", kModuleSlotAnalytics1, &RegisterAnalyticsModule, &RegisterAnalyticsInternalCalls,
            "QueltEngine.Analytics.AnalyticsSessionInfo::", kAnalyticsSessionInfoNames, 4},
        {"XR.Tango", kModuleSlotVR2, &RegisterARModule, &RegisterARInternalCalls, "QueltEngine.XR.Tango.", kTangoNames, 31},
    };
    const std::vector<std::string> core = NamesOf(CaptureRegistrations(&RegisterCoreRowsOnly));
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.family);
        ASSERT_EQ(row.names.size(), row.count);
        EXPECT_EQ(GetModuleRegistrationHook(row.slot), row.moduleRegistration);
        EXPECT_EQ(NamesOf(CaptureRegistrations(row.entry)), row.names);
        for (const std::string& name : core)
            EXPECT_NE(name.rfind(row.prefix, 0), 0u) << "a core row binds " << name;

        // Classes first, as at start-up: the modules registered with them are not registered again
        // when all internal calls are.
        EnsureAllClassesRegistered();
        const std::vector<std::string> all = NamesOf(CaptureRegistrations(&RegisterAllInternalCalls));
        const auto first = std::search(all.begin(), all.end(), row.names.begin(), row.names.end());
        ASSERT_NE(first, all.end()) << "the module's entry runs with the whole registration";
        EXPECT_GE(size_t(first - all.begin()), core.size());
        for (const std::string& name : row.names)
            EXPECT_EQ(std::count(all.begin(), all.end(), name), 1) << name;
    }
}
} // namespace

// The connect settings (class 310) from untrusted bytes, as "globalgamemanagers" holds them, and the
// analytics service started from them in place of the player's settings. Checked on every input:
// - a read is refused or gives settings whose service reaches a defined state: Starting when it
//   starts (test mode, or a run that is not a batch run), else None;
// - the service's endpoints are the settings' own test URLs in test mode and none otherwise, so
//   it can ask nothing of anything else; plain http stays refused outside test mode;
// - "CloudService" and "String" return to their levels once the service and the settings are gone.
//
// Input: byte 0 picks the read: bits 0-2 the layout (0 the class's, 1-5 an older writer's without
// the record of that registration position), bit 3 the type-checked read (else the binary read of
// the class's layout), bit 4 the other byte order for the binary read. The rest is the record's
// bytes. Run with QUELT_FUZZ_WRITE_SEEDS=<folder> to write the seeds from the project's writers.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Fuzz/FuzzCheck.h"
#include "Fuzz/FuzzObjectTarget.h"
#include "Runtime/Cloud/Service/AnalyticsCore.h"
#include "Runtime/Cloud/Settings/QueltConnectSettings.h"
#include "Runtime/Cloud/Settings/Tests/StoredConnectSettings.h"
#include "Runtime/Cloud/Transport/CloudEndpointPolicy.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"

namespace
{
TypeTree* BuildStoredLayout(int32_t absentRecord)
{
    StoredConnectSettings stored;
    stored.withRecord[absentRecord] = false;
    TypeTree* tree = new TypeTree(kMemTempAlloc);
    TypeTreeBuildTransfer build;
    build.Init(tree, 0, &stored, int32_t(sizeof(stored)));
    build.TransferRoot(stored, "QueltConnectSettings");
    return tree;
}

struct ConnectSettingsFuzzState
{
    TypeTree* classLayout = nullptr;
    TypeTree* storedLayouts[5] = {};

    ConnectSettingsFuzzState()
    {
        FillGlobalManagerTableTypes();
        classLayout = BuildFuzzClassLayout<QueltConnectSettings>("QueltConnectSettings");
        for (int32_t record = 0; record < 5; ++record)
            storedLayouts[record] = BuildStoredLayout(record);
    }
};

QueltConnectSettings* MakeSettings()
{
    return static_cast<QueltConnectSettings*>(CreateObjectOfType(QueltConnectSettings::GetClassTypeRecord()));
}

void WriteSeeds(const std::string& folder)
{
    QueltConnectSettings* settings = MakeSettings();
    QUELT_FUZZ_CHECK(settings != nullptr, "the settings could not be made");
    settings->SetTestMode(true);
    settings->SetTestEventUrl(core::string("http://127.0.0.1:8080/v1/events"));
    settings->SetTestConfigUrl(core::string("https://config.example/c"));
    settings->SetTestInitMode(1);
    settings->GetAdsSettings().SetGameId(0, core::string("game"));
    WriteFuzzSeedFile(folder, "every-record-binary", 0, WriteFuzzRoot(*settings, "QueltConnectSettings"));
    WriteFuzzSeedFile(folder, "every-record-type-checked", 8, WriteFuzzRoot(*settings, "QueltConnectSettings"));
    WriteFuzzSeedFile(folder, "every-record-big-endian", 16,
        WriteFuzzRoot<SwappedBinaryStreamWriteTransfer>(*settings, "QueltConnectSettings"));
    settings->SetTestEventUrl(core::string(std::string(3000, 'u').c_str()));
    settings->SetTestConfigUrl(core::string());
    WriteFuzzSeedFile(folder, "long-and-empty-urls", 8, WriteFuzzRoot(*settings, "QueltConnectSettings"));
    DestroyObjectInstance(settings);
    for (int32_t record = 0; record < 5; ++record)
    {
        StoredConnectSettings stored;
        stored.withRecord[record] = false;
        stored.testMode = true;
        stored.testEventUrl = "https://events.example/e";
        const std::string name = "without-record-" + std::to_string(record);
        WriteFuzzSeedFile(folder, name.c_str(), uint8_t(8 | (record + 1)), WriteFuzzRoot(stored, "QueltConnectSettings"));
    }
}

bool ReadSettings(ConnectSettingsFuzzState& state, QueltConnectSettings& settings, const uint8_t* data, size_t size)
{
    const uint32_t layout = data[0] & 7u;
    const bool typeChecked = (data[0] & 8u) != 0;
    const bool swapped = (data[0] & 16u) != 0;
    if (typeChecked)
    {
        if (layout > 5)
            return false;
        const TypeTree& tree = layout == 0 ? *state.classLayout : *state.storedLayouts[layout - 1];
        return ReadTypeCheckedFuzzRoot(tree, settings, "QueltConnectSettings", data + 1, size - 1, 0);
    }
    if (swapped)
        return ReadFuzzRoot<SwappedBinaryStreamReadTransfer>(settings, "QueltConnectSettings", data + 1, size - 1);
    return ReadFuzzRoot(settings, "QueltConnectSettings", data + 1, size - 1);
}

void StartService(QueltConnectSettings& settings)
{
    GameManager* previous = GetGlobalManagerByIndex(kGlobalManagerConnectSettings);
    SetGlobalManagerByIndex(kGlobalManagerConnectSettings, &settings);
    {
        AnalyticsCore core;
        const bool started = core.StartFromSettings();
        const CoreState state = core.GetState();
        QUELT_FUZZ_CHECK(started ? state == kCoreStarting : state == kCoreNone, "the service is in an undefined state");
        QUELT_FUZZ_CHECK(core.GetInitMode() >= 0 && core.GetInitMode() <= 2, "an init mode outside 0 to 2");
        if (settings.GetTestMode())
        {
            QUELT_FUZZ_CHECK(core.GetConfigEndpointOverride() == settings.GetTestConfigUrl(), "a config endpoint not the settings'");
            QUELT_FUZZ_CHECK(core.GetEventsEndpointOverride() == settings.GetTestEventUrl(), "an events endpoint not the settings'");
        }
        else
        {
            QUELT_FUZZ_CHECK(core.GetConfigEndpointOverride().empty() && core.GetEventsEndpointOverride().empty(),
                "an endpoint outside test mode");
            QUELT_FUZZ_CHECK(!IsCloudEndpointAllowed(core::string("http://127.0.0.1/")), "plain http allowed outside test mode");
        }
        // A session change while starting moves on to AwaitingConfig without a web service.
        core.RequestState(kCoreRunning);
    }
    SetCloudLoopbackHttpAllowed(false);
    SetGlobalManagerByIndex(kGlobalManagerConnectSettings, previous);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ConnectSettingsFuzzState& state = FuzzObjectState<ConnectSettingsFuzzState>();
    if (const char* folder = std::getenv("QUELT_FUZZ_WRITE_SEEDS"))
    {
        WriteSeeds(folder);
        std::_Exit(0);
    }
    if (size == 0)
        return 0;
    const int64_t cloudBefore = GetMemoryLabelLiveBytes(kMemCloudService);
    const int64_t stringBefore = GetMemoryLabelLiveBytes(kMemString);
    QueltConnectSettings* settings = MakeSettings();
    QUELT_FUZZ_CHECK(settings != nullptr, "the settings could not be made");
    if (ReadSettings(state, *settings, data, size))
        StartService(*settings);
    DestroyObjectInstance(settings);
    QUELT_FUZZ_CHECK(GetMemoryLabelLiveBytes(kMemCloudService) == cloudBefore, "CloudService is back where it was");
    QUELT_FUZZ_CHECK(GetMemoryLabelLiveBytes(kMemString) == stringBefore, "String is back where it was");
    return 0;
}

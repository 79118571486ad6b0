// The events the service sends about itself: the session events' conditional members, the device
// information's member order, fingerprint and change detector, and the XR events' conditions and
// their two spellings of the aspect ratio. Every text is read back with an independent JSON reader.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <xxhash.h>

#include "Runtime/Cloud/Events/AppSessionEvents.h"
#include "Runtime/Cloud/Events/DeviceInfoEvent.h"
#include "Runtime/Cloud/Events/XRDeviceEvents.h"
#include "Runtime/Cloud/Platform/ConnectPlatformInfo.h"
#include "Runtime/Cloud/Platform/Tests/FakeConnectPlatform.h"

namespace
{
using nlohmann::ordered_json;

// The payload ("msg") of the event in the analytics envelope.
ordered_json Payload(CloudServiceEvent& event, uint64_t stamp = 7)
{
    // The stamp is fixed by the caller instead of read from a clock, which is why the expected
    // texts below can spell out "ts":7.
    event.SetTimeStamp(stamp);
    core::string text;
    event.Serialize(text, 1, "analytics");
    // Parsing throws on text that is not valid JSON, so a malformed event fails the test here. The
    // ordered reader keeps members as they were written; a plain nlohmann::json would sort them by
    // name and hide a wrong order.
    ordered_json document = ordered_json::parse(std::string(text.c_str(), text.size()));
    // The envelope's type joins the prefix, the event's name and the version: an event named
    // appUpdate gives "analytics.appUpdate.v1".
    EXPECT_EQ(document["type"], std::string("analytics.") + event.GetName().c_str() + ".v1");
    return document["msg"];
}

// Member names in the order of the text, for comparing a layout without its values.
std::vector<std::string> Keys(const ordered_json& object)
{
    std::vector<std::string> keys;
    for (auto it = object.begin(); it != object.end(); ++it)
        keys.push_back(it.key());
    return keys;
}
}

TEST(CloudSessionEvents, WriteTheirMembersAfterTsUnderTheirConditions)
{
    AppStartEvent start;
    AppStopEvent stop;
    // dump() adds no whitespace and keeps the written order, so one string comparison covers
    // names, values, order and the absence of further members.
    EXPECT_EQ(Payload(start).dump(), R"({"ts":7})");
    EXPECT_EQ(Payload(stop).dump(), R"({"ts":7})");
    EXPECT_EQ(start.GetDispatchFlags(), 1u);
    EXPECT_EQ(stop.GetDispatchFlags(), 1u);

    struct VersionCase
    {
        bool m_Update;
        const char* m_Engine;
        const char* m_App;
        const char* m_Expected;
    };
    // An empty version string leaves its member out instead of writing "". The second row has an
    // engine version only and ends after quelt_ver; the third has an application version only and
    // starts with app_ver.
    const VersionCase versions[] = {
        {false, "2017.2.0r3", "1.0", R"({"ts":7,"quelt_ver":"2017.2.0r3","app_ver":"1.0"})"},
        {false, "2017.2.0r3", "", R"({"ts":7,"quelt_ver":"2017.2.0r3"})"},
        {true, "", "1.1", R"({"ts":7,"app_ver":"1.1"})"},
        {true, "2018.1", "", R"({"ts":7,"quelt_ver":"2018.1"})"},
    };
    for (const VersionCase& c : versions)
    {
        AppUpdateEvent update;
        AppInstallEvent install;
        // Both branches are lvalues of AppInstallEvent, so the reference binds to the chosen
        // object itself and nothing is sliced. A copy would still compile but would no longer be
        // the update event under test.
        AppInstallEvent& event = c.m_Update ? static_cast<AppInstallEvent&>(update) : install;
        // Both versions are assigned even when empty, so the result does not depend on what the
        // constructor put there.
        event.m_EngineVersion = c.m_Engine;
        event.m_AppVersion = c.m_App;
        EXPECT_EQ(Payload(event).dump(), c.m_Expected);
        EXPECT_EQ(event.GetName(), c.m_Update ? "appUpdate" : "appInstall");
        EXPECT_EQ(event.GetDispatchFlags(), 1u);
    }

    struct RunningCase
    {
        uint32_t m_Duration, m_Focus, m_Play, m_User;
        int32_t m_Offset;
        const char* m_Expected;
    };
    // duration and local_time_offset are written even at zero, as the second row shows. The focus,
    // play and user durations appear only when they are not zero: in the third row play is 0, so
    // user_duration follows focus_duration directly.
    const RunningCase running[] = {
        {70, 0, 0, 0, -3600000, R"({"ts":7,"duration":70,"local_time_offset":-3600000})"},
        {0, 0, 0, 0, 0, R"({"ts":7,"duration":0,"local_time_offset":0})"},
        {1, 2, 0, 4, 18000000, R"({"ts":7,"duration":1,"focus_duration":2,"user_duration":4,"local_time_offset":18000000})"},
        // Unsigned values past 2^31 stay positive.
        {2147483648u, 0, 3, 0, 0, R"({"ts":7,"duration":2147483648,"play_duration":3,"local_time_offset":0})"},
    };
    for (const RunningCase& c : running)
    {
        AppRunningEvent event(c.m_Duration, c.m_Focus, c.m_Play, c.m_User);
        // Overwrites whatever offset the event holds after construction, so the expected text is
        // the same in every time zone.
        event.m_LocalTimeOffset = c.m_Offset;
        EXPECT_EQ(Payload(event).dump(), c.m_Expected);
        EXPECT_EQ(event.GetDispatchFlags(), 0u);
    }
}

TEST(DeviceInfoEvent, WritesItsMembersInOrderFromOsVerToRenderTargetCount)
{
    // The fake has to be filled before the event is constructed, because the constructor already
    // reads the first-stage facts and computes the fingerprint from them.
    InstalledFake installed;
    installed.fake.m_OperatingSystem = "Linux 6.1";
    installed.fake.m_DeviceName = "host";
    // Written as a decimal number: 0x10DE is 4096 + 13 * 16 + 14 = 4318, the value expected below.
    // The vendor's -5 checks that a negative identifier keeps its sign.
    installed.fake.m_Graphics.deviceId = 0x10DE;
    installed.fake.m_Graphics.vendorId = -5;
    installed.fake.m_Graphics.renderTargetCount = 8;

    DeviceInfoEvent event;
    EXPECT_EQ(event.GetDispatchFlags(), 2u);
    // Complete reads the second stage, such as the device name and the graphics facts. Without it
    // device_name would still be empty in the payload.
    event.Complete();
    const ordered_json payload = Payload(event);
    const std::vector<std::string> expected = {"ts", "os_ver", "app_ver", "rooted_jailbroken", "debug_build",
        "device_info_hash", "make", "model", "device_name", "cpu", "cpu_count", "cpu_freq", "ram", "vram", "screen",
        "dpi", "lang", "sensors", "flags", "app_name", "app_install_mode", "app_install_store", "app_build_ver",
        "license_type", "gfx_device_id", "gfx_device_vendor_id", "gfx_name", "gfx_vendor", "gfx_ver", "gfx_driver",
        "gfx_shader", "gfx_api", "gfx_tex", "gfx_rt", "gfx_flags", "max_texture_size", "copy_texture_support",
        "max_cubemap_size", "render_target_count"};
    // Without an XR device, enabled VR devices or build settings the four conditional members are
    // absent and everything else is there, empty or not.
    EXPECT_EQ(Keys(payload), expected);
    EXPECT_EQ(payload["os_ver"], "Linux 6.1");
    EXPECT_EQ(payload["device_name"], "host");
    EXPECT_EQ(payload["gfx_device_id"], 4318);
    EXPECT_EQ(payload["gfx_device_vendor_id"], -5);
    EXPECT_EQ(payload["render_target_count"], 8);
    EXPECT_EQ(payload["rooted_jailbroken"], false);
    // The payload carries the stored m_DeviceInfoHash, the same number the change detector hands
    // back for storing.
    EXPECT_EQ(payload["device_info_hash"], event.m_DeviceInfoHash);

    // The conditional members come where their order puts them.
    event.m_XRDeviceName = "Fake";
    event.m_XRDeviceModel = "Model";
    event.m_EnabledVRDevices.push_back(core::string("OpenVR"));
    event.m_BuildTags.push_back(core::string("a"));
    event.m_BuildTags.push_back(core::string("b"));
    const ordered_json withXR = Payload(event);
    const std::vector<std::string> keys = Keys(withXR);
    // Stops the test if the list is too short, since begin() + 10 past the end would be undefined.
    ASSERT_GE(keys.size(), 10u);
    // Positions 0 to 4 hold ts, os_ver, app_ver, rooted_jailbroken and debug_build. The
    // conditional members therefore take 5 to 8 and push device_info_hash from 5 to 9.
    EXPECT_EQ(std::vector<std::string>(keys.begin() + 5, keys.begin() + 10),
        (std::vector<std::string>{"vr_device_name", "vr_device_model", "vr_devices", "build_tags", "device_info_hash"}));
    EXPECT_EQ(withXR["vr_devices"], ordered_json::array({"OpenVR"}));
    EXPECT_EQ(withXR["build_tags"], ordered_json::array({"a", "b"}));
}

TEST(DeviceInfoEvent, TheFingerprintIsXXH32OfTheFirstStageText)
{
    InstalledFake installed;
    installed.fake.m_OperatingSystem = "Linux 6.1";
    DeviceInfoEvent event;
    const std::string app(ConnectPlatformInfo::GetApplicationVersion().c_str());
    // The facts are joined without separators: operating system, application version, engine
    // version, then one digit each for rooted and debug build. With versions "1.0" and "2018.1" in
    // a release build the text is "Linux 6.11.02018.100". The XR name and model are empty here and
    // add nothing.
    const std::string text = "Linux 6.1" + app + ConnectPlatformInfo::GetEngineVersion() + "0" +
        (ConnectPlatformInfo::IsDebugBuild() ? "1" : "0");
    // The last argument is the hash's seed. Changing the seed, the order of the facts or their
    // spelling changes the fingerprint, so hashes stored by earlier runs would stop matching and
    // unchanged devices would be reported again.
    EXPECT_EQ(event.m_DeviceInfoHash, XXH32(text.data(), text.size(), 0x8F37154B));

    // Each first-stage fact, the XR name and model among them, changes the fingerprint; the second
    // stage does not enter it.
    const uint32_t base = event.ComputeHash();
    event.Complete();
    // A second-stage member is changed after Complete, and the fingerprint computed from the
    // current members must still equal the first one.
    event.m_DeviceName = "other";
    EXPECT_EQ(event.ComputeHash(), base);
    event.m_XRDeviceModel = "m";
    EXPECT_NE(event.ComputeHash(), base);
    // Puts the model back, so that the difference found next can come only from the rooted flag.
    event.m_XRDeviceModel.clear();
    event.m_RootedOrJailbroken = true;
    EXPECT_NE(event.ComputeHash(), base);
}

TEST(DeviceInfoEvent, TheAdvertisingFormWritesOnlyItsIdentifierAndTracking)
{
    // This constructor selects the short form: no device facts appear in the payload, only the two
    // values passed in, after "ts".
    DeviceInfoEvent event(core::string("ad-1"), true);
    EXPECT_EQ(Payload(event).dump(), R"({"ts":7,"adsid":"ad-1","ads_tracking":true})");
}

// Check takes the hash stored so far and returns the one to store from now on. The device name
// serves as the witness: it belongs to the second stage, so it is filled only if Check completed
// the event.
TEST(DeviceInfoChangeDetector, CompletesOnlyWhenAFirstStageFactAndTheFingerprintChanged)
{
    InstalledFake installed;
    installed.fake.m_OperatingSystem = "Linux 6.1";
    installed.fake.m_DeviceName = "host";

    // A first run: nothing stored, so the event is completed and its hash is stored.
    DeviceInfoChangeDetector detector;
    DeviceInfoEvent first;
    const uint32_t stored = detector.Check(first, 0);
    EXPECT_EQ(stored, first.m_DeviceInfoHash);
    EXPECT_EQ(first.m_DeviceName, "host");

    // The same facts again in the run: the stored value, the event left incomplete.
    DeviceInfoEvent second;
    EXPECT_EQ(detector.Check(second, stored), stored);
    EXPECT_TRUE(second.m_DeviceName.empty());

    // A new run (an empty detector) with the same facts: the stored hash decides, nothing sent.
    DeviceInfoChangeDetector nextRun;
    DeviceInfoEvent third;
    // The detector has nothing to compare with yet, but the fingerprint equals the stored one. The
    // call also makes it remember these facts, which the later checks on nextRun build on.
    EXPECT_EQ(nextRun.Check(third, stored), stored);
    EXPECT_TRUE(third.m_DeviceName.empty());

    // A changed operating system: a new hash, completed.
    installed.fake.m_OperatingSystem = "Linux 6.2";
    // Constructed after the fake was changed, because an event keeps the operating system it read
    // in its constructor.
    DeviceInfoEvent changed;
    const uint32_t next = nextRun.Check(changed, stored);
    EXPECT_NE(next, stored);
    EXPECT_EQ(next, changed.m_DeviceInfoHash);
    EXPECT_EQ(changed.m_DeviceName, "host");

    // An XR model change alone within the run is not one of the five facts: nothing is sent.
    installed.fake.m_HasXR = true;
    installed.fake.m_XR.active = true;
    installed.fake.m_XR.familyName = "Fake";
    DeviceInfoEvent xrOnly;
    // The fingerprint does differ, because the XR name enters it. That the next call still returns
    // the old value shows that the detector compares its remembered facts first and does not get
    // as far as the hash.
    EXPECT_NE(xrOnly.m_DeviceInfoHash, next);
    EXPECT_EQ(nextRun.Check(xrOnly, next), next);
    // After Clear it is compared again, and its new fingerprint decides.
    nextRun.Clear();
    DeviceInfoEvent afterClear;
    // With no remembered facts the fingerprint is compared with the stored one. They differ
    // through the XR name, so the new hash is returned.
    EXPECT_EQ(nextRun.Check(afterClear, next), afterClear.m_DeviceInfoHash);
}

TEST(DeviceInfoEvent, AFakeCapabilityFlipsItsBitInTheMasks)
{
    InstalledFake installed;
    // Builds a new event on each call, because an existing one would keep the facts it has already
    // read. The result holds gfx_flags, sensors, gfx_tex and flags, in that order.
    auto masks = []() {
        DeviceInfoEvent event;
        event.Complete();
        const ordered_json payload = Payload(event);
        return std::vector<uint32_t>{payload["gfx_flags"].get<uint32_t>(), payload["sensors"].get<uint32_t>(),
            payload["gfx_tex"].get<uint32_t>(), payload["flags"].get<uint32_t>()};
    };
    const std::vector<uint32_t> before = masks();
    installed.fake.m_Graphics.computeShaders = true;
    const std::vector<uint32_t> withCompute = masks();
    // The exclusive or keeps just the bits that differ, and a count of 1 means one capability
    // moved one bit. The position is not fixed here; the masks are printed on failure to show it.
    EXPECT_EQ(__builtin_popcount(before[0] ^ withCompute[0]), 1) << before[0] << " " << withCompute[0];
    EXPECT_EQ(before[1], withCompute[1]);
    installed.fake.m_Audio = true;
    const std::vector<uint32_t> withAudio = masks();
    // Audio support is bit 7 of the sensors mask, so the two values differ by exactly 128.
    EXPECT_EQ(withAudio[1] ^ withCompute[1], 1u << 7);
    EXPECT_EQ(withAudio[0], withCompute[0]);
}

TEST(XRDeviceInfoEvent, WritesEachMemberOnlyUnderItsCondition)
{
    {
        // No XR device: "ts" only (an aspect ratio of -1 is not written).
        XRDeviceInfoEvent event;
        EXPECT_EQ(event.GetDispatchFlags(), 2u);
        EXPECT_EQ(Payload(event).dump(), R"({"ts":7})");
    }
    InstalledFake installed;
    installed.fake.m_HasXR = true;
    installed.fake.m_XR.active = true;
    installed.fake.m_XR.familyName = "Fake";
    installed.fake.m_XR.model = "M1";
    installed.fake.m_XR.refreshRate = 90.0f;
    // Zero is treated in two ways: an aspect ratio of 0 is written, since only negative values are
    // left out, while a render scale of 0 is left out. The expected keys below therefore have
    // vr_aspectratio but no vr_render_scale.
    installed.fake.m_XR.aspectRatio = 0.0f;
    installed.fake.m_XR.renderScale = 0.0f;
    installed.fake.m_XR.fieldOfView = 0.5f;
    // One component other than zero is enough for the whole vector to be written, its zeros
    // included.
    installed.fake.m_XR.playAreaDimensions = Vector3f(0.0f, 0.0f, 0.5f);
    for (int i = 0; i < 4; ++i)
        installed.fake.m_XR.playAreaGeometry.push_back(Vector3f(float(i), 0.0f, -float(i)));
    XRDeviceInfoEvent event;
    const ordered_json payload = Payload(event);
    EXPECT_EQ(Keys(payload), (std::vector<std::string>{"ts", "xr_device_name", "xr_device_model", "vr_refresh_rate",
                                 "vr_play_area_dimension", "vr_play_area_geometry", "vr_aspectratio", "vr_field_of_view"}));
    EXPECT_EQ(payload["vr_play_area_dimension"].dump(), R"({"x":0.0,"y":0.0,"z":0.5})");
    // Must stop the test on a shorter array, because indexing a constant JSON array past its end
    // is undefined. Point i was set to (i, 0, -i), so the last one reads 3, 0, -3.
    ASSERT_EQ(payload["vr_play_area_geometry"].size(), 4u);
    EXPECT_EQ(payload["vr_play_area_geometry"][3].dump(), R"({"x":3.0,"y":0.0,"z":-3.0})");
    EXPECT_EQ(payload["vr_aspectratio"], 0.0);
    EXPECT_EQ(payload["vr_field_of_view"], 0.5);

    // A NaN component counts as different from zero.
    event.m_TrackedAreaDimensions = Vector3f(NAN, 0.0f, 0.0f);
    event.m_PlayAreaDimensions = Vector3f();
    event.m_RefreshRate = 0.0f;
    // NaN >= 0 is false, so this aspect ratio is left out, whereas the NaN in the tracked area
    // passes a != 0 test and is written.
    event.m_AspectRatio = NAN;
    event.m_FieldOfView = 0.0f;
    event.m_RenderScale = 1.25f;
    event.m_PlayAreaGeometry.clear();
    event.m_DeviceName.clear();
    event.m_DeviceModel.clear();
    // Payload is not used here: the raw text is searched, so the checks do not rely on a NaN being
    // rendered as something a JSON reader accepts.
    event.SetTimeStamp(1);
    core::string text;
    event.Serialize(text, 1, "analytics");
    EXPECT_NE(std::string(text.c_str()).find("\"vr_tracked_area_dimension\""), std::string::npos) << text.c_str();
    EXPECT_NE(std::string(text.c_str()).find("\"vr_render_scale\":1.25"), std::string::npos) << text.c_str();
    EXPECT_EQ(std::string(text.c_str()).find("vr_aspectratio"), std::string::npos) << text.c_str();
}

TEST(DeviceStatusEvent, WritesItsStatusMembersFirstAndTsLast)
{
    struct Case
    {
        int m_Kind;
        const char* m_Expected;
    };
    // Kind 0 adds nothing, 1 an aspect ratio, 2 a user presence, 3 two controller names and 4 an
    // empty list. The empty list still produces its member, as [], which differs from never adding
    // controllers.
    const Case cases[] = {
        {0, R"({"ts":7})"},
        {1, R"({"vr_aspect_ratio":1.5,"ts":7})"},
        {2, R"({"vr_user_presence":-1,"ts":7})"},
        {3, R"({"vr_active_controllers":["left","right"],"ts":7})"},
        {4, R"({"vr_active_controllers":[],"ts":7})"},
    };
    for (const Case& c : cases)
    {
        DeviceStatusEvent event;
        // Stays empty for kind 4, which takes the same branch as kind 3 below.
        dynamic_array<core::string> names;
        if (c.m_Kind == 3)
        {
            names.push_back(core::string("left"));
            names.push_back(core::string("right"));
        }
        if (c.m_Kind == 1)
            event.AddAspectRatio(1.5f);
        else if (c.m_Kind == 2)
            event.AddUserPresence(-1);
        else if (c.m_Kind >= 3)
            event.AddActiveControllers(names);
        EXPECT_EQ(Payload(event).dump(), c.m_Expected);
        // Serializing twice gives the same text: the event's own document is copied, not moved.
        EXPECT_EQ(Payload(event).dump(), c.m_Expected);
        EXPECT_EQ(event.GetDispatchFlags(), 0u);
    }
}

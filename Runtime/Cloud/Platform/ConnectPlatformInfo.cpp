/*
 * Answers the cloud services' questions about the running program, its build, the device, the
 * graphics and the headset, as text, numbers or bit masks. Application information and the build
 * and player settings may be absent, and then callers get an empty, zero, false or null answer
 * instead of a failure. Device, graphics and headset facts come from the installed platform
 * services, the last two through the small helpers at the top. Nothing is cached here, so answers
 * follow whatever is loaded or installed at the time of the call. Session ids are made from the
 * clock, and preferences are stored through PlayerPrefs.
 */
#include "Runtime/Cloud/Platform/ConnectPlatformInfo.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <sys/time.h>

#include "Runtime/Cloud/Platform/ConnectPlatformServices.h"
#include "Runtime/Cloud/Scheduling/CloudWallClock.h"
#include "Runtime/Core/Application/AdvertisingIdentifierRequests.h"
#include "Runtime/Core/Application/ApplicationInfo.h"
#include "Runtime/Core/System/CPUFeatures.h"
#include "Runtime/Memory/Text/NumberParsing.h"
#include "Runtime/Memory/Text/NumberText.h"
#include "Runtime/Memory/Values/GUID.h"
#include "Runtime/Player/Device/PlatformFacts.h"
#include "Runtime/Player/Device/SystemLanguage.h"
#include "Runtime/Player/Prefs/PlayerPrefs.h"
#include "Runtime/Player/Settings/BuildSettings.h"
#include "Runtime/Player/Settings/PlayerSettings.h"

namespace
{
// Returns the facts record whether or not the services filled it. A caller that has to tell the
// two apart passes a pointer; the others take the record's own values.
ConnectGraphicsFacts GraphicsFacts(bool* present = nullptr)
{
    ConnectGraphicsFacts facts;
    const bool found = GetConnectPlatformServices().GetGraphicsFacts(facts);
    if (present != nullptr)
        *present = found;
    return facts;
}

// Here the pointer is required: the callers below use it to choose between a fact and their own
// default.
ConnectXRFacts XRFacts(bool* present)
{
    ConnectXRFacts facts;
    *present = GetConnectPlatformServices().GetXRFacts(facts);
    return facts;
}

// Lets the masks below be written as one chain of ORs, with nothing added for a missing feature.
uint32_t Bit(bool set, uint32_t value)
{
    return set ? value : 0u;
}
} // namespace

namespace ConnectPlatformInfo
{
// The id depends on the seed alone: four state words are derived from it and one xorshift step
// gives the 32-bit value r. The low half of the id is r and the high half is r without its top
// bit, so r = 0x80000001 gives 0x0000000180000001. With the top bit clear, the id stays positive
// when read as a signed 64-bit number.
uint64_t SessionIdFromSeed(uint32_t seed)
{
    const uint32_t x = seed;
    // The second and third words serve just as steps towards w, since the first output of the
    // generator needs no more than x and w.
    const uint32_t y = x * 1812433253u + 1u;
    const uint32_t z = y * 1812433253u + 1u;
    const uint32_t w = z * 1812433253u + 1u;
    (void)y;
    (void)z;
    const uint32_t t = x ^ (x << 11);
    const uint32_t r = w ^ (w >> 19) ^ t ^ (t >> 8);
    return (uint64_t(r & 0x7FFFFFFFu) << 32) | uint64_t(r);
}

uint64_t NewSessionId()
{
    timeval now{};
    gettimeofday(&now, nullptr);
    // Widened to 64 bits before multiplying, as seconds in nanoseconds don't fit 32. The cast
    // below keeps the low, fast-changing 32 bits.
    const uint64_t nanoseconds = uint64_t(now.tv_sec) * 1000000000u + uint64_t(now.tv_usec) * 1000u;
    return SessionIdFromSeed(static_cast<uint32_t>(nanoseconds));
}

uint64_t NewTransactionId()
{
    // Takes the cloud wall clock instead of the system call, and turns microseconds into
    // nanoseconds so the seed has the same unit as a session's.
    return SessionIdFromSeed(static_cast<uint32_t>(GetCloudWallClockMicroseconds() * 1000u));
}

int64_t NowMs()
{
    timeval now{};
    // Zero stands for a clock that could not be read. Otherwise part milliseconds are cut: 1999
    // microseconds count as 1.
    if (gettimeofday(&now, nullptr) != 0)
        return 0;
    return int64_t(now.tv_sec) * 1000 + int64_t(now.tv_usec) / 1000;
}

int32_t LocalTimeOffsetMs()
{
    const time_t now = time(nullptr);
    tm local{};
    tm utc{};
    localtime_r(&now, &local);
    gmtime_r(&now, &utc);
    // The UTC record carries no daylight-saving flag: it converts with the zone's standard offset.
    const time_t a = mktime(&utc);
    const time_t b = mktime(&local);
    // UTC minus local time, so zones east of Greenwich are negative: at UTC+2, the UTC fields read
    // as local time lie two hours back, which gives -7200000.
    return static_cast<int32_t>(static_cast<double>(a - b) * 1000.0);
}

const char* GetEngineVersion()
{
    return "2017.2.0r3";
}

core::string GetApplicationVersion()
{
    const ApplicationInfo* info = GetApplicationInfo();
    return info != nullptr ? info->GetVersion() : core::string();
}

core::string GetApplicationIdentifier()
{
    const ApplicationInfo* info = GetApplicationInfo();
    return info != nullptr ? info->GetIdentifier() : core::string();
}

core::string GetInstallerName()
{
    const ApplicationInfo* info = GetApplicationInfo();
    return info != nullptr ? info->GetInstallerName() : core::string();
}

core::string InstallModeText(int32_t mode)
{
    static const char* const kTexts[] = {"store", "dev_release", "adhoc", "enterprise", "editor"};
    // Modes count from 1 while the table counts from 0: 1 is "store" and 5 is "editor". Zero and
    // anything out of range give empty text, so the index stays inside the table.
    return mode >= 1 && mode <= 5 ? core::string(kTexts[mode - 1]) : core::string();
}

core::string GetInstallModeText()
{
    const ApplicationInfo* info = GetApplicationInfo();
    // Missing application information is passed on as mode 0 and so ends as empty text.
    return InstallModeText(info != nullptr ? info->GetInstallMode() : 0);
}

bool IsRootedOrJailbroken()
{
    const ApplicationInfo* info = GetApplicationInfo();
    return info != nullptr && info->GetSandboxType() == 3;
}

bool IsDebugBuild()
{
    const BuildSettings* settings = GetBuildSettingsForReading();
    return settings != nullptr && settings->IsDebugBuild();
}

core::string GetBuildVersion()
{
    const BuildSettings* settings = GetBuildSettingsForReading();
    return settings != nullptr ? settings->GetVersion() : core::string();
}

core::string GetBuildGuidText()
{
    const BuildSettings* settings = GetBuildSettingsForReading();
    return settings != nullptr ? GUIDToString(settings->GetBuildGUID()) : core::string();
}

// Points into the build settings, which keep ownership. Callers must expect null and must not hold
// the pointer beyond the settings' life.
const dynamic_array<core::string>* GetBuildTags()
{
    const BuildSettings* settings = GetBuildSettingsForReading();
    return settings != nullptr ? &settings->GetBuildTags() : nullptr;
}

dynamic_array<core::string> GetEnabledVRDevices()
{
    const BuildSettings* settings = GetBuildSettingsForReading();
    return settings != nullptr ? settings->GetEnabledVRDevices() : dynamic_array<core::string>();
}

core::string GetBuildTypeText()
{
    const BuildSettings* settings = GetBuildSettingsForReading();
    // Empty text keeps "not known" apart from "release", whereas IsDebugBuild answers false in
    // both cases.
    if (settings == nullptr)
        return core::string();
    return core::string(settings->IsDebugBuild() ? "development" : "release");
}

// Both read nothing before the player settings are loaded (the service may start from a session
// change in a program without them).
core::string GetProductGuidText()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings != nullptr ? GUIDToString(settings->m_ProductGUID) : core::string();
}

core::string GetCloudProjectId()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings != nullptr ? settings->m_CloudProjectId : core::string();
}

int32_t GetRuntimePlatform()
{
    // The leading colons pick the global function; without them this one would call itself without
    // end.
    return ::GetRuntimePlatform();
}

core::string GetPlatformName()
{
    return core::string(GetRuntimePlatformName());
}

core::string GetDeviceUniqueIdentifier()
{
    return GetConnectPlatformServices().GetDeviceUniqueIdentifier();
}

core::string GetOperatingSystem()
{
    return GetConnectPlatformServices().GetOperatingSystem();
}

core::string GetProcessorModel()
{
    return GetConnectPlatformServices().GetProcessorModel();
}

int32_t GetProcessorCount()
{
    return GetConnectPlatformServices().GetProcessorCount();
}

int32_t GetProcessorFrequencyMHz()
{
    return GetConnectPlatformServices().GetProcessorFrequencyMHz();
}

int32_t GetPhysicalMemoryMB()
{
    return GetConnectPlatformServices().GetPhysicalMemoryMB();
}

core::string GetDeviceModel()
{
    return GetConnectPlatformServices().GetDeviceModel();
}

core::string GetDeviceName()
{
    return GetConnectPlatformServices().GetDeviceName();
}

core::string GetScreenText()
{
    char text[32];
    std::snprintf(text, sizeof(text), "%u x %u", 0u, 0u);
    return core::string(text);
}

int32_t GetScreenDpi()
{
    float dpi = 0.0f;
    // Converting a float outside the int range is undefined, so such values give 0. The condition
    // is written as a negated range so that NaN, which fails both comparisons, is turned away too.
    // Valid values lose their fraction: 96.7 becomes 96.
    if (!GetConnectPlatformServices().GetScreenDpi(dpi) || !(dpi > -2147483648.0f && dpi < 2147483647.0f))
        return 0;
    return static_cast<int32_t>(dpi);
}

core::string GetSystemLanguageCode()
{
    return SystemLanguageToISOCode(GetPlatformSystemLanguage());
}

uint32_t GetSensorMask()
{
    return Bit(GetConnectPlatformServices().SupportsAudioOutput(), 0x80u);
}

uint32_t GetPlatformFlags()
{
    // These three bits are set whatever the settings or the hardware say.
    uint32_t flags = 0x40u | 0x80u | 0x80000000u;
    if (const BuildSettings* settings = GetBuildSettingsForReading())
    {
        // With build settings loaded exactly one of the two lowest bits is set; without them
        // neither is, so a reader can tell an unknown build from a release one.
        flags |= settings->IsDebugBuild() ? 0x1u : 0x2u;
        // An inverted bit: it is set when the build has no shadows, and stays clear when there are
        // no settings to ask.
        flags |= Bit(!settings->HasShadows(), 0x8u);
    }
    const CPUFeatureFlags& cpu = GetCPUFeatureFlags();
    flags |= Bit(cpu.sse41, 0x100u) | Bit(cpu.sse42, 0x200u) | Bit(cpu.avx, 0x400u) | Bit(cpu.sse3, 0x1000u) |
        Bit(cpu.ssse3, 0x2000u) | Bit(cpu.avx2, 0x4000u) | Bit(cpu.avx512f, 0x8000u) | Bit(cpu.f16c, 0x10000u) |
        Bit(cpu.fma, 0x20000u);
    const ConnectGraphicsFacts graphics = GraphicsFacts();
    flags |= Bit(graphics.depthTextures, 0x1000000u) | Bit(graphics.shadowMapRenderTextures, 0x2000000u);
    return flags;
}

core::string GetGraphicsDeviceName()
{
    return GraphicsFacts().deviceName;
}

core::string GetGraphicsDeviceVendor()
{
    return GraphicsFacts().deviceVendor;
}

int32_t GetGraphicsDeviceId()
{
    return GraphicsFacts().deviceId;
}

int32_t GetGraphicsVendorId()
{
    return GraphicsFacts().vendorId;
}

// Cuts the driver text and the one character before it out of the version: "4.5 ab12" with driver
// "ab12" is found at 4, five characters go from index 3, and "4.5" remains.
core::string GraphicsVersionWithoutDriver(const core::string& version, const core::string& driver)
{
    if (driver.empty() || driver.size() > version.size())
        return version;
    const size_t found = version.find(driver.c_str());
    // A driver found at 0 has no character before it to remove, and at 1 nothing would be left in
    // front of it, so in both cases the version stays whole.
    if (found == core::string::npos || found < 2)
        return version;
    core::string result(version);
    const size_t start = found - 1;
    const size_t length = std::min(driver.size() + 1, result.size() - start);
    result.erase(start, length);
    return result;
}

core::string GetGraphicsVersion()
{
    // One reading supplies both texts, so the driver that is searched for belongs to the same
    // record as the version.
    const ConnectGraphicsFacts facts = GraphicsFacts();
    return GraphicsVersionWithoutDriver(facts.version, facts.driver);
}

core::string GetGraphicsDriver()
{
    return GraphicsFacts().driver;
}

int32_t GetGraphicsMemoryMB()
{
    return GraphicsFacts().memoryMB;
}

int32_t GetGraphicsShaderLevel()
{
    return GraphicsFacts().shaderLevel;
}

int32_t GetGraphicsDeviceType()
{
    bool present = false;
    const ConnectGraphicsFacts facts = GraphicsFacts(&present);
    // Without graphics facts the type is 0 and not whatever the untouched record holds.
    return present ? facts.deviceType : 0;
}

uint32_t GetTextureFormatMask()
{
    // Mask bits 1 to 9 in order: DXT5, PVRTC 4 bits, ETC 4 bits, ATC 8 bits, ETC2 8 bits, ASTC 8x8,
    // RGBA float, RGBA half, R float.
    static const int32_t kFormats[] = {12, 33, 34, 36, 47, 57, 20, 17, 18};
    const ConnectPlatformServices& services = GetConnectPlatformServices();
    // Bit 0 is set in any case, so entry i of the table sets bit i + 1: the first gives 0x2 and
    // the ninth 0x200. The table's order is therefore part of the mask's meaning, and a new format
    // belongs at the end.
    uint32_t mask = 0x1u;
    for (uint32_t i = 0; i < sizeof(kFormats) / sizeof(kFormats[0]); ++i)
        mask |= Bit(services.SupportsTextureFormat(kFormats[i]), 1u << (i + 1));
    return mask;
}

uint32_t GetRenderTextureFormatMask()
{
    // Seven entries fill bits 1 to 7, up to 0x80. The bit for 3D render textures comes right after
    // them at 0x100, so an eighth entry would collide with it.
    static const int32_t kFormats[] = {1, 3, 2, 11, 8, 14, 13};
    const ConnectPlatformServices& services = GetConnectPlatformServices();
    uint32_t mask = 0x1u;
    for (uint32_t i = 0; i < sizeof(kFormats) / sizeof(kFormats[0]); ++i)
        mask |= Bit(services.SupportsRenderTextureFormat(kFormats[i]), 1u << (i + 1));
    return mask | Bit(GraphicsFacts().renderTextures3D, 0x100u);
}

uint32_t GetGraphicsFlags()
{
    const ConnectGraphicsFacts f = GraphicsFacts();
    const BuildSettings* settings = GetBuildSettingsForReading();
    // Missing build settings count as a build without shadows, which also clears the last flag of
    // the mask, since that one needs raw depth sampling, build shadows and device shadows
    // together.
    const bool buildShadows = settings != nullptr && settings->HasShadows();
    // Bits 0x1 and 0x4000 are constant; the rest follow the facts, so an absent feature simply
    // leaves its bit clear.
    return 0x1u | Bit(f.fullNonPowerOfTwo, 0x2u) | Bit(f.computeShaders, 0x4u) | Bit(f.instancing, 0x8u) |
        Bit(f.renderToCubemap, 0x10u) | Bit(f.deviceShadows, 0x20u) | Bit(f.sparseTextures, 0x40u) |
        Bit(f.halfVertexFormat, 0x80u) | Bit(f.vertexFormat4, 0x100u) | Bit(f.sRGBTextures, 0x200u) |
        Bit(f.vendorHint, 0x400u) | Bit(f.defaultOnCapability, 0x800u) | Bit(f.timerQueries, 0x1000u) |
        Bit(f.textures3D, 0x2000u) | 0x4000u | Bit(f.multiThreaded, 0x8000u) | Bit(f.textures2DArray, 0x10000u) |
        Bit(f.cubemapArrays, 0x20000u) | Bit(f.imageEffects, 0x40000u) | Bit(f.motionVectors, 0x80000u) |
        Bit(f.reversedDepth, 0x100000u) | Bit(f.uvStartsAtTop, 0x200000u) |
        Bit(f.rawShadowDepthSampling && buildShadows && f.deviceShadows, 0x400000u);
}

int32_t GetMaxTextureSize()
{
    return GraphicsFacts().maxTextureSize;
}

uint32_t GetCopyTextureSupport()
{
    return GraphicsFacts().copyTextureSupport;
}

int32_t GetMaxCubemapSize()
{
    return GraphicsFacts().maxCubemapSize;
}

int32_t GetRenderTargetCount()
{
    return GraphicsFacts().renderTargetCount;
}

core::string GetXRDeviceName()
{
    bool present = false;
    const ConnectXRFacts facts = XRFacts(&present);
    // Name, model and refresh rate need a headset that is present and active. The measurements
    // further down are given for one that is merely present.
    return present && facts.active ? facts.familyName : core::string();
}

core::string GetXRDeviceModel()
{
    bool present = false;
    const ConnectXRFacts facts = XRFacts(&present);
    return present && facts.active ? facts.model : core::string();
}

float GetXRRefreshRate()
{
    bool present = false;
    const ConnectXRFacts facts = XRFacts(&present);
    return present && facts.active ? facts.refreshRate : 0.0f;
}

float GetXRFieldOfView()
{
    bool present = false;
    const ConnectXRFacts facts = XRFacts(&present);
    return present ? facts.fieldOfView : 0.0f;
}

float GetXRAspectRatio()
{
    bool present = false;
    const ConnectXRFacts facts = XRFacts(&present);
    // Absence is -1 here, while the field of view and the render scale use 0.
    return present ? facts.aspectRatio : -1.0f;
}

float GetXRRenderScale()
{
    bool present = false;
    const ConnectXRFacts facts = XRFacts(&present);
    return present ? facts.renderScale : 0.0f;
}

Vector3f GetXRPlayAreaDimensions()
{
    bool present = false;
    const ConnectXRFacts facts = XRFacts(&present);
    return present ? facts.playAreaDimensions : Vector3f(0.0f, 0.0f, 0.0f);
}

Vector3f GetXRTrackedAreaDimensions()
{
    bool present = false;
    const ConnectXRFacts facts = XRFacts(&present);
    return present ? facts.trackedAreaDimensions : Vector3f(0.0f, 0.0f, 0.0f);
}

// Replaces the caller's points when there is headset data and otherwise leaves them as they were,
// so a caller that wants an empty list must pass one.
void GetXRPlayAreaGeometry(dynamic_array<Vector3f>& points)
{
    bool present = false;
    const ConnectXRFacts facts = XRFacts(&present);
    if (present)
        points = facts.playAreaGeometry;
}

void GetXRTrackedAreaGeometry(dynamic_array<Vector3f>& points)
{
    bool present = false;
    const ConnectXRFacts facts = XRFacts(&present);
    if (present)
        points = facts.trackedAreaGeometry;
}

bool IsAdvertisingPlatform()
{
    return GetRuntimePlatform() == 11;
}

bool HasAdvertisingIdService()
{
    return false;
}

bool RequestAdvertisingIdentifier(AdvertisingIdentifierCallback* callback)
{
    AdvertisingIdentifierRequests* requests = GetAdvertisingIdentifierRequests();
    // False also covers a program without a request list, in which case the callback is not
    // registered at all.
    return requests != nullptr && requests->Add(callback);
}

void SetPrefString(const core::string& key, const core::string& value)
{
    PlayerPrefs::SetString(key, value);
}

core::string GetPrefString(const core::string& key, const core::string& defaultValue)
{
    return PlayerPrefs::GetString(key, defaultValue);
}

void SetPrefUInt64(const core::string& key, uint64_t value)
{
    // Kept as decimal text, so the full 64-bit range is stored digit by digit.
    PlayerPrefs::SetString(key, UInt64ToString(value));
}

uint64_t GetPrefUInt64(const core::string& key, uint64_t defaultValue)
{
    // The default is turned into text and parsed back like a stored value, so both take the same
    // path and a default comes back unchanged.
    return StringToUInt64(PlayerPrefs::GetString(key, UInt64ToString(defaultValue)).c_str());
}
} // namespace ConnectPlatformInfo

// The internal calls of the managed Application class: the player's answers about itself (paths,
// identity, version, platform, run mode), quitting, frame-rate and background settings, the
// stack-trace mode per log type, the build tags, the forwarder of log entries to the managed log
// events, the crash calls and URLs. Every call is static and runs on the main thread, except the
// forwarder, which runs on whichever thread logged.
#include <csignal>
#include <cstdint>
#include <cstdlib>

#include "artifacts/generated/common/runtime/Diagnostics/ApplicationLogForwarder.h"
#include "artifacts/generated/common/runtime/BindingConventions.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "artifacts/generated/common/runtime/CoreBindingRegistrars.h"
#include "artifacts/generated/common/runtime/Application/ScriptPlatformServices.h"
#include "artifacts/generated/common/runtime/ScriptingStringArrays.h"
#include "Runtime/Core/Application/AdvertisingIdentifierRequests.h"
#include "Runtime/Core/Application/ApplicationFolders.h"
#include "Runtime/Core/Application/ApplicationInfo.h"
#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/PrintConsole.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Startup/CommandLine.h"
#include "Runtime/Memory/Values/EngineVersion.h"
#include "Runtime/Memory/Values/GUID.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ManagedExceptions.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/Object/WorldState.h"
#include "Runtime/Player/Device/SystemLanguage.h"
#include "Runtime/Player/InputManager/InputManager.h"
#include "Runtime/Player/Loading/AsyncOperation.h"
#include "Runtime/Player/Loading/PreloadManager.h"
#include "Runtime/Player/Loop/PlayerLoop.h"
#include "Runtime/Player/Scenes/NativeSceneManager.h"
#include "Runtime/Player/Scenes/SceneLoading.h"
#include "Runtime/Player/Settings/BuildSettings.h"
#include "Runtime/Player/Settings/PlayerSettings.h"
#include "Runtime/Player/Startup/PlayerLifecycle.h"

namespace
{
// This player's values of the managed RuntimePlatform and NetworkReachability enumerations.
constexpr int32_t kApplicationPlatformLinuxPlayer = 13;
constexpr int32_t kApplicationReachableViaLocalAreaNetwork = 2;
// The log types the stack-trace bindings accept: error, assert, warning, log, exception.
constexpr int32_t kApplicationLogTypeCount = 5;

// The answer to an authorization request: finished when made, since a desktop player asks the
// user for nothing.
class UserAuthorizationOperation : public AsyncOperation
{
public:
    explicit UserAuthorizationOperation(MemLabelIdentifier label) : AsyncOperation(label) {}
    bool IsDone() const override { return true; }
    // Progress stays at 0 although the operation is done from the start, so completion shows only
    // in IsDone.
    float GetProgress() const override { return 0.0f; }
};

// May be null, so the callers below test the pointer and fall back to an empty string or false.
const PlayerSettings* ApplicationPlayerSettings()
{
    return GetPlayerSettingsPtr();
}

// Reads the one string setting the caller picks by member pointer, so the null test is written
// once for the product name, company name and cloud project id. Without settings the script gets
// an empty string, not a null one.
ScriptingStringPtr ApplicationSettingsText(const core::string PlayerSettings::*field)
{
    const PlayerSettings* settings = ApplicationPlayerSettings();
    return ScriptingStringFromUTF8(settings != nullptr ? (settings->*field).c_str() : "");
}

int32_t ApplicationSceneCount()
{
    // A missing build settings object counts as zero scenes, which makes the index checks built on
    // this count reject every index.
    const BuildSettings* build = GetBuildSettingsForReading();
    return build != nullptr ? build->GetSceneCount() : 0;
}

// The table holds one mode per log type; a script's value outside them must not reach it.
void CheckApplicationLogType(int32_t logType)
{
    // Accepts 0 to 4; -1 and 5 both raise. The callers go on to the stack-trace table with no
    // further test, so they rely on the raise not coming back here.
    if (logType < 0 || logType >= kApplicationLogTypeCount)
        RaiseArgumentException("Invalid LogType %d: it must be between 0 and %d.", logType, kApplicationLogTypeCount - 1);
}

// Quitting

void Application_Quit()
{
    // Quitting is only requested here, by setting both flags; the call itself ends nothing and
    // returns to the script. Without an input manager the request is dropped.
    if (InputManager* input = GetInputManagerPtr())
        input->quitRequested = input->quitRequestedSecondary = true;
}

void Application_CancelQuit()
{
    // Clears the same two flags that Application_Quit sets. They have to change together, or half
    // of a cancelled request would stay behind.
    if (InputManager* input = GetInputManagerPtr())
        input->quitRequested = input->quitRequestedSecondary = false;
}

void Application_Unload()
{
    ReportLogEntry("Application.Unload is only supported on iOS, Android and Windows Store apps.", 0, __FILE__, __LINE__,
        kLogModeWarning);
}

// Levels and streaming: everything is on the disk, so a scene in the build is always loadable.

bool Application_get_isLoadingLevel()
{
    return GetPreloadManager().IsLoadingLevel();
}

float Application_GetStreamProgressForLevelByName(ScriptingStringPtr)
{
    // The name is not looked at: a scene missing from the build also answers 1, unlike the index
    // form below.
    return 1.0f;
}

float Application_GetStreamProgressForLevel(int32_t levelIndex)
{
    // With three scenes in the build, indices 0 to 2 answer 1 while -1 and 3 answer 0. The index
    // is signed, so the lower bound needs its own test.
    return levelIndex >= 0 && levelIndex < ApplicationSceneCount() ? 1.0f : 0.0f;
}

int32_t Application_get_streamedBytes()
{
    return 0;
}

bool Application_CanStreamedLevelBeLoadedByName(ScriptingStringPtr levelName)
{
    // Converted once, because both lookups below use the same UTF-8 name.
    const core::string name = ScriptingStringToUTF8(levelName);
    const BuildSettings* build = GetBuildSettingsForReading();
    // An index of -1 means the build's scene list does not know the name. That is not yet a
    // refusal: the name then goes to the second lookup, as it also does when there are no build
    // settings.
    if (build != nullptr && build->FindSceneIndexByName(name) != -1)
        return true;
    return CanStreamedLevelBeLoadedByName(name);
}

bool Application_CanStreamedLevelBeLoaded(int32_t levelIndex)
{
    // True for exactly the indices for which Application_GetStreamProgressForLevel answers 1; keep
    // the two ranges the same.
    return levelIndex >= 0 && levelIndex < ApplicationSceneCount();
}

// Run mode and identity

bool Application_get_isPlaying()
{
    return IsWorldPlaying();
}

bool Application_get_isFocused()
{
    return IsApplicationFocused();
}

bool Application_get_isEditor()
{
    return false;
}

bool Application_get_isWebPlayer()
{
    return false;
}

int32_t Application_get_platform()
{
    return kApplicationPlatformLinuxPlayer;
}

ScriptingArrayPtr Application_GetBuildTags()
{
    const BuildSettings* build = GetBuildSettingsForReading();
    // Without build settings the script receives an array with no elements rather than null, so it
    // can loop over the result without a test.
    return NewScriptingStringArray(build != nullptr ? build->GetBuildTags() : dynamic_array<core::string>(kMemDynamicArray));
}

void Application_SetBuildTags(ScriptingArrayPtr buildTags)
{
    // The whole managed array is converted first and then handed over in one call. Writing goes
    // through GetBuildSettings, while the getters use GetBuildSettingsForReading.
    const dynamic_array<core::string> tags = ScriptingStringArrayToUTF8(buildTags);
    if (BuildSettings* build = GetBuildSettings())
        build->SetBuildTags(tags);
}

ScriptingStringPtr Application_get_buildGUID()
{
    const BuildSettings* build = GetBuildSettingsForReading();
    // Without build settings this is the text of a default-constructed GUID, not an empty string.
    // The local keeps the characters alive while the next line reads them through c_str.
    const core::string text = GUIDToString(build != nullptr ? build->GetBuildGUID() : GUID());
    return ScriptingStringFromUTF8(text.c_str());
}

bool Application_get_runInBackground()
{
    return GetRunInBackground();
}

void Application_set_runInBackground(bool value)
{
    SetRunInBackground(value);
}

bool Application_get_isBatchmode()
{
    return InBatchMode();
}

bool Application_get_isTestRun()
{
    return TestRunRequested();
}

bool Application_get_isHumanControllingUs()
{
    return HasInteractiveUser();
}

bool Application_HasARGV(ScriptingStringPtr name)
{
    return HasARGV(ScriptingStringToUTF8(name));
}

ScriptingStringPtr Application_GetValueForARGV(ScriptingStringPtr name)
{
    const core::string option = ScriptingStringToUTF8(name);
    // An absent option and an option given without values both answer an empty string; a script
    // that must tell them apart asks Application_HasARGV.
    if (!HasARGV(option))
        return ScriptingStringFromUTF8("");
    const dynamic_array<core::string> values = GetValuesForARGV(option);
    // Only the first value is returned: an option with the values a and b answers a. The empty
    // test must come before values[0], which does not exist for an option without values.
    return ScriptingStringFromUTF8(values.empty() ? "" : values[0].c_str());
}

void Application_DontDestroyOnLoad(ScriptingObjectPtr target)
{
    // Null for a null reference and for a wrapper whose native object is gone; either way the call
    // does nothing and raises nothing.
    Object* object = NativeOrNull<Object>(target);
    NativeSceneManager* scenes = GetNativeSceneManager();
    if (object != nullptr && scenes != nullptr)
        scenes->DontDestroyOnLoad(object);
}

// Paths

ScriptingStringPtr Application_get_dataPath()
{
    return ScriptingStringFromUTF8(GetDataPath().c_str());
}

ScriptingStringPtr Application_get_streamingAssetsPath()
{
    return ScriptingStringFromUTF8(GetStreamingAssetsPath().c_str());
}

ScriptingStringPtr Application_get_persistentDataPath()
{
    return ScriptingStringFromUTF8(GetPersistentDataPath().c_str());
}

ScriptingStringPtr Application_get_temporaryCachePath()
{
    return ScriptingStringFromUTF8(GetTemporaryCachePath().c_str());
}

ScriptingStringPtr Application_get_srcValue()
{
    // A null string, unlike the other text getters here, which fall back to an empty one.
    return nullptr;
}

ScriptingStringPtr Application_get_absoluteURL()
{
    const PlayerSettings* settings = ApplicationPlayerSettings();
    return ScriptingStringFromUTF8(settings != nullptr ? settings->GetAbsoluteURL().c_str() : "");
}

void Application_Internal_ExternalCall(ScriptingStringPtr script)
{
    // The script text is not run, only written to the log behind the prefix: for foo() the entry
    // reads "External Call: foo()".
    const core::string text = core::string("External Call: ") + ScriptingStringToUTF8(script);
    ReportLogEntry(text.c_str(), 0, __FILE__, __LINE__, kLogModeLog);
}

// Version and identity

ScriptingStringPtr Application_get_queltVersion()
{
    return ScriptingStringFromUTF8(GetEngineVersion());
}

ScriptingStringPtr Application_get_version()
{
    // The application info may be missing. The text getters that use it then answer an empty
    // string, and the install mode and sandbox type answer 0.
    const ApplicationInfo* info = GetApplicationInfo();
    return ScriptingStringFromUTF8(info != nullptr ? info->GetVersion().c_str() : "");
}

ScriptingStringPtr Application_get_installerName()
{
    const ApplicationInfo* info = GetApplicationInfo();
    return ScriptingStringFromUTF8(info != nullptr ? info->GetInstallerName().c_str() : "");
}

ScriptingStringPtr Application_get_identifier()
{
    const ApplicationInfo* info = GetApplicationInfo();
    return ScriptingStringFromUTF8(info != nullptr ? info->GetIdentifier().c_str() : "");
}

int32_t Application_get_installMode()
{
    const ApplicationInfo* info = GetApplicationInfo();
    return info != nullptr ? info->GetInstallMode() : 0;
}

int32_t Application_get_sandboxType()
{
    const ApplicationInfo* info = GetApplicationInfo();
    return info != nullptr ? info->GetSandboxType() : 0;
}

ScriptingStringPtr Application_get_productName()
{
    return ApplicationSettingsText(&PlayerSettings::m_ProductName);
}

ScriptingStringPtr Application_get_companyName()
{
    return ApplicationSettingsText(&PlayerSettings::m_CompanyName);
}

ScriptingStringPtr Application_get_cloudProjectId()
{
    return ApplicationSettingsText(&PlayerSettings::m_CloudProjectId);
}

bool Application_RequestAdvertisingIdentifierAsync(ScriptingObjectPtr delegateMethod)
{
    AdvertisingIdentifierRequests* requests = GetAdvertisingIdentifierRequests();
    // Without a request store the delegate is not handed on and the answer is false; otherwise the
    // answer is whatever Add returns.
    return requests != nullptr && requests->Add(delegateMethod);
}

bool Application_get_webSecurityEnabled()
{
    return false;
}

ScriptingStringPtr Application_get_webSecurityHostUrl()
{
    return ScriptingStringFromUTF8("");
}

// URLs and crashes

void Application_OpenURL(ScriptingStringPtr url)
{
    GetScriptPlatformServices().OpenURL(ScriptingStringToUTF8(url));
}

void Application_ForceCrash(int32_t mode)
{
    // Modes 0 to 2 each take a different way down: a signal, a fatal log entry, or abort. Any
    // other mode returns to the script without effect.
    switch (mode)
    {
        case 0:
            // Printed before the signal, since the process may not live to print anything after
            // it.
            PrintConsole("Forcing a crash -- Intentionally Dereferencing NULL pointer\n");
            // Raises the signal directly. A real null dereference is undefined behaviour in C++,
            // so the compiler could remove it or turn it into something else.
            raise(SIGSEGV);
            break;
        case 1:
            ReportLogEntry("Intentionally caused fatal error", 0, __FILE__, __LINE__, kLogModeFatalError);
            break;
        case 2:
            // Needs no break, because abort does not return.
            abort();
        default:
            break;
    }
}

// Frame rate, language, log

int32_t Application_get_targetFrameRate()
{
    return GetTargetFrameRate();
}

void Application_set_targetFrameRate(int32_t value)
{
    SetTargetFrameRate(value);
}

int32_t Application_get_systemLanguage()
{
    return GetPlatformSystemLanguage();
}

void Application_SetLogCallbackDefined(bool defined)
{
    SetApplicationLogForwarderDefined(defined);
}

int32_t Application_get_stackTraceLogType()
{
    // The setting of one log type, the plain log; it is the same entry that
    // Application_GetStackTraceLogType reads for that type. The type is a constant, so it needs no
    // range check.
    return GetStackTraceLogType(kLogTypeLog);
}

void Application_set_stackTraceLogType(int32_t mode)
{
    SetStackTraceLogType(kLogTypeLog, static_cast<StackTraceLogType>(mode));
}

int32_t Application_GetStackTraceLogType(int32_t logType)
{
    // Must come before the lookup, so that a script's out-of-range type raises an exception
    // instead of reaching the table.
    CheckApplicationLogType(logType);
    return GetStackTraceLogType(logType);
}

void Application_SetStackTraceLogType(int32_t logType, int32_t mode)
{
    CheckApplicationLogType(logType);
    SetStackTraceLogType(logType, static_cast<StackTraceLogType>(mode));
}

int32_t Application_get_backgroundLoadingPriority()
{
    return GetPreloadManager().GetThreadPriority();
}

void Application_set_backgroundLoadingPriority(int32_t priority)
{
    GetPreloadManager().SetThreadPriority(priority);
}

int32_t Application_get_internetReachability()
{
    // A fixed answer: the network is not probed, so a machine without a connection gets the same
    // value.
    return kApplicationReachableViaLocalAreaNetwork;
}

// The wrapper holds the operation's first reference until its InternalDestroy. The operation is
// finished when made, so there is no completion event left to raise through the wrapper, and
// holding the wrapper strongly for one would keep it (and so the operation) alive for good.
ScriptingObjectPtr Application_RequestUserAuthorization(int32_t)
{
    // The class is looked up before the operation is made, so a missing class returns null with no
    // native operation left over that has no wrapper to release it.
    ScriptingClassPtr operationClass = GetCoreScriptingClasses().Class(kCoreRowAsyncOperation);
    if (operationClass == nullptr)
        return nullptr;
    UserAuthorizationOperation* operation = CreateAsyncOperation<UserAuthorizationOperation>(kMemDefault);
    if (operation == nullptr)
        return nullptr;
    ScriptingObjectPtr wrapper = NewScriptingObject(operationClass);
    // Ties the two together before the script sees the wrapper, so its first IsDone query already
    // finds the finished operation.
    ConnectWrapperToNative(wrapper, operation);
    return wrapper;
}

bool Application_HasUserAuthorization(int32_t)
{
    // Matches the operation above, which is finished at once: whatever is asked for counts as
    // granted.
    return true;
}

bool Application_get_submitAnalytics()
{
    const PlayerSettings* settings = ApplicationPlayerSettings();
    // Missing settings answer false, so analytics count as not submitted unless the settings say
    // otherwise.
    return settings != nullptr && settings->GetSubmitAnalytics();
}
} // namespace

#include "ApplicationBindings.gen.h"

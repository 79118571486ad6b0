/*
 * Keeps the player-wide configuration as one global manager and moves it between stored data and
 * the running player. The constructor zeroes a record, and Reset or a read through Transfer gives
 * it values. CheckConsistency brings a few of them into range, and ApplyLoadedState pushes the
 * stack trace modes and the default cursor into the running systems. The cursor has two entry
 * points, because the settings may load before or after the graphics device exists. The stack
 * trace array can arrive with another length, so the methods that index it resize it or check its
 * bounds first.
 */
#include "Runtime/Player/Settings/PlayerSettings.h"

#include <cmath>
#include <type_traits>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Memory/Startup/CommandLine.h"
#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Types/ClassCatalogue.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Player/Settings/DefaultCursorServices.h"
#include "Runtime/Player/Settings/SplashScreenSettingsTransfer.inl"
#include "Runtime/Serialization/FieldTypes/GUIDTransfer.h"
#include "Runtime/Serialization/FlaggedNodeTransfer.h"
#include "Runtime/Serialization/FieldTypes/StringTransfer.h"
#include "Runtime/Serialization/FieldTypes/Vector2Transfer.h"
#include "Runtime/Serialization/TypeChecked/FieldRenameRegistry.h"

namespace
{
// The class of the default cursor's texture.
constexpr PersistentTypeID kPlayerSettingsTextureClassID = 28;
// The node flag of a vector the inspector shows as a point.
constexpr uint32_t kPlayerSettingsHotspotNodeFlag = 0x200000;
// The mode given to every log type that the stored array does not name.
constexpr int32_t kPlayerSettingsDefaultStackTraceMode = 1;

// Guards every caller-supplied index into m_AllowedAutorotate, whose four entries are indexed by
// the orientation constants. Auto-rotation itself is a value of m_DefaultScreenOrientation and has
// no entry of its own in that array.
bool IsPlayerSettingsOrientationIndex(int32_t orientation)
{
    return orientation >= kOrientationPortrait && orientation <= kOrientationLandscapeLeft;
}

// The aspect classes in the order they are tested.
constexpr float kPlayerSettingsAspectClassRatios[4] = {4.0f / 3.0f, 1.25f, 1.6f, 16.0f / 9.0f};
constexpr float kPlayerSettingsAspectClassTolerance = 0.05f;
}

// Ties class number 129 to the two callbacks below: the first registers the renamed fields, the
// second applies the cursor once a device exists.
QUELT_IMPLEMENT_CATALOGUE_CLASS_WITH_CALLBACKS(PlayerSettings, 129, &InitializePlayerSettingsClass,
    &PostInitializePlayerSettingsClass, nullptr)

// The fields whose stored names changed; registered once, when the classes initialise.
void InitializePlayerSettingsClass()
{
    // The middle argument is the name found in old data; the last must stay equal to the string
    // Transfer passes for the field, or the old value no longer finds its member.
    RegisterFieldRename("PlayerSettings", "defaultWebScreenWidth", "defaultScreenWidthWeb");
    RegisterFieldRename("PlayerSettings", "defaultWebScreenHeight", "defaultScreenHeightWeb");
    RegisterFieldRename("PlayerSettings", "iPhoneBundleVersion", "bundleVersion");
    RegisterFieldRename("PlayerSettings", "enableHWStatistics", "submitAnalytics");
    // The new field no longer exists; old data keeps the registration harmless.
    RegisterFieldRename("PlayerSettings", "preloadShaders", "keepLoadedShadersAlive");
    // The spaces and capitals belong to the old stored name and have to match it exactly.
    RegisterFieldRename("PlayerSettings", "Override IPod Music", "muteOtherAudioSources");
    RegisterFieldRename("PlayerSettings", "singlePassStereoRendering", "m_StereoRenderingPath");
}

// Runs during the graphics initialisation, once the device exists.
void PostInitializePlayerSettingsClass()
{
    // Catches up on the cursor when the settings were loaded before the device: ApplyLoadedState
    // skips it in that case. The pointer accessor is used because no settings may be loaded at
    // this point, and then there is nothing to apply.
    if (const PlayerSettings* settings = GetPlayerSettingsPtr())
        settings->ApplyDefaultCursor();
}

// Visits five bools in a row without aligning; PlayerSettings::Transfer aligns right after this
// record. The names with colons are stored field names, so changing one loses the value in
// existing data.
template<class TransferFunction>
void AspectRatios::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_4x3, "4:3");
    transfer.Transfer(m_5x4, "5:4");
    transfer.Transfer(m_16x10, "16:10");
    transfer.Transfer(m_16x9, "16:9");
    transfer.Transfer(m_Others, "Others");
}

// Hands the memory label to the strings, arrays and splash screen record so that they allocate
// under the same label as the manager. The splash screen record also receives `this` while the
// manager is still being built, before the members declared after it exist.
PlayerSettings::PlayerSettings(MemLabelIdentifier label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode)
    , m_CompanyName(label)
    , m_ProductName(label)
    , m_SplashScreen(this, label)
    , m_StackTraceTypes(label)
    , m_MacAppStoreCategory(label)
    , m_BundleVersion(label)
    , m_PreloadedAssets(label)
    , m_ColorGamuts(label)
    , m_CloudProjectId(label)
    , m_ProjectName(label)
    , m_OrganizationId(label)
    , m_AbsoluteURL(label)
{
    // Only Reset or a read gives values: a new record is all zero, its embedded records included.
    m_SupportedAspectRatios = AspectRatios{false, false, false, false, false};
    // Cleared by name, because VRSettings may bring member defaults of its own. Reset assigns
    // VRSettings{} and AspectRatios{} instead, and there the defaults of those types do apply.
    m_VRSettings.m_HoloLens.m_DepthFormat = 0;
}

PlayerSettings::~PlayerSettings() = default;

// Brings the array to one mode per log type. A shorter array keeps its entries and gets mode 1 in
// the new ones, a longer one is cut, and one of the right length is left untouched, so repeated
// calls never overwrite a chosen mode.
void PlayerSettings::ResizeStackTraceTypes()
{
    if (m_StackTraceTypes.size() != static_cast<size_t>(kStackTraceTypeCount))
        m_StackTraceTypes.resize_initialized(kStackTraceTypeCount, kPlayerSettingsDefaultStackTraceMode);
}

// Gives the defaults of a new project. The company and product names, the product GUID, the cloud
// project, project and organization identifiers and the absolute URL are not assigned here, so
// they keep what they held.
void PlayerSettings::Reset()
{
    Super::Reset();
    m_StereoRenderingPath = 0;
    m_ActiveColorSpace = 0;
    m_MTRendering = true;
    m_MobileMTRenderingBaked = false;
    // Fills missing entries only: modes already present in a full-length array survive a Reset.
    ResizeStackTraceTypes();
    m_SplashScreen.Reset();

    m_AndroidProfiler = false;
    m_AndroidFilterTouchesWhenObscured = false;
    // Auto-rotation goes together with the four allowed orientations set further down;
    // SetAutorotationAllowed keeps at least one of them on while this default holds.
    m_DefaultScreenOrientation = kOrientationAutoRotation;
    m_TargetDevice = 2;
    m_UseOnDemandResources = false;
    m_AccelerometerFrequency = 60;
    m_DefaultCursor.m_InstanceID = 0;
    m_CursorHotspot = Vector2f(0.0f, 0.0f);
    m_HolographicTrackingLossScreen.m_InstanceID = 0;
    m_DefaultScreenWidth = 1024;
    m_DefaultScreenHeight = 768;
    m_DefaultScreenWidthWeb = 960;
    m_DefaultScreenHeightWeb = 600;
    m_IosShowActivityIndicatorOnLoading = -1;
    m_AndroidShowActivityIndicatorOnLoading = -1;
    m_TizenShowActivityIndicatorOnLoading = -1;
    m_IosAppInBackgroundBehavior = 0;
    m_DisplayResolutionDialog = 1;
    m_IosAllowHTTPDownload = true;
    for (bool& allowed : m_AllowedAutorotate)
        allowed = true;
    m_UseOSAutorotation = true;
    m_Use32BitDisplayBuffer = true;
    m_DisableDepthAndStencilBuffers = false;
    m_AndroidBlitType = 0;
    m_DefaultIsFullScreen = true;
    m_DefaultIsNativeResolution = true;
    m_MacRetinaSupport = true;
    m_RunInBackground = false;
    m_CaptureSingleScreen = false;
    m_MuteOtherAudioSources = false;
    m_PrepareIOSForRecording = false;
    m_ForceIOSSpeakersWhenRecording = false;
    m_SubmitAnalytics = true;
    m_UsePlayerLog = true;
    m_BakeCollisionMeshes = false;
    m_ForceSingleInstance = false;
    m_ResizableWindow = false;
    m_UseMacAppStoreValidation = false;
    m_MacAppStoreCategory = "public.app-category.games";
    m_GpuSkinning = false;
    m_GraphicsJobs = false;
    m_XboxPIXTextureCapture = false;
    m_XboxEnableAvatar = false;
    m_XboxEnableKinect = false;
    m_XboxEnableKinectAutoTracking = false;
    m_XboxEnableFitness = false;
    m_VisibleInBackground = true;
    m_AllowFullscreenSwitch = true;
    m_GraphicsJobMode = 0;
    // Any default but 0 works here, because Transfer turns a 0 into 1 the next time the field is
    // visited.
    m_MacFullscreenMode = 2;
    m_D3D9FullscreenMode = 1;
    m_D3D11FullscreenMode = 1;
    m_XboxSpeechDB = 0;
    m_XboxEnableHeadOrientation = false;
    m_XboxEnableGuest = false;
    m_XboxEnablePIXSampling = false;
    m_MetalFramebufferOnly = false;
    m_N3dsDisableStereoscopicView = false;
    m_N3dsEnableSharedListOpt = true;
    m_N3dsEnableVSync = false;
    m_IgnoreAlphaClear = false;
    m_XboxOneResolution = 0;
    m_XboxOneMonoLoggingLevel = 0;
    m_XboxOneLoggingLevel = 1;
    m_XboxOneDisableEsram = false;
    m_XboxOnePresentImmediateThreshold = 0;
    m_VideoMemoryForVertexBuffers = 0;
    m_Psp2PowerMode = 0;
    m_Psp2AcquireBGM = true;
    m_WiiUTVResolution = 0;
    m_WiiUGamePadMSAA = 1;
    m_WiiUSupportsNunchuk = false;
    m_WiiUSupportsClassicController = false;
    m_WiiUSupportsBalanceBoard = false;
    m_WiiUSupportsMotionPlus = false;
    m_WiiUSupportsProController = false;
    m_WiiUAllowScreenCapture = true;
    m_WiiUControllerCount = 0;
    // Takes the member defaults of the type, unlike the constructor, which passes five explicit
    // false values.
    m_SupportedAspectRatios = AspectRatios{};
    m_BundleVersion = "1.0";
    // Emptied explicitly, since Reset may run on a record that has already been read.
    m_PreloadedAssets.clear();
    m_MetroInputSource = 0;
    m_HolographicPauseOnTrackingLoss = true;
    m_XboxOneDisableKinectGpuReservation = false;
    m_XboxOneEnable7thCore = false;
    m_VRSettings = VRSettings{};
    m_ProtectGraphicsMemory = false;
    m_UseHDRDisplay = false;
    // Cleared before the push, so that a second Reset does not append another entry. The list ends
    // up with exactly one gamut, 0, and is not empty after a Reset.
    m_ColorGamuts.clear();
    m_ColorGamuts.push_back(0);
    m_TargetPixelDensity = 0;
    m_ResolutionScalingMode = 0;
    m_AndroidSupportedAspectRatio = 1;
    m_AndroidMaxAspectRatio = 2.1f;
    m_CloudEnabled = false;
    m_EnableNativePlatformBackendsForNewInputSystem = false;
    m_DisableOldInputManagerSupport = false;
}

// Repairs values that stored data may bring out of range. It changes just the colour space, the
// length of the stack trace array and the present threshold, besides what the base class does.
void PlayerSettings::CheckConsistency()
{
    Super::CheckConsistency();
    // Clamps to 0..1, so a stored -3 becomes 0 and a stored 5 becomes 1.
    if (m_ActiveColorSpace < 0)
        m_ActiveColorSpace = 0;
    else if (m_ActiveColorSpace > 1)
        m_ActiveColorSpace = 1;
    ResizeStackTraceTypes();
    // Limits the upper end only; smaller thresholds pass through as they are.
    if (m_XboxOnePresentImmediateThreshold > kMaximumPresentImmediateThreshold)
        m_XboxOnePresentImmediateThreshold = kMaximumPresentImmediateThreshold;
}

// Carries the loaded values into the running systems. The order matters for the stack traces: the
// array gets its full length first, then each stored mode is applied, and the command line option
// comes last so that it can override them.
void PlayerSettings::ApplyLoadedState(int32_t mode)
{
    Super::ApplyLoadedState(mode);
    // Other modes leave the cursor alone but still apply the stack trace settings below.
    if (mode == 1 || mode == 2)
    {
        // Both tests are needed: the cursor services may not be installed yet, and even with them
        // the device may not exist. In the second case PostInitializePlayerSettingsClass applies
        // the cursor later.
        const DefaultCursorServices* services = GetDefaultCursorServices();
        if (services != nullptr && services->m_HasGfxDevice())
            ApplyDefaultCursor();
    }
    // A binary read without a consistency check may bring an array of another length.
    ResizeStackTraceTypes();
    // Indexes up to kStackTraceTypeCount without a bounds check, which holds because of the resize
    // just above.
    for (int32_t logType = 0; logType < kStackTraceTypeCount; ++logType)
        SetStackTraceLogType(logType, static_cast<StackTraceLogType>(m_StackTraceTypes[logType]));
    // The command line names the mode the user asked for on this run; it wins over the stored ones.
    ApplyStackTraceLogTypeOption();
}

// One body serves the different transfer kinds, reads included. The order of the calls, the names
// and the Align steps together form the stored layout, so moving, adding or removing one changes
// what existing data means and calls for care with the version. m_AbsoluteURL is not visited, so
// it is not part of that layout.
template<class TransferFunction>
void PlayerSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // Set before any field of this class, so that the version is known when the fields are
    // visited.
    transfer.SetVersion(kTypeVersion);
    transfer.Transfer(m_ProductGUID, "productGUID");
    transfer.Transfer(m_AndroidProfiler, "AndroidProfiler");
    transfer.Transfer(m_AndroidFilterTouchesWhenObscured, "AndroidFilterTouchesWhenObscured");
    // Pads after the two bools so that the orientation that follows starts at an aligned position.
    // The later Align calls do the same after other runs of small fields, arrays and strings.
    transfer.Align();
    transfer.Transfer(m_DefaultScreenOrientation, "defaultScreenOrientation");
    transfer.Transfer(m_TargetDevice, "targetDevice");
    transfer.Transfer(m_UseOnDemandResources, "useOnDemandResources");
    transfer.Align();
    transfer.Transfer(m_AccelerometerFrequency, "accelerometerFrequency");
    transfer.Align();
    transfer.Transfer(m_CompanyName, "companyName");
    transfer.Transfer(m_ProductName, "productName");
    transfer.Transfer(m_DefaultCursor, "defaultCursor");
    // Visited through the helper so that the field's node carries the point flag; a plain transfer
    // call would lose it.
    TransferWithNodeFlag(transfer, m_CursorHotspot, "cursorHotspot", kPlayerSettingsHotspotNodeFlag);
    // Called directly and without a name, so the splash screen fields sit at this place among the
    // manager's own. A call such as the one for vrSettings below makes a nested, named record
    // instead.
    m_SplashScreen.Transfer(transfer);
    transfer.Transfer(m_HolographicTrackingLossScreen, "m_HolographicTrackingLossScreen");
    transfer.Transfer(m_DefaultScreenWidth, "defaultScreenWidth");
    transfer.Transfer(m_DefaultScreenHeight, "defaultScreenHeight");
    transfer.Transfer(m_DefaultScreenWidthWeb, "defaultScreenWidthWeb");
    transfer.Transfer(m_DefaultScreenHeightWeb, "defaultScreenHeightWeb");
    transfer.Transfer(m_StereoRenderingPath, "m_StereoRenderingPath");
    transfer.Transfer(m_ActiveColorSpace, "m_ActiveColorSpace");
    transfer.Transfer(m_MTRendering, "m_MTRendering");
    // Just the type-checked read visits this field, so other kinds leave the member as it was and
    // data they produce does not contain it. Visiting it for every kind would insert a bool into
    // their layout.
    if constexpr (TransferFunction::kKind == TransferKind::TypeCheckedRead)
        transfer.Transfer(m_MobileMTRenderingBaked, "mobileMTRenderingBaked");
    transfer.Align();
    // The stored array may have any length. It is not corrected here; CheckConsistency and
    // ApplyLoadedState both resize it afterwards.
    transfer.Transfer(m_StackTraceTypes, "m_StackTraceTypes");
    transfer.Align();
    transfer.Transfer(m_IosShowActivityIndicatorOnLoading, "iosShowActivityIndicatorOnLoading");
    transfer.Transfer(m_AndroidShowActivityIndicatorOnLoading, "androidShowActivityIndicatorOnLoading");
    transfer.Transfer(m_TizenShowActivityIndicatorOnLoading, "tizenShowActivityIndicatorOnLoading");
    transfer.Transfer(m_IosAppInBackgroundBehavior, "iosAppInBackgroundBehavior");
    transfer.Transfer(m_DisplayResolutionDialog, "displayResolutionDialog");
    transfer.Transfer(m_IosAllowHTTPDownload, "iosAllowHTTPDownload");
    // Each entry of the array is stored as a field of its own, so the data names the orientations
    // and does not depend on the numbering of the constants.
    transfer.Transfer(m_AllowedAutorotate[kOrientationPortrait], "allowedAutorotateToPortrait");
    transfer.Transfer(m_AllowedAutorotate[kOrientationPortraitUpsideDown], "allowedAutorotateToPortraitUpsideDown");
    transfer.Transfer(m_AllowedAutorotate[kOrientationLandscapeRight], "allowedAutorotateToLandscapeRight");
    transfer.Transfer(m_AllowedAutorotate[kOrientationLandscapeLeft], "allowedAutorotateToLandscapeLeft");
    transfer.Transfer(m_UseOSAutorotation, "useOSAutorotation");
    transfer.Transfer(m_Use32BitDisplayBuffer, "use32BitDisplayBuffer");
    transfer.Transfer(m_DisableDepthAndStencilBuffers, "disableDepthAndStencilBuffers");
    transfer.Transfer(m_AndroidBlitType, "androidBlitType");
    transfer.Align();
    transfer.Transfer(m_DefaultIsFullScreen, "defaultIsFullScreen");
    transfer.Transfer(m_DefaultIsNativeResolution, "defaultIsNativeResolution");
    transfer.Transfer(m_MacRetinaSupport, "macRetinaSupport");
    transfer.Transfer(m_RunInBackground, "runInBackground");
    transfer.Transfer(m_CaptureSingleScreen, "captureSingleScreen");
    transfer.Transfer(m_MuteOtherAudioSources, "muteOtherAudioSources");
    // This name and the next contain spaces because that is how the fields are stored; tidying
    // them would detach existing data.
    transfer.Transfer(m_PrepareIOSForRecording, "Prepare IOS For Recording");
    transfer.Transfer(m_ForceIOSSpeakersWhenRecording, "Force IOS Speakers When Recording");
    transfer.Transfer(m_SubmitAnalytics, "submitAnalytics");
    transfer.Transfer(m_UsePlayerLog, "usePlayerLog");
    transfer.Transfer(m_BakeCollisionMeshes, "bakeCollisionMeshes");
    transfer.Transfer(m_ForceSingleInstance, "forceSingleInstance");
    transfer.Transfer(m_ResizableWindow, "resizableWindow");
    transfer.Transfer(m_UseMacAppStoreValidation, "useMacAppStoreValidation");
    transfer.Align();
    transfer.Transfer(m_MacAppStoreCategory, "macAppStoreCategory");
    transfer.Transfer(m_GpuSkinning, "gpuSkinning");
    transfer.Transfer(m_GraphicsJobs, "graphicsJobs");
    transfer.Transfer(m_XboxPIXTextureCapture, "xboxPIXTextureCapture");
    transfer.Transfer(m_XboxEnableAvatar, "xboxEnableAvatar");
    transfer.Transfer(m_XboxEnableKinect, "xboxEnableKinect");
    transfer.Transfer(m_XboxEnableKinectAutoTracking, "xboxEnableKinectAutoTracking");
    transfer.Transfer(m_XboxEnableFitness, "xboxEnableFitness");
    transfer.Transfer(m_VisibleInBackground, "visibleInBackground");
    transfer.Transfer(m_AllowFullscreenSwitch, "allowFullscreenSwitch");
    transfer.Align();
    transfer.Transfer(m_GraphicsJobMode, "graphicsJobMode");
    transfer.Transfer(m_MacFullscreenMode, "macFullscreenMode");
    // The capture-display mode is gone; whichever kind visits it sees the full-screen window.
    if (m_MacFullscreenMode == 0)
        m_MacFullscreenMode = 1;
    transfer.Transfer(m_D3D9FullscreenMode, "d3d9FullscreenMode");
    transfer.Transfer(m_D3D11FullscreenMode, "d3d11FullscreenMode");
    transfer.Align();
    transfer.Transfer(m_XboxSpeechDB, "xboxSpeechDB");
    transfer.Transfer(m_XboxEnableHeadOrientation, "xboxEnableHeadOrientation");
    transfer.Align();
    // This bool and its neighbours each have an Align of their own, so each takes a padded slot.
    // Grouping them into one run, like the five bools from metalFramebufferOnly on, would shift
    // every field that follows.
    transfer.Transfer(m_XboxEnableGuest, "xboxEnableGuest");
    transfer.Align();
    transfer.Transfer(m_XboxEnablePIXSampling, "xboxEnablePIXSampling");
    transfer.Align();
    transfer.Transfer(m_MetalFramebufferOnly, "metalFramebufferOnly");
    transfer.Transfer(m_N3dsDisableStereoscopicView, "n3dsDisableStereoscopicView");
    transfer.Transfer(m_N3dsEnableSharedListOpt, "n3dsEnableSharedListOpt");
    transfer.Transfer(m_N3dsEnableVSync, "n3dsEnableVSync");
    transfer.Transfer(m_IgnoreAlphaClear, "ignoreAlphaClear");
    transfer.Align();
    transfer.Transfer(m_XboxOneResolution, "xboxOneResolution");
    transfer.Transfer(m_XboxOneMonoLoggingLevel, "xboxOneMonoLoggingLevel");
    transfer.Transfer(m_XboxOneLoggingLevel, "xboxOneLoggingLevel");
    transfer.Transfer(m_XboxOneDisableEsram, "xboxOneDisableEsram");
    transfer.Align();
    transfer.Transfer(m_XboxOnePresentImmediateThreshold, "xboxOnePresentImmediateThreshold");
    transfer.Transfer(m_VideoMemoryForVertexBuffers, "videoMemoryForVertexBuffers");
    transfer.Transfer(m_Psp2PowerMode, "psp2PowerMode");
    transfer.Transfer(m_Psp2AcquireBGM, "psp2AcquireBGM");
    transfer.Align();
    transfer.Transfer(m_WiiUTVResolution, "wiiUTVResolution");
    transfer.Transfer(m_WiiUGamePadMSAA, "wiiUGamePadMSAA");
    transfer.Transfer(m_WiiUSupportsNunchuk, "wiiUSupportsNunchuk");
    transfer.Transfer(m_WiiUSupportsClassicController, "wiiUSupportsClassicController");
    transfer.Transfer(m_WiiUSupportsBalanceBoard, "wiiUSupportsBalanceBoard");
    transfer.Transfer(m_WiiUSupportsMotionPlus, "wiiUSupportsMotionPlus");
    transfer.Transfer(m_WiiUSupportsProController, "wiiUSupportsProController");
    transfer.Transfer(m_WiiUAllowScreenCapture, "wiiUAllowScreenCapture");
    transfer.Align();
    transfer.Transfer(m_WiiUControllerCount, "wiiUControllerCount");
    // A nested record of five bools that does not align itself, hence the Align after it.
    transfer.Transfer(m_SupportedAspectRatios, "m_SupportedAspectRatios");
    transfer.Align();
    transfer.Transfer(m_BundleVersion, "bundleVersion");
    transfer.Transfer(m_PreloadedAssets, "preloadedAssets");
    transfer.Align();
    transfer.Transfer(m_MetroInputSource, "metroInputSource");
    transfer.Transfer(m_HolographicPauseOnTrackingLoss, "m_HolographicPauseOnTrackingLoss");
    transfer.Transfer(m_XboxOneDisableKinectGpuReservation, "xboxOneDisableKinectGpuReservation");
    transfer.Transfer(m_XboxOneEnable7thCore, "xboxOneEnable7thCore");
    transfer.Align();
    transfer.Transfer(m_VRSettings, "vrSettings");
    transfer.Align();
    transfer.Transfer(m_ProtectGraphicsMemory, "protectGraphicsMemory");
    transfer.Align();
    transfer.Transfer(m_UseHDRDisplay, "useHDRDisplay");
    transfer.Align();
    transfer.Transfer(m_ColorGamuts, "m_ColorGamuts");
    transfer.Align();
    // From here the layout mixes whole numbers and one float, so no padding is needed until the
    // strings begin.
    transfer.Transfer(m_TargetPixelDensity, "targetPixelDensity");
    transfer.Transfer(m_ResolutionScalingMode, "resolutionScalingMode");
    transfer.Transfer(m_AndroidSupportedAspectRatio, "androidSupportedAspectRatio");
    transfer.Transfer(m_AndroidMaxAspectRatio, "androidMaxAspectRatio");
    transfer.Align();
    transfer.Transfer(m_CloudProjectId, "cloudProjectId");
    transfer.Transfer(m_ProjectName, "projectName");
    transfer.Transfer(m_OrganizationId, "organizationId");
    transfer.Transfer(m_CloudEnabled, "cloudEnabled");
    transfer.Transfer(m_EnableNativePlatformBackendsForNewInputSystem, "enableNativePlatformBackendsForNewInputSystem");
    transfer.Transfer(m_DisableOldInputManagerSupport, "disableOldInputManagerSupport");
}

// Stands below the Transfer templates, whose definitions have to be in view when they are
// instantiated for each kind.
QUELT_IMPLEMENT_OBJECT_TRANSFERS(PlayerSettings)

bool PlayerSettings::GetAutorotationAllowed(int32_t orientation) const
{
    // An index outside the four orientations is reported and answered with false, so the array is
    // not read out of bounds.
    if (!IsPlayerSettingsOrientationIndex(orientation))
    {
        ReportError("orientation out of range");
        return false;
    }
    return m_AllowedAutorotate[orientation];
}

// Changes one orientation, then makes sure that auto-rotation still has somewhere to go. A bad
// index changes no entry, yet the check after it still runs.
void PlayerSettings::SetAutorotationAllowed(int32_t orientation, bool allowed)
{
    if (IsPlayerSettingsOrientationIndex(orientation))
        m_AllowedAutorotate[orientation] = allowed;
    else
        ReportError("orientation out of range, ignoring");
    // Auto-rotation with no orientation left would leave the screen nowhere to turn.
    const bool anyAllowed = m_AllowedAutorotate[0] || m_AllowedAutorotate[1] || m_AllowedAutorotate[2] ||
        m_AllowedAutorotate[3];
    // A fixed default orientation may leave all four entries off. Under auto-rotation, switching
    // off the last one turns Portrait back on: if just landscape left is allowed and it is
    // disabled, Portrait ends up allowed, and if Portrait itself was the last, the call leaves it
    // on.
    if (!anyAllowed && m_DefaultScreenOrientation == kOrientationAutoRotation)
    {
        ReportError("all orientations are disabled for auto-rotation. Enabling Portrait");
        m_AllowedAutorotate[kOrientationPortrait] = true;
    }
}

// Applies the same replacement of 0 by 1 as Transfer, but with a warning, since here a caller
// asked for the mode. Other values are stored as given.
void PlayerSettings::SetMacFullscreenMode(int32_t mode)
{
    if (mode == 0)
    {
        ReportWarning("MacFullscreenMode.CaptureDisplay is deprecated and no longer supported. Will use "
                      "MacFullscreenMode.FullscreenWindow instead.");
        mode = 1;
    }
    m_MacFullscreenMode = mode;
}

// Takes effect at once and is also remembered in the array, so that a later ApplyLoadedState
// applies the same mode again.
void PlayerSettings::SetStackTraceType(int32_t logType, int32_t mode)
{
    SetStackTraceLogType(logType, static_cast<StackTraceLogType>(mode));
    // A record that was neither reset nor read has an empty array, so it has to be sized before
    // the indexed write. An index outside the log types leaves the array's contents alone.
    ResizeStackTraceTypes();
    if (logType >= 0 && logType < kStackTraceTypeCount)
        m_StackTraceTypes[logType] = mode;
}

int32_t PlayerSettings::GetStackTraceType(int32_t logType) const
{
    // Tests against the actual length, because this const method cannot resize. A log type without
    // an entry gives mode 1, the same value ResizeStackTraceTypes would fill in.
    if (logType < 0 || static_cast<size_t>(logType) >= m_StackTraceTypes.size())
        return kPlayerSettingsDefaultStackTraceMode;
    return m_StackTraceTypes[logType];
}

void PlayerSettings::SetSubmitAnalytics(bool value)
{
    if (m_SubmitAnalytics != value)
        m_SubmitAnalytics = value;
}

// Sorts the resolution into the known aspect classes and answers with their flags: 1920 x 1080
// gives 1.7778 and depends on the 16:9 flag, while 2560 x 1080 gives 2.37, fits no class and
// depends on m_Others. The ratio is width over height, so a portrait 1080 x 1920 gives 0.5625 and
// also counts as one of the others.
bool PlayerSettings::IsAspectRatioSupported(int32_t width, int32_t height) const
{
    // Answers before the division below, which a zero height would break.
    if (width == 0 || height == 0)
        return m_SupportedAspectRatios.m_Others;
    // Has to keep the order of kPlayerSettingsAspectClassRatios, as the loop uses one index for
    // both.
    const bool flags[4] = {m_SupportedAspectRatios.m_4x3, m_SupportedAspectRatios.m_5x4,
        m_SupportedAspectRatios.m_16x10, m_SupportedAspectRatios.m_16x9};
    const float ratio = static_cast<float>(width) / static_cast<float>(height);
    bool anyMatched = false;
    for (int i = 0; i < 4; ++i)
    {
        if (std::fabs(ratio - kPlayerSettingsAspectClassRatios[i]) >= kPlayerSettingsAspectClassTolerance)
            continue;
        // One enabled class is enough. In the overlap a ratio of 1.29 passes with either 4:3 or
        // 5:4 on, so a disabled match must not end the loop.
        if (flags[i])
            return true;
        anyMatched = true;
    }
    // A ratio that fits a known but disabled class is refused even when m_Others is on: 1024 x 768
    // with 4:3 off gives false.
    return anyMatched ? false : m_SupportedAspectRatios.m_Others;
}

// Hands the stored texture and hotspot to the installed cursor services, and does nothing while
// none are installed. It does not test for a graphics device itself; its two callers see to that.
void PlayerSettings::ApplyDefaultCursor() const
{
    const DefaultCursorServices* services = GetDefaultCursorServices();
    if (services == nullptr)
        return;
    // Resolved anew on each call, because the settings hold just an instance ID. The class record
    // restricts the lookup to textures.
    Object* texture = ResolveReferenceOfClass(m_DefaultCursor.m_InstanceID, GetClassCatalogueRecord(kPlayerSettingsTextureClassID));
    services->m_SetDefaultCursor(texture, m_CursorHotspot);
}

PlayerSettings& GetPlayerSettings()
{
    // Dereferenced without a test, so this is for callers that run once the manager is loaded;
    // others use the pointer form below.
    return *static_cast<PlayerSettings*>(GetGlobalManagerByIndex(kGlobalManagerPlayerSettings));
}

PlayerSettings* GetPlayerSettingsPtr()
{
    // Reads the table slot directly and passes on a null while no settings are loaded, which
    // PostInitializePlayerSettingsClass relies on.
    return static_cast<PlayerSettings*>(GetGlobalManagerTable().instances[kGlobalManagerPlayerSettings]);
}

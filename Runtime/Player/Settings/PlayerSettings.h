#pragma once
// The project's player-wide settings: product and company name, version text, default screen size
// and mode, the default cursor, colour space, stereo rendering path, the logging stack-trace modes,
// the graphics-job switches, the splash-screen settings, the VR device settings and many settings
// of other target platforms. The record's layout is shared by every target platform, so every
// field is read, kept and written back in its fixed order, even those this player never consults.
//
// A global manager: class 129, GlobalManagerTable slot 0, loaded from "globalgamemanagers" (or
// made with its defaults when the data holds none). Consumers read the fields directly; apart from
// the setters below and the graphics-job override at device creation (PlayerSettingsCommandLine.h)
// nothing writes it after loading.
//
// Main thread only; no lock. Fields are written while the global managers load, by the
// graphics-job override and by the setters; every other access only reads.
#include <cstdint>

#include "Runtime/Math/Vector2.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Values/GUID.h"
#include "Runtime/Objects/BaseLevels/GameManager.h"
#include "Runtime/Objects/BaseLevels/ObjectTransfers.h"
#include "Runtime/Objects/BaseLevels/ObjectReference.h"
#include "Runtime/Player/Settings/SplashScreenSettings.h"
#include "Runtime/Player/Settings/VRSettings.h"

/// Which aspect-ratio classes the resolution list offers ("4:3", "5:4", "16:10", "16:9", "Others").
struct AspectRatios
{
    bool m_4x3 = true;
    bool m_5x4 = true;
    bool m_16x10 = true;
    bool m_16x9 = true;
    bool m_Others = true;

    static const char* GetTypeString() { return "AspectRatios"; }
    static constexpr bool kTransferHoldsNoReferences = true;
    static constexpr size_t kTransferMinimumBytes = 5;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

/// The auto-rotation orientations, in the order of their flags.
enum PlayerSettingsOrientation : int32_t
{
    kOrientationPortrait = 0,
    kOrientationPortraitUpsideDown = 1,
    kOrientationLandscapeRight = 2,
    kOrientationLandscapeLeft = 3,
    /// The default orientation value that means auto-rotation.
    kOrientationAutoRotation = 4,
};

class PlayerSettings : public GlobalGameManager
{
    QUELT_DECLARE_OBJECT_CLASS(PlayerSettings, GlobalGameManager)

public:
    /// The serialized type version.
    static constexpr int32_t kTypeVersion = 13;
    /// The stack-trace array holds one mode per log type.
    static constexpr int32_t kStackTraceTypeCount = 6;
    /// The upper bound of xboxOnePresentImmediateThreshold.
    static constexpr uint32_t kMaximumPresentImmediateThreshold = 100;

    /// Every field zero or empty; Reset (or a read) gives the values.
    PlayerSettings(MemLabelIdentifier label, ObjectCreationMode mode);
    ~PlayerSettings() override;

    /// Every field of the record to its default, except the product GUID and the company,
    /// product and cloud project texts; existing stack-trace modes are kept (six entries).
    void Reset() override;
    /// Does nothing.
    void PostReset() override {}
    /// Clamps the colour space to 0..1, makes the stack-trace array six entries and limits the
    /// present-immediate threshold to 100, all without a message.
    void CheckConsistency() override;
    /// Modes 1 and 2 with a graphics device apply the default cursor; then every log type gets
    /// its stored stack-trace mode, and the command line's "-stackTraceLogType" wins over them.
    void ApplyLoadedState(int32_t mode) override;

    /// The fields of the record in their stored order (version 13), with the splash-screen
    /// fields inline and "vrSettings" as a structure.
    QUELT_DECLARE_OBJECT_TRANSFERS

    /// The flag of orientation 0..3; any other index reports "orientation out of range" and answers false.
    bool GetAutorotationAllowed(int32_t orientation) const;
    /// Sets the flag of orientation 0..3 (another index reports and changes nothing); then, when all
    /// four are off under auto-rotation, reports and re-enables Portrait.
    void SetAutorotationAllowed(int32_t orientation, bool allowed);
    /// Mode 0 is deprecated: warned about and stored as 1; other values are stored.
    void SetMacFullscreenMode(int32_t mode);
    /// Gives the logging system the mode of the log type (0..5) and stores it.
    void SetStackTraceType(int32_t logType, int32_t mode);
    /// The stored mode of the log type (0..5).
    int32_t GetStackTraceType(int32_t logType) const;
    /// Writes submitAnalytics only when it changes.
    void SetSubmitAnalytics(bool value);
    /// Whether analytics data is submitted.
    bool GetSubmitAnalytics() const { return m_SubmitAnalytics; }
    /// Whether the resolution list offers a width by height (the aspect classes' flags).
    bool IsAspectRatioSupported(int32_t width, int32_t height) const;
    /// Hands the default cursor texture (or none) and its hot spot to the screen layer.
    void ApplyDefaultCursor() const;

    /// The stereo rendering path: 0 one pass per eye, 1 single pass, 2 instanced.
    int32_t GetStereoRenderingPath() const { return m_StereoRenderingPath; }
    /// The active colour space (1: linear).
    int32_t GetColorSpace() const { return m_ActiveColorSpace; }
    /// Stores the active colour space as given.
    void SetColorSpace(int32_t colorSpace) { m_ActiveColorSpace = colorSpace; }
    /// Whether multithreaded rendering is asked for.
    bool GetMTRendering() const { return m_MTRendering; }
    /// Stores the multithreaded-rendering switch.
    void SetMTRendering(bool value) { m_MTRendering = value; }
    /// Stores the carried TV resolution code.
    void SetWiiUTVResolution(int32_t value) { m_WiiUTVResolution = value; }
    /// The text "QueltEngine.Application::get_absoluteURL" answers: never set in this player.
    const core::string& GetAbsoluteURL() const { return m_AbsoluteURL; }

    /// The embedded splash-screen settings.
    const SplashScreenSettings& GetSplashScreenSettings() const { return m_SplashScreen; }
    /// The embedded splash-screen settings, for changing while loading.
    SplashScreenSettings& GetSplashScreenSettings() { return m_SplashScreen; }

    // The stored fields, in their stored order (the names drop the stored names' prefixes).
    GUID m_ProductGUID;
    bool m_AndroidProfiler = false;
    bool m_AndroidFilterTouchesWhenObscured = false;
    int32_t m_DefaultScreenOrientation = 0;
    int32_t m_TargetDevice = 0;
    bool m_UseOnDemandResources = false;
    int32_t m_AccelerometerFrequency = 0;
    core::string m_CompanyName;
    core::string m_ProductName;
    Texture2DReference m_DefaultCursor;
    Vector2f m_CursorHotspot;
    SplashScreenSettings m_SplashScreen;
    Texture2DReference m_HolographicTrackingLossScreen;
    int32_t m_DefaultScreenWidth = 0;
    int32_t m_DefaultScreenHeight = 0;
    int32_t m_DefaultScreenWidthWeb = 0;
    int32_t m_DefaultScreenHeightWeb = 0;
    int32_t m_StereoRenderingPath = 0;
    int32_t m_ActiveColorSpace = 0;
    bool m_MTRendering = false;
    /// Read only by the type-checked read; neither written nor described.
    bool m_MobileMTRenderingBaked = false;
    dynamic_array<int32_t> m_StackTraceTypes;
    int32_t m_IosShowActivityIndicatorOnLoading = 0;
    int32_t m_AndroidShowActivityIndicatorOnLoading = 0;
    int32_t m_TizenShowActivityIndicatorOnLoading = 0;
    int32_t m_IosAppInBackgroundBehavior = 0;
    int32_t m_DisplayResolutionDialog = 0;
    bool m_IosAllowHTTPDownload = false;
    /// Indexed by PlayerSettingsOrientation 0..3.
    bool m_AllowedAutorotate[4] = {false, false, false, false};
    bool m_UseOSAutorotation = false;
    bool m_Use32BitDisplayBuffer = false;
    bool m_DisableDepthAndStencilBuffers = false;
    int32_t m_AndroidBlitType = 0;
    bool m_DefaultIsFullScreen = false;
    bool m_DefaultIsNativeResolution = false;
    bool m_MacRetinaSupport = false;
    bool m_RunInBackground = false;
    bool m_CaptureSingleScreen = false;
    bool m_MuteOtherAudioSources = false;
    bool m_PrepareIOSForRecording = false;
    bool m_ForceIOSSpeakersWhenRecording = false;
    bool m_SubmitAnalytics = false;
    bool m_UsePlayerLog = false;
    bool m_BakeCollisionMeshes = false;
    bool m_ForceSingleInstance = false;
    bool m_ResizableWindow = false;
    bool m_UseMacAppStoreValidation = false;
    core::string m_MacAppStoreCategory;
    bool m_GpuSkinning = false;
    bool m_GraphicsJobs = false;
    bool m_XboxPIXTextureCapture = false;
    bool m_XboxEnableAvatar = false;
    bool m_XboxEnableKinect = false;
    bool m_XboxEnableKinectAutoTracking = false;
    bool m_XboxEnableFitness = false;
    bool m_VisibleInBackground = false;
    bool m_AllowFullscreenSwitch = false;
    int32_t m_GraphicsJobMode = 0;
    int32_t m_MacFullscreenMode = 0;
    int32_t m_D3D9FullscreenMode = 0;
    int32_t m_D3D11FullscreenMode = 0;
    uint32_t m_XboxSpeechDB = 0;
    bool m_XboxEnableHeadOrientation = false;
    bool m_XboxEnableGuest = false;
    bool m_XboxEnablePIXSampling = false;
    bool m_MetalFramebufferOnly = false;
    bool m_N3dsDisableStereoscopicView = false;
    bool m_N3dsEnableSharedListOpt = false;
    bool m_N3dsEnableVSync = false;
    bool m_IgnoreAlphaClear = false;
    int32_t m_XboxOneResolution = 0;
    int32_t m_XboxOneMonoLoggingLevel = 0;
    int32_t m_XboxOneLoggingLevel = 0;
    bool m_XboxOneDisableEsram = false;
    uint32_t m_XboxOnePresentImmediateThreshold = 0;
    int32_t m_VideoMemoryForVertexBuffers = 0;
    int32_t m_Psp2PowerMode = 0;
    bool m_Psp2AcquireBGM = false;
    int32_t m_WiiUTVResolution = 0;
    int32_t m_WiiUGamePadMSAA = 0;
    bool m_WiiUSupportsNunchuk = false;
    bool m_WiiUSupportsClassicController = false;
    bool m_WiiUSupportsBalanceBoard = false;
    bool m_WiiUSupportsMotionPlus = false;
    bool m_WiiUSupportsProController = false;
    bool m_WiiUAllowScreenCapture = false;
    int32_t m_WiiUControllerCount = 0;
    AspectRatios m_SupportedAspectRatios;
    core::string m_BundleVersion;
    dynamic_array<ObjectReference> m_PreloadedAssets;
    int32_t m_MetroInputSource = 0;
    bool m_HolographicPauseOnTrackingLoss = false;
    bool m_XboxOneDisableKinectGpuReservation = false;
    bool m_XboxOneEnable7thCore = false;
    VRSettings m_VRSettings;
    bool m_ProtectGraphicsMemory = false;
    bool m_UseHDRDisplay = false;
    dynamic_array<int32_t> m_ColorGamuts;
    int32_t m_TargetPixelDensity = 0;
    int32_t m_ResolutionScalingMode = 0;
    int32_t m_AndroidSupportedAspectRatio = 0;
    float m_AndroidMaxAspectRatio = 0.0f;
    core::string m_CloudProjectId;
    core::string m_ProjectName;
    core::string m_OrganizationId;
    bool m_CloudEnabled = false;
    bool m_EnableNativePlatformBackendsForNewInputSystem = false;
    bool m_DisableOldInputManagerSupport = false;

private:
    // Brings the stack-trace array to six entries, new ones 1.
    void ResizeStackTraceTypes();

    // Never transferred, never set by the player.
    core::string m_AbsoluteURL;
};

/// The class initialisation callback: registers the renamed stored fields. Main thread, start-up.
void InitializePlayerSettingsClass();
/// The class post-initialisation callback, once the graphics device exists: applies the default
/// cursor of the settings in slot 0, when there are any. Main thread.
void PostInitializePlayerSettingsClass();

/// The PlayerSettings of GlobalManagerTable slot 0, for changing; callers that run only after the
/// global managers are loaded. Main thread.
PlayerSettings& GetPlayerSettings();
/// The same slot for reading, or null before the global managers are loaded. Main thread.
PlayerSettings* GetPlayerSettingsPtr();

#pragma once
// The record that describes one XR device kind to the engine, and the registration interface
// through which built-in devices and native plug-ins hand it over. A device fills a zeroed record
// and sets only what it needs; the layout is fixed for plug-ins (asserted below). The texts are 64
// bytes each and need not be terminated: read them with QueltVRDefinitionText.
#include <cstddef>
#include <cstdint>
#include <string_view>

struct VRDeviceCallbacks;

using QueltVRInitializeFunction = bool (*)(VRDeviceCallbacks* block, bool enable);
using QueltVRIsPresentFunction = bool (*)();
using QueltVRGraphicsExtensionsFunction = void* (*)(int32_t renderer);
/// A 16-byte audio device identifier, or null for none.
using QueltVRAudioDeviceIdFunction = const uint8_t* (*)();

/// Length of each text field.
constexpr size_t kQueltVRDefinitionTextSize = 64;

struct QueltVRDeviceDefinition
{
    char name[kQueltVRDefinitionTextSize];        // the registry key and device family ("split")
    char displayName[kQueltVRDefinitionTextSize]; // "Mock HMD - Vive"
    char libraryName[kQueltVRDefinitionTextSize]; // the runtime library the device loads, or empty
    uint8_t reserved192[256];
    int32_t deviceValue; // read by nothing in the player
    uint8_t reserved452[328];
    uint8_t deviceFlag;          // read by nothing in the player
    uint8_t flagB;               // GetDefinitionFlagB
    uint8_t stereoscopicWindow;  // the window is created stereoscopic
    uint8_t flagD;               // GetDefinitionFlagD
    uint8_t splashDoesNotFollowHead;
    uint8_t reserved785[7];
    QueltVRInitializeFunction initialize;
    QueltVRIsPresentFunction isPresent;
    QueltVRGraphicsExtensionsFunction getGraphicsExtensions;
    QueltVRAudioDeviceIdFunction getAudioOutputDeviceId;
    QueltVRAudioDeviceIdFunction getAudioInputDeviceId;
};

static_assert(sizeof(QueltVRDeviceDefinition) == 832, "the device definition is a fixed 832-byte layout");
static_assert(offsetof(QueltVRDeviceDefinition, displayName) == 64);
static_assert(offsetof(QueltVRDeviceDefinition, libraryName) == 128);
static_assert(offsetof(QueltVRDeviceDefinition, deviceValue) == 448);
static_assert(offsetof(QueltVRDeviceDefinition, deviceFlag) == 780);
static_assert(offsetof(QueltVRDeviceDefinition, flagB) == 781);
static_assert(offsetof(QueltVRDeviceDefinition, stereoscopicWindow) == 782);
static_assert(offsetof(QueltVRDeviceDefinition, flagD) == 783);
static_assert(offsetof(QueltVRDeviceDefinition, splashDoesNotFollowHead) == 784);
static_assert(offsetof(QueltVRDeviceDefinition, initialize) == 792);
static_assert(offsetof(QueltVRDeviceDefinition, isPresent) == 800);
static_assert(offsetof(QueltVRDeviceDefinition, getGraphicsExtensions) == 808);
static_assert(offsetof(QueltVRDeviceDefinition, getAudioOutputDeviceId) == 816);
static_assert(offsetof(QueltVRDeviceDefinition, getAudioInputDeviceId) == 824);

/// A 64-byte text field as a view that stops at its terminator or at 64 bytes, whichever is first.
std::string_view QueltVRDefinitionText(const char (&field)[kQueltVRDefinitionTextSize]);
/// Copies `text` into a text field, cut to 63 bytes and terminated, the rest zero.
void SetQueltVRDefinitionText(char (&field)[kQueltVRDefinitionTextSize], std::string_view text);

/// The device registration interface's identifier in the plug-in interface registry.
constexpr uint64_t kQueltVRDeviceRegistrationIDHigh = 0x3c1feeff22f14e65ULL;
constexpr uint64_t kQueltVRDeviceRegistrationIDLow = 0x80ccba4f19682df3ULL;

/// The interface record published under that identifier, in this order.
struct QueltVRDeviceRegistration
{
    /// Registers a definition, passed by value; names the build does not enable are dropped.
    void (*RegisterDevice)(QueltVRDeviceDefinition definition);
    /// Tells the loaded device that its eye texture size or layout changed.
    void (*SetEyeTexturesDirty)();
};

#pragma once
// The per-device options of the VR device families. Nothing in this player reads them: the record
// is carried so that the settings file keeps its layout (PlayerSettings field "vrSettings").
// Written on the main thread while the global managers load.
#include <cstddef>
#include <cstdint>

/// The options of no device: no fields.
struct VRDeviceNoneSettings
{
    static const char* GetTypeString() { return "DeviceNone"; }
    static constexpr bool kTransferHoldsNoReferences = true;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer) { (void)transfer; }
};

/// The cardboard options (stored type "Google").
struct VRCardboardSettings
{
    int32_t m_DepthFormat = 0;
    bool m_EnableTransitionView = false;

    static const char* GetTypeString() { return "Google"; }
    static constexpr bool kTransferHoldsNoReferences = true;
    /// "depthFormat", "enableTransitionView", then an align.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

/// The daydream options (stored type "Google" as well, with other fields).
struct VRDaydreamSettings
{
    int32_t m_DepthFormat = 0;
    bool m_UseSustainedPerformanceMode = false;
    bool m_EnableVideoLayer = false;
    bool m_UseProtectedVideoMemory = false;

    static const char* GetTypeString() { return "Google"; }
    static constexpr bool kTransferHoldsNoReferences = true;
    /// "depthFormat", the three switches, then an align.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

/// The HoloLens options.
struct VRHoloLensSettings
{
    int32_t m_DepthFormat = 1;

    static const char* GetTypeString() { return "HoloLens"; }
    static constexpr bool kTransferHoldsNoReferences = true;
    /// "depthFormat", then an align.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

/// The four device families' options; a new record holds the defaults.
struct VRSettings
{
    VRDeviceNoneSettings m_None;
    VRCardboardSettings m_Cardboard;
    VRDaydreamSettings m_Daydream;
    VRHoloLensSettings m_HoloLens;

    static const char* GetTypeString() { return "VRSettings"; }
    static constexpr bool kTransferHoldsNoReferences = true;
    /// "none", "cardboard", "daydream", "hololens"; a missing or differently typed sub-record is
    /// handled by the reading kind (kept, or converted).
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

#include "Runtime/Player/Settings/VRSettings.inl"

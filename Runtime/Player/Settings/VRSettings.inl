#pragma once
// The field lists of the VR device records; included by VRSettings.h.

template<class TransferFunction>
void VRCardboardSettings::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_DepthFormat, "depthFormat");
    transfer.Transfer(m_EnableTransitionView, "enableTransitionView");
    transfer.Align();
}

template<class TransferFunction>
void VRDaydreamSettings::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_DepthFormat, "depthFormat");
    transfer.Transfer(m_UseSustainedPerformanceMode, "useSustainedPerformanceMode");
    transfer.Transfer(m_EnableVideoLayer, "enableVideoLayer");
    transfer.Transfer(m_UseProtectedVideoMemory, "useProtectedVideoMemory");
    transfer.Align();
}

template<class TransferFunction>
void VRHoloLensSettings::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_DepthFormat, "depthFormat");
    transfer.Align();
}

template<class TransferFunction>
void VRSettings::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_None, "none");
    transfer.Align();
    transfer.Transfer(m_Cardboard, "cardboard");
    transfer.Transfer(m_Daydream, "daydream");
    transfer.Transfer(m_HoloLens, "hololens");
}

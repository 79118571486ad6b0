/*
 * Passes the fields in a fixed order to whichever transfer class instantiates it, and spreads the
 * single wrap mode of version 1 data over all three axes.
 */
#pragma once
// The field list of GLTextureSettings, for the files that instantiate texture transfers.
#include "Runtime/Rendering/Textures/GLTextureSettings.h"

template<class TransferFunction>
void GLTextureSettings::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(m_FilterMode, "m_FilterMode");
    transfer.Transfer(m_Aniso, "m_Aniso");
    transfer.Transfer(m_MipBias, "m_MipBias");
    // A transfer class without IsVersionAtMost drops this branch at compile time instead of
    // failing to build.
    if constexpr (requires { transfer.IsVersionAtMost(1); })
    {
        if (transfer.IsVersionAtMost(1))
        {
            int32_t wrapMode = m_WrapU;
            transfer.Transfer(wrapMode, "m_WrapMode");
            m_WrapU = m_WrapV = m_WrapW = wrapMode;
            return;
        }
    }
    transfer.Transfer(m_WrapU, "m_WrapU");
    transfer.Transfer(m_WrapV, "m_WrapV");
    transfer.Transfer(m_WrapW, "m_WrapW");
}

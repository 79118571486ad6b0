#pragma once
// The stored form of an Animation component of version 2, spelled field by field, so tests and
// the fuzz target's seeds can store what the component no longer writes: its culling as
// "m_AnimateOnlyIfVisible" and its physics flag under the old name "m_PlayFixedFrameRate".
#include <cstdint>

struct StoredAnimationVersion2
{
    uint8_t enabled = 1;
    bool onlyIfVisible = true;
    int32_t wrapMode = 2;
    bool playAutomatically = true;
    bool playFixedFrameRate = false;

    static const char* GetTypeString() { return "Animation"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(enabled, "m_Enabled");
        transfer.Align();
        transfer.Transfer(onlyIfVisible, "m_AnimateOnlyIfVisible");
        transfer.Transfer(wrapMode, "m_WrapMode");
        transfer.Transfer(playAutomatically, "m_PlayAutomatically");
        transfer.Transfer(playFixedFrameRate, "m_PlayFixedFrameRate");
        transfer.Align();
    }
};

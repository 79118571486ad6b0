#pragma once
// The character controller's version-1 stored form, written by the project's writer for the tests
// and the joint fuzz target's seeds: a slope limit above what version 2 allows.
struct VersionOneCharacterController
{
    float slope = 100.0f;
    static const char* GetTypeString() { return "CharacterController"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(slope, "m_SlopeLimit");
    }
};

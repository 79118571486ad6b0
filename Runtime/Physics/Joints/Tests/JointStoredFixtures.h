#pragma once
// Older stored forms of the joint classes, written by the project's writer for the tests and the
// joint fuzz target's seeds: the hinge's limits with one bounciness per end, and the character
// and configurable joints of version 1, whose limits kept their own springs.
#include "Runtime/Physics/Joints/JointRecords.h"

struct OldBounceJointLimits
{
    float min = -20.0f;
    float max = 40.0f;
    float minBounce = 0.3f;
    float maxBounce = 0.5f;
    static const char* GetTypeString() { return "JointLimits"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(min, "min");
        transfer.Transfer(max, "max");
        transfer.Transfer(minBounce, "minBounce");
        transfer.Transfer(maxBounce, "maxBounce");
    }
};

struct OldBounceHingeJoint
{
    bool useLimits = true;
    OldBounceJointLimits limits;
    static const char* GetTypeString() { return "HingeJoint"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(useLimits, "m_UseLimits");
        transfer.Align();
        transfer.Transfer(limits, "m_Limits");
    }
};

struct VersionOneCharacterJoint
{
    OldSoftJointLimit low{-30.0f, 0.0f, 5.0f, 1.0f};
    OldSoftJointLimit high{60.0f, 0.5f, 10.0f, 0.0f};
    OldSoftJointLimit swing1{20.0f, 0.0f, 2.0f, 3.0f};
    OldSoftJointLimit swing2{25.0f, 0.0f, 4.0f, 1.0f};
    static const char* GetTypeString() { return "CharacterJoint"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(low, "m_LowTwistLimit");
        transfer.Transfer(high, "m_HighTwistLimit");
        transfer.Transfer(swing1, "m_Swing1Limit");
        transfer.Transfer(swing2, "m_Swing2Limit");
    }
};

struct VersionOneConfigurableJoint
{
    OldSoftJointLimit low{-30.0f, 0.2f, 5.0f, 1.0f};
    OldSoftJointLimit high{60.0f, 0.5f, 10.0f, 0.0f};
    OldSoftJointLimit linear{2.0f, 0.1f, 3.0f, 4.0f};
    static const char* GetTypeString() { return "ConfigurableJoint"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(linear, "m_LinearLimit");
        transfer.Transfer(low, "m_LowAngularXLimit");
        transfer.Transfer(high, "m_HighAngularXLimit");
    }
};

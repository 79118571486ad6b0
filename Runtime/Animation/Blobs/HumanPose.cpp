/*
 * Resets pose records in place, field by field, so that a reused record carries nothing over.
 */
#include "Runtime/Animation/Blobs/HumanPose.h"

void HandPoseClear(HandPose& hand)
{
    hand.m_GrabX = IdentityXform();
    for (float& dof : hand.m_DoFArray)
        dof = 0.0f;
    hand.m_Override = 0.0f;
    hand.m_CloseOpen = 0.0f;
    hand.m_InOut = 0.0f;
    hand.m_Grab = 0.0f;
}

void HumanPoseClear(HumanPose& pose)
{
    pose.m_RootX = IdentityXform();
    pose.m_LookAtPosition = BlobFloat3{};
    pose.m_LookAtWeight = BlobFloat4{};
    // Assigning a default goal clears its hint and weights along with the transform, through
    // HumanGoal's own initialisers.
    for (HumanGoal& goal : pose.m_GoalArray)
        goal = HumanGoal{};
    HandPoseClear(pose.m_LeftHandPose);
    HandPoseClear(pose.m_RightHandPose);
    for (float& dof : pose.m_DoFArray)
        dof = 0.0f;
    for (BlobFloat3& dof : pose.m_TDoFArray)
        dof = BlobFloat3{};
}

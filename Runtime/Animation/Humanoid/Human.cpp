/*
 * Starts a humanoid record with no bone or collider assigned and default masses divided by their
 * sum, so the shares total about 1.
 */
#include "Runtime/Animation/Humanoid/Human.h"

Human::Human()
{
    float total = 0.0f;
    for (int32_t bone = 0; bone < kHumanBoneCount; ++bone)
        total += HumanBoneDefaultMass(bone);
    for (int32_t bone = 0; bone < kHumanBoneCount; ++bone)
    {
        m_HumanBoneIndex[bone] = -1;
        m_HumanBoneMass[bone] = HumanBoneDefaultMass(bone) / total;
        m_ColliderIndex[bone] = -1;
    }
}

// On level1's floor: counts the "OnParticleCollision" messages the legacy collider sends the
// object its particles hit, for LegacyMilestone to log.
using QueltEngine;

public class LegacyCollisionCounter : MonoBehaviour
{
    void OnParticleCollision(GameObject other)
    {
        ++LegacyMilestone.s_FloorMessages;
    }
}

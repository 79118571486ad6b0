// Hears a colliding system's "OnParticleCollision" (one message an update for each body its
// particles hit) and logs how many of its particles hit that body in the update, with the step
// the system has reached (Tests/ParticlesGame/ParticlesGameTable.h names the record).
using System.Collections.Generic;
using QueltEngine;

public class CollisionCounter : MonoBehaviour
{
    const int kStepsPerSecond = 50;
    List<ParticleCollisionEvent> m_Events = new List<ParticleCollisionEvent>();

    void OnParticleCollision(GameObject other)
    {
        ParticleSystem system = GetComponent<ParticleSystem>();
        int events = system.GetCollisionEvents(other, m_Events);
        int step = Mathf.RoundToInt(system.time * kStepsPerSecond);
        Debug.Log("CHECK " + gameObject.name + " " + step + " collision " + other.name + " " + events);
    }
}

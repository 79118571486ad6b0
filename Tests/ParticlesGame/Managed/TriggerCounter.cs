// Hears the trigger system's "OnParticleTrigger" (one message an update) and logs, for each
// message that has any, how many particles entered and left the trigger zone in that update
// (Tests/ParticlesGame/ParticlesGameTable.h names the record).
using System.Collections.Generic;
using QueltEngine;

public class TriggerCounter : MonoBehaviour
{
    List<ParticleSystem.Particle> m_Particles = new List<ParticleSystem.Particle>();
    int m_Calls;

    void OnParticleTrigger()
    {
        ++m_Calls;
        ParticleSystem system = GetComponent<ParticleSystem>();
        int entered = system.GetTriggerParticles(ParticleSystemTriggerEventType.Enter, m_Particles);
        int left = system.GetTriggerParticles(ParticleSystemTriggerEventType.Exit, m_Particles);
        if (entered + left > 0)
            Debug.Log("CHECK " + gameObject.name + " " + m_Calls + " trigger " + entered + " " + left);
    }
}

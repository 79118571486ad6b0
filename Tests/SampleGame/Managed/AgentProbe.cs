// The navigation level's look at its agent, on the Player: at its third frame it logs where the
// "Agent" GameObject's Transform stands, with all the digits, once the navigation manager has
// placed it on the floor.
using QueltEngine;

public class AgentProbe : MonoBehaviour
{
    const int kProbeFrame = 3;

    int m_Updates;

    void Update()
    {
        if (++m_Updates != kProbeFrame)
            return;
        GameObject agent = GameObject.Find("Agent");
        if (agent == null)
        {
            Debug.Log("AgentProbe found no agent");
            return;
        }
        Vector3 position = agent.transform.position;
        Debug.Log("AgentProbe at (" + position.x.ToString("R") + ", " + position.y.ToString("R") + ", "
            + position.z.ToString("R") + ")");
    }
}

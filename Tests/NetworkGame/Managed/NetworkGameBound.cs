// On every network game player: a player still running after its "-frames" bound (default 3600)
// fails the check "frameBound" and quits, so that a run that waits for a peer that never comes
// ends in a frame count as well as in its test's wall time.
using QueltEngine;

public class NetworkGameBound : MonoBehaviour
{
    int m_Frames;
    int m_Bound;

    void Start()
    {
        m_Bound = NetworkGameCommandLine.IntOption("-frames", 3600);
        Debug.Log("NETWORKGAME run " + NetworkGameCommandLine.Run + " role " + NetworkGameCommandLine.Role + " frames " + m_Bound);
    }

    void Update()
    {
        if (++m_Frames == m_Bound)
        {
            NetworkGameCheck.Fail("frameBound", "still running after " + m_Bound + " frames");
            Application.Quit();
        }
    }
}

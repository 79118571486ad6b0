// The cloud game's one script: it lets the player run for its seconds of real time, so that the
// analytics service can fetch its configuration and deliver its start-up events, then quits as a
// game would.
using QueltEngine;

public class CloudQuitter : MonoBehaviour
{
    const float kSeconds = 10.0f;
    bool m_Quitting;

    void Update()
    {
        if (!m_Quitting && Time.realtimeSinceStartup >= kSeconds)
        {
            m_Quitting = true;
            Debug.Log("CloudGame|quit");
            Application.Quit();
        }
    }
}

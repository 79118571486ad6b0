// The GI level's script, on the Player: it has the real-time GI solve in synchronous mode, so
// that each frame's update runs until the systems are settled, waits for convergence (logging the
// frame it came, or that it did not within kMaxFrames), switches the synchronous mode off, lights the "GI Panel" through DynamicGI.SetEmissive and quits once the GI has taken the
// change in.
using QueltEngine;

public class GIRoom : MonoBehaviour
{
    const int kMaxFrames = 120;
    // Frames the GI is given to take the panel's emission in before the game quits.
    const int kFramesAfterEmission = 10;

    int m_Frames;
    int m_EmissionFrame = -1;

    void Start()
    {
        DynamicGI.synchronousMode = true;
        Debug.Log("DynamicGI.synchronousMode=" + DynamicGI.synchronousMode);
    }

    void Update()
    {
        ++m_Frames;
        if (m_EmissionFrame < 0)
        {
            if (!DynamicGI.isConverged)
            {
                if (m_Frames >= kMaxFrames)
                {
                    Debug.Log("DynamicGI.isConverged=False after " + m_Frames + " frames");
                    Application.Quit();
                }
                return;
            }
            Debug.Log("DynamicGI.isConverged=True at frame " + m_Frames);
            DynamicGI.synchronousMode = false;
            Debug.Log("DynamicGI.synchronousMode=" + DynamicGI.synchronousMode);
            GameObject panel = GameObject.Find("GI Panel");
            Renderer renderer = panel != null ? panel.GetComponent<Renderer>() : null;
            Debug.Log("GIRoom panel renderer found=" + (renderer != null));
            DynamicGI.SetEmissive(renderer, new Color(4.0f, 4.0f, 4.0f, 1.0f));
            m_EmissionFrame = m_Frames;
            return;
        }
        if (m_Frames - m_EmissionFrame == kFramesAfterEmission)
        {
            Debug.Log("GIRoom quits at frame " + m_Frames + ", converged=" + DynamicGI.isConverged);
            Application.Quit();
        }
    }
}

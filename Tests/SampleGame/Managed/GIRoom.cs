// The GI level's script, on the Player: it has the real-time GI solve in synchronous mode, so
// that each frame's update runs until the systems are settled, waits for convergence (logging the
// frame it came, or that it did not within kMaxFrames), logs the probe value at the room's centre,
// lights the "GI Panel" through DynamicGI.SetEmissive, logs the probe value once the GI took the
// change in, switches the synchronous mode off and quits a few frames later. Probe values are the
// red constant band, round-trip formatted.
using QueltEngine;
using QueltEngine.Rendering;

public class GIRoom : MonoBehaviour
{
    const int kMaxFrames = 120;
    const int kFramesAfterSynchronousMode = 5;
    static readonly Vector3 kRoomCentre = new Vector3(0.0f, 1.5f, 30.0f);
    static readonly Color kPanelEmission = new Color(4.0f, 4.0f, 4.0f, 1.0f);

    int m_Frames;
    int m_EmissionFrame = -1;
    int m_AsynchronousFrame = -1;

    static float ProbeAtRoomCentre()
    {
        SphericalHarmonicsL2 probe;
        LightProbes.GetInterpolatedProbe(kRoomCentre, null, out probe);
        return probe[0, 0];
    }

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
            Debug.Log("GIRoom probe before " + ProbeAtRoomCentre().ToString("R"));
            GameObject panel = GameObject.Find("GI Panel");
            Renderer renderer = panel != null ? panel.GetComponent<Renderer>() : null;
            Debug.Log("GIRoom panel renderer found=" + (renderer != null));
            DynamicGI.SetEmissive(renderer, kPanelEmission);
            m_EmissionFrame = m_Frames;
            return;
        }
        if (m_AsynchronousFrame < 0)
        {
            // This frame's synchronous update solved with the panel lit.
            Debug.Log("GIRoom probe after " + ProbeAtRoomCentre().ToString("R"));
            DynamicGI.synchronousMode = false;
            Debug.Log("DynamicGI.synchronousMode=" + DynamicGI.synchronousMode);
            m_AsynchronousFrame = m_Frames;
            return;
        }
        if (m_Frames - m_AsynchronousFrame == kFramesAfterSynchronousMode)
        {
            Debug.Log("GIRoom quits at frame " + m_Frames);
            Application.Quit();
        }
    }
}

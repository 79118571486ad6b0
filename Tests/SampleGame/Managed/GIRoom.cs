// The GI level's script, on the Player: it has the real-time GI solve in synchronous mode, so
// that each frame's update runs until the systems are settled, waits for convergence (logging the
// frame it came, or that it did not within kMaxFrames), logs the probe value at the room's centre,
// puts the main camera at a fixed pose looking at the back wall over the sunlit floor and captures
// the screen (the frame of the converged room before the panel is lit), lights the "GI Panel"
// through DynamicGI.SetEmissive in the next frame, logs the probe value and captures the screen
// again once the GI converged with the change, switches the synchronous mode off and quits a few frames later. Probe values are the
// red constant band, round-trip formatted.
using QueltEngine;
using QueltEngine.Rendering;

public class GIRoom : MonoBehaviour
{
    const int kMaxFrames = 120;
    const int kFramesAfterSynchronousMode = 5;
    const int kLeastFramesForEmission = 4;
    static readonly Vector3 kRoomCentre = new Vector3(0.0f, 1.5f, 30.0f);
    static readonly Color kPanelEmission = new Color(4.0f, 4.0f, 4.0f, 1.0f);
    // The screenshot's camera pose; the frame tests compute the same frame from these numbers.
    static readonly Vector3 kCameraPosition = new Vector3(0.0f, 2.2f, 31.8f);
    static readonly Vector3 kCameraEuler = new Vector3(30.0f, 180.0f, 0.0f);
    const string kScreenshotName = "GIRoomFrame.png";
    const string kLitScreenshotName = "GIRoomLitFrame.png";

    int m_Frames;
    int m_ScreenshotFrame = -1;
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
            if (m_ScreenshotFrame < 0)
            {
                Debug.Log("DynamicGI.isConverged=True at frame " + m_Frames);
                Debug.Log("GIRoom probe before " + ProbeAtRoomCentre().ToString("R"));
                // The capture is of this frame: the panel is lit only in the next one.
                Transform view = Camera.main.transform;
                view.position = kCameraPosition;
                view.rotation = Quaternion.Euler(kCameraEuler);
                Debug.Log("GIRoom camera at (" + kCameraPosition.x.ToString("R") + ", " + kCameraPosition.y.ToString("R") + ", "
                    + kCameraPosition.z.ToString("R") + ") euler (" + kCameraEuler.x.ToString("R") + ", "
                    + kCameraEuler.y.ToString("R") + ", " + kCameraEuler.z.ToString("R") + ")");
                Debug.Log("GIRoom captures the screen into " + kScreenshotName);
                ScreenCapture.CaptureScreenshot(kScreenshotName);
                m_ScreenshotFrame = m_Frames;
                return;
            }
            GameObject panel = GameObject.Find("GI Panel");
            Renderer renderer = panel != null ? panel.GetComponent<Renderer>() : null;
            Debug.Log("GIRoom panel renderer found=" + (renderer != null));
            DynamicGI.SetEmissive(renderer, kPanelEmission);
            m_EmissionFrame = m_Frames;
            return;
        }
        if (m_AsynchronousFrame < 0)
        {
            // The emission takes a few synchronous updates to bounce through the room: the first
            // ones may still answer converged from before the change.
            if (m_Frames - m_EmissionFrame < kLeastFramesForEmission || !DynamicGI.isConverged)
            {
                if (m_Frames - m_EmissionFrame >= kMaxFrames)
                {
                    Debug.Log("DynamicGI.isConverged=False with the panel lit after " + (m_Frames - m_EmissionFrame) + " frames");
                    Application.Quit();
                }
                return;
            }
            Debug.Log("GIRoom probe after " + ProbeAtRoomCentre().ToString("R"));
            Debug.Log("GIRoom captures the screen into " + kLitScreenshotName);
            ScreenCapture.CaptureScreenshot(kLitScreenshotName);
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

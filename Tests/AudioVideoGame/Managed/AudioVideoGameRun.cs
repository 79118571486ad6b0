// The audio and video game's run, on the camera: every frame is 1/30 s of game time (the capture
// frame rate). It quits once the mixer's clock has run kSeconds past its first frame (when the
// sources started), enough for the clip and its filter's tail, whether the output renders a block a
// frame (offline) or in real time (a device).
// The record:
//     AudioVideoGame|quit|DSPTIME
using QueltEngine;

public class AudioVideoGameRun : MonoBehaviour
{
    const int kFramesPerSecond = 30;
    const double kSeconds = 1.3;
    double m_Start = -1.0;
    bool m_Quitting;

    void Awake()
    {
        Time.captureFramerate = kFramesPerSecond;
        QualitySettings.vSyncCount = 0;
    }

    void Update()
    {
        if (m_Start < 0.0)
            m_Start = AudioSettings.dspTime;
        if (m_Quitting || AudioSettings.dspTime < m_Start + kSeconds)
            return;
        m_Quitting = true;
        Debug.Log("AudioVideoGame|quit|" + AudioSettings.dspTime);
        Application.Quit();
    }
}

// The audio game's run, on the Player GameObject: every frame is 1/30 s of game time (the capture
// frame rate); after kFrames frames it logs what the audio settings answer and quits. The record:
//     AudioGame|frames|FRAMES|rate|RATE
using QueltEngine;

public class AudioGameRun : MonoBehaviour
{
    const int kFramesPerSecond = 30;
    const int kFrames = 12;
    int m_Frames;
    bool m_Quitting;

    void Awake()
    {
        Time.captureFramerate = kFramesPerSecond;
        QualitySettings.vSyncCount = 0;
    }

    void Update()
    {
        ++m_Frames;
        if (m_Quitting || m_Frames < kFrames)
            return;
        m_Quitting = true;
        Debug.Log("AudioGame|frames|" + m_Frames + "|rate|" + AudioSettings.outputSampleRate);
        Application.Quit();
    }
}

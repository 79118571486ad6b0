// The audio and video game's video scene, on the camera beside its VideoPlayer: every frame is
// 1/30 s of game time (the capture frame rate) while the video's clock follows real time. It logs
// each event of the player as it arrives and, every frame once the player plays, its time, frame
// and the real time at every frame presented. A few frames after the loop point it plays again,
// looping, on the external reference, which it sets to k/30 s in its k-th frame from then on: a
// reference thirty times faster than the real time the clock keeps, so the drift passes five
// frames within a few frames. It quits a few frames after the first clock resync, or after 20 s of
// real time. Halfway through the frames after the loop point, while the finished clip rests on
// its last frame, it takes a screenshot of the far plane. The records (FRAME the presented frame,
// PROPERTY the `frame` property, REFERENCE the external time set in that frame, TIME the player's
// time just before, TIMEAFTER the player's time read again after the property, SHOWN the last
// frame presented before the screenshot):
//     AudioVideoGame|event|NAME|TIME
//     AudioVideoGame|frame|FRAME|TIME|REALTIME|PROPERTY|TIMEAFTER
//     AudioVideoGame|external|REFERENCE|TIME
//     AudioVideoGame|screenshot|SHOWN
//     AudioVideoGame|error|MESSAGE
//     AudioVideoGame|quit|REALTIME
using System.Globalization;
using QueltEngine;
using QueltEngine.Video;

public class AudioVideoGameVideo : MonoBehaviour
{
    const int kFramesPerSecond = 30;
    const int kFramesAfterTheEnd = 10;
    const float kTimeLimitSeconds = 20f;
    const string kScreenshotName = "AudioVideoGameVideo.png";
    VideoPlayer m_Player;
    int m_FramesAfterTheEnd = -1;
    int m_ExternalFrames = -1;
    int m_FramesAfterTheResync = -1;
    long m_LastFrameShown = -1;
    bool m_Quitting;

    static string Number(double value)
    {
        return value.ToString("R", CultureInfo.InvariantCulture);
    }

    void Awake()
    {
        Time.captureFramerate = kFramesPerSecond;
        QualitySettings.vSyncCount = 0;
        m_Player = GetComponent<VideoPlayer>();
        m_Player.started += source => Record("Started");
        m_Player.prepareCompleted += source => Record("PrepareCompleted");
        m_Player.loopPointReached += source => {
            Record("LoopPointReached");
            m_FramesAfterTheEnd = 0;
        };
        m_Player.seekCompleted += source => Record("SeekCompleted");
        m_Player.frameReady += (source, frame) => {
            m_LastFrameShown = frame;
            Debug.Log("AudioVideoGame|frame|" + frame + "|" + Number(source.time) + "|" +
                Number(Time.realtimeSinceStartup) + "|" + source.frame + "|" + Number(source.time));
        };
        m_Player.clockResyncOccurred += (source, seconds) => {
            Record("ClockResyncOccurred");
            if (m_FramesAfterTheResync < 0)
                m_FramesAfterTheResync = 0;
        };
        m_Player.errorReceived += (source, message) => Debug.Log("AudioVideoGame|error|" + message);
    }

    void Record(string name)
    {
        Debug.Log("AudioVideoGame|event|" + name + "|" + Number(m_Player.time));
    }

    void Update()
    {
        if (m_Quitting)
            return;
        if (m_FramesAfterTheEnd == kFramesAfterTheEnd / 2 && m_ExternalFrames < 0)
        {
            Debug.Log("AudioVideoGame|screenshot|" + m_LastFrameShown);
            ScreenCapture.CaptureScreenshot(kScreenshotName);
        }
        if (m_FramesAfterTheEnd >= 0 && m_ExternalFrames < 0 && ++m_FramesAfterTheEnd > kFramesAfterTheEnd)
        {
            // Played while still not looping, so the finished clip restarts from 0 first.
            m_ExternalFrames = 0;
            m_Player.timeReference = VideoTimeReference.ExternalTime;
            m_Player.externalReferenceTime = 0.0;
            m_Player.Play();
            m_Player.isLooping = true;
        }
        else if (m_ExternalFrames >= 0)
        {
            ++m_ExternalFrames;
            double reference = m_ExternalFrames / (double)kFramesPerSecond;
            Debug.Log("AudioVideoGame|external|" + Number(reference) + "|" + Number(m_Player.time));
            m_Player.externalReferenceTime = reference;
        }
        if (m_FramesAfterTheResync >= 0)
            ++m_FramesAfterTheResync;
        if (m_FramesAfterTheResync > kFramesAfterTheEnd || Time.realtimeSinceStartup > kTimeLimitSeconds)
        {
            m_Quitting = true;
            Debug.Log("AudioVideoGame|quit|" + Number(Time.realtimeSinceStartup));
            Application.Quit();
        }
    }
}

// The audio and video game's video scene, on the camera beside its VideoPlayer: every frame is
// 1/30 s of game time (the capture frame rate) while the video's clock follows real time. It logs
// each event of the player as it arrives and, every frame once the player plays, its time, frame
// and the real time at every frame presented; it quits a few frames after the loop point, or
// after 20 s of real time. The records (FRAME the presented frame, PROPERTY the `frame` property):
//     AudioVideoGame|event|NAME|TIME
//     AudioVideoGame|frame|FRAME|TIME|REALTIME|PROPERTY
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
    VideoPlayer m_Player;
    int m_FramesAfterTheEnd = -1;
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
        m_Player.frameReady += (source, frame) => Debug.Log("AudioVideoGame|frame|" + frame + "|" + Number(source.time) + "|" +
            Number(Time.realtimeSinceStartup) + "|" + source.frame);
        m_Player.clockResyncOccurred += (source, seconds) => Record("ClockResyncOccurred");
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
        if (m_FramesAfterTheEnd >= 0)
            ++m_FramesAfterTheEnd;
        if (m_FramesAfterTheEnd > kFramesAfterTheEnd || Time.realtimeSinceStartup > kTimeLimitSeconds)
        {
            m_Quitting = true;
            Debug.Log("AudioVideoGame|quit|" + Number(Time.realtimeSinceStartup));
            Application.Quit();
        }
    }
}

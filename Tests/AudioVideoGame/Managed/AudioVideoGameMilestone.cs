// The milestone scene's script, on the camera. Every frame is 1/50 s of game time (the capture
// frame rate). In its third frame it schedules the speaker's clip half a second past the mixer's
// clock and starts the scene's movie and video; every frame it logs the mixer's clock, the real
// time, the game time the movie's clock follows (a movie has no time of its own for scripts) and
// whether it plays, and the video player's time, its `frame` and the last frame it presented (its frame-ready events, logged
// as they arrive with the player's time then); it takes its screenshots at fixed frames and quits at the last.
// On an output that runs in real time (a device) the mixer's clock may lag the frames, and the
// video's clock follows real time: it then waits on for the scheduled clip to sound to its end and
// for the video to reach its end (at most kTimeLimitSeconds of real time) before quitting. The records:
//     CHECK|scheduled|FRAME|DSPTIME|TIME
//     CHECK|frame|FRAME|DSPTIME|REALTIME|VIDEOTIME|VIDEOFRAME|SHOWN|GAMETIME|MOVIEPLAYING
//     CHECK|presented|SHOWN|VIDEOTIME|REALTIME
//     CHECK|event|NAME|FRAME|VIDEOTIME
//     CHECK|screenshot|FRAME|NAME
//     CHECK|quit|FRAME|DSPTIME
//     CHECK|error|MESSAGE
using System.Globalization;
using QueltEngine;
using QueltEngine.Video;

public class AudioVideoGameMilestone : MonoBehaviour
{
    const int kFramesPerSecond = 50;
    const int kScheduleFrame = 3;
    const double kScheduleDelay = 0.5;
    const int kQuitFrame = 110;
    /// Past the scheduled time: the clip's second and its filter's tail.
    const double kSoundSeconds = 1.2;
    const float kTimeLimitSeconds = 20f;
    static readonly int[] kScreenshotFrames = {20, 45, 70};
    AudioSource m_Speaker;
    VideoPlayer m_Video;
    MovieTexture m_Movie;
    int m_Frame;
    long m_Shown = -1;
    double m_Scheduled = -1.0;
    bool m_Quitting;
    bool m_VideoEnded;

    static string Number(double value)
    {
        return value.ToString("R", CultureInfo.InvariantCulture);
    }

    void Awake()
    {
        Time.captureFramerate = kFramesPerSecond;
        QualitySettings.vSyncCount = 0;
        AudioSource[] sources = FindObjectsOfType<AudioSource>();
        if (sources.Length == 1)
            m_Speaker = sources[0];
        else
            Debug.Log("CHECK|error|sources " + sources.Length);
        MovieTexture[] movies = FindObjectsOfType<MovieTexture>();
        if (movies.Length == 1)
            m_Movie = movies[0];
        else
            Debug.Log("CHECK|error|movies " + movies.Length);
        VideoPlayer[] players = FindObjectsOfType<VideoPlayer>();
        if (players.Length == 1)
        {
            m_Video = players[0];
            m_Video.loopPointReached += source => {
                m_VideoEnded = true;
                Debug.Log("CHECK|event|LoopPointReached|" + m_Frame + "|" + Number(source.time));
            };
            m_Video.frameReady += (source, frame) => {
                m_Shown = frame;
                Debug.Log("CHECK|presented|" + frame + "|" + Number(source.time) + "|" + Number(Time.realtimeSinceStartup));
            };
            m_Video.errorReceived += (source, message) => Debug.Log("CHECK|error|" + message);
        }
    }

    void Update()
    {
        if (m_Quitting)
            return;
        ++m_Frame;
        double dspTime = AudioSettings.dspTime;
        if (m_Frame == kScheduleFrame && m_Speaker != null)
        {
            m_Scheduled = dspTime + kScheduleDelay;
            m_Speaker.PlayScheduled(m_Scheduled);
            Debug.Log("CHECK|scheduled|" + m_Frame + "|" + Number(dspTime) + "|" + Number(m_Scheduled));
            if (m_Video != null)
                m_Video.Play();
            if (m_Movie != null)
                m_Movie.Play();
        }
        string video = (m_Video != null ? Number(m_Video.time) + "|" + m_Video.frame : "0|-1") + "|" + m_Shown;
        string movie = Number(Time.time) + "|" + (m_Movie != null && m_Movie.isPlaying);
        Debug.Log("CHECK|frame|" + m_Frame + "|" + Number(dspTime) + "|" + Number(Time.realtimeSinceStartup) + "|" + video + "|" + movie);
        foreach (int frame in kScreenshotFrames)
            if (frame == m_Frame)
            {
                string name = "AudioVideoGameMilestone" + frame + ".png";
                Debug.Log("CHECK|screenshot|" + m_Frame + "|" + name);
                ScreenCapture.CaptureScreenshot(name);
            }
        bool waiting = (m_Scheduled >= 0.0 && dspTime < m_Scheduled + kSoundSeconds) || (m_Video != null && !m_VideoEnded);
        if (m_Frame < kQuitFrame || (waiting && Time.realtimeSinceStartup < kTimeLimitSeconds))
            return;
        m_Quitting = true;
        Debug.Log("CHECK|quit|" + m_Frame + "|" + Number(dspTime));
        Application.Quit();
    }
}

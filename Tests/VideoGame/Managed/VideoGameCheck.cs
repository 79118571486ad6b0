// The video game's one script: in its Start it adds a VideoPlayer to a GameObject of its own, gives
// it the WebM file beside the game's data as its URL and prepares it, and gives a second player a
// URL that names no playable media. Then it plays once prepared, seeks to frame 6 once frames come,
// pauses and steps one frame and plays on to the end. After the loop point it plays again, looping,
// on an external reference it sets nine frames ahead of the playback, and quits at the clock resync
// that follows, logging every event as it arrives ("VideoGame: event NAME") and every frame shown
// with the player's time and the real time at its event ("VideoGame: frame F time T realtime R
// step S"), then "VideoGame: PASS" or "VideoGame: FAIL: ...". The game runs at a fixed capture
// frame rate; the video's clock follows real time all the same.
using System;
using System.Collections.Generic;
using System.Globalization;
using QueltEngine;
using QueltEngine.Video;

public class VideoGameCheck : MonoBehaviour
{
    public const ulong kClipFrames = 12;
    const float kTimeLimitSeconds = 30f;

    enum Step { Preparing, WaitingForFrames, Seeking, Stepping, PlayingToTheEnd, Resyncing, Done }

    readonly List<string> m_Failures = new List<string>();
    readonly List<string> m_Events = new List<string>();
    readonly List<string> m_RefusedErrors = new List<string>();
    VideoPlayer m_Player;
    Step m_Step = Step.Preparing;
    long m_LastFrame = -1;
    long m_FirstFrameAfterSeek = -1;
    long m_PausedFrame = -1;
    long m_SteppedFrame = -1;
    bool m_ReferenceSet;
    float m_StartTime;

    void Expect(bool condition, string what)
    {
        if (!condition)
            m_Failures.Add(what);
    }

    void Record(string name)
    {
        m_Events.Add(name);
        Debug.Log("VideoGame: event " + name);
    }

    void Awake()
    {
        Time.captureFramerate = 30;
    }

    void Start()
    {
        m_StartTime = Time.realtimeSinceStartup;
        m_Player = new GameObject("video screen").AddComponent<VideoPlayer>();
        m_Player.playOnAwake = false;
        m_Player.renderMode = VideoRenderMode.APIOnly;
        m_Player.sendFrameReadyEvents = true;
        m_Player.prepareCompleted += OnPrepareCompleted;
        m_Player.started += source => Record("started");
        m_Player.frameReady += OnFrameReady;
        m_Player.seekCompleted += source => Record("seekCompleted");
        m_Player.clockResyncOccurred += OnClockResync;
        m_Player.loopPointReached += OnLoopPointReached;
        m_Player.errorReceived += (source, message) => Record("errorReceived " + message);
        m_Player.url = Application.dataPath + "/clip.webm";
        Expect(m_Player.source == VideoSource.Url, "the WebM URL is the source");
        m_Player.Prepare();
        Expect(!m_Player.isPrepared, "prepare completes in a later frame");

        VideoPlayer refused = new GameObject("refused screen").AddComponent<VideoPlayer>();
        refused.playOnAwake = false;
        refused.errorReceived += (source, message) => m_RefusedErrors.Add(message);
        refused.url = "clips/intro.unknown";
    }

    void OnPrepareCompleted(VideoPlayer source)
    {
        Record("prepareCompleted");
        Expect(source == m_Player, "the event names its player");
        Expect(source.isPrepared, "prepared at prepareCompleted");
        Expect(source.frameCount == kClipFrames, "frameCount " + source.frameCount);
        Expect(Math.Abs(source.frameRate - 30f) < 1e-3f, "frameRate " + source.frameRate);
        Expect(source.canSetTime && source.canStep, "a prepared player seeks and steps");
        if (m_Step == Step.Preparing)
        {
            m_Step = Step.WaitingForFrames;
            source.Play();
        }
    }

    void OnFrameReady(VideoPlayer source, long frame)
    {
        // Runs of frames are logged as their first one.
        if (m_Events.Count == 0 || !m_Events[m_Events.Count - 1].StartsWith("frameReady"))
            Record("frameReady " + frame);
        Expect(frame >= 0 && (ulong)frame < kClipFrames, "frame " + frame + " inside the clip");
        Debug.Log("VideoGame: frame " + frame + " time " + source.time.ToString("R", CultureInfo.InvariantCulture) + " realtime "
            + Time.realtimeSinceStartup.ToString("R", CultureInfo.InvariantCulture) + " step " + m_Step);
        if (m_Step == Step.Seeking && m_FirstFrameAfterSeek < 0 && m_Events.Contains("seekCompleted"))
            m_FirstFrameAfterSeek = frame;
        if (m_Step == Step.Stepping && frame != m_PausedFrame && m_SteppedFrame < 0)
            m_SteppedFrame = frame;
        m_LastFrame = frame;
    }

    void OnLoopPointReached(VideoPlayer source)
    {
        Record("loopPointReached");
        if (m_Step != Step.PlayingToTheEnd)
            return;
        Expect(Count("seekCompleted") == 1, "one seekCompleted, got " + Count("seekCompleted"));
        Expect(Count("loopPointReached") == 1, "one loopPointReached, got " + Count("loopPointReached"));
        Expect(!source.isPlaying, "a non-looping clip pauses at its end");
        // The playback's length is single precision, as its frame rate is.
        double length = (float)source.frameCount / source.frameRate;
        Expect(source.time < length && source.time > length - 1e-6, "time stays just below the length " + length + ": " + source.time);
        m_Step = Step.Resyncing;
        source.isLooping = true;
        source.timeReference = VideoTimeReference.ExternalTime;
        source.Play();
    }

    void OnClockResync(VideoPlayer source, double seconds)
    {
        Record("clockResyncOccurred");
        Expect(m_ReferenceSet, "a resync only once the reference is ahead");
        Expect(seconds >= 0 && seconds < (float)source.frameCount / source.frameRate, "the resync time " + seconds + " inside the clip");
        if (m_Step == Step.Resyncing)
            Finish();
    }

    void Update()
    {
        if (m_Step == Step.Done)
            return;
        if (Time.realtimeSinceStartup - m_StartTime > kTimeLimitSeconds)
        {
            m_Failures.Add("timed out at step " + m_Step);
            Finish();
            return;
        }
        switch (m_Step)
        {
            case Step.WaitingForFrames:
                if (m_LastFrame >= 0)
                {
                    m_Step = Step.Seeking;
                    m_Player.frame = 6;
                }
                break;
            case Step.Seeking:
                if (m_FirstFrameAfterSeek >= 0)
                {
                    Expect(m_FirstFrameAfterSeek >= 6, "the first frame after the seek to 6 is " + m_FirstFrameAfterSeek);
                    m_Step = Step.Stepping;
                    m_Player.Pause();
                    m_PausedFrame = m_LastFrame;
                    Expect(!m_Player.isPlaying, "paused");
                    m_Player.StepForward();
                }
                break;
            case Step.Stepping:
                if (m_SteppedFrame >= 0)
                {
                    Expect(m_SteppedFrame == m_PausedFrame + 1, "a step from frame " + m_PausedFrame + " shows " + m_SteppedFrame);
                    Expect(!m_Player.isPlaying, "stepping leaves the player paused");
                    m_Step = Step.PlayingToTheEnd;
                    m_Player.Play();
                }
                break;
            case Step.Resyncing:
                if (!m_ReferenceSet && m_Player.isPlaying)
                {
                    m_ReferenceSet = true;
                    m_Player.externalReferenceTime = m_Player.time + 9.0 / 30.0;
                }
                break;
        }
    }

    int Count(string name)
    {
        int count = 0;
        foreach (string recorded in m_Events)
            if (recorded == name)
                ++count;
        return count;
    }

    void Finish()
    {
        m_Step = Step.Done;
        Expect(m_Events.Count > 0 && m_Events[0] == "prepareCompleted", "prepareCompleted first");
        Expect(Count("started") >= 1, "started");
        Expect(Count("clockResyncOccurred") == 1, "one clockResyncOccurred, got " + Count("clockResyncOccurred"));
        Expect(m_RefusedErrors.Count == 1 && m_RefusedErrors[0] == "Can't play movie [clips/intro.unknown]",
            "the refused URL's error: [" + string.Join("|", m_RefusedErrors.ToArray()) + "]");
        Debug.Log("VideoGame: events " + string.Join(", ", m_Events.ToArray()));
        Debug.Log(m_Failures.Count == 0 ? "VideoGame: PASS" : "VideoGame: FAIL: " + string.Join("; ", m_Failures.ToArray()));
        m_Player.Stop();
        Application.Quit();
    }
}

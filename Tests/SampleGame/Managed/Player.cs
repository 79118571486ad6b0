// The sample game's scripts, on its "Player" GameObject: the player logs its life, the frames it
// sees and the first key A and mouse button 0 it sees held, runs a coroutine, repeats a call, sends a message that both scripts receive, asks for a
// screenshot of the third frame, and quits the game once all of it happened, enough frames have
// run and no other level's probe holds the quit. Times are logged in whole milliseconds.
using System;
using System.Collections;
using QueltEngine;

public class Player : MonoBehaviour
{
    // The game quits in the first Update after this many Updates once the waits are over.
    const int kFramesBeforeQuit = 10;
    const float kWaitSeconds = 0.1f;
    const int kScreenshotFrame = 3;
    const string kScreenshotName = "SampleFrame.png";
    // Given on the player's command line, the last frame stays on screen this long before the quit,
    // so that a test can read the window while the scene is still drawn into it.
    const string kHoldArgument = "-sample-hold-frame";
    const float kHoldSeconds = 2.0f;

    // Probes of other levels that need more game time than the player's own frames hold the quit.
    static int s_QuitHolds;

    public static void HoldQuit() { ++s_QuitHolds; }
    public static void ReleaseQuit() { --s_QuitHolds; }

    int m_Updates;
    int m_Ticks;
    bool m_SawKey;
    bool m_SawClick;
    bool m_Waited;
    bool m_Quitting;
    bool m_Hold;
    float m_HoldEnd = -1.0f;

    void Awake() { Debug.Log("Player.Awake"); }
    void OnEnable() { Debug.Log("Player.OnEnable"); }

    void Start()
    {
        Debug.Log("Player.Start frame " + Time.frameCount);
        Debug.Log("Player.Start seconds since startup " + Time.realtimeSinceStartup.ToString("R"));
        m_Hold = Array.IndexOf(Environment.GetCommandLineArgs(), kHoldArgument) >= 0;
        StartCoroutine(Walk());
        InvokeRepeating("Tick", 0.01f, 0.01f);
        gameObject.SendMessage("OnGreeting", "hello");
    }

    IEnumerator Walk()
    {
        Debug.Log("Player.Walk begins frame " + Time.frameCount);
        yield return null;
        Debug.Log("Player.Walk resumed frame " + Time.frameCount);
        float before = Time.time;
        yield return new WaitForSeconds(kWaitSeconds);
        int waited = (int)((Time.time - before) * 1000.0f);
        Debug.Log("Player.Walk waited " + (waited >= (int)(kWaitSeconds * 1000.0f) ? "enough" : "too little: " + waited + " ms") + " on the game clock");
        m_Waited = true;
    }

    void Tick()
    {
        ++m_Ticks;
        if (m_Ticks <= 2)
            Debug.Log("Player.Tick " + m_Ticks);
    }

    void OnGreeting(string text) { Debug.Log("Player.OnGreeting " + text); }

    void Update()
    {
        ++m_Updates;
        Debug.Log("Player.Update " + m_Updates + " frame " + Time.frameCount);
        // Input a remote screen host injects: the first frame that shows each is logged once.
        if (!m_SawKey && Input.GetKey(KeyCode.A))
        {
            m_SawKey = true;
            Debug.Log("Player sees key A held");
        }
        if (!m_SawClick && Input.GetKey(KeyCode.Mouse0))
        {
            m_SawClick = true;
            Vector3 mouse = Input.mousePosition;
            Debug.Log("Player sees mouse button 0 held at " + (int)mouse.x + "," + (int)mouse.y);
        }
        if (Time.frameCount == kScreenshotFrame)
        {
            Debug.Log("Player captures the screen into " + kScreenshotName);
            ScreenCapture.CaptureScreenshot(kScreenshotName);
        }
        if (m_Quitting || m_Updates < kFramesBeforeQuit || !m_Waited || m_Ticks < 2 || s_QuitHolds > 0)
            return;
        if (m_Hold && m_HoldEnd < 0.0f)
        {
            m_HoldEnd = Time.realtimeSinceStartup + kHoldSeconds;
            Debug.Log("Player holds the frame");
        }
        if (m_Hold && Time.realtimeSinceStartup < m_HoldEnd)
            return;
        m_Quitting = true;
        CancelInvoke();
        Debug.Log("Player quits after " + m_Updates + " updates");
        Application.Quit();
    }
}

// A second script on the same GameObject, of the same execution order, stored after the player's:
// it wakes after it and receives the player's message.
public class PlayerListener : MonoBehaviour
{
    void Awake() { Debug.Log("PlayerListener.Awake"); }
    void OnGreeting(string text) { Debug.Log("PlayerListener.OnGreeting " + text); }
}

// Not on the sample game's GameObject by default: a script whose Awake fails, for the log's report
// of a script exception.
public class FailingAwake : MonoBehaviour
{
    void Awake() { throw new System.InvalidOperationException("the sample script failed"); }
}

// The particle lifetime game's probe, on core bindings only: it fixes the frame time, moves the
// "Loop" system's GameObject, logs per frame whether "Burst" still exists and whether "Off" is
// active (Tests/ParticleLifetimeGame/ParticleLifetimeGame.h names the record), takes a screenshot
// and quits.
using System.Globalization;
using QueltEngine;

public class ParticleLifetimeProbe : MonoBehaviour
{
    const int kFramesPerSecond = 50;
    const int kScreenshotFrame = 100;
    const int kLastFrame = 110;
    const float kLoopSpeed = 2.0f;
    const string kScreenshotName = "ParticleLifetimeFrame.png";

    GameObject m_Off;
    GameObject m_Loop;
    int m_Frame;

    void Awake()
    {
        Time.captureFramerate = kFramesPerSecond;
        QualitySettings.vSyncCount = 0;
        // Frame 0: the systems that play on awake take their first update when the scene is
        // activated, after this, with the frame time the time manager holds now.
        Check();
    }

    void Start()
    {
        // Found while active: GameObject.Find does not find an inactive one.
        m_Off = GameObject.Find("Off");
        m_Loop = GameObject.Find("Loop");
    }

    void Check()
    {
        bool burst = GameObject.Find("Burst") != null;
        GameObject offObject = m_Off != null ? m_Off : GameObject.Find("Off");
        bool off = offObject != null && offObject.activeSelf;
        Debug.Log("CHECK " + m_Frame + " " + burst + " " + off + " " + Time.deltaTime.ToString("R", CultureInfo.InvariantCulture));
    }

    void Update()
    {
        if (m_Frame >= kLastFrame)
        {
            Application.Quit();
            return;
        }
        ++m_Frame;
        Check();
        if (m_Loop != null)
            m_Loop.transform.position += new Vector3(kLoopSpeed * Time.deltaTime, 0, 0);
        if (m_Frame == kScreenshotFrame)
            ScreenCapture.CaptureScreenshot(kScreenshotName);
    }
}

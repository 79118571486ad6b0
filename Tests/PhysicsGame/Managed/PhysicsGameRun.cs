// The physics game's clock and its last step: every frame is one fixed step (the capture frame
// rate is the fixed step's), the step number every script logs is counted here, the analytic
// bodies are tracked after every step, and after the last step the game stops its time, logs
// every body's pose and the walker's position, asks for a screenshot and quits the frame after.
using System.Collections.Generic;
using System.Globalization;
using QueltEngine;

public static class PhysicsGameLog
{
    public const string Prefix = "PhysicsGame|";

    public static string Number(float value) { return value.ToString("R", CultureInfo.InvariantCulture); }
    public static string Vector(Vector3 value) { return Number(value.x) + "|" + Number(value.y) + "|" + Number(value.z); }

    public static void Line(string record) { Debug.Log(Prefix + record); }
}

public class PhysicsGameRun : MonoBehaviour
{
    public const int kSteps = 300;
    const int kFramesPerSecond = 50;
    const string kScreenshotName = "PhysicsFrame.png";
    // The bodies checked against their formulas, not against the reference.
    static readonly string[] kTracked = { "Probe", "Bouncing Ball", "Sliding Box" };

    // The fixed step being taken: FixedUpdate counts it before the step's physics, whose messages
    // report it.
    public static int Step;

    readonly List<Rigidbody> m_Tracked = new List<Rigidbody>();
    bool m_Quitting;

    void Awake()
    {
        Step = 0;
        Time.captureFramerate = kFramesPerSecond;
        // The steps are counted frames, not time: nothing waits for a display's refresh, so a run
        // takes what its frames cost rather than a sixtieth of a second each.
        QualitySettings.vSyncCount = 0;
    }

    void Start()
    {
        foreach (string name in kTracked)
        {
            GameObject tracked = GameObject.Find(name);
            if (tracked != null)
                m_Tracked.Add(tracked.GetComponent<Rigidbody>());
        }
    }

    // A frame may take more than one step (the first one, before the capture frame rate holds):
    // the tracks are logged before each step, of the step before.
    void FixedUpdate()
    {
        if (Step > 0 && Step < kSteps)
            LogTracks();
        if (Step < kSteps)
            ++Step;
    }

    void LogTracks()
    {
        foreach (Rigidbody body in m_Tracked)
            PhysicsGameLog.Line("track|" + Step + "|" + body.name + "|" + PhysicsGameLog.Vector(body.position) + "|" +
                PhysicsGameLog.Vector(body.velocity));
    }

    void Update()
    {
        if (m_Quitting)
        {
            Application.Quit();
            return;
        }
        if (Step < kSteps)
            return;
        LogTracks();

        Time.timeScale = 0.0f;
        foreach (Object found in Object.FindObjectsOfType(typeof(Rigidbody)))
        {
            Rigidbody body = (Rigidbody)found;
            Quaternion rotation = body.transform.rotation;
            PhysicsGameLog.Line("pose|" + body.name + "|" + PhysicsGameLog.Vector(body.transform.position) + "|" +
                PhysicsGameLog.Number(rotation.x) + "|" + PhysicsGameLog.Number(rotation.y) + "|" + PhysicsGameLog.Number(rotation.z) + "|" +
                PhysicsGameLog.Number(rotation.w));
        }
        if (StairWalker.Walker != null)
            PhysicsGameLog.Line("controller|" + PhysicsGameLog.Vector(StairWalker.Walker.transform.position));
        if (CarDriver.Car != null)
            CarDriver.Car.LogWheels(Step);
        PhysicsGameLog.Line("done|" + Step);
        ScreenCapture.CaptureScreenshot(kScreenshotName);
        m_Quitting = true;
    }
}

// On every GameObject of the tilemap level that takes part: logs every 2D collision and trigger
// message its GameObject gets, one line each,
// "step=STEP MESSAGE self=SELF other=OTHER contacts=COUNT collider=CLASS" (STEP the fixed step the
// message reports on, 1 for the first; SELF this GameObject; OTHER the other collider's GameObject;
// COUNT the points of the collision, 0 for a trigger message; CLASS the other collider's class). The recorder on Box keeps the clock: it
// counts the fixed steps (every frame is one step: the capture frame rate is the fixed step's),
// logs "step=STEP pose self=NAME x=X y=Y angle=DEGREES vx=VX vy=VY w=DEGREES_PER_SECOND
// asleep=True|False" for each moving body after every step (at the next step's FixedUpdate, before
// its physics, and once more after the last step), then stops the time and quits the frame after.
// Given -tilemap-screenshot, after step kScreenshotStep the clock asks for a screenshot of that
// frame, whose bodies stand at that step's poses (no interpolation), and logs
// "step=STEP screenshot self=Box file=NAME".
// The recorder on Tilemap logs the composite's outline once it has one, at the fixed step it is
// first seen: "step=STEP path self=Tilemap index=I points=X,Y;X,Y;..." for every path.
using System.Collections.Generic;
using System.Globalization;
using System.Reflection;
using QueltEngine;

public class Physics2DTilemapRecorder : MonoBehaviour
{
    public const int kSteps = 500;
    public const int kScreenshotStep = 100;
    const string kScreenshotName = "TilemapFrame.png";
    const string kScreenshotArgument = "-tilemap-screenshot";
    const int kFramesPerSecond = 50;
    const string kClockObject = "Box";
    // The bodies whose poses are logged, in the order they are.
    static readonly string[] s_Bodies = { "Box", "Circle", "Capsule", "Pendulum", "Floater", "Rider" };

    static int s_Step;
    static readonly Dictionary<int, string> s_Names = new Dictionary<int, string>();
    static readonly Dictionary<string, Rigidbody2D> s_Rigidbodies = new Dictionary<string, Rigidbody2D>();
    static readonly FieldInfo s_IncomingCollider =
        typeof(Collision2D).GetField("m_Collider", BindingFlags.NonPublic | BindingFlags.Instance);

    bool m_Quitting;
    bool m_PathsLogged;
    bool m_Captured;

    void Awake()
    {
        foreach (Component component in GetComponents<Component>())
            s_Names[component.GetInstanceID()] = name;
        Rigidbody2D body = GetComponent<Rigidbody2D>();
        if (body != null)
            s_Rigidbodies[name] = body;
        if (name == kClockObject)
        {
            s_Step = 0;
            Time.captureFramerate = kFramesPerSecond;
            // The steps are counted frames, not time: nothing waits for a display's refresh, so a run
            // takes what its frames cost rather than a sixtieth of a second each.
            QualitySettings.vSyncCount = 0;
        }
    }

    void OnTriggerEnter2D(Component other) { Line("OnTriggerEnter2D", other.name, 0, other); }
    void OnTriggerStay2D(Component other) { Line("OnTriggerStay2D", other.name, 0, other); }
    void OnTriggerExit2D(Component other) { Line("OnTriggerExit2D", other.name, 0, other); }
    void OnCollisionEnter2D(Collision2D collision) { CollisionLine("OnCollisionEnter2D", collision); }
    void OnCollisionStay2D(Collision2D collision) { CollisionLine("OnCollisionStay2D", collision); }
    void OnCollisionExit2D(Collision2D collision) { CollisionLine("OnCollisionExit2D", collision); }

    void CollisionLine(string message, Collision2D collision)
    {
        Line(message, OtherName(collision), collision.contacts.Length, collision.collider);
    }

    void FixedUpdate()
    {
        if (!m_PathsLogged)
            LogPaths();
        if (name != kClockObject || s_Step >= kSteps)
            return;
        if (s_Step > 0)
            Poses();
        ++s_Step;
    }

    void Update()
    {
        if (name != kClockObject)
            return;
        if (m_Quitting)
        {
            Application.Quit();
            return;
        }
        if (s_Step == kScreenshotStep && !m_Captured && System.Array.IndexOf(System.Environment.GetCommandLineArgs(), kScreenshotArgument) >= 0)
        {
            m_Captured = true;
            Debug.Log("step=" + s_Step + " screenshot self=" + name + " file=" + kScreenshotName);
            ScreenCapture.CaptureScreenshot(kScreenshotName);
        }
        if (s_Step < kSteps)
            return;
        Time.timeScale = 0.0f;
        Poses();
        m_Quitting = true;
    }

    static void Poses()
    {
        foreach (string name in s_Bodies)
        {
            Rigidbody2D body;
            if (!s_Rigidbodies.TryGetValue(name, out body))
                continue;
            Vector3 position = body.transform.position;
            Quaternion rotation = body.transform.rotation;
            float angle = 2.0f * Mathf.Atan2(rotation.z, rotation.w) * Mathf.Rad2Deg;
            Vector2 velocity = body.velocity;
            Debug.Log("step=" + s_Step + " pose self=" + name + " x=" + Number(position.x) + " y=" + Number(position.y) +
                " angle=" + Number(angle) + " vx=" + Number(velocity.x) + " vy=" + Number(velocity.y) + " w=" +
                Number(body.angularVelocity) + " asleep=" + body.IsSleeping());
        }
    }

    void LogPaths()
    {
        CompositeCollider2D composite = GetComponent<CompositeCollider2D>();
        if (composite == null)
        {
            m_PathsLogged = true;
            return;
        }
        if (composite.pathCount == 0)
            return;
        for (int i = 0; i < composite.pathCount; ++i)
        {
            Vector2[] points = new Vector2[composite.GetPathPointCount(i)];
            composite.GetPath(i, points);
            string text = "";
            foreach (Vector2 point in points)
                text += (text.Length == 0 ? "" : ";") + Number(point.x) + "," + Number(point.y);
            Debug.Log("step=" + s_Step + " path self=" + name + " index=" + i + " points=" + text);
        }
        m_PathsLogged = true;
    }

    void Line(string message, string other, int contacts, Component collider)
    {
        Debug.Log("step=" + s_Step + " " + message + " self=" + name + " other=" + other + " contacts=" + contacts + " collider=" +
            (collider != null ? collider.GetType().Name : "null"));
    }

    static string OtherName(Collision2D collision)
    {
        object id = s_IncomingCollider != null ? s_IncomingCollider.GetValue(collision) : null;
        string found;
        return id is int && s_Names.TryGetValue((int)id, out found) ? found : "?";
    }

    static string Number(float value) { return value.ToString("R", CultureInfo.InvariantCulture); }
}

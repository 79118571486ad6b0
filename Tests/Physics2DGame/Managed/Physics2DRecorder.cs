// On Ground, Box and Trigger: logs every 2D collision and trigger message its GameObject gets, one
// line each, "step=STEP MESSAGE self=SELF other=OTHER" (STEP the fixed step the message reports
// on, 1 for the first; SELF this GameObject; OTHER the other collider's GameObject). The recorder
// on Box also keeps the clock: it counts the fixed steps (every frame is one step: the capture
// frame rate is the fixed step's), logs "step=STEP track self=Box y=Y" after every step (at the
// next step's FixedUpdate, before its physics), and after the last step logs
// "step=STEP pose self=Box x=X y=Y angle=DEGREES asleep=True|False", stops the time and quits the
// frame after.
//
// Scripts see no rigid-body or collider members yet: the pose is read from the Transform, and
// asleep is what the messages show, touching the ground without a stay in the last step (a
// sleeping body gets none). A collision names its colliders by instance ID only, read here from
// its stored fields; every recorder lists its own components' IDs under its GameObject's name.
using System.Collections.Generic;
using System.Globalization;
using System.Reflection;
using QueltEngine;

public class Physics2DRecorder : MonoBehaviour
{
    public const int kSteps = 200;
    const int kFramesPerSecond = 50;
    const string kClockObject = "Box";

    static int s_Step;
    static readonly Dictionary<int, string> s_Names = new Dictionary<int, string>();
    static readonly FieldInfo s_IncomingCollider =
        typeof(Collision2D).GetField("m_Collider", BindingFlags.NonPublic | BindingFlags.Instance);

    bool m_Touching;
    int m_LastStay = -1;
    bool m_Quitting;

    void Awake()
    {
        foreach (Component component in GetComponents<Component>())
            s_Names[component.GetInstanceID()] = name;
        if (name == kClockObject)
        {
            s_Step = 0;
            Time.captureFramerate = kFramesPerSecond;
            // The steps are counted frames, not time: nothing waits for a display's refresh, so a run
            // takes what its frames cost rather than a sixtieth of a second each.
            QualitySettings.vSyncCount = 0;
        }
    }

    void OnTriggerEnter2D(Component other) { Line("OnTriggerEnter2D", other.name); }
    void OnTriggerStay2D(Component other) { Line("OnTriggerStay2D", other.name); }
    void OnTriggerExit2D(Component other) { Line("OnTriggerExit2D", other.name); }

    void OnCollisionEnter2D(Collision2D collision)
    {
        m_Touching = true;
        Line("OnCollisionEnter2D", OtherName(collision));
    }

    void OnCollisionStay2D(Collision2D collision)
    {
        m_LastStay = s_Step;
        Line("OnCollisionStay2D", OtherName(collision));
    }

    void OnCollisionExit2D(Collision2D collision)
    {
        m_Touching = false;
        Line("OnCollisionExit2D", OtherName(collision));
    }

    void FixedUpdate()
    {
        if (name != kClockObject || s_Step >= kSteps)
            return;
        if (s_Step > 0)
            Track();
        ++s_Step;
    }

    void Track() { Debug.Log("step=" + s_Step + " track self=" + name + " y=" + Number(transform.position.y)); }

    void Update()
    {
        if (name != kClockObject)
            return;
        if (m_Quitting)
        {
            Application.Quit();
            return;
        }
        if (s_Step < kSteps)
            return;
        Time.timeScale = 0.0f;
        Track();
        Vector3 position = transform.position;
        Quaternion rotation = transform.rotation;
        float angle = 2.0f * Mathf.Atan2(rotation.z, rotation.w) * Mathf.Rad2Deg;
        bool asleep = m_Touching && m_LastStay != s_Step;
        Debug.Log("step=" + s_Step + " pose self=" + name + " x=" + Number(position.x) + " y=" + Number(position.y) + " angle=" +
            Number(angle) + " asleep=" + asleep);
        m_Quitting = true;
    }

    void Line(string message, string other)
    {
        Debug.Log("step=" + s_Step + " " + message + " self=" + name + " other=" + other);
    }

    static string OtherName(Collision2D collision)
    {
        object id = s_IncomingCollider != null ? s_IncomingCollider.GetValue(collision) : null;
        string found;
        return id is int && s_Names.TryGetValue((int)id, out found) ? found : "?";
    }

    static string Number(float value) { return value.ToString("R", CultureInfo.InvariantCulture); }
}

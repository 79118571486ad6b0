// On every GameObject of the tilemap level that takes part: logs every 2D collision and trigger
// message its GameObject gets, one line each,
// "step=STEP MESSAGE self=SELF other=OTHER contacts=COUNT" (STEP the fixed step the message
// reports on, 1 for the first; SELF this GameObject; OTHER the other collider's GameObject; COUNT
// the points of the collision, 0 for a trigger message). The recorder on Box keeps the clock: it
// counts the fixed steps (every frame is one step: the capture frame rate is the fixed step's),
// logs "step=STEP pose self=NAME x=X y=Y angle=DEGREES" for each moving body after every step (at
// the next step's FixedUpdate, before its physics, and once more after the last step), then stops
// the time and quits the frame after.
using System.Collections.Generic;
using System.Globalization;
using System.Reflection;
using QueltEngine;

public class Physics2DTilemapRecorder : MonoBehaviour
{
    public const int kSteps = 500;
    const int kFramesPerSecond = 50;
    const string kClockObject = "Box";
    // The bodies whose poses are logged, in the order they are.
    static readonly string[] s_Bodies = { "Box", "Circle", "Capsule", "Pendulum" };

    static int s_Step;
    static readonly Dictionary<int, string> s_Names = new Dictionary<int, string>();
    static readonly Dictionary<string, Transform> s_Transforms = new Dictionary<string, Transform>();
    static readonly FieldInfo s_IncomingCollider =
        typeof(Collision2D).GetField("m_Collider", BindingFlags.NonPublic | BindingFlags.Instance);

    bool m_Quitting;

    void Awake()
    {
        foreach (Component component in GetComponents<Component>())
            s_Names[component.GetInstanceID()] = name;
        s_Transforms[name] = transform;
        if (name == kClockObject)
        {
            s_Step = 0;
            Time.captureFramerate = kFramesPerSecond;
        }
    }

    void OnTriggerEnter2D(Component other) { Line("OnTriggerEnter2D", other.name, 0); }
    void OnTriggerStay2D(Component other) { Line("OnTriggerStay2D", other.name, 0); }
    void OnTriggerExit2D(Component other) { Line("OnTriggerExit2D", other.name, 0); }
    void OnCollisionEnter2D(Collision2D collision) { Line("OnCollisionEnter2D", OtherName(collision), collision.contacts.Length); }
    void OnCollisionStay2D(Collision2D collision) { Line("OnCollisionStay2D", OtherName(collision), collision.contacts.Length); }
    void OnCollisionExit2D(Collision2D collision) { Line("OnCollisionExit2D", OtherName(collision), collision.contacts.Length); }

    void FixedUpdate()
    {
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
        if (s_Step < kSteps)
            return;
        Time.timeScale = 0.0f;
        Poses();
        m_Quitting = true;
    }

    static void Poses()
    {
        foreach (string body in s_Bodies)
        {
            Transform pose;
            if (!s_Transforms.TryGetValue(body, out pose))
                continue;
            Vector3 position = pose.position;
            Quaternion rotation = pose.rotation;
            float angle = 2.0f * Mathf.Atan2(rotation.z, rotation.w) * Mathf.Rad2Deg;
            Debug.Log("step=" + s_Step + " pose self=" + body + " x=" + Number(position.x) + " y=" + Number(position.y) +
                " angle=" + Number(angle));
        }
    }

    void Line(string message, string other, int contacts)
    {
        Debug.Log("step=" + s_Step + " " + message + " self=" + name + " other=" + other + " contacts=" + contacts);
    }

    static string OtherName(Collision2D collision)
    {
        object id = s_IncomingCollider != null ? s_IncomingCollider.GetValue(collision) : null;
        string found;
        return id is int && s_Names.TryGetValue((int)id, out found) ? found : "?";
    }

    static string Number(float value) { return value.ToString("R", CultureInfo.InvariantCulture); }
}

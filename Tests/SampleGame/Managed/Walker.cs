// The sample game's walker, on its "Walker" GameObject: each frame it turns by a fixed rate and
// walks along its heading by its speed, both times the frame's delta time, for a fixed number of
// frames; then it names its nearest neighbour, counts the active GameObjects by name and logs
// where it ended. Every frame's delta time is logged with all its digits, so that the walk can be
// replayed outside the game.
using System.Collections.Generic;
using System.Linq;
using QueltEngine;

public class Walker : MonoBehaviour
{
    public const int kSteps = 8;
    const float kSpeed = 40f;
    const float kTurnDegreesPerSecond = 1800f;

    Quaternion m_Heading;
    int m_Steps;

    void Start() { m_Heading = transform.rotation; }

    void Update()
    {
        if (m_Steps == kSteps)
            return;
        float deltaTime = Time.deltaTime;
        ++m_Steps;
        Debug.Log("Walker.Step " + m_Steps + " deltaTime " + deltaTime.ToString("R"));
        m_Heading = m_Heading * Quaternion.AngleAxis(kTurnDegreesPerSecond * deltaTime, Vector3.up);
        Vector3 velocity = m_Heading * Vector3.forward * kSpeed;
        transform.position = transform.position + velocity * deltaTime;
        transform.rotation = m_Heading;
        if (m_Steps == kSteps)
            Arrive();
    }

    // Apart from Update: a game without the class libraries fails here, and walks all the same.
    void Arrive()
    {
        Vector3 position = transform.position;
        Transform nearest = FindObjectsOfType<Transform>()
            .Where(other => other != transform)
            .OrderBy(other => Vector3.Distance(other.position, position))
            .First();
        HashSet<string> names = new HashSet<string>(FindObjectsOfType<Transform>().Where(other => other.gameObject.activeInHierarchy)
            .Select(other => other.name));
        Debug.Log("Walker ends at (" + position.x.ToString("R") + ", " + position.y.ToString("R") + ", " + position.z.ToString("R")
            + ") nearest " + nearest.name + " among " + names.Count + " active names");
    }
}

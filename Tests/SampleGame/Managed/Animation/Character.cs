// The animated character's receiver of the "Run" clip's step event, which the Animator sends to
// the scripts of its own GameObject.
using System.Globalization;
using QueltEngine;

public class Character : MonoBehaviour
{
    void OnStep(float strength)
    {
        Debug.Log("event frame=" + Time.frameCount + " OnStep " + strength.ToString("F3", CultureInfo.InvariantCulture));
    }
}

// The crash harness: the one script of a check game that ends the player on purpose, in its Start,
// with the crash mode given after "-checkForceCrash".
using QueltEngine;

public class CrashCheckRunner : MonoBehaviour
{
    void Start()
    {
        int mode = int.Parse(Application.GetValueForARGV("checkForceCrash"));
        Debug.Log("CrashCheckRunner: forcing crash mode " + mode);
        Application.ForceCrash(mode);
        Debug.Log("CrashCheckRunner: crash mode " + mode + " returned");
        Application.Quit();
    }
}

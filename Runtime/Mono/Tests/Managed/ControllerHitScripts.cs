// A script component that hears a character controller's hits and writes what each carried into
// BehaviourLog, as "hit:collider:point x:normal y:direction z:length" (the numbers in tenths).
using QueltEngine;

namespace QueltTests
{
    public class ControllerHitProbe : MonoBehaviour
    {
        static int Tenths(float value) { return (int)System.Math.Round(value * 10.0f); }

        void OnControllerColliderHit(ControllerColliderHit hit)
        {
            string collider = hit.collider != null ? hit.collider.gameObject.name + ":" + hit.collider.GetType().Name : "null";
            BehaviourLog.Add("hit:" + collider + ":" + Tenths(hit.point.x) + ":" + Tenths(hit.normal.y) + ":" +
                Tenths(hit.moveDirection.z) + ":" + Tenths(hit.moveLength) + (hit.controller == null ? ":no controller" : ":controller"));
        }
    }

    // Hears the first hit of a move and switches its GameObject off, which takes the controller
    // away in the middle of the move's messages.
    public class ControllerHitStopper : MonoBehaviour
    {
        void OnControllerColliderHit(ControllerColliderHit hit)
        {
            BehaviourLog.Add("stop:" + (hit.collider != null ? hit.collider.gameObject.name : "null"));
            gameObject.SetActive(false);
        }
    }
}

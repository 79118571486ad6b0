// The receiver of the Propeller clip's event: logs the event's time and its four parameters, and
// which state sent it.
using QueltEngine;

public class PropellerBlade : MonoBehaviour
{
    void OnBlade(AnimationEvent animationEvent)
    {
        Object reference = animationEvent.objectReferenceParameter;
        AnimationState sender = animationEvent.animationState;
        Debug.Log("Propeller event frame=" + Time.frameCount + " time=" + animationEvent.time.ToString("R") + " float="
            + animationEvent.floatParameter.ToString("R") + " int=" + animationEvent.intParameter + " string="
            + animationEvent.stringParameter + " object=" + (reference == null ? "null" : reference.name) + " state="
            + (sender == null ? "null" : sender.name));
    }
}

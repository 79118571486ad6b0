// A script component that hears a 2D joint break on its GameObject and writes
// "receiver:OnJointBreak2D:ID" into BehaviourLog, ID the instance ID of the joint it was handed.
using QueltEngine;

namespace QueltTests
{
    public class JointBreak2DListener : MonoBehaviour
    {
        void OnJointBreak2D(Behaviour joint)
        {
            string about = joint != null ? joint.GetInstanceID().ToString() : "null";
            BehaviourLog.Add(gameObject.name + ":OnJointBreak2D:" + about);
        }
    }
}

// A script component that receives engine messages with each kind of argument the engine
// converts, writing what arrived into BehaviourLog.
using System.Collections;
using System.Globalization;
using QueltEngine;

namespace QueltTests
{
    // What the test physics modules make from a native collision record.
    public class FakeCollision
    {
        public long record;
    }

    public class MessageProbe : MonoBehaviour
    {
        static string Describe(object collision)
        {
            FakeCollision fake = collision as FakeCollision;
            return fake != null ? fake.record.ToString(CultureInfo.InvariantCulture) : "null";
        }

        void OnCollisionEnter(object collision) { BehaviourLog.Add("OnCollisionEnter " + Describe(collision)); }
        void OnTestCollision2D(object collision) { BehaviourLog.Add("OnTestCollision2D " + Describe(collision)); }
        // Tenths, as an integer: formatting a float needs a native library the test runtime lacks.
        void OnJointBreak(float force) { BehaviourLog.Add("OnJointBreak " + ((int)(force * 10)).ToString(CultureInfo.InvariantCulture)); }
        void OnAnimatorIK(int layer) { BehaviourLog.Add("OnAnimatorIK " + layer.ToString(CultureInfo.InvariantCulture)); }
        void OnParticleCollision(GameObject other) { BehaviourLog.Add("OnParticleCollision " + (other == gameObject ? "self" : "other")); }
        IEnumerator OnParticleTrigger()
        {
            BehaviourLog.Add("OnParticleTrigger");
            yield return null;
            BehaviourLog.Add("resumed");
        }
    }
}

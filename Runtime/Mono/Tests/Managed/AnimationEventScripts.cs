// Script components that receive clip events: one handler per kind of argument the engine passes,
// handlers of the wrong shape, and handlers that add components, throw, run on as coroutines or
// destroy their GameObject. Each writes what it received into BehaviourLog.
using System.Collections;
using System.Globalization;
using QueltEngine;

namespace QueltTests
{
    public enum EventProbeMood { Calm, Restless, Frantic }

    public class EventProbe : MonoBehaviour
    {
        static string F(float value) { return value.ToString("R", CultureInfo.InvariantCulture); }
        static string Name(Object value) { return value == null ? "null" : value.name; }

        void Plain() { BehaviourLog.Add("Plain"); }
        void WithFloat(float value) { BehaviourLog.Add("WithFloat:" + F(value)); }
        void WithInt(int value) { BehaviourLog.Add("WithInt:" + value); }
        void WithString(string value) { BehaviourLog.Add("WithString:" + (value ?? "null")); }
        void WithEnum(EventProbeMood mood) { BehaviourLog.Add("WithEnum:" + mood); }
        void WithObject(Object value) { BehaviourLog.Add("WithObject:" + Name(value)); }
        void WithGameObject(GameObject value) { BehaviourLog.Add("WithGameObject:" + Name(value)); }
        void WithProbe(EventProbe value) { BehaviourLog.Add("WithProbe:" + Name(value)); }
        void WithEvent(AnimationEvent e)
        {
            if (e == null)
            {
                BehaviourLog.Add("WithEvent:null");
                return;
            }
            BehaviourLog.Add("WithEvent:" + F(e.time) + "|" + e.functionName + "|" + e.stringParameter + "|" +
                Name(e.objectReferenceParameter) + "|" + F(e.floatParameter) + "|" + e.intParameter + "|" +
                (int)e.messageOptions + "|" + (e.isFiredByLegacy ? "legacy" : e.isFiredByAnimator ? "animator" : "none") +
                "|" + (e.animationState == null ? "nostate" : "state") + "|" + e.animatorStateInfo.fullPathHash + "|" +
                F(e.animatorStateInfo.normalizedTime) + "|" + F(e.animatorClipInfo.weight));
        }
        void TwoArguments(int a, int b) { BehaviourLog.Add("TwoArguments"); }
        void WithDouble(double value) { BehaviourLog.Add("WithDouble"); }

        IEnumerator Walking()
        {
            BehaviourLog.Add("Walking:start");
            yield return null;
            BehaviourLog.Add("Walking:resumed");
        }

        void Throws()
        {
            BehaviourLog.Add("Throws");
            throw new System.InvalidOperationException("the handler failed");
        }

        void AddsSecond()
        {
            BehaviourLog.Add("AddsSecond");
            if (GetComponents<SecondEventProbe>().Length == 0)
                gameObject.AddComponent<SecondEventProbe>();
        }

        void DestroysNow()
        {
            DestroyImmediate(gameObject);
            BehaviourLog.Add("DestroysNow:" + (gameObject == null ? "gone" : "kept"));
        }

        void DestroysLater()
        {
            Destroy(gameObject);
            BehaviourLog.Add("DestroysLater");
        }
    }

    public class SecondEventProbe : MonoBehaviour
    {
        void Plain() { BehaviourLog.Add("Second.Plain"); }
        void AddsSecond() { BehaviourLog.Add("Second.AddsSecond"); }
        void Throws() { BehaviourLog.Add("Second.Throws"); }
    }
}

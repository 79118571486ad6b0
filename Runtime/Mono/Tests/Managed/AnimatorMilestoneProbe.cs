// The script of the Animator frame run: it counts the steps the walk's events report, and has an
// event handler of a shape no event can call.
using System.Globalization;
using QueltEngine;

namespace QueltTests
{
    public class Probe : MonoBehaviour
    {
        int m_Steps;

        void OnStep(float value)
        {
            ++m_Steps;
            BehaviourLog.Add("OnStep count=" + m_Steps + " f=" + value.ToString(CultureInfo.InvariantCulture));
        }

        void OnBad(int a, int b) { BehaviourLog.Add("OnBad"); }
    }
}

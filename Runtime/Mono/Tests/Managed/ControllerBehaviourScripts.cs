// State machine behaviours a controller lists, for its query by class: a base, a class derived from
// it, and an unrelated one.
using QueltEngine;

namespace QueltTests
{
    public class StepBehaviour : StateMachineBehaviour
    {
    }

    public class FastStepBehaviour : StepBehaviour
    {
    }

    public class IdleBehaviour : StateMachineBehaviour
    {
    }
}

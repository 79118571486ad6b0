#pragma once
// The reference angle a turning or sliding joint keeps across rebuilds: taken from the bodies when
// the joint is first built, saved from the solver joint when it is removed for a setting change,
// and let go when the joint must measure it again (a new connected body, a deactivation that
// forgets). Main thread.
#include "Runtime/2D/Solver/Dynamics/Body.h"

struct KeptReferenceAngle2D
{
    bool valid = false;
    /// Radians.
    float angle = 0.0f;

    void Keep(float radians)
    {
        valid = true;
        angle = radians;
    }
    void Forget()
    {
        valid = false;
        angle = 0.0f;
    }
    /// As the joint is removed: let go when its state is forgotten, else the solver joint's angle
    /// kept (nothing to keep without one).
    template<class SolverJoint>
    void KeepOrForget(bool forgetState, const SolverJoint* joint)
    {
        if (forgetState)
            Forget();
        else if (joint != nullptr)
            Keep(joint->m_ReferenceAngle);
    }
    /// The kept angle, else the connected body's angle less the own body's (either may be missing
    /// while the joint cannot be built: it counts as 0).
    float Resolve(const solver2d::b2Body* own, const solver2d::b2Body* connected) const
    {
        if (valid)
            return angle;
        return (connected != nullptr ? connected->GetAngle() : 0.0f) - (own != nullptr ? own->GetAngle() : 0.0f);
    }
};

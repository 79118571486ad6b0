#pragma once
// The 2D physics manager's joint-break pass after each step: every joint of the list whose
// reaction over the step exceeds its break force (the force's length) or its break torque (the
// torque's magnitude, in either sense) gets "OnJointBreak2D" on its GameObject, with immediate
// destruction refused meanwhile, and is then destroyed unless a script already did. Main thread.
#include "Runtime/2D/Physics/Manager/Physics2DList.h"

class Joint2D;

void BreakOverloadedJoints2D(Physics2DList<Joint2D>& joints, float step);

#include "Runtime/Objects/Transform/Transform.h"

void Transform::CheckConsistency()
{
    Component::CheckConsistency();
}

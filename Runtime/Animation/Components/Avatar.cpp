#include "Runtime/Animation/Components/Avatar.h"

#include "Runtime/Objects/Types/ClassRegistration.h"

QUELT_IMPLEMENT_CATALOGUE_CLASS(Avatar, 90)

#include "Runtime/Animation/Components/Avatar.h"

#include <type_traits>

#include "Runtime/Objects/Types/ClassRegistration.h"

static_assert(!std::is_abstract_v<Avatar>, "files and builders create Avatars");
QUELT_IMPLEMENT_CATALOGUE_CLASS(Avatar, 90)

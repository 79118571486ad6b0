#pragma once
// The 2D queries in one include: the filter, overlaps, ray and line casts with the ray
// intersection, shape and collider casts, and the collider distance.
#include "Runtime/2D/Physics/Queries/ColliderDistance2D.h"
#include "Runtime/2D/Physics/Queries/OverlapQueries2D.h"
#include "Runtime/2D/Physics/Queries/QueryFilter2D.h"
#include "Runtime/2D/Physics/Queries/RayQueries2D.h"
#include "Runtime/2D/Physics/Queries/RaycastHit2D.h"
#include "Runtime/2D/Physics/Queries/ShapeCastQueries2D.h"

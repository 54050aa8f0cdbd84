#include "island/core/inhabitants.h"

// No people live in the buildings yet.
CBehaviour* CreateInhabitants(CBuilding*, CInoSection*) { return nullptr; }

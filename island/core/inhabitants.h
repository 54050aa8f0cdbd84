// The people component of a building (its inhabitants or workers), made
// when a building whose type names an AI section takes an orientation.
#pragma once

class CBehaviour;
class CBuilding;
class CInoSection;

// A new component for `owner`, loaded from `section`; null when it cannot be
// made (the building's orientation then fails to load).
CBehaviour* CreateInhabitants(CBuilding* owner, CInoSection* section);

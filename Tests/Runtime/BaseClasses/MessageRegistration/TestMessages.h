#pragma once
// Identifiers that the fixture translation units define, in definition order.

#include "Runtime/BaseClasses/MessageIdentifier.h"

// Defined in FirstUnitMessages.cpp.
extern MessageIdentifier gFirstUnitShared;
extern MessageIdentifier gFirstUnitConflict;
extern MessageIdentifier gFirstUnitNotification;

// Defined in SecondUnitMessages.cpp.
extern MessageIdentifier gSecondUnitLowerCase;
extern MessageIdentifier gSecondUnitShared;
extern MessageIdentifier gSecondUnitConflict;

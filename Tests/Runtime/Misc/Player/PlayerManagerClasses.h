#pragma once
// The classes of the global managers that the player's start-up and frame
// loop work with, attached as engine start-up attaches them, without
// graphics and scripts. Callers attach their own classes after it and then
// call RegisterAllClasses.

#include "Runtime/BaseClasses/BaseClassesRegistration.h"
#include "Runtime/GameCode/GameCodeRegistration.h"
#include "Runtime/Input/InputRegistration.h"
#include "Runtime/Misc/Player/PlayerManagerStubs.h"
#include "Runtime/Misc/PlayerManagerRegistration.h"

inline void AttachPlayerManagerTestClasses()
{
    AttachBaseClassesClasses();
    AttachGameCodeClasses();
    AttachInputClasses();
    AttachPlayerManagerClasses();
    AttachQualityAndRenderManagerClasses();
}

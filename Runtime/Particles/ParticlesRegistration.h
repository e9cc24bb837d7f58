/*
 * Declares the single call that attaches the particle classes.
 */
#pragma once

void AttachParticleClasses();

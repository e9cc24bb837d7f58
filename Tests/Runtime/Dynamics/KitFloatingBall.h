#pragma once
// A ball of mass 1 that gravity leaves alone, for the kit's joint tests.

#include "Runtime/Dynamics/PhysicsKit.h"

inline KitActor* CreateFloatingBall(KitScene& scene, float radius)
{
    KitBodyDesc desc;
    desc.useGravity = false;
    KitActor* ball = scene.CreateActor(&desc, nullptr);
    KitShapeDesc sphere;
    sphere.geometry.kind = KitGeometry::kSphere;
    sphere.geometry.size = Vector3f(radius, 0, 0);
    ball->CreateShape(sphere);
    ball->UpdateMassFromShapes(1.0f);
    return ball;
}

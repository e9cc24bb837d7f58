#pragma once
// The animation classes' internal calls: "MivraEngine.GameObject::SampleAnimation".
// The player installs it as the animations registrar.

void RegisterAnimationBindings();

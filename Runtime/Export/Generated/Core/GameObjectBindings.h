#pragma once
// The internal calls of GameObject, Component, Behaviour and LayerMask that
// read and change activity, tags, layers and enabled state, find game
// objects, make primitives and answer the fifteen component-getter
// properties. Run by the base-class bindings' registrar.

void RegisterGameObjectBindings();

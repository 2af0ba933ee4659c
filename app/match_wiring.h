#pragma once
// The match's registered classes and the particle-file loader, bound into the registries.

namespace app {

class Application;

// Fills the loaders of PEX_IMPORT, STICKMAN_INFO, ANIMATION_CLASS, PARTICLE_MANAGER,
// COLLISION_CLASS, PLAYER_CLASS and NETWORK_CLASS. The fighter class starts the physics world when
// it loads; both reach the connection manager, registered between them, when they use it.
void bindMatchClasses(Application& app);

}  // namespace app

#pragma once
// The materials of a contact: Bullet's new contact points and, before each step, its existing
// points take the combined values of the two shapes' materials (Bullet's own rule is the product).
// Private to the kit layer.
class btPersistentManifold;

/// Installs the new-point callback (once, process-wide). It acts only on the layer's objects.
void InstallKitContactMaterialCallback();
/// Writes the combined friction (static below 1e-3 m/s of sliding, dynamic above) and restitution
/// into every point of the manifold.
void UpdateKitContactMaterials(btPersistentManifold& manifold);

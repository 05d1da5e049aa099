#pragma once

namespace grid {

// Gives the maintenance screen's "Grid" its screen; the other toolbar
// commands installed before keep working.
void InstallGridCommand();

}  // namespace grid

/*
 * Keeps one global pointer per service interface, each starting at a do-nothing object and never
 * null, so the accessors can dereference it unchecked.
 */
#include "model/preset_services.h"

namespace kp {

namespace {
IPresetSetOps gQuietSetOps;
IPresetEditors gQuietEditors;
IPresetSetOps* gSetOps = &gQuietSetOps;
IPresetEditors* gEditors = &gQuietEditors;
}  // namespace

IPresetSetOps& PresetSetOps() { return *gSetOps; }
IPresetEditors& PresetEditors() { return *gEditors; }
void InstallPresetSetOps(IPresetSetOps* ops) { gSetOps = ops ? ops : &gQuietSetOps; }
void InstallPresetEditors(IPresetEditors* editors) { gEditors = editors ? editors : &gQuietEditors; }

// The old pointers are saved before the installs replace them, so nested scopes must end in
// reverse order.
ScopedPresetServices::ScopedPresetServices(IPresetSetOps* ops, IPresetEditors* editors)
    : ops_(gSetOps), editors_(gEditors) {
  InstallPresetSetOps(ops);
  InstallPresetEditors(editors);
}

ScopedPresetServices::~ScopedPresetServices() {
  gSetOps = ops_;
  gEditors = editors_;
}

}  // namespace kp

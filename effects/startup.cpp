// startup.cpp -- the engine units' start-up calls, in their fixed order.
#include "effects/startup.h"

#include "engine/gl.h"
#include "engine/modules.h"
#include "modules/tl/tl.h"
#include "modules/wm/wm.h"
#include "textures/tl_binding.h"

void StartupUnits(int argc, char **argv) {
    WmModuleStartup();
    TlModuleStartup();
    BaseBindingStartup(argc, argv);
    GLBindingStartup();
    WMBindingStartup();
    TLBindingStartup();
}

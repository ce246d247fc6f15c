// The three prompt modules (Wctext, Tctext, Wcftext): one routine drawing the
// status screen and running the rewrite pass, over three constant
// descriptions that differ only in name, File bar width and cadence.
#pragma once

#include "rewrite/rewrite_pass.h"

struct PromptModule {
  const char* name;  // shown as "<name> Module Loaded"
  int barWidth;      // File bar width in cells
  ProgressCadence cadence;
};

extern const PromptModule kWctextModule;
extern const PromptModule kTctextModule;
extern const PromptModule kWcftextModule;

// Draws the status screen, logs the processing line, shows the processor,
// runs the pass, shows "Completed!", waits, and writes the farewell.
void RunPromptModule(const PromptModule& module);

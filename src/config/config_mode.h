// The configuration mode: the main screen and the General Setup screen, the
// entry of the two names, the save and the two log lines.
#pragma once

#include <cstdint>

void RunConfiguration();
void DrawConfigMainMenu();
void GeneralSetup();
void EditSetupField(std::int16_t item);

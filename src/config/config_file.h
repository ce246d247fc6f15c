// The configuration file "TARV.CFG": one 83-byte record with the BBS name and
// the SysOp name, read and written as two blocks (79 and 4 bytes).
#pragma once

#include <cstdint>

#include "runtime/short_text.h"

inline constexpr const char* kConfigFileName = "TARV.CFG";

struct ConfigRecord {
  ShortText BbsName;       // capacity 32
  ShortText SysOpName;     // capacity 32
  ShortText ReservedText;  // capacity 12
  std::int32_t ReservedValue = 0;
};

// The one record, owned by the configuration subsystem for the whole run.
ConfigRecord& TheConfig();

// Loads "TARV.CFG", or creates it with the defaults when it is missing.
void LoadOrCreateConfig();
// Writes the record as the whole content of "TARV.CFG" (83 bytes).
void SaveConfig();

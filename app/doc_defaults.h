// The configuration defaults of a document, kept in a unit of its own so that
// the document reaches the configuration-block library through this one call.
#pragma once
#include "config_layout.h"

// Writes the default configuration into blocks R0 .. R10 and fills the
// reserve block (RESERVE_BLOCK_SIZE bytes) with its default byte.
void WriteDocumentDefaults(BYTE* const (&blocks)[CONFIG_BLOCK_COUNT], BYTE* reserveBlock);

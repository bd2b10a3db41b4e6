/*
 * Wraps the block array as a DeviceConfiguration, then delegates both default fills.
 */
#include "doc_defaults.h"

#include "config_blocks.h"

void WriteDocumentDefaults(BYTE* const (&blocks)[CONFIG_BLOCK_COUNT], BYTE* reserveBlock) {
  WriteDefaultConfiguration(DeviceConfiguration(blocks));
  WriteDefaultReserveBlock(reserveBlock);
}

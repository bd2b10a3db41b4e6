// The configuration report: the eleven configuration blocks as readable text,
// one section per topic, in the order the engineer reads a configuration
// (identification, communication channel, addressing, modes, time
// synchronisation, matrices, time slots, inputs and outputs, alarms, network,
// SNMP, IEC 61850 module, text descriptions).
//
// Deliberately free of config_blocks.h (see report_context.h): callers hand
// the blocks as raw 228-byte buffers.
#pragma once
#include "cstring.h"
#include "report_context.h"
#include "wintypes.h"

#include <array>

namespace Lib_Report {

// The eleven configuration blocks R0 .. R10 in block order (CDALVCDoc::m_pConfig).
using ConfigBlockPointers = std::array<const BYTE*, REPORT_CONFIG_BLOCKS>;

// Appends the lines of the configuration report to `lines` (one element per
// report line, no line ends; an element may hold embedded line breaks).
// From `context` it reads the configuration read time and its flag and, when
// there is an active document (`hasDocument`), the configuration's origin
// byte. Without an active document it writes no read-source line and shows no
// message. Reads the blocks only; every pointer must address 228 bytes.
void AppendConfigurationReport(const ConfigBlockPointers& blocks, const ReportContext& context, CStringArray& lines);

}  // namespace Lib_Report

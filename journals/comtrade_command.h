// The COMTRADE export of a document's operational journal (command 32794):
// the save dialog preset from the document, then one file set per ticked
// kind into the chosen folder, with every box of the export.
#pragma once

class CDALVCDoc;

// 1 when every ticked kind was written; 0 after Cancel, with no kind ticked
// or after a failure (its box already shown).
int ExportComtrade(CDALVCDoc& doc);

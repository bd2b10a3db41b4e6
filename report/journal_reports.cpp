/*
 * Turns a table of event records into report lines. AppendEventJournal writes the source, read
 * time and count taken from the context, then one line per listed record, and closes with two
 * filler elements. The Journal value steers every step: it selects the context fields and the
 * code-to-text mapping, so the same code can read differently in two journals. Signal names are
 * looked up in the context's name blocks while the texts are built, so those blocks must stay
 * alive during the call.
 */
#include "journal_reports.h"

#include "records.h"
#include "report_frame.h"

namespace Lib_Report {

namespace {

constexpr int kNameWidth = 32;
constexpr int kNamesPerBlock = 7;

// Name n (0 .. 39): 0-15 command inputs, 16-31 command outputs, 32-37 alarm
// outputs, 38-39 alarm inputs.
CString Name(const ReportContext& ctx, int n) {
  // Seven 32-byte names fill 224 bytes of a block. Name 38 is in block 5 (38 / 7) at position 3,
  // byte offset 96.
  const int block = n / kNamesPerBlock;
  // The sign needs its own test because division truncates toward zero: -1 / 7 gives block 0,
  // which would pass the range check and then read before the block.
  if (n < 0 || block >= REPORT_NAME_BLOCKS) return CString();
  const BYTE* base = ctx.nameBlocks[static_cast<std::size_t>(block)];
  if (!base) return CString();
  return FieldText(base + kNameWidth * (n % kNamesPerBlock), kNameWidth);
}

CString Numbered(UINT templateId, int number) {
  CString s;
  s.FormatMessage(Str(templateId), number);
  return s;
}

CString Named(UINT templateId, int number, const CString& name) {
  CString s;
  s.FormatMessage(Str(templateId), number, name);
  return s;
}

CString OperationalText(int code) {
  switch (code) {
    case 25: return Str(314);
    case 26: return Str(315);
    case 30: return Str(319);
    case 41: return Str(689);
    case 48: return Str(692);
    case 55: return Str(1012);
    default: return Str(Ids::kUnknownEvent);
  }
}

CString CommandText(int code, const ReportContext& ctx) {
  if (code >= 120 && code <= 135) return Named(1315, code - 119, Name(ctx, code - 120));
  // Output names follow the 16 input names, so code 136 is output 1 with name 16 and code 151 is
  // output 16 with name 31. Codes 236-251 below use the same shift.
  if (code >= 136 && code <= 151) return Named(1317, code - 135, Name(ctx, 15 + (code - 135)));
  if (code >= 152 && code <= 175) return Numbered(657, code - 151);
  if (code >= 176 && code <= 199) return Numbered(656, code - 175);
  if (code >= 200 && code <= 215) return Numbered(659, code - 199);
  if (code >= 220 && code <= 235) return Named(1316, code - 219, Name(ctx, code - 220));
  if (code >= 236 && code <= 251) return Named(1318, code - 235, Name(ctx, 15 + (code - 235)));
  // Reached by codes below 120, by the gap 216-219 and by codes above 251.
  return Str(Ids::kUnknownEvent);
}

CString TechnologicalText(int code, const ReportContext& ctx) {
  struct Single {
    int code;
    UINT text;
  };
  // Codes with a fixed text and no number or name. The codes of OperationalText are absent, so in
  // this journal they read as unknown events.
  static constexpr Single kSingles[] = {
      {20, 1360}, {21, 1357}, {22, 1358}, {23, 367},  {24, 368},  {27, 316},  {28, 317},  {29, 318},
      {31, 320},  {35, 323},  {36, 685},  {37, 686},  {38, 687},  {39, 688},  {40, 1184}, {47, 691},
      {50, 969},  {51, 970},  {52, 971},  {53, 1002}, {54, 1011}, {56, 1031}, {57, 1032}, {58, 1185},
      {59, 1186}};
  for (const Single& s : kSingles) {
    if (s.code == code) return Str(s.text);
  }
  // Named alarm signals: alarm outputs 1-6 (names 32-37), alarm inputs 1-2 (names 38-39).
  switch (code) {
    case 32: case 33: case 34: return Named(1319, code - 31, Name(ctx, code));
    // The outputs continue after a gap in the codes: 43 is output 4 with name 35, and 45 is output
    // 6 with name 37.
    case 43: case 44: case 45: return Named(1319, code - 39, Name(ctx, code - 8));
    // The alarm inputs run against the code order: 46 is input 1 and 42 is input 2.
    case 46: return Named(1320, 1, Name(ctx, 38));
    case 42: return Named(1320, 2, Name(ctx, 39));
    default: break;
  }
  if (code >= 60 && code <= 107) {
    // Eight ranges of six codes: groups 1-8, 9-16, 17-24 of direction 1, then of direction 2.
    static constexpr UINT kRanges[8][3] = {{678, 679, 680}, {681, 682, 683}, {672, 673, 674}, {675, 676, 677},
                                           {660, 661, 662}, {663, 664, 665}, {666, 667, 668}, {669, 670, 671}};
    const int k = code - 60;
    // The row is the range, the column one of its three texts, and the number is 1 for the first
    // three codes of a range and 2 for the rest. Code 71 gives k = 11: row 1, column 2, text 683,
    // number 2.
    return Numbered(kRanges[k / 6][k % 3], k % 6 / 3 + 1);
  }
  return Str(Ids::kUnknownEvent);
}

struct JournalInfo {
  int originIndex;
  UINT readTimeTemplate;
};

JournalInfo Info(Journal journal) {
  switch (journal) {
    case Journal::Operational: return {ORIGIN_INDEX_OPERATIONAL, Ids::kOperationalReadTime};
    case Journal::Command: return {ORIGIN_INDEX_COMMAND, Ids::kCommandReadTime};
    case Journal::Technological: break;
  }
  return {ORIGIN_INDEX_TECHNOLOGICAL, Ids::kTechnologicalReadTime};
}

// Returns the stored count unclamped, possibly negative; callers must pass it through
// ListedRecords before using it as a loop bound.
int Count(Journal journal, const ReportContext& ctx) {
  switch (journal) {
    case Journal::Operational: return ctx.operationalCount;
    case Journal::Command: return ctx.commandCount;
    case Journal::Technological: break;
  }
  return ctx.technologicalCount;
}

// The reference points into ctx and must not outlive it.
const ReportStamp& Stamp(Journal journal, const ReportContext& ctx) {
  switch (journal) {
    case Journal::Operational: return ctx.operationalReadTime;
    case Journal::Command: return ctx.commandReadTime;
    case Journal::Technological: break;
  }
  return ctx.technologicalReadTime;
}

}  // namespace

int ListedRecords(int count) { return count <= 0 ? 0 : count > JOURNAL_CAPACITY ? JOURNAL_CAPACITY : count; }

CString EventText(Journal journal, int code, const ReportContext& ctx) {
  switch (journal) {
    case Journal::Operational: return OperationalText(code);
    case Journal::Command: return CommandText(code, ctx);
    case Journal::Technological: break;
  }
  return TechnologicalText(code, ctx);
}

CString EventStateText(Journal journal, int code, BYTE state) {
  // Any non-zero state counts as the second case. Codes 96-107 are the last two rows of kRanges in
  // TechnologicalText.
  if (journal == Journal::Technological && code >= 96 && code <= 107) return Str(state == 0 ? 734 : 735);
  return Str(state == 0 ? 291 : 290);
}

void AppendEventJournal(Journal journal, const ReportContext& ctx, const EventRecord* records, CStringArray& lines) {
  const JournalInfo info = Info(journal);
  // Adds nothing for ORIGIN_NONE, so the position of the later lines in the array is not fixed.
  AppendReadSourceLine(Ids::kEventsReadSource, ctx.Origin(info.originIndex), lines);
  lines.Add(ReadTimeLine(info.readTimeTemplate, Stamp(journal, ctx)));
  const int count = Count(journal, ctx);
  lines.Add(CountLine(count));

  // A null table lists no records, though the count line above still shows the stored number. A
  // count of 4000 is printed as 4000 but lists 3100.
  const int listed = records ? ListedRecords(count) : 0;
  const CString tab = Str(Ids::kTab);
  lines.reserve(lines.size() + static_cast<std::size_t>(listed) + 2);
  for (int i = 0; i < listed; ++i) {
    const EventRecord& r = records[i];
    const int code = r.code.Get();
    // Passes the record's time as raw bytes, so the layout of that field must match the byte order
    // RecordPrefix reads.
    CString line = RecordPrefix(i + 1, reinterpret_cast<const BYTE*>(&r.time));
    line += L"\t ";
    line += EventText(journal, code, ctx);
    line += tab;
    line += EventStateText(journal, code, r.state);
    lines.Add(line);
  }
  lines.Add(tab);
  lines.Add(Str(Ids::kLineEnd));
}

}  // namespace Lib_Report

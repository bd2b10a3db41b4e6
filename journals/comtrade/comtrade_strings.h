// String-table ids of the COMTRADE export (res/comtrade.rc, res/report.rc).
#pragma once
#include "wintypes.h"

namespace Lib_Comtrade {

inline constexpr UINT IDS_PATH_PREFIX = 828;          // "Путь к файлам COMTRADE:  "
inline constexpr UINT IDS_NAMES_TAKEN = 829;          // 249 sets in the folder
inline constexpr UINT IDS_EXPORT_DONE = 867;
inline constexpr UINT IDS_EXT_HDR = 868;
inline constexpr UINT IDS_EXT_CFG = 869;
inline constexpr UINT IDS_EXT_DAT = 870;
inline constexpr UINT IDS_EXPORT_ERRORS = 874;
inline constexpr UINT IDS_BAD_YEAR = 875;
inline constexpr UINT IDS_BAD_MONTH = 876;
inline constexpr UINT IDS_BAD_DAY = 877;
inline constexpr UINT IDS_BAD_HOUR = 878;
inline constexpr UINT IDS_BAD_MINUTE = 879;
inline constexpr UINT IDS_BAD_SECOND = 880;
inline constexpr UINT IDS_BAD_TIME = 881;
inline constexpr UINT IDS_ALL_DONE = 883;
inline constexpr UINT IDS_SYSTEM_DONE = 884;
inline constexpr UINT IDS_COMMAND_DONE = 885;
inline constexpr UINT IDS_CHANNEL_LINE = 886;
inline constexpr UINT IDS_RATE_LINE = 887;
inline constexpr UINT IDS_TIME_LINE = 888;
inline constexpr UINT IDS_BAD_EVENT = 889;
inline constexpr UINT IDS_NO_EVENTS = 891;
inline constexpr UINT IDS_DESCRIPTION = 893;
inline constexpr UINT IDS_NO_SYSTEM_EVENTS = 894;
inline constexpr UINT IDS_COMMAND_NOT_RUN = 895;
inline constexpr UINT IDS_NO_COMMAND_EVENTS = 896;
inline constexpr UINT IDS_CHOOSE_FOLDER = 931;
inline constexpr UINT IDS_FILL_DAY = 954;
inline constexpr UINT IDS_FILL_MONTH = 955;
inline constexpr UINT IDS_FILL_YEAR = 956;
inline constexpr UINT IDS_FILL_YEAR_ZERO = 957;
inline constexpr UINT IDS_FILL_HOUR = 958;
inline constexpr UINT IDS_FILL_MINUTE = 959;
inline constexpr UINT IDS_FILL_SECOND = 960;
inline constexpr UINT IDS_ROW_NUMBER = 962;
inline constexpr UINT IDS_RANGE_NOT_FOUND = 963;
inline constexpr UINT IDS_EARLY_STAMP = 964;
inline constexpr UINT IDS_BAD_OLDEST_DATE = 965;

// Texts of this program's own.
inline constexpr UINT IDS_SET_NAME_EMPTY = 61002;
inline constexpr UINT IDS_SET_NAME_UNSAFE = 61003;
inline constexpr UINT IDS_TEXT_NOT_1251 = 61004;      // a field the files cannot carry: its label
inline constexpr UINT IDS_DESCRIPTION_LABEL = 61005;
inline constexpr UINT IDS_STATION_LABEL = 61006;
inline constexpr UINT IDS_INTERVAL_REVERSED = 61020;   // the save dialog's start after its end: both ends
// Lines of 874 that give the file and the reason in words.
inline constexpr UINT IDS_OPEN_HDR_FAILED_BECAUSE = 61007;
inline constexpr UINT IDS_OPEN_CFG_FAILED_BECAUSE = 61008;
inline constexpr UINT IDS_OPEN_DAT_FAILED_BECAUSE = 61009;
inline constexpr UINT IDS_WRITE_FAILED_BECAUSE = 61010;
inline constexpr UINT IDS_REPLACE_SET = 61011;       // a set whose files are in the folder: name, folder
inline constexpr UINT IDS_SETS_KEPT = 61012;         // after a failure: the sets written before it, a line each
inline constexpr UINT IDS_OLD_FILE_ASIDE = 61013;    // an old file that could not return: path, its name now, why
inline constexpr UINT IDS_OLD_FILE_LOST = 61040;     // an old file replaced without a second name: path

}  // namespace Lib_Comtrade

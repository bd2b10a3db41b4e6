// A reader of COMTRADE configuration and ASCII data files in the 1991 layout,
// written from the layout's rules alone: it shares nothing with the program's
// writer. Anything the layout does not allow throws std::runtime_error naming
// the line.
//
// Configuration file, one item per CR LF line:
//   station_name,rec_dev_id
//   TT,##A,##D
//   An,ch_id,ph,ccbm,uu,a,b,skew,min,max      (##A lines)
//   Dn,ch_id,y                                (##D lines)
//   lf
//   nrates
//   samp,endsamp                              (nrates lines)
//   mm/dd/yy,hh:mm:ss.ssssss                  (first data point)
//   mm/dd/yy,hh:mm:ss.ssssss                  (trigger point)
//   ft                                        (ASCII or BINARY)
// Data file (ASCII), one sample per line: n,timestamp,A1..A##A,D1..D##D.
#pragma once
#include <string>
#include <vector>

namespace Reader1991 {

struct StatusChannel {
  long number = 0;
  std::string name;
  int normalState = 0;
};

struct DateTime {
  int month = 0, day = 0, year = 0, hour = 0, minute = 0, second = 0;
  std::string fraction;  // the digits after the seconds' point
  bool operator==(const DateTime&) const = default;
};

struct Configuration {
  std::string stationName, deviceId;
  long total = 0, analog = 0, status = 0;
  std::vector<StatusChannel> channels;
  double lineFrequency = 0;
  std::vector<std::pair<double, long>> rates;  // samples per second, last sample number
  DateTime firstSample, trigger;
  std::string fileType;
};

struct Sample {
  long number = 0;
  unsigned long long time = 0;
  std::vector<int> status;
};

Configuration ReadConfiguration(const std::string& bytes);
// Needs the configuration's channel counts; status values must be 0 or 1.
std::vector<Sample> ReadData(const std::string& bytes, const Configuration& configuration);

}  // namespace Reader1991

// Small configuration fixtures for the configuration report tests: eleven
// owned blocks written through the block views, the report run on them, and
// helpers to cut one section out of the lines.
#pragma once
#include "config_blocks.h"
#include "configuration_report.h"
#include "resource.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ConfigReportTest {

using Lines = std::vector<std::string>;

// Order and count are kept, and an empty CString stays an element, so a test can compare the
// result with its narrow literals position by position.
inline Lines ToUtf8(const CStringArray& lines) {
  Lines out;
  for (const CString& s : lines) out.push_back(s.ToUtf8());
  return out;
}

// m_blocks is the one store behind everything here: the views from Config() write into it and
// Pointers() hands the same bytes to the report, so a change made through a view shows in the next
// Report(). GoogleTest builds a new object for each test, so no bytes carry over.
class ConfigFixture : public ::testing::Test {
 protected:
  void SetUp() override { Lib_Resource::Install(); }

  // All eleven blocks zero.
  void Clear() {
    // A fresh fixture is already zero through m_blocks{}; this matters once Defaults() or a view
    // has written something.
    for (auto& b : m_blocks) b.fill(0);
  }
  // SetUp() does not call this, so a test that leaves it out reports on all-zero blocks.
  void Defaults() { WriteDefaultConfiguration(Config()); }

  DeviceConfiguration<BYTE> Config() { return DeviceConfiguration<BYTE>(m_blocks); }
  ChannelConfig<BYTE> Channel() { return Config().Channel(); }
  ModuleConfig<BYTE> Module() { return Config().Module(); }
  IoConfig<BYTE> Io() { return Config().Io(); }
  AddressConfig<BYTE> Address() { return Config().Address(); }
  TimeConfig<BYTE> Time() { return Config().Time(); }
  // The index must name one of the eleven blocks; a negative one would become a huge std::size_t
  // in the cast.
  BYTE* Block(int index) { return m_blocks[static_cast<std::size_t>(index)].data(); }

  // The pointers borrow from m_blocks and must not outlive the fixture. The array is returned by
  // value, so a test can null an entry without touching the blocks.
  Lib_Report::ConfigBlockPointers Pointers() const {
    Lib_Report::ConfigBlockPointers p{};
    for (std::size_t i = 0; i < p.size(); ++i) p[i] = m_blocks[i].data();
    return p;
  }

  Lines Report() { return Report(m_context); }
  // The array starts empty on each call, so the result holds this run's lines alone. The given
  // context is used in place of m_context, not merged with it.
  Lines Report(const Lib_Report::ReportContext& context) {
    CStringArray lines;
    Lib_Report::AppendConfigurationReport(Pointers(), context, lines);
    return ToUtf8(lines);
  }

  // The lines from the first line equal to `heading` up to (not including) the
  // first line equal to `next` after it; empty when `heading` is absent.
  static Lines Section(const Lines& lines, const std::string& heading, const std::string& next) {
    Lines out;
    bool in = false;
    for (const std::string& l : lines) {
      // Because of the else, the heading line itself is never tested against `next`. With heading
      // and next both "A", the lines A, x, A give A, x. If `next` does not follow, the section
      // runs to the end.
      if (!in && l == heading) in = true;
      else if (in && l == next) break;
      if (in) out.push_back(l);
    }
    return out;
  }
  // The whole line must match, including leading tabs and trailing spaces.
  static bool Contains(const Lines& lines, const std::string& line) {
    for (const std::string& l : lines)
      if (l == line) return true;
    return false;
  }

  ConfigBlockSet m_blocks{};
  Lib_Report::ReportContext m_context;  // no read time, origin 0, an active document
};

// Headings in report order, for cutting sections.
inline const std::string kIdentification = "Идентификация модуля";
// Section() compares whole lines, so these texts must equal the report's heading lines exactly.
inline const std::string kChannel = "Конфигурация канала связи";
inline const std::string kAddressing = "Адресация";
inline const std::string kLineAssignment = "Назначение направлений линейным интерфейсам";
inline const std::string kChannelType = "Тип канала";
inline const std::string kCommandModes = "Режим приёма/передачи команд";
inline const std::string kReserveMode = "Режим \"1+1\"";
inline const std::string kPathProtection = "Режим защиты пути";
inline const std::string kLoopTest = "Петлевой тест";
inline const std::string kTimeSync = "Синхронизация времени";
inline const std::string kMatrix1 = "Матрица кросс-коммутации для команд с 1 по 8";
inline const std::string kMatrix2 = "Матрица кросс-коммутации для команд с 9 по 16";
inline const std::string kMatrix3 = "Матрица кросс-коммутации для команд с 17 по 24";
inline const std::string kLogic = "Режим логического объединения";
inline const std::string kTimeSlots = "Конфигурация таймслотов";
inline const std::string kInputs = "Конфигурация входов";
inline const std::string kOutputs = "Конфигурация дискретных выходов";
inline const std::string kRowCommands = "Соответствие входов/выходов к командам приёма/передачи по каналу";
inline const std::string kAlarms = "Коммутация выходов";
inline const std::string kNetwork = "Сетевые установки";
inline const std::string kSnmp = "Настройки SNMP";
inline const std::string kMc61850 = "Настройки MC61850";
inline const std::string kInputNames = "Текстовое описание входов команд";
inline const std::string kOutputNames = "Текстовое описание выходов команд";
inline const std::string kAlarmInputNames = "Текстовое описание входов сигнализаций";
inline const std::string kAlarmOutputNames = "Текстовое описание выходов сигнализаций";

// A single space, not an empty string. The report also contains truly empty lines, such as those
// after the matrix headings, so the two are not interchangeable.
inline const std::string kBlank = " ";

}  // namespace ConfigReportTest

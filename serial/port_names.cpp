/*
 * Maps port numbers 1 to 16 to devices. On Windows the number maps to a name directly; elsewhere
 * an environment variable can override it, and otherwise the number picks a position in the
 * system's port list. That list is sorted by OrderPortNames: ttyUSB names, then ttyACM names, then
 * all others, with each group in natural order.
 */
#include "serial/port_names.h"

#include <QSerialPortInfo>
#include <QString>
#include <QtGlobal>
#include <algorithm>
#include <cctype>
#include <map>
#include <string_view>

namespace morvane {
namespace {

int Group(std::string_view name) {
  if (name.starts_with("ttyUSB")) return 0;
  if (name.starts_with("ttyACM")) return 1;
  return 2;
}

bool IsDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// Compares runs of digits by value, everything else character by character.
bool NaturalLess(std::string_view a, std::string_view b) {
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < a.size() && j < b.size()) {
    if (IsDigit(a[i]) && IsDigit(b[j])) {
      const auto runEnd = [](std::string_view s, std::size_t k) {
        while (k < s.size() && IsDigit(s[k])) ++k;
        return k;
      };
      std::size_t endA = runEnd(a, i);
      std::size_t endB = runEnd(b, j);
      // Leading zeros do not count towards the value.
      while (i + 1 < endA && a[i] == '0') ++i;
      while (j + 1 < endB && b[j] == '0') ++j;
      const auto numA = a.substr(i, endA - i);
      const auto numB = b.substr(j, endB - j);
      // A longer run of significant digits is the larger number: "ttyS2" against "ttyS10" compares
      // "2" with "10", so ttyS2 comes first.
      if (numA.size() != numB.size()) return numA.size() < numB.size();
      if (numA != numB) return numA < numB;
      i = endA;
      j = endB;
    } else {
      if (a[i] != b[j]) return a[i] < b[j];
      ++i;
      ++j;
    }
  }
  // When the prefixes are equal, the name with less left over is smaller, so ttyS1 sorts before
  // ttyS1a.
  if (a.size() - i != b.size() - j) return a.size() - i < b.size() - j;
  // Names that are equal by value, such as ttyS07 and ttyS7, still get a strict order from plain
  // comparison, which puts ttyS07 first.
  return a < b;
}

}  // namespace

std::vector<std::string> OrderPortNames(std::vector<std::string> names) {
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    const int groupA = Group(a);
    const int groupB = Group(b);
    if (groupA != groupB) return groupA < groupB;
    return NaturalLess(a, b);
  });
  return names;
}

std::optional<std::string> ResolvePortDevice(int port) {
  if (port < kFirstPortNumber || port > kLastPortNumber) return std::nullopt;
#ifdef Q_OS_WIN
  return "COM" + std::to_string(port);
#else
  const QString variable = QStringLiteral("MORVANE_COM%1").arg(port);
  if (!qEnvironmentVariableIsEmpty(variable.toLatin1().constData())) {
    return qEnvironmentVariable(variable.toLatin1().constData()).toStdString();
  }
  std::map<std::string, std::string> locations;
  std::vector<std::string> names;
  for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
    names.push_back(info.portName().toStdString());
    // Sorting uses the short port name, but the full system location is what gets returned.
    locations[names.back()] = info.systemLocation().toStdString();
  }
  names = OrderPortNames(std::move(names));
  // Port 1 is index 0; asking for port 3 when only two ports are reported gives nullopt.
  const auto index = static_cast<std::size_t>(port - kFirstPortNumber);
  if (index >= names.size()) return std::nullopt;
  return locations[names[index]];
#endif
}

}  // namespace morvane

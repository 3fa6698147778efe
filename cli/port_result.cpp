/*
 * Turns one port's PortResult into what the command line prints: an exit status, a failure name,
 * one compact JSON object, a block of text for people, and the stderr error and warning lines.
 * ToJson and ToText both read the optional settings and parameters. Where these are absent, the
 * JSON gets null and the text leaves out the details. On failure the text shows only the failure
 * and its notice, while the JSON adds the error and notice keys to the same fixed set of keys.
 */
#include "cli/port_result.h"

#include <QJsonValue>
#include <QStringList>

#include "link/profile.h"

namespace morvane {
namespace {

QJsonValue TextOrNull(const std::string& text) {
  // An empty string becomes JSON null rather than "", so a missing device or notice reads as
  // unknown.
  return text.empty() ? QJsonValue() : QJsonValue(QString::fromStdString(text));
}

QJsonValue NumberOrNull(const std::string& text) {
  bool ok = false;
  const double value = QString::fromStdString(text).toDouble(&ok);
  return ok ? QJsonValue(value) : QJsonValue();
}

}  // namespace

int ExitStatus(Failure failure) {
  switch (failure) {
    case Failure::None: return 0;
    case Failure::Usage: return 2;
    case Failure::Port: return 3;
    case Failure::NoDevice: return 4;
    case Failure::Refused: return 5;
    case Failure::Mismatch: return 6;
  }
  // Reached only for a value outside the enumerators; status 1 is used by none of the named
  // failures.
  return 1;
}

QString FailureName(Failure failure) {
  switch (failure) {
    case Failure::None: return {};
    case Failure::Usage: return QStringLiteral("usage");
    case Failure::Port: return QStringLiteral("port");
    case Failure::NoDevice: return QStringLiteral("no-device");
    case Failure::Refused: return QStringLiteral("refused");
    case Failure::Mismatch: return QStringLiteral("mismatch");
  }
  return {};
}

QJsonObject ToJson(const PortResult& result) {
  // "ok" is true only for Failure::None; "settings" is the same formatted text the text output
  // prints.
  QJsonObject object{
      {"port", QString::fromStdString(result.port)},
      {"device", TextOrNull(result.device)},
      {"ok", result.failure == Failure::None},
      {"settings", result.settings ? QJsonValue(QString::fromStdString(FormatLineSettings(*result.settings)))
                                   : QJsonValue()},
  };
  // Every parameter key is written even without parameters, so a reader sees the same keys whether
  // the radio was read or not.
  const auto& p = result.parameters;
  object["interface_rate"] = p ? QJsonValue(RateBaud(p->interfaceRate)) : QJsonValue();
  object["channel_rate"] = p ? QJsonValue(RateBaud(p->channelRate)) : QJsonValue();
  // Null both when there are no parameters and when the parameters carry no parity.
  object["parity"] = p && p->parity ? QJsonValue(QString::fromUtf8(ParityName(*p->parity))) : QJsonValue();
  object["tx_khz"] = p ? NumberOrNull(p->transmitText) : QJsonValue();
  object["rx_khz"] = p ? NumberOrNull(p->receiveText) : QJsonValue();
  if (result.failure != Failure::None) {
    object["error"] = FailureName(result.failure);
    object["notice"] = TextOrNull(result.notice);
  }
  return object;
}

QString ToText(const PortResult& result, Language language) {
  QString text = QString::fromStdString(result.port);
  // The device is added in parentheses only when it differs from the port, so a port "COM3" that
  // opened "COM3" prints once.
  if (!result.device.empty() && result.device != result.port) text += QStringLiteral(" (%1)").arg(QString::fromStdString(result.device));
  if (result.failure != Failure::None) {
    text += QStringLiteral(": failed (%1)").arg(FailureName(result.failure));
    if (!result.notice.empty()) text += QStringLiteral(" %1").arg(QString::fromStdString(result.notice));
    // A failure ends the block here as a single line, with no settings or parameters.
    return text + u'\n';
  }
  // With no known settings this leaves "radio answers at " followed by nothing.
  const std::string settings = result.settings ? FormatLineSettings(*result.settings) : std::string();
  text += QStringLiteral(": radio answers at %1\n").arg(QString::fromStdString(settings));
  if (const auto& p = result.parameters) {
    QString parity;
    if (p->parity) {
      const QString name = QString::fromUtf8(ParityName(*p->parity));
      const QString word = QString::fromUtf8(ParityText(*p->parity, language));
      // Compared without case, so where the window's word for the parity is the same name, e.g.
      // "even" and "Even", it is shown once; otherwise as "name (word)".
      parity = name.compare(word, Qt::CaseInsensitive) == 0 ? name : QStringLiteral("%1 (%2)").arg(name, word);
    }
    const QStringList lines{
        QStringLiteral("  interface rate  %1").arg(QLatin1StringView(RateText(p->interfaceRate))),
        QStringLiteral("  channel rate    %1").arg(QLatin1StringView(RateText(p->channelRate))),
        QStringLiteral("  parity          %1").arg(parity),
        QStringLiteral("  transmit        %1 kHz").arg(QString::fromStdString(p->transmitText)),
        QStringLiteral("  receive         %1 kHz").arg(QString::fromStdString(p->receiveText)),
    };
    // The join has no trailing line feed, so one is added to keep every block ending in a line
    // feed.
    text += lines.join(u'\n') + u'\n';
  }
  return text;
}

QString ToErrorLine(const PortResult& result) {
  QString line = QString::fromStdString(result.port) + QStringLiteral(": ");
  if (result.failure == Failure::Port) {
    // The reason the system gives first; the window's notice, where it
    // agrees, after it.
    line += QString::fromStdString(result.explanation);
    if (!result.notice.empty()) line += QStringLiteral(" (%1)").arg(QString::fromStdString(result.notice));
    return line;
  }
  // For failures other than Port the notice comes first and the explanation after, with the
  // separating space only when there is a notice.
  if (!result.notice.empty()) line += QString::fromStdString(result.notice) + u' ';
  return line + QString::fromStdString(result.explanation);
}

QStringList ToWarningLines(const PortResult& result) {
  QStringList lines;
  for (const std::string& warning : result.warnings) {
    // One line per warning, in order; no warnings give an empty list.
    lines << QString::fromStdString(result.port + ": warning: " + warning);
  }
  return lines;
}

}  // namespace morvane

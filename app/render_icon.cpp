// Build step: writes the program's icon as PNG files for the desktop entry.
// Usage: morvane-radio-icon <output-folder> <size>...

#include <QDir>
#include <QGuiApplication>
#include <QPixmap>
#include <cstdio>

#include "ui/indicator_lamp.h"

// Each size argument yields one square file, morvane-radio-<size>.png in the given folder, drawn
// as the green lamp with that many pixels a side.
int main(int argc, char* argv[]) {
  QGuiApplication app(argc, argv);
  const QStringList args = QCoreApplication::arguments();
  if (args.size() < 3) {
    std::fprintf(stderr, "usage: morvane-radio-icon <output-folder> <size>...\n");
    return 2;
  }
  const QDir folder(args.at(1));
  for (qsizetype i = 2; i < args.size(); ++i) {
    bool ok = false;
    const int side = args.at(i).toInt(&ok);
    const QString file = folder.filePath(QStringLiteral("morvane-radio-%1.png").arg(side));
    // A non-number, a side of zero or less, or a failed save ends the run with status 1 at that
    // size, and files already written stay; "abc" reads as 0 and is reported as
    // morvane-radio-0.png.
    if (!ok || side <= 0 ||
        !morvane::LampPixmap(morvane::IndicatorLamp::Green, QSize(side, side), 1.0)
             .save(file, "PNG")) {
      std::fprintf(stderr, "morvane-radio-icon: cannot write %s\n", qPrintable(file));
      return 1;
    }
  }
  return 0;
}

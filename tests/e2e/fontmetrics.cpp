// How this machine's fonts measure on an X display, for the end-to-end checks
// of the window at other resolutions: for a family at each pixel size, the
// height of the text "0" as a window measures it, and the size of the dark
// ink that a text in that font leaves on a light background.
//
//   e2e_fontmetrics FAMILY TEXT PIXELS...
//
// prints one line per size: PIXELS ZERO_HEIGHT INK_WIDTH INK_HEIGHT
#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QTextStream>
#include <algorithm>

namespace {

// The ink is found as the tests find it on the screen: channels below 110.
constexpr int kDarkLevel = 110;

QSize InkSize(const QFont& font, const QString& text) {
  const QFontMetrics metrics(font);
  QImage image(metrics.horizontalAdvance(text) + 2 * metrics.height(), 3 * metrics.height(),
               QImage::Format_RGB32);
  image.fill(Qt::white);
  {
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(metrics.height(), metrics.height() + metrics.ascent(), text);
  }
  int left = image.width(), right = -1, top = image.height(), bottom = -1;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QRgb pixel = image.pixel(x, y);
      if (std::max({qRed(pixel), qGreen(pixel), qBlue(pixel)}) >= kDarkLevel) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  return right < 0 ? QSize(0, 0) : QSize(right - left + 1, bottom - top + 1);
}

}  // namespace

int main(int argc, char** argv) {
  // In the screen's own pixels, as the player measures.
  qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
  QApplication app(argc, argv);
  const QStringList args = app.arguments();
  if (args.size() < 4) {
    QTextStream(stderr) << "usage: e2e_fontmetrics FAMILY TEXT PIXELS...\n";
    return 2;
  }
  QTextStream out(stdout);
  for (qsizetype i = 3; i < args.size(); ++i) {
    QFont font(args[1]);
    font.setPixelSize(args[i].toInt());
    const QSize ink = InkSize(font, args[2]);
    out << font.pixelSize() << ' '
        << QFontMetrics(font).size(Qt::TextSingleLine, QStringLiteral("0")).height() << ' '
        << ink.width() << ' ' << ink.height() << '\n';
  }
  return 0;
}

// Times a large playlist on the real window (offscreen) and the device's null
// output: from the chosen files in hand, as the Open dialog hands them over
// after OK, to the first track playing (the list filled, PlayMusic returned),
// and then to the window's next paint. The dialog itself is left out.
//
//   playlist_bench REPEATS FIRST_TRACK COUNT...
// prints one line per run: count <tab> assign ms <tab> PlayMusic ms <tab> paint ms
#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "Unit1.h"
#include "forms/Strings.h"
#include "media/Backends.h"

namespace {

double MsSince(const QElapsedTimer& clock, qint64 startNs) {
  return static_cast<double>(clock.nsecsElapsed() - startNs) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: playlist_bench REPEATS FIRST_TRACK COUNT...\n");
    return 2;
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  Q_INIT_RESOURCE(resources);
  int qtArgc = 1;
  QApplication app(qtArgc, argv);
  const int repeats = std::atoi(argv[1]);
  const QFileInfo first(QString::fromLocal8Bit(argv[2]));
  auto backend = media::makeBackend(media::OutputKind::Null);

  for (int a = 3; a < argc; ++a) {
    const int count = std::atoi(argv[a]);
    forms::TStringList files;
    files.Add(first.absoluteFilePath());
    for (int i = 1; i < count; ++i)
      files.Add(first.absolutePath() + QStringLiteral("/%1 track.wav").arg(i, 6, 10, QChar('0')));

    for (int r = 0; r < repeats; ++r) {
      NextIndex = 0;
      auto form = std::make_unique<TForm1>(nullptr);
      form->MediaPlayer1->SetBackend(backend);
      form->show();
      QApplication::processEvents();

      QElapsedTimer clock;
      clock.start();
      form->musiclists->Items->Assign(files);
      const double assignMs = MsSince(clock, 0);
      const qint64 playStart = clock.nsecsElapsed();
      form->PlayMusic(NextIndex);
      const double playMs = MsSince(clock, playStart);
      const qint64 paintStart = clock.nsecsElapsed();
      QApplication::processEvents();
      const double paintMs = MsSince(clock, paintStart);

      if (form->MediaPlayer1->Mode() != media::Mode::Playing) {
        std::fprintf(stderr, "playlist_bench: the first track is not playing\n");
        return 1;
      }
      std::printf("%d\t%.3f\t%.3f\t%.3f\n", count, assignMs, playMs, paintMs);
      std::fflush(stdout);
      form->MediaPlayer1->Close();
    }
  }
  return 0;
}

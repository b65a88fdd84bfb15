// A long session in one process: the player's window, on the real device
// with its null output, plays every track of a folder once, each start made
// by the poll on its own clock, and then the first again. Checks that every
// transition happened, in order, and compares the resident set after the
// fiftieth track with that after the last.
//   soak FOLDER
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QTimer>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Unit1.h"
#include "forms/Application.h"
#include "media/Backends.h"

namespace {

constexpr int kWarmTracks = 50;
constexpr long kAllowedGrowthKiB = 2048;

long residentKiB() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0;
  long resident = 0;
  statm >> pages >> resident;
  return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

// The real backend, noting every path it is asked to open.
class Recording : public media::Backend {
 public:
  explicit Recording(std::shared_ptr<media::Backend> real) : real_(std::move(real)) {}
  std::unique_ptr<media::Device> open(const std::string& path) override {
    opened.push_back(path);
    return real_->open(path);
  }
  std::vector<std::string> opened;

 private:
  std::shared_ptr<media::Backend> real_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: soak FOLDER\n");
    return 2;
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  Q_INIT_RESOURCE(resources);
  Application->Initialize();
  QDir folder(QString::fromLocal8Bit(argv[1]));
  QStringList tracks;
  for (const QString& name : folder.entryList(QDir::Files, QDir::Name))
    tracks << folder.absoluteFilePath(name);
  if (tracks.size() <= kWarmTracks) {
    std::fprintf(stderr, "soak: %s holds %d tracks, more than %d wanted\n", argv[1],
                 static_cast<int>(tracks.size()), kWarmTracks);
    return 2;
  }

  Application->CreateForm(Form1);
  auto backend = std::make_shared<Recording>(media::makeBackend(media::OutputKind::Null));
  Form1->MediaPlayer1->SetBackend(backend);
  long warmKiB = 0;
  long lastKiB = 0;
  int boxes = 0;
  // Watches the poll's work: notes the resident set when track 50 and the
  // last track have ended (the next open is under way), and stops once the
  // first track plays again.
  auto* watch = new QTimer(Form1);
  watch->setInterval(5);
  QObject::connect(watch, &QTimer::timeout, [&] {
    const auto started = static_cast<int>(backend->opened.size());
    if (started == kWarmTracks + 1 && warmKiB == 0) warmKiB = residentKiB();
    if (started == tracks.size() + 1) {
      lastKiB = residentKiB();
      Application->Terminate();
    }
    if (QApplication::activeModalWidget()) {
      ++boxes;
      QApplication::activeModalWidget()->close();
    }
  });
  watch->start();
  // What the Load button does once the dialog has given the files.
  QTimer::singleShot(0, Form1, [&] {
    forms::TStringList chosen;
    for (const QString& track : tracks) chosen.Add(track);
    Form1->musiclists->Items->Assign(chosen);
    Form1->PlayMusic(0);
  });
  const int code = Application->Run();

  int outOfOrder = 0;
  for (int i = 0; i < static_cast<int>(backend->opened.size()); ++i) {
    const QString expected = tracks[i % tracks.size()];
    if (QString::fromStdString(backend->opened[i]) != expected) ++outOfOrder;
  }
  const long growthKiB = lastKiB - warmKiB;
  const bool ok =
      code == 0 && boxes == 0 && outOfOrder == 0 && lastKiB > 0 && growthKiB <= kAllowedGrowthKiB;
  std::printf("soak: %d tracks, %d opens, %d out of order, %d error boxes\n",
              static_cast<int>(tracks.size()), static_cast<int>(backend->opened.size()), outOfOrder,
              boxes);
  std::printf(
      "soak: resident %ld KiB after %d tracks, %ld KiB after the last: %+ld KiB (allowed %ld)\n",
      warmKiB, kWarmTracks, lastKiB, growthKiB, kAllowedGrowthKiB);
  std::printf("soak: %s\n", ok ? "PASS" : "FAIL");
  return ok ? 0 : 1;
}

// Odd and broken files loaded through the player's window and the real
// device (null output). A file that cannot be played says why in one box and
// leaves what a failed open leaves; one that can be played, however odd,
// plays to its real end. Each case follows a short good track in a playlist
// of two, so that the poll is what opens it.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>
#include <cerrno>
#include <cstring>
#include <random>
#include <stdexcept>

#include "forms/FileNames.h"
#include "media/Backends.h"
#include "support/ChildProcess.h"
#include "support/Lame.h"
#include "support/Modal.h"
#include "support/PlayerWindow.h"
#include "support/Tones.h"

namespace {

using testsupport::framesFor;
using testsupport::writeToneWav;

constexpr int kRateHz = 44100;
constexpr double kGoodMs = 100;
// Where the canonical header of a 16-bit stereo WAV keeps its fields.
constexpr int kRiffSizeAt = 4;
constexpr int kFormatTagAt = 20;
constexpr int kChannelsAt = 22;
constexpr int kRateAt = 24;
constexpr int kDataSizeAt = 40;
constexpr int kHeaderBytes = 44;
constexpr int kFrameBytes = 4;

std::string local(const QString& path) { return QFile::encodeName(path).toStdString(); }

void check(bool ok, const QString& what) {
  if (!ok) throw std::runtime_error((what + ": " + std::strerror(errno)).toStdString());
}

QString tone(const QString& path, double ms, double frequencyHz = 440) {
  writeToneWav(local(path), {}, {{frequencyHz, ms}});
  return path;
}

void writeBytes(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  check(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size(), path);
}

// A file of these bytes in the folder; its path.
QString fileOf(const QDir& dir, const char* name, const QByteArray& bytes) {
  writeBytes(dir.filePath(name), bytes);
  return dir.filePath(name);
}

QByteArray readBytes(const QString& path) {
  QFile file(path);
  check(file.open(QIODevice::ReadOnly), path);
  return file.readAll();
}

void patch(const QString& path, int offset, std::uint32_t value, int bytes) {
  QByteArray data = readBytes(path);
  for (int i = 0; i < bytes; ++i) data[offset + i] = static_cast<char>((value >> (8 * i)) & 0xff);
  writeBytes(path, data);
}

// A 400 ms WAV with one field of its header set to `value`.
QString wavWith(const QString& path, int offset, std::uint32_t value, int bytes = 4) {
  tone(path, 400);
  patch(path, offset, value, bytes);
  return path;
}

void cut(const QString& path, qint64 bytes) {
  const int fd = ::open(local(path).c_str(), O_WRONLY | O_CLOEXEC);
  check(fd >= 0, path);
  const int done = ::ftruncate(fd, bytes);
  ::close(fd);
  check(done == 0, path);
}

QString mp3(const QString& path, double ms,
            const std::vector<std::string>& options = {"-b", "128"}) {
  const QString wav = path + QStringLiteral(".source.wav");
  tone(wav, ms);
  testsupport::encodeMp3(local(wav), local(path), options);
  QFile::remove(wav);
  return path;
}

QByteArray randomBytes(int count, unsigned seed) {
  std::mt19937 generator(seed);
  QByteArray bytes(count, '\0');
  for (char& b : bytes) b = static_cast<char>(generator() & 0xff);
  return bytes;
}

QByteArray syncSafe(std::uint32_t n) {
  QByteArray out(4, '\0');
  for (int i = 0; i < 4; ++i) out[i] = static_cast<char>((n >> (7 * (3 - i))) & 0x7f);
  return out;
}

// An ID3v2.3 tag that claims `claimedBytes` after its header, holding a title.
QByteArray id3v2Tag(std::uint32_t claimedBytes) {
  const QByteArray title("\0\0\0abcd", 8);
  QByteArray frame = QByteArray("TIT2") + QByteArray("\0\0\0\x05", 4) + title;
  QByteArray tag = QByteArray("ID3\x03\x00\x00", 6) + syncSafe(claimedBytes) + frame;
  return tag;
}

QByteArray id3v1Tag() {
  QByteArray tag("TAG");
  tag += QByteArray("Title").leftJustified(30, '\0');
  tag += QByteArray(95, '\0');
  return tag;
}

// The bytes of MPEG-1 layer III frame `index` of a file without an Info frame.
QByteArray mpegFrame(const QByteArray& file, int index) {
  static constexpr int kKbps[] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
  qsizetype at = 0;
  for (int i = 0;; ++i) {
    if (at + 4 > file.size() || static_cast<unsigned char>(file[at]) != 0xff)
      throw std::runtime_error("no such MPEG frame");
    const auto bits = static_cast<unsigned char>(file[at + 2]);
    const int bytes = 144000 * kKbps[bits >> 4] / kRateHz + ((bits >> 1) & 1);
    if (i == index) return file.mid(at, bytes);
    at += bytes;
  }
}

// A tone of `ms` in a file of that name (bytes, not all UTF-8); its path.
QString toneNamed(const QDir& dir, const char* name, double ms) {
  const QByteArray path = QFile::encodeName(dir.path()) + '/' + name;
  writeToneWav(path.toStdString(), {}, {{440, ms}});
  return forms::FileNames::FromBytes(path);
}

// A 2 s MP3 with `damage` put into the middle of its bytes (through a frame).
QString mp3DamagedInside(const QDir& dir, const char* name, const QByteArray& damage) {
  QByteArray bytes = readBytes(mp3(dir.filePath(QStringLiteral("whole.mp3")), 2000));
  bytes.insert(bytes.size() / 2, damage);
  return fileOf(dir, name, bytes);
}

// Two MP3s end to end, as a player of streams meets them: a second of
// 44.1 kHz stereo, then one of 22.05 kHz mono.
QString mp3WhoseFormatChanges(const QDir& dir) {
  const QString first = mp3(dir.filePath(QStringLiteral("first.mp3")), 1000);
  const QString wav = dir.filePath(QStringLiteral("second.wav"));
  writeToneWav(local(wav), {22050, 1, 16}, {{660, 1000}});
  const QString second = dir.filePath(QStringLiteral("second.mp3"));
  testsupport::encodeMp3(local(wav), local(second), {"-b", "64"});
  return fileOf(dir, "glued.mp3", readBytes(first) + readBytes(second));
}

// A path of `length` characters below `root`, in folders of 200 characters
// (each name within the file system's limit of 255), made with *at() calls
// so that it may be longer than a path the system takes whole; the file at
// its end holds a 400 ms tone.
QString deepPath(const QString& root, int length) {
  const QString leaf = QStringLiteral("deep.wav");
  check(QDir().mkpath(root), root);
  QString path = root;
  QStringList folders;
  while (path.size() + 1 + leaf.size() < length) {
    const int room = length - static_cast<int>(path.size()) - 2 - static_cast<int>(leaf.size());
    const int size = std::min(200, std::max(1, room));
    folders << QString(size, QLatin1Char('d'));
    path += QLatin1Char('/') + folders.back();
  }
  path += QLatin1Char('/') + leaf;
  int fd = ::open(local(root).c_str(), O_DIRECTORY | O_CLOEXEC);
  check(fd >= 0, root);
  for (const QString& folder : folders) {
    const std::string name = local(folder);
    check(::mkdirat(fd, name.c_str(), 0700) == 0, folder);
    const int next = ::openat(fd, name.c_str(), O_DIRECTORY | O_CLOEXEC);
    ::close(fd);
    check(next >= 0, folder);
    fd = next;
  }
  const QString source = tone(root + QStringLiteral("/source.wav"), 400);
  const QByteArray bytes = readBytes(source);
  const int out = ::openat(fd, local(leaf).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  ::close(fd);
  check(out >= 0, leaf);
  const bool written = ::write(out, bytes.constData(), bytes.size()) == bytes.size();
  ::close(out);
  check(written, leaf);
  return path;
}

// A FLAC of a second whose header does not say how many samples follow, as
// a stream written on the fly leaves it; longer than the decoder reads ahead.
QString flacOfUnknownLength(const QString& path) {
  const QString wav = tone(path + QStringLiteral(".source.wav"), 1000);
  if (testsupport::ChildProcess::run({"sox", local(wav), "-t", "flac", local(path)}, {}) != 0)
    throw std::runtime_error("sox failed on " + local(wav));
  // The sample count: the low 36 bits of the 8 bytes at 18 (in STREAMINFO).
  QByteArray bytes = readBytes(path);
  bytes[21] = static_cast<char>(bytes[21] & 0xf0);
  for (int i = 22; i < 26; ++i) bytes[i] = '\0';
  writeBytes(path, bytes);
  return path;
}

// A 400 ms WAV with a LIST chunk (tags) before its samples, one of whose
// entries claims 2^32 - 9 bytes: libsndfile's own parser of tags goes round
// in circles on it (a find of the fuzzer).
QString wavWithLoopingTags(const QString& path) {
  tone(path, 400);
  QByteArray bytes = readBytes(path);
  const QByteArray entry =
      QByteArray("abcd") + QByteArray("\xf7\xff\xff\xff", 4) + QByteArray(28, '\0');
  const QByteArray list = QByteArray("LIST") + QByteArray("\x28\0\0\0", 4) + "INFO" + entry;
  bytes.insert(kDataSizeAt - 4, list);
  writeBytes(path, bytes);
  patch(path, kRiffSizeAt, static_cast<std::uint32_t>(bytes.size() - 8), 4);
  return path;
}

// A 400 ms WAV laid out as other programs write them: with its data chunk
// before its format chunk, or its samples twice, in two data chunks.
QString wavReordered(const QString& path, bool twoDataChunks) {
  const QByteArray bytes = readBytes(tone(path, 400));
  const QByteArray format = bytes.mid(12, kDataSizeAt - 4 - 12);
  const QByteArray data = bytes.mid(kDataSizeAt - 4);
  const QByteArray body = twoDataChunks ? format + data + data : data + format;
  QByteArray file = QByteArray("RIFF") + QByteArray(4, '\0') + "WAVE" + body;
  writeBytes(path, file);
  patch(path, kRiffSizeAt, static_cast<std::uint32_t>(file.size() - 8), 4);
  return path;
}

// The same with a format chunk whose size says it holds more than the
// whole file: a size to be taken as such, not as how much memory to ask for.
QString wavWithAHugeFormatChunk(const QString& path) {
  wavReordered(path, false);
  const auto formatAt = static_cast<int>(readBytes(path).lastIndexOf("fmt "));
  check(formatAt > 12, path);
  patch(path, formatAt + 4, 0x61616464, 4);
  return path;
}

// What a case does to its file while it plays.
void cutToThreeQuarters(const QString& path) {
  cut(path, kHeaderBytes + framesFor(1500, kRateHz) * kFrameBytes);
}
void cutToNothing(const QString& path) { cut(path, 0); }
void cutMp3InHalf(const QString& path) { cut(path, QFileInfo(path).size() / 2); }
void replaceWithAShorterTrack(const QString& path) {
  const QString other = tone(path + QStringLiteral(".new"), 300, 880);
  check(::rename(local(other).c_str(), local(path).c_str()) == 0, path);
}
void deleteFile(const QString& path) { check(QFile::remove(path), path); }

struct BadFile {
  const char* name;
  // Makes the entry in `dir` and returns its path.
  QString (*make)(const QDir& dir);
  // The box's text, %1 standing for the entry; null when the file plays.
  const char* text = nullptr;
  // The length it plays, in ms; -1 when it is only known to end early.
  std::int64_t lengthMs = 0;
  // How long it is before anything happens to it while it plays.
  std::int64_t promisedMs = 0;
  void (*whilePlaying)(const QString& path) = nullptr;
  void (*beforeOpen)(const QString& path) = nullptr;
  // How much longer than lengthMs it may come out.
  std::int64_t slackMs = 0;
};

void PrintTo(const BadFile& c, std::ostream* os) { *os << c.name; }

const BadFile kBadFiles[] = {
    {"EmptyWav", [](const QDir& d) { return fileOf(d, "empty.wav", {}); },
     "The file is empty: %1."},
    {"EmptyMp3", [](const QDir& d) { return fileOf(d, "empty.mp3", {}); },
     "The file is empty: %1."},
    {"RandomBytesNamedMp3",
     [](const QDir& d) { return fileOf(d, "noise.mp3", randomBytes(65536, 7)); },
     "Not an MP3 file: %1."},
    {"RandomBytesNamedWav",
     [](const QDir& d) { return fileOf(d, "noise.wav", randomBytes(65536, 8)); },
     "Not a WAV file: %1."},
    {"TextNamedMp3",
     [](const QDir& d) {
       return fileOf(d, "notes.mp3", QByteArray("This is not music.\n").repeated(50));
     },
     "Not an MP3 file: %1."},
    {"TextNamedWav",
     [](const QDir& d) {
       return fileOf(d, "notes.wav", QByteArray("This is not music.\n").repeated(50));
     },
     "Not a WAV file: %1."},
    {"TextFile",
     [](const QDir& d) {
       return fileOf(d, "notes.txt", QByteArray("This is not music.\n").repeated(50));
     },
     "Not an audio file that can be played: %1."},
    {"WavRiffSizeTooLarge",
     [](const QDir& d) { return wavWith(d.filePath("riff-large.wav"), kRiffSizeAt, 0x7ffffff0); },
     nullptr, 400},
    {"WavRiffSizeZero",
     [](const QDir& d) { return wavWith(d.filePath("riff-zero.wav"), kRiffSizeAt, 0); }, nullptr,
     400},
    {"WavRiffSizeNegative",
     [](const QDir& d) {
       return wavWith(d.filePath("riff-negative.wav"), kRiffSizeAt, 0xffffffff);
     },
     nullptr, 400},
    {"WavDataSizeTooLarge",
     [](const QDir& d) { return wavWith(d.filePath("data-large.wav"), kDataSizeAt, 0x7ffffff0); },
     nullptr, 400},
    {"WavDataSizeNegative",
     [](const QDir& d) {
       return wavWith(d.filePath("data-negative.wav"), kDataSizeAt, 0x80000000);
     },
     nullptr, 400},
    {"WavDataSizeMinusOne",
     [](const QDir& d) {
       return wavWith(d.filePath("data-minus-one.wav"), kDataSizeAt, 0xffffffff);
     },
     nullptr, 400},
    // A recording stopped before its header was written: the samples run to the end.
    {"WavDataSizeZero",
     [](const QDir& d) { return wavWith(d.filePath("data-zero.wav"), kDataSizeAt, 0); }, nullptr,
     400},
    {"WavDataBeforeItsFormat",
     [](const QDir& d) { return wavReordered(d.filePath("data-first.wav"), false); }, nullptr, 400},
    {"WavOfTwoDataChunks",
     [](const QDir& d) { return wavReordered(d.filePath("two-data.wav"), true); }, nullptr, 800},
    {"WavFormatChunkLargerThanTheFile",
     [](const QDir& d) { return wavWithAHugeFormatChunk(d.filePath("format-huge.wav")); },
     "The file is damaged: %1."},
    {"WavUnknownFormatTag",
     [](const QDir& d) { return wavWith(d.filePath("tag.wav"), kFormatTagAt, 0x1234, 2); },
     "The file is damaged: %1."},
    {"WavNoChannels",
     [](const QDir& d) { return wavWith(d.filePath("no-channels.wav"), kChannelsAt, 0, 2); },
     "The file is damaged: %1."},
    {"WavRateZero", [](const QDir& d) { return wavWith(d.filePath("rate-zero.wav"), kRateAt, 0); },
     "The file is damaged: %1."},
    {"WavCutInsideTheHeader",
     [](const QDir& d) {
       const QString p = tone(d.filePath("header-cut.wav"), 400);
       cut(p, 30);
       return p;
     },
     "The file is damaged: %1."},
    {"WavTagsThatLoopTheParser",
     [](const QDir& d) { return wavWithLoopingTags(d.filePath("tags.wav")); }, nullptr, 400},
    {"WavTruncated",
     [](const QDir& d) {
       const QString p = tone(d.filePath("truncated.wav"), 1000);
       cut(p, kHeaderBytes + framesFor(400, kRateHz) * kFrameBytes);
       return p;
     },
     nullptr, 400},
    {"FlacOfUnknownLength",
     [](const QDir& d) { return flacOfUnknownLength(d.filePath("stream.flac")); }, nullptr, 1000},
    {"FlacOfUnknownLengthNamedWav",
     [](const QDir& d) { return flacOfUnknownLength(d.filePath("stream.wav")); }, nullptr, 1000},
    // Beyond the highest rate the sound server takes.
    {"WavAt768kHz",
     [](const QDir& d) {
       const QString p = d.filePath("768k.wav");
       writeToneWav(local(p), {768000, 2, 24}, {{440, 400}});
       return p;
     },
     nullptr, 400},
    {"Mp3Truncated",
     [](const QDir& d) {
       const QString p = mp3(d.filePath("truncated.mp3"), 800);
       cut(p, QFileInfo(p).size() / 2);
       return p;
     },
     nullptr, -1, 800},
    // Every frame after the damage plays; the frame that the damage cuts
    // into is lost (26 ms), and the false frames that random bytes hold are
    // left out.
    {"Mp3With4KiBOfZerosInside",
     [](const QDir& d) { return mp3DamagedInside(d, "zeros4k.mp3", QByteArray(4096, '\0')); },
     nullptr, 1970, 0, nullptr, nullptr, 30},
    {"Mp3With32KiBOfZerosInside",
     [](const QDir& d) { return mp3DamagedInside(d, "zeros32k.mp3", QByteArray(32768, '\0')); },
     nullptr, 1970, 0, nullptr, nullptr, 30},
    {"Mp3With16KiBOfRandomBytesInside",
     [](const QDir& d) { return mp3DamagedInside(d, "random16k.mp3", randomBytes(16384, 1)); },
     nullptr, 1970, 0, nullptr, nullptr, 30},
    // The second part keeps what its encoder added before and after it
    // (about 100 ms).
    {"Mp3WhoseRateAndChannelsChangeMidway", mp3WhoseFormatChanges, nullptr, 2000, 0, nullptr,
     nullptr, 120},
    {"Mp3Id3TagClaimsMoreThanTheFile",
     [](const QDir& d) {
       const QByteArray audio = readBytes(mp3(d.filePath("audio.mp3"), 300));
       return fileOf(d, "tag-lies.mp3", id3v2Tag(10'000'000) + audio);
     },
     "Not an MP3 file: %1."},
    {"Mp3WithA50MegabyteTag",
     [](const QDir& d) {
       const QByteArray audio = readBytes(mp3(d.filePath("audio.mp3"), 300));
       const int tagBytes = 50 << 20;
       const QByteArray tag = id3v2Tag(tagBytes);
       return fileOf(d, "big-tag.mp3",
                     tag + QByteArray(tagBytes + 10 - static_cast<int>(tag.size()), '\0') + audio);
     },
     nullptr, 300},
    {"Mp3OfTagsOnly",
     [](const QDir& d) {
       return fileOf(d, "tags.mp3", id3v2Tag(20) + QByteArray(7, '\0') + id3v1Tag());
     },
     "Not an MP3 file: %1."},
    // libmpg123 wants a second frame header before it believes the first.
    {"Mp3OfOneFrame",
     [](const QDir& d) {
       const QByteArray audio = readBytes(mp3(d.filePath("frames.mp3"), 300, {"-b", "128", "-t"}));
       return fileOf(d, "one-frame.mp3", mpegFrame(audio, 3));
     },
     "Not an MP3 file: %1."},
    {"Folder",
     [](const QDir& d) {
       d.mkdir("folder.mp3");
       return d.filePath("folder.mp3");
     },
     "This is a folder, not a file: %1."},
    {"Fifo",
     [](const QDir& d) {
       check(::mkfifo(local(d.filePath("fifo.wav")).c_str(), 0600) == 0, "fifo");
       return d.filePath("fifo.wav");
     },
     "Not a regular file: %1."},
    {"DeviceNode",
     [](const QDir& d) {
       QFile::link("/dev/zero", d.filePath("zero.mp3"));
       return d.filePath("zero.mp3");
     },
     "Not a regular file: %1."},
    {"DanglingSymbolicLink",
     [](const QDir& d) {
       QFile::link(d.filePath("nowhere.wav"), d.filePath("dangling.wav"));
       return d.filePath("dangling.wav");
     },
     "The file does not exist: %1."},
    {"DeletedBeforeItsTurn", [](const QDir& d) { return tone(d.filePath("deleted.wav"), 400); },
     "The file does not exist: %1.", 0, 0, nullptr, deleteFile},
    {"NameOf4000Characters", [](const QDir& d) { return deepPath(d.filePath("deep"), 4000); },
     nullptr, 400},
    {"NameLongerThanTheSystemTakes",
     [](const QDir& d) { return deepPath(d.filePath("deeper"), 4300); },
     "Cannot open the file: %1 (File name too long)"},
    {"NameInUnicodeWithSpacesQuoteAndHash",
     [](const QDir& d) { return tone(d.filePath(QStringLiteral("音樂 it's #1.wav")), 400); },
     nullptr, 400},
    {"NameWithDoubleQuotes",
     [](const QDir& d) { return tone(d.filePath(QStringLiteral("say \"hi\" \" \".wav")), 400); },
     nullptr, 400},
    {"NameWithLineBreakBackslashAndLeadingDash",
     [](const QDir& d) { return tone(d.filePath(QStringLiteral("-two\nlines\\.wav")), 400); },
     nullptr, 400},
    // A name is bytes: those that are not UTF-8 reach the device as they
    // are, and a file whose name only looks the same is not the one opened.
    {"NameNotValidUtf8", [](const QDir& d) { return toneNamed(d, "bad\xff.wav", 400); }, nullptr,
     400},
    {"NameWithALeadByteWithoutItsContinuation",
     [](const QDir& d) { return toneNamed(d, "bad\xc3\x28.wav", 400); }, nullptr, 400},
    {"NameNotValidUtf8BesideItsLookAlike",
     [](const QDir& d) {
       toneNamed(d, "bad\xef\xbf\xbd.wav", 300);
       return toneNamed(d, "bad\xff.wav", 400);
     },
     nullptr, 400},
    {"NameNotValidUtf8Missing",
     [](const QDir& d) {
       return forms::FileNames::FromBytes(QFile::encodeName(d.path()) + "/gone\xff.wav");
     },
     "The file does not exist: %1."},
    {"WavCutWhilePlaying", [](const QDir& d) { return tone(d.filePath("cut.wav"), 2000); }, nullptr,
     1500, 2000, cutToThreeQuarters},
    {"WavCutToNothingWhilePlaying",
     [](const QDir& d) { return tone(d.filePath("emptied.wav"), 2000); }, nullptr, -1, 2000,
     cutToNothing},
    {"Mp3CutWhilePlaying",
     [](const QDir& d) {
       return mp3(d.filePath("cut.mp3"), 3000, {"-b", "320"});
     },
     nullptr, -1, 3000, cutMp3InHalf},
    // The open file stays what it was; the new one is for the next open.
    {"WavReplacedWhilePlaying",
     [](const QDir& d) { return tone(d.filePath("replaced.wav"), 1000); }, nullptr, 1000, 1000,
     replaceWithAShorterTrack},
};

class BadFiles : public testsupport::PlayerWindow, public ::testing::WithParamInterface<BadFile> {
 protected:
  void SetUp() override {
    PlayerWindow::SetUp();
    form->MediaPlayer1->SetBackend(media::makeBackend(media::OutputKind::Null));
  }
  // Qt cannot remove what it cannot name: paths beyond the system's limit,
  // names that are not UTF-8.
  void TearDown() override {
    PlayerWindow::TearDown();
    testsupport::ChildProcess::run({"rm", "-rf", local(dir.path())}, {});
  }

  bool WaitForTheEnd(int timeoutMs) {
    return QTest::qWaitFor(
        [&] { return form->MediaPlayer1->Position == form->MediaPlayer1->Length; }, timeoutMs);
  }
};

// The most memory the process has held at once so far.
long PeakMemoryKb() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}
constexpr long kMaxOpenGrowthKb = 64 * 1024;

TEST_P(BadFiles, SaysWhatIsWrongOrPlaysToItsRealEnd) {
  const BadFile& c = GetParam();
  const QDir folder(dir.path());
  const QString good = tone(folder.filePath("good.wav"), kGoodMs);
  const QString entry = c.make(folder);
  Load({good, entry});
  ASSERT_EQ(QString(form->MediaPlayer1->FileName), good);
  ASSERT_EQ(Entries(), QStringList({good, entry}));
  EXPECT_EQ(form->musiclists->item(1)->text(), forms::FileNames::Readable(entry));
  ASSERT_EQ(NextIndex, 1);
  const int goodMax = form->ScrollBar1->Max;
  ASSERT_EQ(goodMax, kGoodMs);
  if (c.beforeOpen) c.beforeOpen(entry);

  ASSERT_TRUE(WaitForTheEnd(5000));
  testsupport::BoxRecorder boxes;
  QElapsedTimer clock;
  const long peakBeforeKb = PeakMemoryKb();
  clock.start();
  form->Timer1->Tick();
  // Reported, not asserted: bench/soak/badfile-times lists them.
  RecordProperty("openUs", static_cast<int>(clock.nsecsElapsed() / 1000));
  // A field of the file may claim anything; none of these small files
  // needs more than a few megabytes to open.
  const long grownKb = PeakMemoryKb() - peakBeforeKb;
  RecordProperty("openGrowthKb", static_cast<int>(grownKb));
  EXPECT_LT(grownKb, kMaxOpenGrowthKb) << "the open took " << grownKb / 1024 << " MB more";
  QTest::qWait(20);

  QString outcome = boxes.texts.join(QStringLiteral(" | "));
  if (outcome.isEmpty() && form->MediaPlayer1->IsOpen())
    outcome = QStringLiteral("plays, %1 ms").arg(int(form->MediaPlayer1->Length));
  RecordProperty("outcome", outcome.left(160).toStdString());
  EXPECT_EQ(QString(form->MediaPlayer1->FileName), entry);
  if (c.text) {
    EXPECT_EQ(boxes.texts,
              QStringList({QString::fromUtf8(c.text).arg(forms::FileNames::Readable(entry))}));
    EXPECT_FALSE(form->MediaPlayer1->IsOpen());
    EXPECT_EQ(form->musiclists->ItemIndex, 0);
    EXPECT_EQ(form->ScrollBar1->Max, goodMax);
    EXPECT_EQ(NextIndex, 1);
    return;
  }
  EXPECT_EQ(boxes.texts, QStringList());
  ASSERT_TRUE(form->MediaPlayer1->IsOpen());
  EXPECT_EQ(form->musiclists->ItemIndex, 1);
  EXPECT_EQ(NextIndex, 0);
  if (c.whilePlaying) {
    EXPECT_EQ(form->ScrollBar1->Max, c.promisedMs);
    c.whilePlaying(entry);
  } else if (c.lengthMs >= 0) {
    EXPECT_GE(form->ScrollBar1->Max, c.lengthMs);
    EXPECT_LE(form->ScrollBar1->Max, c.lengthMs + c.slackMs);
  }
  ASSERT_TRUE(WaitForTheEnd(10000))
      << "position " << form->MediaPlayer1->Position << " of " << form->MediaPlayer1->Length;
  EXPECT_EQ(form->MediaPlayer1->Mode(), media::Mode::Stopped);
  if (c.lengthMs >= 0) {
    // The bar's length was the track's.
    if (!c.whilePlaying) {
      EXPECT_EQ(form->MediaPlayer1->Length, form->ScrollBar1->Max);
    }
    EXPECT_GE(form->MediaPlayer1->Length, c.lengthMs);
    EXPECT_LE(form->MediaPlayer1->Length, c.lengthMs + c.slackMs);
  } else {
    EXPECT_LT(form->MediaPlayer1->Length, c.promisedMs);
  }
  // The end is the poll's to see: the first entry follows.
  form->Timer1->Tick();
  EXPECT_EQ(QString(form->MediaPlayer1->FileName), good);
  EXPECT_EQ(form->musiclists->ItemIndex, 0);
  EXPECT_EQ(boxes.texts, QStringList());
}

INSTANTIATE_TEST_SUITE_P(Files, BadFiles, ::testing::ValuesIn(kBadFiles),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace

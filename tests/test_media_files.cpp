// Opening files into devices: lengths against what was written, the text of
// every failure, odd names, and silence on stderr.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>

#include "media/Backends.h"
#include "support/Lame.h"
#include "support/StderrCapture.h"
#include "support/TempDir.h"
#include "support/Tones.h"

namespace {

using testsupport::TempDir;
using testsupport::WavFormat;

// Tests often call open on the temporary this returns and go on using the device, so a device has
// to work after its caller has let go of the backend.
std::shared_ptr<media::Backend> nullBackend() {
  return media::makeBackend(media::OutputKind::Null);
}

// Turns the outcome of an open into text, so that one string comparison covers both success and
// failure. Only DeviceError is caught: an exception of another type leaves the function and fails
// the test by itself.
std::string openError(media::Backend& backend, const std::string& path) {
  try {
    backend.open(path);
  } catch (const media::DeviceError& error) {
    return error.what();
  }
  // Matches none of the expected texts, so a file that opens against expectation shows up as a
  // plain mismatch.
  return "(opened)";
}

void writeText(const std::string& path, const std::string& text) {
  // The stream is a temporary, closed at the end of this statement, so the file is complete on
  // disk before the caller opens it. Binary mode keeps the bytes as given.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

std::string readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// An ID3v2.4 tag of `bytes` bytes: a title frame, then padding.
std::string id3Tag(std::size_t bytes) {
  // Needs `bytes` to be at least 30, or the padding size computed below wraps around: 10 for the
  // tag header, 10 for the frame header and 10 for the title.
  std::string frame = "TIT2";
  // The leading 3 is the frame's text encoding byte (UTF-8 in ID3v2.4) and counts towards the
  // frame size.
  const std::string title = "\x03Test tone";
  for (int shift : {21, 14, 7, 0})
    frame.push_back(static_cast<char>((title.size() >> shift) & 0x7f));
  // The two flag bytes need their explicit length: taken as a C string, the literal would end at
  // its first zero.
  frame += std::string("\0\0", 2) + title;
  std::string body = frame + std::string(bytes - 10 - frame.size(), '\0');
  std::string tag = std::string("ID3\x04\x00\x00", 6);
  // Tag sizes carry 7 bits per byte, so that no size byte has its top bit set, and leave out the
  // 10 header bytes. For a tag of 3 << 20 bytes the body is 3145718, written as 01 3f 7f 76.
  for (int shift : {21, 14, 7, 0}) tag.push_back(static_cast<char>((body.size() >> shift) & 0x7f));
  return tag + body;
}

struct WavCase {
  const char* name;
  WavFormat format;
  // A double, so that a case can ask for a length that ends between two milliseconds.
  double writtenMs;
  std::int64_t expectedMs;
};

// GoogleTest finds this by argument lookup and prints the case's name in its messages in place of
// the raw bytes of the struct.
void PrintTo(const WavCase& c, std::ostream* out) { *out << c.name; }

class WavLength : public ::testing::TestWithParam<WavCase> {};

TEST_P(WavLength, IsExactInWholeMilliseconds) {
  TempDir dir;
  const std::string path = dir.file("tone.wav");
  testsupport::writeToneWav(path, GetParam().format, {{440.0, GetParam().writtenMs}});
  auto device = nullBackend()->open(path);
  EXPECT_EQ(device->lengthMs(), GetParam().expectedMs);
  EXPECT_EQ(device->positionMs(), 0);
  EXPECT_EQ(device->mode(), media::Mode::Stopped);
}

// NoSamples sets the line between silence and failure: a WAV with a header but no sound opens with
// length 0, while a file of no bytes at all is refused in the EmptyWav case below.
INSTANTIATE_TEST_SUITE_P(
    Formats, WavLength,
    ::testing::Values(WavCase{"Pcm16Stereo44100", {44100, 2, 16}, 1000, 1000},
                      WavCase{"Pcm8Mono22050", {22050, 1, 8}, 500, 500},
                      WavCase{"Pcm24Stereo96000", {96000, 2, 24}, 750, 750},
                      WavCase{"Pcm32Stereo48000", {48000, 2, 32}, 600, 600},
                      WavCase{"Float32Stereo44100", {44100, 2, 32, true}, 1000, 1000},
                      WavCase{"Pcm16Mono8000", {8000, 1, 16}, 250, 250},
                      WavCase{"Surround51", {44100, 6, 16}, 400, 400},
                      WavCase{"Float8Channels48000", {48000, 8, 32, true}, 300, 300},
                      // 44099 frames: a fraction of a millisecond is rounded down.
                      WavCase{"OneFrameShortOfASecond", {44100, 2, 16}, 1000 - 1000.0 / 44100, 999},
                      WavCase{"NoSamples", {44100, 2, 16}, 0, 0}),
    [](const ::testing::TestParamInfo<WavCase>& c) { return c.param.name; });

// What lame adds before and after the sound (encoder delay 576 plus the
// decoder's 529, and padding to whole frames) is left out when its header
// says how much it was. Without that header nothing tells, and the length
// is all that decodes: the written sound, the delay, and less than a frame.
enum class Expect { Exact, NoHeader, Shorter };

// The members with defaults stand last, so most rows can stop at `expect`; a row that needs a
// later one has to spell out those before it.
struct Mp3Case {
  const char* name;
  WavFormat source;
  std::vector<std::string> lameOptions;
  Expect expect;
  std::size_t id3Bytes = 0;   // a tag of this size before the audio
  double keepFraction = 1.0;  // the file cut to this share of its bytes
  const char* fileName = "tone.mp3";
};

void PrintTo(const Mp3Case& c, std::ostream* out) { *out << c.name; }

class Mp3Length : public ::testing::TestWithParam<Mp3Case> {};

TEST_P(Mp3Length, ComesFromAScanWithoutDelayAndPadding) {
  const Mp3Case& c = GetParam();
  TempDir dir;
  const std::string wav = dir.file("source.wav");
  // The count returned is in sample frames, not milliseconds; the NoHeader branch adds the delays
  // to it before dividing by the rate.
  const std::int64_t written = testsupport::writeToneWav(wav, c.source, {{440.0, 1000}});
  const std::string mp3 = dir.file(c.fileName);
  testsupport::encodeMp3(wav, mp3, c.lameOptions);
  if (c.id3Bytes > 0 || c.keepFraction < 1.0) {
    std::string bytes = readBytes(mp3);
    bytes.resize(static_cast<std::size_t>(bytes.size() * c.keepFraction));
    // The cut is made before the tag goes in front, so the tag stays whole and keepFraction is a
    // share of the encoder's output alone.
    writeText(mp3, (c.id3Bytes > 0 ? id3Tag(c.id3Bytes) : "") + bytes);
  }

  auto device = nullBackend()->open(mp3);
  const std::int64_t length = device->lengthMs();
  switch (c.expect) {
    case Expect::Exact:
      EXPECT_EQ(length, 1000);
      break;
    case Expect::NoHeader: {
      // The source's rate stands for the MP3's own here, so a source that lame resamples, like the
      // 96000 Hz one, does not fit this branch.
      const int rate = c.source.rateHz;
      EXPECT_GE(length, (written + 576 + 529) * 1000 / rate);
      // The upper bound allows less than one 1152-sample frame of padding. For 44100 frames at
      // 44100 Hz the two bounds are 1025 and 1051, so 1025 to 1050 ms pass.
      EXPECT_LT(length, (written + 576 + 529 + 1152) * 1000 / rate);
      break;
    }
    case Expect::Shorter:
      // With 0.6 of the bytes kept, the length must lie between 500 and 630 ms. The full second
      // named in the header would fail, so the length has to come from the frames that are really
      // there.
      EXPECT_LT(length, 1000 * c.keepFraction + 30);
      EXPECT_GT(length, 1000 * c.keepFraction - 100);
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, Mp3Length,
    ::testing::Values(
        Mp3Case{"CbrWithInfoHeader", {44100, 2}, {"-b", "128"}, Expect::Exact},
        Mp3Case{"CbrWithoutInfoHeader", {44100, 2}, {"-b", "128", "-t"}, Expect::NoHeader},
        Mp3Case{"VbrWithXingHeader", {44100, 2}, {"-V", "4"}, Expect::Exact},
        // libmpg123 without a scan, and libsndfile, would take this one's
        // length from its first frame.
        Mp3Case{"VbrWithoutXingHeader", {44100, 2}, {"-V", "4", "-t"}, Expect::NoHeader},
        Mp3Case{"Mono", {44100, 1}, {"-m", "m"}, Expect::Exact},
        Mp3Case{"Mpeg1At48000", {48000, 2}, {}, Expect::Exact},
        Mp3Case{"Mpeg2At22050", {22050, 2}, {"-b", "64"}, Expect::Exact},
        Mp3Case{"Mpeg25At8000", {8000, 1}, {"-b", "64"}, Expect::Exact},
        // A 16 kbit/s frame is too small to hold lame's header.
        Mp3Case{"Mpeg25TooSmallForAHeader", {8000, 1}, {"-b", "16"}, Expect::NoHeader},
        Mp3Case{"From96000ResampledTo48000", {96000, 2}, {}, Expect::Exact},
        // Bigger than the reader's buffer.
        Mp3Case{"LargeId3v2Tag", {44100, 2}, {}, Expect::Exact, 3 << 20},
        // The header still promises a second.
        Mp3Case{"CutShort", {44100, 2}, {"-b", "128"}, Expect::Shorter, 0, 0.6},
        Mp3Case{"UpperCaseName", {44100, 2}, {}, Expect::Exact, 0, 1.0, "TONE.MP3"},
        // libsndfile sees MPEG inside; libmpg123 measures it.
        Mp3Case{"NamedWav", {44100, 2}, {"-V", "4", "-t"}, Expect::NoHeader, 0, 1.0, "tone.wav"}),
    [](const ::testing::TestParamInfo<Mp3Case>& c) { return c.param.name; });

TEST(Mp3Format, KeepsTheRateAndChannelsOfTheFile) {
  TempDir dir;
  const std::string wav = dir.file("source.wav");
  testsupport::writeToneWav(wav, {8000, 1}, {{440.0, 300}});
  testsupport::encodeMp3(wav, dir.file("mono8k.mp3"), {"-b", "64"});
  auto device = nullBackend()->open(dir.file("mono8k.mp3"));
  // 300 ms at 8000 Hz are 2400 frames; taken at 16000 Hz they would come out as 150 ms. A
  // millisecond is exactly 8 frames here, so the seek to 123 lands on frame 984 and reads back
  // without rounding.
  EXPECT_EQ(device->lengthMs(), 300);
  device->seek(123);
  EXPECT_EQ(device->positionMs(), 123);
}

// How each failure is made in the folder, and the text it must give.
struct FailureCase {
  const char* name;
  std::function<std::string(const TempDir&)> make;  // returns the path to open
  // Gets the path that `make` returned and gives the whole message, which is compared exactly.
  std::function<std::string(const std::string&)> text;
  bool needsNonRoot = false;
};

std::string writeFile(const TempDir& dir, const std::string& name, const std::string& bytes) {
  writeText(dir.file(name), bytes);
  return dir.file(name);
}

std::string toneWav(const TempDir& dir, const std::string& name) {
  testsupport::writeToneWav(dir.file(name), {}, {{440.0, 200}});
  return dir.file(name);
}

std::string is(const std::string& prefix, const std::string& path) { return prefix + path; }

const FailureCase kFailures[] = {
    {"Missing", [](const TempDir& d) { return d.file("missing.mp3"); },
     [](const std::string& p) { return is("The file does not exist: ", p); }},
    {"MissingFolder", [](const TempDir& d) { return d.file("no folder/tone.wav"); },
     [](const std::string& p) { return is("The file does not exist: ", p); }},
    {"UnderAFile", [](const TempDir& d) { return toneWav(d, "tone.wav") + "/inner.mp3"; },
     [](const std::string& p) { return is("The file does not exist: ", p); }},
    {"DanglingLink",
     [](const TempDir& d) {
       // The link itself exists but its target is never made. The message must name the link that
       // was asked for, not the target.
       std::filesystem::create_symlink(d.file("gone.wav"), d.file("link.wav"));
       return d.file("link.wav");
     },
     [](const std::string& p) { return is("The file does not exist: ", p); }},
    {"LinkLoop",
     [](const TempDir& d) {
       // A link to itself can never be resolved, so the system reports an error other than a
       // missing file.
       std::filesystem::create_symlink(d.file("loop.wav"), d.file("loop.wav"));
       return d.file("loop.wav");
     },
     [](const std::string& p) {
       // The part in brackets is the system's own wording for the error, so this row depends on
       // the C library and on messages being untranslated.
       return "Cannot open the file: " + p + " (Too many levels of symbolic links)";
     }},
    {"Folder",
     [](const TempDir& d) {
       // The ending suggests music, so this also checks that the kind of entry is looked at before
       // the name's ending.
       std::filesystem::create_directory(d.file("album.mp3"));
       return d.file("album.mp3");
     },
     [](const std::string& p) { return is("This is a folder, not a file: ", p); }},
    {"Fifo",
     [](const TempDir& d) {
       ::mkfifo(d.file("pipe.wav").c_str(), 0644);
       return d.file("pipe.wav");
     },
     [](const std::string& p) { return is("Not a regular file: ", p); }},
    {"DeviceNode", [](const TempDir&) { return std::string("/dev/zero"); },
     [](const std::string& p) { return is("Not a regular file: ", p); }},
    {"NoReadPermission",
     [](const TempDir& d) {
       const std::string path = toneWav(d, "locked.wav");
       ::chmod(path.c_str(), 0);
       // The mode is taken away only after the tone is written. Root could still read the file,
       // hence the `true` that closes this row.
       return path;
     },
     [](const std::string& p) { return is("No permission to read the file: ", p); }, true},
    {"EmptyMp3", [](const TempDir& d) { return writeFile(d, "empty.mp3", ""); },
     [](const std::string& p) { return is("The file is empty: ", p); }},
    {"EmptyWav", [](const TempDir& d) { return writeFile(d, "empty.wav", ""); },
     [](const std::string& p) { return is("The file is empty: ", p); }},
    {"TextNamedMp3", [](const TempDir& d) { return writeFile(d, "notes.mp3", "Not music.\n"); },
     [](const std::string& p) { return is("Not an MP3 file: ", p); }},
    {"TextNamedWav", [](const TempDir& d) { return writeFile(d, "notes.wav", "Not music.\n"); },
     [](const std::string& p) { return is("Not a WAV file: ", p); }},
    {"TextNamedOtherwise",
     [](const TempDir& d) { return writeFile(d, "notes.txt", "Not music.\n"); },
     [](const std::string& p) { return is("Not an audio file that can be played: ", p); }},
    {"WavNamedMp3",
     [](const TempDir& d) {
       // The ending .mp3 is binding: a good WAV under it is refused. The reverse is allowed, as
       // the NamedWav case opens an MP3 called tone.wav.
       testsupport::writeToneWav(d.file("tone.mp3"), {}, {{440.0, 200}});
       return d.file("tone.mp3");
     },
     [](const std::string& p) { return is("Not an MP3 file: ", p); }},
    {"WavCutInItsHeader",
     [](const TempDir& d) {
       // 30 bytes keep the RIFF and WAVE marks but end inside the format chunk, whose data start
       // at byte 20 in the plain layout. The file is thus still known as a WAV, and reported as
       // damaged rather than as not a WAV.
       return writeFile(d, "cut.wav", readBytes(toneWav(d, "tone.wav")).substr(0, 30));
     },
     [](const std::string& p) { return is("The file is damaged: ", p); }},
    {"WavWithoutChannels",
     [](const TempDir& d) {
       std::string bytes = readBytes(toneWav(d, "tone.wav"));
       // Bytes 22 and 23 are the 16-bit channel count in the plain WAV layout; the rest of the
       // file stays valid.
       bytes[22] = bytes[23] = '\0';
       return writeFile(d, "silent.wav", bytes);
     },
     [](const std::string& p) { return is("The file is damaged: ", p); }},
    {"NoName", [](const TempDir&) { return std::string(); },
     [](const std::string&) { return std::string("No file name given"); }},
};

void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

class OpenFailure : public ::testing::TestWithParam<FailureCase> {};

// Root reads every file whatever its mode, so a case that needs a user's
// limits runs as nobody while it lasts (for all threads: glibc sets the ids
// of each), and root again after.
class AsUnprivilegedUser {
 public:
  AsUnprivilegedUser() {
    // An ordinary user already has the limits wanted. `dropped_` stays false, so the destructor
    // changes nothing either.
    if (::geteuid() != 0) return;
    // The group goes first: once the user id is no longer root's, the process may not change its
    // group.
    dropped_ = ::setegid(kNobody) == 0 && ::seteuid(kNobody) == 0;
    EXPECT_TRUE(dropped_) << "cannot become uid " << kNobody << ": " << std::strerror(errno);
  }
  ~AsUnprivilegedUser() {
    if (!dropped_) return;
    // The reverse order of the constructor, since only root may take the group back. Returning
    // works because seteuid changed the effective id alone and left the saved one at 0.
    EXPECT_EQ(::seteuid(0), 0);
    EXPECT_EQ(::setegid(0), 0);
  }
  AsUnprivilegedUser(const AsUnprivilegedUser&) = delete;
  AsUnprivilegedUser& operator=(const AsUnprivilegedUser&) = delete;

 private:
  static constexpr uid_t kNobody = 65534;
  bool dropped_ = false;
};

TEST_P(OpenFailure, SaysWhatIsWrongAndStaysQuiet) {
  TempDir dir;
  // The files are made before stderr is captured and before root is given up, so the making has
  // full rights and its own output does not count.
  const std::string path = GetParam().make(dir);
  testsupport::StderrCapture stderrText;
  // Declared after the folder and the capture, so if an exception ends the test early, root's
  // rights return before either is cleaned up.
  std::optional<AsUnprivilegedUser> user;
  if (GetParam().needsNonRoot) {
    ::chmod(dir.path().c_str(), 0755);  // its folder is root's own otherwise
    user.emplace();
  }
  EXPECT_EQ(openError(*nullBackend(), path), GetParam().text(path));
  // Ends the unprivileged stretch straight after the open, before the captured text is read.
  user.reset();
  EXPECT_EQ(stderrText.text(), "");
}

INSTANTIATE_TEST_SUITE_P(Cases, OpenFailure, ::testing::ValuesIn(kFailures),
                         [](const ::testing::TestParamInfo<FailureCase>& c) {
                           return c.param.name;
                         });

// A FIFO with nobody writing to it would block a plain open for good.
TEST(OpenFailure, NeverWaitsOnAFifo) {
  TempDir dir;
  // Must stop the test on failure: with no FIFO there, the open would throw for a missing file and
  // the check below would pass for the wrong reason.
  ASSERT_EQ(::mkfifo(dir.file("pipe.mp3").c_str(), 0644), 0);
  const auto started = std::chrono::steady_clock::now();
  EXPECT_THROW(nullBackend()->open(dir.file("pipe.mp3")), media::DeviceError);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
}

struct OddNameCase {
  const char* name;
  const char* file;
};

void PrintTo(const OddNameCase& c, std::ostream* out) { *out << c.name; }

const OddNameCase kOddNames[] = {
    {"Spaces", "with some spaces.wav"},
    {"Quotes", "it's \"quoted\".mp3"},
    {"Hashes", "#1 hash#.wav"},
    {"Chinese", "中文歌曲.mp3"},
    {"ChineseQuotesAndHashUpperCase", "載入 'mixed' #3.WAV"},
    {"Backslash", "back\\slash.mp3"},
    {"LeadingDash", "-leading dash.wav"},
};

class OddName : public ::testing::TestWithParam<OddNameCase> {};

TEST_P(OddName, OpensAndIsNamedInFailures) {
  TempDir dir;
  const std::string name = GetParam().file;
  const std::string path = dir.file(name);
  // The comparison is case-sensitive, so the .WAV row takes the other branch; a row ending in .MP3
  // would get WAV data.
  const bool mp3 = name.ends_with(".mp3");
  if (mp3) {
    testsupport::writeToneWav(dir.file("source.wav"), {}, {{440.0, 300}});
    testsupport::encodeMp3(dir.file("source.wav"), path);
  } else {
    testsupport::writeToneWav(path, {}, {{440.0, 300}});
  }
  auto backend = nullBackend();
  EXPECT_EQ(backend->open(path)->lengthMs(), 300);
  // The odd name stays part of the missing path, so its quotes, hashes and backslashes must come
  // through unchanged in the message.
  const std::string missing = dir.file("missing " + name);
  EXPECT_EQ(openError(*backend, missing), "The file does not exist: " + missing);
}

INSTANTIATE_TEST_SUITE_P(Names, OddName, ::testing::ValuesIn(kOddNames),
                         [](const auto& c) { return std::string(c.param.name); });

// The bytes of a 1 s 440 Hz MP3 with a few frames near its start damaged.
std::string DamagedMp3(const TempDir& dir) {
  testsupport::writeToneWav(dir.file("source.wav"), {}, {{440.0, 1000}});
  const std::string mp3 = dir.file("source.mp3");
  testsupport::encodeMp3(dir.file("source.wav"), mp3, {"-b", "128"});
  std::string bytes = readBytes(mp3);
  // Overwrites 600 bytes, which touch two or three frames of about 418 bytes at 128 kbit/s and
  // 44100 Hz. Within the run each ff is followed by 00, so no false frame start appears. The
  // explicit length is needed because the literal begins with a zero.
  for (std::size_t i = 2000; i < 2600; i += 2) bytes.replace(i, 2, "\x00\xff", 2);
  return bytes;
}

// A few damaged frames in the middle are skipped, as players do: the rest of
// the track still plays.
TEST(Damage, InTheMiddleCostsOnlyTheDamagedFrames) {
  TempDir dir;
  const std::string mp3 = dir.file("damaged.mp3");
  writeText(mp3, DamagedMp3(dir));

  auto device = nullBackend()->open(mp3);
  // Three lost frames of 26 ms each stay within this margin. A decoder that gave up at byte 2000
  // would report about 125 ms, and one that counted the damaged frames as sound would reach 1000.
  EXPECT_GT(device->lengthMs(), 900);
  EXPECT_LT(device->lengthMs(), 1000);
}

// MP3 frames inside a WAV file (format tag 0x55), as some encoders write them.
std::string InsideWav(const std::string& mp3) {
  // Writes the low byte first, as RIFF wants: le(44100, 4) gives 44 ac 00 00.
  auto le = [](std::uint32_t v, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xff);
    return out;
  };
  // The values have to agree with what DamagedMp3 encodes: 16000 bytes a second are its 128
  // kbit/s, and 417 is the frame size without padding. The 12 counts the bytes of the five fields
  // after it.
  const std::string fmt = le(0x55, 2) + le(2, 2) + le(44100, 4) + le(16000, 4) + le(1, 2) +
                          le(0, 2) + le(12, 2) + le(1, 2) + le(2, 4) + le(417, 2) + le(1, 2) +
                          le(1393, 2);
  const std::string body = "WAVEfmt " + le(static_cast<std::uint32_t>(fmt.size()), 4) + fmt +
                           "data" + le(static_cast<std::uint32_t>(mp3.size()), 4) + mp3;
  // The RIFF size leaves out its own 8-byte header, so it is exactly the size of the body.
  return "RIFF" + le(static_cast<std::uint32_t>(body.size()), 4) + body;
}

TEST(Damage, MpegInsideAWavPlaysQuietlyPastTheDamage) {
  TempDir dir;
  const std::string wav = dir.file("mpeg inside.wav");
  writeText(wav, InsideWav(DamagedMp3(dir)));

  testsupport::StderrCapture stderrText;
  auto device = nullBackend()->open(wav);
  EXPECT_GT(device->lengthMs(), 900);
  EXPECT_LT(device->lengthMs(), 1000);
  EXPECT_EQ(stderrText.text(), "");
}

// libmpg123 reports every damaged frame on stderr unless told not to.
TEST(Quiet, DecodingADamagedMp3PrintsNothing) {
  TempDir dir;
  testsupport::writeToneWav(dir.file("source.wav"), {}, {{440.0, 1000}});
  const std::string mp3 = dir.file("damaged.mp3");
  testsupport::encodeMp3(dir.file("source.wav"), mp3);
  std::string bytes = readBytes(mp3);
  // Spoils every seventh byte between 50 and 60 % of the file, leaving sound on both sides for the
  // seeks below.
  for (std::size_t i = bytes.size() / 2; i < bytes.size() * 6 / 10; i += 7) bytes[i] = '\xff';
  writeText(mp3, bytes);

  // Capture starts before the open, because measuring the length already runs through the damaged
  // frames.
  testsupport::StderrCapture stderrText;
  auto device = nullBackend()->open(mp3);
  EXPECT_GT(device->lengthMs(), 0);
  // Decoding from before the damage on fills the device's buffer past it.
  device->seek(device->lengthMs() * 4 / 10);
  // The second seek aims at the start of the damage itself, so decoding also has to pick up there
  // without a message.
  device->seek(device->lengthMs() / 2);
  EXPECT_EQ(stderrText.text(), "");
}

}  // namespace

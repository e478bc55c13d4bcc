/*
 * Builds every media file in memory when MediaFiles is constructed and serves them by exact name
 * afterwards. Each sound is a list of Tone values. render sums them into a floating-point buffer
 * at 22050 samples per second, and wav encodes that buffer as a 16-bit mono PCM file with a
 * 44-byte header. Soundtrack files come from trackTones and alert files from alertTones. The
 * name-to-file map never changes after construction, and find only reads it.
 */
#include "api/media_files.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "game/media.h"

namespace kestrel::engine::api {
namespace {

// Samples per second for every file. It fixes both the buffer lengths in render and the rate
// fields of the WAV header.
constexpr int kRate = 22050;
constexpr double kPi = 3.14159265358979323846;

// A tone laid into a sample buffer: start and length in seconds, a 5 ms rise and a fall
// over its last fifth, so that neither end clicks.
struct Tone {
  // `start` and `length` are in seconds, `frequency` in hertz, and `peak` is the amplitude as a
  // fraction of full scale.
  double start, frequency, length, peak;
};

// The buffer holds total × rate samples; 2.0 s gives 44100. Each tone's envelope is the smallest
// of 1, the rise ramp and the fall ramp. The rise takes 110.25 samples. A 0.48 s tone lasts 10584
// samples and fades over its last 2116.8. Overlapping tones add together, and any part past the
// buffer's end is dropped.
std::vector<double> render(const std::vector<Tone>& tones, double total) {
  std::vector<double> samples(static_cast<std::size_t>(total * kRate), 0.0);
  for (const Tone& t : tones) {
    const auto first = static_cast<std::size_t>(t.start * kRate);
    const auto count = static_cast<std::size_t>(t.length * kRate);
    const double rise = 0.005 * kRate;
    const double fall = 0.2 * static_cast<double>(count);
    for (std::size_t i = 0; i < count && first + i < samples.size(); ++i) {
      const double x = static_cast<double>(i);
      const double left = static_cast<double>(count - i);
      const double envelope = std::min({1.0, x / rise, left / fall});
      samples[first + i] += t.peak * envelope * std::sin(2 * kPi * t.frequency * x / kRate);
    }
  }
  return samples;
}

// Appends the low `bytes` bytes of value, least significant first, as RIFF requires.
void putLE(std::string& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

// Header fields in order: RIFF size (36 + data), fmt chunk size 16, format 1, one channel, sample
// rate, byte rate (rate × 2), block align 2, 16 bits per sample. Summed tones can pass ±1, so each
// sample is clamped first.
std::string wav(const std::vector<double>& samples) {
  const auto dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
  std::string out;
  out.reserve(44 + dataBytes);
  out += "RIFF";
  putLE(out, 36 + dataBytes, 4);
  out += "WAVEfmt ";
  putLE(out, 16, 4);
  putLE(out, 1, 2);  // PCM
  putLE(out, 1, 2);  // mono
  putLE(out, kRate, 4);
  putLE(out, kRate * 2, 4);
  putLE(out, 2, 2);
  putLE(out, 16, 2);
  out += "data";
  putLE(out, dataBytes, 4);
  for (double s : samples) {
    const double clamped = std::max(-1.0, std::min(1.0, s));
    // Going through int16 makes negative samples two's complement, and putLE keeps only the low
    // two bytes. For example, -1.0 becomes -32767, which is written as bytes 01 80.
    putLE(out, static_cast<std::uint32_t>(static_cast<std::int16_t>(std::lround(clamped * 32767))), 2);
  }
  return out;
}

// Any kind not matched here, including "hit", gets the last list.
std::vector<Tone> alertTones(std::string_view kind) {
  if (kind == "level") return {{0, 523, 0.18, 0.5}, {0.15, 659, 0.18, 0.5}, {0.3, 784, 0.35, 0.5}};
  if (kind == "fade") return {{0, 880, 0.25, 0.45}, {0.2, 587, 0.4, 0.4}};
  if (kind == "lowhp") return {{0, 880, 0.12, 0.55}, {0.18, 880, 0.12, 0.55}, {0.36, 880, 0.12, 0.55}};
  return {{0, 196, 0.08, 0.6}, {0.015, 392, 0.05, 0.3}};  // "hit"
}

// A two-second phrase of four notes, a minor arpeggio on the track's own root.
std::vector<Tone> trackTones(int number) {
  // The root rises one semitone per track and wraps every 12 tracks. Track 1 and track 13 give 196
  // Hz; track 4 gives 196 × 2^(3/12) ≈ 233 Hz.
  const double root = 196.0 * std::pow(2.0, ((number - 1) % 12) / 12.0);
  const double steps[] = {0, 3, 7, 12};
  std::vector<Tone> tones;
  for (int i = 0; i < 4; ++i) tones.push_back({0.5 * i, root * std::pow(2.0, steps[i] / 12.0), 0.48, 0.35});
  // A quieter drone one octave below the root runs under all four notes and ends 20 ms before the
  // two-second buffer does.
  tones.push_back({0, root / 2, 1.98, 0.15});
  return tones;
}

}  // namespace

MediaFiles::MediaFiles() {
  for (int n = 1; n <= static_cast<int>(game::media::kTrackCount); ++n)
    files_.emplace(game::media::trackFile(n), File{"audio/wav", wav(render(trackTones(n), 2.0))});
  for (std::string_view kind : game::media::kAlertKinds)
    files_.emplace(std::string(kind) + ".wav", File{"audio/wav", wav(render(alertTones(kind), 0.8))});
}

// The std::less<> comparator lets a string_view be looked up directly, without building a
// std::string.
const MediaFiles::File* MediaFiles::find(std::string_view name) const {
  const auto it = files_.find(name);
  return it == files_.end() ? nullptr : &it->second;
}

}  // namespace kestrel::engine::api

// PNG encoding, base64 encoding and data-URL decoding on full-screen frames.
#include <cstdint>
#include <variant>

#include <benchmark/benchmark.h>

#include "bench/frames.hpp"
#include "commands/base64.hpp"
#include "commands/data_url.hpp"
#include "commands/png_encoder.hpp"

namespace {

using lumarello::commands::Bytes;

// Holds one test frame of a benchmark size: the synthetic desktop's RGBA pixels and the PNG made
// from them, so the base64 and decoding benchmarks work on a realistically compressed payload.
struct Frame {
  std::uint32_t width;
  std::uint32_t height;
  std::vector<std::uint8_t> pixels;
  Bytes png;
};

// The frame of the benchmark's size arguments, made once.
const Frame& frame(const benchmark::State& state) {
  static Frame full_hd{1920, 1080, {}, {}};
  static Frame ultra_hd{3840, 2160, {}, {}};
  // Any first argument other than 1920 picks the 3840 x 2160 frame; size_arguments registers only
  // those two sizes.
  Frame& f = state.range(0) == 1920 ? full_hd : ultra_hd;
  // Pixels and PNG are built on the first call for each size and reused afterwards, so this setup
  // stays outside every timed loop; std::get throws if the encoder reports a failure.
  if (f.pixels.empty()) {
    f.pixels = lumarello::bench::desktop_frame(f.width, f.height);
    f.png = std::get<Bytes>(lumarello::commands::encode_png_rgba(f.width, f.height, f.pixels));
  }
  return f;
}

// Each benchmark runs once per screen size, and UseRealTime reports wall time rather than CPU
// time.
void size_arguments(benchmark::internal::Benchmark* b) {
  b->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMillisecond)->UseRealTime();
}

void EncodePng(benchmark::State& state) {
  const Frame& f = frame(state);
  std::size_t size = 0;
  for (auto _ : state) {
    auto png = lumarello::commands::encode_png_rgba(f.width, f.height, f.pixels);
    size = std::get<Bytes>(png).size();
    benchmark::DoNotOptimize(size);
  }
  // Throughput counts raw RGBA input, 1920 x 1080 x 4 = 8294400 bytes per iteration; png_bytes is
  // the compressed size from the last run.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.pixels.size()));
  state.counters["png_bytes"] = static_cast<double>(size);
}
BENCHMARK(EncodePng)->Apply(size_arguments);

void EncodeBase64(benchmark::State& state) {
  const Frame& f = frame(state);
  for (auto _ : state) {
    auto text = lumarello::commands::make_data_url("image/png", f.png);
    benchmark::DoNotOptimize(text.data());
  }
  // Throughput counts PNG bytes going in, not the base64 text coming out.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.png.size()));
}
BENCHMARK(EncodeBase64)->Apply(size_arguments);

void DecodeDataUrl(benchmark::State& state) {
  const Frame& f = frame(state);
  const std::string url = lumarello::commands::make_data_url("image/png", f.png);
  for (auto _ : state) {
    auto bytes = lumarello::commands::decode_data_url_payload(url);
    // value() throws if decoding fails, so a broken round trip stops the run instead of timing an
    // error path.
    benchmark::DoNotOptimize(bytes.value().data());
  }
  // Counted on the whole URL text, header included.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * url.size()));
}
BENCHMARK(DecodeDataUrl)->Apply(size_arguments);

// The same decoding on the raw pixels' base64, a payload as large as an unpacked frame.
void DecodeDataUrlOfRawFrame(benchmark::State& state) {
  const Frame& f = frame(state);
  // For 1920 x 1080 the 8294400 raw bytes become 8294400 / 3 x 4 = 11059200 base64 characters.
  const std::string url = lumarello::commands::make_data_url("application/octet-stream", f.pixels);
  for (auto _ : state) {
    auto bytes = lumarello::commands::decode_data_url_payload(url);
    benchmark::DoNotOptimize(bytes.value().data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * url.size()));
}
BENCHMARK(DecodeDataUrlOfRawFrame)->Apply(size_arguments);

}  // namespace

BENCHMARK_MAIN();

// format_real beside snprintf("%.15E") and std::to_chars (scientific,
// precision 15) on two fixed corpora of a million doubles:
//   random:  uniformly random finite bit patterns (every exponent, subnormals);
//   typical: log-uniform magnitudes between 1e-5 and 1e5 with a random sign.
// Each iteration converts one value; the corpus is walked in order.
// format_real takes each double as it is; format_real_extended takes it
// widened on the unit, as a caller holding an extended value passes it;
// format_real_width_23 takes it as format_real does with its width given,
// which runs the general copy of the conversion.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "platform/x87.h"
#include "textio/real/format_real.h"

namespace {

constexpr std::size_t corpus_size = 1'000'000;

const std::vector<double>& random_bits() {
    static const std::vector<double> corpus = [] {
        std::mt19937_64 rng(20261213);
        std::vector<double> v;
        v.reserve(corpus_size);
        while (v.size() < corpus_size) {
            const std::uint64_t bits = rng();
            double d;
            std::memcpy(&d, &bits, sizeof d);
            if (std::isfinite(d)) v.push_back(d);
        }
        return v;
    }();
    return corpus;
}

const std::vector<double>& typical() {
    static const std::vector<double> corpus = [] {
        std::mt19937_64 rng(1213);
        std::uniform_real_distribution<double> exponent(-5.0, 5.0);
        std::vector<double> v;
        v.reserve(corpus_size);
        for (std::size_t i = 0; i < corpus_size; ++i) {
            const double magnitude = std::pow(10.0, exponent(rng));
            v.push_back((rng() & 1) ? -magnitude : magnitude);
        }
        return v;
    }();
    return corpus;
}

// Real is the type format_real takes the value in: double, as the other
// two do, or the extended format, which the caller loads and stores first.
// Width is the width asked: none, the program's own request, or the
// double's default width of 23 given outright, which makes the same text
// through the general copy of the conversion rather than the default
// request's own.
template <const std::vector<double>& (*Corpus)(), typename Real,
          std::int32_t Width = textio::real::no_width>
void BM_format_real(benchmark::State& state) {
    const std::vector<double>& values = Corpus();
    const std::uint16_t saved = platform::x87::control_word();
    platform::x87::reset_fpu();
    std::size_t i = 0;
    for (auto _ : state) {
        platform::CountedString text = textio::real::format_real(
            static_cast<Real>(values[i]), Width, -1, textio::real::kind_double);
        benchmark::DoNotOptimize(text);
        if (++i == values.size()) i = 0;
    }
    platform::x87::initialize();
    platform::x87::load_control_word(saved);
    state.SetItemsProcessed(state.iterations());
}

template <const std::vector<double>& (*Corpus)()>
void BM_snprintf(benchmark::State& state) {
    const std::vector<double>& values = Corpus();
    char text[64];
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(std::snprintf(text, sizeof text, "%.15E", values[i]));
        benchmark::ClobberMemory();
        if (++i == values.size()) i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}

template <const std::vector<double>& (*Corpus)()>
void BM_to_chars(benchmark::State& state) {
    const std::vector<double>& values = Corpus();
    char text[64];
    std::size_t i = 0;
    for (auto _ : state) {
        auto r = std::to_chars(text, text + sizeof text, values[i], std::chars_format::scientific, 15);
        benchmark::DoNotOptimize(r.ptr);
        benchmark::ClobberMemory();
        if (++i == values.size()) i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_format_real<random_bits, double>)->Name("format_real/random");
BENCHMARK(BM_format_real<random_bits, long double>)->Name("format_real_extended/random");
BENCHMARK(BM_format_real<random_bits, double, 23>)->Name("format_real_width_23/random");
BENCHMARK(BM_snprintf<random_bits>)->Name("snprintf/random");
BENCHMARK(BM_to_chars<random_bits>)->Name("to_chars/random");
BENCHMARK(BM_format_real<typical, double>)->Name("format_real/typical");
BENCHMARK(BM_format_real<typical, long double>)->Name("format_real_extended/typical");
BENCHMARK(BM_format_real<typical, double, 23>)->Name("format_real_width_23/typical");
BENCHMARK(BM_snprintf<typical>)->Name("snprintf/typical");
BENCHMARK(BM_to_chars<typical>)->Name("to_chars/typical");

}  // namespace

BENCHMARK_MAIN();

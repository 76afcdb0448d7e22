// The portable sine, cosine and logarithm against the C library's (glibc),
// side by side in one run, on the renderer's own arguments and on random
// ones. Each benchmark maps an argument array to a result array; the time
// per item is the cost of one call. Columns:
//   Glibc        std::sin, std::cos, std::log (what anyone writes first);
//                GlibcSinPlusCos calls std::sin and std::cos, which GCC
//                merges into one sincos call
//   Portable     morvane::Sine, Cosine, SineCosine, NaturalLog
//   DoubleDouble the accurate path alone (the double-double Taylor series
//                that every call used to take), for comparison
// Every portable benchmark checks that its results are bit-identical to the
// accurate path's (the correctly rounded results, computed once at set-up)
// and reports how many of its arguments needed that path ("fallbacks"); the
// glibc benchmarks report how many of their results differ ("differing").
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "numeric/accurate_math.h"
#include "numeric/fast_path.h"
#include "numeric/portable_math.h"
#include "tests/support/renderer_math_arguments.h"

namespace morvane::bench {
namespace {

constexpr std::size_t kArgumentsPerSet = 1 << 14;

struct ArgumentSet {
    std::string name;
    std::vector<double> values;
};

// Every n-th value of a family, so that a set has kArgumentsPerSet values
// spread over the whole family.
std::vector<double> Sample(const std::vector<double>& family) {
    std::vector<double> values;
    for (std::size_t i = 0; i < kArgumentsPerSet; ++i) {
        values.push_back(family[i * family.size() / kArgumentsPerSet]);
    }
    return values;
}

std::vector<double> Uniform(double low, double high, std::uint64_t seed) {
    std::mt19937_64 engine(seed);
    std::vector<double> values;
    for (std::size_t i = 0; i < kArgumentsPerSet; ++i) {
        const double unit = static_cast<double>(engine() >> 11) * 0x1.0p-53;
        values.push_back(low + (high - low) * unit);
    }
    return values;
}

// |x| = 2^e with e uniform in [low, high], random sign if `signed_`.
std::vector<double> LogUniform(double low, double high, bool signed_, std::uint64_t seed) {
    std::vector<double> values = Uniform(low, high, seed);
    for (std::size_t i = 0; i < values.size(); ++i) {
        values[i] = std::exp2(values[i]) * (signed_ && (i % 2 == 1) ? -1.0 : 1.0);
    }
    return values;
}

std::vector<ArgumentSet> TrigSets() {
    std::vector<ArgumentSet> sets;
    for (const MathArguments& family : RendererTrigArguments()) {
        if (family.name != "LoadTables") {  // computed once per load, not per frame
            sets.push_back({"Renderer" + family.name, Sample(family.values)});
        }
    }
    sets.push_back({"UniformPi", Uniform(-3.14159265358979, 3.14159265358979, 1)});
    sets.push_back({"Uniform1e6", Uniform(-1e6, 1e6, 2)});
    sets.push_back({"Huge1e8To1e300", LogUniform(27.0, 997.0, true, 3)});
    return sets;
}

std::vector<ArgumentSet> LogSets() {
    return {{"RendererSwell", Sample(RendererLogArguments())},
            {"Uniform0To1000", Uniform(0x1.0p-20, 1000.0, 4)},
            {"WholeRange", LogUniform(-1020.0, 1020.0, false, 5)}};
}

using Function = double (*)(double);

double GlibcSin(double x) {
    return std::sin(x);
}
double GlibcCos(double x) {
    return std::cos(x);
}
double GlibcLog(double x) {
    return std::log(x);
}

std::uint64_t Bits(double value) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Counts the results that differ from the oracle's, bit for bit.
long Differing(const std::vector<double>& results, const std::vector<double>& oracle) {
    long count = 0;
    for (std::size_t i = 0; i < results.size(); ++i) {
        count += Bits(results[i]) != Bits(oracle[i]) ? 1 : 0;
    }
    return count;
}

std::vector<double> Map(Function f, const std::vector<double>& in) {
    std::vector<double> out(in.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
        out[i] = f(in[i]);
    }
    return out;
}

long Fallbacks(FastResult (*fast)(double) noexcept, const std::vector<double>& in) {
    long count = 0;
    for (const double x : in) {
        count += fast(x).certain ? 0 : 1;
    }
    return count;
}

// One function over one set; `portable` ones must match the oracle exactly
// and report their fallbacks (none when negative).
void MapBenchmark(benchmark::State& state, Function f, const std::vector<double>* in,
                  const std::vector<double>* oracle, bool portable, long fallbacks) {
    std::vector<double> out(in->size());
    for (auto _ : state) {
        for (std::size_t i = 0; i < in->size(); ++i) {
            out[i] = f((*in)[i]);
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    const long differing = Differing(out, *oracle);
    if (portable && differing != 0) {
        state.SkipWithError("results differ from the correctly rounded ones");
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(in->size()));
    if (!portable) {
        state.counters["differing"] = static_cast<double>(differing);
    } else if (fallbacks >= 0) {
        state.counters["fallbacks"] = static_cast<double>(fallbacks);
    }
}

// Sine and cosine together: the portable SineCosine against std::sin and
// std::cos of the same argument, checked on both results.
template <bool kPortable>
void BothBenchmark(benchmark::State& state, const std::vector<double>* in,
                   const std::vector<double>* sineOracle, const std::vector<double>* cosineOracle,
                   long fallbacks) {
    std::vector<double> sines(in->size());
    std::vector<double> cosines(in->size());
    for (auto _ : state) {
        for (std::size_t i = 0; i < in->size(); ++i) {
            const double x = (*in)[i];
            if constexpr (kPortable) {
                SineCosine(x, &sines[i], &cosines[i]);
            } else {
                sines[i] = std::sin(x);
                cosines[i] = std::cos(x);
            }
        }
        benchmark::DoNotOptimize(sines.data());
        benchmark::DoNotOptimize(cosines.data());
        benchmark::ClobberMemory();
    }
    const long differing = Differing(sines, *sineOracle) + Differing(cosines, *cosineOracle);
    if (kPortable && differing != 0) {
        state.SkipWithError("results differ from the correctly rounded ones");
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(in->size()));
    state.counters[kPortable ? "fallbacks" : "differing"] =
        static_cast<double>(kPortable ? fallbacks : differing);
}

// The sets and their oracles live for the whole run.
struct TrigData {
    ArgumentSet set;
    std::vector<double> sines;
    std::vector<double> cosines;
    long sineFallbacks;
    long cosineFallbacks;
};

struct LogData {
    ArgumentSet set;
    std::vector<double> logs;
    long fallbacks;
};

std::vector<TrigData>& TrigRegistry() {
    static std::vector<TrigData> data;
    return data;
}

std::vector<LogData>& LogRegistry() {
    static std::vector<LogData> data;
    return data;
}

void Register(const std::string& name, Function f, const std::vector<double>& in,
              const std::vector<double>& oracle, bool portable, long fallbacks) {
    benchmark::RegisterBenchmark(name.c_str(), MapBenchmark, f, &in, &oracle, portable, fallbacks);
}

bool RegisterAll() {
    for (ArgumentSet& set : TrigSets()) {
        TrigRegistry().push_back({std::move(set), {}, {}, 0, 0});
    }
    for (TrigData& d : TrigRegistry()) {
        d.sines = Map(AccurateSine, d.set.values);
        d.cosines = Map(AccurateCosine, d.set.values);
        d.sineFallbacks = Fallbacks(SineFastPath, d.set.values);
        d.cosineFallbacks = Fallbacks(CosineFastPath, d.set.values);
        const std::string& n = d.set.name;
        Register("Sin/" + n + "/Glibc", GlibcSin, d.set.values, d.sines, false, 0);
        Register("Sin/" + n + "/Portable", Sine, d.set.values, d.sines, true, d.sineFallbacks);
        Register("Sin/" + n + "/DoubleDouble", AccurateSine, d.set.values, d.sines, true, -1);
        Register("Cos/" + n + "/Glibc", GlibcCos, d.set.values, d.cosines, false, 0);
        Register("Cos/" + n + "/Portable", Cosine, d.set.values, d.cosines, true,
                 d.cosineFallbacks);
        benchmark::RegisterBenchmark(("SinCos/" + n + "/GlibcSinPlusCos").c_str(),
                                     BothBenchmark<false>, &d.set.values, &d.sines, &d.cosines, 0L);
        benchmark::RegisterBenchmark(("SinCos/" + n + "/Portable").c_str(), BothBenchmark<true>,
                                     &d.set.values, &d.sines, &d.cosines,
                                     d.sineFallbacks + d.cosineFallbacks);
    }
    for (ArgumentSet& set : LogSets()) {
        LogRegistry().push_back({std::move(set), {}, 0});
    }
    for (LogData& d : LogRegistry()) {
        d.logs = Map(AccurateLog, d.set.values);
        d.fallbacks = Fallbacks(LogFastPath, d.set.values);
        const std::string& n = d.set.name;
        Register("Log/" + n + "/Glibc", GlibcLog, d.set.values, d.logs, false, 0);
        Register("Log/" + n + "/Portable", NaturalLog, d.set.values, d.logs, true, d.fallbacks);
        Register("Log/" + n + "/DoubleDouble", AccurateLog, d.set.values, d.logs, true, -1);
    }
    return true;
}

const bool kRegistered = RegisterAll();

}  // namespace
}  // namespace morvane::bench

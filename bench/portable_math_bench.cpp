// The portable sine, cosine and logarithm against glibc's and LLVM libc's,
// side by side in one run, on every argument range of
// bench/math_argument_sets.h. Names: <Function>/<Set>/<Variant>/<Mode>.
//
//   Function  Sin, Cos, SinCos (both of one argument), Log
//   Variant   Glibc     std::sin, std::cos, sincos, std::log, as a program
//                       calls them (glibc picks its FMA versions on a CPU
//                       with FMA, which the module's build may not use)
//             LlvmLibc  LLVM libc's correctly rounded functions
//                       (bench/llvm_libc_math.h), where the library is
//                       installed
//             Portable  morvane::Sine, Cosine, SineCosine, NaturalLog
//             Baseline  NaturalLog as compiled for the baseline instruction
//                       set (SSE2), the copy that runs on an x86-64 CPU
//                       without AVX (numeric/fast_path.h); on a CPU with AVX,
//                       Portable is the AVX copy (Log)
//             Accurate  the accurate path alone (numeric/accurate_math.h):
//                       what one fallback costs (Sin and Log)
//   Mode      Throughput  independent calls over the set, free to overlap,
//                         as in the renderer's and the analysis's loops
//             Latency     each argument made to depend on the previous
//                         result (x + zero * previous, with a zero the
//                         compiler cannot see), so that calls run one after
//                         another: argument to result, plus that link (a
//                         multiply and an add) in every variant alike
//
// Every variant maps the same arguments, and its results are compared bit
// for bit with the correctly rounded ones (the accurate path's, computed
// once at set-up): the portable and accurate variants must match exactly or
// the benchmark fails; the others report how many results differ
// ("differing"). Portable reports how many of its set's arguments need the
// accurate path ("fallbacks").
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "bench/math_argument_sets.h"
#include "numeric/accurate_math.h"
#include "numeric/fast_path.h"
#include "numeric/portable_math.h"

#ifdef MORVANE_BENCH_LLVM_LIBC
#include "bench/llvm_libc_math.h"
#endif

namespace morvane::bench {
namespace {

using Function = double (*)(double);
using PairFunction = void (*)(double, double*, double*);

double GlibcSin(double x) {
    return std::sin(x);
}
double GlibcCos(double x) {
    return std::cos(x);
}
void GlibcSinCos(double x, double* sine, double* cosine) {
    ::sincos(x, sine, cosine);
}
double GlibcLog(double x) {
    return std::log(x);
}

enum class Mode { kThroughput, kLatency };

std::uint64_t Bits(double value) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// The results that differ from the oracle's, bit for bit.
long Differing(const std::vector<double>& results, const std::vector<double>& oracle) {
    long count = 0;
    for (std::size_t i = 0; i < results.size(); ++i) {
        count += Bits(results[i]) != Bits(oracle[i]) ? 1 : 0;
    }
    return count;
}

// A zero that the compiler must treat as unknown, for the latency chain.
double OpaqueZero() {
    double zero = 0.0;
    benchmark::DoNotOptimize(zero);
    return zero;
}

void Map(Function f, Mode mode, const std::vector<double>& in, std::vector<double>& out,
         double zero) {
    if (mode == Mode::kThroughput) {
        for (std::size_t i = 0; i < in.size(); ++i) {
            out[i] = f(in[i]);
        }
        return;
    }
    double previous = 0.0;
    for (std::size_t i = 0; i < in.size(); ++i) {
        previous = f(in[i] + zero * previous);
        out[i] = previous;
    }
}

void MapPairs(PairFunction f, Mode mode, const std::vector<double>& in, std::vector<double>& first,
              std::vector<double>& second, double zero) {
    if (mode == Mode::kThroughput) {
        for (std::size_t i = 0; i < in.size(); ++i) {
            f(in[i], &first[i], &second[i]);
        }
        return;
    }
    double previous = 0.0;
    for (std::size_t i = 0; i < in.size(); ++i) {
        f(in[i] + zero * previous, &first[i], &second[i]);
        previous = first[i];
    }
}

// What every benchmark reports: the items, and either its differences from
// the oracle or, for an exact variant, a failure if there are any.
void Report(benchmark::State& state, std::size_t items, long differing, bool exact,
            long fallbacks) {
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(items));
    if (exact && differing != 0) {
        state.SkipWithError("results differ from the correctly rounded ones");
    }
    if (!exact) {
        state.counters["differing"] = static_cast<double>(differing);
    }
    if (fallbacks >= 0) {
        state.counters["fallbacks"] = static_cast<double>(fallbacks);
    }
}

// One variant of a one-result function over one set. `fallbacks` is
// negative for the variants that have none to report.
void SingleBenchmark(benchmark::State& state, Function f, Mode mode, const std::vector<double>* in,
                     const std::vector<double>* oracle, bool exact, long fallbacks) {
    std::vector<double> out(in->size());
    const double zero = OpaqueZero();
    for (auto _ : state) {
        Map(f, mode, *in, out, zero);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    Report(state, in->size(), Differing(out, *oracle), exact, fallbacks);
}

void PairBenchmark(benchmark::State& state, PairFunction f, Mode mode,
                   const std::vector<double>* in, const std::vector<double>* sineOracle,
                   const std::vector<double>* cosineOracle, bool exact, long fallbacks) {
    std::vector<double> sines(in->size());
    std::vector<double> cosines(in->size());
    const double zero = OpaqueZero();
    for (auto _ : state) {
        MapPairs(f, mode, *in, sines, cosines, zero);
        benchmark::DoNotOptimize(sines.data());
        benchmark::DoNotOptimize(cosines.data());
        benchmark::ClobberMemory();
    }
    Report(state, in->size(), Differing(sines, *sineOracle) + Differing(cosines, *cosineOracle),
           exact, fallbacks);
}

// The sets and their correctly rounded results live for the whole run.
struct TrigData {
    ArgumentSet set;
    std::vector<double> sines;
    std::vector<double> cosines;
};

struct LogData {
    ArgumentSet set;
    std::vector<double> logs;
};

std::vector<double> Oracle(double (*accurate)(double) noexcept, const std::vector<double>& in) {
    std::vector<double> out;
    out.reserve(in.size());
    for (const double x : in) {
        out.push_back(accurate(x));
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

struct Variant {
    const char* name;
    Function f;
    bool exact;
};

struct PairVariant {
    const char* name;
    PairFunction f;
    bool exact;
};

constexpr std::pair<Mode, const char*> kModes[] = {{Mode::kThroughput, "Throughput"},
                                                   {Mode::kLatency, "Latency"}};

void RegisterSingle(const std::string& prefix, const std::vector<Variant>& variants,
                    const std::vector<double>& in, const std::vector<double>& oracle,
                    long portableFallbacks) {
    for (const Variant& v : variants) {
        for (const auto& [mode, modeName] : kModes) {
            const bool accurate = std::string(v.name) == "Accurate";
            if (accurate && mode == Mode::kLatency) {
                continue;
            }
            const long fallbacks = std::string(v.name) == "Portable" ? portableFallbacks : -1;
            benchmark::RegisterBenchmark((prefix + v.name + "/" + modeName).c_str(),
                                         SingleBenchmark, v.f, mode, &in, &oracle, v.exact,
                                         fallbacks);
        }
    }
}

bool RegisterAll() {
    static std::vector<TrigData> trig;
    static std::vector<LogData> logs;
    for (ArgumentSet& set : TrigArgumentSets()) {
        trig.push_back({std::move(set), {}, {}});
    }
    for (ArgumentSet& set : LogArgumentSets()) {
        logs.push_back({std::move(set), {}});
    }

    std::vector<Variant> sines = {{"Glibc", GlibcSin, false}};
    std::vector<Variant> cosines = {{"Glibc", GlibcCos, false}};
    std::vector<PairVariant> pairs = {{"Glibc", GlibcSinCos, false}};
    std::vector<Variant> logarithms = {{"Glibc", GlibcLog, false}};
#ifdef MORVANE_BENCH_LLVM_LIBC
    sines.push_back({"LlvmLibc", morvane_llvm_libc_sin, false});
    cosines.push_back({"LlvmLibc", morvane_llvm_libc_cos, false});
    pairs.push_back({"LlvmLibc", morvane_llvm_libc_sincos, false});
    logarithms.push_back({"LlvmLibc", morvane_llvm_libc_log, false});
#endif
    sines.push_back({"Portable", Sine, true});
    sines.push_back({"Accurate", AccurateSine, true});
    cosines.push_back({"Portable", Cosine, true});
    pairs.push_back({"Portable", SineCosine, true});
    logarithms.push_back({"Portable", NaturalLog, true});
    logarithms.push_back({"Baseline", BaselineNaturalLog, true});
    logarithms.push_back({"Accurate", AccurateLog, true});

    for (TrigData& d : trig) {
        d.sines = Oracle(AccurateSine, d.set.values);
        d.cosines = Oracle(AccurateCosine, d.set.values);
        const long sineFallbacks = Fallbacks(SineFastPath, d.set.values);
        const long cosineFallbacks = Fallbacks(CosineFastPath, d.set.values);
        const std::string& n = d.set.name;
        RegisterSingle("Sin/" + n + "/", sines, d.set.values, d.sines, sineFallbacks);
        RegisterSingle("Cos/" + n + "/", cosines, d.set.values, d.cosines, cosineFallbacks);
        for (const PairVariant& v : pairs) {
            for (const auto& [mode, modeName] : kModes) {
                const long fallbacks =
                    std::string(v.name) == "Portable" ? sineFallbacks + cosineFallbacks : -1;
                benchmark::RegisterBenchmark(
                    ("SinCos/" + n + "/" + v.name + "/" + modeName).c_str(), PairBenchmark, v.f,
                    mode, &d.set.values, &d.sines, &d.cosines, v.exact, fallbacks);
            }
        }
    }
    for (LogData& d : logs) {
        d.logs = Oracle(AccurateLog, d.set.values);
        RegisterSingle("Log/" + d.set.name + "/", logarithms, d.set.values, d.logs,
                       Fallbacks(LogFastPath, d.set.values));
    }
    return true;
}

const bool kRegistered = RegisterAll();

}  // namespace
}  // namespace morvane::bench

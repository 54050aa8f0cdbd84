// The benchmark programs' main: a case that ends with an error
// (state.SkipWithError: pixels unlike SDL's, people that do not walk, a
// start that fails) fails the program with exit status 1; Google
// Benchmark itself reports it and ends with 0.
#pragma once

#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace bench {

// A suite home of this run's own (ZEPHYRHOLMS_HOME), made at the first call
// in the temporary folder and removed when the program ends; empty when it
// cannot be made. Kept on the heap: it outlives the static objects, which
// end before the removal runs.
inline const std::string& BenchHome() {
  static const std::string* home = [] {
    auto* path = new std::string(std::filesystem::temp_directory_path().string() + "/zeph-bench-home-XXXXXX");
    if (::mkdtemp(&(*path)[0]) == nullptr) {
      path->clear();
      return path;
    }
    ::setenv("ZEPHYRHOLMS_HOME", path->c_str(), 1);
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(BenchHome(), ec);
    });
    return path;
  }();
  return *home;
}

// The display the command line asks for, counting the runs with an error.
class ErrorCountingReporter : public benchmark::BenchmarkReporter {
 public:
  ErrorCountingReporter() : display_(benchmark::CreateDefaultDisplayReporter()) {}
  bool ReportContext(const Context& context) override { return display_->ReportContext(context); }
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) errors_ += run.error_occurred ? 1 : 0;
    display_->ReportRuns(runs);
  }
  void Finalize() override { display_->Finalize(); }
  int Errors() const { return errors_; }

 private:
  std::unique_ptr<benchmark::BenchmarkReporter> display_;
  int errors_ = 0;
};

// Runs the cases the command line picks; 1 when one ended with an error.
inline int RunBenchmarks() {
  ErrorCountingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  return reporter.Errors() > 0 ? 1 : 0;
}

}  // namespace bench

#define ZEPH_BENCHMARK_MAIN()                                           \
  int main(int argc, char** argv) {                                     \
    benchmark::Initialize(&argc, argv);                                 \
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;   \
    const int status = bench::RunBenchmarks();                          \
    benchmark::Shutdown();                                              \
    return status;                                                      \
  }

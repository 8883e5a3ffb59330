// Tracing a large message against a plain buffered copy of the same file.
// The tracer reads and writes through the text-file layer and looks at every
// line, so some cost above the copy is expected; the aim is at most 1.5x.
//
// Each traced message also writes its two report lines to the console (the
// terminal, or standard error without one).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "context/run_context.h"
#include "platform/dos_file.h"
#include "platform/dos_path.h"
#include "platform/file_ops.h"
#include "route/trace_message.h"

namespace {

constexpr size_t kMessageBytes = 4 << 20;
constexpr size_t kCopyBufferBytes = 16384;  // as the text files buffer
constexpr const char* kMessageName = "MBIG.MSG";
constexpr const char* kCopyName = "MBIG.CPY";
constexpr const char* kLineCopyName = "MBIG.LIN";

// Text of ordinary message lines, about 70 bytes each, with empty lines
// between paragraphs, then a Route line and the origin line.
std::string LargeMessage() {
  static const char* const kWords[] = {"the",    "mail",  "bundle", "went",    "out",  "at",
                                       "night",  "and",   "came",   "back",    "with", "news",
                                       "from",   "every", "node",   "in",      "our",  "net",
                                       "please", "reply", "soon",   "regards", "sysop"};
  std::string text = "From: Tester One\r\nTo: Everybody Else\r\nSubject: a long one\r\n";
  unsigned seed = 12345;
  std::string line;
  int lines = 0;
  while (text.size() < kMessageBytes) {
    seed = seed * 1103515245u + 12345u;
    const char* word = kWords[(seed >> 16) % (sizeof kWords / sizeof kWords[0])];
    if (line.size() + std::string(word).size() + 1 > 70) {
      text += line + "\r\n";
      line.clear();
      if (++lines % 12 == 0) text += "\r\n";
    }
    if (!line.empty()) line += ' ';
    line += word;
  }
  text += line + "\r\n--- Mailer\r\nRoute: 100/1m9 101/205\r\n.ORIGIN: Big Board (101/205)\r\n";
  return text;
}

void WriteHost(const char* name, const std::string& bytes) {
  FILE* out = std::fopen(name, "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), out);
  std::fclose(out);
}

size_t HostSize(const char* name) {
  std::error_code error;
  return static_cast<size_t>(std::filesystem::file_size(name, error));
}

hpw::RunContext& Run() {
  static hpw::RunContext run;
  return run;
}

void BM_TraceMessage(benchmark::State& state) {
  hpw::RunContext& run = Run();
  for (auto _ : state) {
    bool changed = hpw::TraceMessage(run, kMessageName);
    benchmark::DoNotOptimize(changed);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * HostSize(kMessageName)));
}

void BM_PlainCopy(benchmark::State& state) {
  char buffer[kCopyBufferBytes];
  for (auto _ : state) {
    // A new file each time, as the tracer's copy is: emptying the old one
    // instead makes the file system write it out at once on close.
    unlink(kCopyName);
    int in = open(kMessageName, O_RDONLY);
    int out = open(kCopyName, O_WRONLY | O_CREAT | O_EXCL, 0644);
    ssize_t got;
    while ((got = read(in, buffer, sizeof buffer)) > 0) {
      if (write(out, buffer, static_cast<size_t>(got)) != got) state.SkipWithError("write failed");
    }
    close(in);
    close(out);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * HostSize(kMessageName)));
}

// The same copy line by line through the text-file layer: what is left of
// the tracer's cost above this is its looking at the lines.
void BM_TextLineCopy(benchmark::State& state) {
  std::string line;
  for (auto _ : state) {
    unlink(kLineCopyName);
    hpw::TextFile in, out;
    hpw::AssignText(in, kMessageName);
    hpw::AssignText(out, kLineCopyName);
    if (hpw::ResetText(in) != 0 || hpw::RewriteText(out) != 0) state.SkipWithError("open failed");
    bool at_end = false;
    while (hpw::EofText(in, &at_end) == 0 && !at_end) {
      hpw::ReadWholeLine(in, &line);
      hpw::WriteText(out, line);
      hpw::WriteLineEnd(out);
    }
    hpw::CloseText(in);
    hpw::CloseText(out);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * HostSize(kMessageName)));
}

// The file system's own work varies a lot from pass to pass on a shared
// machine; the best of several passes is what each side costs at least.
double Fastest(const std::vector<double>& times) {
  return *std::min_element(times.begin(), times.end());
}

BENCHMARK(BM_PlainCopy)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(9)
    ->ComputeStatistics("min", Fastest);
BENCHMARK(BM_TextLineCopy)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(9)
    ->ComputeStatistics("min", Fastest);
BENCHMARK(BM_TraceMessage)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(9)
    ->ComputeStatistics("min", Fastest);

// Keeps each benchmark's time per iteration for the ratio printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    // Over repetitions the fastest pass stands for the benchmark.
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      const bool fastest = run.run_type == Run::RT_Aggregate && run.aggregate_name == "min";
      if (fastest) {
        Times[run.run_name.function_name] = run.GetAdjustedRealTime();
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> Times;
};

// A temporary folder as drive C: and the current directory, holding the
// message and the log.
bool SetUpDrive(std::string* root) {
  char pattern[] = "/tmp/hpwbenchXXXXXX";
  if (mkdtemp(pattern) == nullptr) return false;
  *root = pattern;
  setenv("DOSDRIVE_C", pattern, 1);
  hpw::ReloadDriveTable();
  if (chdir(pattern) != 0) return false;
  hpw::ForgetCurrentDirectory();
  hpw::RunContext& run = Run();
  hpw::AssignText(run.LogFile, "C:\\HOPWARD.LOG");
  if (hpw::RewriteText(run.LogFile) != 0) return false;
  run.OwnNetNode = "101/205";
  run.OwnNodeDotNet = "205.101";
  run.DestNetNode = "101/300";
  run.HourStamp = "tu14";
  run.Indent = 3;
  WriteHost(kMessageName, LargeMessage());
  // One pass first, so that every timed pass sees the same, rewritten file.
  hpw::TraceMessage(run, kMessageName);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  std::string root;
  if (!SetUpDrive(&root)) {
    std::fprintf(stderr, "trace_bench: cannot set up the temporary drive\n");
    return 1;
  }
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  hpw::CloseText(Run().LogFile);
  std::error_code ignored;
  std::filesystem::remove_all(root, ignored);

  const double copy = reporter.Times["BM_PlainCopy"];
  const double lines = reporter.Times["BM_TextLineCopy"];
  const double trace = reporter.Times["BM_TraceMessage"];
  if (copy > 0 && trace > 0) {
    std::printf("TraceMessage / plain copy: %.2fx (target <= 1.5x)\n", trace / copy);
  }
  if (lines > 0 && trace > 0) std::printf("TraceMessage / text line copy: %.2fx\n", trace / lines);
  benchmark::Shutdown();
  return 0;
}

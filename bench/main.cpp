// The benchmark program: Google Benchmark's console report, then a table of
// the ratios that the compositing benchmarks (composite_bench.cpp) are
// judged by, all from figures of this one run: ours tiled against pixman's
// operator of the same name, against our flat routine over the same pixels,
// and against the memory limit (two reads and one write per pixel, over
// flat rows and in the tile walk's order); then
// the glyph compositing paths (glyph_bench.cpp) against pixman's OVER; then
// single benchmarks against their peer (the loupe against pixman).
//
// With --benchmark_repetitions the medians are compared. On a shared host
// add --benchmark_enable_random_interleaving=true: the repetitions of ours
// and of the peer then alternate, so the host's slow spells fall on both.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (run.run_type == Run::RT_Aggregate && !median) continue;
      const auto rate = run.counters.find("Mpx/s");
      if (rate == run.counters.end()) continue;
      const std::string name = run.run_name.function_name;
      // A median replaces the single runs of the same benchmark.
      if (median || !medians_.count(name)) rates_[name] = rate->second.value;
      if (median) medians_[name] = true;
      if (!seen_.count(name)) {
        seen_[name] = true;
        order_.push_back(name);
      }
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    PrintCompositeTable();
    PrintGlyphTable();
    PrintPairTable();
  }

 private:
  double Rate(const std::string& name) const {
    const auto it = rates_.find(name);
    return it == rates_.end() ? 0 : it->second;
  }

  // "Composite/<content>/<row>/tiled" with its flat and pixman partners.
  void PrintCompositeTable() const {
    bool header = false;
    for (const std::string& name : order_) {
      const std::string prefix = "Composite/", suffix = "/tiled";
      if (name.rfind(prefix, 0) != 0 || name.size() < suffix.size() ||
          name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
        continue;
      const std::string base = name.substr(0, name.size() - suffix.size());
      const std::string content = base.substr(prefix.size(), base.find('/', prefix.size()) - prefix.size());
      const double tiled = Rate(name), flat = Rate(base + "/flat");
      const double limit = Rate("MemoryLimit/" + content + "/2r1w");
      const double tiledLimit = Rate("MemoryLimit/" + content + "/2r1w-tiled");
      const auto [peerName, peer] = PixmanPeer(base, false);
      if (!header) {
        std::printf("\n%-34s %9s %9s %9s %-21s %8s %8s %8s %8s\n", "composite (layer Mpx/s)", "tiled", "flat",
                    "peer", "peer op", "/peer", "/flat", "/limit", "/tlimit");
        header = true;
      }
      auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
      std::printf("%-34s %9.0f %9.0f %9.0f %-21s %8.2f %8.2f %8.2f %8.2f\n", base.substr(prefix.size()).c_str(),
                  tiled, flat, peer, peerName.empty() ? "-" : peerName.c_str(), ratio(tiled, peer), ratio(tiled, flat),
                  ratio(tiled, limit), ratio(tiled, tiledLimit));
    }
    for (const std::string& name : order_)
      if (name.rfind("MemoryLimit/", 0) == 0) std::printf("%-34s %9.0f Mpx/s\n", name.c_str(), Rate(name));
    // "Composite/<content>/<row>/document" against pixman over the same
    // bands, and against the same layers one at a time (tiled).
    header = false;
    for (const std::string& name : order_) {
      if (name.rfind("Composite/", 0) != 0 || !EndsWith(name, "/document")) continue;
      const std::string base = name.substr(0, name.size() - std::string("/document").size());
      const auto [peerName, peer] = PixmanPeer(base, true);
      if (!header) {
        std::printf("\n%-34s %9s %9s %-21s %8s %8s\n", "document (layer Mpx/s)", "document", "peer", "peer op",
                    "/peer", "/tiled");
        header = true;
      }
      auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
      const double document = Rate(name);
      std::printf("%-34s %9.0f %9.0f %-21s %8.2f %8.2f\n", base.substr(std::string("Composite/").size()).c_str(),
                  document, peer, peerName.empty() ? "-" : peerName.c_str(), ratio(document, peer),
                  ratio(document, Rate(base + "/tiled")));
    }
  }

  // The pixman case beside "<base>/…" (its name after base, its rate): the
  // per-layer one, or the one over the document's bands.
  std::pair<std::string, double> PixmanPeer(const std::string& base, bool banded) const {
    for (const auto& [other, value] : rates_)
      if (other.rfind(base + "/pixman-", 0) == 0 && EndsWith(other, "-banded") == banded)
        return {other.substr(base.size() + 1), value};
    return {std::string(), 0.0};
  }

  static bool EndsWith(const std::string& s, const std::string& end) {
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
  }

  // "GlyphComposite/<path>" against "GlyphComposite/pixman-over".
  void PrintGlyphTable() const {
    const std::string prefix = "GlyphComposite/", peer = prefix + "pixman-over";
    const double peerRate = Rate(peer);
    if (peerRate <= 0) return;
    std::printf("\n%-34s %9s %8s\n", "glyphs (glyph Mpx/s)", "rate", "/pixman");
    for (const std::string& name : order_)
      if (name.rfind(prefix, 0) == 0 && name != peer)
        std::printf("%-34s %9.0f %8.2f\n", name.substr(prefix.size()).c_str(), Rate(name), Rate(name) / peerRate);
  }

  // Single benchmarks against their peer: rate / peer rate and the goal.
  void PrintPairTable() const {
    struct Pair {
      const char* ours;
      const char* peer;
      double goal;
    };
    static const Pair kPairs[] = {{"Loupe/ShowImage", "Loupe/pixman-nearest-over", 0.5}};
    bool header = false;
    for (const Pair& pair : kPairs) {
      const double ours = Rate(pair.ours), peer = Rate(pair.peer);
      if (ours <= 0 || peer <= 0) continue;
      if (!header) {
        std::printf("\n%-34s %9s %9s %8s %6s\n", "against a peer (Mpx/s)", "rate", "peer", "/peer", "goal");
        header = true;
      }
      std::printf("%-34s %9.0f %9.0f %8.2f %6.2f\n", pair.ours, ours, peer, ours / peer, pair.goal);
    }
  }

  std::map<std::string, double> rates_;
  std::map<std::string, bool> medians_, seen_;
  std::vector<std::string> order_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

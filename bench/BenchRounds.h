#pragma once

#include <algorithm>
#include <cstdio>
#include <vector>

// Figures of repeated rounds on a shared machine: the median with the range
// it moved in.
struct BenchRounds {
  std::vector<double> values;

  void add(double value) { values.push_back(value); }
  bool empty() const { return values.empty(); }
  double median() const {
    if (values.empty()) return 0;
    std::vector<double> sorted = values;
    std::sort(sorted.begin(), sorted.end());
    const std::size_t n = sorted.size();
    return n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
  }
  double min() const { return values.empty() ? 0 : *std::min_element(values.begin(), values.end()); }
  double max() const { return values.empty() ? 0 : *std::max_element(values.begin(), values.end()); }
  // "12.3 (11.9–13.0)" with the given printf format for each number.
  void print(const char* format = "%.2f") const {
    std::printf(format, median());
    std::printf(" (");
    std::printf(format, min());
    std::printf("–");
    std::printf(format, max());
    std::printf(")");
  }
};

#pragma once

#include <cstdint>
#include <vector>

struct AVFilterGraph;
struct AVFilterContext;
struct AVFrame;

// Plays 48 kHz stereo float sound faster or slower with its pitch kept
// (libavfilter's atempo). A rate of 1 passes the sound through untouched.
class TempoFilter {
public:
  explicit TempoFilter(double rate = 1.0);
  ~TempoFilter();
  TempoFilter(const TempoFilter&) = delete;
  TempoFilter& operator=(const TempoFilter&) = delete;

  double rate() const { return rate_; }
  // Starts over at another rate, dropping whatever is inside.
  void reset(double rate);
  // Feeds sample frames; appends what comes out to out. frames 0 ends the sound
  // and drains the filter.
  void process(const float* samples, std::int64_t frames, std::vector<float>& out);

private:
  void build();
  void release();
  void drain(std::vector<float>& out);

  double rate_;
  AVFilterGraph* graph_ = nullptr;
  AVFilterContext* source_ = nullptr;
  AVFilterContext* sink_ = nullptr;
  AVFrame* frame_ = nullptr;
  std::int64_t pts_ = 0;
  bool ended_ = false;
};

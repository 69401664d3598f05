/*
 * Runs a thread that reads sound in pieces, passes it through the tempo filter into a pending
 * buffer and writes that to the output as room allows. start() and stop() only flush the output,
 * change the shared state and raise serial_ under the mutex. The thread compares its own copy of
 * serial_, and on a difference drops its pending sound and seeks anew, so reader_ and tempo_ are
 * used by that thread alone once it runs.
 */
#include "Features/Captions/Playback/AudioPump.h"

#include "Core/Errors.h"

#include <chrono>

namespace {

constexpr std::int64_t piece = 1024;

}

AudioPump::AudioPump(const CaptionComposition& composition, std::shared_ptr<AudioOutput> output)
    : output_(std::move(output)), reader_(composition) {
  thread_ = std::jthread([this](std::stop_token stop) { run(stop); });
}

AudioPump::~AudioPump() {
  thread_.request_stop();
  {
    // Notifying under the lock keeps the wake-up from falling between the thread's check and its
    // wait, which would delay the join by up to a second.
    std::lock_guard lock(mutex_);
    changed_.notify_all();
  }
  thread_.join();
}

std::int64_t AudioPump::start(std::int64_t outputTicks, double rate) {
  std::lock_guard lock(mutex_);
  // The thread writes only under this lock and after checking the serial, so no older sound can
  // follow the flush.
  output_->flush();
  ++serial_;
  running_ = true;
  from_ = outputTicks;
  rate_ = rate;
  ended_ = false;
  error_ = nullptr;
  changed_.notify_all();
  return output_->handedOver();
}

void AudioPump::stop() {
  std::lock_guard lock(mutex_);
  ++serial_;
  running_ = false;
  output_->flush();
  changed_.notify_all();
}

bool AudioPump::ended() const {
  std::lock_guard lock(mutex_);
  return running_ && ended_;
}

std::exception_ptr AudioPump::error() const {
  std::lock_guard lock(mutex_);
  return error_;
}

void AudioPump::run(std::stop_token stop) {
  std::uint64_t serial = 0;
  bool finished = true;
  std::vector<float> samples(std::size_t(piece) * AudioOutput::channels), pending;
  std::size_t sent = 0;  // floats of pending already written
  bool blocked = false;  // the output took only part of pending
  while (!stop.stop_requested()) {
    {
      std::unique_lock lock(mutex_);
      // A finished thread is woken by start(), but nothing signals that the output has room, so a
      // blocked one looks again every 5 ms.
      if (serial == serial_ && (finished || blocked))
        // Waiting for a start, or for the output to make room.
        changed_.wait_for(lock, std::chrono::milliseconds(finished ? 1000 : 5),
                          [&] { return stop.stop_requested() || serial != serial_; });
      if (stop.stop_requested()) break;
      if (serial != serial_) {
        serial = serial_;
        pending.clear();
        sent = 0;
        blocked = false;
        finished = !running_;
        if (running_) {
          try {
            reader_.seek(from_);
            tempo_.reset(rate_);
          } catch (...) {
            error_ = std::current_exception();
            finished = true;
          }
        }
      }
      if (finished) continue;
      if (sent < pending.size()) {
        const std::int64_t frames = std::int64_t(pending.size() - sent) / AudioOutput::channels;
        // sent counts floats and write() counts frames: if 300 of 1024 frames are taken, sent
        // grows by 600 and the rest waits, with no further reading until it is gone.
        sent += std::size_t(output_->write(pending.data() + sent, frames)) * AudioOutput::channels;
        blocked = sent < pending.size();
        if (blocked) continue;
        pending.clear();
        sent = 0;
      }
    }
    // Read outside the lock: a start() meanwhile throws this piece away.
    try {
      const std::int64_t got = reader_.read(samples.data(), piece);
      tempo_.process(samples.data(), got, pending);
      if (got == 0) {
        std::lock_guard lock(mutex_);
        if (serial == serial_) {
          sent = 0;
          while (sent < pending.size()) {
            const std::int64_t frames = std::int64_t(pending.size() - sent) / AudioOutput::channels;
            const std::int64_t wrote = output_->write(pending.data() + sent, frames);
            if (wrote == 0) break;
            sent += std::size_t(wrote) * AudioOutput::channels;
          }
          // If the output fills up here, the top of the loop writes the remainder, and a later
          // read that returns 0 sets ended_.
          blocked = sent < pending.size();
          if (!blocked) {
            ended_ = true;
            finished = true;
            pending.clear();
            sent = 0;
          }
        }
      }
    } catch (const Cancelled&) {
      break;
    } catch (...) {
      std::lock_guard lock(mutex_);
      // An error from a superseded start is not reported; the new serial also sets finished afresh
      // at the top of the loop.
      if (serial == serial_) error_ = std::current_exception();
      finished = true;
    }
  }
}

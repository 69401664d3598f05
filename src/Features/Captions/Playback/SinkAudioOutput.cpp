#include "Features/Captions/Playback/SinkAudioOutput.h"

#include "Features/Captions/Playback/NullAudioOutput.h"

#include <QAudioFormat>
#include <QAudioSink>
#include <QIODevice>
#include <QMediaDevices>
#include <QThread>
#include <QTimer>

#include <vector>

// Moves queued sound into the sink as it makes room, and keeps the counters.
class SinkFeeder : public QObject {
public:
  SinkFeeder(SinkAudioOutput& owner, QAudioDevice device) : owner_(owner), device_(std::move(device)) {}

  void open() {
    QAudioFormat format;
    format.setSampleRate(AudioOutput::sampleRate);
    format.setChannelCount(AudioOutput::channels);
    format.setSampleFormat(QAudioFormat::Float);
    sink_ = new QAudioSink(device_, format, this);
    sink_->setBufferSize(AudioOutput::sampleRate / 10 * bytesPerFrame);
    io_ = sink_->start();
    sink_->suspend();
    timer_ = new QTimer(this);
    timer_->setTimerType(Qt::PreciseTimer);
    connect(timer_, &QTimer::timeout, this, [this] { feed(); });
    timer_->start(5);
  }

  void setActive(bool active) {
    if (!sink_) return;
    active ? sink_->resume() : sink_->suspend();
    feed();
  }

  void close() {
    if (sink_) sink_->stop();
    delete sink_;
    sink_ = nullptr;
  }

private:
  static constexpr int bytesPerFrame = AudioOutput::channels * int(sizeof(float));

  void feed() {
    if (!sink_ || !io_) return;
    const qint64 room = sink_->bytesFree() / bytesPerFrame;
    if (room > 0 && sink_->state() != QAudio::SuspendedState) {
      buffer_.resize(std::size_t(room) * AudioOutput::channels);
      const std::int64_t got = owner_.queue_.take(buffer_.data(), room);
      if (got > 0) {
        const qint64 wrote = io_->write(reinterpret_cast<const char*>(buffer_.data()), got * bytesPerFrame);
        if (wrote > 0) handed_ += wrote / bytesPerFrame;
      }
    }
    // processedUSecs() counts what the sink accepted; what it still buffers has not been heard yet.
    const qint64 buffered = std::max<qint64>(0, sink_->bufferSize() - sink_->bytesFree()) / bytesPerFrame;
    const qint64 accepted = sink_->processedUSecs() * AudioOutput::sampleRate / 1000000;
    owner_.handed_ = handed_;
    owner_.played_ = std::max<std::int64_t>(owner_.played_.load(), std::min<std::int64_t>(handed_, accepted - buffered));
  }

  SinkAudioOutput& owner_;
  QAudioDevice device_;
  QAudioSink* sink_ = nullptr;
  QIODevice* io_ = nullptr;
  QTimer* timer_ = nullptr;
  std::vector<float> buffer_;
  std::int64_t handed_ = 0;
};

SinkAudioOutput::SinkAudioOutput(const QAudioDevice& device)
    : queue_(sampleRate / 2), thread_(std::make_unique<QThread>()) {
  feeder_ = new SinkFeeder(*this, device);
  feeder_->moveToThread(thread_.get());
  QObject::connect(thread_.get(), &QThread::finished, feeder_, &QObject::deleteLater);
  thread_->start();
  QMetaObject::invokeMethod(feeder_, [f = feeder_] { f->open(); }, Qt::QueuedConnection);
}

SinkAudioOutput::~SinkAudioOutput() {
  QMetaObject::invokeMethod(feeder_, [f = feeder_] { f->close(); }, Qt::BlockingQueuedConnection);
  thread_->quit();
  thread_->wait();
}

void SinkAudioOutput::setActive(bool active) {
  QMetaObject::invokeMethod(feeder_, [f = feeder_, active] { f->setActive(active); }, Qt::QueuedConnection);
}

void SinkAudioOutput::flush() { queue_.clear(); }

std::int64_t SinkAudioOutput::write(const float* samples, std::int64_t frames) { return queue_.write(samples, frames); }

std::unique_ptr<AudioOutput> makeDeviceAudioOutput() {
  const QAudioDevice device = QMediaDevices::defaultAudioOutput();
  if (device.isNull()) return std::make_unique<NullAudioOutput>();
  return std::make_unique<SinkAudioOutput>(device);
}

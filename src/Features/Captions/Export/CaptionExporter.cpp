#include "Features/Captions/Export/CaptionExporter.h"

#include "Core/Errors.h"
#include "Features/Captions/Export/CaptionBlender.h"
#include "Features/Captions/Export/CaptionExportError.h"
#include "Features/Captions/Export/CaptionWorkers.h"
#include "Core/OutputFiles.h"
#include "Core/StoredFile.h"
#include "Features/Audio/CleanAudio.h"
#include "Core/WorkDirectory.h"
#include "Features/Captions/Export/MediaWriter.h"
#include "Features/Captions/Export/RenderedCaptions.h"
#include "Features/Captions/Export/SubtitleWriter.h"
#include "Features/Captions/Media/CompositionAudioReader.h"
#include "Features/Captions/Media/CompositionReadAhead.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace CaptionExporter {

namespace {

constexpr std::int64_t audioPiece = 1024;

void report(const Progress& onProgress, double value) {
  if (onProgress) onProgress(std::clamp(value, 0.0, 1.0));
}

// Runs a pass on a thread of its own, exportNiceSteps below the calling
// thread, so that the window and the player go first while an export runs. On
// Linux the nice value belongs to the thread and every thread it starts takes
// it over: the reader and the decoder's threads, the caption workers, the
// sound thread and the threads the encoder starts when it opens. A thread
// cannot be raised again without privilege, hence a new one, not the
// caller's. Whatever stops the pass early takes the partial file with it.
template <class Pass>
void passBelowThePlayer(const QString& output, Pass&& pass) {
  errno = 0;
  const int caller = getpriority(PRIO_PROCESS, id_t(gettid()));
  const int lowered = std::min((errno == 0 ? caller : 0) + exportNiceSteps, 19);
  std::exception_ptr failure;
  std::thread thread([&] {
    // Best effort: a pass that cannot be lowered still runs.
    setpriority(PRIO_PROCESS, id_t(gettid()), lowered);
    try {
      pass();
    } catch (...) {
      failure = std::current_exception();
    }
  });
  thread.join();
  if (!failure) return;
  QFile::remove(output);
  std::rethrow_exception(failure);
}

// How many frames of this size fit in `bytes`, within least...most: what a
// pass keeps in flight is bounded by memory (a 4K frame is 12 MB), not by count.
std::size_t framesWithin(std::size_t bytes, QSize size, std::size_t least, std::size_t most) {
  const std::size_t frame = std::max<std::size_t>(1, std::size_t(size.width()) * std::size_t(size.height()) * 3 / 2);
  return std::clamp(bytes / frame, least, std::max(least, most));
}

// The picture's decoder threads for a pass: libav's own choice (a thread more
// than there are cores, up to 16) but at most eight. Each frame thread holds a
// frame of its own, and the first frame comes out only once every thread has
// one: beyond eight they cost memory (a 4K frame is 12 MB) and a longer wait
// at the start, while eight decode well ahead of what the encoder takes.
int passDecoderThreads() { return std::min(QThread::idealThreadCount() + 1, 8); }

// Reads and encodes the sound on a thread of its own, a few seconds ahead of the
// video, and hands the packets to the video's thread to write. Each block of
// sound is tagged with how much sound came before it, so that the video's
// thread writes exactly the packets that encoding the sound in step with the
// frames would have written by then, in the same order.
class SoundAhead {
public:
  SoundAhead(CompositionAudioReader& sound, MediaWriter& writer)
      : sound_(sound), writer_(writer), thread_([this] { produce(); }) {}
  ~SoundAhead() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
  }

  // The packets of the blocks read while less than `seconds` of sound had been
  // handed to the encoder. Rethrows a read or encoding error.
  void writeUntil(double seconds) {
    std::vector<LibAv::Packet> packets;
    {
      std::unique_lock lock(mutex_);
      for (;;) {
        changed_.wait(lock, [this] { return !blocks_.empty() || ended_; });
        if (blocks_.empty() || blocks_.front().before >= seconds) break;
        for (LibAv::Packet& p : blocks_.front().packets) packets.push_back(std::move(p));
        blocks_.pop_front();
        changed_.notify_all();
      }
      if (blocks_.empty() && error_) std::rethrow_exception(error_);
    }
    writer_.writePackets(packets);
  }

  // All that is left, the encoder's last packets included.
  void writeRest() {
    writeUntil(std::numeric_limits<double>::infinity());
    std::vector<LibAv::Packet> last;
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [this] { return ended_; });
      if (error_) std::rethrow_exception(error_);
      last = std::move(last_);
    }
    writer_.writePackets(last);
  }

private:
  static constexpr std::size_t blocksAhead = 256;  // about 5 s

  struct Block {
    double before = 0;  // seconds of sound handed to the encoder before this block
    std::vector<LibAv::Packet> packets;
  };

  void produce() {
    try {
      std::vector<float> samples(std::size_t(audioPiece) * CompositionAudioReader::channels);
      for (;;) {
        {
          std::unique_lock lock(mutex_);
          changed_.wait(lock, [this] { return blocks_.size() < blocksAhead || stopping_; });
          if (stopping_) return;
        }
        const double before = writer_.audioSeconds();
        const std::int64_t got = sound_.read(samples.data(), audioPiece);
        if (got == 0) break;
        Block block{before, writer_.encodeAudio(samples.data(), got)};
        std::lock_guard lock(mutex_);
        blocks_.push_back(std::move(block));
        changed_.notify_all();
      }
      std::vector<LibAv::Packet> last = writer_.finishAudio();
      std::lock_guard lock(mutex_);
      last_ = std::move(last);
    } catch (...) {
      std::lock_guard lock(mutex_);
      error_ = std::current_exception();
    }
    std::lock_guard lock(mutex_);
    ended_ = true;
    changed_.notify_all();
  }

  CompositionAudioReader& sound_;
  MediaWriter& writer_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Block> blocks_;
  std::vector<LibAv::Packet> last_;
  bool ended_ = false, stopping_ = false;
  std::exception_ptr error_;
  std::jthread thread_;  // last: joined first
};

// A pass frees and allocates caption pictures and encoder buffers of megabytes
// every frame. glibc would map the larger ones afresh and hand the freed top
// of each heap back to the system at once, and the next frame would fault the
// same memory in again (zeroed, in huge pages where the encoder asked for
// them): more CPU than the blending. Kept in the heaps for the pass instead,
// and given back when it ends. Whole 4K frames (12 MB) are still mapped: kept
// in the heaps they cost more memory and fault no less. The pass runs dozens
// of threads (decoder, encoder, caption workers), and each glibc arena keeps
// its own free memory: two arenas hold 15-20 MB less at 4K than one per
// thread, at no cost in CPU.
class HeapKeptForThePass {
public:
  HeapKeptForThePass() {
    static std::once_flag once;
    std::call_once(once, [] {
      mallopt(M_MMAP_THRESHOLD, 8 << 20);
      mallopt(M_TRIM_THRESHOLD, 64 << 20);
      mallopt(M_ARENA_MAX, 2);
    });
  }
  ~HeapKeptForThePass() { malloc_trim(0); }
  HeapKeptForThePass(const HeapKeptForThePass&) = delete;
  HeapKeptForThePass& operator=(const HeapKeptForThePass&) = delete;
};


}

void encode(const QString& output, const CaptionComposition& composition, const FrameCaptions& captions,
            VideoContainer container, VideoCodec codec, std::int64_t bitrate, std::int64_t audioBitrate,
            double duration, const Progress& onProgress, std::stop_token stop) {
  const HeapKeptForThePass heap;
  passBelowThePlayer(output, [&] {
    const QSize size = composition.renderSize.toSize();
    // Frames are decoded and converted on a thread of their own, captions drawn
    // and blended on the workers', while this one encodes. The decoder's own
    // threads keep frames in hand already: the queue only smooths.
    CompositionReadAhead video(composition, stop, CompositionVideoReader::Output::yuv,
                               framesWithin(16 << 20, size, 1, CompositionReadAhead::defaultDepth), {}, {},
                               passDecoderThreads());
    const VideoStreamSettings settings{codec == VideoCodec::hevc ? VideoStreamSettings::Encoder::hevc
                                                                 : VideoStreamSettings::Encoder::h264,
                                       size, composition.frameDuration, bitrate};
    std::optional<CompositionAudioReader> sound;
    if (composition.sound) sound.emplace(composition, stop);
    auto writer = std::make_unique<MediaWriter>(output, container, settings,
                                                sound ? std::optional(audioBitrate) : std::nullopt);
    if (!writer->hasAudio()) sound.reset();

    // AAC is encoded on a thread of its own.
    std::optional<SoundAhead> soundAhead;
    if (sound) soundAhead.emplace(*sound, *writer);
    // At 4K one frame is drawn while the one before is copied and blended, and
    // one is ready while the encoder takes the one before that: the encoder
    // takes some frames at once after a long wait of its own.
    const int workers = CaptionWorkers::workersFor(captions, size);
    const std::size_t window = framesWithin(40 << 20, size, 2, std::size_t(workers) + 2);
    CaptionWorkers drawn([&video](CompositionFrame& f) { return video.next(f); }, captions, size, workers, window);
    const double safeDuration = std::max(duration, 0.001);
    CaptionWorkers::Output picture;
    while (drawn.next(picture)) {
      const double t = LibAv::secondsFromTicks(picture.ticks);
      if (soundAhead) soundAhead->writeUntil(t + composition.frameSeconds());
      writer->writeVideo(picture.frame.get());
      picture.frame.reset();
      report(onProgress, t / safeDuration);
    }
    if (soundAhead) soundAhead->writeRest();
    if (stop.stop_requested()) throw Cancelled();
    writer->finish();
  });
}

void writeOverlay(const QString& output, const CaptionComposition& composition, const FrameCaptions& captions,
                  double duration, const Progress& onProgress, std::stop_token stop) {
  const HeapKeptForThePass heap;
  passBelowThePlayer(output, [&] {
    const QSize size = composition.renderSize.toSize();
    MediaWriter writer(output, VideoContainer::mov,
                       {VideoStreamSettings::Encoder::prores4444, size, composition.frameDuration, 0}, std::nullopt);
    const double frameSeconds = composition.frameSeconds();
    const auto count = std::max<std::int64_t>(1, std::int64_t(std::ceil(duration / frameSeconds - 1e-9)));
    // Drawn with captions of this thread's own: what drawing keeps (glyphs and
    // their font faces) goes with the thread when the pass ends.
    const FrameCaptions drawn = captions.another ? captions.another() : captions;
    const LibAv::Frame clear = CaptionBlender::transparentFrame(size);
    // Captions are painted into one canvas that is cleared only where the last
    // caption was, rather than copying a whole transparent frame each time.
    LibAv::Frame canvas = CaptionBlender::transparentFrame(size);
    QRect dirty;
    LibAv::Frame frame = LibAv::makeFrame();
    CaptionBlender blender;
    for (std::int64_t i = 0; i < count; ++i) {
      if (stop.stop_requested()) throw Cancelled();
      const double t = double(i) * frameSeconds;
      av_frame_unref(frame.get());
      const QRect area = drawn.areaWithin(t, size);
      if (area.isEmpty()) {
        if (av_frame_ref(frame.get(), clear.get()) < 0) throw std::bad_alloc();
      } else {
        // The encoder may still hold the canvas: then this copies it first.
        if (av_frame_make_writable(canvas.get()) < 0)
          throw CaptionExportError::failed(QStringLiteral("Tessik couldn't write the file."));
        CaptionBlender::clearArea(canvas.get(), dirty);
        dirty = CaptionBlender::alignedArea(area, size);
        blender.paintOverlay(canvas.get(), drawn, t, area);
        if (av_frame_ref(frame.get(), canvas.get()) < 0) throw std::bad_alloc();
      }
      writer.writeVideo(frame.get());
      report(onProgress, std::min(double(i + 1) / double(count), 0.999));
    }
    writer.finish();
  });
}

BurnSettings burnSettings(const VideoExportOptions& options, QSizeF size, double frameRate, double duration,
                          bool hasSound) {
  struct Level { double bitsPerPixel; std::int64_t audio; };
  const Level level = options.quality == ExportQuality::best       ? Level{0.16, 256000}
                      : options.quality == ExportQuality::balanced ? Level{0.09, 192000}
                                                                   : Level{0.05, 128000};
  const double codecFactor = options.codec == VideoCodec::hevc ? 0.65 : 1.0;
  const double base = std::min(frameRate, 60.0) * size.width() * size.height() * level.bitsPerPixel * codecFactor;
  BurnSettings s;
  s.audioBitrate = level.audio;
  s.codec = std::max(size.width(), size.height()) > 4096 ? VideoCodec::hevc : options.codec;
  if (options.quality != ExportQuality::size) {
    s.bitrate = std::int64_t(std::max(base, 400000.0));
    return s;
  }
  // Any size target the field takes, however large, stays a whole byte count.
  s.targetBytes = std::int64_t(std::min(options.megabytes * 1'000'000, 9.0e18));
  double first = 8 * options.megabytes * 1'000'000 / std::max(duration, 0.5) * 0.95 - (hasSound ? 128000 : 0);
  first = std::max(std::min(first, 3 * base), 150000.0);
  s.bitrate = std::int64_t(first);
  s.passes = 3;
  return s;
}

void burn(const QString& output, const CaptionComposition& composition, const FrameCaptions& captions,
          const VideoExportOptions& options, const CaptionMedia& media, double duration, double start,
          const Progress& onProgress, std::stop_token stop) {
  const BurnSettings s = burnSettings(options, composition.renderSize, media.frameRate, duration, media.hasAudio);
  std::int64_t bitrate = s.bitrate;
  for (int pass = 0;; ++pass) {
    QFile::remove(output);
    const Progress within = [&, pass](double f) {
      if (!onProgress) return;
      onProgress(pass == 0 ? std::min(0.999, start + f * (1 - start)) : pass + std::min(0.999, f));
    };
    encode(output, composition, captions, options.container, s.codec, bitrate, s.audioBitrate, duration, within, stop);
    if (!s.targetBytes) return;
    // A size that cannot be read counts as 0: the pass is taken.
    const std::int64_t actual = QFileInfo(output).size();
    if (actual <= *s.targetBytes) return;
    const std::optional<std::int64_t> next = retryBitrate(s, bitrate, actual, pass);
    if (!next) {
      QFile::remove(output);
      throw CaptionExportError::tooSmall(*s.targetBytes);
    }
    bitrate = *next;
  }
}

std::optional<std::int64_t> retryBitrate(const BurnSettings& settings, std::int64_t bitrate, std::int64_t actual,
                                         int pass) {
  if (!settings.targetBytes || actual <= 0) return std::nullopt;
  const auto next = std::int64_t(double(*settings.targetBytes) * double(bitrate) / double(actual) * 0.93);
  if (next < 100000 || pass + 1 >= settings.passes) return std::nullopt;
  return next;
}

namespace {

const QString cannotMakeFolder = QStringLiteral("Tessik couldn't make the folder for the file.");
const QString cannotWriteText = QStringLiteral("Tessik couldn't write the file.");

void makeFolder(const QString& folder) {
  if (!QDir().mkpath(folder)) throw TessikError(cannotMakeFolder);
}

void checkStop(const std::stop_token& stop) {
  if (stop.stop_requested()) throw Cancelled();
}

double outputDuration(const TimeMap& map) {
  double total = 0;
  for (const TimeRange& segment : map.segments) total += std::max(0.0, segment.end - segment.start);
  return total;
}

QString subtitleText(const CaptionExportPlan& plan, SubtitleFormat format, const CaptionTimeline& timeline) {
  switch (format) {
  case SubtitleFormat::srt: return SubtitleWriter::srt(timeline);
  case SubtitleFormat::vtt: return SubtitleWriter::vtt(timeline);
  case SubtitleFormat::ass: {
    const QSizeF size = plan.media.hasVideo ? plan.frame.outputFor(plan.media.size) : QSizeF(1920, 1080);
    return SubtitleWriter::ass(timeline, plan.style, size);
  }
  case SubtitleFormat::txt: return SubtitleWriter::text(plan.words, plan.map);
  }
  return {};
}

void writeText(const QString& path, const QString& text) {
  try {
    StoredFile::write(path, text.toUtf8());
  } catch (const TessikError&) {
    throw TessikError(cannotWriteText);
  }
}

FrameCaptions paintsNothing(const CaptionTimeline&, const CaptionStyle&) { return {}; }

}

Services defaultServices() {
  Services s;
  s.captions = renderedCaptions;
  s.cleanVoice = [](const QString& source, const QString& folder, const Progress& onProgress, std::stop_token stop) {
    return CleanAudio::voice(source, folder, onProgress, std::move(stop));
  };
  return s;
}

QString run(const CaptionExportPlan& plan, const Progress& onProgress, std::stop_token stop, const Services& services) {
  makeFolder(plan.directory);
  const QString work = WorkDirectory::create(plan.directory);
  try {
    const QString extension = plan.kind.fileExtension();
    const QString temporary = QDir(work).filePath(QStringLiteral("output.") + extension);
    // Subtitle files carry every word of a cue, also one that lasts no time.
    const CaptionTimeline timeline =
        CaptionTimeline::make(plan.words, plan.style, plan.map,
                              plan.kind.subtitleFormat() ? CaptionTimeline::Instants::kept
                                                         : CaptionTimeline::Instants::dropped);
    const double duration = outputDuration(plan.map);
    const auto painter = services.captions ? services.captions : paintsNothing;

    if (const auto format = plan.kind.subtitleFormat()) {
      writeText(temporary, subtitleText(plan, *format, timeline));
      report(onProgress, 0.999);
    } else if (const VideoExportOptions* options = plan.kind.videoOptions()) {
      if (!plan.media.hasVideo) throw CaptionExportError::noVideo();
      std::optional<QString> sound;
      double start = 0;
      if (options->cleanVoice && plan.media.hasAudio && services.cleanVoice) {
        sound = services.cleanVoice(plan.media.source, work, [&](double p) { report(onProgress, p * 0.35); }, stop);
        start = 0.35;
      }
      checkStop(stop);
      const CaptionComposition composition = CaptionComposition::make(plan.media, plan.map, sound, plan.frame);
      burn(temporary, composition, painter(timeline, plan.style), *options, plan.media, duration, start, onProgress, stop);
    } else {
      if (!plan.media.hasVideo) throw CaptionExportError::noVideo();
      const CaptionComposition composition = CaptionComposition::make(plan.media, plan.map, std::nullopt, plan.frame);
      writeOverlay(temporary, composition, painter(timeline, plan.style), duration, onProgress, stop);
    }
    checkStop(stop);

    const QString suffix = plan.kind.nameSuffix(plan.named);
    const QString base = OutputFiles::limited(plan.stem, suffix + QLatin1Char('.') + extension) + suffix;
    makeFolder(plan.directory);
    const QString placed = OutputFiles::place(temporary, plan.directory, base, extension);
    WorkDirectory::remove(work);
    return placed;
  } catch (...) {
    WorkDirectory::remove(work);
    throw;
  }
}

}

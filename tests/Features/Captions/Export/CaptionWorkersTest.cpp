#include "Features/Captions/Export/CaptionWorkers.h"

#include "Core/Errors.h"
#include "Support/Thrown.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <set>
#include <stdexcept>
#include <thread>

namespace {

const QSize size(64, 48);
constexpr int frameCount = 40;

std::shared_ptr<AVFrame> grey(int level) {
  AVFrame* f = av_frame_alloc();
  f->format = AV_PIX_FMT_YUV420P;
  f->width = size.width();
  f->height = size.height();
  if (av_frame_get_buffer(f, 0) < 0) throw std::bad_alloc();
  for (int p = 0; p < 3; ++p)
    std::memset(f->data[p], p ? 128 : level, std::size_t(f->linesize[p]) * std::size_t(p ? size.height() / 2 : size.height()));
  return {f, [](AVFrame* p) { av_frame_free(&p); }};
}

// Frames i = 0, 1, ... with their own grey level; throws at frame `failAt`.
// With `keeps`, it holds on to every picture it hands out.
struct Source {
  std::shared_ptr<std::atomic<int>> taken = std::make_shared<std::atomic<int>>(0);
  int failAt = -1;
  std::shared_ptr<std::vector<std::shared_ptr<AVFrame>>> keeps;
  bool operator()(CompositionFrame& out) const {
    const int i = taken->load();
    if (i == failAt) throw LibAv::ReadError(QStringLiteral("Tessik couldn't read this video."), QStringLiteral("test"));
    if (i >= frameCount) return false;
    out.index = i;
    out.ticks = i * 3000;
    out.yuv = grey(20 + i * 4);
    if (keeps) keeps->push_back(out.yuv);
    out.picture = true;
    ++*taken;
    return true;
  }
};

// A white box on odd frames (on every frame with everyFrame), its width
// telling the frame apart. Each copy notes every thread that draws with it.
struct Drawn {
  bool everyFrame = false;
  std::shared_ptr<std::mutex> lock = std::make_shared<std::mutex>();
  std::shared_ptr<std::vector<std::set<std::thread::id>>> threads =
      std::make_shared<std::vector<std::set<std::thread::id>>>();
  int failAt = -1;

  FrameCaptions make() const {
    std::size_t copy;
    {
      std::lock_guard l(*lock);
      copy = threads->size();
      threads->emplace_back();
    }
    FrameCaptions c;
    c.area = [every = everyFrame](double t, QSize) {
      const int i = int(std::lround(t * 30));
      return every || i % 2 ? QRect(4, 4, 4 + i, 10) : QRect();
    };
    c.paint = [*this, copy](QPainter& p, double t, QSize) {
      const int i = int(std::lround(t * 30));
      if (i == failAt) throw std::runtime_error("paint failed");
      {
        std::lock_guard l(*lock);
        (*threads)[copy].insert(std::this_thread::get_id());
      }
      p.fillRect(QRect(4, 4, 4 + i, 10), Qt::white);
    };
    c.another = [*this] { return make(); };
    return c;
  }
};

// Luma of row 8, the box's row: which frame it is and how wide its box.
std::vector<uint8_t> probe(const AVFrame* f) {
  const uint8_t* row = f->data[0] + 8 * f->linesize[0];
  return {row, row + f->width};
}

TEST(CaptionWorkersTest, FramesComeInOrderWithTheirOwnCaptionsWhateverTheWorkers) {
  std::vector<std::vector<uint8_t>> single;
  for (int workers : {1, 2, 4}) {
    SCOPED_TRACE(workers);
    const std::size_t window = 3;
    Source source;
    Drawn drawn;
    std::atomic<int> handed = 0;
    std::atomic<bool> aheadTooFar = false;
    auto watched = [&](CompositionFrame& out) {
      if (source.taken->load() - handed.load() > int(window)) aheadTooFar = true;
      return source(out);
    };
    std::vector<std::vector<uint8_t>> rows;
    {
      CaptionWorkers pass(watched, drawn.make(), size, workers, window);
      CaptionWorkers::Output out;
      while (pass.next(out)) {
        EXPECT_EQ(out.ticks, std::int64_t(rows.size()) * 3000);
        rows.push_back(probe(out.frame.get()));
        ++handed;
      }
    }
    ASSERT_EQ(rows.size(), std::size_t(frameCount));
    EXPECT_FALSE(aheadTooFar);
    // Every frame keeps its own picture and box; the drawing is the same on any number of workers.
    EXPECT_EQ(rows[1][4], 235);
    EXPECT_EQ(rows[1][9], 20 + 4);
    EXPECT_EQ(rows[2][4], 20 + 8);
    if (workers == 1) single = rows;
    EXPECT_EQ(rows, single);
    // One set of captions (one renderer) per thread, never shared; the given
    // set, which outlives the pass, draws on none of its threads.
    EXPECT_EQ(drawn.threads->size(), std::size_t(workers) + 1);
    EXPECT_TRUE(drawn.threads->front().empty());
    for (const auto& used : *drawn.threads) EXPECT_LE(used.size(), 1u);
  }
}

TEST(CaptionWorkersTest, AFailureReachesTheTakerAndNothingHangs) {
  struct Case {
    const char* name;
    int sourceFailsAt, paintFailsAt, takeOnly;
  };
  const Case cases[] = {{"read error", 7, -1, frameCount}, {"paint error", -1, 9, frameCount},
                        {"taker leaves early", -1, -1, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Source source;
    source.failAt = c.sourceFailsAt;
    Drawn drawn;
    drawn.failAt = c.paintFailsAt;
    int taken = 0;
    std::exception_ptr error;
    {
      CaptionWorkers pass(source, drawn.make(), size, 3, 4);
      CaptionWorkers::Output out;
      try {
        while (taken < c.takeOnly && pass.next(out)) ++taken;
      } catch (...) {
        error = std::current_exception();
      }
    }
    if (c.sourceFailsAt >= 0) {
      EXPECT_TRUE(TestSupport::thrown<LibAv::ReadError>(error));
      EXPECT_LE(taken, c.sourceFailsAt);
    } else if (c.paintFailsAt >= 0) {
      EXPECT_TRUE(TestSupport::thrown<std::runtime_error>(error));
      EXPECT_LE(taken, c.paintFailsAt);
    } else {
      EXPECT_FALSE(error);
      EXPECT_EQ(taken, c.takeOnly);
    }
  }
}

// Pictures the source still holds are copied out of the pool, which gives a
// freed frame's memory to the next: the distinct memory the captioned frames
// came in is how many copies were alive at once, whatever the window lets the
// workers draw ahead.
TEST(CaptionWorkersTest, OnlyTheFramesTheTakerWaitsForNextAreCopiedAhead) {
  for (std::size_t copies : {std::size_t(1), std::size_t(3)}) {
    SCOPED_TRACE(copies);
    Source source;
    source.keeps = std::make_shared<std::vector<std::shared_ptr<AVFrame>>>();
    Drawn drawn;
    drawn.everyFrame = true;
    std::set<const uint8_t*> memory;
    int frames = 0;
    {
      CaptionWorkers pass(source, drawn.make(), size, 3, 6, copies);
      CaptionWorkers::Output out;
      while (pass.next(out)) {
        ++frames;
        memory.insert(out.frame->data[0]);
        // A slow taker: the workers would run ahead if they were let.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    }
    EXPECT_EQ(frames, frameCount);
    // The copies ahead of the taker and the one it holds, all told.
    EXPECT_LE(memory.size(), copies);
  }
}

// A captioned picture nobody else holds is blended where it lies; one that the
// source, another frame or another handle still sees is copied first, so what
// they see never changes. The frames come out the same either way.
TEST(CaptionWorkersTest, BlendsInPlaceOnlyPicturesNobodyElseSees) {
  enum class Hand { kept, handedOver, sameHandleTwice, twoHandlesOnOneMemory };
  struct Case {
    const char* name;
    Hand hand;
  };
  const Case cases[] = {{"kept by the source", Hand::kept},
                        {"handed over", Hand::handedOver},
                        {"one handle for two frames", Hand::sameHandleTwice},
                        {"two handles on one memory", Hand::twoHandlesOnOneMemory}};
  std::vector<std::vector<uint8_t>> expected;
  for (const Case& c : cases)
    for (int workers : {1, 2, 3}) {
      SCOPED_TRACE(testing::Message() << c.name << ", " << workers << " workers");
      std::vector<std::shared_ptr<AVFrame>> kept;
      // Of each frame's picture as handed; filled on a worker while this thread reads it, so never reallocated.
      std::vector<const uint8_t*> memory;
      memory.reserve(frameCount);
      std::shared_ptr<AVFrame> last;
      int i = 0;
      auto source = [&](CompositionFrame& out) {
        if (i >= frameCount) return false;
        // A captioned frame and the plain one after it show one picture, as
        // when the output runs at twice the source's rate.
        const bool repeats = c.hand == Hand::sameHandleTwice || c.hand == Hand::twoHandlesOnOneMemory;
        std::shared_ptr<AVFrame> picture = repeats && i % 2 == 0 && i > 0 ? last : grey(20 + ((i + 1) / 2) * 8);
        if (c.hand == Hand::twoHandlesOnOneMemory && picture == last) {
          AVFrame* f = av_frame_alloc();
          if (!f || av_frame_ref(f, last.get()) < 0) throw std::bad_alloc();
          picture = std::shared_ptr<AVFrame>(f, [](AVFrame* p) { av_frame_free(&p); });
        }
        if (repeats) last = picture;
        out.index = i;
        out.ticks = i * 3000;
        out.picture = true;
        memory.push_back(picture->data[0]);
        if (c.hand == Hand::kept) kept.push_back(picture);
        out.yuv = std::move(picture);
        ++i;
        return true;
      };
      std::vector<std::vector<uint8_t>> rows;
      std::vector<bool> inPlace;
      {
        CaptionWorkers pass(source, Drawn().make(), size, workers, 4);
        CaptionWorkers::Output out;
        while (pass.next(out)) {
          inPlace.push_back(out.frame->data[0] == memory[rows.size()]);
          rows.push_back(probe(out.frame.get()));
        }
        last.reset();
      }
      ASSERT_EQ(rows.size(), std::size_t(frameCount));
      if (expected.empty()) expected = rows;
      EXPECT_EQ(rows, expected);
      for (std::size_t k = 0; k < kept.size(); ++k) EXPECT_EQ(probe(kept[k].get()), probe(grey(20 + int((k + 1) / 2) * 8).get()));
      for (std::size_t k = 1; k < rows.size(); k += 2) {
        // Only the handed-over pictures are left to the pass alone.
        if (c.hand == Hand::handedOver) {
          EXPECT_TRUE(inPlace[k]) << k;
        } else if (c.hand == Hand::kept) {
          EXPECT_FALSE(inPlace[k]) << k;
        }
      }
    }
}

}

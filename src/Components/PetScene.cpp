/*
 * Turns JSON picture descriptions into painter paths and draws them as they look at a given
 * moment. load() keeps each scene it has decoded; decode() gives up the whole scene on a value of
 * the wrong type, whereas unreadable path text and colours are merely dropped. Drawing first
 * computes one final transform per motion, then paints the pieces in list order, finding
 * transforms and clips by the indices decode() has checked. The blink timing is shared by the
 * drawing and the wake-up schedule, which must stay in step.
 */
#include "Components/PetScene.h"

#include "Core/Bundle.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QPainterPathStroker>

#include <cmath>
#include <map>
#include <numbers>

namespace {

// Both in seconds. The schedule's seven steps of 0.03 s run from 0.001 to 0.181 s into a period,
// so the last one just outlasts blinkLength and shows the eye open again. A new length here needs
// new steps there.
constexpr double blinkPeriod = 4.2;
constexpr double blinkLength = 0.18;

// A cursor over path text that it does not own, so the text must outlive the scanner.
class PathScanner {
public:
  explicit PathScanner(QStringView text) : text_(text) {}

  bool atEnd() {
    skipSpace();
    return pos_ >= text_.size();
  }
  // Does no bounds check: atEnd() must have returned false just before, which also leaves pos_ on
  // a character that is not a space.
  QChar next() { return text_[pos_++]; }

  // Finds the end of the longest number first, then converts that slice, and moves pos_ only on
  // success. Numbers need no separator where the text is clear without one: "1.5-2.5.5" reads as
  // 1.5, -2.5 and .5. A comma is not skipped, so a read that starts on one fails.
  std::optional<double> number() {
    skipSpace();
    qsizetype i = pos_;
    if (i < text_.size() && (text_[i] == u'+' || text_[i] == u'-')) ++i;
    const qsizetype digitsStart = i;
    while (i < text_.size() && text_[i].isDigit() && text_[i].unicode() < 128) ++i;
    bool any = i > digitsStart;
    if (i < text_.size() && text_[i] == u'.') {
      qsizetype j = i + 1;
      while (j < text_.size() && text_[j].isDigit() && text_[j].unicode() < 128) ++j;
      if (j > i + 1 || any) {
        any = any || j > i + 1;
        i = j;
      }
    }
    if (!any) return std::nullopt;
    // The exponent counts only with digits behind it: "2e" yields 2 and leaves the e for the next
    // read.
    if (i < text_.size() && (text_[i] == u'e' || text_[i] == u'E')) {
      qsizetype j = i + 1;
      if (j < text_.size() && (text_[j] == u'+' || text_[j] == u'-')) ++j;
      const qsizetype expStart = j;
      while (j < text_.size() && text_[j].isDigit() && text_[j].unicode() < 128) ++j;
      if (j > expStart) i = j;
    }
    bool ok = false;
    const double value = text_.mid(pos_, i - pos_).toDouble(&ok);
    if (!ok || !std::isfinite(value)) return std::nullopt;
    pos_ = i;
    return value;
  }

  // Reads n numbers; on any failure the scanner stays after the ones it read.
  bool numbers(double* out, int n) {
    for (int k = 0; k < n; ++k) {
      const auto v = number();
      if (!v) return false;
      out[k] = *v;
    }
    return true;
  }

private:
  void skipSpace() {
    while (pos_ < text_.size() && (text_[pos_] == u' ' || text_[pos_] == u'\t' || text_[pos_] == u'\n' ||
                                   text_[pos_] == u'\r'))
      ++pos_;
  }

  QStringView text_;
  qsizetype pos_ = 0;
};

// Absent and null both mean no index. A non-number or a fraction such as 1.5 clears ok, which is
// not set back to true here, so several calls can share one flag. Checking the range is left to
// the caller.
std::optional<int> index(const QJsonObject& object, const char* key, bool& ok) {
  const QJsonValue v = object.value(QLatin1String(key));
  if (v.isUndefined() || v.isNull()) return std::nullopt;
  if (!v.isDouble() || v.toDouble() != std::floor(v.toDouble())) {
    ok = false;
    return std::nullopt;
  }
  return v.toInt();
}

bool required(const QJsonObject& object, const char* key, double& out) {
  const QJsonValue v = object.value(QLatin1String(key));
  if (!v.isDouble()) return false;
  out = v.toDouble();
  return true;
}

// An absent optional key keeps the piece's default, but one of the wrong type fails the piece, and
// so does null except for clip and motion. A colour string that does not parse is no failure: the
// piece goes without that fill or line. The function calls itself for the mask, so one bad mask
// piece fails the outer piece too.
std::optional<PetScene::Piece> decodePiece(const QJsonValue& value) {
  if (!value.isObject()) return std::nullopt;
  const QJsonObject o = value.toObject();
  PetScene::Piece piece;
  const QJsonValue path = o.value(QLatin1String("path"));
  if (!path.isString()) return std::nullopt;
  piece.path = PetScene::path(path.toString());
  if (const QJsonValue fill = o.value(QLatin1String("fill")); !fill.isUndefined()) {
    if (!fill.isString()) return std::nullopt;
    piece.fill = PetScene::color(fill.toString());
  }
  if (const QJsonValue line = o.value(QLatin1String("line")); !line.isUndefined()) {
    if (!line.isString()) return std::nullopt;
    piece.line = PetScene::color(line.toString());
  }
  if (const QJsonValue width = o.value(QLatin1String("width")); !width.isUndefined()) {
    if (!width.isDouble()) return std::nullopt;
    piece.width = width.toDouble();
  }
  if (const QJsonValue dash = o.value(QLatin1String("dash")); !dash.isUndefined()) {
    if (!dash.isArray()) return std::nullopt;
    for (const QJsonValue& d : dash.toArray()) {
      if (!d.isDouble()) return std::nullopt;
      piece.dash.push_back(d.toDouble());
    }
  }
  bool ok = true;
  piece.clip = index(o, "clip", ok);
  piece.motion = index(o, "motion", ok);
  if (!ok) return std::nullopt;
  if (const QJsonValue mask = o.value(QLatin1String("mask")); !mask.isUndefined()) {
    if (!mask.isArray()) return std::nullopt;
    std::vector<PetScene::Piece> pieces;
    for (const QJsonValue& m : mask.toArray()) {
      auto p = decodePiece(m);
      if (!p) return std::nullopt;
      pieces.push_back(std::move(*p));
    }
    piece.mask = std::move(pieces);
  }
  return piece;
}

// The area a piece covers when it is filled and stroked.
QPainterPath coverage(const PetScene::Piece& piece) {
  QPainterPath area;
  if (piece.fill) area = piece.path;
  // The outline comes from the same pen as in drawing, so a dashed line leaves gaps in the mask as
  // well. A mask piece's own clip, motion and mask play no part.
  if (piece.line && piece.width > 0) {
    QPainterPathStroker stroker(piece.pen());
    area = area.united(stroker.createStroke(piece.path));
  }
  return area;
}

}

// Dashes given in scene units become multiples of the width: {6, 3} at width 2 gives {3, 1.5}, and
// an odd list such as {4} is doubled to {2, 2}. A negative or non-finite entry, or a list of
// nothing but zeros, leaves the line solid.
QPen PetScene::Piece::pen() const {
  QPen pen(line.value_or(Qt::black), width);
  pen.setCapStyle(Qt::RoundCap);
  pen.setJoinStyle(Qt::RoundJoin);
  pen.setMiterLimit(10);
  if (!dash.empty() && width > 0) {
    // Qt measures dashes in line widths and needs pairs of dash and gap.
    QList<qreal> pattern;
    double total = 0;
    bool usable = true;
    for (double d : dash) {
      if (!std::isfinite(d) || d < 0) usable = false;
      pattern.push_back(std::max(d, 0.001) / width);
      total += d;
    }
    if (pattern.size() % 2) pattern += pattern;
    if (usable && total > 0) pen.setDashPattern(pattern);
  }
  return pen;
}

// A command whose numbers run short draws nothing, and the scan goes on character by character
// until the next known letter. Each point needs its own letter: in "L1 2 3 4" the 3 and the 4 are
// passed over.
QPainterPath PetScene::path(QStringView text) {
  QPainterPath out;
  PathScanner scanner(text);
  double v[6];
  while (!scanner.atEnd()) {
    const QChar c = scanner.next();
    if (c == u'M') {
      if (scanner.numbers(v, 2)) out.moveTo(v[0], v[1]);
    } else if (c == u'L') {
      if (scanner.numbers(v, 2)) out.lineTo(v[0], v[1]);
    } else if (c == u'C') {
      if (scanner.numbers(v, 6)) out.cubicTo(v[0], v[1], v[2], v[3], v[4], v[5]);
    } else if (c == u'Z') {
      out.closeSubpath();
    }
  }
  return out;
}

std::optional<QColor> PetScene::color(QStringView text) {
  if (text.isEmpty()) return std::nullopt;
  quint64 value = 0;
  for (QChar c : text) {
    const char16_t u = c.unicode();
    int digit = -1;
    if (u >= u'0' && u <= u'9') digit = u - u'0';
    else if (u >= u'a' && u <= u'f') digit = u - u'a' + 10;
    else if (u >= u'A' && u <= u'F') digit = u - u'A' + 10;
    if (digit < 0) return std::nullopt;
    // The check against 32 bits after every digit stops the loop long before the 64-bit value
    // could overflow.
    value = value * 16 + static_cast<quint64>(digit);
    if (value > 0xFFFFFFFFull) return std::nullopt;
  }
  // Only the low 24 bits are used, so "80ff0000" gives the same opaque red as "ff0000".
  return QColor((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF);
}

std::optional<PetScene> PetScene::decode(const QByteArray& json) {
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
  if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
  const QJsonObject o = doc.object();
  PetScene scene;
  double width = 0, height = 0;
  if (!required(o, "width", width) || !required(o, "height", height)) return std::nullopt;
  scene.size = QSizeF(width, height);
  const QJsonValue clips = o.value(QLatin1String("clips"));
  const QJsonValue motions = o.value(QLatin1String("motions"));
  const QJsonValue pieces = o.value(QLatin1String("pieces"));
  if (!clips.isArray() || !motions.isArray() || !pieces.isArray()) return std::nullopt;
  for (const QJsonValue& c : clips.toArray()) {
    if (!c.isString()) return std::nullopt;
    scene.clips.push_back(path(c.toString()));
  }
  for (const QJsonValue& m : motions.toArray()) {
    if (!m.isObject()) return std::nullopt;
    const QJsonObject mo = m.toObject();
    Motion motion;
    const QString kind = mo.value(QLatin1String("kind")).toString();
    if (kind == QLatin1String("blink")) motion.kind = Motion::Kind::blink;
    else if (kind == QLatin1String("flutter")) motion.kind = Motion::Kind::flutter;
    else return std::nullopt;
    if (!required(mo, "turn", motion.turn) || !required(mo, "x", motion.x) || !required(mo, "y", motion.y))
      return std::nullopt;
    bool ok = true;
    motion.parent = index(mo, "parent", ok);
    if (!ok) return std::nullopt;
    // A parent must come earlier, so final transforms resolve in one pass.
    if (motion.parent && (*motion.parent < 0 || *motion.parent >= static_cast<int>(scene.motions.size())))
      return std::nullopt;
    scene.motions.push_back(motion);
  }
  // Must run once clips and motions are filled, because it compares with their final sizes. Having
  // no index is valid.
  const auto valid = [&scene](const Piece& p) {
    const auto in = [](std::optional<int> i, size_t n) { return !i || (*i >= 0 && *i < static_cast<int>(n)); };
    return in(p.clip, scene.clips.size()) && in(p.motion, scene.motions.size());
  };
  for (const QJsonValue& p : pieces.toArray()) {
    auto piece = decodePiece(p);
    if (!piece || !valid(*piece)) return std::nullopt;
    scene.pieces.push_back(std::move(*piece));
  }
  return scene;
}

// A failure is not stored, so the next call tries the file again. The returned pointer stays good
// while other scenes are added, since std::map does not move its entries and nothing here removes
// one.
const PetScene* PetScene::load(Name name) {
  static std::map<Name, PetScene> cache;
  if (auto hit = cache.find(name); hit != cache.end()) return &hit->second;
  const auto file = Bundle::module().url(toString(name), QStringLiteral("json"), QStringLiteral("Art/Pets"));
  if (!file) return nullptr;
  QFile f(*file);
  if (!f.open(QIODevice::ReadOnly)) return nullptr;
  auto scene = decode(f.readAll());
  if (!scene) return nullptr;
  return &cache.emplace(name, std::move(*scene)).first->second;
}

// The lid closes and opens linearly: 0.045 s into a period the opening is 0.5, at 0.09 s it is 0
// and gets raised to 0.08, at 0.135 s it is 0.5 again.
double PetScene::blinkOpening(double seconds) {
  double c = std::fmod(seconds, blinkPeriod);
  // fmod keeps the sign of its input, so a negative time is moved into the period.
  if (c < 0) c += blinkPeriod;
  const double opening = c < blinkLength ? std::abs(c / blinkLength * 2 - 1) : 1.0;
  return std::max(opening, 0.08);
}

double PetScene::flutterPhase(double seconds) { return std::sin(2 * std::numbers::pi * seconds / 0.9); }

// Gives one entry per motion in the same order, so a piece's motion index also finds its
// transform. A motion that is held still keeps the identity for itself but follows its parent.
std::vector<QTransform> PetScene::transforms(std::optional<double> seconds, bool blinksOnly) const {
  std::vector<QTransform> out;
  out.reserve(motions.size());
  const double opening = seconds ? blinkOpening(*seconds) : 1;
  const double phase = seconds ? flutterPhase(*seconds) : 0;
  for (const Motion& m : motions) {
    QTransform own;
    if (seconds && !(blinksOnly && m.kind == Motion::Kind::flutter)) {
      QTransform change;
      if (m.kind == Motion::Kind::blink) change.scale(1, opening);
      else change.rotateRadians(m.turn * 0.13 * phase);
      // Moves the pivot to the origin, applies the change and moves back, so the pivot stays put:
      // with y at 50 and an opening of 0.5, a point at 60 lands on 55.
      own = QTransform::fromTranslate(-m.x, -m.y) * change * QTransform::fromTranslate(m.x, m.y);
    }
    // Qt applies the left factor first: the motion's own, then its parent's.
    if (m.parent && *m.parent >= 0 && *m.parent < static_cast<int>(out.size())) own = own * out[*m.parent];
    out.push_back(own);
  }
  return out;
}

void PetScene::draw(QPainter& painter, std::optional<double> seconds, bool blinksOnly) const {
  const std::vector<QTransform> finals = transforms(seconds, blinksOnly);
  painter.setRenderHint(QPainter::Antialiasing);
  for (const Piece& piece : pieces) {
    painter.save();
    // The transform goes first so that the clip and the mask set after it move with the piece. It
    // is combined with the painter's own, which keeps the caller's scale and offset.
    if (piece.motion && *piece.motion < static_cast<int>(finals.size()))
      painter.setTransform(finals[*piece.motion], true);
    if (piece.clip && *piece.clip < static_cast<int>(clips.size()))
      painter.setClipPath(clips[*piece.clip], Qt::IntersectClip);
    if (piece.mask) {
      QPainterPath area;
      // The mask pieces are united into one area, which then narrows the clip already in force.
      for (const Piece& m : *piece.mask) area = area.united(coverage(m));
      painter.setClipPath(area, Qt::IntersectClip);
    }
    if (piece.fill) painter.fillPath(piece.path, *piece.fill);
    if (piece.line) painter.strokePath(piece.path, piece.pen());
    painter.restore();
  }
}

// load() uses these strings as file names, so they must match the scene files.
QString toString(PetScene::Name name) {
  switch (name) {
    case PetScene::Name::welcome: return QStringLiteral("welcome");
    case PetScene::Name::captions: return QStringLiteral("captions");
    case PetScene::Name::nest: return QStringLiteral("nest");
    case PetScene::Name::catching: return QStringLiteral("catching");
    case PetScene::Name::napping: return QStringLiteral("napping");
    case PetScene::Name::refusing: return QStringLiteral("refusing");
    case PetScene::Name::together: return QStringLiteral("together");
  }
  return {};
}

// petSceneNameFrom() searches this list, so a new name has to be added here as well as in
// toString().
const std::vector<PetScene::Name>& allPetSceneNames() {
  static const std::vector<PetScene::Name> names{PetScene::Name::welcome, PetScene::Name::captions,
                                                 PetScene::Name::nest,    PetScene::Name::catching,
                                                 PetScene::Name::napping, PetScene::Name::refusing,
                                                 PetScene::Name::together};
  return names;
}

std::optional<PetScene::Name> petSceneNameFrom(QStringView text) {
  for (PetScene::Name n : allPetSceneNames())
    if (text == toString(n)) return n;
  return std::nullopt;
}

namespace BlinkSchedule {

// What is left of a blink running at the start is passed over; the first group belongs to the next
// period. entries(0, 3) gives 0, 4.201 and 4.231, and a count of 0 or less gives an empty list.
std::vector<double> entries(double start, int count) {
  std::vector<double> out;
  if (count <= 0) return out;
  out.push_back(start);
  for (double k = std::floor(start / blinkPeriod) + 1; static_cast<int>(out.size()) < count; ++k)
    for (int i = 0; i < 7 && static_cast<int>(out.size()) < count; ++i) out.push_back(k * blinkPeriod + i * 0.03 + 0.001);
  return out;
}

// Searches the current period, then the next. nextAfter(0.05) is 0.061, a step of the blink still
// running; nextAfter(1) is 4.201, because the current period's last step was at 0.181.
double nextAfter(double seconds) {
  double k = std::floor(seconds / blinkPeriod);
  for (int round = 0; round < 2; ++round, ++k)
    for (int i = 0; i < 7; ++i) {
      const double at = k * blinkPeriod + i * 0.03 + 0.001;
      if (at > seconds) return at;
    }
  return (k + 1) * blinkPeriod + 0.001;
}

}

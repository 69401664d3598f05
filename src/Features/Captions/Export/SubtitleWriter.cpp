#include "Features/Captions/Export/SubtitleWriter.h"

#include "Features/Captions/Engine/CaptionGrouper.h"
#include "Features/Captions/Fonts/CaptionFonts.h"
#include "Features/Captions/Fonts/SfntTables.h"

#include <QRawFont>
#include <QRegularExpression>
#include <QStringList>
#include <QtEndian>

#include <algorithm>
#include <cmath>

namespace SubtitleWriter {
namespace {

constexpr double kSegmentSlack = 0.005;

qint64 rounded(double value) { return std::llround(value); }

// The face as ASS names it: family and the font's own bold and italic flags.
struct AssFont {
  QString family;
  double height = 0;
  bool bold = false;
  bool italic = false;
};

quint16 tableWord(const QByteArray& table, qsizetype offset) {
  return table.size() >= offset + 2 ? qFromBigEndian<quint16>(table.constData() + offset) : 0;
}

AssFont assFont(const QString& postscript, double size) {
  constexpr double reference = 100;
  const QRawFont raw = CaptionFonts::rawFont(postscript, reference);
  const auto face = CaptionFonts::face(postscript);
  AssFont font;
  // The face's own (name ID 1) family with its bold and italic flags is what
  // libass and GDI-style renderers match; the typographic family ("Montserrat"
  // for Montserrat Black) would make them pick the family's regular face.
  font.family = SfntTables::name(raw.fontTable("name"), 1);
  if (font.family.isEmpty()) font.family = face ? face->family : raw.familyName();
  // A comma would split the Style line into other fields.
  font.family.replace(QLatin1Char(','), QLatin1Char(' '));
  // Ascent and descent from the hhea table in font units: Qt's are rounded to 1/64 pixel.
  const QByteArray hhea = raw.fontTable("hhea");
  const double unitsPerEm = tableWord(raw.fontTable("head"), 18);
  const double lineHeight = hhea.size() >= 8 && unitsPerEm > 0
                                ? (qint16(tableWord(hhea, 4)) - qint16(tableWord(hhea, 6))) / unitsPerEm * reference
                                : raw.ascent() + raw.descent();
  font.height = lineHeight * std::max(size, 0.0) / reference;
  const quint16 selection = tableWord(raw.fontTable("OS/2"), 62);
  const quint16 macStyle = tableWord(raw.fontTable("head"), 44);
  font.bold = (selection & 0x20) || (macStyle & 0x01);
  font.italic = (selection & 0x01) || (macStyle & 0x02);
  return font;
}

// A line break inside a word would end the text line (in ASS, the whole event)
// early: it is written as a space.
QString unbroken(QString text) {
  for (QChar& c : text)
    if (c == u'\n' || c == u'\r') c = u' ';
  return text;
}

// A cue's rows as the text lines of a SubRip or WebVTT cue, without the white
// space at their ends that readers drop. A blank line ends the cue, so rows
// with nothing to show are left out; a cue without any is not written at all.
QStringList textLines(const TimedCue& cue) {
  QStringList lines;
  for (const QString& line : cue.lines())
    if (const QString text = unbroken(line).trimmed(); !text.isEmpty()) lines.append(text);
  return lines;
}

QString escaped(const QString& text) {
  QString out = unbroken(text);
  out.replace(QLatin1Char('\\'), QChar(0x29F5));
  out.replace(QLatin1Char('{'), QLatin1Char('('));
  out.replace(QLatin1Char('}'), QLatin1Char(')'));
  return out;
}

// Whether ffmpeg's SRT decoder takes the "<" before `rest` for a tag, which
// it turns into ASS or drops: an optional "/", at most 127 bytes without "<"
// or ">", then ">". It takes font, br, b, i, s and u, and any other name
// (up to a space) of ASCII letters, digits, "_" and "/", or none, unless a
// space opens the tag or an opening tag comes right after another "<".
bool decoderTakesTag(QStringView rest, bool afterLessThan) {
  const bool closing = rest.startsWith(u'/');
  const QStringView body = rest.sliced(closing ? 1 : 0);
  qsizetype end = 0;
  while (end < body.size() && body[end] != u'<' && body[end] != u'>') ++end;
  if (end == body.size() || body[end] != u'>' || body.first(end).toUtf8().size() > 127) return false;
  QStringView name = body.first(end);
  const bool likely = (closing || !afterLessThan) && !name.startsWith(u' ');
  while (name.startsWith(u' ')) name = name.sliced(1);
  if (const qsizetype space = name.indexOf(u' '); space >= 0) name = name.first(space);
  if (name.compare(u"font", Qt::CaseInsensitive) == 0) return true;
  if (name.size() == 1 && QStringView(u"bisuBISU").contains(name[0])) return true;
  if (name.startsWith(u"br", Qt::CaseInsensitive) && (name.size() == 2 || name.sliced(2) == u"/")) return true;
  return likely && std::all_of(name.begin(), name.end(), [](QChar c) {
           return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_' ||
                  c == u'/';
         });
}

// A SubRip cue's text (its lines joined by line feeds) that ffmpeg's SRT
// decoder and libass (behind nearly every player) show as typed, with escapes
// only where they would otherwise see markup: a "{" that a later "}" closes
// becomes libass's "\{" (with an empty block after it where the decoder would
// drop "{\…}" or "{Y:…}"); a tag the decoder takes gets an empty block after
// its "<"; a backslash that libass would read with the next character ("\N",
// "\n", "\h", "\{", "\}") is followed by a word joiner, which libass draws
// as nothing. Both readers look ahead, so the text is escaped from its end.
QString srtText(const QString& text) {
  QString out;
  for (qsizetype i = text.size() - 1; i >= 0; --i) {
    const QChar c = text[i];
    QString piece(c);
    if (c == u'{' && out.contains(u'}')) {
      piece = QStringLiteral("\\{");
      if (out.startsWith(u'\\') || (out.size() > 1 && QStringView(u"CcFfoPSsYy").contains(out[0]) && out[1] == u':'))
        piece += QStringLiteral("{}");
    } else if (c == u'\\' && !out.isEmpty() && QStringView(u"Nnh{}").contains(out[0])) {
      piece += QChar(0x2060);
    } else if (c == u'<' && !out.startsWith(u'<') && decoderTakesTag(out, i > 0 && text[i - 1] == u'<')) {
      piece += QStringLiteral("{}");
    }
    out.prepend(piece);
  }
  return out;
}

QString dialogue(double start, double end, const QString& text) {
  return QStringLiteral("Dialogue: 0,") + assStamp(start) + QLatin1Char(',') + assStamp(end) +
         QStringLiteral(",Default,,0,0,0,,") + text;
}

bool overshoots(const CaptionStyle& style) {
  switch (style.entranceEasing) {
    case CaptionEasing::overshoot:
    case CaptionEasing::spring: return true;
    case CaptionEasing::custom: return style.entranceCurve.y1 > 1 || style.entranceCurve.y2 > 1;
    default: return false;
  }
}

// Where a line lies in its cue (ms): word-segment lines continue the cue's one
// animation, so their tags' times are shifted back by the line's offset from
// the cue's start (and may be negative), and their fades are written with the
// cue's own times. Whole-cue lines have offset 0 and keep the plain \\fad.
struct LineTiming {
  qint64 offset = 0;
  qint64 cueLength = 0;
  bool segment = false;
};

// The pop entrance's scale animation. "\\r" after a marked word would drop it
// for the rest of the line, so the reset after each mark writes it again.
QString popScale(const CaptionStyle& style, const LineTiming& timing) {
  if (style.entrance != CaptionEntrance::pop) return {};
  const qint64 e = rounded(style.entranceDuration * 1000);
  const qint64 o = timing.offset;
  const QString s = format(style.entranceAmount * 100);
  QString tags = QStringLiteral("\\fscx%1\\fscy%1").arg(s);
  if (overshoots(style)) {
    const qint64 l = rounded(e * 0.68);
    tags += QStringLiteral("\\t(%1,%2,\\fscx106\\fscy106)\\t(%2,%3,\\fscx100\\fscy100)").arg(-o).arg(l - o).arg(e - o);
  } else {
    tags += QStringLiteral("\\t(%1,%2,\\fscx100\\fscy100)").arg(-o).arg(e - o);
  }
  return tags;
}

// Fade in over `in` ms from the cue's start, out over `out` ms before its end.
QString fades(qint64 in, qint64 out, const LineTiming& timing) {
  if (!timing.segment) return QStringLiteral("\\fad(%1,%2)").arg(in).arg(out);
  const qint64 o = timing.offset;
  const qint64 length = timing.cueLength;
  return QStringLiteral("\\fade(%1,0,%2,%3,%4,%5,%6)")
      .arg(in > 0 ? 255 : 0)
      .arg(out > 0 ? 255 : 0)
      .arg(-o)
      .arg(in - o)
      .arg(length - out - o)
      .arg(length - o);
}

QString overrideBlock(const TimedCue& cue, const CaptionStyle& style, int width, int height, double fontSize,
                      const LineTiming& timing) {
  double px, py;
  if (cue.place) {
    px = cue.place->x;
    py = cue.place->y;
  } else {
    px = std::clamp(style.horizontal, 0.05, 0.95);
    py = std::clamp(style.position, 0.05, 0.95);
  }
  const double x = px * width, y = py * height;
  const qint64 e = rounded(style.entranceDuration * 1000);
  const qint64 xs = style.exit != CaptionExit::none ? rounded(style.exitDuration * 1000) : 0;
  const qint64 p = rounded(style.entranceDuration * 0.2727272727272727 * 1000);
  const double d = fontSize * style.entranceAmount;
  const QString pos = QStringLiteral("\\pos(%1,%2)").arg(format(x), format(y));
  const auto move = [&](double fromY) {
    return QStringLiteral("\\move(%1,%2,%1,%3,%4,%5)")
        .arg(format(x), format(fromY), format(y))
        .arg(-timing.offset)
        .arg(e - timing.offset);
  };
  QString block = QStringLiteral("\\an5");
  switch (style.entrance) {
    case CaptionEntrance::none:
      block += pos;
      if (xs > 0) block += fades(0, xs, timing);
      break;
    case CaptionEntrance::fade: block += pos + fades(e, xs, timing); break;
    case CaptionEntrance::slideUp: block += move(y + d) + fades(0, xs, timing); break;
    case CaptionEntrance::pop: block += pos + fades(p, xs, timing) + popScale(style, timing); break;
    case CaptionEntrance::drop: block += move(y - d) + fades(p, xs, timing); break;
  }
  return block;
}

// Rows of word texts; mark(i) gives the written form of word i.
template <class Mark>
QString rowsText(const TimedCue& cue, Mark mark) {
  QStringList rows;
  for (const QList<int>& row : cue.rows) {
    QString line;
    for (qsizetype k = 0; k < row.size(); ++k) {
      if (k > 0 && !cue.words[row[k]].glued) line += QLatin1Char(' ');
      line += mark(row[k]);
    }
    rows.append(line);
  }
  return rows.join(QStringLiteral("\\N"));
}

struct Segment {
  double start;
  double end;
  int word;
  bool between;
};

QList<Segment> segments(const TimedCue& cue) {
  QList<Segment> out;
  double cursor = cue.start;
  for (qsizetype i = 0; i < cue.words.size(); ++i) {
    const TimedWord& word = cue.words[i];
    const double segStart = std::max(cursor, word.start);
    if (segStart > cursor + kSegmentSlack) out.append({cursor, segStart, 0, true});
    const double next = i + 1 < cue.words.size() ? std::max(cue.words[i + 1].start, word.end) : cue.end;
    const double segEnd = std::min(next, cue.end);
    if (segEnd > segStart + kSegmentSlack) out.append({segStart, segEnd, int(i), false});
    cursor = std::max(cursor, segEnd);
  }
  if (cue.end > cursor + kSegmentSlack) out.append({cursor, cue.end, 0, true});
  return out;
}

QString markedWord(const TimedCue& cue, const CaptionStyle& style, const Segment& segment, const LineTiming& timing,
                   int v) {
  int reached = segment.word;
  if (segment.between) {
    reached = -1;
    for (qsizetype i = 0; i < cue.words.size(); ++i)
      if (cue.words[i].start <= segment.start + 0.001) reached = int(i);
  }
  const QString text = escaped(cue.words[v].text);
  const QString reset = QStringLiteral("{\\r") + popScale(style, timing) + QLatin1Char('}');
  if (style.words == WordEffect::reveal && v > reached) return QStringLiteral("{\\alpha&HFF&}") + text + reset;
  if (v > reached && style.upcomingOpacity < 1) {
    const qint64 alpha = rounded((1 - style.upcomingOpacity) * 255);
    return QStringLiteral("{\\alpha&H%1&}").arg(QString::number(alpha, 16).rightJustified(2, QLatin1Char('0')).toUpper()) +
           text + reset;
  }
  if (!segment.between && v == segment.word && style.words != WordEffect::none) {
    QString tag = QStringLiteral("{\\c") + assColor(style.highlightColor);
    if (style.words == WordEffect::pop) {
      const QString f = format(style.wordAmount * 100 + 100);
      tag += QStringLiteral("\\fscx%1\\fscy%1").arg(f);
    }
    return tag + QLatin1Char('}') + text + reset;
  }
  if (style.colorsSpokenWords && v <= reached)
    return QStringLiteral("{\\c") + assColor(style.spokenColor) + QLatin1Char('}') + text + reset;
  return text;
}

}

QString stamp(double seconds, const QString& separator) {
  const qint64 ms = seconds > 0 ? rounded(seconds * 1000) : 0;
  const qint64 hours = ms / 3600000;
  return QStringLiteral("%1:%2:%3%4%5")
      .arg(hours, 2, 10, QLatin1Char('0'))
      .arg(ms / 60000 - hours * 60, 2, 10, QLatin1Char('0'))
      .arg(ms / 1000 - (ms / 60000) * 60, 2, 10, QLatin1Char('0'))
      .arg(separator)
      .arg(ms % 1000, 3, 10, QLatin1Char('0'));
}

QString assStamp(double seconds) {
  const qint64 cs = seconds > 0 ? rounded(seconds * 100) : 0;
  const qint64 hours = cs / 360000;
  return QStringLiteral("%1:%2:%3.%4")
      .arg(hours)
      .arg(cs / 6000 - hours * 60, 2, 10, QLatin1Char('0'))
      .arg(cs / 100 - (cs / 6000) * 60, 2, 10, QLatin1Char('0'))
      .arg(cs % 100, 2, 10, QLatin1Char('0'));
}

QString assColor(const RGBA& color, std::optional<double> alpha) {
  const double a = alpha.value_or(color.alpha);
  const qint64 aa = a < 0 ? 255 : rounded((1 - std::min(a, 1.0)) * 255);
  return QString::asprintf("&H%02llX%02llX%02llX%02llX", static_cast<long long>(aa),
                           static_cast<long long>(rounded(color.blue * 255)),
                           static_cast<long long>(rounded(color.green * 255)),
                           static_cast<long long>(rounded(color.red * 255)));
}

QString format(double value) {
  const double v = double(rounded(value * 100)) / 100;
  if (v == std::round(v)) return QString::number(static_cast<qint64>(v));
  return QString::asprintf("%.2f", v);
}

QString srt(const CaptionTimeline& timeline) {
  QStringList blocks;
  for (const TimedCue& cue : timeline.cues) {
    const QStringList lines = textLines(cue);
    if (lines.isEmpty()) continue;
    blocks.append(QString::number(blocks.size() + 1) + QLatin1Char('\n') + stamp(cue.start, QStringLiteral(",")) +
                  QStringLiteral(" --> ") + stamp(cue.end, QStringLiteral(",")) + QLatin1Char('\n') +
                  srtText(lines.join(QLatin1Char('\n'))) + QLatin1Char('\n'));
  }
  return blocks.join(QLatin1Char('\n'));
}

QString vtt(const CaptionTimeline& timeline) {
  QStringList blocks;
  for (const TimedCue& cue : timeline.cues) {
    QStringList lines = textLines(cue);
    if (lines.isEmpty()) continue;
    for (QString& line : lines) {
      line.replace(QStringLiteral("-->"), QStringLiteral("\u2192"));
      // Cue text markup: a bare "<" opens a tag and "&" an entity, which would swallow the words after them.
      line.replace(QLatin1Char('&'), QStringLiteral("&amp;"));
      line.replace(QLatin1Char('<'), QStringLiteral("&lt;"));
      line.replace(QLatin1Char('>'), QStringLiteral("&gt;"));
      // ffmpeg's WebVTT decoder passes backslashes on to libass, which reads "\N", "\n" and "\h" as breaks and
      // spaces: a word joiner after the backslash, drawn as nothing, keeps them as typed.
      static const QRegularExpression libassEscape(QStringLiteral("(?<=\\\\)(?=[Nnh])"));
      line.replace(libassEscape, QStringLiteral("\u2060"));
    }
    blocks.append(stamp(cue.start, QStringLiteral(".")) + QStringLiteral(" --> ") + stamp(cue.end, QStringLiteral(".")) +
                  QLatin1Char('\n') + lines.join(QLatin1Char('\n')) + QLatin1Char('\n'));
  }
  return QStringLiteral("WEBVTT\n\n") + blocks.join(QLatin1Char('\n'));
}

QString ass(const CaptionTimeline& timeline, const CaptionStyle& style, QSizeF size) {
  const int width = std::max(int(rounded(size.width())), 2);
  const int height = std::max(int(rounded(size.height())), 2);
  const double scale = std::min(width, height) / 1080.0;
  const double fs = style.fontSize * scale;
  const AssFont font = assFont(style.fontName, fs);

  int borderStyle;
  double outline, shadow;
  QString outlineColour;
  if (style.pill && style.pillOpacity > 0) {
    borderStyle = 3;
    outline = 0.2 * fs;
    outlineColour = assColor(style.pillColor, style.pillOpacity);
    shadow = 0;
  } else {
    borderStyle = 1;
    outline = style.outlineWidth * scale;
    outlineColour = assColor(style.outlineColor);
    shadow = style.shadow ? 0.07 * fs * style.shadowStrength * style.shadowDistance + 1 : 0;
  }
  const QString backColour = assColor(style.shadowColor, style.shadow ? style.shadowStrength * 0.5 + 0.35 : 0);

  QStringList lines{
      QStringLiteral("[Script Info]"),
      QStringLiteral("ScriptType: v4.00+"),
      QStringLiteral("PlayResX: %1").arg(width),
      QStringLiteral("PlayResY: %1").arg(height),
      QStringLiteral("WrapStyle: 2"),
      QStringLiteral("ScaledBorderAndShadow: yes"),
      QStringLiteral("YCbCr Matrix: TV.709"),
      QString(),
      QStringLiteral("[V4+ Styles]"),
      QStringLiteral("Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, "
                     "Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, "
                     "Shadow, Alignment, MarginL, MarginR, MarginV, Encoding"),
      QStringLiteral("Style: Default,") +
          QStringList{font.family, format(font.height), assColor(style.textColor), assColor(style.highlightColor),
                      outlineColour, backColour, font.bold ? QStringLiteral("-1") : QStringLiteral("0"),
                      font.italic ? QStringLiteral("-1") : QStringLiteral("0")}
              .join(QLatin1Char(',')) +
          QStringLiteral(",0,0,100,100,") + format(style.letterSpacing * fs) + QStringLiteral(",0,") +
          QString::number(borderStyle) + QLatin1Char(',') + format(outline) + QLatin1Char(',') + format(shadow) +
          QStringLiteral(",5,0,0,0,1"),
      QString(),
      QStringLiteral("[Events]"),
      QStringLiteral("Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text"),
  };

  const bool wholeCues = !style.changesWithEachWord();
  for (const TimedCue& cue : timeline.cues) {
    if (wholeCues) {
      const QString block = QLatin1Char('{') + overrideBlock(cue, style, width, height, fs, {}) + QLatin1Char('}');
      lines.append(dialogue(cue.start, cue.end, block + rowsText(cue, [&](int i) { return escaped(cue.words[i].text); })));
      continue;
    }
    for (const Segment& segment : segments(cue)) {
      // Times as the stamps round them, so the shifted tags line up with the written start.
      const auto ms = [](double seconds) { return seconds > 0 ? rounded(seconds * 100) * 10 : 0; };
      const LineTiming timing{ms(segment.start) - ms(cue.start), ms(cue.end) - ms(cue.start), true};
      const QString block = QLatin1Char('{') + overrideBlock(cue, style, width, height, fs, timing) + QLatin1Char('}');
      lines.append(dialogue(segment.start, segment.end,
                            block + rowsText(cue, [&](int i) { return markedWord(cue, style, segment, timing, i); })));
    }
  }
  return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QString text(const QList<CaptionWord>& words, const TimeMap& map) {
  QStringList paragraphs;
  QString paragraph;
  QString lastWord;
  double lastEnd = 0;
  bool any = false;
  for (const CaptionWord& word : words) {
    const double s = map.output(word.start, TimeMap::Lean::forward);
    const double e = map.output(word.end, TimeMap::Lean::backward);
    if (!(e - s > 0.001) && !CaptionTimeline::isKeptInstant(word, map)) continue;
    if (any && s - lastEnd >= 2 && CaptionGrouper::endsSentence(lastWord)) {
      paragraphs.append(paragraph);
      paragraph.clear();
    } else if (any && !word.isGlued()) {
      paragraph += QLatin1Char(' ');
    }
    paragraph += word.text;
    lastWord = word.text;
    lastEnd = e;
    any = true;
  }
  if (any) paragraphs.append(paragraph);
  return paragraphs.join(QStringLiteral("\n\n")) + QLatin1Char('\n');
}

}

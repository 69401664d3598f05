#include "Core/SettingsFile.h"

#include "Core/StoredFile.h"

#include <QDebug>
#include <QFile>

#include <vector>

namespace {

bool isBreak(char c) { return c == '\n' || c == '\r'; }

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

char escaped(char c) {
  switch (c) {
    case 'a': return '\a';
    case 'b': return '\b';
    case 'f': return '\f';
    case 'n': return '\n';
    case 'r': return '\r';
    case 't': return '\t';
    case 'v': return '\v';
    case '"':
    case '?':
    case '\'':
    case '\\': return c;
    default: return 0;
  }
}

// The text with escapes resolved as QSettings resolves them in a value
// (an unknown escape drops both characters), quotes and line breaks dropped.
// Read over keys, comments and values alike, it holds every value's text.
QByteArray plainText(const QByteArray& text) {
  QByteArray plain;
  plain.reserve(text.size());
  const qsizetype n = text.size();
  for (qsizetype i = 0; i < n; ++i) {
    const char c = text[i];
    if (c == '"' || isBreak(c)) continue;
    if (c != '\\') {
      plain.append(c);
      continue;
    }
    if (++i == n) break;
    const char e = text[i];
    if (e == 'x') {
      unsigned code = 0;
      while (i + 1 < n && hexValue(text[i + 1]) >= 0) code = (code << 4 | unsigned(hexValue(text[++i]))) & 0xffff;
      plain.append(char(code));
    } else if (e >= '0' && e <= '7') {
      unsigned code = unsigned(e - '0');
      while (i + 1 < n && text[i + 1] >= '0' && text[i + 1] <= '7') code = (code << 3 | unsigned(text[++i] - '0')) & 0xffff;
      plain.append(char(code));
    } else if (const char known = escaped(e)) {
      plain.append(known);
    }
  }
  return plain;
}

// Whether QSettings could decode a value of this text with QDataStream.
bool holdsDecodedValue(const QByteArray& text) {
  const QByteArray plain = plainText(text);
  for (const char* form : {"@Variant(", "@DateTime("}) {
    for (qsizetype at = plain.indexOf(form); at >= 0; at = plain.indexOf(form, at + 1))
      if (at == 0 || plain[at - 1] != '@') return true;  // "@@" starts a literal "@"
  }
  return false;
}

// The file cut into lines: a backslash before a line break, or a line break
// inside quotes, continues the line. Each piece keeps its line break.
std::vector<QByteArray> lines(const QByteArray& bytes) {
  std::vector<QByteArray> pieces;
  const qsizetype n = bytes.size();
  qsizetype begin = 0;
  bool quoted = false;
  for (qsizetype i = 0; i < n;) {
    const char c = bytes[i++];
    if (c == '\\') {
      if (i < n) ++i;
    } else if (c == '"') {
      quoted = !quoted;
    } else if (isBreak(c) && !quoted) {
      if (i < n && isBreak(bytes[i]) && bytes[i] != c) ++i;
      pieces.push_back(bytes.mid(begin, i - begin));
      begin = i;
    }
  }
  if (begin < n) pieces.push_back(bytes.mid(begin));
  return pieces;
}

}  // namespace

namespace SettingsFile {

bool screen(const QString& path) {
  try {
    const std::optional<QByteArray> bytes = StoredFile::read(path);
    if (!bytes || !holdsDecodedValue(*bytes)) return false;
    QByteArray kept;
    for (const QByteArray& line : lines(*bytes))
      if (!holdsDecodedValue(line)) kept += line;
    const QString aside = StoredFile::keepAside(path);
    qWarning().noquote() << "settings file had values Tessik cannot read; the file as it was is kept at"
                         << (aside.isEmpty() ? QStringLiteral("(nowhere)") : aside);
    // Lines QSettings joins otherwise than this reading leave a trace: then nothing of the file stays.
    if (holdsDecodedValue(kept)) kept.clear();
    if (!aside.isEmpty() && kept.isEmpty()) return true;
    StoredFile::write(path, kept);
    return true;
  } catch (const TessikError& error) {
    qWarning().noquote() << "settings file could not be checked:" << error.message();
    return false;
  }
}

}  // namespace SettingsFile

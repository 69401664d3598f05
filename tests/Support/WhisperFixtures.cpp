/*
 * Builds whisper-cli transcripts as text and generates a shell script that plays the program's
 * part. transcript() lays out the JSON by hand, with quoted(), number() and times() forming its
 * values. install() stores a ready transcript beside the script and turns the Script fields into
 * shell commands in the order they must run: arguments, output lines, delay, exit, then the
 * transcript. A caller that wants a transcript written passes the result of transcript(), or bytes
 * of its own, as Script::json.
 */
#include "Support/WhisperFixtures.h"

#include "Support/HelperFolder.h"

#include <QFile>
#include <QTemporaryFile>

namespace WhisperFixtures {

namespace {

// Written the way whisper-cli writes a string: only quotes and backslashes are escaped.
QByteArray quoted(const QByteArray& text) {
  // Other bytes pass through unchanged, so a token holding part of a UTF-8 character stays partial
  // in the file.
  QByteArray out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + '"';
}

// std::ostream's default float output, as whisper-cli uses for "p" and "t_dtw".
QByteArray number(double value) { return QByteArray::number(value, 'g', 6); }

QByteArray shellQuoted(const QByteArray& text) {
  // Nothing is expanded inside single quotes, so only the quote itself needs care: it closes the
  // string, adds an escaped quote and opens it again. "it's" becomes 'it'\''s'.
  QByteArray out = "'";
  for (char c : text) out += c == '\'' ? QByteArray("'\\''") : QByteArray(1, c);
  return out + "'";
}

// Writes the same span twice, as readable stamps and as milliseconds. It ends without a comma or
// line break, which the caller must add before the next member.
void times(QByteArray& out, const QByteArray& indent, int from, int to) {
  out += indent + "\"timestamps\": {\n";
  out += indent + "\t\"from\": " + quoted(timestamp(from, true)) + ",\n";
  out += indent + "\t\"to\": " + quoted(timestamp(to, true)) + "\n";
  out += indent + "},\n";
  out += indent + "\"offsets\": {\n";
  out += indent + "\t\"from\": " + QByteArray::number(from) + ",\n";
  out += indent + "\t\"to\": " + QByteArray::number(to) + "\n";
  out += indent + "}";
}

}

// 3723004 gives 1 h, 2 min, 3 s and 4 ms, so "01:02:03.004". Hours are not wrapped at 24.
QByteArray timestamp(int milliseconds, bool comma) {
  const int msec = milliseconds % 1000;
  const int sec = milliseconds / 1000 % 60;
  const int min = milliseconds / 60000 % 60;
  const int hr = milliseconds / 3600000;
  return QString::asprintf("%02d:%02d:%02d%s%03d", hr, min, sec, comma ? "," : ".", msec).toLatin1();
}

QByteArray transcript(const QList<Segment>& segments, const QString& language) {
  QByteArray out = "{\n";
  // This header is fixed; of the values before the segments, only the result's language comes from
  // the caller.
  out += "\t\"systeminfo\": \"AVX = 1 | AVX2 = 1 | \",\n";
  out += "\t\"model\": {\n\t\t\"type\": \"base\",\n\t\t\"multilingual\": true,\n\t\t\"vocab\": 51865,\n";
  out += "\t\t\"audio\": {\n\t\t\t\"ctx\": 1500,\n\t\t\t\"state\": 512,\n\t\t\t\"head\": 8,\n\t\t\t\"layer\": 6\n\t\t},\n";
  out += "\t\t\"text\": {\n\t\t\t\"ctx\": 448,\n\t\t\t\"state\": 512,\n\t\t\t\"head\": 8,\n\t\t\t\"layer\": 6\n\t\t},\n";
  out += "\t\t\"mels\": 80,\n\t\t\"ftype\": 1\n\t},\n";
  out += "\t\"params\": {\n\t\t\"model\": \"ggml-base.bin\",\n\t\t\"language\": \"auto\",\n\t\t\"translate\": false\n\t},\n";
  out += "\t\"result\": {\n\t\t\"language\": " + quoted(language.toUtf8()) + "\n\t},\n";
  out += "\t\"transcription\": [\n";
  for (qsizetype i = 0; i < segments.size(); ++i) {
    const Segment& s = segments[i];
    out += "\t\t{\n";
    times(out, "\t\t\t", s.from, s.to);
    out += ",\n\t\t\t\"text\": " + quoted(s.text) + ",\n";
    out += "\t\t\t\"tokens\": [\n";
    for (qsizetype j = 0; j < s.tokens.size(); ++j) {
      const Token& t = s.tokens[j];
      out += "\t\t\t\t{\n";
      out += "\t\t\t\t\t\"text\": " + quoted(t.text) + ",\n";
      // Both ends must be set; a token with just one of them is written without times.
      if (t.from > -1 && t.to > -1) {
        times(out, "\t\t\t\t\t", t.from, t.to);
        out += ",\n";
      }
      // The id follows the token's position and starts over in each segment, so it does not
      // identify a token across the transcript.
      out += "\t\t\t\t\t\"id\": " + QByteArray::number(50257 + int(j)) + ",\n";
      out += "\t\t\t\t\t\"p\": " + number(t.p) + ",\n";
      out += "\t\t\t\t\t\"t_dtw\": " + number(t.dtw) + "\n";
      // JSON allows no comma after the last entry, here and for the segments below.
      out += j + 1 == s.tokens.size() ? "\t\t\t\t}\n" : "\t\t\t\t},\n";
    }
    out += "\t\t\t]\n";
    out += i + 1 == segments.size() ? "\t\t}\n" : "\t\t},\n";
  }
  out += "\t]\n}\n";
  return out;
}

void install(HelperFolder& helpers, const Script& script) {
  QByteArray body;
  // The transcript to write, kept beside the script.
  const QString jsonFile = helpers.path() + "/whisper-transcript.json";
  // Keeping the transcript in a file spares the script from carrying it as shell text. Truncating
  // replaces what an earlier install left in the same folder.
  QFile json(jsonFile);
  json.open(QIODevice::WriteOnly | QIODevice::Truncate);
  json.write(script.json);
  json.close();
  // Must come before the "-of" loop, which shifts the arguments away.
  if (!script.argumentsFile.isEmpty())
    body += "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > " + shellQuoted(script.argumentsFile.toUtf8()) + "\n";
  // For "-of" the inner shift drops the flag and the outer one its value; other arguments are
  // dropped singly.
  body += "of=\"\"\nwhile [ $# -gt 0 ]; do\n  if [ \"$1\" = \"-of\" ]; then of=\"$2\"; shift; fi\n  shift\ndone\n";
  // Quiet leaves out only these lines and the closing ones; progress and errorLines are still
  // printed.
  if (!script.quiet) {
    body += "echo \"whisper_init_from_file_with_params_no_state: loading model from 'model.bin'\" >&2\n";
    body += "echo \"system_info: n_threads = 4 / 15 | WHISPER : COREML = 0 | OPENVINO = 0 |\" >&2\n";
  }
  body += "echo \"\"\n";
  qsizetype shown = 0;
  // Each percentage is preceded by at most one segment. With three segments and progress {50,
  // 100}, the order is segment, 50, segment, 100, and the loop after this one prints the third.
  for (int percent : script.progress) {
    // Segment lines go out as the decoding reaches them.
    if (shown < script.segments.size()) {
      const Segment& s = script.segments[shown++];
      body += "printf '%s\\n' " + shellQuoted("[" + timestamp(s.from) + " --> " + timestamp(s.to) + "]  " + s.text) + "\n";
    }
    body += "printf 'whisper_print_progress_callback: progress = %3d%%\\n' " + QByteArray::number(percent) + " >&2\n";
  }
  for (; shown < script.segments.size(); ++shown) {
    const Segment& s = script.segments[shown];
    body += "printf '%s\\n' " + shellQuoted("[" + timestamp(s.from) + " --> " + timestamp(s.to) + "]  " + s.text) + "\n";
  }
  // Passing the line as an argument to '%s' prints percent signs and backslashes in it as they
  // are.
  for (const QByteArray& line : script.errorLines) body += "printf '%s\\n' " + shellQuoted(line) + " >&2\n";
  // The delay falls after the output but before the transcript, so a run stopped while sleeping
  // has reported progress and written no JSON.
  if (script.sleepSeconds > 0) body += "sleep " + QByteArray::number(script.sleepSeconds) + "\n";
  // Leaves before the transcript is copied, so a failing run writes none even when json is set.
  if (script.exitStatus != 0) body += "exit " + QByteArray::number(script.exitStatus) + "\n";
  if (!script.json.isEmpty()) {
    if (!script.quiet) body += "echo \"output_json: saving output to '$of.json'\" >&2\n";
    // The source path is fixed at install time, while $of is expanded when the script runs.
    body += "cat " + shellQuoted(jsonFile.toUtf8()) + " > \"$of.json\"\n";
  }
  if (!script.quiet) body += "echo \"whisper_print_timings:     total time =   100.00 ms\" >&2\n";
  helpers.script("whisper-cli", body);
}

}

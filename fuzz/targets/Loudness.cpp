// ffmpeg's loudnorm measurement (its error-stream text): the chain put into the
// final pass's filter graph, either the plain resample or the measured
// loudnorm with plain numbers only, so nothing from the text reaches the graph.
#include "Features/Audio/CleanAudio.h"
#include "FuzzTarget.h"

#include <QRegularExpression>

TESSIK_FUZZ_TARGET(Loudness) {
  const QString chain = CleanAudio::loudnessChain(QString::fromUtf8(data));
  if (chain == u"aresample=48000") return;
  static const QRegularExpression measured(QStringLiteral(
      "^loudnorm=I=-14:TP=-1\\.5:LRA=11:measured_I=(-?[0-9.]+):measured_TP=-?[0-9.]+:measured_LRA=-?[0-9.]+:"
      "measured_thresh=-?[0-9.]+:offset=-?[0-9.]+:linear=true,aresample=48000$"));
  const QRegularExpressionMatch match = measured.match(chain);
  FUZZ_CHECK(match.hasMatch(), "a filter chain with more than measured numbers: " + chain);
  FUZZ_CHECK(match.captured(1).toDouble() > -40, "silence amplified: " + chain);
}

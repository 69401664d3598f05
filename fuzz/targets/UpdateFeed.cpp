// The update feed as downloaded (at most 64 KB): a release or nothing, and a
// release is an HTTPS page and a dotted version the checker can compare.
#include "Core/Updates.h"
#include "FuzzTarget.h"

#include <QRegularExpression>

TESSIK_FUZZ_TARGET(UpdateFeed) {
  if (data.size() > 64 * 1024) return;
  const std::optional<UpdateRelease> release = UpdateFeed::parse(data);
  if (!release) return;
  FUZZ_CHECK(release->page.isValid() && release->page.scheme() == u"https" && !release->page.host().isEmpty(),
             "a release page that is not an HTTPS address");
  static const QRegularExpression dotted(QStringLiteral("^\\d+(\\.\\d+)*$"));
  FUZZ_CHECK(dotted.match(release->version).hasMatch(), "a version that is not dotted numbers");
  const int order = UpdateFeed::compareVersions(release->version, QStringLiteral("0.1.0"));
  FUZZ_CHECK(order == -UpdateFeed::compareVersions(QStringLiteral("0.1.0"), release->version),
             "versions that do not compare both ways alike");
  FUZZ_CHECK(UpdateFeed::compareVersions(release->version, release->version) == 0, "a version unequal to itself");
}

/*
 * Builds the site's page links from the configured address, or gives none when the result isn't a
 * plain HTTPS address with a host.
 */
#include "Core/Website.h"

#include "Core/BuildConfig.h"

namespace Website {

std::optional<QUrl> page(const QString& site, const QString& path) {
  // Trailing slashes go because path brings its own. A blank site leaves only the path, which has
  // no scheme and is refused below.
  QString base = site.trimmed();
  while (base.endsWith(u'/')) base.chop(1);
  const QUrl url(base + path, QUrl::StrictMode);
  if (!url.isValid() || url.scheme() != u"https" || url.host().isEmpty() || !url.userInfo().isEmpty())
    return std::nullopt;
  return url;
}

std::optional<QUrl> support() { return page(QString::fromUtf8(BuildConfig::website), QStringLiteral("/support")); }
std::optional<QUrl> privacy() { return page(QString::fromUtf8(BuildConfig::website), QStringLiteral("/privacy")); }
std::optional<QUrl> terms() { return page(QString::fromUtf8(BuildConfig::website), QStringLiteral("/terms")); }

}

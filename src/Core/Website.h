#pragma once

#include <QString>
#include <QUrl>

#include <optional>

// The maker's support, privacy and terms pages: the build's site address
// followed by "/support", "/privacy" and "/terms". Only an HTTPS site with a
// host gives pages; otherwise there are no links.
namespace Website {
std::optional<QUrl> page(const QString& site, const QString& path);
std::optional<QUrl> support();
std::optional<QUrl> privacy();
std::optional<QUrl> terms();
}

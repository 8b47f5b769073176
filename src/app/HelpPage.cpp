/*
 * Finds the shipped help page for the interface language, trying the other language's page when
 * the first is missing, and judges whether a web address points somewhere other than this
 * computer.
 */
#include "app/HelpPage.h"

#include "config/Language.h"

#include <QFileInfo>
#include <QHostAddress>
#include <QUrl>

namespace {

QString pageName(bool chinese) {
    return chinese ? QStringLiteral("Help/help-zh.html") : QStringLiteral("Help/help-en.html");
}

} // namespace

QString HelpPageExpected(const QString& programFolder, int language) {
    return programFolder + pageName(language == LangChinese);
}

QString HelpPageFile(const QString& programFolder, int language) {
    const bool chinese = language == LangChinese;
    // Tries the chosen language first, then the other: for English, help-en.html and then
    // help-zh.html.
    for (const bool which : {chinese, !chinese}) {
        const QString file = programFolder + pageName(which);
        if (QFileInfo(file).isFile())
            return file;
    }
    return {};
}

bool IsPublicWebAddress(const QString& address) {
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return false;
    const QString host = url.host().toLower();
    if (host.isEmpty() || host == QLatin1String("localhost") || host.endsWith(QLatin1String(".localhost")))
        return false;
    const QHostAddress ip(host);
    return ip.isNull() || !(ip.isLoopback() || ip == QHostAddress(QHostAddress::AnyIPv4) ||
                            ip == QHostAddress(QHostAddress::AnyIPv6));
}

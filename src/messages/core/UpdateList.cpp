/*
 * Reads and checks the update server's answer and builds the address it is asked at.
 * ParseUpgradeAnswer strips the frame and treats a short remainder as a status. Otherwise it
 * deciphers the remainder into a table of NewUpdateList's shape and requires an offered version
 * and rows that IsAcceptableRow accepts. Only then does it compare versions and clear every row's
 * done cell. MakeUpgradeAnswer wraps an encrypted table in the same frame.
 */
#include "messages/core/UpdateList.h"

#include "crypto/CrypUtils.h"
#include "store/TDataTable.h"
#include "util/StrUtils.h"
#include "web/WebUtils.h"

#include <QUrl>

namespace {

constexpr int ShortAnswerLength = 20;

// A cell the row lacks reads as empty. number() then turns empty or non-numeric text into -1, so a
// row without a compressed size fails the "> 0" test.
QString text(const TRow& row, int index) {
    return index < row.ItemCount() ? row.Items(index)->Text() : QString();
}

qint64 number(const TRow& row, int index) {
    bool ok = false;
    const qint64 n = text(row, index).trimmed().toLongLong(&ok);
    return ok ? n : -1;
}

// One name: no separators, nothing that climbs or stays in place.
bool isPlainName(const QString& name) {
    return !name.isEmpty() && name != u"." && name != u".." && !name.contains(u'/') &&
           !name.contains(u'\\') && !name.contains(QChar(0));
}

// Empty, or names each ended by "\".
bool isRelativeFolder(const QString& folder) {
    if (folder.isEmpty())
        return true;
    if (!folder.endsWith(u'\\'))
        return false;
    // For "docs\img\" the parts are docs and img. A lone "\" or a doubled "\\" yields an empty
    // part, which isPlainName rejects.
    const QStringList parts = folder.chopped(1).split(u'\\');
    for (const QString& part : parts)
        if (!isPlainName(part))
            return false;
    return true;
}

bool isHexDigest(const QString& digest) {
    if (digest.size() != 64)
        return false;
    for (QChar c : digest)
        if (!c.isDigit() && !(c.toLower() >= u'a' && c.toLower() <= u'f'))
            return false;
    return true;
}

} // namespace

std::unique_ptr<TDataTable> NewUpdateList() {
    return std::make_unique<TDataTable>(QString(), ByteSet{ucName});
}

bool IsAcceptableRow(const TRow& row) {
    return row.ItemCount() > ucDigest && isPlainName(text(row, ucName)) &&
           isRelativeFolder(text(row, ucFolder)) && isPlainName(text(row, ucPacked)) &&
           isHexDigest(text(row, ucDigest)) && number(row, ucPackedSize) > 0 && number(row, ucSize) >= 0 &&
           !text(row, ucExtra).contains(QLatin1String(".."));
}

UpgradeAnswer ParseUpgradeAnswer(const QString& answer, const QString& programVersion) {
    UpgradeAnswer a;
    if (!answer.startsWith(QLatin1String("Version"))) {
        a.statusText = 62;
        return a;
    }
    // mid(8) skips the seven letters of "Version" and one separator of any kind. "Version:10}"
    // leaves "10}", then "10", which becomes a Status.
    QString rest = answer.mid(8);
    if (!rest.endsWith(u'}')) {
        a.statusText = 61;
        return a;
    }
    rest.chop(1);
    if (rest.size() <= ShortAnswerLength) {
        a.result = UpgradeAnswer::Status;
        a.status = rest;
        return a;
    }

    const QString table = DecryptText(rest, QString());
    auto list = NewUpdateList();
    if (!table.isEmpty())
        list->Init(table);
    // Property 0 must hold the offered version and there must be at least two properties. The loop
    // stops at the first row that is not acceptable.
    bool complete = !table.isEmpty() && list->ItemCount() > 0 && list->PropCount() > 1 &&
                    !list->Props(0)->Text().isEmpty();
    for (int i = 0; complete && i < list->ItemCount(); ++i)
        complete = IsAcceptableRow(*list->Items(i));
    if (!complete) {
        // Deciphered garbage must not pass for "you have the latest version".
        a.statusText = 61;
        return a;
    }
    // Any CompareVersion result other than "<" counts as nothing newer, equal versions included.
    if (CompareVersion(programVersion, list->Props(0)->Text()) != QLatin1String("<")) {
        a.result = UpgradeAnswer::New;
        return a;
    }
    // Every row has a ucDone cell here, because IsAcceptableRow required more than ucDigest cells.
    for (int i = 0; i < list->ItemCount(); ++i)
        list->Items(i)->Items(ucDone)->SetAsBool(false);
    a.result = UpgradeAnswer::Ok;
    a.list = std::move(list);
    return a;
}

QString MakeUpgradeAnswer(const TDataTable& list) {
    return QStringLiteral("Version:") + EncryptTextRandom(list.ToString(true), QString()) + u'}';
}

QString UpgradeQueryUrl(const QString& server, const QString& softName, const QString& installId,
                        const QString& version) {
    // Only installId and version are percent-encoded, so an id "a b" appears as "a%20b". Server
    // and softName go in as they are.
    return server + QStringLiteral("/upgrade/") + softName + QStringLiteral("/upgrade.php?id=") +
           QString::fromLatin1(QUrl::toPercentEncoding(installId)) + QStringLiteral("&ver=") +
           QString::fromLatin1(QUrl::toPercentEncoding(version));
}

bool IsAllowedUpdateServer(const QString& server) {
    // StrictMode rejects addresses that are not well formed. https is accepted for any host, and
    // http only for "localhost" in any letter case or a host IsLoopbackAddress accepts. Every
    // other scheme fails.
    const QUrl url(server, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return false;
    if (url.scheme() == QLatin1String("https"))
        return true;
    if (url.scheme() != QLatin1String("http"))
        return false;
    if (url.host().compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    return IsLoopbackAddress(url.host());
}


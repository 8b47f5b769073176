#include "messages/core/UpdateList.h"

#include "crypto/CrypUtils.h"
#include "store/TDataTable.h"
#include "util/AtomicFile.h"
#include "util/FileUtils.h"
#include "util/StrUtils.h"
#include "web/WebUtils.h"

#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>
#include <QUrl>
#include <cmath>

namespace {

constexpr int ShortAnswerLength = 20;
constexpr int Sha256Choice = 3;

QString text(const TRow& row, int index) {
    return index < row.ItemCount() ? row.Items(index)->Text() : QString();
}

qint64 number(const TRow& row, int index) {
    bool ok = false;
    const qint64 n = text(row, index).trimmed().toLongLong(&ok);
    return ok ? n : -1;
}

bool isDone(const TRow& row) {
    int value = 0;
    return row.ItemCount() > 0 && ParseInteger(row.Items(ucDone)->StoredView(), value) && value != 0;
}

void setDone(TRow& row) {
    while (row.ItemCount() <= ucDigest)
        row.AddItem(QString());
    row.Items(ucDone)->SetAsBool(true);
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

QString addressPath(const QString& listPath) {
    QString path = listPath;
    path.replace(u'\\', u'/');
    return QString::fromLatin1(QUrl::toPercentEncoding(path, "/"));
}

} // namespace

std::unique_ptr<TDataTable> NewUpdateList() {
    return std::make_unique<TDataTable>(QString(), ByteSet{ucName});
}

std::unique_ptr<TDataTable> NewDownTable() {
    return std::make_unique<TDataTable>();
}

bool IsAcceptableRow(const TRow& row) {
    return row.ItemCount() > ucDigest && isPlainName(text(row, ucName)) &&
           isRelativeFolder(text(row, ucFolder)) && isPlainName(text(row, ucPacked)) &&
           isHexDigest(text(row, ucDigest)) && number(row, ucPackedSize) > 0 && number(row, ucSize) >= 0 &&
           !text(row, ucExtra).contains(QLatin1String(".."));
}

QString LocalPath(const QString& listPath) {
    QString path = listPath;
    path.replace(u'\\', u'/');
    return path;
}

UpgradeAnswer ParseUpgradeAnswer(const QString& answer, const QString& programVersion) {
    UpgradeAnswer a;
    if (!answer.startsWith(QLatin1String("Version"))) {
        a.statusText = 62;
        return a;
    }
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
    bool complete = !table.isEmpty() && list->ItemCount() > 0 && list->PropCount() > 1 &&
                    !list->Props(0)->Text().isEmpty();
    for (int i = 0; complete && i < list->ItemCount(); ++i)
        complete = IsAcceptableRow(*list->Items(i));
    if (!complete) {
        // Deciphered garbage must not pass for "you have the latest version".
        a.statusText = 61;
        return a;
    }
    if (CompareVersion(programVersion, list->Props(0)->Text()) != QLatin1String("<")) {
        a.result = UpgradeAnswer::New;
        return a;
    }
    for (int i = 0; i < list->ItemCount(); ++i)
        list->Items(i)->Items(ucDone)->SetAsBool(false);
    a.result = UpgradeAnswer::Ok;
    a.list = std::move(list);
    return a;
}

QString MakeUpgradeAnswer(const TDataTable& list) {
    return QStringLiteral("Version:") + EncryptTextRandom(list.ToString(true), QString()) + u'}';
}

bool HasFileVersion(const QString& fileName) {
    // Case as written: the list names these files exactly so.
    return fileName.endsWith(QLatin1String(".exe")) || fileName.endsWith(QLatin1String(".bpl")) ||
           fileName.endsWith(QLatin1String(".dll"));
}

void MarkInstalled(TDataTable& list, const QString& programFolder, const FileVersionFunc& fileVersion) {
    for (int i = 0; i < list.ItemCount(); ++i) {
        TRow& row = *list.Items(i);
        const QString name = text(row, ucName);
        const QString p = programFolder + LocalPath(text(row, ucFolder) + name);
        const qint64 size = FileSize(p);
        if (size < 0 || size != number(row, ucSize))
            continue;
        if (HasFileVersion(name)) {
            const QString version = fileVersion ? fileVersion(p) : QString();
            if (CompareVersion(version, text(row, ucVersion)) != QLatin1String("="))
                continue;
        }
        setDone(row);
    }
}

void MarkFetched(TDataTable& list, const TDataTable& down, const QString& updateFolder) {
    if (down.ItemCount() == 0)
        return;
    for (int i = 0; i < list.ItemCount(); ++i) {
        TRow& row = *list.Items(i);
        if (isDone(row))
            continue;
        const int at = down.IndexOfText(ucPacked, text(row, ucPacked));
        if (at < 0)
            continue;
        const TRow& earlier = *down.Items(at);
        const QString q = updateFolder + LocalPath(text(row, ucFolder) + text(row, ucName));
        const qint64 size = number(row, ucSize);
        if (FileSize(q) >= 0 && text(row, ucVersion) == text(earlier, ucVersion) &&
            size == number(earlier, ucSize) && FileSize(q) == size && DigestMatches(q, text(row, ucDigest)))
            setDone(row);
    }
}

QString FileSha256(const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    auto hash = CreateHash(Sha256Choice);
    QByteArray block;
    while (!(block = file.read(1 << 16)).isEmpty())
        hash->update(block.constData(), size_t(block.size()));
    if (file.error() != QFileDevice::NoError)
        return QString();
    return QString::fromLatin1(hash->final().toHex());
}

bool DigestMatches(const QString& fileName, const QString& digest) {
    const QString actual = FileSha256(fileName);
    return !actual.isEmpty() && actual.compare(digest, Qt::CaseInsensitive) == 0;
}

QString UpgradeQueryUrl(const QString& server, const QString& softName, const QString& installId,
                        const QString& version) {
    return server + QStringLiteral("/upgrade/") + softName + QStringLiteral("/upgrade.php?id=") +
           QString::fromLatin1(QUrl::toPercentEncoding(installId)) + QStringLiteral("&ver=") +
           QString::fromLatin1(QUrl::toPercentEncoding(version));
}

QString UpgradeFileUrl(const QString& server, const QString& softName, const TDataTable& list,
                       const TRow& row) {
    QString url = server + QStringLiteral("/upgrade/") + softName + u'/' +
                  addressPath(list.PropCount() > 1 ? list.Props(1)->Text() : QString()) + u'/';
    const QString extra = text(row, ucExtra);
    if (!extra.isEmpty())
        url += addressPath(extra) + u'/';
    return url + addressPath(text(row, ucFolder) + text(row, ucPacked));
}

bool IsAllowedUpdateServer(const QString& server) {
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

bool WriteUpdateList(const TDataTable& list, const QString& fileName, CodePage codePage) {
    QString lines;
    for (int i = 0; i < list.ItemCount(); ++i) {
        const TRow& row = *list.Items(i);
        lines += text(row, ucFolder) + text(row, ucName) + QStringLiteral("\r\n");
    }
    QStringEncoder encoder(CodePageName(codePage));
    const QByteArray bytes = encoder.isValid() ? QByteArray(encoder.encode(lines)) : lines.toLatin1();
    return WriteFileAtomic(fileName, bytes);
}

int ProgressPercent(qint64 part, qint64 whole) {
    if (whole <= 0)
        return 0;
    return int(std::nearbyint(double(part) / double(whole) * 100.0));
}

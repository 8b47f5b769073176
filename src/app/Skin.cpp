#include "app/Skin.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringList>
#include <zlib.h>

namespace {

constexpr char Magic[] = "JSKN";
constexpr int MagicSize = 4;
const QString HeaderTag = QStringLiteral("jotfolio-skin");

bool fail(QString* error, const QString& text) {
    if (error)
        *error = text;
    return false;
}

bool readInt(const QString& value, int& out) {
    bool ok = false;
    const int v = value.toInt(&ok);
    if (ok)
        out = v;
    return ok;
}

// "27x19"
bool readSize(const QString& value, QSize& out) {
    // Exactly one 'x' between two non-negative integers: "27x19" gives QSize(27, 19), while "27x"
    // or "-1x5" fails.
    const QStringList parts = value.split(u'x');
    int w = 0;
    int h = 0;
    if (parts.size() != 2 || !readInt(parts[0], w) || !readInt(parts[1], h) || w < 0 || h < 0)
        return false;
    out = QSize(w, h);
    return true;
}

// "6,4"
bool readPoint(const QString& value, QPoint& out) {
    // Each part is trimmed, so "6, 4" gives QPoint(6, 4); negative coordinates are accepted,
    // unlike sizes.
    const QStringList parts = value.split(u',');
    int x = 0;
    int y = 0;
    if (parts.size() != 2 || !readInt(parts[0].trimmed(), x) || !readInt(parts[1].trimmed(), y))
        return false;
    out = QPoint(x, y);
    return true;
}

// Integer keys are tried first, then size keys, then "icon-pos"; a known key whose value does not
// parse fails the whole skin.
bool applyKey(SkinMetrics& m, const QString& key, const QString& value) {
    struct IntKey {
        const char* key;
        int SkinMetrics::*field;
    };
    static const IntKey ints[] = {
        {"button-top", &SkinMetrics::buttonTop},       {"close-right", &SkinMetrics::closeRight},
        {"button-gap", &SkinMetrics::buttonGap},       {"dock-gap", &SkinMetrics::dockGap},
        {"dock-menu-gap", &SkinMetrics::dockMenuGap},  {"side-margin", &SkinMetrics::sideMargin},
        {"title-height", &SkinMetrics::titleHeight},   {"title-bar-height", &SkinMetrics::titleBarHeight},
        {"bottom-margin", &SkinMetrics::bottomMargin}, {"status-left", &SkinMetrics::statusLeft},
    };
    struct SizeKey {
        const char* key;
        QSize SkinMetrics::*field;
    };
    static const SizeKey sizes[] = {
        {"icon-size", &SkinMetrics::iconSize},         {"close-size", &SkinMetrics::closeSize},
        {"maximize-size", &SkinMetrics::maximizeSize}, {"minimize-size", &SkinMetrics::minimizeSize},
        {"menu-size", &SkinMetrics::menuSize},         {"dock-size", &SkinMetrics::dockSize},
        {"corner-size", &SkinMetrics::cornerSize},     {"close-message-size", &SkinMetrics::closeMessageSize},
    };
    for (const IntKey& k : ints)
        if (key == QLatin1String(k.key))
            return readInt(value, m.*k.field);
    for (const SizeKey& k : sizes)
        if (key == QLatin1String(k.key))
            return readSize(value, m.*k.field);
    if (key == QLatin1String("icon-pos"))
        return readPoint(value, m.iconPos);
    // Keys of later versions are skipped, so an older program still reads the skin.
    return true;
}

} // namespace

// Metrics start from SkinMetrics' own defaults; only "Cool" and "Dawn" change some of them, and
// header keys are laid over the result afterwards.
SkinMetrics DefaultSkinMetrics(const QString& name) {
    SkinMetrics m;
    if (name == QLatin1String("Cool")) {
        m.buttonTop = 5;
        m.buttonGap = 2;
        m.dockGap = 2;
        m.dockMenuGap = 4;
    } else if (name == QLatin1String("Dawn")) {
        m.dockGap = 0;
        m.dockMenuGap = 0;
    }
    return m;
}

bool ParseSkinText(const QString& text, Skin& skin, QString* error) {
    static const QRegularExpression start(QStringLiteral("^\\s*/\\*\\s*") + HeaderTag +
                                          QStringLiteral("\\b"));
    const QRegularExpressionMatch match = start.match(text);
    if (!match.hasMatch())
        return fail(error, QStringLiteral("not a skin: the text does not start with the skin header"));
    const qsizetype end = text.indexOf(QLatin1String("*/"), match.capturedEnd());
    if (end < 0)
        return fail(error, QStringLiteral("the skin header is not closed"));

    QString name;
    QList<QPair<QString, QString>> entries;
    const QStringList lines = text.mid(match.capturedEnd(), end - match.capturedEnd()).split(u'\n');
    for (int i = 0; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        if (line.isEmpty())
            continue;
        const qsizetype colon = line.indexOf(u':');
        if (colon <= 0)
            return fail(error, QStringLiteral("skin header line %1: expected \"key: value\"").arg(i + 1));
        const QString key = line.left(colon).trimmed();
        const QString value = line.mid(colon + 1).trimmed();
        // A repeated "name" keeps its last value; other keys are applied in order, so a repeated
        // key also ends with its last value.
        if (key == QLatin1String("name"))
            name = value;
        else
            entries.append({key, value});
    }
    if (name.isEmpty())
        return fail(error, QStringLiteral("the skin header has no name"));

    SkinMetrics metrics = DefaultSkinMetrics(name);
    for (const auto& [key, value] : entries)
        if (!applyKey(metrics, key, value))
            return fail(error, QStringLiteral("skin header: %1 has a bad value \"%2\"").arg(key, value));
    // The output skin changes only after every check passed; its style sheet is the whole text,
    // header comment included.
    skin.name = name;
    skin.metrics = metrics;
    skin.styleSheet = text;
    return true;
}

QByteArray PackSkin(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    // compressBound is zlib's worst case for the input, so one compress2 call suffices; the buffer
    // is then cut to the bytes written, and an empty array means failure.
    uLongf size = compressBound(uLong(utf8.size()));
    QByteArray out(MagicSize + qsizetype(size), Qt::Uninitialized);
    memcpy(out.data(), Magic, MagicSize);
    if (compress2(reinterpret_cast<Bytef*>(out.data() + MagicSize), &size,
                  reinterpret_cast<const Bytef*>(utf8.constData()), uLong(utf8.size()),
                  Z_BEST_COMPRESSION) != Z_OK)
        return QByteArray();
    out.resize(MagicSize + qsizetype(size));
    return out;
}

bool UnpackSkin(const QByteArray& bytes, Skin& skin, QString* error) {
    if (bytes.size() < MagicSize || memcmp(bytes.constData(), Magic, MagicSize) != 0)
        return fail(error, QStringLiteral("not a skin file"));

    z_stream zs{};
    if (inflateInit(&zs) != Z_OK)
        return fail(error, QStringLiteral("cannot start decompression"));
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.constData() + MagicSize));
    zs.avail_in = uInt(bytes.size() - MagicSize);
    QByteArray text;
    char chunk[16384];
    int rc = Z_OK;
    // Each inflate fills at most one 16 KiB chunk; the loop ends at the stream's end, on an error,
    // or at a break below.
    while (rc == Z_OK) {
        zs.next_out = reinterpret_cast<Bytef*>(chunk);
        zs.avail_out = sizeof chunk;
        rc = inflate(&zs, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END)
            break;
        text.append(chunk, qsizetype(sizeof chunk - zs.avail_out));
        // The cap is checked after appending, so the text can pass MaxSkinTextBytes by less than
        // one chunk before it is rejected.
        if (text.size() > MaxSkinTextBytes) {
            rc = Z_MEM_ERROR;
            break;
        }
        // Input ended without the end of the stream: a cut-off file.
        if (rc == Z_OK && zs.avail_in == 0 && zs.avail_out != 0) {
            rc = Z_DATA_ERROR;
            break;
        }
    }
    // Bytes left after the end of the stream count as damage, not as padding.
    const bool trailing = rc == Z_STREAM_END && zs.avail_in != 0;
    inflateEnd(&zs);
    if (rc == Z_MEM_ERROR)
        return fail(error, QStringLiteral("the skin file is too large"));
    if (rc != Z_STREAM_END || trailing)
        return fail(error, QStringLiteral("the skin file is damaged"));

    const QString decoded = QString::fromUtf8(text);
    // Text that is not valid UTF-8 does not survive the round trip through QString unchanged, so
    // any difference rejects it.
    if (decoded.toUtf8() != text)
        return fail(error, QStringLiteral("the skin file is damaged: its text is not UTF-8"));
    return ParseSkinText(decoded, skin, error);
}

bool LoadSkin(const QString& fileName, Skin& skin, QString* error) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return fail(error, QStringLiteral("cannot read %1: %2").arg(fileName, file.errorString()));
    // The compressed form is far smaller than the text; a larger file is not ours.
    if (file.size() > MaxSkinTextBytes)
        return fail(error, QStringLiteral("%1: the skin file is too large").arg(fileName));
    Skin loaded;
    QString why;
    if (!UnpackSkin(file.readAll(), loaded, &why))
        return fail(error, QStringLiteral("%1: %2").arg(fileName, why));
    // The caller's skin is replaced only on success.
    skin = std::move(loaded);
    return true;
}

const Skin& FallbackSkin() {
    // Built once, on the first call, by the static's initializer; its header names it "Fallback"
    // and sets no other key, so it keeps the plain default metrics.
    static const Skin skin = [] {
        Skin s;
        const QString text =
            QStringLiteral("/* jotfolio-skin\n   name: Fallback\n*/\n"
                           "#TfrmMain { background: palette(window); border: 1px solid palette(mid); }\n"
                           "#btnClose { qproperty-text: \"✕\"; }\n"
                           "#btnMaximize { qproperty-text: \"□\"; }\n"
                           "#btnMaximize[skinItem=\"restorebutton2\"] { qproperty-text: \"❐\"; }\n"
                           "#btnMinimize { qproperty-text: \"–\"; }\n"
                           "#btnMenu { qproperty-text: \"☰\"; }\n"
                           "#btnDockLeft { qproperty-text: \"«\"; }\n"
                           "#sbCloseMessage { qproperty-text: \"✕\"; }\n"
                           "#lblCorner { qproperty-text: \"◢\"; }\n"
                           "#DockShapeRight { background: rgb(40, 148, 255); }\n");
        ParseSkinText(text, s);
        return s;
    }();
    return skin;
}

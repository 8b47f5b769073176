/*
 * Turns the sync state and the batches into compact JSON and back, and holds the version-vector
 * rules that decide what a record has already seen. Batches and the state share the field writers
 * below, so a note version has the same keys in both, and readers fall back to the struct defaults
 * for any key a writer left out. Load and Save keep the state's JSON in a protected file under a
 * key, and format 1 is the only version either accepts. Fork rewrites the state in place when this
 * computer's log has to go on under a new id.
 */
#include "sync/SyncState.h"

#include "crypto/ProtectedFile.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>

namespace {

// Counters are stored as JSON numbers, which are doubles and hold every integer up to 2^53
// exactly.
QJsonObject vvJson(const VersionVector& vv) {
    QJsonObject o;
    for (auto it = vv.begin(); it != vv.end(); ++it)
        o.insert(it.key(), double(it.value()));
    return o;
}

// The inverse of vvJson; a value that is not a number reads as 0.
VersionVector vvFrom(const QJsonObject& o) {
    VersionVector vv;
    for (auto it = o.begin(); it != o.end(); ++it)
        vv.insert(it.key(), qint64(it.value().toDouble()));
    return vv;
}

QString str(const QJsonObject& o, const char* key) {
    return o.value(QLatin1String(key)).toString();
}

// Fields at their default (no origin, highlight 0, not locked) are left out to keep batches small,
// and readVersion reads a missing key back as that same default, so the pair round-trips.
void writeVersion(QJsonObject& o, const NoteVersion& v) {
    o.insert(QStringLiteral("id"), v.id);
    o.insert(QStringLiteral("c"), v.category);
    if (!v.origin.isEmpty())
        o.insert(QStringLiteral("o"), v.origin);
    o.insert(QStringLiteral("cap"), v.caption);
    if (v.highlight)
        o.insert(QStringLiteral("hl"), v.highlight);
    if (v.locked)
        o.insert(QStringLiteral("lk"), true);
    o.insert(QStringLiteral("h"), v.hash);
    o.insert(QStringLiteral("cr"), v.created);
    o.insert(QStringLiteral("md"), v.modified);
    o.insert(QStringLiteral("t"), double(v.time));
    o.insert(QStringLiteral("by"), v.by);
    o.insert(QStringLiteral("vv"), vvJson(v.vv));
    o.insert(QStringLiteral("tb"), v.textBy);
    o.insert(QStringLiteral("ts"), double(v.textSeq));
}

// Every field of `v` is overwritten, so a reused version keeps nothing from before; missing keys
// give empty strings, 0 and false.
void readVersion(const QJsonObject& o, NoteVersion& v) {
    v.id = str(o, "id");
    v.category = str(o, "c");
    v.origin = str(o, "o");
    v.caption = str(o, "cap");
    v.highlight = o.value(QStringLiteral("hl")).toInt();
    v.locked = o.value(QStringLiteral("lk")).toBool();
    v.hash = str(o, "h");
    v.created = str(o, "cr");
    v.modified = str(o, "md");
    v.time = qint64(o.value(QStringLiteral("t")).toDouble());
    v.by = str(o, "by");
    v.vv = vvFrom(o.value(QStringLiteral("vv")).toObject());
    v.textBy = str(o, "tb");
    v.textSeq = qint64(o.value(QStringLiteral("ts")).toDouble());
}

// The deleted flag is written only when set, and readCategory reads its absence as false.
QJsonObject categoryJson(const CategoryVersion& c) {
    QJsonObject o;
    o.insert(QStringLiteral("id"), c.id);
    o.insert(QStringLiteral("name"), c.name);
    o.insert(QStringLiteral("p"), c.parent);
    o.insert(QStringLiteral("ord"), c.order);
    if (c.deleted)
        o.insert(QStringLiteral("del"), true);
    o.insert(QStringLiteral("t"), double(c.time));
    o.insert(QStringLiteral("by"), c.by);
    o.insert(QStringLiteral("vv"), vvJson(c.vv));
    return o;
}

void readCategory(const QJsonObject& o, CategoryVersion& c) {
    c.id = str(o, "id");
    c.name = str(o, "name");
    c.parent = str(o, "p");
    c.order = o.value(QStringLiteral("ord")).toInt();
    c.deleted = o.value(QStringLiteral("del")).toBool();
    c.time = qint64(o.value(QStringLiteral("t")).toDouble());
    c.by = str(o, "by");
    c.vv = vvFrom(o.value(QStringLiteral("vv")).toObject());
}

} // namespace

// True when each entry of `a` is at most the same entry of `b`, with a key missing from `b`
// counting as 0. For example {x:3} is covered by {x:5, y:1} but not by {y:1}, and an empty `a` is
// covered by anything.
bool VvCovered(const VersionVector& a, const VersionVector& b) {
    for (auto it = a.begin(); it != a.end(); ++it) {
        if (it.value() > b.value(it.key(), 0))
            return false;
    }
    return true;
}

// Takes the larger counter for each computer: {x:3, y:1} merged with {x:2, z:4} gives {x:3, y:1,
// z:4}.
VersionVector VvMerged(const VersionVector& a, const VersionVector& b) {
    VersionVector m = a;
    for (auto it = b.begin(); it != b.end(); ++it)
        m[it.key()] = std::max(m.value(it.key(), 0), it.value());
    return m;
}

// Compares only what a user sees of the note; the id, timestamps, author, vectors and
// textBy/textSeq are left out.
bool NoteVersion::sameContent(const NoteVersion& o) const {
    return category == o.category && origin == o.origin && caption == o.caption && highlight == o.highlight &&
           locked == o.locked && hash == o.hash;
}

QByteArray SyncBatch::toJson() const {
    QJsonObject root;
    root.insert(QStringLiteral("format"), 1);
    root.insert(QStringLiteral("by"), by);
    root.insert(QStringLiteral("name"), name);
    root.insert(QStringLiteral("seq"), double(seq));
    QJsonArray cats;
    for (const CategoryVersion& c : categories)
        cats.append(categoryJson(c));
    root.insert(QStringLiteral("categories"), cats);
    QJsonArray list;
    for (const NoteRecord& n : notes) {
        QJsonObject o;
        writeVersion(o, n);
        // A record without a body carries neither key; a locked note's bytes go as base64 under
        // "body", and an open note's text goes under "text".
        if (n.hasBody) {
            if (n.locked)
                o.insert(QStringLiteral("body"), QString::fromLatin1(n.lockedBody.toBase64()));
            else
                o.insert(QStringLiteral("text"), n.text);
        }
        list.append(o);
    }
    root.insert(QStringLiteral("notes"), list);
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

// A parse error, a root that is not an object (it reads as empty, so its format is 0), another
// format, or any record with an empty id rejects the whole batch and leaves `*batch` as it was,
// since it is assigned only after every record is read.
bool SyncBatch::fromJson(const QByteArray& json, SyncBatch* batch) {
    QJsonParseError parse;
    const QJsonObject root = QJsonDocument::fromJson(json, &parse).object();
    if (parse.error != QJsonParseError::NoError || root.value(QStringLiteral("format")).toInt() != 1)
        return false;
    SyncBatch b;
    b.by = str(root, "by");
    b.name = str(root, "name");
    b.seq = qint64(root.value(QStringLiteral("seq")).toDouble());
    for (const QJsonValue& v : root.value(QStringLiteral("categories")).toArray()) {
        CategoryVersion c;
        readCategory(v.toObject(), c);
        if (c.id.isEmpty())
            return false;
        b.categories.append(c);
    }
    for (const QJsonValue& v : root.value(QStringLiteral("notes")).toArray()) {
        const QJsonObject o = v.toObject();
        NoteRecord n;
        readVersion(o, n);
        if (n.id.isEmpty())
            return false;
        // hasBody is true when either key is present, even with an empty value, which matches
        // toJson writing one of them only for records that have a body.
        n.hasBody = o.contains(QStringLiteral("text")) || o.contains(QStringLiteral("body"));
        n.text = str(o, "text");
        n.lockedBody = QByteArray::fromBase64(str(o, "body").toLatin1());
        b.notes.append(n);
    }
    *batch = b;
    return true;
}

// For example, firstLost 5 gives kept 4: a note whose vector says 6 for oldId drops to 4 and loses
// its hash, while one at 4 or below, or without oldId (read as 0), is left alone.
void SyncState::Fork(const QString& oldId, const QString& newId, qint64 firstLost) {
    const qint64 kept = firstLost - 1;
    for (NoteState& n : notes) {
        if (n.vv.value(oldId) <= kept)
            continue;
        n.vv[oldId] = kept;
        n.hash.clear(); // no hash: Detect sends the note again
        // The note leaves the gone state and goes back to its origin category, and the origin
        // field is then cleared.
        if (n.gone) {
            // Sent again as gone, from where it was.
            n.gone = false;
            n.category = n.origin;
            n.origin.clear();
        }
    }
    for (CategoryState& c : categories) {
        if (c.vv.value(oldId) <= kept)
            continue;
        c.vv[oldId] = kept;
        // Categories have no hash to clear, so the unsent flag makes them go out again even when
        // unchanged.
        c.unsent = true;
    }
    computer = newId;
    // The new id starts a log of its own, so numbering restarts at 1.
    nextSeq = 1;
    // The old log is now another computer's. With its cursor at least at kept, batches up to kept
    // are not read again, while the other writer's from firstLost on are; any hole recorded for
    // oldId no longer applies.
    cursors[oldId] = std::max(cursors.value(oldId), kept);
    holes.remove(oldId);
}

// Starts from a default state, so a missing file gives a fresh state and an unreadable one leaves
// no half-loaded data.
bool SyncState::Load(const QString& path, const QString& key, QString* error) {
    *this = SyncState();
    QString text;
    const ProtectedFileStatus status = ReadProtectedFile(path, key, false, &text);
    if (status == ProtectedFileStatus::Missing)
        return true;
    QJsonParseError parse;
    // Parsing happens only for an Ok status; otherwise the root is an empty object and the format
    // check below fails on it.
    const QJsonObject root =
        status == ProtectedFileStatus::Ok ? QJsonDocument::fromJson(text.toUtf8(), &parse).object() : QJsonObject();
    if (status != ProtectedFileStatus::Ok || parse.error != QJsonParseError::NoError ||
        root.value(QStringLiteral("format")).toInt() != 1) {
        if (error)
            *error = QStringLiteral("cannot read the sync state %1").arg(path);
        return false;
    }
    fresh = root.value(QStringLiteral("fresh")).toBool();
    for (const QJsonValue& v : root.value(QStringLiteral("applying")).toArray())
        applying.insert(v.toString());
    nextSeq = qint64(root.value(QStringLiteral("next")).toDouble());
    computer = str(root, "computer");
    const QJsonObject h = root.value(QStringLiteral("holes")).toObject();
    for (auto it = h.begin(); it != h.end(); ++it) {
        const QJsonArray a = it.value().toArray();
        // Each hole is a two-element array [seq, rounds], as Save writes it.
        holes.insert(it.key(), Hole{qint64(a.at(0).toDouble()), a.at(1).toInt()});
    }
    const QJsonObject c = root.value(QStringLiteral("cursors")).toObject();
    for (auto it = c.begin(); it != c.end(); ++it)
        cursors.insert(it.key(), qint64(it.value().toDouble()));
    for (const QJsonValue& v : root.value(QStringLiteral("categories")).toArray()) {
        const QJsonObject o = v.toObject();
        CategoryState s;
        readCategory(o, s);
        // A missing row, note number or body size reads as -1, the same as the struct defaults.
        s.row = o.value(QStringLiteral("row")).toInt(-1);
        s.unsent = o.value(QStringLiteral("u")).toBool();
        categories.insert(s.id, s);
    }
    for (const QJsonValue& v : root.value(QStringLiteral("notes")).toArray()) {
        const QJsonObject o = v.toObject();
        NoteState s;
        readVersion(o, s);
        s.number = o.value(QStringLiteral("n")).toInt(-1);
        s.bodyTime = qint64(o.value(QStringLiteral("bt")).toDouble());
        s.bodySize = qint64(o.value(QStringLiteral("bs")).toDouble(-1));
        s.gone = o.value(QStringLiteral("gone")).toBool();
        notes.insert(s.id, s);
    }
    return true;
}

bool SyncState::Save(const QString& path, const QString& key, QString* error) const {
    return Save(path, key, error, FileEnv::Default());
}

bool SyncState::Save(const QString& path, const QString& key, QString* error, const FileEnv& files) const {
    QJsonObject root;
    root.insert(QStringLiteral("format"), 1);
    root.insert(QStringLiteral("fresh"), fresh);
    if (!applying.isEmpty()) {
        // Sorted, so the same set always saves as the same text.
        QStringList ids(applying.begin(), applying.end());
        ids.sort();
        root.insert(QStringLiteral("applying"), QJsonArray::fromStringList(ids));
    }
    root.insert(QStringLiteral("next"), double(nextSeq));
    if (!computer.isEmpty())
        root.insert(QStringLiteral("computer"), computer);
    if (!holes.isEmpty()) {
        QJsonObject h;
        for (auto it = holes.begin(); it != holes.end(); ++it)
            h.insert(it.key(), QJsonArray{double(it->seq), it->rounds});
        root.insert(QStringLiteral("holes"), h);
    }
    QJsonObject c;
    for (auto it = cursors.begin(); it != cursors.end(); ++it)
        c.insert(it.key(), double(it.value()));
    root.insert(QStringLiteral("cursors"), c);
    QJsonArray cats;
    for (const CategoryState& s : categories) {
        QJsonObject o = categoryJson(s);
        o.insert(QStringLiteral("row"), s.row);
        if (s.unsent)
            o.insert(QStringLiteral("u"), true);
        cats.append(o);
    }
    root.insert(QStringLiteral("categories"), cats);
    QJsonArray list;
    for (const NoteState& s : notes) {
        QJsonObject o;
        writeVersion(o, s);
        // Unlike a batch, the state keeps each note's local number and the body file's time and
        // size.
        o.insert(QStringLiteral("n"), s.number);
        o.insert(QStringLiteral("bt"), double(s.bodyTime));
        o.insert(QStringLiteral("bs"), double(s.bodySize));
        if (s.gone)
            o.insert(QStringLiteral("gone"), true);
        list.append(o);
    }
    root.insert(QStringLiteral("notes"), list);
    const QString text = QString::fromUtf8(QJsonDocument(root).toJson(QJsonDocument::Compact));
    if (!WriteProtectedFile(path, text, key, false, 1, 2, files)) {
        if (error)
            *error = QStringLiteral("cannot write the sync state %1").arg(path);
        return false;
    }
    return true;
}

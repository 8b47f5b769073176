// The file layer of TDataTable: the table text as UTF-8, optionally inside a
// text layer (protected string) and a stream layer (protected stream).

#include "crypto/CrypUtils.h"
#include "store/TDataTable.h"
#include "store/DataTableSupport.h"
#include "util/AtomicFile.h"

#include <QFile>
#include <exception>

namespace {

constexpr int kLineBreaks = 1;
constexpr int kStreamLayer = 2;
constexpr int kTextLayer = 4;

QString textLayerKey(const TDataTable& table) {
    return DecryptText(table.KeyCustom(), QString()) + PrepareKey(table.Key());
}

// The bytes SaveToStream writes; false when a layer fails.
bool encodeTable(const TDataTable& table, const QString& text, QByteArray* out) {
    QString layered = text;
    if (table.IOMode() & kTextLayer) {
        layered = EncryptText(text, textLayerKey(table), 5, 1);
        if (layered.isEmpty() && !text.isEmpty())
            return false;
    }
    const QByteArray bytes = layered.toUtf8();
    if ((table.IOMode() & kStreamLayer) && !bytes.isEmpty()) {
        *out = EncryptToBytes(bytes, PrepareKey(table.Key()), 1, 2);
        return !out->isEmpty();
    }
    *out = bytes;
    return true;
}

} // namespace

// Returns false only when an existing file could not be read. The rows are then
// left empty without auto-created defaults and the table unchanged, so that a
// later Save(false) cannot replace the unread file.
bool TDataTable::Load(const QString& sFileName, int AutoCreateRowCount, int AutoCreateCellCount) {
    FFileName = sFileName;
    bool readable = true;
    bracket(this, cmLoad, [&] {
        Clear();
        QFile file(sFileName);
        if (file.exists()) {
            if (!file.open(QIODevice::ReadOnly))
                readable = false;
            else if (file.size() > 0)
                readable = LoadFromStream(file);
        }
    });
    SetDataChanged(false);
    if (readable && ItemCount() == 0)
        Init(AutoCreateRowCount, AutoCreateCellCount);
    return readable;
}

// A text that does not decipher is not an error: it parses as whatever rows it
// forms. Only a failing device gives false, and then the rows stay as they were.
bool TDataTable::LoadFromStream(QIODevice& Stream) {
    QByteArray bytes;
    if (FIOMode & kStreamLayer) {
        bytes = DecryptFromStream(PrepareKey(FKey), Stream);
    } else {
        bytes = Stream.readAll();
    }
    if (auto* file = qobject_cast<QFileDevice*>(&Stream); file && file->error() != QFileDevice::NoError)
        return false;
    QString text = QString::fromUtf8(bytes);
    if (FIOMode & kTextLayer)
        text = DecryptText(text, textLayerKey(*this));
    if (FIOMode & kLineBreaks)
        text.remove(QStringLiteral("\r\n"));
    Init(text);
    return true;
}

// The rows of another file read through this table's own layers.
void TDataTable::AppendFromFile(const QString& sFileName, int MaxCount) {
    TDataTable source(FKey, FConvertSet);
    source.SetKeyCustom(FKeyCustom);
    source.SetIOMode(FIOMode);
    source.Load(sFileName, 0, 0);
    AppendFrom(&source, MaxCount);
}

// True when the file was written or nothing needed writing; false when there
// is no file name or the write failed (the old file is then left as it was).
const FileEnv& TDataTable::Files() const {
    return FFiles ? *FFiles : FileEnv::Default();
}

bool TDataTable::Save(bool IsAs) {
    FSaveError.clear();
    if (FFileName.isEmpty()) {
        FSaveError = QStringLiteral("The table has no file to be saved in");
        return false;
    }
    if (!IsAs && !FDataChanged)
        return true;
    try {
        QByteArray bytes;
        if (!encodeTable(*this, ToString(true), &bytes)) {
            FSaveError = QStringLiteral("Cannot encipher %1").arg(FFileName);
            return false;
        }
        if (!WriteFileAtomic(FFileName, bytes, &FSaveError, Files()))
            return false;
        SetDataChanged(false);
        return true;
    } catch (const std::exception& e) {
        FSaveError = QStringLiteral("Cannot save %1: %2").arg(FFileName, QString::fromUtf8(e.what()));
        return false;
    }
}

bool TDataTable::SaveAs(const QString& sFileName) {
    if (sFileName.isEmpty())
        return false;
    FFileName = sFileName;
    return Save(true);
}

bool TDataTable::SaveToStream(const QString& S, QIODevice& Stream) {
    try {
        QByteArray bytes;
        if (!encodeTable(*this, S, &bytes))
            return false;
        return bytes.isEmpty() || Stream.write(bytes) == bytes.size();
    } catch (const std::exception&) {
        return false;
    }
}

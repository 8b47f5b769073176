/*
 * Maps the rows of the program's skin table to skin files in its Skin folder, and keeps the skin
 * applied last together with its row. load must succeed before any lookup finds a row. apply
 * chains rowOf, fileExists and LoadSkin, and colorValue then reads cells of the row that apply
 * made current.
 */
#include "app/SkinTable.h"

#include "config/Config.h"
#include "store/TDataTable.h"

#include <QFileInfo>

SkinTable::SkinTable(const QString& programFolder)
    : FFolder(programFolder), FTable(std::make_unique<TDataTable>()), FCurrent(FallbackSkin()) {}

SkinTable::~SkinTable() = default;

QString SkinTable::TableFile(const QString& programFolder) {
    return programFolder + QStringLiteral("Skin/Skins.db");
}

bool SkinTable::load(QString* error) {
    const QString file = TableFile(FFolder);
    // An unreadable file leaves the table cleared. A readable file with no rows also counts as a
    // failure, so either way no skin can be looked up.
    bool ok = FTable->Load(file);
    if (!ok)
        FTable->Clear();
    else if (FTable->ItemCount() == 0)
        ok = false;
    if (!ok && error)
        *error = QStringLiteral("cannot read the skin table %1").arg(file);
    return ok;
}

int SkinTable::rowOf(const QString& name) const {
    // An empty name never searches, so an unset skin property matches no row.
    return name.isEmpty() ? -1 : FTable->IndexOfText(scName, name);
}

QString SkinTable::fileOf(int row) const {
    if (row < 0 || row >= FTable->ItemCount() || FTable->Items(row)->ItemCount() <= scName)
        return QString();
    const QString name = FTable->Items(row)->Items(scName)->Text();
    // A name is a plain file name; anything that could leave the folder is no skin.
    if (name.isEmpty() || name.contains(u'/') || name.contains(u'\\') || name.startsWith(u'.'))
        return QString();
    // The folder is joined without a separator, so folder "/opt/jf/" and name Cool give
    // "/opt/jf/Skin/Cool.skn".
    return FFolder + QStringLiteral("Skin/") + name + QStringLiteral(".skn");
}

bool SkinTable::fileExists(int row) const {
    const QString file = fileOf(row);
    return !file.isEmpty() && QFileInfo(file).isFile();
}

std::array<bool, SkinMenuRows> SkinTable::available() const {
    std::array<bool, SkinMenuRows> rows{};
    for (int i = 0; i < SkinMenuRows; ++i)
        rows[size_t(i)] = fileExists(i);
    return rows;
}

QString SkinTable::caption(int row, int language) const {
    if (row < 0 || row >= FTable->ItemCount())
        return QString();
    const TRow* r = FTable->Items(row);
    // Language 2 takes the English caption only when that cell exists and is non-empty; otherwise
    // it falls back to the Chinese cell.
    if (language == 2 && r->ItemCount() > scEnglishCaption && !r->Items(scEnglishCaption)->Text().isEmpty())
        return r->Items(scEnglishCaption)->Text();
    return r->ItemCount() > scCaption ? r->Items(scCaption)->Text() : QString();
}

SkinTable::Applied SkinTable::apply(const QString& name, TDataTable& config, QString* error) {
    const int row = rowOf(name);
    if (row < 0)
        return Applied::UnknownName;
    if (!fileExists(row))
        return Applied::MissingFile;
    // Loading into a local skin first means a damaged file changes neither FCurrent, the current
    // row nor the configuration.
    Skin skin;
    if (!LoadSkin(fileOf(row), skin, error))
        return Applied::Damaged;
    FCurrent = std::move(skin);
    FCurrentRow = row;
    config.Props(cpSkinName)->SetText(name);
    return Applied::Yes;
}

void SkinTable::chooseFirstSkin(TDataTable& config, int drawn) const {
    if (!config.Props(cpSkinName)->Text().isEmpty())
        return;
    const int row = FirstSkinRow(drawn);
    if (row >= 0 && row < FTable->ItemCount())
        config.Props(cpSkinName)->SetText(FTable->Items(row)->Items(scName)->Text());
}

std::optional<int> SkinTable::colorValue(int cell) const {
    if (FCurrentRow < 0 || FCurrentRow >= FTable->ItemCount())
        return std::nullopt;
    TRow* r = FTable->Items(FCurrentRow);
    if (cell < 0 || cell >= r->ItemCount())
        return std::nullopt;
    int value = 0;
    // Only 0 to 0xFFFFFF is accepted; a negative or wider number reads as no colour.
    if (!ParseInteger(r->Items(cell)->Text(), value) || value < 0 || value > 0xFFFFFF)
        return std::nullopt;
    return value;
}

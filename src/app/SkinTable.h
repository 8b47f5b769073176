#pragma once

#include "app/Skin.h"

#include <QString>
#include <array>
#include <memory>
#include <optional>

class TDataTable;

// The skins that come with the program: "Skin/Skins.db" in the program folder, one row
// per skin in the order of the skin submenu, and the skin files "Skin/<name>.skn".
// Holds the skin applied last and its row, whose colours the notes list and the message
// line take.

enum SkinCell {
    scName = 0,           // file name without ".skn"
    scCaption = 1,        // caption (Chinese)
    scBackground = 2,     // colours in the TColor form: red in the low byte
    scForeground = 3,     // also the message line's text
    scListBackground = 4, // notes list
    scListText = 5,
    scListCurrentBackground = 6,
    scListCurrentText = 7,
    scListLine = 8,
    scListSortArrow = 9,
    scUnused10 = 10,
    scSearchBackground = 11,
    scMusicPlaying = 12,
    scThumbBox = 13,
    scEnglishCaption = 14, // caption for the English interface
};

inline constexpr int SkinMenuRows = 4;

class SkinTable {
public:
    enum class Applied { Yes, UnknownName, MissingFile, Damaged };

    explicit SkinTable(const QString& programFolder);
    ~SkinTable();

    static QString TableFile(const QString& programFolder); // program + "Skin/Skins.db"

    // Reads "Skin/Skins.db". False, with an empty table, when it cannot be read.
    bool load(QString* error = nullptr);
    TDataTable& table() const { return *FTable; }

    // First row whose name matches, ignoring the case of A to Z; -1 when none.
    int rowOf(const QString& name) const;
    QString fileOf(int row) const;
    bool fileExists(int row) const;
    // For the skin submenu: which of its rows have a skin file.
    std::array<bool, SkinMenuRows> available() const;
    // Caption of a row for interface language 0 (Chinese) or 2 (English).
    QString caption(int row, int language) const;

    // Loads the named skin and makes its row current, setting property 2 of `config`.
    // Anything else leaves the previous skin and property 2 as they were; a damaged
    // file says why in `error`.
    Applied apply(const QString& name, TDataTable& config, QString* error = nullptr);

    // With property 2 empty, names the skin of row FirstSkinRow(drawn) in it. `drawn`
    // is a random 0 to 3.
    void chooseFirstSkin(TDataTable& config, int drawn) const;
    // 0..3 drawn evenly gives rows 0 and 2 a quarter each and row 3 a half.
    static int FirstSkinRow(int drawn) { return drawn == 1 ? 3 : drawn; }

    // The skin applied last, the built-in fallback before that.
    const Skin& current() const { return FCurrent; }
    int currentRow() const { return FCurrentRow; }
    // A colour of the current row as a TColor integer (0x00BBGGRR); none when the row
    // or the cell is missing or the cell is not such a number.
    std::optional<int> colorValue(int cell) const;

private:
    QString FFolder;
    std::unique_ptr<TDataTable> FTable;
    Skin FCurrent;
    int FCurrentRow = -1;
};

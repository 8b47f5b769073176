#pragma once

#include <QColor>
#include <QDialog>
#include <QList>
#include <functional>

class Prompter;
class QLineEdit;
class QPushButton;
class SkinTable;

// The settings item opens the list-colour dialog instead of the settings when a Shift
// key is held and the interface-text editor lies beside the program.
bool OpensListColours(bool shiftHeld, const QString& programFolder);

// The hidden list-colour dialog: edits the caption and colours of the current row of
// "Skins.db" in place; every change shows at once through OnRefreshSkin and lasts
// until the program ends, or for good once saved. Its texts are fixed, not translated.
class TfrmCommon : public QDialog {
    Q_OBJECT
public:
    TfrmCommon(SkinTable& skins, Prompter& prompter, QString applicationTitle, QWidget* parent = nullptr);

    // The main window's RefreshSkin.
    std::function<void()> OnRefreshSkin;
    // Asks for a colour; an invalid one means cancelled. Unset: the colour dialog.
    std::function<QColor(const QColor& current)> ChooseColor;

    // Writes a colour cell of the current row and refreshes the skin.
    void setColorCell(int cell, const QColor& color);
    // Saves "Skins.db" when it changed; tells the user how it went.
    bool saveTable();
    // The current row in its text form, in an information box.
    void showRow();

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct ColorButton {
        QPushButton* button;
        int cell;
    };
    void fill();
    void paintButton(const ColorButton& button);
    void chooseColor(const ColorButton& button);
    QColor cellColor(int cell) const;

    SkinTable& FSkins;
    Prompter& FPrompter;
    QString FTitle;
    QLineEdit* FCaption = nullptr;
    QList<ColorButton> FButtons;
};

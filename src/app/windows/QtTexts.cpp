/*
 * Supplies the program's own words for a fixed set of Qt's built-in strings, and fits two columns
 * of Qt's file dialog. QtTexts::translate looks up Qt's context and source pair in the table below
 * and, on a match, asks the interface texts for that word in the current language. A miss returns
 * an empty string, which Qt takes as no translation, so it shows its own English. FileDialogFit
 * acts only on Show events of a QFileDialog and passes every event on unchanged.
 */
#include "app/windows/QtTexts.h"

#include "config/InterfaceTexts.h"
#include "config/Texts.h"

#include <QEvent>
#include <QFileDialog>
#include <QHeaderView>
#include <QTreeView>
#include <cstring>

namespace {

// One table row: Qt's translation context, its exact English source including any ampersand
// mnemonic, and the interface text to show instead; both strings are compared byte for byte.
struct QtText {
    const char* context;
    const char* source;
    TextId text;
};

// Qt texts a user meets in the program's dialogs; the rest stay as Qt words them.
const QtText kTexts[] = {
    {"QPlatformTheme", "OK", Texts::OK},
    {"QPlatformTheme", "Cancel", Texts::Cancel},
    {"QPlatformTheme", "Save", Texts::Save},
    {"QPlatformTheme", "Close", Texts::Close},
    {"QPlatformTheme", "Yes", Texts::QtYes},
    {"QPlatformTheme", "&Yes", Texts::QtYesMnemonic},
    {"QPlatformTheme", "No", Texts::QtNo},
    {"QPlatformTheme", "&No", Texts::QtNoMnemonic},
    {"QPlatformTheme", "Open", Texts::QtOpen},
    {"QPlatformTheme", "Apply", Texts::QtApply},
    {"QPlatformTheme", "Discard", Texts::QtDiscard},
    {"QFileDialog", "Look in:", Texts::FileDialogLookIn},
    {"QFileDialog", "File &name:", Texts::FileDialogFileName},
    {"QFileDialog", "Files of type:", Texts::FileDialogFilesOfType},
    {"QFileDialog", "&Open", Texts::FileDialogOpen},
    {"QFileDialog", "&Save", Texts::FileDialogSave},
    {"QFileDialog", "&Choose", Texts::FileDialogChoose},
    {"QFileDialog", "Directory:", Texts::FileDialogDirectory},
    {"QFileDialog", "Back", Texts::FileDialogBack},
    {"QFileDialog", "Forward", Texts::FileDialogForward},
    {"QFileDialog", "Parent Directory", Texts::FileDialogParent},
    {"QFileDialog", "Create New Folder", Texts::FileDialogNewFolderButton},
    {"QFileDialog", "List View", Texts::FileDialogListView},
    {"QFileDialog", "Detail View", Texts::FileDialogDetailView},
    {"QFileDialog", "&New Folder", Texts::FileDialogNewFolder},
    {"QFileDialog", "&Delete", Texts::FileDialogDelete},
    {"QFileDialog", "&Rename", Texts::FileDialogRename},
    {"QFileDialog", "Show &hidden files", Texts::FileDialogShowHidden},
    {"QFileDialog", "Open", Texts::QtOpen},
    {"QFileDialog", "Save As", Texts::FileDialogSaveAsTitle},
    {"QFileDialog", "Find Directory", Texts::FileDialogFindFolderTitle},
    {"QFileSystemModel", "Computer", Texts::FileDialogComputer},
    {"QAbstractFileIconProvider", "Folder", Texts::FileKindFolder},
    {"QFileSystemModel", "Name", Texts::FileColumnName},
    {"QFileSystemModel", "Size", Texts::FileColumnSize},
    {"QFileSystemModel", "Type", Texts::FileColumnType},
    {"QFileSystemModel", "Date Modified", Texts::FileColumnModified},
};

} // namespace

QtTexts::QtTexts(const InterfaceTexts& texts, QObject* parent) : QTranslator(parent), FTexts(texts) {}

QString QtTexts::translate(const char* context, const char* sourceText, const char*, int) const {
    // With no context or source there is nothing to match, so Qt keeps its own text.
    if (!context || !sourceText)
        return {};
    // Linear search where both context and source must match, which is why "Open" needs its own
    // row under QPlatformTheme and under QFileDialog.
    for (const QtText& t : kTexts) {
        if (std::strcmp(context, t.context) == 0 && std::strcmp(sourceText, t.source) == 0)
            return FTexts.GetLangText(t.text);
    }
    // Anything else stays as Qt words it.
    return {};
}

bool FileDialogFit::eventFilter(QObject* watched, QEvent* event) {
    // Show arrives each time the dialog appears, so the columns are refit on every display.
    if (event->type() == QEvent::Show) {
        if (auto* dialog = qobject_cast<QFileDialog*>(watched)) {
            // The detail view of Qt's dialog: name, size, type, date modified.
            if (auto* view = dialog->findChild<QTreeView*>(QStringLiteral("treeView"))) {
                QHeaderView* header = view->header();
                // Columns 1 and 3 are size and date modified; the count check keeps a header with
                // fewer sections from being addressed out of range.
                for (int column : {1, 3})
                    if (column < header->count())
                        header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
            }
        }
    }
    // The filter never consumes the event, so the dialog still shows as usual.
    return QObject::eventFilter(watched, event);
}

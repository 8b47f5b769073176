/*
 * Checks two Qt adapters. QtTexts is a translator installed on the application: it answers the
 * standard-button, file-dialog and file-model strings Qt asks for with InterfaceTexts in the
 * loaded language, and returns an empty string for contexts it leaves to Qt. FileDialogFit is an
 * application-wide event filter, and Qt's widget-based file dialog must end up with each detail
 * column at least as wide as its text. The translator goes in before any widget is built and comes
 * out at the end, so tests that run later see Qt's own wording.
 */
#include "app/windows/QtTexts.h"

#include "config/InterfaceTexts.h"
#include "config/Language.h"
#include "config/Texts.h"

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QHeaderView>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>

// Qt words its standard buttons in English; the program's texts stand in for them, in
// the interface's language, and Qt's own wording stays for the rest.
TEST(QtTexts, StandardButtonsSpeakTheInterfaceLanguage) {
    InterfaceTexts texts;
    ASSERT_TRUE(texts.Load(LangChinese));
    QtTexts qtTexts(texts);
    // Installed before the boxes and the dialog below are created, so their texts are looked up
    // through it.
    QCoreApplication::installTranslator(&qtTexts);

    QMessageBox box(QMessageBox::Warning, QStringLiteral("t"), QStringLiteral("!"),
                    QMessageBox::Ok | QMessageBox::Cancel | QMessageBox::Save | QMessageBox::Close);
    EXPECT_EQ(box.button(QMessageBox::Ok)->text(), texts.GetLangText(12, 6));
    EXPECT_EQ(box.button(QMessageBox::Cancel)->text(), texts.GetLangText(12, 7));
    EXPECT_EQ(box.button(QMessageBox::Save)->text(), texts.GetLangText(12, 18));
    EXPECT_EQ(box.button(QMessageBox::Close)->text(), texts.GetLangText(12, 38));
    EXPECT_NE(box.button(QMessageBox::Ok)->text(), QStringLiteral("OK"));
    // An empty QString from a translator means "no translation", so Qt falls back to its own
    // English for this context.
    EXPECT_EQ(qtTexts.translate("QFileDialog", "Recent Places"), QString()) << "left to Qt";

    QMessageBox question(QMessageBox::Question, QStringLiteral("t"), QStringLiteral("?"),
                         QMessageBox::Yes | QMessageBox::No);
    const QString yes = question.button(QMessageBox::Yes)->text(), no = question.button(QMessageBox::No)->text();
    // Qt may ask for either the plain or the mnemonic form of Yes and No, so either interface text
    // counts as a pass.
    EXPECT_TRUE(yes == texts.GetLangText(Texts::QtYes) || yes == texts.GetLangText(Texts::QtYesMnemonic)) << yes.toStdString();
    EXPECT_TRUE(no == texts.GetLangText(Texts::QtNo) || no == texts.GetLangText(Texts::QtNoMnemonic)) << no.toStdString();

    // Qt's own file dialog (the one used without a desktop's): its labels and columns.
    QFileDialog files;
    // Forces the widget-based dialog, whose children lookInLabel and fileNameLabel are looked up
    // by name next; a native dialog would have no such children.
    files.setOption(QFileDialog::DontUseNativeDialog);
    auto* lookIn = files.findChild<QLabel*>(QStringLiteral("lookInLabel"));
    auto* fileName = files.findChild<QLabel*>(QStringLiteral("fileNameLabel"));
    ASSERT_TRUE(lookIn && fileName);
    EXPECT_EQ(lookIn->text(), texts.GetLangText(Texts::FileDialogLookIn));
    EXPECT_EQ(fileName->text(), texts.GetLangText(Texts::FileDialogFileName));
    // Model and icon-provider strings have no widget here, so the translator is asked directly
    // with their Qt context names.
    EXPECT_EQ(qtTexts.translate("QFileSystemModel", "Date Modified"), texts.GetLangText(Texts::FileColumnModified));
    EXPECT_EQ(qtTexts.translate("QAbstractFileIconProvider", "Folder"), texts.GetLangText(Texts::FileKindFolder));

    // English: the interface's English words.
    ASSERT_TRUE(texts.Load(LangEnglish));
    // Reloading the same InterfaceTexts in English, with the translator still installed, must
    // yield the English word for a box built afterwards.
    QMessageBox english(QMessageBox::Warning, QStringLiteral("t"), QStringLiteral("!"), QMessageBox::Ok);
    EXPECT_EQ(english.button(QMessageBox::Ok)->text(), QStringLiteral("OK"));
    // Removed so the application-wide translator does not reach into later tests.
    QCoreApplication::removeTranslator(&qtTexts);
}

// Qt's file dialog cut its size column to "10...es"; each column now fits its contents.
TEST(FileDialogFit, SizeAndDateColumnsShowTheirWholeText) {
    QTemporaryDir dir;
    QFile file(dir.filePath("ten.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Ten bytes give the size column a non-empty cell whose text can be measured.
    file.write("0123456789");
    file.close();
    FileDialogFit fit;
    // Installed on qApp before the dialog exists, so the filter sees the dialog's events from its
    // creation on.
    qApp->installEventFilter(&fit);
    QFileDialog dialog(nullptr, QString(), dir.path());
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setViewMode(QFileDialog::Detail);
    dialog.resize(700, 400);
    dialog.show();
    auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    ASSERT_NE(view, nullptr);
    // QFileSystemModel fills a directory on a background thread, so the one row appears only after
    // some event-loop turns; up to 5 s are allowed.
    QTRY_VERIFY_WITH_TIMEOUT(view->model()->rowCount(view->rootIndex()) == 1, 5000);
    // Runs the queued layout and filter work that follows the row's arrival before any column is
    // measured.
    QApplication::processEvents();
    // In QFileSystemModel's column order 0 is the name, 1 the size, 2 the type and 3 the date
    // modified.
    for (int column : {1, 3}) {
        const QModelIndex cell = view->model()->index(0, column, view->rootIndex());
        const QString text = cell.data().toString();
        // The section must be at least as wide, in pixels of the view's font, as the cell's text;
        // a narrower one is what makes the view elide it.
        EXPECT_GE(view->header()->sectionSize(column), view->fontMetrics().horizontalAdvance(text))
            << column << " " << text.toStdString();
    }
    qApp->removeEventFilter(&fit);
}

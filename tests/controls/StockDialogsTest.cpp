/*
 * Checks the dialog helpers ShowInfo and BrowseForFolder, which block in a modal dialog. Before
 * each call, a zero-delay single shot is queued. It runs once the dialog's event loop is turning,
 * reads the active modal widget's title and text, and closes the dialog. This way the test never
 * waits for a person.
 */
#include "controls/StockDialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Made by WidgetTestApplication.cpp before the first test.
QApplication* widgetApp() {
    return qobject_cast<QApplication*>(QCoreApplication::instance());
}

} // namespace

TEST(Dialogs, InfoBoxCaptionAndFolderChooser) {
    QApplication* app = widgetApp();
    // Without a QApplication no widgets can be shown, so the test is skipped rather than failed.
    if (!app)
        GTEST_SKIP() << "needs a widget application";
    QApplication::setApplicationDisplayName("Jotfolio Test");
    QString title, text;
    QTimer::singleShot(0, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            title = box->windowTitle();
            text = box->text();
            box->accept();
        }
    });
    ShowInfo("Saved.");
    EXPECT_EQ(text, "Saved.");
    // With no caption given, the title is the display name set above.
    EXPECT_EQ(title, "Jotfolio Test");

    QTimer::singleShot(0, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            title = box->windowTitle();
            box->accept();
        }
    });
    ShowInfo("x", "Other");
    EXPECT_EQ(title, "Other");

    QTemporaryDir dir;
    QTimer::singleShot(0, [&] {
        if (auto* dlg = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            title = dlg->windowTitle();
            dlg->setDirectory(dir.path());
            // The folder is both the directory shown and the selection, so accepting returns it.
            dlg->selectFile(dir.path());
            QMetaObject::invokeMethod(dlg, "accept");
        }
    });
    const QString chosen = BrowseForFolder(nullptr, "Backup folder:");
    EXPECT_EQ(title, "Backup folder:");
    // Canonical paths match even if the two spellings of the folder differ, for example through a
    // symlink.
    EXPECT_EQ(QFileInfo(chosen).canonicalFilePath(), QFileInfo(dir.path()).canonicalFilePath());
}

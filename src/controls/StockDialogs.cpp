/*
 * Thin wrappers over Qt's message box and directory dialog. The directory dialog shows folders
 * only, never uses the native dialog, and returns an empty string on cancel.
 */
#include "controls/StockDialogs.h"

#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>

void ShowInfo(const QString& text, const QString& caption) {
    QMessageBox box(QMessageBox::Information,
                    caption.isEmpty() ? QGuiApplication::applicationDisplayName() : caption, text,
                    QMessageBox::Ok);
    box.exec();
}

QString BrowseForFolder(QWidget* owner, const QString& title) {
    return QFileDialog::getExistingDirectory(owner, title, QString(),
                                             QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
}

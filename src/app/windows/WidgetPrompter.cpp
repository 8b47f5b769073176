/*
 * Shows each Prompter message as a modal, parentless Qt message box; question offers Yes and No
 * with No as the default and returns true only for Yes.
 */
#include "app/windows/WidgetPrompter.h"

#include <QMessageBox>

void WidgetPrompter::information(const QString& caption, const QString& text) {
    QMessageBox::information(nullptr, caption, text);
}

void WidgetPrompter::warning(const QString& caption, const QString& text) {
    QMessageBox::warning(nullptr, caption, text);
}

bool WidgetPrompter::question(const QString& caption, const QString& text) {
    return QMessageBox::question(nullptr, caption, text, QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) == QMessageBox::Yes;
}

/*
 * Declares the Prompter that answers through blocking Qt message boxes, one override per kind of
 * message.
 */
#pragma once

#include "app/Prompter.h"

// Real message boxes; needs a QApplication.
class WidgetPrompter : public Prompter {
public:
    void information(const QString& caption, const QString& text) override;
    void warning(const QString& caption, const QString& text) override;
    bool question(const QString& caption, const QString& text) override;
};

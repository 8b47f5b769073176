#pragma once

#include <QString>

// The message boxes of start-up and the main window, behind an interface so that
// tests can answer them.
class Prompter {
public:
    virtual ~Prompter() = default;
    // Information icon, one OK button.
    virtual void information(const QString& caption, const QString& text) = 0;
    // Warning icon, one OK button: something the user asked for did not happen.
    virtual void warning(const QString& caption, const QString& text) { information(caption, text); }
    // Question icon, Yes and No, No the default; true only for Yes.
    virtual bool question(const QString& caption, const QString& text) = 0;
};

#include "app/windows/QtTexts.h"

#include "config/InterfaceTexts.h"
#include "config/Texts.h"

#include <cstring>

namespace {

struct QtText {
    const char* context;
    const char* source;
    TextId text;
};

// Only Qt texts the interface already words; the rest stay as Qt words them.
const QtText kTexts[] = {
    {"QPlatformTheme", "OK", Texts::OK},
    {"QPlatformTheme", "Cancel", Texts::Cancel},
    {"QPlatformTheme", "Save", Texts::Save},
    {"QPlatformTheme", "Close", Texts::Close},
};

} // namespace

QtTexts::QtTexts(const InterfaceTexts& texts, QObject* parent) : QTranslator(parent), FTexts(texts) {}

QString QtTexts::translate(const char* context, const char* sourceText, const char*, int) const {
    if (!context || !sourceText)
        return {};
    for (const QtText& t : kTexts) {
        if (std::strcmp(context, t.context) == 0 && std::strcmp(sourceText, t.source) == 0)
            return FTexts.GetLangText(t.text);
    }
    // Anything else stays as Qt words it.
    return {};
}

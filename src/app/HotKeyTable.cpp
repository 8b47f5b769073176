#include "app/HotKeyTable.h"

#include "app/HotKeyText.h"
#include "config/Config.h"
#include "config/Texts.h"

#include <iterator>
#include "platform/Platform.h"

#include <QFileInfo>
#include <exception>

namespace {

constexpr int DefaultKeys[] = {'1', '2', 'Q'};
// Ctrl+Alt: Ctrl alone with these keys is quit and tab switching in most programs.
constexpr int NewRowModifiers = Platform::ModCtrl | Platform::ModAlt;

} // namespace

HotKeyTable::HotKeyTable(Platform& platform, const QString& key, QObject* parent)
    : QObject(parent), FPlatform(platform), FTable(key) {
    connect(&FPlatform, &Platform::hotKeyPressed, this, &HotKeyTable::dispatch);
}

bool HotKeyTable::IsAllowedKey(int character) {
    return (character >= '0' && character <= '9') || (character >= 'A' && character <= 'Z') ||
           (character >= 'a' && character <= 'z') || character == '[' || character == '\\' ||
           character == ']';
}

QString HotKeyTable::IdName(int row) {
    return QStringLiteral("Tablora_HK_") + QString::number(row);
}

// Damaged text reads as 0 instead of raising: a bad file must not stop the program.
int HotKeyTable::cell(int row, Cell column) const {
    if (row < 0 || row >= FTable.ItemCount())
        return 0;
    const TRow* r = FTable.Items(row);
    if (column >= r->ItemCount())
        return 0;
    int value = 0;
    return ParseInteger(r->Items(column)->StoredView(), value) ? value : 0;
}

void HotKeyTable::setCell(int row, Cell column, int value) {
    if (column == EnabledCell)
        FTable.Items(row)->Items(column)->SetAsBool(value != 0);
    else
        FTable.Items(row)->Items(column)->SetValue(value);
}

QString HotKeyTable::langText(TextId id) const {
    return LangText ? LangText(id) : QString();
}

void HotKeyTable::inform(const QString& text) {
    if (OnInformation)
        OnInformation(text);
}

bool HotKeyTable::registerKey(int row, int key) {
    if (row < 0 || row >= FTable.ItemCount())
        return false;
    const quint32 id = FPlatform.hotKeyId(IdName(row));
    setCell(row, IdCell, int(id));
    if (id == 0)
        return false;
    // Desktops that list the keys (the shortcuts portal) show this, not the id's name.
    static constexpr TextId descriptions[] = {Texts::DesktopKeyCaptureDescription, Texts::DesktopKeyAppendDescription,
                                              Texts::DesktopKeyQuickNoteDescription};
    if (row < int(std::size(descriptions)))
        FPlatform.setHotKeyDescription(id, langText(descriptions[row]));
    if (key == 0)
        key = cell(row, KeyCell);
    if (!FPlatform.registerHotKey(id, cell(row, ModifiersCell), key))
        return false;
    setCell(row, KeyCell, key);
    return true;
}

void HotKeyTable::unregisterKey(int row) {
    const int id = cell(row, IdCell);
    if (id < 1)
        return;
    FPlatform.unregisterHotKey(quint32(id));
    setCell(row, IdCell, 0);
}

bool HotKeyTable::setEnabled(int row, bool on) {
    if (row < 0 || row >= FTable.ItemCount())
        return false;
    bool result = false;
    if (!on) {
        unregisterKey(row);
    } else if (enabled(row) && cell(row, IdCell) > 0) {
        result = true; // already registered; registering again would clash with ourselves
    } else {
        result = registerKey(row, 0);
        if (!result)
            inform(langText(Texts::HotKeyNotRegistered));
    }
    setCell(row, EnabledCell, result);
    return result;
}

int HotKeyTable::setKey(int row, int character) {
    if (row < 0 || row >= FTable.ItemCount() || !IsAllowedKey(character))
        return 0;
    if (character >= 'a' && character <= 'z')
        character -= 'a' - 'A';
    if (!enabled(row)) {
        setCell(row, KeyCell, character);
        return character;
    }
    const int previous = cell(row, KeyCell);
    unregisterKey(row);
    if (registerKey(row, character))
        return character;
    inform(langText(Texts::HotKeyTakenChooseAnother));
    // Take the previous key back, so that an enabled row always answers to the key it shows.
    if (!registerKey(row, previous))
        setCell(row, EnabledCell, false);
    return 0;
}

// A new, short or damaged file: missing rows and cells get the values of a new
// file, cells that are not numbers become 0.
void HotKeyTable::repairRows() {
    while (FTable.ItemCount() < RowCount)
        FTable.AddItem(QStringLiteral("0,%1,0,0").arg(NewRowModifiers));
    for (int row = 0; row < FTable.ItemCount(); ++row) {
        TRow* r = FTable.Items(row);
        while (r->ItemCount() < 4)
            r->AddItem(r->ItemCount() == ModifiersCell ? NewRowModifiers : 0);
        for (Cell c : {EnabledCell, ModifiersCell, KeyCell}) {
            int value = 0;
            if (!ParseInteger(r->Items(c)->StoredView(), value))
                setCell(row, c, c == ModifiersCell ? NewRowModifiers : 0);
        }
        // Nothing is registered yet, whatever an unclean exit left behind.
        setCell(row, IdCell, 0);
    }
}

bool HotKeyTable::wellFormed() const {
    if (FTable.ItemCount() != RowCount)
        return false;
    for (int row = 0; row < FTable.ItemCount(); ++row) {
        const TRow* r = FTable.Items(row);
        if (r->ItemCount() != 4)
            return false;
        for (int c = 0; c < 4; ++c) {
            int value = 0;
            if (!ParseInteger(r->Items(c)->StoredView(), value))
                return false;
        }
    }
    return true;
}

void HotKeyTable::registerAll() {
    repairRows();
    for (int row = CaptureRow; row <= QuickNoteRow; ++row) {
        setCell(row, EnabledCell, true);
        // The modifiers of an existing file stay; a key without Ctrl or Alt would be
        // taken from every program, so such a row gets the new rows' modifiers.
        if ((cell(row, ModifiersCell) & (Platform::ModCtrl | Platform::ModAlt)) == 0)
            setCell(row, ModifiersCell, NewRowModifiers);
        if (cell(row, KeyCell) == 0)
            setCell(row, KeyCell, DefaultKeys[row]);
    }
    for (int row = 0; row < FTable.ItemCount(); ++row)
        if (enabled(row))
            setCell(row, EnabledCell, registerKey(row, 0));
}

bool HotKeyTable::loadAndRegisterAll(const QString& fileName) {
    bool loaded = false;
    try {
        loaded = FTable.Load(fileName);
    } catch (const std::exception&) {
    }
    if (!loaded) {
        // The defaults live in memory only: the file we could not read is kept.
        FTable.Clear();
        FTable.SetFileName(QString());
    } else if (QFileInfo::exists(fileName) && !wellFormed() && KeepDamagedFile(fileName).isEmpty()) {
        // Garbage that happens to parse is repaired below and written at the end:
        // kept aside first, or else never written over.
        FTable.SetFileName(QString());
    }
    registerAll();
    return loaded;
}

bool HotKeyTable::unregisterAllAndSave() {
    unregisterAll();
    return FTable.FileName().isEmpty() || FTable.Save();
}

void HotKeyTable::unregisterAll() {
    for (int row = 0; row < FTable.ItemCount(); ++row)
        if (enabled(row))
            unregisterKey(row);
}

QString HotKeyTable::conflictReport() const {
    QString lines;
    for (int row = CaptureRow; row <= QuickNoteRow; ++row)
        if (!enabled(row))
            lines += HotKeyText(cell(row, KeyCell), cell(row, ModifiersCell)) + u'\n';
    if (lines.isEmpty())
        return {};
    return langText(Texts::HotKeyConflicts) + u'\n' + lines + langText(Texts::HotKeysChangeInSettings);
}

void HotKeyTable::dispatch(quint32 id) {
    if (id == 0)
        return;
    int row = 0;
    while (row < FTable.ItemCount() && quint32(cell(row, IdCell)) != id)
        ++row;
    if (row == CaptureRow || row == AppendRow) {
        if (FCaptureRunning || !OnCapture)
            return;
        FCaptureRunning = true;
        // The capture waits in nested event loops; an error must neither leave the
        // mark set nor unwind through Qt's event dispatch.
        try {
            OnCapture(row);
        } catch (const std::exception& e) {
            FCaptureRunning = false;
            inform(QString::fromLocal8Bit(e.what()));
            return;
        } catch (...) {
            FCaptureRunning = false;
            throw;
        }
        FCaptureRunning = false;
    } else if (row == QuickNoteRow && OnQuickNote) {
        try {
            OnQuickNote();
        } catch (const std::exception& e) {
            inform(QString::fromLocal8Bit(e.what()));
        }
    }
}

/*
 * Hosts the text module's page in a container widget and forwards the window's module calls to the
 * page entry FActions. While FActions is unset, each call does nothing or reports true. init()
 * points the clipboard watcher's callbacks at this module and loads the external-editor table.
 * create() builds the page once, and resize() refits it to the container with a one-pixel margin.
 * The destructor detaches the watcher before destroying the page.
 */
#include "app/windows/PageModule.h"

#include "app/MenuRules.h"
#include "app/Session.h"
#include "config/Texts.h"
#include "notes/EditorTable.h"
#include "notes/ui/NotesPageEntry.h"
#include "store/TDataTable.h"

#include <QRect>
#include <QWidget>

// The Chinese language gets its own font at 10 points, and every other language gets Tahoma at 11.
QString EditorFontFor(int language) {
    return language == LangChinese ? QStringLiteral("微软雅黑") : QStringLiteral("Tahoma");
}

int EditorFontSizeFor(int language) {
    return language == LangChinese ? 10 : 11;
}

TextModule::TextModule(Session& session, std::function<bool()> isLoaded)
    : FSession(session), FIsLoaded(std::move(isLoaded)) {}

TextModule::~TextModule() {
    ClipboardWatcher& watcher = FSession.clipboard();
    // The watcher callbacks capture this, so they are cleared before the module goes.
    watcher.OnCapture = nullptr;
    watcher.IsLoaded = nullptr;
    destroy();
}

QRect TextModule::pageGeometry(const QSize& container) {
    // Insets one pixel on each side and clamps at zero: an 800x600 container gives (1, 1, 798,
    // 598), and a 1-pixel-wide one gives width 0.
    return {1, 1, std::max(container.width() - 2, 0), std::max(container.height() - 2, 0)};
}

void TextModule::init() {
    Configuration& config = FSession.config();
    // The module's English flag is true for every language except Chinese.
    config.SetModuleBool(mnText, tcEnglish, config.Language() != LangChinese);

    ClipboardWatcher& watcher = FSession.clipboard();
    // Reports not loaded while no load check was given.
    watcher.IsLoaded = [this] { return FIsLoaded && FIsLoaded(); };
    watcher.OnCapture = [this] { clipboardChanged(); };

    const InterfaceTexts& texts = FSession.texts();
    // FindEditors, when set, replaces the probe, and the lambda is passed uncalled, so
    // LoadEditorTable decides whether defaults are built.
    const auto defaults = [this, &texts] {
        if (FindEditors)
            return FindEditors();
        EditorProbe probe;
        probe.terminalLauncher = FSession.folders().program + QStringLiteral("jotfolio-terminal-editor");
        return DefaultEditorChoices(probe, texts.GetLangText(Texts::TextEditor),
                                    texts.GetLangText(Texts::InTerminal));
    };
    FEditors = LoadEditorTable(FSession.folders().data, config.InstallationKey(),
                               texts.GetLangText(Texts::ChooseAnotherProgram), defaults,
                               FSession.notesEnvironment().files());
}

void TextModule::create(QWidget* container) {
    // Does nothing without a container or when a page already exists, so only the first successful
    // call builds.
    if (!container || FPage)
        return;
    FContainer = container;
    if (PageFactory) {
        FPage = PageFactory(container);
    } else {
        FPage = new QWidget(container);
        FPage->setObjectName(QStringLiteral("frmText"));
    }
    // A factory may yield no page, and the geometry is then left alone.
    if (!FPage)
        return;
    FPage->setGeometry(pageGeometry(container->size()));
}

void TextModule::show() {
    if (FPage)
        FPage->show();
}

void TextModule::resize() {
    if (FPage && FContainer)
        FPage->setGeometry(pageGeometry(FContainer->size()));
}

bool TextModule::save(QStringList* errors) {
    return FActions ? FActions->Save(errors) : true;
}

bool TextModule::saveTables(QString* error) {
    return FEditors ? SaveEditorTable(*FEditors, error) : true;
}

void TextModule::destroy() {
    delete FPage.data();
    FPage = nullptr;
    FActions = nullptr;
}

void TextModule::close() {
    closeSubForms();
    FSession.clipboard().leave();
}

void TextModule::closeSubForms() {
    if (FActions)
        FActions->CloseSubForms();
}

void TextModule::refreshTexts() {
    if (FActions)
        FActions->RefreshInteface();
}

void TextModule::refreshSkin() {
    if (FActions)
        FActions->RefreshSkin();
}

void TextModule::idle() {
    if (FActions)
        FActions->RefreshIdle();
}

void TextModule::focus() {
    if (FActions)
        FActions->FocusList();
}

bool TextModule::featureTest(int n) const {
    return EditionOffersFeature(n);
}

bool TextModule::featureState(int n) {
    // 1 asks whether clipboard watching is configured, 2 asks whether the clipboard holds text,
    // and any other number answers false.
    switch (n) {
    case 1:
        return FSession.config().WatchClipboard();
    case 2:
        return FSession.platform().clipboardHasText();
    default:
        return false;
    }
}

void TextModule::watchClipboard(bool on) {
    // The setting is stored even when no page entry is attached.
    FSession.config().SetWatchClipboard(on);
    if (FActions)
        FActions->SetAutoCapture(on);
}

void TextModule::createFromClipboard() {
    if (FActions)
        FActions->CreateFromClipboard();
}

void TextModule::quickNote() {
    if (FActions)
        FActions->QuickNotes();
}

void TextModule::captureByHotKey(int mode) {
    if (FActions)
        FActions->CaptureByHK(mode, QString(), QString());
}

void TextModule::droppedFiles(const QStringList& files) {
    if (FActions && !files.isEmpty())
        FActions->CreateFromTextFiles(files);
}

// The watcher has already applied the rule (own change skipped, loaded, watching, text).
void TextModule::clipboardChanged() {
    createFromClipboard();
}

bool TextModule::lockMayCount() const {
    return FActions ? FActions->LockMayCount() : true;
}

void TextModule::languageFontReset() {
    Configuration& config = FSession.config();
    const int language = config.Language();
    // Only the mnText row's editor font and size are rewritten, from the current language.
    TRow* row = config.Table().Items(mnText);
    row->Items(tcEditorFont)->SetText(EditorFontFor(language));
    row->Items(tcEditorFontSize)->SetValue(EditorFontSizeFor(language));
}

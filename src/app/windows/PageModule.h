#pragma once

#include "notes/EditorTable.h"

#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class NotesPageEntry;
class QWidget;
class Session;
class TDataTable;

// The seam between the main window and its pages: one call per duty, made by the
// window at the moments named below. The base does nothing for every call, which is
// what the larger edition's modules (screenshots, timers, music, adverts) do here.
class PageModule {
public:
    virtual ~PageModule() = default;

    virtual void init() {} // construction, before any page exists
    virtual void create(QWidget* container) { Q_UNUSED(container); }
    virtual void show() {}   // each show of the main window
    virtual void resize() {} // each resize
    // The window's Save. False when something could not be written; `errors` says what.
    virtual bool save(QStringList* errors) {
        Q_UNUSED(errors);
        return true;
    }
    virtual bool saveTables(QString* error) {
        Q_UNUSED(error);
        return true;
    } // destruction
    virtual void destroy() {}
    virtual void close() {} // the window's close
    virtual void closeSubForms() {}
    virtual void refreshTexts() {}
    virtual void refreshSkin() {}
    virtual void idle() {}
    virtual void focus() {}
    // Tray items: whether the module offers feature `n`, and its check or enabled state.
    virtual bool featureTest(int n) const {
        Q_UNUSED(n);
        return false;
    }
    virtual bool featureState(int n) {
        Q_UNUSED(n);
        return false;
    }
    virtual void watchClipboard(bool on) { Q_UNUSED(on); }
    virtual void createFromClipboard() {}
    virtual void quickNote() {}
    virtual void captureByHotKey(int mode) { Q_UNUSED(mode); }
    virtual void droppedFiles(const QStringList& files) { Q_UNUSED(files); }
    // An outside clipboard change that passed the watch rule.
    virtual void clipboardChanged() {}
    // Whether the interface-lock countdown may run now.
    virtual bool lockMayCount() const { return true; }
    virtual bool canClose() { return true; }
    // Before a restart for a new language: the editor font that suits it.
    virtual void languageFontReset() {}

    // The larger edition's entry points; nothing in this edition.
    virtual void stopMusic() {}
    virtual void previousSong() {}
    virtual void nextSong() {}
    virtual void pickColor() {}
    virtual void screenshot(int kind) { Q_UNUSED(kind); }
    virtual void imageMessage() {}
    virtual void extraInit() {}
    virtual void serverReportEnded() {}
};

// Every module but the text module.
class NullModule final : public PageModule {};

// The notes module: the notes page in the page container, the external-editor table,
// and the clipboard watcher's capture. Page work goes to the page's NotesPageEntry
// once it has them; without, those calls are no-ops. The session must outlive it.
class TextModule final : public PageModule {
public:
    // `isLoaded` tells whether the main window has finished its construction; outside
    // copies before that are not captured.
    TextModule(Session& session, std::function<bool()> isLoaded);
    ~TextModule() override;

    // The editors a new editor list offers; unset, the desktop is looked at.
    std::function<QList<EditorChoice>()> FindEditors;

    void init() override;
    void create(QWidget* container) override;
    void show() override;
    void resize() override;
    bool save(QStringList* errors) override;
    bool saveTables(QString* error) override;
    void destroy() override;
    void close() override;
    void closeSubForms() override;
    void refreshTexts() override;
    void refreshSkin() override;
    void idle() override;
    void focus() override;
    bool featureTest(int n) const override;
    bool featureState(int n) override;
    void watchClipboard(bool on) override;
    void createFromClipboard() override;
    void quickNote() override;
    void captureByHotKey(int mode) override;
    void droppedFiles(const QStringList& files) override;
    void clipboardChanged() override;
    bool lockMayCount() const override;
    void languageFontReset() override;

    QWidget* page() const { return FPage; }
    // Builds the notes page inside `container`; unset, an empty page stands in.
    std::function<QWidget*(QWidget* container)> PageFactory;
    // "EdiText.dat"; null before init().
    TDataTable* editorTable() const { return FEditors.get(); }
    NotesPageEntry* actions() const { return FActions; }
    void setActions(NotesPageEntry* actions) { FActions = actions; }

    // Where the page sits in its container: one pixel in from every edge.
    static QRect pageGeometry(const QSize& container);

private:
    Session& FSession;
    std::function<bool()> FIsLoaded;
    QPointer<QWidget> FContainer;
    QPointer<QWidget> FPage;
    NotesPageEntry* FActions = nullptr;
    std::unique_ptr<TDataTable> FEditors;
};

// Language 0 (Chinese) takes "微软雅黑" at 10 points for the note editor, any other
// "Tahoma" at 11.
QString EditorFontFor(int language);
int EditorFontSizeFor(int language);

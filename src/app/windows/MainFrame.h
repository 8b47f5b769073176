#pragma once

#include "app/MainLayout.h"

#include <QHash>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QString>
#include <functional>

class DockingController;
class QLabel;
class QMouseEvent;
class QToolButton;
class QWidget;
class Session;
class SkinTable;

// The main window's skinned frame: the title bar with its buttons, the page container,
// the status and message lines, the resize corner, the docking strip and its
// controller. Lays them out from MainLayout, moves and resizes the frameless window,
// and sets the window flags of the display mode. The window wires the buttons and
// forwards its mouse events here.
class MainFrame : public QObject {
    Q_OBJECT
public:
    // Builds the controls on `window` with cleared status labels.
    MainFrame(QWidget& window, Session& session, const SkinTable& skins);

    QWidget* container() const { return FContainer; }
    QToolButton* button(const QString& name) const { return FButtons.value(name); }
    QLabel* caption() const { return FCaption; }
    QLabel* message() const { return FMessage; }
    QLabel* stateText() const { return FStateText; }
    QLabel* stateText2() const { return FStateText2; }
    DockingController& docking() const { return *FDocking; }

    // Title bar, container and status line from the size, mode and skin; `containerPlaced`
    // runs once the container has its place, before the status line moves.
    void layOut(const std::function<void()>& containerPlaced);
    void updateButtonHints();
    // The message line's text; moves it and its close button. A text wider than
    // the room between the status texts and the close button is cut at its end,
    // the whole of it in the tooltip (and in the label's "fullText" property).
    void setMessageText(const QString& text);
    QString messageText() const { return FMessageText; }
    // Places the message line again (the status texts or the window changed).
    void placeMessage();
    // Shows the lines that have text and keeps the second status texts after the first.
    void showFilledLines();

    // The window flags of a display mode: docked windows are tool windows on top.
    void applyDisplayMode(bool docking, bool alwaysOnTop);

    // Moves the window by its body and resizes it by the corner, through the window system
    // where it can, else by hand. True when the event was taken.
    bool mousePressed(QMouseEvent* event);
    bool mouseMoved(QMouseEvent* event);
    void mouseReleased();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyWindowFlags(Qt::WindowFlags flags);
    int statusRight() const;

    QWidget& FWindow;
    Session& FSession;
    const SkinTable& FSkins;
    QWidget* FTitleBar = nullptr;
    QLabel* FCaption = nullptr;
    QLabel* FIcon = nullptr;
    QHash<QString, QToolButton*> FButtons;
    QWidget* FContainer = nullptr;
    QLabel* FStateText = nullptr;
    QLabel* FStateText2 = nullptr;
    QLabel* FStateImage = nullptr;
    QLabel* FStateImage2 = nullptr;
    QLabel* FMessage = nullptr;
    QLabel* FCorner = nullptr;
    QWidget* FDockStrip = nullptr;
    DockingController* FDocking = nullptr;
    int FOffsetMessage = 23;
    QString FMessageText;  // whole
    QString FMessageShown; // as the label shows it, maybe cut
    bool FMessageTip = false; // the tooltip is ours (the whole of a cut text)

    bool FMove = false; // a drag or corner resize without the window system's help
    bool FResizing = false;
    QPoint Fsx; // where it started, in screen coordinates
    QRect FMoveStart;
};
